// The rating screen's layout tables: placements of atlas cells (see estimate_layout.h) in screen
// pixels, or relative to the rectangle's position where the screen places the rectangle.
#include "game/frontend/estimate_layout.h"

#include <array>

using namespace estimate_layout;

namespace {

// Holds the drawing data of the rating screens in three layers. A part is a source rectangle in a
// texture, a map places parts with offset, depth and size, and a layout joins a parts table, a map
// and its length. The screens write digits, stage and rank as part indices into the maps and draw
// through the layouts, so rectangles that share a layout show the same value. The atlas table is
// filled by grid position: the index modulo the column count gives the column, the quotient gives
// the row.
std::array<D2DJunkPart, kAtlasCells> MakeAtlasParts() {
  std::array<D2DJunkPart, kAtlasCells> parts{};
  const int columns = kAtlasSize / kCellSize;
  for (int i = 0; i < kAtlasCells; ++i) {
    parts[i] = {0, kAtlasSize, kAtlasSize, static_cast<u16>(i % columns * kCellSize),
                static_cast<u16>(i / columns * kCellSize), kCellSize, kCellSize};
  }
  return parts;
}

std::array<D2DJunkPart, kAtlasCells> _PartsAtlas = MakeAtlasParts();

// The stage picture has a texture of its own, covered whole by this single part, so layouts using
// it need the stage texture and not the common one.
D2DJunkPart _PartsStagePicture[1] = {{0, kStagePictureSize, kStagePictureSize, 0, 0, kStagePictureSize, kStagePictureSize}};

D2DJunkPart* Atlas() { return estimate_layout::AtlasParts(); }
// Starts the table at the first stage number cell, so a map entry can hold the stage number itself
// as its part. Other entries of such a map then count from that cell as well.
D2DJunkPart* StageNumbers() { return _PartsAtlas.data() + CELL_STAGE_NUMBER; }
// The same shift for the rank marks: part 0 is the mark of rank 0 and part 3 that of the top rank.
D2DJunkPart* RankMarks() { return _PartsAtlas.data() + CELL_RANK_MARK; }

// N is deduced from the array, so the count follows the table when entries are added or removed.
// The map is kept by pointer, which is why digits written into it later show up in the layout. The
// texture starts null and is bound by MakeRect.
template <int N>
D2DJunkLayout Layout(D2DJunkPart* parts, D2DJunkMap (&map)[N]) {
  return D2DJunkLayout{parts, map, nullptr, N};
}

// Depths of the placements (the rectangles keep position z 0 unless the screen moves them): the
// screen-space path draws only in front of the eye (z below 0), and within a sort group the nearer
// (less negative) placements draw later: the full-screen picture at the back, then the frames and
// pictures, the items and menu rows, and the cursor bar over its row.
constexpr s16 kDepthBack = -8, kDepthPanel = -4, kDepthItem = -2, kDepthCursor = -1;

// Big digits 16 x 24, small digits 12 x 20.
constexpr s16 kDigitW = 16, kDigitH = 24, kSmallW = 12, kSmallH = 20;

// Left item rows (screen y).
constexpr s16 kKillY = 112, kTateY = 136, kBossY = 160, kScrollY = 184, kNoDamageY = 208, kPointsY = 240;
// Labels cover x 24 to 120 and five big digits from 208 end at 288, inside the left rule, which
// spans 16 to 304.
constexpr s16 kSecretY = 276, kLabelX = 24, kLabelW = 96, kValueX = 208;

// Menu rows are centred on their position; the cursor bar starts at its position.
D2DJunkMap _MapSelectNext[1] = {{CELL_NEXT, -80, -12, kDepthItem, 160, 24}};
D2DJunkMap _MapSelectQuit[1] = {{CELL_QUIT, -80, -12, kDepthItem, 160, 24}};
D2DJunkMap _MapSelectRetry[1] = {{CELL_RETRY, -80, -12, kDepthItem, 160, 24}};
D2DJunkMap _MapSelectOver[1] = {{CELL_OVER, -80, -12, kDepthItem, 160, 24}};
D2DJunkMap _MapSelectYes[1] = {{CELL_YES, -80, -12, kDepthItem, 160, 24}};
D2DJunkMap _MapSelectNo[1] = {{CELL_NO, -80, -12, kDepthItem, 160, 24}};
// The origin is the bar's left end, not its centre as for the rows, so cursor positions are worked
// out differently from row positions.
D2DJunkMap _MapSelectCursor[1] = {{CELL_CURSOR, 0, 0, kDepthCursor, 176, 24}};

// Top and bottom strips of 32 pixels and side strips of 480 - 32 - 32 = 416 meet without
// overlapping.
D2DJunkMap _MapMainFrame[4] = {{CELL_FRAME, 0, 0, kDepthPanel, 640, 32},
                               {CELL_FRAME, 0, 448, kDepthPanel, 640, 32},
                               {CELL_FRAME, 0, 32, kDepthPanel, 16, 416},
                               {CELL_FRAME, 624, 32, kDepthPanel, 16, 416}};
// The same four strips plus a band from y 400 to 448, which fills the width between the side
// strips: 16 + 608 = 624.
D2DJunkMap _MapMainFrameNoBack[5] = {{CELL_FRAME, 0, 0, kDepthPanel, 640, 32},
                                     {CELL_FRAME, 0, 448, kDepthPanel, 640, 32},
                                     {CELL_FRAME, 0, 32, kDepthPanel, 16, 416},
                                     {CELL_FRAME, 624, 32, kDepthPanel, 16, 416},
                                     {CELL_BAND, 16, 400, kDepthPanel, 608, 48}};
D2DJunkMap _MapStagePicture[1] = {{0, 306, 104, kDepthPanel, 320, 224}};
// The only placement at the back depth, so the other pieces of the main sort group draw over it.
D2DJunkMap _MapStagePictureFull[1] = {{0, 0, 0, kDepthBack, 640, 480}};
D2DJunkMap _MapWordStageClear[1] = {{CELL_WORD_CLEAR, 184, 40, kDepthItem, 256, 32}};
// Right items are placed at (640, 0) and reach left.
D2DJunkMap _MapWordRank[1] = {{CELL_RANK_WORD, -200, 292, kDepthItem, 96, 24}};
D2DJunkMap _MapWordSecret[1] = {{CELL_SECRET, kLabelX, kSecretY, kDepthItem, kLabelW, 24}};
// Placed by the rectangle alone, so this one map serves each item icon of the stage-clear picture.
D2DJunkMap _MapIconItem[1] = {{CELL_ICON, 0, 0, kDepthItem, 32, 32}};
D2DJunkMap _MapIconBest[1] = {{CELL_BEST, 0, 0, kDepthItem, 64, 32}};
D2DJunkMap _MapLeftRule[1] = {{CELL_RULE, 16, 100, kDepthItem, 288, 4}};
// At x 640 this spans 320 to 624, the counterpart of the left rule's 16 to 304.
D2DJunkMap _MapRightRule[1] = {{CELL_RULE, -320, 100, kDepthItem, 304, 4}};

// Total form.
D2DJunkMap _LMapTitle[1] = {{CELL_TOTAL_TITLE, -160, -24, kDepthPanel, 320, 48}};
// Centred on its position: at (320, 200) it covers the full width and y 160 to 240.
D2DJunkMap _LMapTitleBack[1] = {{CELL_TITLE_BACK, -320, -40, kDepthPanel, 640, 80}};
// 352 pixels are 16 rows of 22, so the names line up with the stage rows only while the row step
// stays 22.
D2DJunkMap _LMapStageList[1] = {{CELL_STAGE_LIST, 24, 32, kDepthPanel, 112, 352}};
D2DJunkMap _LMapRule[1] = {{CELL_TOTAL_RULE, 16, 388, kDepthItem, 608, 4}};
// Stage rows are placed at (0, 22 x row); item icons at (16 x item, 22 x row).
D2DJunkMap _LMapItemIcon[1] = {{CELL_SMALL_ICON, 144, 32, kDepthItem, 22, 22}};
// Serves as a template: the total picture copies this map for each row and writes the digits into
// the copy. More than 6 entries would be cut off there by kMaxRowMap.
D2DJunkMap _LMapStagePoint[6] = {{0, 296, 32, kDepthItem, kSmallW, kSmallH}, {0, 308, 32, kDepthItem, kSmallW, kSmallH},
                                 {0, 320, 32, kDepthItem, kSmallW, kSmallH}, {0, 332, 32, kDepthItem, kSmallW, kSmallH},
                                 {0, 344, 32, kDepthItem, kSmallW, kSmallH}, {0, 356, 32, kDepthItem, kSmallW, kSmallH}};
// Minutes, seconds, then the colon (entries 4 and 5 are not written without hundredths).
D2DJunkMap _LMapStageTime[5] = {{0, 392, 32, kDepthItem, kSmallW, kSmallH},
                                {0, 404, 32, kDepthItem, kSmallW, kSmallH},
                                {0, 424, 32, kDepthItem, kSmallW, kSmallH},
                                {0, 436, 32, kDepthItem, kSmallW, kSmallH},
                                {CELL_COLON, 416, 32, kDepthItem, 8, kSmallH}};
// Drawn from the rank mark parts, so the row writes the bare rank and not an atlas cell.
D2DJunkMap _LMapSmallRankMark[1] = {{0, 472, 32, kDepthItem, 22, 22}};
// The totals are placed at _LPosTableTotalList.
D2DJunkMap _LMapTotal[1] = {{CELL_TOTAL, 0, 0, kDepthItem, 96, 24}};
// Centred sideways only: at (592, 408) it spans x 568 to 616, under the big rank mark, which ends
// at y 404.
D2DJunkMap _LMapRank[1] = {{CELL_RANK_LABEL, -24, 0, kDepthItem, 48, 16}};

}  // namespace

// The way in for code outside this file, since the table itself is local to it.
D2DJunkPart* estimate_layout::AtlasParts() { return _PartsAtlas.data(); }

// Entry 0 receives the stage number. The label's part also counts from the first stage number
// cell, because the layout uses StageNumbers() and not the whole atlas.
D2DJunkMap _MapStageNumber[2] = {{0, 136, 40, kDepthItem, 32, 32}, {kStageLabelPart, 32, 40, kDepthItem, 96, 32}};
// Centred on the position: at (570, 304) the mark covers x 534 to 606 and y 268 to 340.
D2DJunkMap _MapRankMark[1] = {{0, -36, -36, kDepthItem, 72, 72}};
// Six digits from 192 end at 288, the same right edge as the five-digit rows above. The label
// comes last, beyond the entries the number writer is asked to fill.
D2DJunkMap _MapValueTotal[7] = {{0, 192, kPointsY, kDepthItem, kDigitW, kDigitH},      {0, 208, kPointsY, kDepthItem, kDigitW, kDigitH},
                                {0, 224, kPointsY, kDepthItem, kDigitW, kDigitH},      {0, 240, kPointsY, kDepthItem, kDigitW, kDigitH},
                                {0, 256, kPointsY, kDepthItem, kDigitW, kDigitH},      {0, 272, kPointsY, kDepthItem, kDigitW, kDigitH},
                                {CELL_POINTS, kLabelX, kPointsY, kDepthItem, kLabelW, kDigitH}};
// Entries 0 to 5 are the digits of minutes, seconds and hundredths; the colon and the dot follow
// them in the array although they stand between them on screen. Offsets count back from x 640, so
// the first digit is at 408.
D2DJunkMap _MapValueTime[9] = {{0, -232, 72, kDepthItem, kDigitW, kDigitH}, {0, -216, 72, kDepthItem, kDigitW, kDigitH},
                               {0, -192, 72, kDepthItem, kDigitW, kDigitH}, {0, -176, 72, kDepthItem, kDigitW, kDigitH},
                               {0, -152, 72, kDepthItem, kDigitW, kDigitH}, {0, -136, 72, kDepthItem, kDigitW, kDigitH},
                               {CELL_COLON, -200, 72, kDepthItem, 8, kDigitH}, {CELL_DOT, -160, 72, kDepthItem, 8, kDigitH},
                               {CELL_TIME, -312, 72, kDepthItem, 72, kDigitH}};
// Kill: percentage (three digits), points (five digits), the percent sign, the label.
D2DJunkMap _MapItemKill[10] = {{0, 128, kKillY, kDepthItem, kDigitW, kDigitH},
                               {0, 144, kKillY, kDepthItem, kDigitW, kDigitH},
                               {0, 160, kKillY, kDepthItem, kDigitW, kDigitH},
                               {0, kValueX, kKillY, kDepthItem, kDigitW, kDigitH},
                               {0, kValueX + 16, kKillY, kDepthItem, kDigitW, kDigitH},
                               {0, kValueX + 32, kKillY, kDepthItem, kDigitW, kDigitH},
                               {0, kValueX + 48, kKillY, kDepthItem, kDigitW, kDigitH},
                               {0, kValueX + 64, kKillY, kDepthItem, kDigitW, kDigitH},
                               {CELL_PERCENT, 176, kKillY, kDepthItem, kDigitW, kDigitH},
                               {CELL_KILL, kLabelX, kKillY, kDepthItem, kLabelW, kDigitH}};
// Expands to five entries, not to a braced group, so it can be mixed with other entries in one
// initializer. The digits stand at 208, 224, 240, 256 and 272.
#define ESTIMATE_FIVE_DIGITS(y)                                                                          \
  {0, kValueX, y, kDepthItem, kDigitW, kDigitH}, {0, kValueX + 16, y, kDepthItem, kDigitW, kDigitH},                     \
      {0, kValueX + 32, y, kDepthItem, kDigitW, kDigitH}, {0, kValueX + 48, y, kDepthItem, kDigitW, kDigitH},            \
      {0, kValueX + 64, y, kDepthItem, kDigitW, kDigitH}
// Digits fill entries 0 to 4 and the label is entry 5, so a five-digit write from the start of the
// map leaves the label alone.
D2DJunkMap _MapItemTate[6] = {ESTIMATE_FIVE_DIGITS(kTateY), {CELL_TATE, kLabelX, kTateY, kDepthItem, kLabelW, kDigitH}};
D2DJunkMap _MapItemBoss[6] = {ESTIMATE_FIVE_DIGITS(kBossY), {CELL_BOSS, kLabelX, kBossY, kDepthItem, kLabelW, kDigitH}};
D2DJunkMap _MapItemNoDamage[6] = {ESTIMATE_FIVE_DIGITS(kNoDamageY),
                                  {CELL_NODAMAGE, kLabelX, kNoDamageY, kDepthItem, kLabelW, kDigitH}};
// Scroll: spell stock (one digit), scroll bonus (five digits), the label.
D2DJunkMap _MapItemMakimono[7] = {{0, 160, kScrollY, kDepthItem, kDigitW, kDigitH}, ESTIMATE_FIVE_DIGITS(kScrollY),
                                  {CELL_SCROLL, kLabelX, kScrollY, kDepthItem, kLabelW, kDigitH}};
#undef ESTIMATE_FIVE_DIGITS

// Eight digits of 12 pixels make 96, exactly the width of the label below them.
D2DJunkMap _LMapTotalPoint[9] = {{0, 0, 0, kDepthItem, kSmallW, kSmallH},  {0, 12, 0, kDepthItem, kSmallW, kSmallH},
                                 {0, 24, 0, kDepthItem, kSmallW, kSmallH}, {0, 36, 0, kDepthItem, kSmallW, kSmallH},
                                 {0, 48, 0, kDepthItem, kSmallW, kSmallH}, {0, 60, 0, kDepthItem, kSmallW, kSmallH},
                                 {0, 72, 0, kDepthItem, kSmallW, kSmallH}, {0, 84, 0, kDepthItem, kSmallW, kSmallH},
                                 {CELL_TOTAL_POINT, 0, 24, kDepthItem, 96, 16}};
// Items found, items in all, the slash between, the label.
D2DJunkMap _LMapTotalItem[6] = {{0, 0, 0, kDepthItem, kSmallW, kSmallH},  {0, 12, 0, kDepthItem, kSmallW, kSmallH},
                                {0, 36, 0, kDepthItem, kSmallW, kSmallH}, {0, 48, 0, kDepthItem, kSmallW, kSmallH},
                                {CELL_SLASH, 24, 0, kDepthItem, kSmallW, kSmallH}, {CELL_TOTAL_ITEM, 0, 24, kDepthItem, 96, 16}};
// Hours, minutes, seconds, two colons, the label.
D2DJunkMap _LMapTotalTime[9] = {{0, 0, 0, kDepthItem, kSmallW, kSmallH},  {0, 12, 0, kDepthItem, kSmallW, kSmallH},
                                {0, 30, 0, kDepthItem, kSmallW, kSmallH}, {0, 42, 0, kDepthItem, kSmallW, kSmallH},
                                {0, 60, 0, kDepthItem, kSmallW, kSmallH}, {0, 72, 0, kDepthItem, kSmallW, kSmallH},
                                {CELL_COLON, 24, 0, kDepthItem, 6, kSmallH}, {CELL_COLON, 54, 0, kDepthItem, 6, kSmallH},
                                {CELL_TOTAL_TIME, 0, 24, kDepthItem, 96, 16}};
// Equal to _MapRankMark in its numbers but kept apart, so that the overall rank and a stage's rank
// do not overwrite each other.
D2DJunkMap _LMapRankMark[1] = {{0, -36, -36, kDepthItem, 72, 72}};

D2DJunkLayout _LayoutMainFrame = Layout(Atlas(), _MapMainFrame);
D2DJunkLayout _LayoutMainFrameNoBack = Layout(Atlas(), _MapMainFrameNoBack);
D2DJunkLayout _LayoutStagePicture = Layout(_PartsStagePicture, _MapStagePicture);
D2DJunkLayout _LayoutStagePictureFull = Layout(_PartsStagePicture, _MapStagePictureFull);
// The parts base has to match what the screen writes into the map; with Atlas() here, stage 3
// would draw atlas cell 3.
D2DJunkLayout _LayoutStageNumber = Layout(StageNumbers(), _MapStageNumber);
D2DJunkLayout _LayoutWordStageClear = Layout(Atlas(), _MapWordStageClear);
D2DJunkLayout _LayoutRankMark = Layout(RankMarks(), _MapRankMark);
D2DJunkLayout _LayoutValueTotal = Layout(Atlas(), _MapValueTotal);
D2DJunkLayout _LayoutValueTime = Layout(Atlas(), _MapValueTime);
D2DJunkLayout _LayoutItemKill = Layout(Atlas(), _MapItemKill);
D2DJunkLayout _LayoutItemTate = Layout(Atlas(), _MapItemTate);
D2DJunkLayout _LayoutItemBoss = Layout(Atlas(), _MapItemBoss);
D2DJunkLayout _LayoutItemNoDamage = Layout(Atlas(), _MapItemNoDamage);
D2DJunkLayout _LayoutItemMakimono = Layout(Atlas(), _MapItemMakimono);
D2DJunkLayout _LayoutWordRank = Layout(Atlas(), _MapWordRank);
D2DJunkLayout _LayoutWordSecret = Layout(Atlas(), _MapWordSecret);
D2DJunkLayout _LayoutIconItem = Layout(Atlas(), _MapIconItem);
D2DJunkLayout _LayoutIconBest = Layout(Atlas(), _MapIconBest);
D2DJunkLayout _LayoutLeftRule = Layout(Atlas(), _MapLeftRule);
D2DJunkLayout _LayoutRightRule = Layout(Atlas(), _MapRightRule);
D2DJunkLayout _LayoutSelectNext = Layout(Atlas(), _MapSelectNext);
D2DJunkLayout _LayoutSelectQuit = Layout(Atlas(), _MapSelectQuit);
D2DJunkLayout _LayoutSelectRetry = Layout(Atlas(), _MapSelectRetry);
D2DJunkLayout _LayoutSelectOver = Layout(Atlas(), _MapSelectOver);
D2DJunkLayout _LayoutSelectYes = Layout(Atlas(), _MapSelectYes);
D2DJunkLayout _LayoutSelectNo = Layout(Atlas(), _MapSelectNo);
D2DJunkLayout _LayoutSelectCursor = Layout(Atlas(), _MapSelectCursor);

// The order is shared with the stage-clear picture: its start delays use the same index, and entry
// 6, the secret label, is the one it skips when the stage has no items.
D2DJunkLayout* const _LayoutTableLeftItem[7] = {&_LayoutItemKill,     &_LayoutItemTate,   &_LayoutItemBoss,
                                                &_LayoutItemMakimono, &_LayoutItemNoDamage, &_LayoutValueTotal,
                                                &_LayoutWordSecret};
// Both are placed at x 640 by the screen, as their maps hold negative offsets.
D2DJunkLayout* const _LayoutTableRightItem[2] = {&_LayoutValueTime, &_LayoutWordRank};

D2DJunkLayout _LLayoutTitle = Layout(Atlas(), _LMapTitle);
D2DJunkLayout _LLayoutTitleBack = Layout(Atlas(), _LMapTitleBack);
D2DJunkLayout _LLayoutStageList = Layout(Atlas(), _LMapStageList);
D2DJunkLayout _LLayoutRule = Layout(Atlas(), _LMapRule);
D2DJunkLayout _LLayoutItemIcon = Layout(Atlas(), _LMapItemIcon);
// This layout, the stage time and the small rank mark are copied once per row, so they have to
// stay a set that fits the row buffers.
D2DJunkLayout _LLayoutStagePoint = Layout(Atlas(), _LMapStagePoint);
D2DJunkLayout _LLayoutStageTime = Layout(Atlas(), _LMapStageTime);
D2DJunkLayout _LLayoutSmallRankMark = Layout(RankMarks(), _LMapSmallRankMark);
D2DJunkLayout _LLayoutTotal = Layout(Atlas(), _LMapTotal);
D2DJunkLayout _LLayoutTotalPoint = Layout(Atlas(), _LMapTotalPoint);
D2DJunkLayout _LLayoutTotalItem = Layout(Atlas(), _LMapTotalItem);
D2DJunkLayout _LLayoutTotalTime = Layout(Atlas(), _LMapTotalTime);
D2DJunkLayout _LLayoutRank = Layout(Atlas(), _LMapRank);
D2DJunkLayout _LLayoutRankMark = Layout(RankMarks(), _LMapRankMark);

// Runs parallel to _LPosTableTotalList and to the delays in the total picture, so a new entry
// needs a place in all of them.
D2DJunkLayout* const _LLayoutTableTotalList[5] = {&_LLayoutTotal, &_LLayoutTotalPoint, &_LLayoutTotalItem,
                                                  &_LLayoutTotalTime, &_LLayoutRank};
// The first four are top left corners: the points span 176 to 272 and the items start at 312. The
// last is the middle of the rank label.
const Pos _LPosTableTotalList[5] = {{56, 404}, {176, 404}, {312, 404}, {440, 404}, {592, 408}};

// Rows are centred and 24 high, so y 356 puts the first from 344 to 368 and the second 32 lower.
const Pos _PosTableMenu[2] = {{328, 356}, {328, 388}};
// Top left corners matching the rows: 356 - 12 = 344, and 240 plus half of 176 gives the row
// centre 328. Moving a row means changing both tables.
const Pos _PosTableCursor[2] = {{240, 344}, {240, 376}};
const Pos _PosTableSubMenu[2] = {{312, 356}, {312, 388}};
// Indexed by the same selection as _PosTableSubMenu, with the same 12-pixel difference in y.
const Pos _PosTableSubCursor[2] = {{240, 344}, {240, 376}};
// Index 0 is the best time and index 1 the best score, the order in which the stage-clear picture
// tests them.
const Pos _PosTableBestIcon[2] = {{544, 90}, {232, 282}};
