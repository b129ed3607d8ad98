// Harness for the stream and movie players: a folder volume in a temporary host folder holding
// the files a test writes, mounted as the default device, the v-blank handler running the
// middleware's v-blank work as the game's does, and whole frames (v-blank wait, then the
// per-frame server). Every player and the audio output start from their initial state.
#pragma once
#include <string>
#include <vector>

#include "cri/audio_out.h"
#include "ee/types.h"

namespace testsupport {

class MediaDisc {
 public:
  MediaDisc();
  ~MediaDisc();
  MediaDisc(const MediaDisc&) = delete;
  MediaDisc& operator=(const MediaDisc&) = delete;

  // Writes a file of the volume (before or after Mount: the folder is scanned at the mount).
  void Put(const std::string& name, const std::vector<u8>& bytes);
  // Mounts the folder as the default device. False with a test failure when refused.
  bool Mount();
  // One frame's end: the v-blank (reads complete, the v-blank work mixes a field), then the
  // per-frame server.
  void Frame();
  const std::string& Folder() const { return folder_; }
  // A host path for a scratch file of the test.
  std::string Scratch(const std::string& name) const { return folder_ + "/../" + base_ + "_" + name; }

 private:
  std::string base_;
  std::string folder_;
  std::vector<u8> rofs_work_;
};

// Collects every field the mix sends to the sink.
class CaptureSink : public cri::AudioSink {
 public:
  explicit CaptureSink(std::vector<s16>* out) : out_(out) {}
  void Write(const s16* stereo, u32 frames) override { out_->insert(out_->end(), stereo, stereo + frames * 2); }

 private:
  std::vector<s16>* out_;
};

// The interleaved samples of a 48 kHz stereo 16-bit WAV file written by the WAV sink (empty
// when the file is not one).
std::vector<s16> ReadWav(const std::string& path);
std::vector<u8> ReadFileBytes(const std::string& path);

}  // namespace testsupport
