// Effects of objects on the game's effect controller: character effect ids, effect packs carried
// by a character package (and refused when malformed), the matrices effects follow or copy, kept
// handles counted down and stopped, the boss and guest tests, contacts behind an object and the
// damage effect task.
#include <cstring>
#include <memory>

#include "game/game_access.h"
#include "game/game_system.h"
#include "game/objects/object_effect.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_matrix.h"
#include "object_fixture.h"
#include "support/formats/effect_sequence_builder.h"
#include "tl/effect_fixture.h"
#include "tl/tl_effect_system.h"

namespace {

using namespace objtest;

// Character number of the test characters: their effect n is filed under 1234 + n.
constexpr u32 kChara = 1234;
// The graphic source is built under this id and the effect record names it, so the two must stay
// equal for a file to be complete in itself.
constexpr u32 kSource = 7;
// Effect 5 plays until stopped; effect 6 ends by itself at count 2.
constexpr u32 kLasting = 5;
constexpr u32 kEnding = 6;

// Builds one sequence filed under `id`, holding a single small effect and an effect list that
// points at the graphic source. The default end of -1 leaves the end list out, which makes the
// effect play until something stops it.
fixture::ByteVec Sequence(u32 id, s32 end = -1) {
  fixture::EffectSequence s;
  s.id = id;
  fixture::SmallEffectRecord record;
  record.local_id = 1;
  record.info.birth_interval = 1;
  s.records = {record};
  // An end of 0 or more adds a list of its own: Sequence(1240, 2) gets an end list and an effect
  // list, Sequence(1239) just the effect list.
  if (end >= 0) s.lists.push_back(fixture::SequenceList::EndCount(end));
  fixture::EffectRecord effect;
  effect.tle_id = static_cast<s32>(kSource);
  effect.sse_no = 1;
  s.lists.push_back(fixture::SequenceList::Effect(effect));
  return fixture::BuildEffectSequence(s);
}

// The one-model graphic source behind the test effects, under the id that Sequence writes into
// tle_id.
fixture::ByteVec Source() {
  fixture::GraphicSource g;
  g.id = kSource;
  g.models = {tltest::Model()};
  return fixture::BuildGraphicSource(g);
}

// An effect data file of sequences filed under their own ids.
fixture::ByteVec EffectFile(std::vector<fixture::ByteVec> sequences) {
  // The source goes into each file built here, so the lasting and the ending file can be loaded
  // one without the other.
  return fixture::BuildEffectData(sequences, std::vector<fixture::ByteVec>{Source()});
}

// Filed under 1234 + 5 = 1239; the ending file below goes under 1234 + 6 = 1240.
fixture::ByteVec LastingFile() { return EffectFile({Sequence(kChara + kLasting)}); }
fixture::ByteVec EndingFile() { return EffectFile({Sequence(kChara + kEnding, 2)}); }

// An object whose character number can be chosen. The rest of its record is fixed, so differences
// between two of them in these tests come from the number.
class Chara : public CObjectBase {
 public:
  Chara(TlTask* parent, TlMultiModelData* data, s32 id = static_cast<s32>(kChara)) : CObjectBase(parent, data) {
    SObjectData d = Record(10, 5, 1.0f);
    d.objectId = id;
    SetObjectData(&d);
  }
};

// Runs the effect system inside the life of the object scene: it starts after the scene's heaps
// and task tree exist and ends before they go.
class ObjectEffects : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    ASSERT_EQ(InitEffectSystem(1), 1);
  }
  void TearDown() override {
    // Damage effect tasks stop their effects as they go, before the effect system ends.
    tasks_.reset();
    // The scene's own teardown resets tasks_ again, which does nothing on the pointer emptied
    // above.
    ExitEffectSystem();
    ObjectScene::TearDown();
  }
  // Returns a pointer into an image that images_ owns until the fixture is destroyed. The images
  // are held by pointer, so adding another one doesn't move those already handed out.
  KdChunk* Keep(const fixture::ByteVec& bytes) {
    images_.push_back(std::make_unique<fixture::EeImage>(bytes));
    return images_.back()->As<KdChunk>();
  }
  // Loads both effect files as a character package's pack would.
  void LoadEffects() { ASSERT_EQ(LoadPackEffectData(Keep(fixture::BuildEffectPack({LastingFile(), EndingFile()}))), 2); }
  // The object hangs on root_, so the tests never delete it; it goes with the task tree in
  // TearDown.
  Chara* Make(s32 id = static_cast<s32>(kChara)) { return new Chara(root_, package_.get(), id); }
  // Walks the effect system's live list for the handle's Guid and gives null when no live effect
  // has it.
  TlSge* EffectOf(u32 handle) {
    for (TlSge* s = GetGameEffectSys()->_tles_pSgeTop; s; s = s->pNext) {
      if (s->Guid == handle) return s;
    }
    return nullptr;
  }
  // The matrix the effect's first small effect was handed in the last step.
  const f32* MatrixOf(u32 handle) {
    // Null for an effect that isn't live or has no small effect, so the tests assert on the result
    // before indexing it. EffectExec has to run first for the matrix to be current.
    TlSge* s = EffectOf(handle);
    return s && s->pSseTop ? s->pSseTop->SmallEffect.CopiedMatrix : nullptr;
  }
};

// The real id is the character number plus the id's distance from 1000000 plus the offset: 1234 +
// 5 + 100 = 1339 in the last row.
TEST_F(ObjectEffects, CharacterEffectIdsCountFromTheCharacterNumber) {
  Chara* c = Make();
  struct Row {
    u32 id, offset, real;
  } rows[] = {
      {1000000, 0, 1234},
      {1000005, 0, 1239},
      {1000810, 0, 2044},
      {1000005, 100, 1339},
  };
  for (const Row& r : rows) EXPECT_EQ(GetEffectIdReal(c, r.id, r.offset), r.real) << r.id << " + " << r.offset;
  Chara* boss = Make(330000);
  // The same rule with another character number: 330000 + 900 = 330900.
  EXPECT_EQ(GetEffectIdReal(boss, 1000900), 330900u);
}

// Tells the two request forms apart: one counts the id from the object's character number, the
// other looks it up unchanged.
TEST_F(ObjectEffects, AnEffectPackRegistersEachEffectFileUnderItsOwnIds) {
  LoadEffects();
  Chara* c = Make();
  const u32 h = RequestEffect(c, OB_CHARA_EFFECT_BASE + kLasting);
  EXPECT_NE(h, 0u);
  EXPECT_NE(RequestEffect(c, OB_CHARA_EFFECT_BASE + kEnding), 0u);
  // Another character's effect of the same number is not there.
  Chara* other = Make(5000);
  // This asks for 5000 + 5 = 5005, and the pack holds 1239 and 1240.
  EXPECT_EQ(RequestEffect(other, OB_CHARA_EFFECT_BASE + kLasting), 0u);
  // The direct form takes the id as given.
  EXPECT_NE(RequestEffectDirect(other, kChara + kLasting), 0u);
  // The direct form doesn't translate a character effect id to 1239, so nothing is found even for
  // the right character.
  EXPECT_EQ(RequestEffectDirect(c, OB_CHARA_EFFECT_BASE + kLasting), 0u);
  // Object effects ride on the object's model instance.
  EXPECT_EQ(StopAttachEffect(c->GetObject()), 2);
  // The 2 stopped above are the two effects started on c, h among them. The one started on `other`
  // rides on another instance and isn't counted.
  EXPECT_EQ(CheckEffectLives(h), 0);
}

// The ending file appears twice in the package, once bare and once behind a foreign chunk, and
// neither place may load it. The answer of 1 is the lasting file from the proper pack.
TEST_F(ObjectEffects, APackageLoadsOnlyItsEffectPacks) {
  fixture::ModelPackage p;
  p.models = {fixture::BuildVmdl(fixture::UnlitQuadModel(true))};
  // An effect file outside a pack, a pack, and a pack starting with another chunk.
  p.extra = {EndingFile(), fixture::BuildEffectPack({LastingFile()}),
             fixture::BuildEffectPack({fixture::Chunk("NOTE", fixture::ByteVec(8)), EndingFile()})};
  fixture::EeImage image(fixture::BuildModelPackage(p));
  TlMultiModelData package;
  ASSERT_EQ(package.Load(image.Data()), 1);
  ASSERT_EQ(package.GetExtDataNum(), 3);
  EXPECT_EQ(ActionCharacterLoaded(&package), 1);
  // This object is made from the fixture's package, not the one just loaded: effects are found by
  // id, whichever package brought them.
  Chara* c = Make();
  EXPECT_NE(RequestEffect(c, OB_CHARA_EFFECT_BASE + kLasting), 0u);
  EXPECT_EQ(RequestEffect(c, OB_CHARA_EFFECT_BASE + kEnding), 0u);
  // A package without extra data loads nothing.
  EXPECT_EQ(LoadPackEffectData(package_.get()), 0);
}

// Loading goes file by file and ends at the first chunk it can't accept. Files before that point
// stay registered, files after it are not looked at, and the answer is the number loaded.
TEST_F(ObjectEffects, AnEffectPackStopsAtWhatItCannotHoldWhole) {
  const fixture::ByteVec lasting = LastingFile();
  const fixture::ByteVec ending = EndingFile();
  // With a file length divisible by 4, a file that follows another in a pack stays on a word
  // boundary. The misaligned row then fails through its two inserted bytes alone.
  ASSERT_EQ(lasting.size() % 4, 0u);
  // An effect file whose payload size reaches past the pack's end.
  fixture::ByteVec overlong = ending;
  // The size field, 4 bytes in, counts the payload without the 16-byte header. Adding 4 claims one
  // word more than the file has.
  const u32 size = static_cast<u32>(overlong.size()) - 16 + 4;
  std::memcpy(overlong.data() + 4, &size, 4);
  fixture::ByteVec shortHead = ending;
  // The field 8 bytes in is the header's length. A length of 8 is less than the 16 bytes a header
  // takes, so the payload would start inside the header.
  const u32 head = 8;
  std::memcpy(shortHead.data() + 8, &head, 4);
  // `loaded` is the expected answer; the two flags say which effects a character can start
  // afterwards.
  struct Row {
    const char* what;
    fixture::ByteVec pack;
    int loaded;
    bool lasting, ending;
  } rows[] = {
      {"two files", fixture::BuildEffectPack({lasting, ending}), 2, true, true},
      {"another tag first", fixture::BuildEffectPack({fixture::Chunk("KDCB", fixture::ByteVec(4)), lasting}), 0, false,
       false},
      {"another tag after the first file", fixture::BuildEffectPack({lasting, fixture::EofcChunk(), ending}), 1,
       true, false},
      {"an empty pack", fixture::BuildEffectPack({}), 0, false, false},
      {"a second file running past the pack", fixture::BuildEffectPack({lasting, overlong}), 1, true, false},
      {"a header shorter than a chunk header", fixture::BuildEffectPack({shortHead, lasting}), 0, false, false},
      {"a file header cut by the pack's end",
       [&] {
         // Leaves 12 bytes of a second file at the end and rewrites the pack's size to include
         // them, so the pack itself is consistent and just the 16-byte file header is incomplete.
         fixture::ByteVec b = fixture::BuildEffectPack({lasting});
         b.insert(b.end(), ending.begin(), ending.begin() + 12);
         const u32 n = static_cast<u32>(b.size()) - 16;
         std::memcpy(b.data() + 4, &n, 4);
         return b;
       }(),
       1, true, false},
      {"a payload off the word boundary",
       [&] {
         // Two bytes are put between header and payload and the header length becomes 18, so the
         // payload starts at 18, which is no multiple of 4. The payload size stays right because
         // the payload itself hasn't changed.
         fixture::ByteVec b = fixture::BuildEffectPack({lasting});
         b.insert(b.begin() + 16, 2, 0);
         const u32 h = 18;
         std::memcpy(b.data() + 8, &h, 4);
         return b;
       }(),
       0, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Rows share one effect system. Without this, the two files registered by the first row would
    // still be found in the second, which expects neither.
    DeleteAllEffect(0);
    EXPECT_EQ(LoadPackEffectData(Keep(r.pack)), r.loaded);
    Chara* c = Make();
    EXPECT_EQ(RequestEffect(c, OB_CHARA_EFFECT_BASE + kLasting) != 0, r.lasting);
    EXPECT_EQ(RequestEffect(c, OB_CHARA_EFFECT_BASE + kEnding) != 0, r.ending);
    // Stops what the row started before the next row clears the effect data.
    StopAttachEffect(c->GetObject());
  }
  // The cast picks the chunk overload; a bare nullptr would fit the package overload just as well.
  EXPECT_EQ(LoadPackEffectData(static_cast<KdChunk*>(nullptr)), 0);
}

// Four effects start with a translation of 1, then the sources change to 4. Those that follow show
// 4 after the next step, those that stay still show 1.
TEST_F(ObjectEffects, ObjectEffectsFollowTheDrawMatrixAndStayingEffectsKeepACopy) {
  LoadEffects();
  Chara* c = Make();
  // Elements 12, 13 and 14 hold the translation. The object uses x and the free matrices y, so the
  // two kinds of source can't be confused.
  c->GetDrawMatrix()[12] = 1.0f;
  alignas(16) f32 free[16], stay[16];
  KdMatrixUnit(free);
  KdMatrixUnit(stay);
  free[13] = 1.0f;
  stay[13] = 1.0f;
  const u32 onObject = RequestEffect(c, OB_CHARA_EFFECT_BASE + kLasting);
  // This form reads the caller's matrix again after the request, so that matrix has to outlive the
  // effect's steps.
  const u32 atFree = RequestEffect(kChara + kLasting, free);
  const u32 atStay = RequestEffectStay(kChara + kLasting, stay);
  const u32 charaStay = RequestEffectStay(c, OB_CHARA_EFFECT_BASE + kLasting, stay);
  for (u32 h : {onObject, atFree, atStay, charaStay}) ASSERT_NE(h, 0u);
  c->GetDrawMatrix()[12] = 4.0f;
  free[13] = 4.0f;
  stay[13] = 4.0f;
  // The matrices are handed to the small effects in this step; before it MatrixOf has nothing
  // current to show.
  EffectExec();
  for (u32 h : {onObject, atFree, atStay, charaStay}) ASSERT_NE(MatrixOf(h), nullptr);
  EXPECT_EQ(MatrixOf(onObject)[12], 4.0f);
  EXPECT_EQ(MatrixOf(atFree)[13], 4.0f);
  EXPECT_EQ(MatrixOf(atStay)[13], 1.0f);
  EXPECT_EQ(MatrixOf(charaStay)[13], 1.0f);
}

// Position, rotation and scale may each be null. A missing rotation or scale counts as none and a
// missing position as the origin.
TEST_F(ObjectEffects, AStayingEffectIsPlacedByWhicheverPartsAreGiven) {
  LoadEffects();
  Chara* c = Make();
  KdPoint at{2.0f, 3.0f, 4.0f, 1.0f};
  KdRotation half{0, 32768, 0};  // half a turn about y: x and z change sign
  KdScale twice{2.0f, 2.0f, 2.0f};
  struct Row {
    const char* what;
    KdPoint* at;
    KdRotation* rotation;
    KdScale* scale;
    // Half a turn makes the x and z terms -1 and doubling makes them -2, while the translation
    // stays 2, 3, 4: the position is neither turned nor scaled.
    f32 m0, m10, m12, m13, m14;  // x and z axes' own terms, translation
  } rows[] = {
      {"nothing: unit", nullptr, nullptr, nullptr, 1, 1, 0, 0, 0},
      {"position", &at, nullptr, nullptr, 1, 1, 2, 3, 4},
      {"position and scale", &at, nullptr, &twice, 2, 2, 2, 3, 4},
      {"rotation keeps the position", &at, &half, nullptr, -1, -1, 2, 3, 4},
      {"all three", &at, &half, &twice, -2, -2, 2, 3, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const u32 h = RequestEffectStay(c, OB_CHARA_EFFECT_BASE + kLasting, r.at, r.rotation, r.scale);
    EffectExec();
    const f32* m = MatrixOf(h);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m[0], r.m0, 1e-4f);
    EXPECT_NEAR(m[10], r.m10, 1e-4f);
    EXPECT_NEAR(m[12], r.m12, 1e-4f);
    EXPECT_NEAR(m[13], r.m13, 1e-4f);
    EXPECT_NEAR(m[14], r.m14, 1e-4f);
    // Ends this row's effect so that the rows don't pile up in the live list.
    StopEffect(h);
  }
}

// Both functions take the handle by address, stop the effect and set the handle to 0. That makes a
// second call harmless: it sees 0 and answers 0.
TEST_F(ObjectEffects, KeptHandlesAreStoppedAndClearedOnce) {
  LoadEffects();
  for (int (*stop)(u32*) : {&StopKeepEffect, &StopEffect0}) {
    u32 h = RequestEffectStay(kChara + kLasting, const_cast<f32*>(KD_UNIT_MATRIX));
    // The stop call clears h, so a copy is needed to ask whether the effect itself is gone.
    const u32 kept = h;
    ASSERT_EQ(CheckEffectLives(h), 1);
    EXPECT_EQ(stop(&h), 1);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(CheckEffectLives(kept), 0);
    EXPECT_EQ(stop(&h), 0);
  }
  EXPECT_EQ(StopEffect(0), 0);
}

// Each call takes one off a positive count and acts when it reaches 0. Count 3 goes 2, 1, 0: the
// third call stops the effect, clears the handle and answers 1. A count already at 0 or below is
// left as it is.
TEST_F(ObjectEffects, AKeptEffectIsStoppedWhenItsCountRunsOut) {
  LoadEffects();
  struct Row {
    const char* what;
    int counter;
    bool handle;
    std::vector<int> answers;  // one call each
    int counterAfter;
    bool stopped;
  } rows[] = {
      {"count 1 stops at the first call", 1, true, {1}, 0, true},
      {"count 3 stops at the third", 3, true, {0, 0, 1}, 0, true},
      {"count 0 does nothing", 0, true, {0, 0}, 0, false},
      {"a negative count does nothing", -2, true, {0}, -2, false},
      {"count 1 without a handle runs down and answers 0", 1, false, {0, 0}, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // An effect is started even for the row without a handle, to show that running down the count
    // leaves it alone.
    const u32 live = RequestEffectStay(kChara + kLasting, const_cast<f32*>(KD_UNIT_MATRIX));
    ASSERT_NE(live, 0u);
    u32 h = r.handle ? live : 0;
    int counter = r.counter;
    for (int a : r.answers) EXPECT_EQ(CheckEndOfKeepEffect(&counter, &h), a);
    EXPECT_EQ(counter, r.counterAfter);
    // The handle ends as 0 either because it was cleared with the stop or because the row never
    // had one.
    EXPECT_EQ(h, r.stopped || !r.handle ? 0u : live);
    EXPECT_EQ(CheckEffectLives(live), r.stopped ? 0 : 1);
    StopEffect(live);
  }
}

// The digit is id / 100000 modulo 10: 1399999 gives 13 and so 3, a boss, while 4000000 gives 40
// and so 0, not one.
TEST_F(ObjectEffects, BossesAreTheCharacterNumbersWithHundredThousandsDigitThreeOrFour) {
  struct Row {
    s32 id;
    int boss;
  } rows[] = {
      {330000, 1}, {230000, 0}, {4000000, 0}, {400000, 1}, {1399999, 1}, {500000, 0}, {1234, 0},
      {-1, 0},  // read unsigned: 4294967295 / 100000 = 42949, digit 9
  };
  for (const Row& r : rows) EXPECT_EQ(CheckAttributeBoss(Make(r.id)), r.boss) << r.id;
}

TEST_F(ObjectEffects, TheGuestCharacterIsNumberTwo) {
  // The first pair is written out to give the list its element type, which the bare braces after
  // it take on.
  for (auto [pc, kai] : {std::pair{0, 0}, {1, 0}, {2, 1}, {3, 0}}) {
    SetPlayingPCNo(static_cast<u8>(pc));
    EXPECT_EQ(NowPlayerKAI(), kai) << pc;
  }
}

// Follows a damage effect from creation to its end. The task is stepped by calling MainOut and the
// effects by EffectExec, so the order of the two is visible here.
TEST_F(ObjectEffects, ADamageEffectFollowsItsOwnersHitPositionAndEndsWithItsEffect) {
  LoadEffects();
  Chara* c = Make();
  c->UpdateMatrix();
  KdPoint hit;
  c->GetHitPosition(&hit);
  // The id is passed whole, 1234 + 6 = 1240, rather than as a character effect id.
  auto* e = new CDamageEffectBase(c, static_cast<int>(kChara + kEnding));
  EXPECT_EQ(e->GetParent(), c);
  ASSERT_NE(e->GetHandle(), 0u);
  // The matrix is already placed by the constructor, before the task's first step.
  EXPECT_EQ(e->GetMatrix()[12], hit.x);
  EXPECT_EQ(e->GetMatrix()[13], hit.y);
  EXPECT_EQ(e->GetMatrix()[14], hit.z);
  // The owner moves 10 along x: the effect's matrix follows in the next step.
  c->GetPosition()->x += 10.0f;
  // The hit position comes from the object's matrices, so they are refreshed before the task reads
  // it; changing the position alone isn't enough.
  c->UpdateMatrix();
  e->MainOut();
  EXPECT_FLOAT_EQ(e->GetMatrix()[12], hit.x + 10.0f);
  EffectExec();
  ASSERT_NE(MatrixOf(e->GetHandle()), nullptr);
  EXPECT_FLOAT_EQ(MatrixOf(e->GetHandle())[12], hit.x + 10.0f);
  EXPECT_EQ(e->GetCondition() & TL_TASK_KILLED, 0u);
  // The effect ends at count 2 and is stopped in the step after.
  for (int i = 0; i < 4; ++i) EffectExec();
  // Five effect steps have passed, beyond the end count of 2, so the task finds its effect over
  // and marks itself killed.
  e->MainOut();
  EXPECT_NE(e->GetCondition() & TL_TASK_KILLED, 0u);
}

TEST_F(ObjectEffects, ADamageEffectTaskGoneEarlyStopsItsEffect) {
  LoadEffects();
  Chara* c = Make();
  // Uses the effect without an end, so nothing but the task's destruction can account for it
  // stopping.
  auto* e = new CDamageEffectBase(c, static_cast<int>(kChara + kLasting));
  const u32 h = e->GetHandle();
  ASSERT_EQ(CheckEffectLives(h), 1);
  delete e;
  EXPECT_EQ(CheckEffectLives(h), 0);
  // An id with no effect data: a task with no handle, killed at its first step.
  auto* none = new CDamageEffectBase(c, 99);
  EXPECT_EQ(none->GetHandle(), 0u);
  // With handle 0 there is no effect to wait for, so the first step already ends the task.
  none->MainOut();
  EXPECT_NE(none->GetCondition() & TL_TASK_KILLED, 0u);
}

// At yaw 0 an object faces +z. A contact counts when the yaw of its normal differs from the
// object's by strictly less than the limit, in 65536 steps a turn: 3639 off passes with limit
// 3640, and 3640 off doesn't.
TEST(ObjectGroundContacts, AContactIsBehindWhenItsNormalFacesTheObjectsWay) {
  const KdVector alongZ{0, 0, 1, 0}, alongX{1, 0, 0, 0}, backZ{0, 0, -1, 0};
  struct Row {
    const char* what;
    KdVector normal;
    bool found;
    // Yaws are compared modulo a full turn: 65536 - 3639 is 3639 short of +z, and 65536 + 16384 is
    // the same as 16384, the yaw of +x.
    s32 yaw;
    int limit;
    int behind;
  } rows[] = {
      {"facing the same way", alongZ, true, 0, 3640, 1},
      {"no contact", alongZ, false, 0, 3640, 0},
      {"a quarter turn off", alongX, true, 0, 3640, 0},
      {"facing the normal's opposite", backZ, true, 0, 3640, 0},
      {"just inside the limit across the wrap", alongZ, true, 65536 - 3639, 3640, 1},
      {"at the limit", alongZ, true, 3640, 3640, 0},
      {"yaw given past a full turn", alongX, true, 65536 + 16384, 100, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    SColGround g = _defState;
    g.normal = r.normal;
    g.found = r.found ? 1 : 0;
    KdRotation rot{0, r.yaw, 0};
    EXPECT_EQ(CheckTuchBehindGround(&g, &rot, r.limit), r.behind);
  }
}

// Fills one contact slot per pass with a normal that matches the object's yaw exactly, so the slot
// alone decides the answer.
TEST(ObjectGroundContacts, AMoveTouchesBehindThroughItsFrontOrSideContacts) {
  for (int slot = 0; slot < SColGroundState::NUM; ++slot) {
    SCOPED_TRACE(slot);
    SColGroundState s;
    s.Init();
    s.ground[slot].found = 1;
    s.ground[slot].normal = KdVector{0, 0, 1, 0};
    KdRotation rot{0, 0, 0};
    const bool counted = slot == SColGroundState::FRONT || slot == SColGroundState::SIDE_A ||
                         slot == SColGroundState::SIDE_B;
    EXPECT_EQ(CheckTuchBehindGroundState(&s, &rot, 3640), counted ? 1 : 0);
  }
}

}  // namespace
