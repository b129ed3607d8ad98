// The system message window: loading its picture archive, opening a message, waiting for OK or a
// yes/no choice, the animated close and the text line.
#include "game/frontend/sys_msg_window.h"

#include "game/comp_file.h"
#include "game/file_access.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/game_system.h"
#include "game/sequence/translate.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_refusal.h"
#include "tl/tl_model_data.h"

namespace {
// Shows one message at a time and turns the player's pad input into an answer that outlives the
// window object. Main runs one phase per call: pictures are loaded and unpacked, the sprites are
// set up for the kind of message, the pad is read, and a close fades everything out and stores the
// answer in a variable shared by the whole program. The request methods draw nothing themselves;
// they set the phase, step and status bits that the next Main acts on. Draw takes the text from
// the same word that selected the kind, so it works without any sprite.
constexpr u32 kTag = 0x5359534D;  // "SYSM"
constexpr f32 kCloseFrames = 15.0f;
constexpr f32 kFadeFrames = 10.0f;  // the window's own fade; a question's buttons take all 15
constexpr int kDestroyCalls = 4;
constexpr s16 kSeOk = 4;
constexpr s16 kSeCursor = 0;
constexpr VdColor kWhite = {255, 255, 255, 255};
// Alpha comes first and stays at 255, so the fade darkens the buttons to about half without making
// them translucent.
constexpr VdColor kButtonTarget = {255, 127, 127, 127};
constexpr u32 kButtonFadeFrames = 30;
constexpr int kButtonFadeCurve = 3;
constexpr int kWindowBlend = 3;
constexpr int kButtonBlend = 4;
constexpr u8 kCoverSort = 250;
constexpr u8 kTextGrey = 192;
constexpr f32 kTextInset = 16.0f;

// Cell rows of the window sprite and of the button sprite.
enum { kFrame = 0, kPromptQuestion = 1, kPromptNotice = 2, kYesLabel = 3, kNoLabel = 4 };
// These index _button_cell, not the table: their pictures are rows 5 and 6 of CellInformation,
// placed exactly over the yes and no labels but at depth -2.5 instead of -3.
enum { kYesLight = 0, kNoLight = 1 };

// There is one answer for all windows. A new message request resets it, and it stays readable
// after the window is destroyed.
u32 g_result = SYSMSG_NO_ANSWER;

constexpr TexpCell Cell(f32 x, f32 y, f32 z, f32 w, f32 h, u16 u, u16 v) {
  return {{x, y, z, {255, 255, 255, 255}}, w, h, 0, 0, u, v, static_cast<u16>(w), static_cast<u16>(h)};
}
}  // namespace

// The order is fixed by its users: rows 0 to 4 follow the window's cell enum, rows 5 and 6 are the
// button lights, and row 0 also positions the text in Draw.
const TexpCell CellInformation[SYSMSG_CELL_NUM] = {
    Cell(64, 164, -5.0f, 512, 192, 0, 64),   Cell(504, 408, -4.0f, 120, 24, 0, 0),
    Cell(504, 408, -4.0f, 120, 24, 0, 24),   Cell(248, 308, -3.0f, 56, 32, 128, 0),
    Cell(344, 308, -3.0f, 48, 32, 224, 0),   Cell(248, 308, -2.5f, 56, 32, 288, 0),
    Cell(344, 308, -2.5f, 48, 32, 384, 0),
};

u32 GetSysMsgResult() { return g_result; }
void _ClearSysMsgResult() { g_result = SYSMSG_NO_ANSWER; }

u8 SysMsgLanguageLetter(u8 hard_language) {
  static constexpr char kLetters[] = "JEFIGS";
  // The size minus one leaves out the terminating zero, so 0 gives 'J', 5 gives 'S', and 6 or more
  // falls back to 'E'.
  return hard_language < sizeof kLetters - 1 ? static_cast<u8>(kLetters[hard_language]) : 'E';
}

SysMsgWindow::SysMsgWindow(TlTask* parent) : TlTask(parent) {
  SetTag(kTag);
  ResetReady();
}

SysMsgWindow::~SysMsgWindow() {
  for (DrawEasySprite* s : {_window, _button}) {
    if (s == nullptr) continue;
    s->SetDraw(0, SPRITE_ALL);
    s->Kill();
  }
  // The package was loaded from _tlx and the reader was built over _image, so each is deleted
  // before the block beneath it is freed.
  delete _package;
  if (_tlx) FreeHeap(&_tlx);
  delete _reader;
  // Only an image that _Prepare requested itself is freed; one that was already set belongs to
  // whoever supplied it.
  if (CheckUserStatus(SYSMSG_OWN_IMAGE) && _image) FreeHeap(&_image);
}

// The low 16 bits of the word choose the text and its flag bits choose the kind. The phase is
// overwritten whatever it was, so preparation has to be finished before a request.
void SysMsgWindow::SetMessageRequest(u32 word) {
  SetUserStatus(SYSMSG_BUSY);
  _word = word;
  ++_requests;
  _phase = SYSMSG_PHASE_OPEN;
  // A finished close leaves _step at 2, and _Wait ignores the pad unless it is 0, so without this
  // reset the next message could not be answered.
  _step = 0;
  g_result = SYSMSG_NO_ANSWER;
}

void SysMsgWindow::HideMessageRequest(int animate) {
  SetUserStatus(SYSMSG_BUSY);
  _phase = SYSMSG_PHASE_CLOSE;
  // Step 2 goes straight to the final part of _Close, which still stores an answer: hiding a
  // question this way reports the choice the cursor is on.
  _step = animate ? 0 : 2;
}

// The first call only stops drawing. With the count starting at zero, the calls after it raise it
// to 1, 2 and 3, so the fourth call is the first to return 1.
int SysMsgWindow::QueryDestroy() {
  if (_destroy_state == 0) {
    _destroy_state = 1;
    StopDraw();
    StopDrawChild();
    return 0;
  }
  return ++_destroy_count >= kDestroyCalls - 1 ? 1 : 0;
}

void SysMsgWindow::Main() {
  if (_window) _window->SetFrameRate(_frame_step);
  if (_button) _button->SetFrameRate(_frame_step);
  switch (_phase) {
    case SYSMSG_PHASE_PREPARE: _Prepare(); break;
    case SYSMSG_PHASE_OPEN: _Open(); break;
    case SYSMSG_PHASE_WAIT: _Wait(); break;
    case SYSMSG_PHASE_CLOSE: _Close(); break;
    default: break;
  }
}

void SysMsgWindow::_Prepare() {
  switch (_step) {
    case 0:
      if (_image == nullptr) {
        FileLoadRequest("/data", "sysmes.bda", &_image);
        SetUserStatus(SYSMSG_OWN_IMAGE);
      }
      _step = 1;
      break;
    case 1:
      // _image is not touched until no file load remains outstanding.
      if (RemainFileLoadCheck() != 0) break;
      _MakeSprites();
      _step = 2;
      break;
    default:
      // Reached one call after _MakeSprites whether or not it produced sprites, so failed pictures
      // do not keep the window from becoming ready.
      SetReady();
      _phase = SYSMSG_PHASE_IDLE;
      break;
  }
}

// A window whose pictures cannot be had goes on without them: text and answers still work.
void SysMsgWindow::_MakeSprites() {
  if (_image == nullptr) {
    KdErrorPrint("system message window: no picture archive sysmes.bda.\n");
    return;
  }
  _reader = new CompFile(_image, "sysmes.bda");
  // The null test has to come before the container check. Returning here leaves both sprites
  // unmade, which is why their users test the pointers first.
  if (_reader->GetFile(&_tlx, "sysmes.tlx", 1) == 0 || _tlx == nullptr || !CheckContainerHeapImage(_tlx)) {
    KdErrorPrint("system message window: no pictures sysmes.tlx.\n");
    return;
  }
  _package = new TlMultiModelData;
  VdTexture* texture = nullptr;
  {
    const KdRefusalFile file("sysmes.tlx");
    if (_package->Load(_tlx)) texture = _package->GetTexture(0);
  }
  if (texture == nullptr) {
    KdErrorPrint("system message window: sysmes.tlx holds no texture.\n");
    return;
  }
  _window = new DrawEasySprite(this, texture);
  // The numbers AddCell returns are kept because later calls address cells by them, not by table
  // row.
  for (int i = kFrame; i <= kNoLabel; ++i) _window_cell[i] = _window->AddCell(&CellInformation[i], kWindowBlend, 1);
  _window->SetAlphaMode(1);
  _window->SetDraw(0, SPRITE_ALL);
  _button = new DrawEasySprite(this, texture);
  for (int i = 0; i < 2; ++i) _button_cell[i] = _button->AddCell(&CellInformation[5 + i], kButtonBlend, 1);
  _button->SetAlphaMode(1);
  _button->SetDraw(0, SPRITE_ALL);
}

void SysMsgWindow::_StartButtonFade() {
  if (_button) _button->SetColorFade(kButtonTarget, kButtonFadeFrames, kButtonFadeCurve, 1);
}

void SysMsgWindow::_ShowChoice() {
  const bool yes = CheckUserStatus(SYSMSG_ON_YES) != 0;
  if (!_button) return;
  _button->SetDraw(yes, _button_cell[kYesLight]);
  _button->SetDraw(!yes, _button_cell[kNoLight]);
}

void SysMsgWindow::_Open() {
  // Per kind: question prompt, notice prompt, yes/no labels and the button sprite shown.
  struct Look {
    bool question_prompt, notice_prompt, labels, buttons;
  };
  // A word with both flags counts as a notice. With neither, the frame shows alone and _Wait takes
  // no input, so the message stays until a hide request.
  const bool notice = _word & SYSMSG_NOTICE;
  const bool question = !notice && (_word & SYSMSG_QUESTION);
  const Look look = notice ? Look{false, true, false, false} : question ? Look{true, false, true, true}
                                                                        : Look{false, false, false, false};
  if (_window) {
    _window->SetDraw(1, SPRITE_ALL);
    // An animated close leaves the window's cells darkened and does not restore them, so white is
    // put back here.
    _window->SetColor(kWhite, SPRITE_ALL);
    _window->SetDraw(look.question_prompt, _window_cell[kPromptQuestion]);
    _window->SetDraw(look.notice_prompt, _window_cell[kPromptNotice]);
    _window->SetDraw(look.labels, _window_cell[kYesLabel]);
    _window->SetDraw(look.labels, _window_cell[kNoLabel]);
  }
  if (_button) _button->SetDraw(look.buttons, SPRITE_ALL);
  if (notice) {
    SetUserStatus(SYSMSG_WAIT_OK);
    ResetUserStatus(SYSMSG_IS_QUESTION);
  } else if (question) {
    SetUserStatus(SYSMSG_WAIT_OK | SYSMSG_IS_QUESTION);
    _StartButtonFade();
    if (_button) {
      // The close stretches the chosen light, so both lights return to normal size before they are
      // shown again.
      _button->SetScale(1.0f, 1.0f, _button_cell[kYesLight]);
      _button->SetScale(1.0f, 1.0f, _button_cell[kNoLight]);
    }
    _word & SYSMSG_CURSOR_YES ? SetUserStatus(SYSMSG_ON_YES) : ResetUserStatus(SYSMSG_ON_YES);
    // SPRITE_ALL above switched both lights on; this leaves only the chosen one.
    _ShowChoice();
  } else {
    ResetUserStatus(SYSMSG_WAIT_OK | SYSMSG_IS_QUESTION);
  }
  SetUserStatus(SYSMSG_VISIBLE);
  ResetUserStatus(SYSMSG_BUSY);
  _phase = SYSMSG_PHASE_WAIT;
}

void SysMsgWindow::_Wait() {
  if (_step != 0 || CheckUserStatus(SYSMSG_CLOSING)) return;
  if (!CheckUserStatus(SYSMSG_WAIT_OK | SYSMSG_IS_QUESTION)) return;
  if (CheckPadOK_Game(0)) {
    SoundRequest(kSeOk, 127, 0);
    SetUserStatus(SYSMSG_CLOSING);
    if (_button) _button->ResetColorFade();
    // The guard at the top ensures _step is 0 here, so the close starts with its animation.
    _phase = SYSMSG_PHASE_CLOSE;
    return;
  }
  // With two choices, left and right do the same thing: either flips the cursor. OK is tested
  // first and wins when both are pressed in one call.
  if (CheckUserStatus(SYSMSG_IS_QUESTION) && (CheckPadLeft(0) || CheckPadRight(0))) {
    SoundRequest(kSeCursor, 127, 0);
    _StartButtonFade();
    CheckUserStatus(SYSMSG_ON_YES) ? ResetUserStatus(SYSMSG_ON_YES) : SetUserStatus(SYSMSG_ON_YES);
    _ShowChoice();
  }
}

void SysMsgWindow::_Close() {
  const bool question = CheckUserStatus(SYSMSG_IS_QUESTION) != 0;
  switch (_step) {
    case 0:
      _close_counter = 0.0f;
      _close_length = kCloseFrames;
      _step = 1;
      break;
    case 1: {
      _close_counter += _frame_step;
      // At a frame step of 1, a question animates for counts 1 to 15 and leaves at 16, while other
      // messages leave at 11.
      if (_close_counter > (question ? _close_length : kFadeFrames)) {
        _step = 2;
        break;
      }
      const int c = _close_counter <= kFadeFrames
                        ? static_cast<int>(CalculateTranslateRate(0, 255.0f, 0.0f, _close_counter / kFadeFrames))
                        : 0;
      const u8 grey = static_cast<u8>(c);
      if (_window) _window->SetColor({255, grey, grey, grey}, SPRITE_ALL);
      // The cover is the reverse of the window's grey: at c = 51 it is 0.8 opaque, and Draw gives
      // the text the remaining 0.2.
      _cover.a = 1.0f - c / 255.0f;
      if (question && _button) {
        const f32 t = _close_counter / _close_length;
        const u8 alpha = static_cast<u8>(static_cast<int>(CalculateTranslateRate(0, 255.0f, 0.0f, t)));
        _button->SetColor({alpha, 255, 255, 255}, SPRITE_ALL);
        const u32 chosen = _button_cell[CheckUserStatus(SYSMSG_ON_YES) ? kYesLight : kNoLight];
        // Only the chosen light widens, up to twice its width, while both fade.
        _button->SetScale(CalculateTranslateRate(0, 1.0f, 2.0f, t), 1.0f, chosen);
      }
      break;
    }
    default:
      // A hide without animation arrives here directly, so this step clears the cover and hides
      // both sprites without relying on the fade.
      _cover.a = 0.0f;
      if (_window) _window->SetDraw(0, SPRITE_ALL);
      if (_button) {
        _button->SetDraw(0, SPRITE_ALL);
        _button->SetColor(kWhite, SPRITE_ALL);
      }
      ResetUserStatus(SYSMSG_CLOSING | SYSMSG_VISIBLE);
      // A question also carries SYSMSG_WAIT_OK, so it has to be tested first or it would be
      // reported as merely confirmed. A message of neither kind leaves the result unchanged.
      if (question) {
        g_result = CheckUserStatus(SYSMSG_ON_YES) ? SYSMSG_YES : SYSMSG_NO;
      } else if (CheckUserStatus(SYSMSG_WAIT_OK)) {
        g_result = SYSMSG_CONFIRMED;
      }
      ResetUserStatus(SYSMSG_BUSY);
      _phase = SYSMSG_PHASE_IDLE;
      break;
  }
}

const char* SysMsgWindow::GetText() const {
  const u8 letter = CheckUserStatus(SYSMSG_HARD_LANGUAGE) ? SysMsgLanguageLetter(GetHardLanguage()) : 'X';
  return GetSotString(SYSMSG_TEXT_BASE + (_word & 0xFFFF), letter);
}

void SysMsgWindow::Draw() {
  if (_cover.a > 0.0f) {
    VdPolygonVertex corner = {0.0f, 0.0f, -1.0f, {}};
    corner.col.SetColorReal(&_cover);
    EasyDrawPol2DZ(&corner, 640.0f, 448.0f, kCoverSort, 0);
  }
  if (!CheckUserStatus(SYSMSG_VISIBLE)) return;
  // The colour is packed with alpha in the top byte: with no cover, alpha is 255 and the text
  // colour is 0xFFC0C0C0.
  const u32 alpha = static_cast<u32>(static_cast<int>((1.0f - _cover.a) * 255.0f)) & 0xFF;
  const int colour = static_cast<int>(alpha << 24 | kTextGrey << 16 | kTextGrey << 8 | kTextGrey);
  if (const char* text = GetText()) {
    PrintSimpleTextLine(text, kTextInset + CellInformation[kFrame].vertex.x,
                        kTextInset + CellInformation[kFrame].vertex.y, colour);
  }
}
