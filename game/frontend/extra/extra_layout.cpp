// Layout tables of the extras screen: placements of atlas cells and pictures (see extra_layout.h)
// in screen pixels, or relative to the rectangle's position where the page places the rectangle.
#include "game/frontend/extra_layout.h"

#include "game/frontend/estimate_layout.h"

namespace extra_layout {

namespace {

// Depths of the placements. The screen-space path draws only in front of the eye (z below 0), and
// the pages move their rectangles in depth: the decide flash copy and the shown gallery picture
// sit at 1.0, the double-size picture scales its depth by 2, and the score card moves from -5 to
// 0 and leaves at 5. Every placement stays in front of the eye through those moves, and within
// the sort group the nearer (less negative) ones draw later: the menu background at the back,
// the frames and rules, the cursor bar under its row's text, the items, the gallery picture over
// the pages, and the score card over its frame (its values over its background).
constexpr s16 kDepthBack = -32, kDepthPanel = -24, kDepthCursor = -21, kDepthItem = -20, kDepthPicture = -16,
              kDepthCardBack = -13, kDepthCard = -12;

D2DJunkPart* Atlas() { return estimate_layout::AtlasParts(); }

template <int N>
D2DJunkLayout Layout(D2DJunkPart* parts, D2DJunkMap (&map)[N]) {
  return D2DJunkLayout{parts, map, nullptr, N};
}

// A picture part over the whole texture, whatever its size (the UVs span 0 to 1).
D2DJunkPart _PartsPicture[1] = {{0, 64, 64, 0, 0, 64, 64}};
// The two halves of a stage background.
D2DJunkPart _PartsStageBG[2] = {{0, 64, 32, 0, 0, 32, 32}, {0, 64, 32, 32, 0, 32, 32}};

D2DJunkMap _MapMainMenuBG[1] = {{CELL_MAIN_BG, 0, 0, kDepthBack, 640, 448}};
D2DJunkMap _MapMainTitleBack[1] = {{CELL_TITLE_BACK, 0, 40, kDepthPanel, 640, 64}};
D2DJunkMap _MapMainTitle[1] = {{CELL_TITLE, 176, 48, kDepthItem, 288, 48}};
// Hours, minutes, seconds, two colons, the label.
D2DJunkMap _MapMainTotalTime[9] = {{0, 488, 408, kDepthItem, 12, 20}, {0, 500, 408, kDepthItem, 12, 20}, {0, 518, 408, kDepthItem, 12, 20},
                                   {0, 530, 408, kDepthItem, 12, 20}, {0, 548, 408, kDepthItem, 12, 20}, {0, 560, 408, kDepthItem, 12, 20},
                                   {CELL_COLON, 512, 408, kDepthItem, 6, 20}, {CELL_COLON, 542, 408, kDepthItem, 6, 20},
                                   {CELL_TIME_LABEL, 376, 408, kDepthItem, 96, 20}};
D2DJunkMap _MapMainRule[4] = {{CELL_RULE, 0, 160, kDepthPanel, 640, 2}, {CELL_RULE, 0, 200, kDepthPanel, 640, 2},
                              {CELL_RULE, 0, 240, kDepthPanel, 640, 2}, {CELL_RULE, 0, 392, kDepthPanel, 640, 2}};
D2DJunkMap _MapMainCursor[1] = {{CELL_CURSOR, 0, 0, kDepthCursor, 248, 24}};
// Entries are placed at _PosTableMainItem.
D2DJunkMap _MapMainItemGallery[1] = {{CELL_MAIN_ITEM, 256, 0, kDepthItem, 192, 24}};
D2DJunkMap _MapMainItemMovie[1] = {{CELL_MAIN_ITEM + 1, 256, 0, kDepthItem, 192, 24}};
D2DJunkMap _MapMainItemStage[1] = {{CELL_MAIN_ITEM + 2, 256, 0, kDepthItem, 192, 24}};
D2DJunkMap _MapMainItemExit[1] = {{CELL_MAIN_ITEM + 3, 256, 0, kDepthItem, 192, 24}};
D2DJunkMap _MapMainItemXXXX[1] = {{CELL_MAIN_LOCKED, 256, 0, kDepthItem, 192, 24}};

D2DJunkMap _MapSubFrame[1] = {{CELL_SUB_FRAME, 32, 112, kDepthPanel, 576, 304}};
D2DJunkMap _MapSubTitleGallery[1] = {{CELL_TITLE_GALLERY, 48, 120, kDepthItem, 160, 24}};
D2DJunkMap _MapSubTitleMovie[1] = {{CELL_TITLE_MOVIE, 48, 120, kDepthItem, 160, 24}};
D2DJunkMap _MapSubCursor[1] = {{CELL_CURSOR, 0, 0, kDepthCursor, 248, 24}};
D2DJunkMap _MapArrowUp[1] = {{CELL_ARROW_UP, 440, 120, kDepthItem, 16, 12}};
D2DJunkMap _MapArrowDown[1] = {{CELL_ARROW_DOWN, 440, 360, kDepthItem, 16, 12}};
// The left, right and frame pictures are placed at the selected row.
D2DJunkMap _MapArrowLeft[1] = {{CELL_ARROW_LEFT, 0, 0, kDepthItem, 12, 16}};
D2DJunkMap _MapArrowRight[1] = {{CELL_ARROW_RIGHT, 180, 0, kDepthItem, 12, 16}};
D2DJunkMap _MapSubItemFrame[1] = {{CELL_VALUE_FRAME, 12, -2, kDepthItem, 168, 20}};
D2DJunkMap _MapIllustSmall[1] = {{0, 160, 96, kDepthPicture, 320, 256}};
D2DJunkMap _MapIllustFull[1] = {{0, 0, 0, kDepthPicture, 640, 512}};

D2DJunkMap _MapStageItemName[3] = {{CELL_ITEM_NAMES, 96, 276, kDepthItem, 160, 20},
                                   {CELL_ITEM_NAMES, 96, 300, kDepthItem, 160, 20},
                                   {CELL_ITEM_NAMES, 96, 324, kDepthItem, 160, 20}};
D2DJunkMap _MapSubItemGameStart[1] = {{CELL_GAME_START, 288, 350, kDepthItem, 128, 20}};
D2DJunkMap _MapItemIcon[1] = {{CELL_ITEM_ICON, 336, 232, kDepthCard, 20, 20}};
D2DJunkMap _MapSubFrameBG0[1] = {{0, 320, 120, kDepthCardBack, 272, 104}};
D2DJunkMap _MapSubFrameBG1[1] = {{1, 320, 120, kDepthCardBack, 272, 104}};

}  // namespace

D2DJunkPart* const _PartsSubMenu = Atlas() + CELL_THUMB_LOCKED;
D2DJunkPart* const _PartsThumbnail = Atlas() + CELL_THUMB;
D2DJunkPart* const _PartsMovieName = Atlas() + CELL_MOVIE_NAME;
D2DJunkPart* const _PartsStageName = Atlas() + CELL_STAGE_NAME;
D2DJunkPart* const _PartsLevelName = Atlas() + CELL_LEVEL_NAME;
D2DJunkPart* const _PartsCharName = Atlas() + CELL_CHAR_NAME;
D2DJunkPart* const _PartsScoreNumber = Atlas();
D2DJunkPart* const _PartsScoreRank = Atlas() + CELL_RANK;

// Thumbnails are moved by 70 x column and 50 x row; movie names are placed at (0, 26 k) of the
// window row k; the value names at the selector's base position.
const D2DJunkMap _MapThumbnail = {0, 64, 156, kDepthItem, 64, 44};
const D2DJunkMap _MapThumbnailXXXX = {0, 64, 156, kDepthItem, 64, 44};
const D2DJunkMap _MapMovieNameTag = {0, 200, 144, kDepthItem, 240, 20};
const D2DJunkMap _MapMovieNameXXXX = {1, 200, 144, kDepthItem, 240, 20};
const D2DJunkMap _MapStageName = {0, 0, 0, kDepthItem, 152, 20};
const D2DJunkMap _MapLevelName = {0, 0, 0, kDepthItem, 152, 20};
const D2DJunkMap _MapCharName = {0, 0, 0, kDepthItem, 152, 20};
// The card's values, relative to the screen.
const D2DJunkMap _MapStageTime[8] = {{0, 384, 240, kDepthCard, 12, 20}, {0, 396, 240, kDepthCard, 12, 20}, {0, 414, 240, kDepthCard, 12, 20},
                                     {0, 426, 240, kDepthCard, 12, 20}, {0, 444, 240, kDepthCard, 12, 20}, {0, 456, 240, kDepthCard, 12, 20},
                                     {CELL_COLON, 408, 240, kDepthCard, 6, 20}, {CELL_DOT, 438, 240, kDepthCard, 6, 20}};
const D2DJunkMap _MapStagePoint[6] = {{0, 384, 264, kDepthCard, 12, 20}, {0, 396, 264, kDepthCard, 12, 20}, {0, 408, 264, kDepthCard, 12, 20},
                                      {0, 420, 264, kDepthCard, 12, 20}, {0, 432, 264, kDepthCard, 12, 20}, {0, 444, 264, kDepthCard, 12, 20}};
const D2DJunkMap _MapStageRank = {0, 536, 236, kDepthCard, 48, 48};

const s16 _IdTableIllustOpen[20] = {0, 16, 32, 48, 64, 80, 96, 112, 120, 10, 25, 41, 59, 66, 81, 97, 116, 121, 117, 122};

D2DJunkLayout _LayoutMainMenuBG = Layout(Atlas(), _MapMainMenuBG);
D2DJunkLayout _LayoutMainTitleBack = Layout(Atlas(), _MapMainTitleBack);
D2DJunkLayout _LayoutMainTitle = Layout(Atlas(), _MapMainTitle);
D2DJunkLayout _LayoutMainTotalTime = Layout(Atlas(), _MapMainTotalTime);
D2DJunkLayout _LayoutMainRule = Layout(Atlas(), _MapMainRule);
D2DJunkLayout _LayoutMainCursor = Layout(Atlas(), _MapMainCursor);
D2DJunkLayout _LayoutMainItemXXXX = Layout(Atlas(), _MapMainItemXXXX);
D2DJunkLayout _LayoutMainItemGallery = Layout(Atlas(), _MapMainItemGallery);
D2DJunkLayout _LayoutMainItemMovie = Layout(Atlas(), _MapMainItemMovie);
D2DJunkLayout _LayoutMainItemStage = Layout(Atlas(), _MapMainItemStage);
D2DJunkLayout _LayoutMainItemExit = Layout(Atlas(), _MapMainItemExit);
D2DJunkLayout* const _LayoutTableMainItem[4] = {&_LayoutMainItemGallery, &_LayoutMainItemMovie, &_LayoutMainItemStage,
                                                &_LayoutMainItemExit};
const Pos _PosTableMainItem[4] = {{0, 136}, {0, 176}, {0, 216}, {0, 368}};
const Pos _PosTableMainCursor[4] = {{224, 128}, {224, 168}, {224, 208}, {224, 360}};

D2DJunkLayout _LayoutSubFrame = Layout(Atlas(), _MapSubFrame);
D2DJunkLayout _LayoutSubTitleGallery = Layout(Atlas(), _MapSubTitleGallery);
D2DJunkLayout _LayoutSubTitleMovie = Layout(Atlas(), _MapSubTitleMovie);
D2DJunkLayout _LayoutSubCursor = Layout(Atlas(), _MapSubCursor);
D2DJunkLayout _LayoutArrowUp = Layout(Atlas(), _MapArrowUp);
D2DJunkLayout _LayoutArrowDown = Layout(Atlas(), _MapArrowDown);
D2DJunkLayout _LayoutArrowLeft = Layout(Atlas(), _MapArrowLeft);
D2DJunkLayout _LayoutArrowRight = Layout(Atlas(), _MapArrowRight);
D2DJunkLayout _LayoutSubItemFrame = Layout(Atlas(), _MapSubItemFrame);
D2DJunkLayout _LayoutIllustSmall = Layout(_PartsPicture, _MapIllustSmall);
D2DJunkLayout _LayoutIllustFull = Layout(_PartsPicture, _MapIllustFull);

D2DJunkLayout _LayoutStageItemName = Layout(Atlas(), _MapStageItemName);
D2DJunkLayout _LayoutSubItemGameStart = Layout(Atlas(), _MapSubItemGameStart);
D2DJunkLayout _LayoutItemIcon = Layout(Atlas(), _MapItemIcon);
D2DJunkLayout _LayoutSubFrameBG0 = Layout(_PartsStageBG, _MapSubFrameBG0);
D2DJunkLayout _LayoutSubFrameBG1 = Layout(_PartsStageBG, _MapSubFrameBG1);
const Pos _PosTableStageSelect[4] = {{288, 278}, {288, 302}, {288, 326}, {280, 350}};

}  // namespace extra_layout
