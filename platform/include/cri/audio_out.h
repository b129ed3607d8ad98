// Host audio output of the console stand-in: where the middleware's mix goes. The host front
// picks one sink: none (the headless default), a WAV file (48 kHz stereo 16-bit) or the SDL2
// audio device (the window mode). A sink never waits: the v-blank work hands it each field's
// samples and goes on, so no sink holds a v-blank. The same run writes the same WAV bytes.
#pragma once
#include <memory>
#include <string>

#include "ee/types.h"

namespace cri {

inline constexpr int kOutputRate = 48000;  // sample frames a second, two channels

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Interleaved left/right samples of one field.
  virtual void Write(const s16* stereo, u32 frames) = 0;
};

// Replaces the sink (null: none); the old one is closed (a WAV file gets its final sizes).
void SetAudioSink(std::unique_ptr<AudioSink> sink);
// A WAV file at `path`, created now. False (with the reason in `error`) when it cannot be made.
// Each field's samples are written as they come.
bool UseWavSink(const std::string& path, std::string* error);
// The default SDL2 audio device at 48 kHz stereo. False (with the reason) when it cannot be
// opened. Its callback thread only reads the sink's buffer; a full buffer drops new samples.
bool UseSdlSink(std::string* error);
// Closes the current sink (none from then on).
void CloseAudioSink();
// The first write of the current (or just closed) sink that failed, as "cannot write the WAV
// file PATH: reason"; "" while none failed. A WAV sink writes nothing more after it and, when
// closed, keeps the samples written before it under a header that matches them.
const std::string& AudioSinkError();

// Sample frames mixed and handed to the sink since the last ResetAudioOutput.
u64 MixedFrames();
// Forgets the field fraction and the count, and the mono flag (tests start from here).
void ResetAudioOutput();

}  // namespace cri
