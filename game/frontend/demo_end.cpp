// The end-of-demo screen, in its boot form (the rating notice, held for a while) and its end form
// (the end picture, until a button): one full-screen picture between fades from and to black.
#include "game/file_access.h"
#include "game/frontend/top_screens.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "kaldo/kd_refusal.h"
#include "tl/tl_model_data.h"

namespace {

constexpr char kFolder[] = "/data";
constexpr char kBootPicture[] = "rating.tlx";
constexpr char kEndPicture[] = "demoend.tlx";
constexpr u8 kBootForm = 1;
constexpr s32 kKeptFile = -2;  // the request's answer for a file the file service keeps
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;
constexpr f32 kPictureZ = -10.0f;
constexpr int kBlendMode = 3;
constexpr u8 kPictureSort = 129;

}  // namespace

TexBoard _demoend_board = {0, 0, 0, 1024, 512, 0, 0, 0, 0, 0, 640, 480};

DemoEnd::DemoEnd(TlTask* parent, u8 form) : TlTask(parent), _parent(parent), _form(form) {}

DemoEnd::~DemoEnd() {
  delete _package;
  _package = nullptr;
  // Deleted by its parent during the load: the file service must not write into it afterwards,
  // and the block it was filling goes with the request.
  if (_mode == DEMO_END_LOADING && _request >= 0 && AbortFileLoadRequest(&_file)) _file = nullptr;
  // A kept file belongs to the file service.
  if (_file && _request != kKeptFile) FreeHeap(&_file);
}

int DemoEnd::QueryDestroy() {
  return _mode != DEMO_END_LOADING || _request < 0 || CheckFileLoadEnd(static_cast<u32>(_request)) ? 1 : 0;
}

const char* DemoEnd::_FileName() const { return _form == kBootForm ? kBootPicture : kEndPicture; }

void DemoEnd::Main() {
  switch (_mode) {
    case DEMO_END_REQUEST:
      _request = FileLoadRequest(kFolder, _FileName(), &_file);
      _mode = DEMO_END_LOADING;
      break;
    case DEMO_END_LOADING:
      // A refused request (-1) has nothing to wait for, a kept file (-2) is there already.
      if (_request < 0 || CheckFileLoadEnd(static_cast<u32>(_request))) _mode = DEMO_END_SET_UP;
      break;
    case DEMO_END_SET_UP:
      _SetUp();
      break;
    case DEMO_END_FADE_IN:
      if (_CheckScreenFadeEnd()) _mode = DEMO_END_SHOW;
      break;
    case DEMO_END_SHOW: {
      bool go_on;
      if (_form == kBootForm) {
        if (_hold > 0) --_hold;
        go_on = _hold == 0;
      } else {
        go_on = CheckPadAnyButton(0) != 0;
      }
      if (go_on) {
        _CreateScreenFade(1, kDemoEndFadeFrames);
        _mode = DEMO_END_FADE_OUT;
      }
      break;
    }
    case DEMO_END_FADE_OUT:
      if (_CheckScreenFadeEnd()) _mode = DEMO_END_KILL;
      break;
    case DEMO_END_KILL:
      Kill();
      break;
    default:
      break;
  }
}

void DemoEnd::_SetUp() {
  // A failed load ends with a null image (the file service has reported it): the screen runs its
  // course without the picture. The package reads only what its container declares, so the
  // container must lie inside the file.
  // A package the loader refuses is named and dropped: the screen shows no picture. So is a package
  // of another kind (a character's, an area's, one without the texture 0 the picture is drawn from).
  if (_file && CheckContainerHeapImage(_file)) {
    _package = new TlMultiModelData;
    const KdRefusalFile file(_FileName());
    if (!_package->Load(_file)) {
      delete _package;
      _package = nullptr;
      FileRefusedPrint(_FileName());
    } else if (const char* fault = PicturePackageFault(*_package)) {
      delete _package;
      _package = nullptr;
      KdRefusalPrint("%s.", fault);
    }
  } else if (_file) {
    FileRefusedPrint(_FileName());
  }
  _CreateScreenFade(0, kDemoEndFadeFrames);
  _mode = DEMO_END_FADE_IN;
}

void DemoEnd::_CreateScreenFade(u8 mode, s16 frames) {
  if (_fade_id && Search(_fade_id, this)) _fade->Kill();
  VdColor black{0, 0, 0, 0};
  _fade = new ScreenFade(this, mode, frames, &black);
  _fade_id = _fade->GetId();
}

bool DemoEnd::_CheckScreenFadeEnd() { return !Search(_fade_id, this) || _fade->GetOut(); }

void DemoEnd::Draw() {
  if (!_package || (_mode != DEMO_END_FADE_IN && _mode != DEMO_END_SHOW && _mode != DEMO_END_FADE_OUT)) return;
  EasyDrawTexBoard(&_demoend_board, _package->GetTexture(0), kOpaqueWhite, kPictureZ, 0, kBlendMode, kPictureSort);
}
