// Arrangement files: POF0 steps from the body, linking once, refusal of files whose steps, element
// count or lists leave the body, the element helpers and the action table's exact-name search.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "game/stage/map_arrange.h"
#include "game/stage/stage_action.h"
#include "support/formats/arrange_builder.h"

namespace {

using fixture::ArrElementSpec;
using fixture::ByteVec;
using fixture::EeImage;

// Size of the chunk header in front of the body. Offsets stored in a file count from the body, so
// linking adds the image address plus 16, and tests add this before touching a body word.
constexpr u32 kMapaHead = 16;

u32 BodyWord(const EeImage& img, u32 off) { return img.Word(kMapaHead + off); }

// A body of 1040 bytes whose reserved words 0 and 4, area id (8) and word 1024 hold 16.
fixture::Bytes StepBody() {
  // Area id 16 and no elements, so the four words holding 16 are the only ones a step list can be
  // seen to change. Since they hold the same value, the position of the changed word shows where
  // the step landed.
  fixture::Bytes b = fixture::ArrangeBody(16, {});
  // Pads to 1040 bytes so that word 1024 lies inside the body, while a step of 1040 falls exactly
  // on its end.
  b.Zeros(1040 - b.Size());
  b.Patch32(0, 16);
  b.Patch32(4, 16);
  b.Patch32(1024, 16);
  return b;
}

TEST(ArrangeFile, Pof0StepsAdvanceFromTheBody) {
  struct Case {
    const char* what;
    ByteVec steps;
    // Body offset of the single word the steps should relocate.
    u32 linked;
  };
  // The top two bits of a step's first byte give its width and the remaining bits count words.
  // 0x41 is 1 word or 4 bytes, 0x42 is 2 words or 8 bytes, and C0 00 01 00 is 0x100 words or 1024
  // bytes. A 0x00 byte moves nothing and relocates nothing.
  const Case cases[] = {
      {"0x00 skips, 0x41 advances 4", {0x00, 0x41}, 4},
      {"0x80 0x01 advances 4", {0x80, 0x01}, 4},
      {"0xC0 0x00 0x01 0x00 advances 1024", {0xC0, 0x00, 0x01, 0x00}, 1024},
      {"0x42 advances 8", {0x42}, 8},
  };
  for (const Case& c : cases) {
    EeImage img(fixture::ArrangeFile(StepBody(), c.steps));
    const u32 body = img.Addr() + kMapaHead;
    ASSERT_NE(mapArrFixAddress(img.Data()), nullptr) << c.what;
    for (u32 off : {0u, 4u, 8u, 1024u}) {
      // The body address is added to the linked word alone. Checking the other three catches a
      // step that is decoded wrongly and lands on a different candidate.
      EXPECT_EQ(BodyWord(img, off), off == c.linked ? 16 + body : 16u) << c.what << " word " << off;
    }
    EXPECT_EQ(img.As<KdChunk>()->systemflag, MAP_ARRANGE_LINKED);
  }
}

TEST(ArrangeFile, LinkingTwiceAddsTheBaseOnce) {
  EeImage img(fixture::ArrangeImage(0x00120034, {{.id = 5, .params = std::vector<u32>{7, 8}}}));
  const u32 body = img.Addr() + kMapaHead;
  const u32 field = fixture::kArrElementsAt + fixture::kArrParamsField;
  // Taken before linking, because the link overwrites the offset in place with offset + body.
  const u32 offset = BodyWord(img, field);
  void* end = mapArrFixAddress(img.Data());
  ASSERT_EQ(end, img.Data() + img.Size());
  EXPECT_EQ(BodyWord(img, field), offset + body);
  // With the linked flag set this call answers null, while mapArrCnvPof0 still gives the end of
  // the image. A null from mapArrFixAddress therefore does not by itself mean a damaged file.
  EXPECT_EQ(mapArrFixAddress(img.Data()), nullptr);
  EXPECT_EQ(mapArrCnvPof0(img.Data()), end);
  // An applied list under a cleared flag is not applied again either.
  img.As<KdChunk>()->systemflag = 0;
  EXPECT_EQ(mapArrFixAddress(img.Data()), end);
  EXPECT_EQ(BodyWord(img, field), offset + body);
  MapArrange* a = mapArrCnkToMapArrange(img.Data());
  ASSERT_NE(a, nullptr);
  // Reads through the relocated pointer, so a base added twice would show here as well as in the
  // raw word.
  EXPECT_EQ(a->Elements()[0].params->GetData(1), 8u);
}

// The package word is set by the area when it links its package: a file's word there is no address.
TEST(ArrangeFile, LinkingClearsThePackageWordTheFileHolds) {
  // The element has a model list, so the null model expected below is not explained by an absent
  // list.
  EeImage img(fixture::ArrangeImage(7, {{.id = 5, .models = std::vector<u32>{0}}}));
  const u32 stray = 0x3272;
  std::memcpy(img.Data() + kMapaHead + 16, &stray, 4);
  ASSERT_NE(mapArrFixAddress(img.Data()), nullptr);
  MapArrange* a = mapArrCnkToMapArrange(img.Data());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(BodyWord(img, 16), 0u);
  // A non-null marker, never dereferenced: finding null afterwards proves that the call writes its
  // output even when it has no answer.
  const VdModel* model = reinterpret_cast<const VdModel*>(1);
  EXPECT_EQ(a->GetTextureModel(&model, &a->Elements()[0], 0), nullptr);
  EXPECT_EQ(model, nullptr);
}

// "Efop" is the mark of a list already applied: a file read with it holds offsets, not addresses,
// and its words are checked as the pointers they would be taken for.
TEST(ArrangeFile, AFileMarkedAppliedIsCheckedAsLinked) {
  // Takes the bytes by value and returns the changed copy. Extent() gives the offset just behind
  // the first chunk, where the tag of the step list stands.
  auto marked = [](ByteVec bytes) {
    EeImage probe(bytes);
    std::memcpy(bytes.data() + probe.As<KdChunk>()->Extent(), "Efop", 4);
    return bytes;
  };
  // A list word that is an offset names no list inside the body.
  const ByteVec offsets = marked(fixture::ArrangeImage(7, {{.id = 5, .params = std::vector<u32>{1, 2}}}));
  EeImage refused(offsets);
  EXPECT_EQ(mapArrFixAddress(refused.Data()), nullptr);
  // Refusal must come before any write, so the image still equals the bytes it was made from.
  EXPECT_TRUE(refused.Bytes() == offsets);
  EXPECT_EQ(mapArrCnvPof0(refused.Data()), nullptr);
  // Without lists nothing is taken for an address but the package word, which is cleared.
  ByteVec plain = marked(fixture::ArrangeImage(7, {{.id = 5}}));
  const u32 stray = 0x3272;
  std::memcpy(plain.data() + kMapaHead + 16, &stray, 4);
  EeImage accepted(plain);
  EXPECT_EQ(mapArrFixAddress(accepted.Data()), accepted.Data() + accepted.Size());
  EXPECT_EQ(BodyWord(accepted, 16), 0u);
}

TEST(ArrangeFile, FilesLeavingTheBodyAreRefusedUnchanged) {
  const std::vector<ArrElementSpec> elements = {{.id = 1, .name = "fenvFog", .params = std::vector<u32>{1, 2}},
                                                {.id = 2, .sight = std::vector<u32>{0x10001}}};
  // Body offset of the first element's params field, handed to each patch as the pointer to
  // damage.
  const u32 params = fixture::kArrElementsAt + fixture::kArrParamsField;
  struct Case {
    const char* what;
    void (*patch)(fixture::Bytes& b, u32 params);
  };
  const Case cases[] = {
      {"element count past the body", [](fixture::Bytes& b, u32) { b.Patch32(12, 1000); }},
      {"list count past the body",
       [](fixture::Bytes& b, u32 f) {
         // The field holds the list's body offset, and the list starts with its count. The patch
         // follows the one to overwrite the other, leaving the pointer itself valid.
         u32 list;
         std::memcpy(&list, b.Data().data() + f, 4);
         b.Patch32(list, 1000);
       }},
      {"list at the body's end", [](fixture::Bytes& b, u32 f) { b.PatchOffset(f, b.Size()); }},
      {"list off a word", [](fixture::Bytes& b, u32 f) { b.PatchOffset(f, 22); }},
      // Sight and collision pass rewrite status words: a list there would change as it is read.
      {"list over an element's status word",
       [](fixture::Bytes& b, u32 f) {
         // Aims the first element's list at the second element's status field: inside the body and
         // a plausible address, yet memory that changes at run time.
         b.PatchOffset(f, fixture::kArrElementsAt + fixture::kArrElementSize + fixture::kArrStatusField);
       }},
      {"name longer than its field", [](fixture::Bytes& b, u32) { b.Patch32(fixture::kArrElementsAt + 8, 24); }},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so one case's damage does not carry into the next.
    fixture::Bytes b = fixture::ArrangeBody(0x10000, elements);
    c.patch(b, params);
    std::vector<u32> fields = b.PointerFields();
    // A step can only move forward from the previous field, so the offsets must ascend before
    // their differences are taken.
    std::sort(fields.begin(), fields.end());
    ByteVec steps;
    u32 at = 0;
    for (u32 f : fields) {
      // Writes the one-byte form, which has six bits for the word count. Neighbouring fields must
      // be less than 256 bytes apart: a gap of 8 gives 0x42, but a gap of 256 would give 0x40 and
      // lose the distance.
      steps.push_back(static_cast<u8>(0x40 | ((f - at) / 4)));
      at = f;
    }
    const ByteVec bytes = fixture::ArrangeFile(b, steps);
    EeImage img(bytes);
    EXPECT_EQ(mapArrFixAddress(img.Data()), nullptr) << c.what;
    EXPECT_TRUE(img.Bytes() == bytes) << c.what;
  }
  // A step past the body.
  const ByteVec past = fixture::ArrangeFile(StepBody(), {0xC0, 0x00, 0x01, 0x04});
  EeImage img(past);
  EXPECT_EQ(mapArrFixAddress(img.Data()), nullptr);
  EXPECT_TRUE(img.Bytes() == past);
}

TEST(ArrangeFile, ImageChecksAndTags) {
  const ByteVec bytes = fixture::ArrangeImage(0x10000, {{.id = 1}});
  EeImage img(bytes);
  EXPECT_EQ(mapArrCheckImage(img.Data(), img.Size()), 1);
  // One word short is enough to fail, and so is a size that covers the 16-byte header alone.
  EXPECT_EQ(mapArrCheckImage(img.Data(), img.Size() - 4), 0);
  EXPECT_EQ(mapArrCheckImage(img.Data(), 16), 0);
  EXPECT_EQ(mapArrCheckImage(nullptr, 64), 0);
  // Without a following "POF0" the offsets are kept.
  ByteVec other = bytes;
  std::memcpy(other.data() + img.As<KdChunk>()->Extent(), "EOFC", 4);
  EeImage noPof0(other);
  EXPECT_EQ(mapArrFixAddress(noPof0.Data()), nullptr);
  EXPECT_EQ(noPof0.As<KdChunk>()->systemflag, 0);
  ByteVec notMapa = bytes;
  // With a foreign tag all three entry points answer null, so callers can pass an unidentified
  // chunk and test the result.
  std::memcpy(notMapa.data(), "MAPB", 4);
  EeImage wrong(notMapa);
  EXPECT_EQ(mapArrCnkToMapArrange(wrong.Data()), nullptr);
  EXPECT_EQ(mapArrFixAddress(wrong.Data()), nullptr);
  EXPECT_EQ(mapArrCnvPof0(wrong.Data()), nullptr);
}

TEST(ArrangeFile, ElementHelpers) {
  // Id 3 appears twice to show that a search returns the first match. The differing start values
  // of status show which bits the later masks keep.
  EeImage img(fixture::ArrangeImage(0x00120034, {{.id = 3, .params = std::vector<u32>{9}, .status = 4},
                                                 {.id = 7},
                                                 {.id = 3, .status = 2}}));
  ASSERT_NE(mapArrFixAddress(img.Data()), nullptr);
  MapArrange* a = mapArrCnkToMapArrange(img.Data());
  ASSERT_EQ(a->count, 3u);
  // Keys depend on this call: it gives the elements the low 16 bits of the area id, here 0x0034
  // from 0x00120034. Key() puts that above the element id, so id 7 becomes 0x00340007.
  mapArrResetGlobalId(a);
  mapArrResetGlobalId(nullptr);
  EXPECT_EQ(a->Elements()[1].globalId, 0x0034);
  EXPECT_EQ(a->Elements()[1].Key(), 0x00340007u);
  EXPECT_EQ(mapArrSearchElement(a, 3), &a->Elements()[0]);
  EXPECT_EQ(a->SearchElement(7), &a->Elements()[1]);
  EXPECT_EQ(mapArrSearchElement(a, 4), nullptr);
  EXPECT_EQ(mapArrSearchElement(nullptr, 3), nullptr);
  // The two masks run over the whole arrangement. The third element keeps its always-draw bit
  // because neither mask touches it.
  a->OrStatusAll(MAP_STATUS_PASSABLE);
  a->AndStatusAll(~MAP_STATUS_IN_SIGHT);
  EXPECT_EQ(a->Elements()[0].status, MAP_STATUS_PASSABLE);
  EXPECT_EQ(a->Elements()[2].status, MAP_STATUS_PASSABLE | MAP_STATUS_ALWAYS_DRAW);
  Parameters* p = a->Elements()[0].params;
  EXPECT_EQ(p->GetData(0), 9u);
  // The list holds one value, so index 1 is the first past its end. It reads as MAP_PARAM_NONE,
  // and the pointer form gives null.
  EXPECT_EQ(p->GetData(1), MAP_PARAM_NONE);
  EXPECT_EQ(p->GetDataPtr(1), nullptr);
  ASSERT_NE(p->GetDataPtr(0), nullptr);
  // Without a model package nothing is answered.
  const VdModel* model = reinterpret_cast<const VdModel*>(1);
  EXPECT_EQ(a->GetTextureModel(&model, &a->Elements()[0], 0), nullptr);
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(a->GetMotion(&a->Elements()[0], 0), nullptr);
  EXPECT_EQ(a->GetEtc(&a->Elements()[0], 0), nullptr);
}

TEST(StageActionTable, NamesMatchOnlyWhole) {
  struct Case {
    std::string name;
    // Length passed to the search, which may differ from the string's own. "MG_PutItemX" with
    // length 10 finds row 18, since the X is not compared; with 11 it finds nothing. A bare prefix
    // such as "MG_Put" also finds nothing.
    int length;
    int row;  // -1: none
  };
  const Case cases[] = {
      {"TaskGen_ExitStage", 17, 46},   {"STGACT_SetStartPR", 17, 45},     {"MG_PutDestoryMotObj", 19, 14},
      {"MG_PutDestroyObject", 19, 11}, {"MG_PutDestroyObject2", 20, 15},  {"MG_PutTazrelAppearYuka", 22, 40},
      {"factGround", 10, 0},           {"EventPlayer", 11, 49},           {"MG_Put", 6, -1},
      {"MG_PutItemX", 10, 18},         {"MG_PutItemX", 11, -1},           {"factGround", 0, -1},
      {"NoSuchAction", 12, -1},        {"MG_PutDestroyMotObj", 19, -1},
  };
  for (const Case& c : cases) {
    const StageActionRow* r = actTblSearchAction(c.length, c.name.c_str());
    // Distance from the table's start gives the row number, and a null result is mapped to -1 so
    // that it can be compared with the expected row.
    EXPECT_EQ(r ? static_cast<int>(r - _StageActionTbl) : -1, c.row) << c.name << "/" << c.length;
  }
  // The table has one more row than STAGE_ACTION_NUM, and its null name marks the end.
  EXPECT_EQ(_StageActionTbl[STAGE_ACTION_NUM].name, nullptr);
  size_t longest = 0;
  for (int i = 0; i < STAGE_ACTION_NUM; ++i) {
    // Lengths are stored beside the names, so a renamed row needs its length changed too.
    EXPECT_EQ(_StageActionTbl[i].length, std::strlen(_StageActionTbl[i].name)) << i;
    longest = std::max(longest, std::strlen(_StageActionTbl[i].name));
  }
  EXPECT_EQ(longest, 22u);
}

}  // namespace

namespace {

TEST(StageActionBase, ReadsItsElement) {
  EeImage img(fixture::ArrangeImage(0x00120034, {{.id = 6,
                                                  .params = std::vector<u32>{0x44004E00, 3},
                                                  .position = {1, 2, 3},
                                                  .scale = {4, 5, 6},
                                                  .rotation = {7, -8, 9},
                                                  .status = MAP_STATUS_PASSABLE}}));
  ASSERT_NE(mapArrFixAddress(img.Data()), nullptr);
  MapArrange* a = mapArrCnkToMapArrange(img.Data());
  // Must run before the action's key is read, as the key's upper half comes from the element's
  // global id.
  mapArrResetGlobalId(a);
  MapElement* e = &a->Elements()[0];
  TlTaskSystem* system = new TlTaskSystem;
  TlTask* root = new TlTask(system);
  auto* act = new CStageAction(root, a, e);
  EXPECT_EQ(act->GetKey(), 0x00340006u);
  EXPECT_EQ(act->GetArrange(), a);
  EXPECT_EQ(act->GetParameter(0), 0x44004E00u);
  EXPECT_EQ(act->GetParameter(2), MAP_PARAM_NONE);
  ASSERT_NE(act->GetParamPtr(1), nullptr);
  EXPECT_EQ(*act->GetParamPtr(1), 3u);
  EXPECT_EQ(act->GetParamPtr(2), nullptr);
  EXPECT_EQ(act->GetSourceScale()[2], 6.0f);
  EXPECT_EQ(act->GetSourceRotation()[1], -8);
  // Zeroed first, so a w of 1 can only have been written by the call.
  KdPoint p{};
  act->SetSourcePosition(&p);
  EXPECT_EQ(p.x, 1.0f);
  EXPECT_EQ(p.z, 3.0f);
  EXPECT_EQ(p.w, 1.0f);
  EXPECT_EQ(act->IsCollisionPass(), 1);
  // Drawn when not switched off and either always drawn or in sight.
  struct Case {
    u32 status;
    int permit;
  };
  const Case cases[] = {{0, 0}, {MAP_STATUS_ALWAYS_DRAW, 1}, {MAP_STATUS_IN_SIGHT, 1},
                        {MAP_STATUS_DRAW_OFF | MAP_STATUS_IN_SIGHT, 0}, {MAP_STATUS_DRAW_OFF | MAP_STATUS_ALWAYS_DRAW, 0},
                        {MAP_STATUS_PASSABLE, 0}};
  for (const Case& c : cases) {
    // Written straight to the element after the action was made: the action reads the live status
    // and holds no copy.
    e->status = c.status;
    EXPECT_EQ(act->IsPermitDraw(), c.permit) << c.status;
  }
  e->status = MAP_STATUS_IN_SIGHT;
  // Switching drawing off adds a bit and leaves the in-sight bit alone, so clearing it restores
  // the earlier state.
  act->SetPermitDrawOff();
  EXPECT_EQ(act->GetElementStatus(), MAP_STATUS_IN_SIGHT | MAP_STATUS_DRAW_OFF);
  EXPECT_EQ(act->IsPermitDraw(), 0);
  act->ClrPermitDrawOff();
  EXPECT_EQ(act->GetElementStatus(), MAP_STATUS_IN_SIGHT);
  // Without an arrangement: the no-element key and nothing to read.
  auto* loose = new CStageAction(root, nullptr, nullptr);
  EXPECT_EQ(loose->GetKey(), STAGE_ACTION_NO_KEY);
  EXPECT_EQ(loose->GetParameter(0), MAP_PARAM_NONE);
  EXPECT_EQ(loose->GetSourceScale(), nullptr);
  EXPECT_EQ(loose->GetElementStatus(), 0u);
  EXPECT_EQ(loose->IsPermitDraw(), 0);
  const VdModel* model = reinterpret_cast<const VdModel*>(1);
  EXPECT_EQ(loose->GetTextureModel(&model, 0), nullptr);
  EXPECT_EQ(model, nullptr);
  delete system;
}

}  // namespace
