// The total picture: the 16 stage rows (each with its own copies of the digit layouts), the
// secret item icons, the totals and the overall rank with its pulse.
#include <algorithm>
#include <cstring>

#include "game/frontend/estimate.h"
#include "game/frontend/estimate_layout.h"
#include "game/game_system.h"
#include "game/heap_cntl.h"
#include "game/sequence/score.h"

using namespace estimate_layout;

namespace {

// Builds the total picture in one pass from the constructor, giving the rectangles start delays
// and animations so that they appear in sequence. _Build reads the score records, writes digits
// into layout maps and makes the rectangles over them. The stage rows draw from copies in three
// heap buffers, while the totals and the rank use the shared maps. Main then dims the title once
// and keeps the rank pulse going. End releases the rectangles and sets a flag on which the next
// Main kills the task; the destructor frees the buffers.
constexpr u8 kTopRank = 3;
// Row 15 is placed at 330, so its 20-pixel digits at y 32 end at 382, just above the rule at 388.
constexpr int kRowStep = 22;
constexpr int kWaitRows = 30;
constexpr int kWaitTotal[5] = {36, 42, 48, 54, 60};
// The mark starts at 70 and lands after 15 frames, so the first copy appears at 85 as it arrives.
constexpr int kWaitRankCopy[3] = {85, 105, 125};
constexpr int kWaitRank = 70;
constexpr f32 kRankX = 576, kRankY = 368;
// 72 pixels times 6.2222 makes the mark about 448 pixels wide at the start.
constexpr f32 kRankStartScale = 6.2222f;
// Rows drawn translucent in the total sort group; the others are opaque under the main group.
constexpr int kFirstTranslucentRow = 6, kLastTranslucentRow = 8;
// Has to hold the longest row map: points use 6 entries, time 5 and the rank mark 1.
constexpr int kMaxRowMap = 6;

// One row's own copy of a layout and its map.
struct RowLayout {
  D2DJunkLayout layout;
  D2DJunkMap map[kMaxRowMap];
};
using RowBuffer = RowLayout[CEstimateComplete::kRows];

// The three layouts each row copies: points, time, small rank mark.
D2DJunkLayout* const kRowLayouts[3] = {&_LLayoutStagePoint, &_LLayoutStageTime, &_LLayoutSmallRankMark};

RowLayout* Rows(void* buffer) { return static_cast<RowLayout*>(buffer); }

// A copy of the layout whose map is the row's own.
D2DJunkLayout* CopyRow(RowLayout* row, const D2DJunkLayout& from) {
  // Clamped so that a longer source map cannot run past the row's array.
  const int n = std::min<int>(from.count, kMaxRowMap);
  row->layout = from;
  std::memcpy(row->map, static_cast<const D2DJunkMap*>(from.map), sizeof(D2DJunkMap) * static_cast<size_t>(n));
  // Must follow the struct copy, which brought over the pointer to the shared map; without this
  // line the rows would all show the digits of that one map.
  row->layout.map = row->map;
  row->layout.count = n;
  return &row->layout;
}

// New best: swings between white and gold, 60 frames each way; otherwise light grey.
void BestColour(CD2DRectangle* r, u32 best) {
  if (best) {
    r->ChangeRGB(60, 255, 200, 0);
    r->SwingRGB(60);
  } else {
    r->SetRGB(204, 204, 204);
  }
}

}  // namespace

CEstimateComplete::CEstimateComplete(TlTask* parent, Estimate* estimate) : TlTask(parent), _estimate(estimate) {
  _Build();
}

CEstimateComplete::~CEstimateComplete() {
  // Freed here and not in End, since the row rectangles were built on layouts inside these
  // buffers.
  for (void*& b : _buffer) {
    if (b) FreeHeap(&b);
    b = nullptr;
  }
}

void CEstimateComplete::_Build() {
  VdTexture* tex = _estimate->GetTextureCommon();

  _title_back = MakeRect(this, &_LLayoutTitleBack, tex, 0, kSortTotal);
  _title_back->SetPosXY(320, 200);
  _title_back->SetBlendMode(4);
  _title_back->SetScaleWidth(2);
  _title_back->FollowScaleWH(30, 1, 1);
  _title_back->ChangeAlpha(30, 0, 255);
  _title_back->ChangeRatio(30, 0, 1);

  _title = MakeRect(this, &_LLayoutTitle, tex, 15, kSortTotal);
  _title->SetPosXY(320, 200);
  _title->SetScaleHeight(2);
  _title->FollowScaleWH(15, 1, 1);
  _title->SetBlendMode(4);
  _title->ChangeAlpha(15, 0, 255);
  _title->ChangeRatio(15, 0, 1);

  _stage_list = MakeRect(this, &_LLayoutStageList, tex, 30, kSortTotal);
  _stage_list->ChangeAlpha(6, 0, 255);

  _rule = MakeRect(this, &_LLayoutRule, tex, 36, kSortTotal);
  _rule->SetBlendMode(4);
  _rule->SetScaleWidth(0);
  _rule->FollowScaleWH(4, 1, 1);

  // Secret item icons of every stage, counted as found unless not owned.
  u32 total_items = 0, missing = 0;
  int icons = 0;
  for (int s = 0; s < kRows; ++s) {
    const Score* r = scoreGetScore(s);
    if (!r) continue;
    const u32 n = std::min<u32>(r->item.num, SCORE_ITEM_NUM);
    total_items += n;
    for (u32 i = 0; i < n && icons < kMaxIcons; ++i) {
      CD2DRectangle* icon = _icon[icons++] = MakeRect(this, &_LLayoutItemIcon, tex, kWaitRows, kSortTotal);
      icon->SetPosXY(static_cast<f32>(16 * i), static_cast<f32>(kRowStep * s));
      // Icons are 22 pixels wide at a step of 16, so neighbours overlap by 6; the falling z puts
      // each one behind the icon to its left.
      icon->SetPosZ(-static_cast<f32>(i));
      icon->ChangeAlpha(6, 0, 255);
      switch (r->item.get[i]) {
        case 0:
          icon->SetRGB(128, 128, 128);
          ++missing;
          break;
        case 1:
          icon->SetRGB(255, 220, 32);
          break;
        default:
          icon->ChangeRGB(30, 255, 200, 0);
          icon->SwingRGB(30);
          break;
      }
    }
  }

  // Each row draws its own digits, so each gets its own layouts and maps.
  for (void*& b : _buffer) {
    // A failed request leaves null, which the check below and the destructor both rely on.
    if (GetHeap(&b, sizeof(RowBuffer), 0) != HEAP_RESULT_DONE) b = nullptr;
  }
  // One missing buffer gives up the whole picture: End withdraws the rectangles made so far and
  // the next Main kills the task.
  if (!_buffer[0] || !_buffer[1] || !_buffer[2]) {
    _rows_missing = 1;
    End();
    return;
  }

  u32 total_points = 0;
  ScoreTime total_time;
  total_time.Init();
  for (int s = 0; s < kRows; ++s) {
    // Stands in for a stage without a record, so that its row still appears, with zeros.
    Score blank{};
    const Score* found = scoreGetScore(s);
    const Score& r = found ? *found : blank;
    D2DJunkLayout* point = CopyRow(&Rows(_buffer[0])[s], *kRowLayouts[0]);
    D2DJunkLayout* time = CopyRow(&Rows(_buffer[1])[s], *kRowLayouts[1]);
    D2DJunkLayout* rank = CopyRow(&Rows(_buffer[2])[s], *kRowLayouts[2]);
    pqsSetJunkMapNumber(point->map, r.score, 6);
    pqsSetJunkMapTime(time->map, r.time, 1);
    rank->map[0].part = std::min<u8>(r.rank, kTopRank);
    total_points += r.score;  // a plain sum: the eight digits show 99,999,999 past it
    total_time.Add(r.time);

    const bool translucent = s >= kFirstTranslucentRow && s <= kLastTranslucentRow;
    CD2DRectangle** slots[3] = {&_point[s], &_time[s], &_small_rank[s]};
    D2DJunkLayout* layouts[3] = {point, time, rank};
    for (int k = 0; k < 3; ++k) {
      CD2DRectangle* row = *slots[k] = MakeRect(this, layouts[k], tex, kWaitRows, translucent ? kSortTotal : kSortMain);
      row->SetPosXY(0, static_cast<f32>(kRowStep * s));
      row->SetTransFlag(translucent ? 1 : 0);
      if (translucent) {
        row->ChangeAlpha(6, 0, 255);
      } else {
        row->ChangeRatio(6, 0, 1);
      }
    }
    BestColour(_point[s], r.new_score);
    BestColour(_time[s], r.new_time);
  }

  pqsSetJunkMapNumber(_LMapTotalPoint, total_points, 8);
  // missing grows at most once per counted item, so this cannot go below zero; 30 items with 4
  // missing give 26 / 30.
  pqsSetJunkMapNumber(_LMapTotalItem, total_items - missing, 2);
  pqsSetJunkMapNumber(_LMapTotalItem + 2, total_items, 2);
  pqsSetJunkMapTime2(_LMapTotalTime, total_time);
  for (int k = 0; k < 5; ++k) {
    CD2DRectangle* r = _total[k] = MakeRect(this, _LLayoutTableTotalList[k], tex, kWaitTotal[k], kSortTotal);
    r->SetPosXY(_LPosTableTotalList[k].x, _LPosTableTotalList[k].y);
    r->SetScaleWidth(2);
    r->FollowScaleWH(10, 1, 1);
    r->ChangeAlpha(10, 0, 255);
  }

  // Clamped before the narrowing: -1 becomes 0, where a bare cast to u8 would give 255.
  const u8 overall = static_cast<u8>(std::clamp(scoreGetCompleteRank(), 0, static_cast<int>(kTopRank)));
  // The mark and its copies share this map, so one write sets the picture for all of them.
  _LMapRankMark[0].part = overall;
  _rank = MakeRect(this, &_LLayoutRankMark, tex, kWaitRank, kSortTotal);
  _rank->SetPosXY(320, 224);
  _rank->SetScaleWidth(kRankStartScale);
  _rank->SetScaleHeight(kRankStartScale);
  _rank->FollowPosXY(15, kRankX, kRankY);
  _rank->FollowScaleWH(15, 1, 1);
  _rank->ChangeAlpha(15, 0, 255);
  // Anything meant for the lower ranks too has to go above this return.
  if (overall != kTopRank) return;
  _pulse = 1;
  for (int i = 0; i < 3; ++i) {
    CD2DRectangle* copy = _rank_copy[i] = MakeRect(this, &_LLayoutRankMark, tex, kWaitRankCopy[i], kSortTotal);
    copy->SetPosXY(kRankX, kRankY);
    copy->SetBlendMode(4);
    copy->SetRGB(128, 128, 128);
    copy->SetPosZ(-1);
    PulseCopy(copy);
  }
}

void CEstimateComplete::Main() {
  if (_end) {
    Kill();
    return;
  }
  // The decrement sits behind the > 0 test, so the title dims once and the counter then rests at
  // zero.
  if (_dim_wait > 0 && --_dim_wait == 0 && _title) {
    _title->SetBlendMode(3);
    _title->ChangeRatio(6, 1.0f, 0.5f);
  }
  if (_pulse_wait > 0) {
    --_pulse_wait;
  } else if (_pulse) {
    RestartPulse(_rank_copy, 3);
  }
}

D2DJunkMap* CEstimateComplete::GetTotalPointMap() const { return _LMapTotalPoint; }
D2DJunkMap* CEstimateComplete::GetTotalItemMap() const { return _LMapTotalItem; }
D2DJunkMap* CEstimateComplete::GetRowPointMap(int row) const {
  // Null without a buffer or for a row outside 0 to kRows - 1; otherwise the live map the row
  // draws from, valid until the destructor.
  return _buffer[0] && row >= 0 && row < kRows ? Rows(_buffer[0])[row].map : nullptr;
}

void CEstimateComplete::End() {
  CD2DRectangle** singles[] = {&_title, &_title_back, &_stage_list, &_rule, &_rank};
  // ExitRect nulls each pointer, so a second End finds nothing left to release.
  for (CD2DRectangle** r : singles) ExitRect(r);
  for (CD2DRectangle*& r : _icon) ExitRect(&r);
  for (CD2DRectangle*& r : _point) ExitRect(&r);
  for (CD2DRectangle*& r : _time) ExitRect(&r);
  for (CD2DRectangle*& r : _small_rank) ExitRect(&r);
  for (CD2DRectangle*& r : _total) ExitRect(&r);
  for (CD2DRectangle*& r : _rank_copy) ExitRect(&r);
  _pulse = 0;
  _end = 1;
}
