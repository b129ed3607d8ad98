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
// Held fields (HoldAudioOutput) go to the new one first.
void SetAudioSink(std::unique_ptr<AudioSink> sink);
// A WAV file at `path`, created now. False (with the reason in `error`) when it cannot be made.
// Each field's samples are written as they come.
bool UseWavSink(const std::string& path, std::string* error);
// A WAV file written to an open descriptor (taken over and closed with the sink); `path` names it
// in messages. An output that cannot seek (a pipe) gets a header whose sizes say "unknown"
// (0xFFFFFFFF), left as it is at the close.
void UseWavSink(int fd, const std::string& path);
// The most bytes of samples a WAV file takes before its writes fail (default, and at most, the
// format's 4 GB); a lower one lets a test reach the end of a file quickly.
void SetWavDataLimit(u64 bytes);
// The default SDL2 audio device at 48 kHz stereo. False (with the reason) when it cannot be
// opened. Its callback thread only reads the sink's buffer; a full buffer drops new samples.
bool UseSdlSink(std::string* error);
// Keeps the fields mixed from now on, with no sink, for the next sink set, which gets them first:
// a run's output file is made only once the run has started, with all of its sound.
void HoldAudioOutput();
// Closes the current sink (none from then on; held fields are dropped).
void CloseAudioSink();
// The first write of the current (or just closed) sink that failed, as "cannot write the WAV
// file PATH: reason" (also once a file holds the 4 GB the format allows); "" while none failed. A
// WAV sink writes nothing more after it and, when closed, keeps the samples written before it
// under a header that matches them; a file that cannot take the 44-byte header is left empty,
// which the reason says.
const std::string& AudioSinkError();

// Sample frames mixed and handed to the sink since the last ResetAudioOutput.
u64 MixedFrames();
// Forgets the field fraction and the count, and the mono flag (tests start from here).
void ResetAudioOutput();

}  // namespace cri
