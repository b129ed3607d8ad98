// The system message window: the dialog box of the memory-card flows, a framed window with one
// line of text that is a progress note, a notice confirmed with OK, or a yes/no question. Its
// answer is read through GetSysMsgResult.
#pragma once
#include "game/frontend/easy_sprite.h"

class CompFile;
class TlMultiModelData;

// Bits of a message word; the low 16 bits are the message number (text id 2000000 + number).
enum : u32 {
  SYSMSG_NOTICE = 0x10000,
  SYSMSG_QUESTION = 0x20000,
  SYSMSG_CURSOR_YES = 0x40000,
};
inline constexpr u32 SYSMSG_TEXT_BASE = 2000000;

// The global answer.
enum : u32 { SYSMSG_NO_ANSWER = 0, SYSMSG_CONFIRMED = 1, SYSMSG_YES = 2, SYSMSG_NO = 3 };

// User status bits of the window.
enum : u16 {
  SYSMSG_OWN_IMAGE = 0x01,
  SYSMSG_WAIT_OK = 0x02,
  SYSMSG_IS_QUESTION = 0x04,
  SYSMSG_CLOSING = 0x08,
  SYSMSG_ON_YES = 0x10,
  SYSMSG_VISIBLE = 0x20,
  SYSMSG_BUSY = 0x40,
  SYSMSG_HARD_LANGUAGE = 0x80,
};

// Phases.
enum : u32 {
  SYSMSG_PHASE_PREPARE = 0,
  SYSMSG_PHASE_OPEN = 4096,
  SYSMSG_PHASE_WAIT = 8192,
  SYSMSG_PHASE_CLOSE = 12288,
  SYSMSG_PHASE_IDLE = 16384,
};

// The seven cells of the window (frame, two prompts, yes and no labels, yes and no highlights).
inline constexpr int SYSMSG_CELL_NUM = 7;
extern const TexpCell CellInformation[SYSMSG_CELL_NUM];

u32 GetSysMsgResult();
void _ClearSysMsgResult();

// The text language letter of a console language code: J E F I G S, 'E' for any other code.
u8 SysMsgLanguageLetter(u8 hard_language);

class SysMsgWindow : public TlTask {
 public:
  explicit SysMsgWindow(TlTask* parent);
  ~SysMsgWindow() override;
  SysMsgWindow(const SysMsgWindow&) = delete;
  SysMsgWindow& operator=(const SysMsgWindow&) = delete;

  void Main() override;
  void Draw() override;
  int QueryDestroy() override;

  void SetMessageRequest(u32 word);
  void HideMessageRequest(int animate);
  u32 CheckFadeBusy() const { return CheckUserStatus(SYSMSG_BUSY); }
  void SetUseHardLanguage() { SetUserStatus(SYSMSG_HARD_LANGUAGE); }
  void SetFadeColor(f32 r, f32 g, f32 b) {
    _cover.r = r;
    _cover.g = g;
    _cover.b = b;
  }
  void SetFadeRate(f32 a) { _cover.a = a; }

  u32 GetPhase() const { return _phase; }
  u32 GetMessage() const { return _word; }
  // Requests taken since construction.
  u32 GetRequestCount() const { return _requests; }
  // The text of the current message in the window's language, or null when the tables lack it.
  const char* GetText() const;
  const VdColorReal& GetCover() const { return _cover; }
  DrawEasySprite* GetWindowSprite() const { return _window; }
  DrawEasySprite* GetButtonSprite() const { return _button; }

 private:
  void _Prepare();
  void _Open();
  void _Wait();
  void _Close();
  void _MakeSprites();
  // Shows one cell of the yes/no highlight and hides the other.
  void _ShowChoice();
  void _StartButtonFade();

  u32 _phase = SYSMSG_PHASE_PREPARE;
  u32 _step = 0;
  int _destroy_state = 0;
  int _destroy_count = 0;
  f32 _frame_step = 1.0f;
  VdColorReal _cover = {0.0f, 0.0f, 0.0f, 0.0f};
  void* _image = nullptr;
  CompFile* _reader = nullptr;
  void* _tlx = nullptr;
  TlMultiModelData* _package = nullptr;
  f32 _close_counter = 0.0f;
  f32 _close_length = 0.0f;
  DrawEasySprite* _window = nullptr;
  u32 _window_cell[5] = {};
  DrawEasySprite* _button = nullptr;
  u32 _button_cell[2] = {};
  u32 _word = 0;
  u32 _requests = 0;
};
