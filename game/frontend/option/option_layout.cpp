// Layout tables of the options screen: screen rectangles, depths and colours of every cell, and
// the texel rectangles on the two surfaces of texture 0 of "option.tlx".
//
// Atlas of "option.tlx" (texel rectangles, u, v, width, height):
//   surface 1 (1024 x 512): the full-screen background, 0, 0, 640, 448.
//   surface 0 (1024 x 512):
//     0, 0, 256, 256        background picture
//     256, 0, 32, 16        cursor
//     288, 0 / 304, 0       left and right arrow, 16 x 24 each
//     320, 0, 130, 24       main value plate;   320, 24, 96, 24   button value plate
//     256, 48, 192, 62      main title;         256, 112, 240, 48 button-page title
//     0, 256, 432, 22       left bar (every left and button-page bar)
//     0, 280, 320, 34       upper right bar;    0, 314, 320, 22   lower right bar
//     0, 336 + 22 i, 222, 22      main row labels 0-7
//     224, 336 + 22 i, 102, 22    choices 8-15 (records 8 + i)
//     512, 22 i, 222, 22          button-page labels 0-9; 512, 220, 326, 22 the defaults label
//     768, 22 c, 64, 22           names of button codes 0-9 (records 11-20)
//     768, 242 / 768, 264, 64, 22 lock-on modes 0 and 1 (records 21, 22)
#include "game/frontend/option_menu.h"

namespace {

constexpr VdColor kWhite = {255, 255, 255, 255};
constexpr VdColor kGrey = {255, 200, 200, 200};

constexpr TexpCell Cell(f32 x, f32 y, f32 z, f32 w, f32 h, u16 u, u16 v, u16 tw, u16 th, VdColor c = kWhite,
                        u16 surface = 0) {
  return {{x, y, z, c}, w, h, surface, 0, u, v, tw, th};
}

constexpr VdColor Alpha(u8 a) { return {a, 255, 255, 255}; }
constexpr f32 kBarZ = -4.0f, kItemZ = -2.5f;

constexpr TexpCell Bar(f32 y) { return Cell(0, y, kBarZ, 432, 22, 0, 256, 432, 22, Alpha(128)); }
constexpr TexpCell Label(f32 y, u16 i) { return Cell(0, y, kItemZ, 222, 22, 0, static_cast<u16>(336 + 22 * i), 222, 22); }
constexpr TexpCell Choice(f32 y, u16 i) {
  return Cell(281, y, kItemZ, 102, 22, 224, static_cast<u16>(336 + 22 * i), 102, 22, kGrey);
}
constexpr TexpCell ConfigLabel(u16 row) {
  return Cell(0, 49.0f + 24.0f * row, kItemZ, 222, 22, 512, static_cast<u16>(22 * row), 222, 22);
}
constexpr TexpCell Code(u16 c) {
  return c == 6 || c == 9 ? Cell(288, 49, kItemZ, 64, 22, 768, static_cast<u16>(22 * c), 64, 22)
                          : Cell(297, 49, kItemZ, 46, 22, 768, static_cast<u16>(22 * c), 46, 22);
}

}  // namespace

const TexpCell BackGroundInformation[2] = {
    Cell(0, 0, -5.0f, 640, 448, 0, 0, 640, 448, kWhite, 1),
    Cell(284, 92, -4.5f, 320, 224, 0, 0, 256, 256),
};
const TexpCell SelCursorInformation[1] = {Cell(224, 53, -1.0f, 32, 14, 256, 0, 32, 16)};
const TexpCell MainTitleInformation[2] = {
    Cell(16, 6, -3.5f, 192, 62, 256, 48, 192, 62),
    Cell(16, 6, -3.5f, 240, 48, 256, 112, 240, 48),
};
const TexpCell LineLeftInformation[7] = {Bar(105), Bar(129), Bar(153), Bar(177), Bar(225), Bar(249), Bar(273)};
const TexpCell SubLineLeftInformation[10] = {Bar(57),  Bar(81),  Bar(105), Bar(129), Bar(153),
                                             Bar(177), Bar(201), Bar(225), Bar(249), Bar(297)};
const TexpCell LineRightInformation[2] = {
    Cell(0, 16, kBarZ, 640, 34, 0, 280, 320, 34, Alpha(200)),
    Cell(0, 321, kBarZ, 640, 22, 0, 314, 320, 22, Alpha(192)),
};
const TexpCell CurrentBackInformation[4] = {
    Cell(268, 48, -3.0f, 130, 24, 320, 0, 130, 24),
    Cell(272, 48, -3.0f, 96, 24, 320, 24, 96, 24),
    Cell(268, 48, -3.0f, 16, 24, 288, 0, 16, 24),
    Cell(268, 48, -3.0f, 16, 24, 304, 0, 16, 24),
};
const TexpCell MenuItemInformation[16] = {
    Label(97, 0),   Label(121, 1),  Label(145, 2),  Label(169, 3),  Label(217, 4),  Label(241, 5),
    Label(265, 6),  Label(313, 7),  Choice(97, 0),  Choice(97, 1),  Choice(121, 2), Choice(121, 3),
    Choice(145, 4), Choice(145, 5), Choice(169, 6), Choice(169, 7),
};
const TexpCell ConfigItemInformation[23] = {
    ConfigLabel(0), ConfigLabel(1), ConfigLabel(2), ConfigLabel(3), ConfigLabel(4), ConfigLabel(5),
    ConfigLabel(6), ConfigLabel(7), ConfigLabel(8),
    Cell(104, 289, kItemZ, 222, 22, 512, 198, 222, 22),
    Cell(0, 313, kItemZ, 326, 22, 512, 220, 326, 22),
    Code(0), Code(1), Code(2), Code(3), Code(4), Code(5), Code(6), Code(7), Code(8), Code(9),
    Cell(288, 193, kItemZ, 64, 22, 768, 242, 64, 22, kGrey),
    Cell(288, 193, kItemZ, 64, 22, 768, 264, 64, 22, kGrey),
};
const u8 SelectItemMax[OPTM_SETTING_ROWS] = {2, 2, 2, 2};
const u8 SelectItemStartNum[OPTM_SETTING_ROWS] = {8, 10, 12, 14};
const f32 MainMenuCursorPosY[OPTM_MAIN_ROWS] = {48, 72, 96, 120, 168, 192, 216, 264};
const f32 ConfigMenuCursorPosY[OPTM_BUTTON_ROWS] = {0, 24, 48, 72, 96, 120, 144, 168, 192, 240, 264};
