// The options screen: loading its archive and sound bank, the sprite set, the main page with its
// four two-way settings, the exit that writes them, and the drawing of cover and help line.
#include "game/frontend/option_menu.h"

#include "game/comp_file.h"
#include "game/file_access.h"
#include "game/frontend/pq_env_pack.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/game_system.h"
#include "game/sequence/translate.h"
#include "game/sys_data.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_refusal.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_texture.h"

namespace {
constexpr u32 kTag = 0x4F50544D;  // "OPTM"
// With _destroy_count starting at zero, QueryDestroy() agrees on its fourth call: one call hides
// everything, then the count runs 1, 2, 3.
constexpr int kDestroyCalls = 4;
constexpr VdColor kWhite = {255, 255, 255, 255};
constexpr VdColor kGreyLabel = {255, 204, 204, 204};
constexpr VdColor kGreyChoice = {255, 200, 200, 200};
constexpr VdColor kYellow = {255, 255, 240, 64};
constexpr VdColor kBlink = {255, 127, 127, 127};
constexpr VdColor kArrowBlink = {255, 0, 0, 0};
constexpr VdColor kTransitionColour = {255, 148, 220, 255};
// Horizontal offset at which the row items wait off screen before they slide in.
constexpr f32 kItemsOut = -383.0f;
constexpr f32 kHighlightZ = -0.9f;
constexpr int kExitRow = 7;
enum : s16 { SE_MOVE = 27, SE_VALUE = 28, SE_DECIDE = 29, SE_DECIDE_EXIT = 30, SE_CANCEL = 31 };

// Expects a in the range 0 to 255; the fraction is cut off, so 127.5 becomes 127.
VdColor WithAlpha(VdColor c, f32 a) {
  c.a = static_cast<u8>(static_cast<int>(a));
  return c;
}
}  // namespace

// Turns the current settings into choice indices, where 0 means on (or voice 1) and 1 the
// alternative. _WriteSettings() applies the reverse mapping, so the two must change together.
OptionMenu::OptionMenu(TlTask* parent) : TlTask(parent) {
  SetTag(kTag);
  _choice[0] = IsSubtitle() ? 0 : 1;
  _choice[1] = GetVoice() == 1 ? 0 : 1;
  _choice[2] = IsVibOn() ? 0 : 1;
  _choice[3] = IsStereo() ? 0 : 1;
}

// Packages are deleted before the images they were loaded from, and the reader before the archive
// it was built on.
OptionMenu::~OptionMenu() {
  delete _package;
  delete _page_package;
  if (_tlx) FreeHeap(&_tlx);
  if (_page_image) FreeHeap(&_page_image);
  delete _reader;
  if (_archive) FreeHeap(&_archive);
  // A kept bank (-2) stays with the file service.
  AbortFileLoadRequest(&_bank);
  if (_bank && _bank_request >= 0) FreeHeap(&_bank);
}

// Each message owns one bit of _reported, so a repeated failure prints a single line.
void OptionMenu::_ReportOnce(u32 bit, const char* text) {
  if (_reported & bit) return;
  _reported |= bit;
  KdErrorPrint("option menu: %s\n", text);
}

// Moves the running animation on by the frame step and returns true once it reaches _length. With
// a step of 1 and a length of 6, the sixth call returns true. The counter is clamped and stays
// there, so whoever starts the next animation must set it back to zero.
bool OptionMenu::_Advance() {
  _counter += _frame_step;
  if (_counter < _length) return false;
  _counter = _length;
  return true;
}

void OptionMenu::_Show(std::initializer_list<Sprite> which, int on) {
  for (Sprite s : which) {
    if (_sprite[s]) _sprite[s]->SetDraw(on, SPRITE_ALL);
  }
}

// The first call kills the sprites and stops drawing; later calls delay consent. The texture
// package the sprites were made from is freed later, in the destructor.
int OptionMenu::QueryDestroy() {
  if (_destroy_state == 0) {
    _destroy_state = 1;
    _StopDrawAll();
    StopDraw();
    return 0;
  }
  return ++_destroy_count >= kDestroyCalls - 1 ? 1 : 0;
}

void OptionMenu::_StopDrawAll() {
  // Taking the slots by reference lets them be cleared, so code that still runs finds null instead
  // of a killed sprite.
  for (DrawEasySprite*& s : _sprite) {
    if (s == nullptr) continue;
    s->SetDraw(0, SPRITE_ALL);
    s->Kill();
    s = nullptr;
  }
}

void OptionMenu::Main() {
  // Passes the frame step on before the phase runs, so sprite fades keep pace with the menu's own
  // counter.
  for (DrawEasySprite* s : _sprite) {
    if (s) s->SetFrameRate(_frame_step);
  }
  switch (_phase) {
    case OPTM_PHASE_PREPARE: _Phase_Prepare(); break;
    case OPTM_PHASE_MAIN_IN: _Phase_MainMenuIn(); break;
    case OPTM_PHASE_MAIN: _Phase_MainMenu(); break;
    case OPTM_PHASE_BUTTON_IN: _Phase_ButtonConfigMenuIn(); break;
    case OPTM_PHASE_BUTTON: _Phase_ButtonConfig(); break;
    case OPTM_PHASE_POSITION:
    case OPTM_PHASE_COLOUR: _Phase_ScreenPosition(); break;
    case OPTM_PHASE_EXIT: _Phase_Exit(); break;
    default: break;
  }
}

// A failed load or a missing entry leaves the menu without pictures; it runs on all the same.
void OptionMenu::_Phase_Prepare() {
  switch (_step) {
    case 0:
      FileLoadRequest("/data", "option.bda", &_archive);
      _IncrementStep();
      break;
    case 1:
      if (RemainFileLoadCheck() != 0) break;
      _MakeSprites();
      // No row is highlighted yet; this shows the current choice of each setting and hides the
      // other.
      _ChangeSelectItem(-1);
      _IncrementStep();
      break;
    case 2:
      // Tried again every frame until the sound system reports that it has started.
      if (SoundStart() != 1) break;
      _bank_request = FileLoadRequest("/data", "se_stat_sys.tlt", &_bank);
      _IncrementStep();
      break;
    case 3:
      // A negative request number has no load to wait for, so the step goes straight on to the
      // bank pointer.
      if (_bank_request >= 0 && !CheckFileLoadEnd(static_cast<u32>(_bank_request))) break;
      if (_bank) {
        EntrySoundBankFile(_bank, "se_stat_sys.tlt", 1);
      } else {
        _ReportOnce(kNoBank, "no sound bank se_stat_sys.tlt.");
      }
      _IncrementStep();
      break;
    case 4:
      // The bank's memory must outlast the transfer, so it is freed after this check passes.
      if (!CheckSoundTransferEnd()) break;
      // A kept bank (-2) stays with the file service.
      if (_bank && _bank_request >= 0) FreeHeap(&_bank);
      // Cleared for a kept bank as well, so the destructor does not take it for a pending one.
      _bank = nullptr;
      SetSoundMasterVolume(16383);
      _IncrementStep();
      break;
    default: _SetPhase(OPTM_PHASE_MAIN_IN); break;
  }
}

// Builds the whole sprite set, or none of it: every early return comes before the first sprite is
// created. The null tests in the other methods rely on this, and let the menu run without
// pictures.
void OptionMenu::_MakeSprites() {
  if (_archive == nullptr) return _ReportOnce(kNoArchive, "no picture archive option.bda.");
  _reader = new CompFile(_archive, "option.bda");
  if (_reader->GetFile(&_tlx, "option.tlx", 1) == 0 || _tlx == nullptr || !CheckContainerHeapImage(_tlx)) {
    if (_tlx) FreeHeap(&_tlx);
    return _ReportOnce(kNoPictures, "no pictures option.tlx.");
  }
  _package = new TlMultiModelData;
  VdTexture* texture = nullptr;
  {
    const KdRefusalFile file("option.tlx");
    if (_package->Load(_tlx)) texture = _package->GetTexture(0);
  }
  if (texture == nullptr) return _ReportOnce(kNoTexture, "option.tlx holds no texture.");
  for (int i = 0; i < kSpriteNum; ++i) _sprite[i] = new DrawEasySprite(this, texture);
  struct Look {
    Sprite s;
    int alpha;
    f32 cx, cy;
  };
  static constexpr Look kLooks[] = {
      {kBackground, 0, 0, 0}, {kTitle, 1, 112, 37},      {kCursor, 1, 32, 14},      {kTransition, 1, 0, 0},
      {kMainArrows, 1, 0, 0}, {kButtonArrows, 1, 0, 0},  {kLeftBars, 1, 0, 0},      {kButtonBars, 1, 0, 0},
      {kRightBars, 1, 640, 0}, {kMainItems, 1, 0, 0},    {kButtonItems, 1, 0, 0},
  };
  for (const Look& l : kLooks) {
    _sprite[l.s]->SetAlphaMode(l.alpha);
    _sprite[l.s]->SetCentre(l.cx, l.cy, SPRITE_ALL);
  }
  for (const TexpCell& c : BackGroundInformation) _sprite[kBackground]->AddCell(&c, 3, 1);
  _sprite[kTitle]->AddCell(&MainTitleInformation[0], 3, 1);
  _cursor_cell = _sprite[kCursor]->AddCell(&SelCursorInformation[0], 4, 1);
  for (u32& id : _transition) id = _sprite[kTransition]->AddCell(&MenuItemInformation[0], 4, 1);
  TexpCell moved = CurrentBackInformation[2];
  _main_arrow[0] = _sprite[kMainArrows]->AddCell(&moved, 4, 1);
  moved = CurrentBackInformation[3];
  // Puts the right arrow at 268 + 112 = 380, so it ends at 396, inside the main plate that spans
  // 268 to 398.
  moved.vertex.x += 112.0f;
  _main_arrow[1] = _sprite[kMainArrows]->AddCell(&moved, 4, 1);
  moved = CurrentBackInformation[2];
  moved.vertex.x += 4.0f;
  _button_arrow[0] = _sprite[kButtonArrows]->AddCell(&moved, 4, 1);
  moved = CurrentBackInformation[3];
  // The button plate spans 272 to 368. The arrows sit at 268 + 4 = 272 and 268 + 84 = 352, flush
  // with its two ends.
  moved.vertex.x += 84.0f;
  _button_arrow[1] = _sprite[kButtonArrows]->AddCell(&moved, 4, 1);
  for (const TexpCell& c : LineLeftInformation) _sprite[kLeftBars]->AddCell(&c, 4, 1);
  for (const TexpCell& c : SubLineLeftInformation) _sprite[kButtonBars]->AddCell(&c, 4, 1);
  for (const TexpCell& c : LineRightInformation) _sprite[kRightBars]->AddCell(&c, 4, 1);
  TexpCell light = MenuItemInformation[0];
  // Lies in front of the labels at -2.5. _StartDecide() later replaces the cell with the label of
  // the decided row.
  light.vertex.z = -1.5f;
  _main_highlight = _sprite[kMainItems]->AddCell(&light, 4, 0);
  _main_plate = _sprite[kMainItems]->AddCell(&CurrentBackInformation[0], 3, 0);
  for (int i = 0; i < 16; ++i) _main_item[i] = _sprite[kMainItems]->AddCell(&MenuItemInformation[i], 3, 1);
  light = ConfigItemInformation[1];
  light.vertex.z = -1.5f;
  _button_highlight = _sprite[kButtonItems]->AddCell(&light, 4, 0);
  _button_plate = _sprite[kButtonItems]->AddCell(&CurrentBackInformation[1], 3, 0);
  for (int i = 0; i < OPTM_BUTTON_ROWS; ++i) {
    _button_label[i] = _sprite[kButtonItems]->AddCell(&ConfigItemInformation[i], 3, 1);
  }
  for (u32& id : _button_value) id = _sprite[kButtonItems]->AddCell(&ConfigItemInformation[12], 3, 1);
  // Everything starts hidden; the phases switch on what they need.
  for (DrawEasySprite* s : _sprite) s->SetDraw(0, SPRITE_ALL);
}

// The choices of a row are neighbours in _main_item: row 2, choice 1 is 12 + 1 = 13. The current
// one is shown, in yellow if its row is being edited, and the other is hidden. Passing -1 matches
// no row and leaves all of them grey.
void OptionMenu::_ChangeSelectItem(int highlight) {
  DrawEasySprite* items = _sprite[kMainItems];
  if (items == nullptr) return;
  for (int row = 0; row < OPTM_SETTING_ROWS; ++row) {
    for (int j = 0; j < SelectItemMax[row]; ++j) {
      const u32 id = _main_item[SelectItemStartNum[row] + j];
      const int shown = j == _choice[row];
      items->SetDraw(shown, id);
      items->SetColor(shown && row == highlight ? kYellow : kGreyChoice, id);
    }
  }
}

void OptionMenu::_ColourRowLabels(DrawEasySprite* s, const u32* labels, int rows) {
  if (s == nullptr) return;
  for (int i = 0; i < rows; ++i) s->SetColor(i == _row ? kWhite : kGreyLabel, labels[i]);
}

void OptionMenu::_StartCursorBlink() {
  if (_sprite[kCursor]) _sprite[kCursor]->SetColorFade(kBlink, 60, 3, 1);
}

void OptionMenu::_StartArrowBlink(Sprite arrows) {
  if (_sprite[arrows]) _sprite[arrows]->SetColorFade(kArrowBlink, 30, 3, 1);
}

// Moves the cover from one rate to another over _length, which the caller sets beforehand. The
// last frame uses the exact target value, not the curve's result.
bool OptionMenu::_Cover(int curve, f32 from, f32 to) {
  const bool end = _Advance();
  SetFadeRate(end ? to : CalculateTranslateRate(curve, from, to, _Rate()));
  return end;
}

// Brings the background up from black by raising red, green and blue together while alpha stays at
// 255.
bool OptionMenu::_BackgroundIn() {
  _length = 4.0f;
  const bool end = _Advance();
  const u8 c = end ? 255 : static_cast<u8>(static_cast<int>(CalculateTranslateRate(0, 0.0f, 255.0f, _Rate())));
  if (_sprite[kBackground]) _sprite[kBackground]->SetColor({255, c, c, c}, SPRITE_ALL);
  if (end) _counter = 0.0f;
  return end;
}

// Sets the starting pose for _BarsIn(): bars switched on but scaled to nothing, items shifted out
// to the left.
void OptionMenu::_BarsOut(Sprite bars, Sprite items) {
  _Show({bars, kRightBars, items}, 1);
  for (Sprite b : {bars, kRightBars}) {
    if (_sprite[b]) _sprite[b]->SetScale(0.0f, 0.0f, SPRITE_ALL);
  }
  if (_sprite[items]) _sprite[items]->SetPosition(kItemsOut, 0.0f, SPRITE_ALL);
}

// One rate drives both movements: at s = 0.5 the bars have half their width and the items stand at
// -383 * 0.5 = -191.5. On the last frame the title is switched on, fully transparent and enlarged,
// ready for _TitleIn().
bool OptionMenu::_BarsIn(Sprite bars, Sprite items) {
  _length = 6.0f;
  const bool end = _Advance();
  const f32 s = end ? 1.0f : CalculateTranslateRate(1, 0.0f, 1.0f, _Rate());
  for (Sprite b : {bars, kRightBars}) {
    if (_sprite[b]) _sprite[b]->SetScale(s, 1.0f, SPRITE_ALL);
  }
  if (_sprite[items]) _sprite[items]->SetPosition(kItemsOut * (1.0f - s), 0.0f, SPRITE_ALL);
  if (!end) return false;
  _counter = 0.0f;
  if (DrawEasySprite* title = _sprite[kTitle]) {
    title->SetDraw(1, SPRITE_ALL);
    title->SetScale(1.2f, 1.2f, SPRITE_ALL);
    title->SetColor({0, 255, 255, 255}, SPRITE_ALL);
  }
  return true;
}

// Fades the title in while it shrinks to normal size; halfway, alpha is 127 and the scale 1.1. The
// cursor appears once this has finished.
bool OptionMenu::_TitleIn() {
  _length = 4.0f;
  const bool end = _Advance();
  const f32 a = end ? 1.0f : CalculateTranslateRate(0, 0.0f, 1.0f, _Rate());
  if (DrawEasySprite* title = _sprite[kTitle]) {
    title->SetColor(WithAlpha(kWhite, 255.0f * a), SPRITE_ALL);
    title->SetScale(1.2f - 0.2f * a, 1.2f - 0.2f * a, SPRITE_ALL);
  }
  if (!end) return false;
  _counter = 0.0f;
  _Show({kCursor}, 1);
  _StartCursorBlink();
  return true;
}

// Chains the background, bar and title animations, which take 4 + 6 + 4 = 14 frames at a frame
// step of 1. Step 0 falls through so that the background is already darkened in the frame that
// switches it on.
void OptionMenu::_Phase_MainMenuIn() {
  switch (_step) {
    case 0:
      _counter = 0.0f;
      _Show({kBackground}, 1);
      _SetStep(1);
      [[fallthrough]];
    case 1:
      if (!_BackgroundIn()) break;
      _BarsOut(kLeftBars, kMainItems);
      // The cursor is placed on the remembered row here, before _TitleIn() shows it.
      if (_sprite[kCursor]) _sprite[kCursor]->SetPosition(0.0f, MainMenuCursorPosY[_row], SPRITE_ALL);
      _ColourRowLabels(_sprite[kMainItems], _main_item, OPTM_MAIN_ROWS);
      _SetStep(2);
      break;
    case 2:
      if (_BarsIn(kLeftBars, kMainItems)) _SetStep(3);
      break;
    default:
      if (_TitleIn()) _SetPhase(OPTM_PHASE_MAIN);
      break;
  }
}

// Lays the highlight over the decided label and starts step 100, which runs _DecideAnimation().
// The busy status stays set until the caller clears it after the animation.
void OptionMenu::_StartDecide(DrawEasySprite* items, const TexpCell& label, u32 highlight) {
  SetUserStatus(OPTM_BUSY);
  if (items) {
    TexpCell light = label;
    light.vertex.z = kHighlightZ;
    items->ChangeCell(&light, 4, highlight);
    items->SetDraw(1, highlight);
  }
  // The blink must stop, as the decide animation sets the cursor's colour itself.
  if (_sprite[kCursor]) _sprite[kCursor]->ResetColorFade();
  _counter = 0.0f;
  _length = 15.0f;
  _SetStep(100);
}

bool OptionMenu::_MoveRow(int rows) {
  const int up = CheckPadUp(0), down = up ? 0 : CheckPadDown(0);
  if (!up && !down) return false;
  SoundRequest(SE_MOVE, 127, 0);
  // Wraps at both ends. Adding rows - 1 instead of subtracting 1 avoids a negative remainder: up
  // from row 0 of 8 gives 7.
  _row = up ? (_row + rows - 1) % rows : (_row + 1) % rows;
  _StartCursorBlink();
  return true;
}

// The stretched cursor and the fading highlight of a decided row over 15 frames.
bool OptionMenu::_DecideAnimation(f32 stretch, DrawEasySprite* items, u32 highlight) {
  _length = 15.0f;
  const bool end = _Advance();
  DrawEasySprite* cursor = _sprite[kCursor];
  if (cursor) {
    // Starts from the table's cell each frame, so the stretch does not add up.
    TexpCell c = SelCursorInformation[0];
    if (_counter <= 3.0f) {
      c.width = CalculateTranslateRate(2, 32.0f, stretch, _counter / 3.0f);
      // Shifting left by the added width keeps the right edge fixed at 224 + 32 = 256. At the main
      // page's stretch of 256 the cursor begins at x = 0.
      c.vertex.x -= c.width - 32.0f;
    } else {
      // The remaining 12 of the 15 frames widen the stretched cursor a little more and fade it
      // out.
      const f32 t = (_counter - 3.0f) / 12.0f;
      c.width = stretch;
      c.vertex.x -= stretch - 32.0f;
      cursor->SetScale(CalculateTranslateRate(2, 1.0f, 1.2f, t), 1.0f, SPRITE_ALL);
      cursor->SetColor(WithAlpha(kWhite, CalculateTranslateRate(0, 255.0f, 0.0f, t)), SPRITE_ALL);
    }
    cursor->ChangeCell(&c, 4, _cursor_cell);
  }
  if (items) {
    items->SetScale(1.0f, CalculateTranslateRate(0, 1.0f, 1.2f, _counter / 15.0f), highlight);
    items->SetColor(WithAlpha(kWhite, CalculateTranslateRate(1, 255.0f, 0.0f, _counter / 15.0f)), highlight);
  }
  if (!end) return false;
  // Gives the cursor back its normal cell, colour and scale but leaves it hidden, so the caller
  // must show it again when it returns to row selection.
  if (cursor) {
    cursor->ChangeCell(&SelCursorInformation[0], 4, _cursor_cell);
    cursor->SetColor(kWhite, SPRITE_ALL);
    cursor->SetScale(1.0f, 1.0f, SPRITE_ALL);
    cursor->SetDraw(0, SPRITE_ALL);
  }
  if (items) items->SetDraw(0, highlight);
  return true;
}

// Loads the old and new value into the two transition cells: the old one at full width, the new
// one at zero width. The direction swaps their centres. The caller then has to enter step 200.
void OptionMenu::_StartTransition(const TexpCell& out_cell, const TexpCell& in_cell, int dir, Sprite arrows) {
  DrawEasySprite* t = _sprite[kTransition];
  if (t) {
    TexpCell o = out_cell, n = in_cell;
    o.vertex.z = -1.5f;
    o.vertex.col = kWhite;
    n.vertex.z = -1.0f;
    n.vertex.col = kWhite;
    t->ChangeCell(&o, 4, _transition[0]);
    t->ChangeCell(&n, 4, _transition[1]);
    t->SetCentre(dir > 0 ? 1.0f : 0.0f, 0.5f, _transition[0]);
    t->SetCentre(dir > 0 ? 0.0f : 1.0f, 0.5f, _transition[1]);
    t->SetScale(1.0f, 1.0f, _transition[0]);
    t->SetScale(0.0f, 1.0f, _transition[1]);
  }
  _StartArrowBlink(arrows);
  const u32* ids = arrows == kMainArrows ? _main_arrow : _button_arrow;
  // Hides the arrow opposite to the movement: going right (dir 1) hides index 0, the left arrow.
  if (_sprite[arrows]) _sprite[arrows]->SetDraw(0, ids[dir > 0 ? 0 : 1]);
  SetUserStatus(OPTM_BUSY);
}

// Steps 200 (start) and 201 of a value transition once the old cell is hidden; 1 at its end.
bool OptionMenu::_RunTransition() {
  DrawEasySprite* t = _sprite[kTransition];
  // The steps 200 to 202 belong to the calling phase's own switch, which must route all three
  // here. At a frame step of 1 the whole run takes 1 + 5 + 3 = 9 calls.
  if (_step == 200) {
    if (t) {
      t->SetColor(kTransitionColour, SPRITE_ALL);
      t->SetDraw(1, SPRITE_ALL);
    }
    _counter = 0.0f;
    _length = 5.0f;
    _SetStep(201);
    return false;
  }
  if (_step == 201) {
    const bool end = _Advance();
    if (t) {
      t->SetScale(end ? 0.0f : CalculateTranslateRate(0, 1.0f, 0.0f, _Rate()), 1.0f, _transition[0]);
      if (end) {
        t->SetScale(1.0f, 1.0f, _transition[1]);
      } else if (_counter <= 4.0f) {
        // The new value opens over the first 4 of the 5 frames, so it is at full width before the
        // old one has closed completely.
        t->SetScale(CalculateTranslateRate(0, 0.0f, 1.0f, _counter / 4.0f), 1.0f, _transition[1]);
      }
    }
    if (!end) return false;
    if (t) t->SetColorFade(kYellow, 3, 0, 0);
    _counter = 0.0f;
    _length = 3.0f;
    _SetStep(202);
    return false;
  }
  // Step 202 waits out the three-frame colour fade, then hides the transition cells so the caller
  // can show the real one.
  if (!_Advance()) return false;
  if (t) t->SetDraw(0, SPRITE_ALL);
  return true;
}

void OptionMenu::_Phase_MainMenu() {
  DrawEasySprite* items = _sprite[kMainItems];
  DrawEasySprite* arrows = _sprite[kMainArrows];
  switch (_step) {
    case 0: {
      if (CheckUserStatus(OPTM_BUSY)) break;
      // Cancel goes to the exit without _WriteSettings(), so choices changed on this page are not
      // stored.
      if (CheckPadCancel_Game(0)) {
        SoundRequest(SE_CANCEL, 127, 0);
        _SetPhase(OPTM_PHASE_EXIT);
        break;
      }
      if (CheckPadOK_Game(0)) {
        SoundRequest(_row == kExitRow ? SE_DECIDE_EXIT : SE_DECIDE, 127, 0);
        _StartDecide(items, MenuItemInformation[_row], _main_highlight);
        break;
      }
      if (_MoveRow(OPTM_MAIN_ROWS) && _sprite[kCursor]) {
        _sprite[kCursor]->SetPosition(0.0f, MainMenuCursorPosY[_row], SPRITE_ALL);
      }
      _ColourRowLabels(items, _main_item, OPTM_MAIN_ROWS);
      break;
    }
    case 100: {
      if (!_DecideAnimation(256.0f, items, _main_highlight)) break;
      ResetUserStatus(OPTM_BUSY);
      _counter = 0.0f;
      // The first four rows are edited in place in step 1. Rows 4 to 6 open other pages, and the
      // last row stores the settings and leaves.
      if (_row < OPTM_SETTING_ROWS) {
        _ChangeSelectItem(_row);
        if (items) {
          // The plate gets its full position, 48 + 72 = 120 for row 1. The arrow cells already lie
          // at 48, so their sprite is moved by the row's 72 alone.
          items->SetPosition(CurrentBackInformation[0].vertex.x,
                             CurrentBackInformation[0].vertex.y + MainMenuCursorPosY[_row], _main_plate);
          items->SetDraw(1, _main_plate);
        }
        if (arrows) {
          arrows->SetPosition(0.0f, MainMenuCursorPosY[_row], SPRITE_ALL);
          arrows->SetDraw(1, SPRITE_ALL);
          for (u32 id : _main_arrow) arrows->SetDraw(1, id);
        }
        _StartArrowBlink(kMainArrows);
        _SetStep(1);
      } else if (_row == 4) {
        // Keeps a copy of the button assignment and the lock-on mode as they were before the
        // button page opens.
        for (int a = 0; a < OPTM_ACTIONS; ++a) _saved_keys[a] = GetConfigBtn(static_cast<u8>(a));
        _saved_lock = GetLockOnMode();
        _SetPhase(OPTM_PHASE_BUTTON_IN);
      } else if (_row == 5) {
        _SetPhase(OPTM_PHASE_POSITION);
      } else if (_row == 6) {
        _SetPhase(OPTM_PHASE_COLOUR);
      } else {
        _WriteSettings();
        _SetPhase(OPTM_PHASE_EXIT);
      }
      break;
    }
    case 1: {
      if (CheckUserStatus(OPTM_BUSY)) break;
      const int ok = CheckPadOK_Game(0), cancel = ok ? 0 : CheckPadCancel_Game(0);
      // OK and cancel both close the editing and keep the choice as it stands; they differ in
      // sound alone.
      if (ok || cancel) {
        SoundRequest(ok ? SE_DECIDE : SE_CANCEL, 127, 0);
        _StartCursorBlink();
        _Show({kCursor}, 1);
        if (items) items->SetDraw(0, _main_plate);
        _Show({kMainArrows}, 0);
        _ChangeSelectItem(-1);
        _SetStep(0);
        break;
      }
      const int left = CheckPadLeft(0), right = left ? 0 : CheckPadRight(0);
      if (!left && !right) break;
      SoundRequest(SE_VALUE, 127, 0);
      const int n = SelectItemMax[_row];
      _old_choice = _choice[_row];
      // _old_choice is kept for the transition, which needs both cells. With two choices per row,
      // left and right lead to the same value and differ in the direction of the animation.
      _choice[_row] = left ? (_old_choice + n - 1) % n : (_old_choice + 1) % n;
      _StartTransition(MenuItemInformation[SelectItemStartNum[_row] + _old_choice],
                       MenuItemInformation[SelectItemStartNum[_row] + _choice[_row]], left ? -1 : 1, kMainArrows);
      _SetStep(200);
      break;
    }
    case 200:
      // The real cell disappears while the transition sprite stands in for it; the fall-through
      // starts the transition in the same frame.
      if (items) items->SetDraw(0, _main_item[SelectItemStartNum[_row] + _old_choice]);
      [[fallthrough]];
    default:
      if (!_RunTransition()) break;
      if (items) items->SetDraw(1, _main_item[SelectItemStartNum[_row] + _choice[_row]]);
      _ChangeSelectItem(_row);
      if (arrows) {
        for (u32 id : _main_arrow) arrows->SetDraw(1, id);
      }
      ResetUserStatus(OPTM_BUSY);
      _SetStep(1);
      break;
  }
}

void OptionMenu::_WriteSettings() {
  if (_choice[0] == 0) {
    SetSysDatStatus(SYSDAT_SUBTITLE);
  } else {
    ResetSysDatStatus(SYSDAT_SUBTITLE);
  }
  SetVoice(_choice[1] == 0 ? 1 : 0);
  if (_choice[2] == 0) {
    SetSysDatStatus(SYSDAT_VIBRATION);
  } else {
    ResetSysDatStatus(SYSDAT_VIBRATION);
  }
  if (_choice[3] == 0) {
    SetSysDatStatus(SYSDAT_STEREO);
  } else {
    ResetSysDatStatus(SYSDAT_STEREO);
  }
}

void OptionMenu::_Phase_Exit() {
  switch (_step) {
    case 0:
      // True when the choice and IsStereo() disagree: choice 1 while stereo is on, or choice 0
      // while it is off.
      if ((_choice[3] == 1) == (IsStereo() != 0)) SetSoundOutStereoMonoral();
      _counter = 0.0f;
      _length = 10.0f;
      _SetStep(1);
      [[fallthrough]];
    case 1:
      if (_Cover(1, 0.0f, 1.0f)) _IncrementStep();
      break;
    case 2:
      // Polled each frame, with the screen already covered, until the sound has shut down.
      if (SoundEnd() == 0) break;
      _exit_count = 0;
      _IncrementStep();
      break;
    default:
      // Lets the menu live for four more calls before it ends itself.
      if (++_exit_count >= 4) Kill();
      break;
  }
}

u32 OptionMenu::GetHelpId() const {
  switch (_phase) {
    case OPTM_PHASE_MAIN:
    // The exit keeps showing the help of the last row, so the line fades with the cover instead of
    // vanishing at once.
    case OPTM_PHASE_EXIT: return OPTM_HELP_BASE + static_cast<u32>(_row);
    case OPTM_PHASE_BUTTON: {
      // While the lock-on row is being edited, including its value transition, the help describes
      // the current mode instead of the row.
      const bool editing = _step == 1 || (_step >= 200 && _step <= 202);
      if (_row == 6 && editing) return GetLockOnMode() == 1 ? 2000019 : 2000018;
      return Cfg_SystemMessageId(_row);
    }
    case OPTM_PHASE_POSITION: return CheckUserStatus(OPTM_POSITION_SHOWN) ? 2000009 : 0;
    case OPTM_PHASE_COLOUR: return CheckUserStatus(OPTM_COLOUR_SHOWN) ? 2000010 : 0;
    default: return 0;
  }
}

void OptionMenu::Draw() {
  if (_cover.a > 0.0f) {
    VdPolygonVertex corner = {0.0f, 0.0f, -1.0f, {}};
    corner.col.SetColorReal(&_cover);
    EasyDrawPol2DZ(&corner, 640.0f, 448.0f, 250, 0);
  }
  if (CheckUserStatus(OPTM_POSITION_SHOWN | OPTM_COLOUR_SHOWN) && _page_package) {
    if (VdTexture* tex = _page_package->GetTexture(0)) {
      const f32 w = static_cast<f32>(tex->GetWidth(0)), h = static_cast<f32>(tex->GetHeight(0));
      if (w > 0.0f && h > 0.0f) {
        // Shows the top left 640 x 448 texels at one texel per screen unit. A 1024 x 512 texture
        // gives r = 0.625 and b = 0.875. The size test above prevents a division by zero.
        const f32 r = 640.0f / w, b = 448.0f / h;
        TexUV uv[4] = {{0.0f, 0.0f}, {0.0f, b}, {r, 0.0f}, {r, b}};
        VdPolygonVertex corner = {0.0f, 0.0f, -1.0f, {255, 255, 255, 255}};
        EasyDrawTexPol2DZ(&corner, 640.0f, 448.0f, tex, 0, uv, 0, 3, 129);
      }
    }
  }
  const u32 id = GetHelpId();
  if (id == 0) return;
  if (const char* text = GetSotString(id, 'X')) {
    // The text fades against the cover: a cover alpha of 0.25 gives 255 * 0.75, cut to 191. The
    // result goes into the top byte, above a fixed light grey.
    const u32 alpha = static_cast<u32>(static_cast<int>(255.0f * (1.0f - _cover.a))) & 0xFF;
    PrintSimpleTextLine(text, 80.0f, 345.0f, static_cast<int>(alpha << 24 | 192u << 16 | 192u << 8 | 192u));
  }
}
