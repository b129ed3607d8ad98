// The boot logos: the resident archive, the background decode of the logo package and the four
// logo screens with their fades.
#include "game/logo_disp.h"

#include "game/comp_file.h"
#include "game/file_access.h"
#include "game/frontend/title_plate.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/stage/stage_info.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_refusal.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_camera.h"

namespace {

// Fills one board row. The texture size is the same for all four, so a row gives only its place
// (x, y) and its cut-out (u, v, w, h).
constexpr TexBoard Logo(u16 x, u16 y, u16 u, u16 v, u16 w, u16 h) {
  return {0, 0, 0, kLogoTextureWidth, kLogoTextureHeight, 0, x, y, u, v, w, h};
}

}  // namespace

TexBoard _logos_board[LOGO_BOARDS] = {
    Logo(177, 140, 0, 0, 288, 160),    // maker
    Logo(82, 40, 320, 0, 480, 368),    // ADX
    Logo(188, 96, 0, 168, 264, 264),   // studio
    Logo(0, 152, 384, 368, 640, 144),  // notice
};

// Board to show at each step of _logo. The screens run in the order maker, studio, ADX, notice,
// while _logos_board keeps studio and ADX the other way round, so step 1 picks board 2.
const u8 kLogoBoardOfLogo[LOGO_BOARDS] = {0, 2, 1, 3};

LogoDisp::LogoDisp(TlTask* parent) : TlTask(parent), _parent(parent) {}

// The plate goes before the package because it draws with a texture taken from it.
LogoDisp::~LogoDisp() {
  _KillPlate();
  delete _package;
  _package = nullptr;
  // A decode still queued keeps its archive reader and the slot it writes to.
  if (_buffer && !CheckBackGroundDecodeComplete(_decode_id)) return;
  delete _comp;
  if (_buffer) {
    // _buffer is a slot allocated on its own: first the unpacked block it points to is freed, then
    // the slot.
    if (*_buffer) FreeHeap(_buffer);
    delete _buffer;
  }
}

// Runs one mode per call. ENTRY goes straight to DECODE when the stationed archive is already
// there, otherwise through LOAD; then come SET_UP, START, SHOW, END and KILL. Waiting modes break
// without changing _mode and are tried again on the next call.
void LogoDisp::Main() {
  switch (_mode) {
    case LOGO_MODE_ENTRY:
      if (LoadStationedData(&_request_id, &_image) == 0) {
        _DataDecode();
        _mode = LOGO_MODE_DECODE;
      } else {
        _mode = LOGO_MODE_LOAD;
      }
      PreLoadCasheData(nullptr);
      break;
    case LOGO_MODE_LOAD:
      if (!CheckFileLoadEnd(_request_id)) break;
      // A failed request ends with a null image: nothing to keep or decode.
      if (!_image) {
        _Fail("system.bda");
        break;
      }
      SetStationedData(_image);
      _DataDecode();
      _mode = LOGO_MODE_DECODE;
      break;
    case LOGO_MODE_DECODE:
      if (!CheckBackGroundDecodeComplete(_decode_id)) break;
      // The size must be read before the reader is deleted; _SetUp needs it to check the
      // container.
      _buffer_size = _comp->GetOriginalSize(kLogoArchiveEntry);
      delete _comp;
      _comp = nullptr;
      _mode = LOGO_MODE_SET_UP;
      break;
    case LOGO_MODE_SET_UP:
      _SetUp();
      break;
    case LOGO_MODE_START:
      _mode = LOGO_MODE_SHOW;
      break;
    case LOGO_MODE_SHOW:
      _LogoStep();
      break;
    case LOGO_MODE_END:
      _mode = LOGO_MODE_KILL;
      break;
    case LOGO_MODE_KILL:
      Kill();
      break;
    default:
      break;
  }
}

void LogoDisp::_DataDecode() {
  _comp = new CompFile(_image, COMP_STATIONED_ARCHIVE);
  // The decoder writes its result through this slot. As a separate allocation it can outlive the
  // task when the destructor leaves a queued decode behind.
  if (!_buffer) _buffer = new void*{};
  _decode_word = 0;
  _decode_id = EntryBGDecode(_comp, kLogoArchiveEntry, _buffer);
}

void LogoDisp::_Fail(const char* what) {
  KdErrorPrint("logos not shown: %s unreadable.\n", what);
  // END leads on to KILL, so a failed load or decode ends the task instead of leaving it waiting.
  _mode = LOGO_MODE_END;
}

void LogoDisp::_SetUp() {
  // The decoder ends a failed decode with a null buffer; the package reads only what its
  // container declares, so the container must lie inside the unpacked entry.
  void* image = _buffer ? *_buffer : nullptr;
  if (!image || !CheckContainerImage(image, _buffer_size)) {
    _Fail("logo package");
    return;
  }
  _package = new TlMultiModelData;
  const KdRefusalFile file(COMP_STATIONED_ARCHIVE);
  _package->Load(image);
  _logo = LOGO_MAKER;
  _phase = LOGO_PHASE_CREATE;
  if (VdCamera* camera = GetGameCamera()) {
    const KdPoint eye{0.0f, 0.0f, 50.0f, 1.0f};
    const KdPoint origin{0.0f, 0.0f, 0.0f, 1.0f};
    camera->SetLookAt(&eye, &origin);
  }
  _mode = LOGO_MODE_START;
}

void LogoDisp::_NewFade(u8 mode) {
  // A fade may already be gone, so its id is searched among this task's children before the
  // pointer is used.
  if (_fade_id && Search(_fade_id, this)) _fade->Kill();
  VdColor black{0, 0, 0, 0};
  _fade = new ScreenFade(this, mode, kLogoFadeFrames, &black);
  _fade_id = _fade->GetId();
}

// A fade that no longer exists counts as ended; the search comes first so that _fade is not
// touched then.
bool LogoDisp::_FadeEnded() { return !Search(_fade_id, this) || _fade->GetOut(); }

void LogoDisp::_KillPlate() {
  if (_plate && Search(_plate_id, this)) _plate->Kill();
  _plate = nullptr;
  _plate_id = 0;
}

// Takes each logo through create, fade in, hold and fade out.
void LogoDisp::_LogoStep() {
  const bool notice = _logo == LOGO_NOTICE;
  switch (_phase) {
    case LOGO_PHASE_CREATE:
      _plate = new TitlePlate(this, _package->GetTexture(0), &_logos_board[kLogoBoardOfLogo[_logo]], kLogoPlateZ,
                              kLogoPlateSort);
      _plate_id = _plate->GetId();
      _plate->SetDispMode(TitlePlate::SHOWN);
      _NewFade(0);
      _phase = LOGO_PHASE_FADE_IN;
      break;
    case LOGO_PHASE_FADE_IN:
      if (_FadeEnded()) {
        _hold = notice ? kLogoNoticeHoldFrames : kLogoHoldFrames;
        _phase = LOGO_PHASE_HOLD;
      }
      break;
    case LOGO_PHASE_HOLD:
      // Only the notice can be cut short by the pad, and only while it is held.
      if (notice && CheckPadOK(0)) {
        _NewFade(1);
        _phase = LOGO_PHASE_SKIPPED;
        break;
      }
      // Counts down before testing: a hold of 3 starts the fade-out on the third call in this
      // phase.
      if (_hold > 0) --_hold;
      if (_hold == 0) {
        _NewFade(1);
        _phase = LOGO_PHASE_FADE_OUT;
      }
      break;
    case LOGO_PHASE_FADE_OUT:
    case LOGO_PHASE_SKIPPED:
      if (!_FadeEnded()) break;
      // The plate stays until the fade has ended, so the logo does not vanish during it.
      _KillPlate();
      _phase2 = 0;
      if (notice) {
        _mode = LOGO_MODE_END;
      } else {
        ++_logo;
        _phase = LOGO_PHASE_CREATE;
      }
      break;
    default:
      break;
  }
}
