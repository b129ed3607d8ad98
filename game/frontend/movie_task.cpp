// The movie task: plays one movie file full screen under fades, drawing its pictures through a
// texture surface, and reports progress through its status word (bit 31 playing, bit 30 ended).
#include <cstring>

#include "game/frontend/draw2d.h"
#include "game/frontend/vd_player.h"
#include "game/game_access.h"
#include "kaldo/kd_error.h"
#include "veldra/vd_attribute.h"
#include "veldra/vd_env.h"
#include "veldra/vd_primitive.h"

namespace {
// The surface the pictures are loaded into.
constexpr unsigned kSurfaceWidth = 1024;
constexpr unsigned kSurfaceHeight = 512;
constexpr unsigned kSurfaceFormat = 0x2002;
// Creation values of the handle.
constexpr int kCreateFirst = 0x600000;
constexpr int kCreateWidth = 640;
constexpr int kCreateHeight = 448;
constexpr int kCreateFourth = 3;
constexpr s16 kFadeInFrames = 40;
constexpr s16 kFadeOutFrames = 30;
// Added to the volume on each fade-out frame. Integer division drops the remainder, so thirty
// steps can stop a little short of the minimum.
constexpr int kVolumeStep = VD_ADX_VOLUME_MIN / kFadeOutFrames;
// The fade clamps here, one unit above the minimum volume.
constexpr int kVolumeFloor = VD_ADX_VOLUME_MIN + 1;
constexpr f32 kPictureZ = -5.0f;
// Black bars over the picture's edges.
constexpr u8 kBarSort = 136;
constexpr f32 kBarZ = -1.03f;
struct Bar {
  f32 x, y, w, h;
};
constexpr Bar kLetterbox[] = {{-1.0f, 0.0f, 642.0f, 52.0f}, {-1.0f, 367.0f, 642.0f, 100.0f}};
// These cover the outer two columns: -16 + 18 = 2 on the left, and 638 onwards on the right.
constexpr Bar kSides[] = {{-16.0f, -16.0f, 18.0f, 512.0f}, {638.0f, -16.0f, 18.0f, 512.0f}};

template <size_t N>
void DrawBars(const Bar (&bars)[N]) {
  for (const Bar& b : bars) {
    VdPolygonVertex corner{b.x, b.y, kBarZ, {255, 0, 0, 0}};
    EasyDrawPol2DZ(&corner, b.w, b.h, kBarSort, 0);
  }
}
}  // namespace

// Converts to whole hundredths of a second first, then peels off hours, minutes and seconds. Count
// 2000 at unit 30 gives t = 6666, so 0 h, 1 min, 6 s and 66 hundredths. A unit of zero yields all
// zeros instead of a division by zero.
void UsrSfcnt2time(int unit, int count, int* h, int* m, int* s, int* cs) {
  const int t = unit == 0 ? 0 : static_cast<int>(100.0 * (static_cast<double>(count) / unit));
  *h = t / 360000;
  *m = t / 6000 - 60 * *h;
  *s = t / 100 - 3600 * *h - 60 * *m;
  *cs = t % 100;
}

// The user argument is the address of the task's surface pointer, not the surface itself. It is
// read anew for each picture, so it may be registered before the surface exists, and a null
// surface drops the picture.
void loadSfdTextureSCE(void* buffer, unsigned width, unsigned height, void* user) {
  auto* surface = *static_cast<VdTextureSurface**>(user);
  if (surface) surface->LoadSfdImage(buffer, width, height);
}

// Copies the name, including its terminating zero, to the heap, because actSetup() needs it frames
// later when the caller's string may be gone.
movieTask::movieTask(TlTask* parent, const char* file, u8 channel, f32 x_offset, f32 y_offset)
    : TlTask(parent), _x_offset(x_offset), _y_offset(y_offset), _channel(channel) {
  const char* name = file ? file : "";
  const size_t n = std::strlen(name) + 1;
  void* copy = nullptr;
  if (GetHeap(&copy, static_cast<u32>(n), 0) == HEAP_RESULT_DONE) {
    std::memcpy(copy, name, n);
    _file = static_cast<char*>(copy);
  }
  SetGameStatus(GAME_STATUS_MOVIE);
}

// The player goes first, because its picture callback still refers to the surface pointer.
movieTask::~movieTask() {
  delete _player;
  delete _surface;
  if (_file) {
    void* p = _file;
    FreeHeap(&p);
  }
  SetMovieSynchOFF();
  ResetGameStatus(GAME_STATUS_MOVIE);
}

// Command 0 stops the movie, and is refused with 0 outside the waiting and playing states.
// Acceptance sends the task through the normal fade-out, not straight to its end.
int movieTask::SetCmd(s16 cmd) {
  if (cmd != 0 || (_state != STATE_WAIT && _state != STATE_PLAY)) return 0;
  _state = STATE_STOP;
  return 1;
}

void movieTask::actLoad() {
  _player = new VdSfdPlayer;
  _player->setTextureTransFunc(loadSfdTextureSCE, &_surface);
  auto* surface = new VdTextureSurface;
  // The member is set after Create() succeeds, so a non-null _surface is one that can be loaded
  // and drawn.
  if (surface->Create(kSurfaceWidth, kSurfaceHeight, kSurfaceFormat, nullptr, nullptr, 0)) {
    _surface = surface;
  } else {
    // Without a surface the movie still plays; its pictures are neither loaded nor drawn.
    KdErrorPrint("Can't Load Texture.\n");
    delete surface;
  }
  _sub = 0;
  _state = STATE_SETUP;
  _stall = MOVIE_STALL_FRAMES;
  SetMovieSynchON();
}

void movieTask::actSetup() {
  if (!_player->createHandle(kCreateFirst, kCreateWidth, kCreateHeight, kCreateFourth)) {
    // A handle that cannot be had for as long as a stall ends the movie unplayed.
    if (--_stall <= 0) {
      _status |= MOVIE_STATUS_END;
      _state = STATE_STOP;
    }
    return;
  }
  if (_channel) _player->setSoundChannel(_channel);
  _player->playStartFname(_file ? _file : "");
  // Waiting for the handle may have used up part of the count, so the start of playback gets a
  // full one.
  _stall = MOVIE_STALL_FRAMES;
  _state = STATE_WAIT;
}

// Watches for a stall by comparing the movie's time with that of the previous frame, in
// hundredths. An unchanged time or an error status uses up the count, and a moving clock refills
// it. Reaching the end sets the status bit but keeps the state; decode() in Main() or SetCmd(0)
// moves on to the stop.
void movieTask::actPlay() {
  if (_hold > 0) --_hold;
  _status |= MOVIE_STATUS_PLAYING;
  _last_status = _player->getStatus();
  mwPlyGetPlyInf(_player->getHandle(), &_info);
  if (_last_status != MWSFD_STAT_ERROR) {
    mwSfdGetTime(_player->getHandle(), &_count, &_unit);
    int t[4];
    UsrSfcnt2time(_unit, _count, &t[0], &t[1], &t[2], &t[3]);
    if (std::memcmp(t, _time, sizeof t) == 0) {
      --_stall;
    } else {
      _stall = MOVIE_STALL_FRAMES;
    }
    std::memcpy(_time, t, sizeof t);
  } else {
    --_stall;
  }
  if (_stall <= 0 || _last_status == MWSFD_STAT_PLAYEND) _status |= MOVIE_STATUS_END;
}

// Looks the fade up by id instead of following _fade, so a fade task that is already gone counts
// as finished and is not dereferenced.
bool movieTask::FadeOutDone() const {
  const TlTask* fade = _fade_id ? Search(_fade_id, nullptr) : nullptr;
  return !fade || static_cast<const ScreenFade*>(fade)->GetOut();
}

void movieTask::Main() {
  switch (_state) {
    case STATE_LOAD: actLoad(); break;
    case STATE_SETUP: actSetup(); break;
    case STATE_WAIT: {
      const int status = _player->getStatus();
      if (status == MWSFD_STAT_PLAYING) {
        _hold = MOVIE_HOLD_FRAMES;
        _fade = new ScreenFade(this, 0, kFadeInFrames, nullptr);
        _fade_id = _fade->GetId();
        _stall = MOVIE_STALL_FRAMES;
        _state = STATE_PLAY;
      } else if (status == MWSFD_STAT_ERROR || --_stall <= 0) {
        // A movie that fails or never starts ends here rather than holding its owner.
        _status |= MOVIE_STATUS_END;
        _state = STATE_STOP;
      }
      break;
    }
    case STATE_PLAY: actPlay(); break;
    case STATE_STOP:
      _fade = new ScreenFade(this, 1, kFadeOutFrames, nullptr);
      _fade_id = _fade->GetId();
      _state = STATE_FADE_OUT;
      break;
    case STATE_FADE_OUT: {
      int v = _player->getOutVolume() + kVolumeStep;
      if (v < kVolumeFloor) v = kVolumeFloor;
      _player->setOutVolume(v);
      // The fade task decides when the movie stops; the volume ramp merely runs beside it.
      if (FadeOutDone()) {
        if (_player->getHandle()) mwSfdStop(_player->getHandle());
        _state = STATE_END;
      }
      break;
    }
    case STATE_END: Kill(); break;
    default: break;
  }
  // Tests the state as the switch left it, so a movie that has just begun to play is decoded in
  // the same frame. While waiting, decoding goes on too, but its result is ignored; while playing,
  // a nonzero result ends the movie.
  if (_player && _player->getHandle() && _state == STATE_PLAY && _player->decode()) {
    _status |= MOVIE_STATUS_END;
    _state = STATE_STOP;
  } else if (_player && _player->getHandle() && _state == STATE_WAIT) {
    _player->decode();
  }
}

void movieTask::Draw() {
  const bool shown = _state == STATE_PLAY || _state == STATE_STOP || _state == STATE_FADE_OUT;
  // The picture is held back until actPlay() has counted _hold down to zero.
  if (shown && _hold == 0 && _surface) {
    VdEnv* env = VdEnvGet();
    env->PushAttribute();
    env->SetIgnoreCamera();
    env->SetBlendMode(3);
    env->SetTextureFilterMode(1);
    VdMatrixPush();
    const KdVector at{_x_offset - 1.0f, _y_offset, kPictureZ, 0.0f};
    VdMatrixTranslate(&at);
    env->SetTextureSurface(_surface);
    // The quad has the surface's own size and maps it completely, so one texel covers one screen
    // unit.
    const f32 w = static_cast<f32>(kSurfaceWidth), h = static_cast<f32>(kSurfaceHeight);
    const VdColor white{255, 255, 255, 255};
    const VdTextureVertex v[4] = {{0.0f, 0.0f, kPictureZ, 0.0f, 0.0f, white},
                                  {0.0f, h, kPictureZ, 0.0f, 1.0f, white},
                                  {w, 0.0f, kPictureZ, 1.0f, 0.0f, white},
                                  {w, h, kPictureZ, 1.0f, 1.0f, white}};
    VdPolygon2DDrawList(v, 4, 4, 1);
    VdMatrixPop();
    env->PopAttribute();
  }
  if (_y_offset != 0.0f) DrawBars(kLetterbox);
  DrawBars(kSides);
}
