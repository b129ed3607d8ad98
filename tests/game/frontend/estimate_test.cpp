// The rating screen on the started game with the fixture atlas and stage packages on the disc and
// prepared stage records: its forms, menus, question, adornment, totals and the status bits it
// leaves, and its end when a package is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cri/volume.h"
#include "game/file_access.h"
#include "game/frontend/estimate.h"
#include "game/frontend/estimate_layout.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/heap_cntl.h"
#include "game/sequence/score.h"
#include "game/sound_cont.h"
#include "gs/gs.h"
#include "kaldo/kd_error.h"
#include "support/formats/effect_sequence_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/display_check.h"
#include "support/formats/rating_atlas_builder.h"
#include "support/formats/sound_builder.h"
#include "support/formats/texture_builder.h"
#include "support/formats/texture_container_builder.h"
#include "support/game/stage_run.h"
#include "tl/effect_fixture.h"
#include "tl/tl_effect_system.h"

namespace {

// The two bits in which the screen leaves its answer. A plain OK, or an end through a failure,
// must leave both clear.
constexpr u32 kBits = ESTIMATE_STATUS_QUIT | ESTIMATE_STATUS_RETRY;
// The values of GetPhase that the tests wait for.
enum : s8 { PHASE_LOAD = 1, PHASE_MENU = 5, PHASE_QUESTION = 7, PHASE_TOTAL_WAIT = 8 };

// Start boots a game, Create puts the screen under its root, and from then on frames should go
// through Frame, which clears screen_ once the screen has ended itself. A test that needs several
// games calls TearDown between them.
class Rating : public testing::Test {
 protected:
  // The packages on the disc but those omitted; with `effect` the common one carries the top-rank
  // effect (id 100: one sequence drawing one source). Those `swapped` hold `other` in their place.
  void Start(const std::vector<std::string>& omit = {}, bool effect = false, const std::vector<std::string>& swapped = {},
             const fixture::ByteVec& other = {}) {
    bootfix::BootDisc disc;
    // An omitted file is left off the disc altogether; a swapped one keeps its name and gets the
    // other bytes, so it still loads but holds the wrong kind of data.
    for (auto& f : ratingfix::RatingFiles()) {
      if (std::find(omit.begin(), omit.end(), f.first) != omit.end()) continue;
      disc.volume_files.push_back(f);
      if (std::find(swapped.begin(), swapped.end(), f.first) != swapped.end()) disc.volume_files.back().second = other;
    }
    // This relies on the common atlas being the first of the rating files and on it not being
    // omitted; otherwise another file would be overwritten.
    if (effect) disc.volume_files[0].second = ratingfix::AtlasPackage({TopRankEffect()});
    // The sound bank is added outside the loop, so neither list of names affects it.
    disc.volume_files.push_back(
        {"se_stat_sys.tlt",
         fixture::TltFile({fixture::ByteVec(64, 1), fixture::ByteVec(256, 2), {}}, fixture::TltInfoBytes(1, 40), 64)});
    run_ = std::make_unique<gametest::StageRun>(disc);
    ASSERT_TRUE(run_->started());
    pad_ = std::make_unique<gametest::HeldPad>();  // after the stand-in's reset
    // The text is static and outlives each game, so messages of an earlier start would otherwise
    // be found by this one's checks.
    Errors().clear();
    _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER);
    _kdErrorSetUserOutput([](const char* text) { Errors() += text; });
    scoreResetGame(0);
    // Bits left by an earlier screen would read as this one's answer, and a leftover replay bit
    // would change its menu. Tests that want the replay form therefore set that bit after Start.
    ResetGameStatus(kBits | ESTIMATE_STATUS_REPLAY);
  }
  // Also called from within tests, and again by the test framework afterwards, so every step must
  // bear being run twice.
  void TearDown() override {
    // The trace may point at a vector local to a test, which is gone by now if the test returned
    // early.
    cri::SetTrace(nullptr);
    pad_.reset();
    run_.reset();
    // Takes the error output back from the collecting callback and mask set by Start.
    _kdErrorSystemInit();
  }
  // The numbers tie the pieces together: the sequence has id 100, and its entry names source 7,
  // which must equal the id of the graphic source built below.
  static fixture::ByteVec TopRankEffect() {
    fixture::EffectSequence seq;
    seq.id = 100u;
    seq.records = {{.local_id = 1, .info = {.birth_interval = 1}}};
    seq.lists.push_back(fixture::SequenceList::Effect({.tle_id = 7, .sse_no = 1}));
    fixture::GraphicSource g;
    g.id = 7;
    g.models = {tltest::Model()};
    return fixture::BuildEffectData({fixture::BuildEffectSequence(seq)},
                                    std::vector<fixture::ByteVec>{fixture::BuildGraphicSource(g)});
  }
  // The error callback is a lambda without captures, passed as a plain function, so the text it
  // appends to has to be reachable without the fixture.
  static std::string& Errors() {
    static std::string text;
    return text;
  }
  // A sheet of one block: its marker and its end.
  void Create(u32 block, s8 form = 0) {
    sheet_[0] = {SEQ_BLOCK, block, 0, 0, 0};
    sheet_[1] = {SEQ_END, 0, 0, 0, 0};
    // A sheet is passed only for form 0 with an ordinary block. Block 255 and the other form get
    // null: with form 0 that makes the extra stage's screen, with form 1 the total form.
    screen_ = new Estimate(run_->root(), form == 0 && block != 255 ? sheet_ : nullptr, form);
  }
  // The screen while it lives under the root.
  Estimate* Screen() const {
    // Compares addresses only and never looks into screen_, so it may be called after the screen
    // has been destroyed.
    for (TlTask* t = run_->root()->GetChild(); t; t = t->GetNext()) {
      if (t == screen_) return screen_;
    }
    return nullptr;
  }
  void Frame() {
    run_->Frame();
    if (!Screen()) screen_ = nullptr;
  }
  // The condition is tested after each frame, never before the first, so success gives at least 1
  // and running out of frames gives -1. Callers check for more than 0, or for the exact count when
  // timing matters.
  int FramesUntil(const std::function<bool()>& done, int limit = 600) {
    for (int n = 1; n <= limit; ++n) {
      Frame();
      if (done()) return n;
    }
    return -1;
  }
  // Held for three frames, then released for three.
  void Press(u32 buttons) {
    pad_->buttons = buttons;
    for (int i = 0; i < 3; ++i) Frame();
    pad_->buttons = 0;
    for (int i = 0; i < 3; ++i) Frame();
  }
  static bool Spooled(s16 se) {
    SoundCont* sc = gameSystem->GetSoundCont();
    // A slot with volume 0 counts as empty, so a sound number left in it does not pass for a
    // request.
    for (int i = 0; i < SOUND_SPOOL_SLOTS; ++i) {
      if (sc->GetSpoolSlot(i).volume != 0 && sc->GetSpoolSlot(i).se == se) return true;
    }
    return false;
  }
  // Frames until the part exists; then the frames from there until the menu is open for input.
  int UntilPart() {
    // Which part appears depends on the form: the stage-clear part for form 0, the total part for
    // form 1. The null check matters because the screen may end itself during the wait.
    return FramesUntil([this] { return screen_ && (screen_->GetStageClear() || screen_->GetComplete()); });
  }
  bool UntilMenu() {
    return FramesUntil([this] { return screen_ && screen_->GetPhase() == PHASE_MENU; }) > 0;
  }
  bool UntilGone() { return FramesUntil([this] { return screen_ == nullptr; }) > 0; }

  std::unique_ptr<gametest::StageRun> run_;
  std::unique_ptr<gametest::HeldPad> pad_;
  SEQUENCESHEET sheet_[2] = {};
  Estimate* screen_ = nullptr;
};

TEST_F(Rating, DemoBlockShowsTheSingleRowAfter240FramesAndOkEndsWithNoBit) {
  Start();
  _ScoreBook[3].rank = 1;
  Create(70);
  // Block 70 leads to stage index 3, which is why record 3 was given the rank.
  EXPECT_EQ(screen_->GetStageNo(), 3);
  EXPECT_EQ(screen_->GetMenuType(), 2);
  ASSERT_GT(UntilPart(), 0);
  const int rows = FramesUntil([this] { return screen_->GetRow(0) != nullptr; });
  // Counted from the frame in which the part was first seen, not from the creation of the screen;
  // the loading time before it does not enter.
  EXPECT_EQ(rows, 240);
  // This menu has one row only, so OK needs no selection first.
  EXPECT_EQ(screen_->GetRow(1), nullptr);
  ASSERT_TRUE(UntilMenu());
  Press(iop::kPadCircle);
  ASSERT_TRUE(UntilGone());
  EXPECT_EQ(CheckGameStatus(kBits), 0u);
}

struct ShownCase {
  const char* what;
  u32 colour;
  // Pixels at least: about half the placement's area on the 640 x 448 display (the edges of a
  // stretched atlas cell blend with its neighbours).
  size_t least;
};

// The pictures as the screen builds them, with nothing placed by hand: every placement shows in
// its own atlas colour once its wait is over.
TEST_F(Rating, TheBuiltPicturesShowInTheDisplayedFrame) {
  Start();
  _ScoreBook[0].rank = 2;
  Create(1);
  ASSERT_GT(UntilPart(), 0);
  ASSERT_TRUE(UntilMenu());
  for (int i = 0; i < 12; ++i) Frame();  // the rows have slid and grown in
  gs::Image shown;
  ASSERT_TRUE(gs::ReadDisplay(&shown));
  const ShownCase stage_clear[] = {
      {"frame", ratingfix::CellColour(estimate_layout::CELL_FRAME), 640 * 24},
      {"stage picture", ratingfix::StageColour(0), 320 * 224 / 2},
      {"stage-clear word", ratingfix::CellColour(estimate_layout::CELL_WORD_CLEAR), 256 * 32 / 2},
      {"kill label", ratingfix::CellColour(estimate_layout::CELL_KILL), 96 * 24 / 2},
      {"points label", ratingfix::CellColour(estimate_layout::CELL_POINTS), 96 * 24 / 2},
      {"first menu row", ratingfix::CellColour(estimate_layout::CELL_NEXT), 160 * 24 / 2},
  };
  // The count runs over the whole frame, so a picture passes wherever it stands. The stage
  // picture, for example, needs 320 x 224 / 2 = 35840 pixels near its colour.
  for (const ShownCase& c : stage_clear) {
    EXPECT_GE(testsupport::PixelsNear(shown, c.colour), c.least) << c.what;
  }
  Press(iop::kPadCircle);
  ASSERT_TRUE(UntilGone());
  // The total form is checked in a second game, so the first one is taken down by hand before
  // Start boots again.
  TearDown();

  Start();
  Create(255, 1);
  ASSERT_GT(UntilPart(), 0);
  // The total form accepts input 115 frames after its part appears, so 120 frames are enough for
  // its entry to be over.
  for (int i = 0; i < 120; ++i) Frame();
  ASSERT_TRUE(gs::ReadDisplay(&shown));
  EXPECT_GE(testsupport::PixelsNear(shown, ratingfix::CellColour(estimate_layout::CELL_STAGE_LIST)), 112u * 352 / 4) << "stage list";
}

TEST_F(Rating, NewBestFlagsShowTheirIcons) {
  Start();
  _ScoreBook[0].new_time = 1;
  Create(1);
  ASSERT_GT(UntilPart(), 0);
  // Only the time flag is set, so icon 0 exists and icon 1 must not.
  EXPECT_NE(screen_->GetStageClear()->GetBestIcon(0), nullptr);
  EXPECT_EQ(screen_->GetStageClear()->GetBestIcon(1), nullptr);
}

// A rank with the sound number its adornment requests and whether the rank mark then pulses with
// copies of itself.
struct RankCase {
  u8 rank;
  s16 se;
  bool pulse;
};

TEST_F(Rating, RankAdornmentAt210Frames) {
  for (const RankCase& c : {RankCase{3, 14, true}, RankCase{2, 13, false}}) {
    SCOPED_TRACE(static_cast<int>(c.rank));
    Start();
    _ScoreBook[0].rank = c.rank;
    Create(1);
    ASSERT_GT(UntilPart(), 0);
    CEstimateStageClear* part = screen_->GetStageClear();
    // The part's first frame is the one it was made in: its 210th comes 209 frames later.
    const int adorned = FramesUntil([] { return Spooled(13) || Spooled(14); });
    // The 210th frame less the one already counted.
    EXPECT_EQ(adorned, 209);
    // The wait above ends on either sound, so a wrong one fails here by name and not as a
    // time-out.
    EXPECT_TRUE(Spooled(c.se));
    EXPECT_EQ(part->IsPulsing(), c.pulse);
    EXPECT_EQ(part->GetRankCopy(0) != nullptr, c.pulse);
    if (c.pulse) {
      // The first copy fades out over 60 frames (the adornment's frame the first) and starts again.
      CD2DRectangle* copy = part->GetRankCopy(0);
      // The fade takes 60 frames and the first has already passed, which leaves 59.
      EXPECT_EQ(FramesUntil([copy] { return copy->GetAlpha() <= 0.0f; }), 59);
      Frame();
      // One frame later the copy has started over, near full alpha again, so the pulse repeats
      // instead of ending with its first fade.
      EXPECT_GT(copy->GetAlpha(), 240.0f);
    }
    TearDown();
  }
}

TEST_F(Rating, TopRankPlaysItsEffectUntilThePartEnds) {
  // The second argument puts the effect data into the common package; without it the top rank
  // would have nothing to play.
  Start({}, true);
  _ScoreBook[0].rank = 3;
  Create(1);
  ASSERT_GT(UntilPart(), 0);
  CEstimateStageClear* part = screen_->GetStageClear();
  EXPECT_EQ(FramesUntil([part] { return part->IsPulsing(); }), 209);
  EXPECT_TRUE(part->HasEffect());
  ASSERT_NE(GetGameEffectSys(), nullptr);
  // A source in the effect system's list shows that the effect was really started, beyond the
  // part's own flag.
  EXPECT_NE(GetGameEffectSys()->_tles_pSgeTop, nullptr);
  ASSERT_TRUE(UntilMenu());
  Press(iop::kPadCircle);
  ASSERT_TRUE(UntilGone());
  EXPECT_EQ(GetGameEffectSys(), nullptr);  // the screen's own effect system went with it
}

TEST_F(Rating, SecretItemsGiveIconsAndTheLabelOnlyWhenTheStageHasThem) {
  for (u32 items : {0u, 3u}) {
    SCOPED_TRACE(items);
    Start();
    _ScoreBook[0].item.num = items;
    // Set in both rounds, also with no items in the stage: the icons have to follow the number of
    // items and not what was collected.
    _ScoreBook[0].item.get[1] = 2;
    Create(1);
    ASSERT_GT(UntilPart(), 0);
    EXPECT_EQ(screen_->GetStageClear()->CountItemIcons(), static_cast<int>(items));
    // The label shares the condition: absent with 0 items, present with 3.
    EXPECT_EQ(screen_->GetStageClear()->GetLeftItem(6) != nullptr, items != 0);
    TearDown();
  }
}

TEST_F(Rating, ExtraStageStartsItsOwnMusic) {
  Start();
  std::vector<std::string> trace;
  // Set after Start, so that the file traffic of booting stays out of the trace.
  cri::SetTrace(&trace);
  Create(255, 0);
  EXPECT_EQ(screen_->GetStageNo(), 16);
  ASSERT_GT(UntilPart(), 0);
  Frame();
  cri::SetTrace(nullptr);
  bool extra = false, normal = false;
  for (std::string l : trace) {
    // Works on a copy in lower case, because the trace may spell the file names in either case.
    std::transform(l.begin(), l.end(), l.begin(), ::tolower);
    extra |= l.find("omake_2.adx") != std::string::npos;
    normal |= l.find("stage_clear.adx") != std::string::npos;
  }
  EXPECT_TRUE(extra);
  EXPECT_FALSE(normal);
}

TEST_F(Rating, QuitAsksAndNoOrCancelReturnWithQuitSelected) {
  Start();
  // The menu expected below belongs to a block that has another one after it, so this is made sure
  // of first.
  ASSERT_NE(GetNextBlockNo(1, nullptr), SEQ_GAME_FINISHED);
  Create(1);
  EXPECT_EQ(screen_->GetMenuType(), 0);
  ASSERT_TRUE(UntilMenu());
  Press(iop::kPadDown);
  EXPECT_EQ(screen_->GetSelect(), 1);
  // 0 stands for pressing OK on the preselected "no", the other value for cancelling. Both lead
  // back to the menu with the quit row still selected, so the next round can press OK without
  // moving.
  for (u32 answer : {0u, static_cast<u32>(iop::kPadTriangle)}) {
    SCOPED_TRACE(answer);
    Press(iop::kPadCircle);
    ASSERT_GT(FramesUntil([this] { return screen_->GetPhase() == PHASE_QUESTION; }), 0);
    ASSERT_NE(screen_->GetSub(), nullptr);
    EXPECT_EQ(screen_->GetSub()->GetSelect(), 1);  // "no" first
    // The question exists before it takes input, so the answer waits until it is open for
    // choosing.
    ASSERT_GT(FramesUntil([this] { return screen_->GetSub()->GetStatus() == CEstimateSub::CHOOSING; }), 0);
    Press(answer ? answer : iop::kPadCircle);
    ASSERT_TRUE(UntilMenu());
    EXPECT_EQ(screen_->GetSelect(), 1);
  }
  Press(iop::kPadCircle);
  ASSERT_GT(FramesUntil([this] { return screen_->GetPhase() == PHASE_QUESTION; }), 0);
  ASSERT_GT(FramesUntil([this] { return screen_->GetSub()->GetStatus() == CEstimateSub::CHOOSING; }), 0);
  Press(iop::kPadUp);
  EXPECT_EQ(screen_->GetSub()->GetSelect(), 0);
  Press(iop::kPadCircle);
  ASSERT_TRUE(UntilGone());
  // An exact match: quit alone, without the retry bit.
  EXPECT_EQ(CheckGameStatus(kBits), ESTIMATE_STATUS_QUIT);
}

TEST_F(Rating, ReplayRetrySetsItsBitAndResetsTheRecords) {
  Start();
  SetGameStatus(ESTIMATE_STATUS_REPLAY);
  // A nonzero score, so that the reset by the retry can be seen at the end.
  _ScoreBook[0].score = 1234;
  Create(1);
  EXPECT_EQ(screen_->GetMenuType(), 1);
  ASSERT_TRUE(UntilMenu());
  // In the replay menu the first row is the retry, so OK without moving chooses it.
  Press(iop::kPadCircle);
  ASSERT_TRUE(UntilGone());
  EXPECT_EQ(CheckGameStatus(kBits), ESTIMATE_STATUS_RETRY);
  EXPECT_EQ(_ScoreBook[0].score, 0u);
}

// Copies the digits' part numbers out, so that a whole number can be compared, and printed on
// failure, as one vector. A part of -1 is a blank place.
std::vector<s16> Parts(const D2DJunkMap* map, int n) {
  std::vector<s16> v;
  for (int i = 0; i < n; ++i) v.push_back(map[i].part);
  return v;
}

struct TotalCase {
  const char* what;
  std::vector<u32> points;  // stages 0, 1, ...
  std::vector<s16> shown;   // eight digits
};

TEST_F(Rating, TotalFormSumsPlainlyAndAcceptsOk115FramesAfterItsPart) {
  // 1000 + 2000 + 30 = 3030 fills four places and leaves four blank. 110000000 does not fit eight
  // digits and shows as 99999999. 0xFFFFFFFF + 2 wraps to 1 in 32 bits before that limit is
  // applied, so it shows as 1.
  const TotalCase cases[] = {
      {"small", {1000, 2000, 30}, {-1, -1, -1, -1, 3, 0, 3, 0}},
      {"past eight digits", {60000000, 50000000}, {9, 9, 9, 9, 9, 9, 9, 9}},
      {"a sum that wraps is not saturated", {0xFFFFFFFFu, 2}, {-1, -1, -1, -1, -1, -1, -1, 1}},
  };
  for (const TotalCase& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    for (size_t i = 0; i < c.points.size(); ++i) _ScoreBook[i].score = c.points[i];
    // Clears the item counts of all stages, so that only stage 2 contributes to the item totals.
    for (Score& r : _ScoreBook) r.item.num = 0;
    _ScoreBook[2].item.num = 2;
    _ScoreBook[2].item.get[0] = 1;
    Create(255, 1);
    ASSERT_GT(UntilPart(), 0);
    EXPECT_EQ(Parts(_LMapTotalPoint, 8), c.shown);
    // Two numbers of two places each: 1 item collected, then 2 items in all.
    EXPECT_EQ(Parts(_LMapTotalItem, 4), (std::vector<s16>{-1, 1, -1, 2}));
    EXPECT_EQ(FramesUntil([this] { return screen_->GetPhase() == PHASE_TOTAL_WAIT; }), 115);
    Press(iop::kPadCircle);
    ASSERT_TRUE(UntilGone());
    EXPECT_EQ(CheckGameStatus(kBits), 0u);
    TearDown();
  }
}

TEST_F(Rating, MissingCommonPackageEndsTheScreenWithNoBit) {
  Start({"sec00000.tlx"});
  SetGameStatus(ESTIMATE_STATUS_REPLAY);  // retry would be the answer of a screen left on row 0
  Create(1);
  ASSERT_TRUE(UntilGone());
  EXPECT_EQ(CheckGameStatus(kBits), 0u);
  // The message has to name the missing file.
  EXPECT_NE(Errors().find("sec00000.tlx"), std::string::npos);
}

// A character's package (a model and a texture) in the place of the common atlas or of the stage's
// picture: the file is named once as no picture, and the screen ends with no bit as for a missing one.
TEST_F(Rating, ACharactersPackageInAPicturesPlaceIsNamedAndEndsTheScreenWithNoBit) {
  fixture::ModelPackage character;
  character.models = std::vector<fixture::ByteVec>{fixture::BuildVmdl(fixture::UnlitQuadModel(true))};
  const texfix::PvrFile skin = texfix::Native8(64, 64, {{200, 180, 160, 0x80}}, std::vector<u8>(64 * 64, 0));
  character.textures = std::vector<fixture::ByteVec>{texfix::VtexContainer({texfix::VtsfChunk(skin)})};
  std::vector<std::string> stages;
  // All stage packages are replaced, so the case does not depend on which one the screen asks for;
  // the count below shows that just one was reported.
  for (int s = 0; s < ratingfix::kStages; ++s) stages.push_back(ratingfix::StagePackageName(s));
  const struct {
    const char* what;
    std::vector<std::string> swapped;
    const char* named;  // the file's name as said
  } cases[] = {{"common atlas", {"sec00000.tlx"}, "/sec00000.tlx"}, {"stage picture", stages, "/s_s000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start({}, false, c.swapped, fixture::BuildModelPackage(character));
    SetGameStatus(ESTIMATE_STATUS_REPLAY);
    Create(1);
    ASSERT_TRUE(UntilGone());
    EXPECT_EQ(CheckGameStatus(kBits), 0u);
    const std::string said = ".tlx: holds models or motions, not a picture.\n";
    // The first search finds the message, the second shows that it came only once, and the
    // backward search from it finds the file name in front.
    const size_t at = Errors().find(said);
    ASSERT_NE(at, std::string::npos) << Errors();
    EXPECT_EQ(Errors().find(said, at + 1), std::string::npos) << Errors();
    EXPECT_NE(Errors().rfind(c.named, at), std::string::npos) << Errors();
    TearDown();
  }
}

TEST_F(Rating, AScreenKilledWhileItsFilesLoadLeavesNothingWritingIntoIt) {
  Start();
  Create(1);
  Frame();  // the requests are made
  ASSERT_NE(Screen(), nullptr);
  ASSERT_EQ(screen_->GetPhase(), PHASE_LOAD);
  screen_->Kill();
  // Gives the loads that were under way time to finish although their requester is gone.
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(Screen(), nullptr);
  // The file service goes on serving others.
  void* image = nullptr;
  const s32 id = FileLoadRequest("/DATA", "sec00000.tlx", &image);
  ASSERT_GE(id, 0);
  for (int i = 0; i < 30 && !CheckFileLoadEnd(static_cast<u32>(id)); ++i) Frame();
  EXPECT_NE(image, nullptr);
  // The loaded image belongs to the caller here and is returned to the heap by hand.
  if (image) FreeHeap(&image);
}

TEST_F(Rating, TotalPartWithoutRowBuffersEndsAtOnceShowingNothing) {
  Start();
  Create(255, 1);
  std::vector<void*> taken;
  // Takes the heap from large blocks down to small ones, each size until it is refused, so that
  // not even 0x100 bytes are left for the row buffers.
  for (u32 size : {0x10000u, 0x1000u, 0x100u}) {
    void* p = nullptr;
    while (GetHeap(&p, size, 0) == HEAP_RESULT_DONE) taken.push_back(p);
  }
  // Made directly under the living screen, since only the part's own allocations should fail. It
  // ends itself as a task, so the test does not delete it.
  auto* part = new CEstimateComplete(screen_, screen_);
  EXPECT_TRUE(part->Failed());
  EXPECT_EQ(part->GetRowPointMap(0), nullptr);
  // The memory is back before the next frame, so the part's end follows from the failure it noted
  // when it was made.
  for (void*& p : taken) FreeHeap(&p);
  Frame();
  bool alive = false;
  // The part may be destroyed by now, so its address is only compared, never followed.
  for (TlTask* t = screen_->GetChild(); t; t = t->GetNext()) alive |= t == part;
  EXPECT_FALSE(alive);
}

}  // namespace
