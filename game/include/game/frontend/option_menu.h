// The options screen: eight rows (subtitles, voice, vibration, sound output, the button page, the
// screen position page, the colour picture page and exit) built from sprite cells, written into
// the system data only through the exit row; the button page writes its codes at once.
#pragma once
#include "game/frontend/easy_sprite.h"

class CompFile;
class TlMultiModelData;

// Phases of the menu.
enum : u32 {
  OPTM_PHASE_PREPARE = 0,
  OPTM_PHASE_MAIN_IN = 0x1000,
  OPTM_PHASE_MAIN = 0x2000,
  OPTM_PHASE_BUTTON_IN = 0x3000,
  OPTM_PHASE_BUTTON = 0x4000,
  OPTM_PHASE_POSITION = 0x5000,
  OPTM_PHASE_COLOUR = 0x6000,
  OPTM_PHASE_EXIT = 0x9000,
};

// User status bits of the menu.
enum : u16 { OPTM_BUSY = 0x02, OPTM_POSITION_SHOWN = 0x08, OPTM_COLOUR_SHOWN = 0x10 };

inline constexpr int OPTM_MAIN_ROWS = 8;
inline constexpr int OPTM_SETTING_ROWS = 4;
inline constexpr int OPTM_BUTTON_ROWS = 11;
inline constexpr int OPTM_ACTIONS = 8;
inline constexpr u32 OPTM_HELP_BASE = 2000001;

// Layout tables (texel rectangles on the atlas of "option.tlx", see option_layout.cpp).
extern const TexpCell BackGroundInformation[2];
extern const TexpCell SelCursorInformation[1];
extern const TexpCell MainTitleInformation[2];
extern const TexpCell LineLeftInformation[7];
extern const TexpCell SubLineLeftInformation[10];
extern const TexpCell LineRightInformation[2];
extern const TexpCell CurrentBackInformation[4];
extern const TexpCell MenuItemInformation[16];
extern const TexpCell ConfigItemInformation[23];
extern const u8 SelectItemMax[OPTM_SETTING_ROWS];
extern const u8 SelectItemStartNum[OPTM_SETTING_ROWS];
extern const f32 MainMenuCursorPosY[OPTM_MAIN_ROWS];
extern const f32 ConfigMenuCursorPosY[OPTM_BUTTON_ROWS];

// The help message id of a button-page row.
u32 Cfg_SystemMessageId(int row);
// The action code of a button-page row (rows 0-5 and 7-8); 0 for the lock-on and command rows.
u8 _Filter_GetConfigBtn(int row);
void _Filter_SetConfigBtn(int row, u8 code);

class OptionMenu : public TlTask {
 public:
  explicit OptionMenu(TlTask* parent);
  ~OptionMenu() override;
  OptionMenu(const OptionMenu&) = delete;
  OptionMenu& operator=(const OptionMenu&) = delete;

  void Main() override;
  void Draw() override;
  int QueryDestroy() override;

  void SetFadeColor(f32 r, f32 g, f32 b) {
    _cover.r = r;
    _cover.g = g;
    _cover.b = b;
  }
  void SetFadeRate(f32 a) { _cover.a = a; }

  u32 GetPhase() const { return _phase; }
  u32 GetStep() const { return _step; }
  int GetRow() const { return _row; }
  int GetChoice(int row) const { return _choice[row]; }
  const VdColorReal& GetCover() const { return _cover; }
  // The help line's message id now, 0 for none.
  u32 GetHelpId() const;
  // The picture page's package, while one is loaded.
  TlMultiModelData* GetPagePackage() const { return _page_package; }
  DrawEasySprite* GetMainItems() const { return _sprite[kMainItems]; }
  DrawEasySprite* GetButtonItems() const { return _sprite[kButtonItems]; }
  u32 GetMainItemCell(int i) const { return _main_item[i]; }
  u32 GetButtonValueCell(int row) const { return _button_value[row]; }

 private:
  enum Sprite {
    kBackground, kTitle, kCursor, kTransition, kMainArrows, kButtonArrows, kLeftBars, kButtonBars,
    kRightBars, kMainItems, kButtonItems, kSpriteNum
  };
  // Failures reported once each.
  enum : u32 { kNoArchive = 1, kNoPictures = 2, kNoTexture = 4, kNoBank = 8, kNoPosition = 16, kNoColour = 32 };
  void _SetPhase(u32 phase) {
    _phase = phase;
    _step = 0;
  }
  void _SetStep(u32 step) { _step = step; }
  void _IncrementStep() { ++_step; }
  // Counter += frame step; 1 once it reached the length (counter then the length).
  bool _Advance();
  f32 _Rate() const { return _counter / _length; }
  void _Show(std::initializer_list<Sprite> which, int on);
  // The cover opacity moved from `from` to `to` on the curve over the phase length; 1 at its end.
  bool _Cover(int curve, f32 from, f32 to);
  // The background brightening over 4 frames; 1 at its end (white).
  bool _BackgroundIn();
  // The bars growing and the items sliding in over 6 frames; 1 at its end (title then shown).
  bool _BarsIn(Sprite bars, Sprite items);
  // The title settling from scale 1.2 and alpha 0 over 4 frames; 1 at its end.
  bool _TitleIn();
  // The bars scaled to 0 and the items moved out, ready for _BarsIn.
  void _BarsOut(Sprite bars, Sprite items);
  void _RefillTitle(int page);
  // Busy, the row's label lit as the highlight, the cursor blink stopped: the decide animation.
  void _StartDecide(DrawEasySprite* items, const TexpCell& label, u32 highlight);
  // Up or down with wrap over the rows (SE and cursor blink); 1 when the row moved.
  bool _MoveRow(int rows);

  void _Phase_Prepare();
  void _Phase_MainMenuIn();
  void _Phase_MainMenu();
  void _Phase_Exit();
  void _Phase_ButtonConfigMenuIn();
  void _Phase_ButtonConfig();
  void _Phase_ScreenPosition();
  void _ButtonDecideEnd();
  void _ButtonEditInput();
  void _ButtonStepValue(int dir);

  void _MakeSprites();
  void _ChangeSelectItem(int highlight);
  void _ColourRowLabels(DrawEasySprite* s, const u32* labels, int rows);
  void _StartCursorBlink();
  void _StartArrowBlink(Sprite arrows);
  void _StopDrawAll();
  void _WriteSettings();
  // The stretch of the cursor and the highlight over the decide animation; 1 at its end.
  bool _DecideAnimation(f32 stretch, DrawEasySprite* items, u32 highlight);
  // The value cell of a button row filled with its current record.
  void _RefreshButtonValue(int row);
  const TexpCell* _ButtonValueRecord(int row, int value, TexpCell* out) const;
  void _StartTransition(const TexpCell& out_cell, const TexpCell& in_cell, int dir, Sprite arrows);
  bool _RunTransition();
  void _LoadPagePicture();
  void _FreePagePicture();
  void _ReportOnce(u32 bit, const char* text);

  u32 _phase = OPTM_PHASE_PREPARE;
  u32 _step = 0;
  int _exit_count = 0;
  int _destroy_state = 0;
  int _destroy_count = 0;
  s32 _bank_request = -1;
  void* _bank = nullptr;
  f32 _frame_step = 1.0f;
  VdColorReal _cover = {0.0f, 0.0f, 0.0f, 0.0f};
  void* _archive = nullptr;
  void* _tlx = nullptr;
  void* _page_image = nullptr;
  TlMultiModelData* _package = nullptr;
  TlMultiModelData* _page_package = nullptr;
  CompFile* _reader = nullptr;
  f32 _counter = 0.0f;
  f32 _length = 0.0f;
  DrawEasySprite* _sprite[kSpriteNum] = {};
  u32 _main_arrow[2] = {};
  u32 _button_arrow[2] = {};
  u32 _main_item[16] = {};
  u32 _button_label[OPTM_BUTTON_ROWS] = {};
  u32 _button_value[9] = {};
  u32 _transition[2] = {};
  u32 _main_highlight = 0, _button_highlight = 0;
  u32 _main_plate = 0, _button_plate = 0;
  u32 _cursor_cell = 0;
  int _row = 0;
  int _old_choice = 0;
  int _old_value = 0;
  s8 _saved_h = 0, _saved_v = 0;
  int _choice[OPTM_SETTING_ROWS] = {};
  u8 _saved_keys[OPTM_ACTIONS] = {};
  u8 _saved_lock = 0;
  u32 _reported = 0;  // failures already reported
};
