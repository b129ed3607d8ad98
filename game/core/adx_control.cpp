// The streamed-audio tracks: the track controller and the player task of each track.
#include "game/adx_control.h"

#include <cctype>
#include <cstring>

#include "game/etc_util.h"
#include "game/frontend/vd_player.h"
#include "game/game_system.h"

namespace {
// Where player faults are shown on the debug screen.
constexpr int kErrorColumn = 2, kErrorRow = 2;
constexpr int kStatusLast = ADXT_STAT_PLAYEND;
constexpr int kStatusUnknown = 7;
// A stream name handed to the player, at most this long.
constexpr u32 kNameSize = 256;

// Removes `prefix` from the start of `*s` when it is there.
void DropPrefix(const char** s, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (std::strncmp(*s, prefix, n) == 0) *s += n;
}
}  // namespace

// --- player task ---

AdxPlayerTask::AdxPlayerTask(const char* file, int loop, int volume_path)
    : _name(EtcCopyStr(file)), _loop(loop), _volume_path(volume_path) {
  // The task works on its own copy of the name, converted in place here and freed by the
  // destructor.
  if (_name) EtcConvertFileNameToCDVD(_name);
}

AdxPlayerTask::~AdxPlayerTask() {
  if (_player) {
    // Playback is stopped before the player it runs on is deleted.
    _player->playStop();
    delete _player;
    _player = nullptr;
  }
  if (_name) FreeHeap(reinterpret_cast<void**>(&_name));
}

void AdxPlayerTask::VolumeName(const char* stored, char* out, u32 out_size) {
  if (out_size == 0) return;
  const char* s = stored ? stored : "";
  DropPrefix(&s, "HST:");
  DropPrefix(&s, "\\data\\");
  u32 i = 0;
  // The cast keeps bytes above 127 from reaching toupper as negative values, for which it is
  // undefined.
  for (; s[i] && i + 1 < out_size; ++i) out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
  out[i] = '\0';
}

int AdxPlayerTask::_Init() {
  // A player that already exists is used again, which is how a looping track restarts.
  if (!_player) {
    _player = new VdAdxPlayer;
    if (!_player->createHandle(ADX_TRACK_CHANNELS, ADX_TRACK_FACTOR, ADX_TRACK_RATE)) {
      // Tried again next frame.
      delete _player;
      _player = nullptr;
      return 0;
    }
  }
  char name[kNameSize];
  if (_volume_path) {
    VolumeName(_name, name, sizeof name);
  } else {
    std::strncpy(name, _name ? _name : "", sizeof name - 1);
    // strncpy adds no terminator when the name fills the space it is given.
    name[sizeof name - 1] = '\0';
  }
  const int started = _player->playStartFname(name);
  _ApplyVolume();
  return started;
}

void AdxPlayerTask::_Finish() {
  _mode = ADX_MODE_FINISHED;
  if (_player) _player->playStop();
}

void AdxPlayerTask::_ApplyVolume() {
  if (_player) _player->setOutVolume(_volume);
}

// Takes one step per call. START repeats _Init until it succeeds, STARTING waits for the player to
// report that it is playing, PLAYING and FADING go on to the decoding below, and FINISHED lasts
// until AdxControll::Exec deletes the task.
void AdxPlayerTask::Main() {
  switch (_mode) {
    case ADX_MODE_FINISHED:
      if (_player && _player->getStatus() != ADXT_STAT_STOP) _player->playStop();
      return;
    case ADX_MODE_START:
      if (_Init()) _mode = ADX_MODE_STARTING;
      ++_start_counter;
      return;
    case ADX_MODE_STARTING:
      _last_status = _player->getStatus();
      if (_last_status == ADXT_STAT_PLAYING) {
        _mode = ADX_MODE_PLAYING;
      } else if (_last_status == ADXT_STAT_DECINFO) {
        ++_start_counter;
      }
      return;
    case ADX_MODE_FADING:
      if (_fade_left == 0 || _volume < VD_ADX_VOLUME_MIN + 1) {
        _Finish();
        return;
      }
      // A pause holds the fade where it is.
      if (!_paused) {
        --_fade_left;
        _volume += _fade_step;
        if (_volume < VD_ADX_VOLUME_MIN) _volume = VD_ADX_VOLUME_MIN;
      }
      break;
    case ADX_MODE_PLAYING:
      break;
    default:
      return;
  }
  // Playing, or fading on.
  if (_player->decode()) {
    if (_loop) {
      _mode = ADX_MODE_START;  // from the beginning next frame
    } else {
      _Finish();
    }
  }
  _last_status = _player->getStatus();
  if (_last_status < ADXT_STAT_STOP || _last_status > kStatusLast)
    DebugPrintColumn(kErrorColumn, kErrorRow, "Adx Status Error(%d)", _last_status);
  if (const int code = _player->getErrorCode()) DebugPrintColumn(kErrorColumn, kErrorRow, "Adx Error Code(%d)", code);
  // Hands the player the volume that a fade step may just have changed.
  _ApplyVolume();
}

void AdxPlayerTask::SetVolume(int v) {
  _volume = v;
  _ApplyVolume();
}

void AdxPlayerTask::PauseVolume(int delta) {
  if (!_player) return;
  _paused = 1;
  // Saved before the change so that ResumeVolume can put it back. Pauses must not be nested, since
  // a second one would save the already changed volume.
  _saved_volume = _volume;
  _volume += delta;
  _ApplyVolume();
}

void AdxPlayerTask::ResumeVolume() {
  if (!_player) return;
  _paused = 0;
  _volume = _saved_volume;
  _ApplyVolume();
}

void AdxPlayerTask::SetFadeOut(int frames) {
  _paused = 0;
  if (_mode != ADX_MODE_PLAYING && _mode != ADX_MODE_FADING) return;
  // Zero frames would divide by zero below; as one frame the fade takes a single step.
  if (frames == 0) frames = 1;
  _fade_left = frames;
  // Integer division may stop short of the minimum: from 0 to a minimum of -100 in 30 frames would
  // step by -3 and be at -90 when the count runs out, where Main finishes the track.
  _fade_step = (VD_ADX_VOLUME_MIN - _volume) / frames;
  _mode = ADX_MODE_FADING;
}

int AdxPlayerTask::GetTrackStatus() {
  if (_player) _last_status = _player->getStatus();
  return _last_status;
}

// --- track controller ---

int AdxControll::AdxRequest(const char* file, int loop, int volume_path, s8 track) {
  if (track >= ADX_TRACKS) return -1;
  // A negative track asks for the first free slot and gets -1 when there is none. A given track is
  // emptied first, which cuts off what it was playing.
  if (track < 0) {
    track = -1;
    for (s8 t = 0; t < ADX_TRACKS; ++t) {
      if (!_track[t]) {
        track = t;
        break;
      }
    }
    if (track < 0) return -1;
  } else {
    Delete(track);
  }
  _track[track] = new AdxPlayerTask(file, loop, volume_path);
  _last = static_cast<u8>(track);
  return track;
}

void AdxControll::Exec() {
  // The reference lets the slot itself be cleared. A task that finishes in Main is deleted on the
  // next call, so its status can still be read in between.
  for (AdxPlayerTask*& t : _track) {
    if (!t) continue;
    if (t->GetMainMode() == ADX_MODE_FINISHED) {
      delete t;
      t = nullptr;
    } else {
      t->Main();
    }
  }
}

int AdxControll::GetTrackStatus(s8 track) {
  AdxPlayerTask* t = GetTrack(track);
  if (!t) return -1;
  const int status = t->GetTrackStatus();
  // A status outside 0 to 6 is reported as -1, the same answer as for a track without a task.
  return status >= 0 && status < kStatusUnknown ? status : -1;
}

int AdxControll::SetVolume(s8 track, int volume) {
  AdxPlayerTask* t = GetTrack(track);
  if (!t) return 0;
  t->SetVolume(volume);
  return 1;
}

int AdxControll::SetFadeOut(s8 track, int frames) {
  AdxPlayerTask* t = GetTrack(track);
  if (!t) return 0;
  t->SetFadeOut(frames);
  return 1;
}

// A track number out of range counts as not free.
int AdxControll::IsFreeTrack(s8 track) const { return Valid(track) && !_track[track] ? 1 : 0; }

void AdxControll::Delete(s8 track) {
  if (!Valid(track)) return;
  delete _track[track];
  _track[track] = nullptr;
}

void AdxControll::DeleteAll() {
  for (s8 t = 0; t < ADX_TRACKS; ++t) Delete(t);
}

void AdxControll::AllTrackPauseVol() {
  for (AdxPlayerTask* t : _track)
    if (t) t->PauseVolume(ADX_PAUSE_VOLUME);
}

void AdxControll::AllTrackResumeVol() {
  for (AdxPlayerTask* t : _track)
    if (t) t->ResumeVolume();
}
