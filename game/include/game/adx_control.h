// The streamed-audio tracks: three numbered tracks (stage music, stage ambience, voices), each
// holding at most one player task that carries its stream from start through play, loop or end,
// fade-out and pause volume.
#pragma once
#include "ee/types.h"

class VdAdxPlayer;

inline constexpr int ADX_TRACKS = 3;
// Player layout of every track: channels, buffer factor, sampling rate.
inline constexpr int ADX_TRACK_CHANNELS = 2, ADX_TRACK_FACTOR = 4, ADX_TRACK_RATE = 48000;
// Volume lowered by a pause, tenths of a decibel.
inline constexpr int ADX_PAUSE_VOLUME = -100;

// Main modes of a player task.
enum : s32 {
  ADX_MODE_START = 0,
  ADX_MODE_STARTING = 50,
  ADX_MODE_PLAYING = 100,
  ADX_MODE_FADING = 200,
  ADX_MODE_FINISHED = 999,
};

class AdxPlayerTask {
 public:
  // Copies the name with every "/" turned into "\"; starts on the first Main.
  AdxPlayerTask(const char* file, int loop, int volume_path);
  // Stops and deletes the player and frees the name.
  ~AdxPlayerTask();
  AdxPlayerTask(const AdxPlayerTask&) = delete;
  AdxPlayerTask& operator=(const AdxPlayerTask&) = delete;

  void Main();
  void SetVolume(int v);
  void PauseVolume(int delta);
  void ResumeVolume();
  // Fades to the floor over the frames (0 counts as 1); only while playing or fading.
  void SetFadeOut(int frames);
  // The player's status (0 without a player).
  int GetTrackStatus();
  s32 GetMainMode() const { return _mode; }
  int GetVolume() const { return _volume; }
  const char* GetFileName() const { return _name; }
  VdAdxPlayer* GetPlayer() const { return _player; }
  // The name handed to the player: for the disc volume without a leading "HST:" and then a
  // leading "\data\", upper-cased.
  static void VolumeName(const char* stored, char* out, u32 out_size);

 private:
  int _Init();
  void _Finish();
  void _ApplyVolume();

  VdAdxPlayer* _player = nullptr;
  char* _name = nullptr;
  s32 _mode = ADX_MODE_START;
  s32 _last_status = 0;
  s32 _start_counter = 0;
  s32 _volume = 0;
  s32 _fade_left = 0;
  s32 _fade_step = 0;
  s32 _saved_volume = 0;
  s32 _loop = 0;
  s32 _volume_path = 0;
  s32 _paused = 0;
};

class AdxControll {
 public:
  AdxControll() = default;
  ~AdxControll() { DeleteAll(); }
  AdxControll(const AdxControll&) = delete;
  AdxControll& operator=(const AdxControll&) = delete;

  // The track used (a busy track 0 to 2 is replaced; a negative track takes the first free one),
  // or -1.
  int AdxRequest(const char* file, int loop, int volume_path, s8 track);
  // Per frame: finished players are deleted, the others run.
  void Exec();
  // 0 to 6, or -1 for an empty or invalid track or an unknown status.
  int GetTrackStatus(s8 track);
  int SetVolume(s8 track, int volume);
  int SetFadeOut(s8 track, int frames);
  int IsFreeTrack(s8 track) const;
  void Delete(s8 track);
  void DeleteAll();
  void AllTrackPauseVol();
  void AllTrackResumeVol();
  AdxPlayerTask* GetTrack(s8 track) const { return Valid(track) ? _track[track] : nullptr; }
  u8 GetLastTrack() const { return _last; }

 private:
  static bool Valid(s8 track) { return track >= 0 && track < ADX_TRACKS; }

  u8 _last = 0;
  AdxPlayerTask* _track[ADX_TRACKS] = {};
};
