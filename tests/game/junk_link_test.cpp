// Junk chain lists: adds with and without payload, reference counts of present ids, deletes of
// every position, the never-empty list, and records the heap cannot take.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/junk_link.h"
#include "game_fixture.h"

namespace {

// The list as "7:abc+1 9:-" (id, payload text or '-', reference count when raised), '_' for
// the empty node; checks the before links, the last node and the count on the way.
std::string Render(const JunkLink& list) {
  std::string out;
  JunkChain* before = nullptr;
  u16 n = 0;
  for (JunkChain* c = list.GetFirst(); c; before = c, c = c->GetNext(), ++n) {
    EXPECT_EQ(c->GetBefore(), before);
    if (!out.empty()) out += " ";
    if (!c->CheckSubstance()) {
      out += "_";
      EXPECT_EQ(c->CharDataGet(), nullptr);
      continue;
    }
    out += std::to_string(c->GetID()) + ":";
    if (c->CharDataGet()) {
      EXPECT_EQ(CheckValidHeap(c->CharDataGet()), 1);
      out += std::string(static_cast<const char*>(c->CharDataGet()), c->GetDataSize());
    } else {
      out += "-";
    }
    if (c->GetRefCount()) {
      out += '+';
      out += std::to_string(c->GetRefCount());
    }
  }
  EXPECT_EQ(list.GetLast(), before);
  EXPECT_EQ(list.GetCount(), n);
  return out;
}

// 'A' adds (id, text, size; the answer must be node `expect`), 'D' deletes node `id` (the answer
// must be `expect`).
struct Op {
  char op;
  u32 id;
  const char* text;
  u32 size;
  int expect;
};

struct ListCase {
  const char* what;
  std::vector<Op> ops;
  const char* after;
};

TEST_F(GameHeapTest, JunkListAddAndDeleteSequences) {
  const ListCase cases[] = {
      {"a new list holds one empty node", {}, "_"},
      {"the first add fills the empty node", {{'A', 7, "abc", 3, 0}}, "7:abc"},
      {"an add of another id appends", {{'A', 7, "abc", 3, 0}, {'A', 9, "xy", 2, 1}}, "7:abc 9:xy"},
      {"an add of a present id counts a reference and keeps the payload",
       {{'A', 7, "abc", 3, 0}, {'A', 9, "xy", 2, 1}, {'A', 9, "zz", 2, 1}, {'A', 9, "zz", 2, 1}},
       "7:abc 9:xy+2"},
      {"a null record or size 0 is used and findable without payload",
       {{'A', 5, nullptr, 4, 0}, {'A', 6, "ab", 0, 1}},
       "5:- 6:-"},
      {"deleting the only record leaves one new empty node", {{'A', 7, "abc", 3, 0}, {'D', 0, nullptr, 0, 1}}, "_"},
      {"deleting the empty node of an empty list gives a new one", {{'D', 0, nullptr, 0, 1}}, "_"},
      {"deleting the first of three makes the second first",
       {{'A', 1, "a", 1, 0}, {'A', 2, "b", 1, 1}, {'A', 3, "c", 1, 2}, {'D', 0, nullptr, 0, 1}},
       "2:b 3:c"},
      {"deleting the middle of three joins its neighbours",
       {{'A', 1, "a", 1, 0}, {'A', 2, "b", 1, 1}, {'A', 3, "c", 1, 2}, {'D', 1, nullptr, 0, 1}},
       "1:a 3:c"},
      {"deleting the last of three makes its predecessor last",
       {{'A', 1, "a", 1, 0}, {'A', 2, "b", 1, 1}, {'A', 3, "c", 1, 2}, {'D', 2, nullptr, 0, 1}},
       "1:a 2:b"},
      {"an id deleted and added again gets a new payload at the tail",
       {{'A', 1, "a", 1, 0}, {'A', 2, "b", 1, 1}, {'D', 0, nullptr, 0, 1}, {'A', 1, "new", 3, 1}},
       "2:b 1:new"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    JunkLink list;
    for (const Op& op : c.ops) {
      if (op.op == 'A') {
        std::string text = op.text ? op.text : "";
        JunkChain* got = list.AddLinkImageCheckID(op.text ? text.data() : nullptr, op.size, op.id);
        EXPECT_EQ(got, list.GetLinkChain(static_cast<s16>(op.expect))) << "add " << op.id;
        EXPECT_EQ(list.GetChainMatchID(op.id), got);
      } else {
        EXPECT_EQ(list.DeleteChain(list.GetLinkChain(static_cast<s16>(op.id))), op.expect) << "delete " << op.id;
      }
    }
    EXPECT_EQ(Render(list), c.after);
    EXPECT_EQ(list.GetLinkChain(list.GetCount()), nullptr);
    EXPECT_EQ(list.GetLinkChain(-1), nullptr);
    EXPECT_EQ(list.GetChainMatchID(1234), nullptr);
  }
  // Every payload went back to the heaps with its list.
  EXPECT_EQ(Small().GetUseSpace() + Large().GetUseSpace(), 0u);
}

TEST_F(GameHeapTest, JunkListRefusesANodeOfAnotherList) {
  JunkLink a;
  JunkLink b;
  char x[] = "x";
  a.AddLinkImageCheckID(x, 1, 1);
  JunkChain* foreign = b.AddLinkImageCheckID(x, 1, 2);
  EXPECT_EQ(a.DeleteChain(foreign), 0);
  EXPECT_EQ(a.DeleteChain(nullptr), 0);
  EXPECT_EQ(Render(a), "1:x");
  EXPECT_EQ(Render(b), "2:x");
}

TEST_F(GameHeapTest, JunkListPayloadsAreHeapCopies) {
  JunkLink list;
  char record[600];
  for (int i = 0; i < 600; ++i) record[i] = static_cast<char>(i * 7);
  JunkChain* node = list.AddLinkImageCheckID(record, sizeof record, 42);
  ASSERT_NE(node, nullptr);
  EXPECT_NE(node->CharDataGet(), record);
  EXPECT_EQ(std::memcmp(node->CharDataGet(), record, sizeof record), 0);
  record[0] = 1;  // the copy does not follow the original
  EXPECT_NE(static_cast<char*>(node->CharDataGet())[0], 1);
  EXPECT_EQ(Small().GetUseSpace(), 600u);

  char extra[] = "extra data";
  EXPECT_EQ(node->ExtraDataInstall(extra, sizeof extra), 1);
  void* first_extra = node->GetExtraData();
  EXPECT_STREQ(static_cast<char*>(first_extra), "extra data");
  char other[] = "other";
  EXPECT_EQ(node->ExtraDataInstall(other, sizeof other), 1);
  EXPECT_STREQ(static_cast<char*>(node->GetExtraData()), "other");
  EXPECT_EQ(Small().GetUseSpace(), 600u + sizeof other);  // the first extra block was freed
  EXPECT_EQ(list.DeleteChain(node), 1);
  EXPECT_EQ(Small().GetUseSpace(), 0u);
}

TEST_F(GameHeapTest, JunkListRecordsTheHeapCannotTake) {
  static char huge[kTestLargeHeap + 16];
  char small[] = "ok";
  JunkLink list;
  // The empty node cannot take the record: no answer, and the node stays empty.
  EXPECT_EQ(list.AddLinkImageCheckID(huge, sizeof huge, 1), nullptr);
  EXPECT_EQ(Render(list), "_");
  EXPECT_EQ(list.GetChainMatchID(1), nullptr);
  // The list is still usable, and a new node that cannot be filled is not kept.
  ASSERT_NE(list.AddLinkImageCheckID(small, 2, 2), nullptr);
  EXPECT_EQ(list.AddLinkImageCheckID(huge, sizeof huge, 3), nullptr);
  EXPECT_EQ(Render(list), "2:ok");
  ASSERT_NE(list.AddLinkImageCheckID(small, 2, 4), nullptr);
  EXPECT_EQ(Render(list), "2:ok 4:ok");
  // An extra block that cannot be had leaves none, and the old one is gone.
  JunkChain* node = list.GetChainMatchID(2);
  ASSERT_EQ(node->ExtraDataInstall(small, 2), 1);
  EXPECT_EQ(node->ExtraDataInstall(huge, sizeof huge), 0);
  EXPECT_EQ(node->GetExtraData(), nullptr);
  EXPECT_EQ(node->ExtraDataInstall(nullptr, 8), 0);
  EXPECT_EQ(Small().GetUseSpace(), 4u);
  // Without any game system nothing can be copied.
  TearDown();
  JunkLink bare;
  EXPECT_EQ(bare.AddLinkImageCheckID(small, 2, 1), nullptr);
  EXPECT_NE(bare.AddLinkImageCheckID(nullptr, 0, 1), nullptr);
  EXPECT_EQ(Render(bare), "1:-");
}

}  // namespace
