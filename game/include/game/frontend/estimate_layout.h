// Built-in layouts of the rating screen and the atlas their parts cut from.
//
// Atlas: texture 0 of "sec00000.tlx" (stage-clear form) and of "sec99999.tlx" (total form) is a
// 512 x 512 image of 16 x 16 cells of 32 x 32 texels (room for a lettered label or digit, drawn
// stretched to its placement); cell i has its top-left texel at ((i % 16) * 32, (i / 16) * 32) and
// every part is one whole cell (the map gives the drawn size):
//   0-9 digits 0-9, 10 colon, 11 dot, 12 percent, 13 slash;
//   16 kill, 17 tate, 18 boss, 19 no damage, 20 scroll, 21 points, 22 time, 23 secret, 24 rank labels;
//   32-48 stage numbers 0-16, 49 the "stage" label;
//   64-67 rank marks 0-3;
//   80 frame, 81 bottom band, 82 stage-clear word, 83 item icon, 84 new-best icon, 86 rule;
//   96 next, 97 quit, 98 retry, 99 game over, 100 yes, 101 no, 102 menu cursor;
//   112 total title, 113 title back, 114 stage list, 115 total rule, 116 small item icon,
//   117 total, 118 total points, 119 total items, 120 total time, 121 rank labels.
// Texture 0 of a stage package "s_s000NN.tlx" is the stage picture: one part, its whole 8 x 8
// image.
#pragma once
#include "game/frontend/draw2d.h"

namespace estimate_layout {

inline constexpr int kAtlasSize = 512;
inline constexpr int kCellSize = 32;
inline constexpr int kAtlasCells = (kAtlasSize / kCellSize) * (kAtlasSize / kCellSize);
inline constexpr int kStagePictureSize = 8;

enum Cell : s16 {
  CELL_COLON = 10, CELL_DOT = 11, CELL_PERCENT = 12, CELL_SLASH = 13,
  CELL_KILL = 16, CELL_TATE = 17, CELL_BOSS = 18, CELL_NODAMAGE = 19, CELL_SCROLL = 20, CELL_POINTS = 21,
  CELL_TIME = 22, CELL_SECRET = 23, CELL_RANK_WORD = 24,
  CELL_STAGE_NUMBER = 32, CELL_STAGE_LABEL = 49,
  CELL_RANK_MARK = 64,
  CELL_FRAME = 80, CELL_BAND = 81, CELL_WORD_CLEAR = 82, CELL_ICON = 83, CELL_BEST = 84, CELL_RULE = 86,
  CELL_NEXT = 96, CELL_QUIT = 97, CELL_RETRY = 98, CELL_OVER = 99, CELL_YES = 100, CELL_NO = 101, CELL_CURSOR = 102,
  CELL_TOTAL_TITLE = 112, CELL_TITLE_BACK = 113, CELL_STAGE_LIST = 114, CELL_TOTAL_RULE = 115, CELL_SMALL_ICON = 116,
  CELL_TOTAL = 117, CELL_TOTAL_POINT = 118, CELL_TOTAL_ITEM = 119, CELL_TOTAL_TIME = 120, CELL_RANK_LABEL = 121,
};

// Part index of the stage-number label in _LayoutStageNumber's own part table.
inline constexpr s16 kStageLabelPart = CELL_STAGE_LABEL - CELL_STAGE_NUMBER;

struct Pos {
  f32 x, y;
};

// The kAtlasCells whole-cell parts of the cell atlas (the extras screen's atlas has the
// same grid).
D2DJunkPart* AtlasParts();

}  // namespace estimate_layout

// Stage-clear form.
extern D2DJunkLayout _LayoutMainFrame, _LayoutMainFrameNoBack, _LayoutStagePicture, _LayoutStagePictureFull;
extern D2DJunkLayout _LayoutStageNumber, _LayoutWordStageClear, _LayoutRankMark;
extern D2DJunkLayout _LayoutValueTotal, _LayoutValueTime;
extern D2DJunkLayout _LayoutItemKill, _LayoutItemTate, _LayoutItemBoss, _LayoutItemNoDamage, _LayoutItemMakimono;
extern D2DJunkLayout _LayoutWordRank, _LayoutWordSecret, _LayoutIconItem, _LayoutIconBest;
extern D2DJunkLayout _LayoutLeftRule, _LayoutRightRule;
extern D2DJunkLayout _LayoutSelectNext, _LayoutSelectQuit, _LayoutSelectRetry, _LayoutSelectOver;
extern D2DJunkLayout _LayoutSelectYes, _LayoutSelectNo, _LayoutSelectCursor;
// Left items in showing order: kill, tate, boss, scroll, no damage, points, secret label.
extern D2DJunkLayout* const _LayoutTableLeftItem[7];
// Right items: time, rank label.
extern D2DJunkLayout* const _LayoutTableRightItem[2];

// Digit maps the stage record is written into.
extern D2DJunkMap _MapStageNumber[2];
extern D2DJunkMap _MapRankMark[1];
extern D2DJunkMap _MapValueTotal[7];
extern D2DJunkMap _MapValueTime[9];
extern D2DJunkMap _MapItemKill[10];
extern D2DJunkMap _MapItemTate[6];
extern D2DJunkMap _MapItemBoss[6];
extern D2DJunkMap _MapItemNoDamage[6];
extern D2DJunkMap _MapItemMakimono[7];

// Total form.
extern D2DJunkLayout _LLayoutTitle, _LLayoutTitleBack, _LLayoutStageList, _LLayoutRule, _LLayoutItemIcon;
extern D2DJunkLayout _LLayoutStagePoint, _LLayoutStageTime, _LLayoutSmallRankMark;
extern D2DJunkLayout _LLayoutTotal, _LLayoutTotalPoint, _LLayoutTotalItem, _LLayoutTotalTime, _LLayoutRank;
extern D2DJunkLayout _LLayoutRankMark;
extern D2DJunkLayout* const _LLayoutTableTotalList[5];
extern const estimate_layout::Pos _LPosTableTotalList[5];
extern D2DJunkMap _LMapTotalPoint[9];
extern D2DJunkMap _LMapTotalItem[6];
extern D2DJunkMap _LMapTotalTime[9];
extern D2DJunkMap _LMapRankMark[1];

// Menu places: rows, cursor, question rows, question cursor, new-best icons (time, points).
extern const estimate_layout::Pos _PosTableMenu[2];
extern const estimate_layout::Pos _PosTableCursor[2];
extern const estimate_layout::Pos _PosTableSubMenu[2];
extern const estimate_layout::Pos _PosTableSubCursor[2];
extern const estimate_layout::Pos _PosTableBestIcon[2];

class CD2DRectangle;
class TlTask;
class VdTexture;

namespace estimate_layout {

inline constexpr u8 kSortMain = 117;
inline constexpr u8 kSortTotal = 129;

// A rectangle of the layout drawn from the texture (set on the layout record before it is copied).
CD2DRectangle* MakeRect(TlTask* parent, D2DJunkLayout* layout, VdTexture* texture, int wait, u8 sort);
// Makes the rectangle exit and forgets it.
void ExitRect(CD2DRectangle** rect);
// Closing a menu: the other rows shrink to height 0 and fade over 10 frames; the chosen row waits
// 3 frames, then stretches to height 2 and fades over 12.
void CloseRows(CD2DRectangle* const* rows, int n, int chosen);
// Moving the choice: the old row greys, the new one whitens.
void MarkRow(CD2DRectangle* const* rows, int old_row, int new_row);
// Start of the top-rank pulse of a mark copy: grows to scale 2, fades out and moves to depth -2
// over 60 frames while turning.
void PulseCopy(CD2DRectangle* copy);
// A copy whose pulse faded out starts again from scale 1, roll 0, alpha 255 and depth -1.
void RestartPulse(CD2DRectangle* const* copies, int n);

}  // namespace estimate_layout
