// String tables: handles, lookup in order of adding, the 'X' letter, deletion, rows or texts
// that reach past the image, and files of other kinds in a table's place.
#include <gtest/gtest.h>

#include <cstring>

#include "game/file_access.h"
#include "game/game_access.h"
#include "game/strings_dat.h"
#include "game_fixture.h"
#include "kaldo/kd_refusal.h"
#include "support/formats/archive_builder.h"
#include "support/formats/model_package_builder.h"

namespace {

using fixture::ByteVec;

class StringsTest : public GameHeapTest {
 public:
  void SetUp() override {
    GameHeapTest::SetUp();
    gameSystem->_SetFileServices(nullptr, nullptr, new StringsDat);
  }
  void TearDown() override {
    if (gameSystem) gameSystem->_ExitFileService();
    GameHeapTest::TearDown();
  }
  static void* InHeap(const ByteVec& bytes) {
    void* p = nullptr;
    EXPECT_EQ(GetHeap(&p, static_cast<u32>(bytes.size()), 0), HEAP_RESULT_DONE);
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
  }
};

TEST_F(StringsTest, TablesAnswerInTheOrderTheyWereAdded) {
  EXPECT_EQ(GetSotString(1, 'E'), nullptr);
  const u32 h1 = AddSot(InHeap(sotfix::Table({{'E', 1, "first"}, {'J', 1, "ichi"}})));
  const u32 h2 = AddSot(InHeap(sotfix::Table({{'E', 1, "second"}, {'E', 2, "two"}})));
  const u32 h3 = AddSot(InHeap(sotfix::Table({{'F', 1, "un"}})));
  EXPECT_EQ(h1, 1u);
  EXPECT_EQ(h2, 2u);
  EXPECT_EQ(h3, 3u);
  EXPECT_STREQ(GetSotString(1, 'E'), "first");
  EXPECT_STREQ(GetSotString(2, 'E'), "two");
  EXPECT_STREQ(GetSotString(1, 'J'), "ichi");
  EXPECT_EQ(GetSotString(1, 'G'), nullptr);  // no other language stands in
  EXPECT_EQ(GetSotString(1 + (1u << 24), 'E'), nullptr);
  // Deleting a handle that does not exist changes nothing; deleting the first leaves the rest.
  DeleteSot(9);
  EXPECT_STREQ(GetSotString(1, 'E'), "first");
  DeleteSot(h1);
  EXPECT_STREQ(GetSotString(1, 'E'), "second");
  EXPECT_STREQ(GetSotString(1, 'F'), "un");
  EXPECT_EQ(GetSotString(1, 'J'), nullptr);
  // Handles are never reused.
  EXPECT_EQ(AddSot(InHeap(sotfix::Table({{'E', 5, "five"}}))), 4u);
  EXPECT_EQ(AddSot(nullptr), 0u);
}

TEST_F(StringsTest, TheLetterXStandsForTheTextLanguage) {
  AddSot(InHeap(sotfix::Table({{'J', 7, "j"}, {'E', 7, "e"}, {'F', 7, "f"}, {'I', 7, "i"}, {'G', 7, "g"}, {'S', 7, "s"}})));
  struct Case {
    u8 language;
    const char* want;
  } cases[] = {{0, "j"}, {1, "e"}, {2, "f"}, {3, "i"}, {4, "g"}, {5, "s"}, {6, "e"}, {7, "e"}, {255, "e"}};
  for (const Case& c : cases) {
    SetLanguage(c.language);
    EXPECT_STREQ(GetSotString(7, 'X'), c.want) << int(c.language);
  }
}

TEST_F(StringsTest, RowsAndTextsPastTheImageAreRefused) {
  ByteVec bytes = sotfix::Table({{'E', 1, "one"}, {'E', 2, "two"}, {'E', 3, "three"}});
  // Row 2's text offset past the image; row 3's text loses its end.
  const u32 past = static_cast<u32>(bytes.size()) + 4;
  std::memcpy(&bytes[32 + 8 + 4], &past, 4);
  bytes.pop_back();
  // A row count far beyond the rows the image holds.
  bytes[12] = 0xFF;
  bytes[13] = 0x7F;
  {
    const KdRefusalFile file("ev09_09_09E.sot");
    AddSot(InHeap(bytes));
  }
  // Said once, named by its file.
  EXPECT_EQ(Occurrences(Printed(), "/ev09_09_09E.sot: string table cut short: rows or texts lie past the end of the file.\n"), 1)
      << Printed();
  EXPECT_STREQ(GetSotString(1, 'E'), "one");
  EXPECT_EQ(GetSotString(2, 'E'), nullptr);
  EXPECT_EQ(GetSotString(3, 'E'), nullptr);
  EXPECT_EQ(GetSotString(4, 'E'), nullptr);
  EXPECT_EQ(gameSystem->GetStringsDat()->GetFirst()->GetRowCount(), (bytes.size() - 32) / 8);
  // A table cut inside its header holds nothing, and says so too.
  {
    const KdRefusalFile file("sysmes_e.sot");
    AddSot(InHeap(ByteVec(bytes.begin(), bytes.begin() + 26)));
  }
  EXPECT_EQ(Occurrences(Printed(), "/sysmes_e.sot: string table cut short: rows or texts lie past the end of the file.\n"), 1)
      << Printed();
}

// A file of another kind loaded in a table's place (a model package, an event script, a table whose
// header says it has no rows): said once by its file as no string table, and nothing of it is read,
// so that no lookup answers with bytes of another format. A whole table beside it still answers.
TEST_F(StringsTest, AFileOfAnotherKindInATablesPlaceIsRefused) {
  fixture::ModelPackage package;
  package.textures = std::vector<ByteVec>{ByteVec(64, 0x11)};
  ByteVec no_rows = sotfix::Table({{'E', 1, "one"}});
  no_rows[12] = 0;
  // Rows of binary words: the key's top byte names no letter.
  ByteVec binary(96, 0);
  for (size_t i = 32; i < binary.size(); i += 4) binary[i] = static_cast<u8>(i);
  binary[12] = 4;
  // The first row's text would lie inside the row table itself.
  ByteVec inside = sotfix::Table({{'E', 1, "one"}, {'E', 2, "two"}});
  const u32 in_rows = 32 + 8;
  std::memcpy(&inside[32 + 4], &in_rows, 4);
  const struct {
    const char* what;
    ByteVec bytes;
  } cases[] = {
      {"a model package", fixture::BuildModelPackage(package)},
      {"no rows", no_rows},
      {"rows that name no language", binary},
      {"a text inside the row table", inside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Printed().clear();
    KdRefusalReset();
    gameSystem->GetStringsDat()->ReleaseAllList();
    {
      const KdRefusalFile file("sysmes_e.sot");
      AddSot(InHeap(c.bytes));
    }
    AddSot(InHeap(sotfix::Table({{'E', 3, "three"}})));
    EXPECT_EQ(Occurrences(Printed(), "/sysmes_e.sot: not a string table: it holds no rows of texts.\n"), 1) << Printed();
    EXPECT_EQ(Occurrences(Printed(), "\n"), 1) << Printed();
    EXPECT_EQ(gameSystem->GetStringsDat()->GetFirst()->GetRowCount(), 0u);
    for (u32 id = 0; id < 64; ++id) {
      if (id != 3) {
        EXPECT_EQ(GetSotString(id, 'E'), nullptr) << id;
      }
    }
    EXPECT_STREQ(GetSotString(3, 'E'), "three");
  }
}

}  // namespace
