// Built-in layouts of the extras screen and the atlas their parts cut from.
//
// Atlas: texture 0 of "exe00000.tlx" is a 512 x 512 image of 16 x 16 cells of 32 x 32 texels (the
// rating screen's grid); cell i has its top-left texel at ((i % 16) * 32, (i / 16) * 32) and every
// part is one whole cell (the map gives the drawn size):
//   0-9 digits, 10-13 rank marks 0-3, 14 colon, 15 dot;
//   16 main background, 17 title back, 18 title, 19 row bar, 20 cursor, 21 total-time label;
//   22-25 main entries (gallery, movies, stage replay, exit), 26 a locked main entry;
//   27 page frame, 28 gallery title, 29 movie title, 30 locked thumbnail, 31 locked movie name;
//   32-51 gallery thumbnails 0-19;
//   64-96 movie names 0-32;
//   100-116 stage names 0-16, 120-123 play level names 0-3, 124-126 character names 0-2;
//   127 item names, 128 game start, 129-132 arrows left, right, up, down, 133 value frame,
//   134 secret item icon.
// Gallery pictures "ex_00100.tlx" to "ex_00119.tlx": texture 0 is the picture, one part over the
// whole image. Stage backgrounds "ex_00010.tlx" to "ex_00090.tlx": texture 0 holds two stages
// side by side, the even stage on the left half and the odd stage on the right.
#pragma once
#include "game/frontend/draw2d.h"

namespace extra_layout {

enum Cell : s16 {
  CELL_RANK = 10, CELL_COLON = 14, CELL_DOT = 15,
  CELL_MAIN_BG = 16, CELL_TITLE_BACK = 17, CELL_TITLE = 18, CELL_RULE = 19, CELL_CURSOR = 20, CELL_TIME_LABEL = 21,
  CELL_MAIN_ITEM = 22, CELL_MAIN_LOCKED = 26,
  CELL_SUB_FRAME = 27, CELL_TITLE_GALLERY = 28, CELL_TITLE_MOVIE = 29, CELL_THUMB_LOCKED = 30, CELL_NAME_LOCKED = 31,
  CELL_THUMB = 32, CELL_MOVIE_NAME = 64, CELL_STAGE_NAME = 100, CELL_LEVEL_NAME = 120, CELL_CHAR_NAME = 124,
  CELL_ITEM_NAMES = 127, CELL_GAME_START = 128, CELL_ARROW_LEFT = 129, CELL_ARROW_RIGHT = 130, CELL_ARROW_UP = 131,
  CELL_ARROW_DOWN = 132, CELL_VALUE_FRAME = 133, CELL_ITEM_ICON = 134,
};

struct Pos {
  f32 x, y;
};

// Main page.
extern D2DJunkLayout _LayoutMainMenuBG, _LayoutMainTitleBack, _LayoutMainTitle, _LayoutMainTotalTime;
extern D2DJunkLayout _LayoutMainRule, _LayoutMainCursor, _LayoutMainItemXXXX;
extern D2DJunkLayout* const _LayoutTableMainItem[4];
extern const Pos _PosTableMainItem[4];
extern const Pos _PosTableMainCursor[4];

// Pages.
extern D2DJunkLayout _LayoutSubFrame, _LayoutSubTitleGallery, _LayoutSubTitleMovie, _LayoutSubCursor;
extern D2DJunkLayout _LayoutArrowUp, _LayoutArrowDown, _LayoutArrowLeft, _LayoutArrowRight, _LayoutSubItemFrame;
extern D2DJunkPart* const _PartsSubMenu;  // 0 locked thumbnail, 1 locked movie name
extern D2DJunkPart* const _PartsThumbnail;
extern D2DJunkPart* const _PartsMovieName;
extern const D2DJunkMap _MapThumbnail, _MapThumbnailXXXX, _MapMovieNameTag, _MapMovieNameXXXX;
extern const s16 _IdTableIllustOpen[20];
extern D2DJunkLayout _LayoutIllustSmall, _LayoutIllustFull;

// Stage replay page and score card.
extern D2DJunkLayout _LayoutStageItemName, _LayoutSubItemGameStart, _LayoutItemIcon;
extern D2DJunkLayout _LayoutSubFrameBG0, _LayoutSubFrameBG1;
extern D2DJunkPart* const _PartsStageName;
extern D2DJunkPart* const _PartsLevelName;
extern D2DJunkPart* const _PartsCharName;
extern D2DJunkPart* const _PartsScoreNumber;
extern D2DJunkPart* const _PartsScoreRank;
extern const D2DJunkMap _MapStageName, _MapLevelName, _MapCharName;
extern const D2DJunkMap _MapStageTime[8];  // minutes, seconds, hundredths, then colon and dot
extern const D2DJunkMap _MapStagePoint[6];
extern const D2DJunkMap _MapStageRank;
extern const Pos _PosTableStageSelect[4];

}  // namespace extra_layout
