// The stage-clear picture: the block's record written into the digit layouts, the elements shown
// one after another, and after 210 frames the rank's adornment (the top-rank pulse and effect).
#include <algorithm>

#include "game/frontend/estimate.h"
#include "game/frontend/estimate_layout.h"
#include "game/game_access.h"
#include "game/sequence/score.h"
#include "kaldo/kd_math.h"
#include "kaldo/kd_matrix.h"

using namespace estimate_layout;

namespace {

// Shows one stage's result as a timed sequence that is laid out completely at construction. _Build
// writes the score record into the shared digit maps and makes the rectangles with their start
// delays. Main counts down to _Adorn, which either drops the rank copies or sets them pulsing and
// loads the effect for the top rank. From then on Main only restarts finished pulses. End
// withdraws the rectangles and the effect, and the next Main kills the task.
constexpr s32 kAdornWait = 210;
constexpr u32 kTopRankEffect = 100;
constexpr u16 kEffectGroup = 0;
constexpr u8 kTopRank = 3;
constexpr f32 kRankX = 570, kRankY = 304;
enum : s16 { SE_ITEM = 15, SE_RANK = 13, SE_TOP_RANK = 14 };

// Shown after these frames.
constexpr int kWaitBest = 110, kWaitIcon = 75, kWaitRank = 110, kWaitWord = 20, kWaitNumber = 25, kWaitRule = 10;
// The last copy starts at 150 and settles after 60 frames, at 210, just when kAdornWait runs out.
constexpr int kWaitRankCopy[3] = {110, 130, 150};
// Indexed like _LayoutTableLeftItem, one item every 5 frames.
constexpr int kWaitLeft[7] = {45, 50, 55, 60, 65, 70, 75};
constexpr int kWaitRight[2] = {40, 75};
// Index of the secret label in _LayoutTableLeftItem; it has to follow that table's order.
constexpr int kSecretLabel = 6;

// Keeps the part index within the marks 0 to 3: a stored 7 gives 3.
u8 Rank(const Score& s) { return std::min<u8>(s.rank, kTopRank); }

// Width 0 to 1 over 10 frames.
void GrowWidth(CD2DRectangle* r) {
  r->SetScaleWidth(0);
  r->FollowScaleWH(10, 1, 1);
}

// The secret item icons of the record: not owned dim, owned gold, found in this block swinging.
void ItemIcon(CD2DRectangle* icon, int i, u8 state) {
  icon->SetPosXY(0, 305);
  // Slides in from the left edge to a 32-pixel grid: icon 2 stops at 140 + 64 = 204.
  icon->FollowPosXY(10, static_cast<f32>(140 + 32 * i), 305);
  if (state == 0) {
    icon->ChangeAlpha(10, 0, 96);
    return;
  }
  icon->ChangeAlpha(10, 0, 255);
  if (state == 1) {
    icon->SetRGB(255, 214, 16);
  } else {
    icon->ChangeRGB(30, 255, 200, 0);
    icon->SwingRGB(30);
  }
}

}  // namespace

CEstimateStageClear::CEstimateStageClear(TlTask* parent, Estimate* estimate)
    : TlTask(parent), _estimate(estimate), _wait(kAdornWait) {
  _Build();
}

CEstimateStageClear::~CEstimateStageClear() {
  // Covers a task destroyed without End; End clears the flag, so the effect is not deleted twice.
  if (_effect_loaded) {
    StopEffectByID(kTopRankEffect, kEffectGroup);
    DeleteEffectByID(kTopRankEffect, kEffectGroup);
  }
}

void CEstimateStageClear::_Build() {
  const s8 stage = _estimate->GetStageNo();
  Score blank{};
  const Score* found = scoreGetScore(stage);
  // Without a record the blank one is shown, so the calls below need no null test.
  const Score& s = found ? *found : blank;
  const u8 rank = Rank(s);

  _MapStageNumber[0].part = stage;
  pqsSetJunkMapNumber(_MapValueTotal, s.score, 6);
  _MapRankMark[0].part = rank;
  pqsSetJunkMapTime(_MapValueTime, s.time, 0);
  // The cast drops the fraction instead of rounding: a ratio of 0.758 shows 75.
  pqsSetJunkMapNumber(_MapItemKill, static_cast<u32>(100.0f * scoreGetKillPersent(&s)), 3);
  // Entries 3 to 7; the three before hold the percentage, and the two after are the percent sign
  // and the label.
  pqsSetJunkMapNumber(_MapItemKill + 3, scoreGetKillPoint(&s), 5);
  pqsSetJunkMapNumber(_MapItemTate, scoreGetTatePoint(&s), 5);
  pqsSetJunkMapNumber(_MapItemBoss, scoreGetBossPoint(&s), 5);
  pqsSetJunkMapNumber(_MapItemMakimono, s.makimono, 1);
  // Entry 0 is the single stock digit, so the bonus starts at entry 1.
  pqsSetJunkMapNumber(_MapItemMakimono + 1, scoreGetMakimonoBonus(&s), 5);
  pqsSetJunkMapNumber(_MapItemNoDamage, scoreGetNoDamageBonus(&s), 5);
  _top_rank = _effect = rank == kTopRank;

  VdTexture* common = _estimate->GetTextureCommon();
  VdTexture* picture = _estimate->GetTextureStage();

  // The dimmed full-screen picture lies under everything else.
  _picture_full = MakeRect(this, &_LayoutStagePictureFull, picture, 0, kSortMain);
  _picture_full->ChangeRatio(20, 0, 1);
  _picture_full->SetRGB(128, 128, 128);
  _picture_full->SetTransFlag(0);
  _picture_full->SetBlendMode(2);

  // Menu type 2 gets the frame with the extra band along the bottom.
  _frame = MakeRect(this, _estimate->GetMenuType() == 2 ? &_LayoutMainFrameNoBack : &_LayoutMainFrame, common, 0,
                    kSortMain);
  _frame->ChangeRatio(20, 0, 1);

  _picture = MakeRect(this, &_LayoutStagePicture, picture, 0, kSortMain);
  _picture->ChangeAlpha(20, 0, 255);

  for (int i = 0; i < 2; ++i) {
    _rule[i] = MakeRect(this, i == 0 ? &_LayoutLeftRule : &_LayoutRightRule, common, kWaitRule, kSortMain);
    if (i == 1) _rule[i]->SetPosXY(640, 0);
    _rule[i]->SetBlendMode(4);
    _rule[i]->SetRGB(237, 20, 91);
    GrowWidth(_rule[i]);
  }

  CD2DRectangle** words[2] = {&_word_clear, &_stage_number};
  D2DJunkLayout* word_layouts[2] = {&_LayoutWordStageClear, &_LayoutStageNumber};
  const int word_waits[2] = {kWaitWord, kWaitNumber};
  for (int i = 0; i < 2; ++i) {
    CD2DRectangle* r = *words[i] = MakeRect(this, word_layouts[i], common, word_waits[i], kSortMain);
    r->SetScaleWidth(3);
    r->SetScaleHeight(2);
    r->FollowScaleWH(10, 1, 1);
    r->ChangeAlpha(10, 0, 255);
  }

  // Caps the count at SCORE_ITEM_NUM, as it bounds the indices into item.get and _icon below.
  const u32 items = std::min<u32>(s.item.num, SCORE_ITEM_NUM);
  for (int i = 0; i < 7; ++i) {
    // Leaves _left[6] without a rectangle, so code walking _left has to allow for null.
    if (i == kSecretLabel && items == 0) continue;
    _left[i] = MakeRect(this, _LayoutTableLeftItem[i], common, kWaitLeft[i], kSortMain);
    GrowWidth(_left[i]);
    _left[i]->ReqSe(SE_ITEM);
  }
  for (int i = 0; i < 2; ++i) {
    _right[i] = MakeRect(this, _LayoutTableRightItem[i], common, kWaitRight[i], kSortMain);
    _right[i]->SetPosXY(640, 0);
    GrowWidth(_right[i]);
  }
  for (u32 i = 0; i < items; ++i) {
    _icon[i] = MakeRect(this, &_LayoutIconItem, common, kWaitIcon, kSortMain);
    ItemIcon(_icon[i], static_cast<int>(i), s.item.get[i]);
  }

  _rank = MakeRect(this, &_LayoutRankMark, common, kWaitRank, kSortMain);
  _rank->SetPosXY(kRankX, kRankY);
  _rank->ChangeAlpha(60, 0, 255);
  // The copies spin in from double size and settle on the mark, the reverse of PulseCopy. They are
  // made for any rank; _Adorn decides later whether they stay.
  for (int i = 0; i < 3; ++i) {
    CD2DRectangle* copy = _rank_copy[i] = MakeRect(this, &_LayoutRankMark, common, kWaitRankCopy[i], kSortMain);
    copy->SetPosXY(kRankX, kRankY);
    copy->SetScaleWidth(2);
    copy->SetScaleHeight(2);
    copy->FollowScaleWH(60, 1, 1);
    copy->FollowRoll(60, -10922, 0);
    copy->SetBlendMode(4);
    copy->SetRGB(128, 128, 128);
    copy->ChangeAlpha(60, 0, 255);
    // Starts further back and ends at -1, the z from which PulseCopy takes over.
    copy->SetPosZ(-2);
    copy->FollowPosZ(60, -1);
  }

  // Time first, then score, to match _PosTableBestIcon.
  const u32 best[2] = {s.new_time, s.new_score};
  for (int i = 0; i < 2; ++i) {
    if (!best[i]) continue;
    _best[i] = MakeRect(this, &_LayoutIconBest, common, kWaitBest, kSortMain);
    _best[i]->SetPosXY(_PosTableBestIcon[i].x, _PosTableBestIcon[i].y);
    _best[i]->SetBlendMode(4);
    _best[i]->ChangeAlpha(60, 0, 255);
    _best[i]->SwingRatio(30, 1.0f, 0.5f);
  }
}

void CEstimateStageClear::_Adorn() {
  if (!_top_rank) {
    SoundRequest(SE_RANK, 127, 0);
    // Below the top rank the copies go and the plain mark remains.
    for (CD2DRectangle*& copy : _rank_copy) ExitRect(&copy);
    return;
  }
  SoundRequest(SE_TOP_RANK, 127, 0);
  _pulse = 1;
  for (int i = 0; i < 3; ++i) {
    // Staggers the pulses by 0, 20 and 40 frames, so the copies do not grow as one.
    _rank_copy[i]->Wait(20 * i);
    PulseCopy(_rank_copy[i]);
  }
  KdChunk* data = _estimate->GetEffectData();
  // The flag is set only after a successful load, so without data or on failure the pulse runs
  // alone and nothing is deleted later.
  if (_effect && data && LoadEffectData(data, kTopRankEffect, kEffectGroup)) {
    _effect_loaded = 1;
    alignas(16) f32 m[16];
    const KdVector at{0.0f, 0.0f, -80.0f, 0.0f};
    KdMatrixUnit(m);
    // Moves the unit matrix in place, putting the effect at z -80.
    KdMatrixTranslate(m, &at, m);
    RequestEffectFixMatrix(kTopRankEffect, kEffectGroup, &m);
  }
}

void CEstimateStageClear::Main() {
  // Tested first, so a pending _Adorn cannot run after End has nulled the copies it uses
  // unchecked.
  if (_end) {
    Kill();
    return;
  }
  if (_wait > 0 && --_wait == 0) _Adorn();
  if (_pulse) RestartPulse(_rank_copy, 3);
}

int CEstimateStageClear::CountItemIcons() const {
  // Counts the rectangles still held, so the result is 0 once End has run.
  return static_cast<int>(std::count_if(std::begin(_icon), std::end(_icon), [](CD2DRectangle* r) { return r != nullptr; }));
}

void CEstimateStageClear::End() {
  CD2DRectangle** singles[] = {&_frame, &_picture, &_picture_full, &_word_clear, &_stage_number, &_rank};
  for (CD2DRectangle** r : singles) ExitRect(r);
  for (CD2DRectangle*& r : _rank_copy) ExitRect(&r);
  for (CD2DRectangle*& r : _rule) ExitRect(&r);
  for (CD2DRectangle*& r : _left) ExitRect(&r);
  for (CD2DRectangle*& r : _right) ExitRect(&r);
  for (CD2DRectangle*& r : _icon) ExitRect(&r);
  for (CD2DRectangle*& r : _best) ExitRect(&r);
  if (_effect_loaded) {
    StopEffectByID(kTopRankEffect, kEffectGroup);
    DeleteEffectByID(kTopRankEffect, kEffectGroup);
    // Tells the destructor that the effect is already gone.
    _effect_loaded = 0;
  }
  _pulse = 0;
  _end = 1;
}
