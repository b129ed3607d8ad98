// The end of the middleware's audio path: the field's mix is made mono when asked, clipped to
// 16 bits and handed to the host sink (none, a WAV file, or the SDL2 audio device). A field has
// 48 kHz x the field period samples, the fraction carried from field to field.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cri/audio_out.h"
#include "cri_media.h"
#include "ee/host_file.h"
#include "ee/kernel.h"

namespace cri {
namespace {

std::unique_ptr<AudioSink> g_sink;
bool g_holding = false;
std::vector<s16> g_held;  // the fields mixed while held, for the next sink
u64 g_fraction = 0;  // samples x the field rate's denominator not yet turned into a whole sample
u64 g_mixed = 0;
bool g_mono = false;

void PutLe16(u8* p, u32 v) {
  p[0] = static_cast<u8>(v);
  p[1] = static_cast<u8>(v >> 8);
}
void PutLe32(u8* p, u32 v) {
  PutLe16(p, v & 0xFFFF);
  PutLe16(p + 2, v >> 16);
}

// A 44-byte RIFF/WAVE header of 48 kHz 16-bit stereo with `data_bytes` of samples.
void WavHeader(u8* h, u32 data_bytes) {
  std::memcpy(h, "RIFF", 4);
  PutLe32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, 1);  // PCM
  PutLe16(h + 22, 2);
  PutLe32(h + 24, kOutputRate);
  PutLe32(h + 28, kOutputRate * 4);
  PutLe16(h + 32, 4);
  PutLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, data_bytes);
}

// The first failed write of the current sink, or its close ("" while none failed).
std::string g_sink_error;

void SinkFailed(const std::string& what, const std::string& reason) {
  if (g_sink_error.empty()) g_sink_error = what + ": " + reason;
}

// The most sample bytes a WAV file's data chunk takes: the RIFF size (36 + the data) must fit in
// 32 bits, in whole sample frames.
constexpr u64 kWavDataMax = (0xFFFFFFFFull - 36) / 4 * 4;
u64 g_wav_data_limit = kWavDataMax;

using ee::WriteAll;

// Each field goes to the file as it comes, unbuffered, so a failed write is seen at its field.
// After a failure nothing more is written; the close cuts the file after the last whole field
// and writes the header for the samples before it, so the file stays playable. A file that is
// full at the format's 4 GB takes the samples that fit and then fails likewise. An output that
// cannot seek (a pipe) keeps its first header, whose sizes say "unknown" as streams do, and has
// no such limit. A file is written from where its descriptor stands (a shell's standard output
// may hold lines before it), and one open for appending, where the header cannot be rewritten in
// place, is written like a stream. A file that cannot take even the header is left as it was
// before it (empty when the run made it).
class WavSink : public AudioSink {
 public:
  WavSink(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
    start_ = ::lseek(fd_, 0, SEEK_CUR);
    stream_ = (start_ < 0 && errno == ESPIPE) || (::fcntl(fd_, F_GETFL) & O_APPEND) != 0;
    u8 h[44];
    WavHeader(h, 0);
    if (stream_) {
      PutLe32(h + 4, 0xFFFFFFFFu);
      PutLe32(h + 40, 0xFFFFFFFFu);
    }
    if (!WriteAll(fd_, h, sizeof h)) {
      const int err = errno;
      // A file that cannot take the header whole (a file-size limit under 44 bytes) would be a
      // cut header, which no player reads: it is left empty instead (cut where the header began).
      if (!stream_ && start_ >= 0 && ::ftruncate(fd_, start_) == 0) {
        SinkFailed("cannot write the WAV file " + path_,
                   std::string(std::strerror(err)) + "; it cannot hold the 44-byte WAV header and is left empty");
        emptied_ = true;
      }
      errno = err;
      Fail();
    }
  }
  ~WavSink() override {
    if (!stream_ && !emptied_) {
      // The sizes are known now: rewrite the header.
      u8 h[44];
      WavHeader(h, data_bytes_);
      if (failed_) (void)::ftruncate(fd_, start_ + 44 + static_cast<off_t>(data_bytes_));
      if (::pwrite(fd_, h, sizeof h, start_) != static_cast<ssize_t>(sizeof h)) Fail();
    }
    if (::close(fd_) != 0) Fail();
  }
  void Write(const s16* stereo, u32 frames) override {
    if (failed_) return;
    u32 fit = frames;
    if (!stream_ && data_bytes_ + u64{frames} * 4 > g_wav_data_limit)
      fit = static_cast<u32>((g_wav_data_limit - std::min(data_bytes_, g_wav_data_limit)) / 4);
    const u64 bytes = u64{fit} * 4;
    std::vector<u8> le(bytes);
    for (u32 i = 0; i < fit * 2; ++i) PutLe16(&le[i * 2], static_cast<u16>(stereo[i]));
    if (!WriteAll(fd_, le.data(), le.size())) {
      Fail();
      return;
    }
    data_bytes_ += bytes;
    if (fit < frames) {
      SinkFailed("cannot write the WAV file " + path_, "a WAV file holds at most 4 GB of sound");
      failed_ = true;
    }
  }

 private:
  void Fail() {
    if (!failed_) SinkFailed("cannot write the WAV file " + path_, std::strerror(errno));
    failed_ = true;
  }

  int fd_;
  std::string path_;
  u64 data_bytes_ = 0;
  off_t start_ = 0;  // where the header is
  bool stream_ = false;
  bool failed_ = false;
  bool emptied_ = false;  // the header did not fit: the file is left empty
};

// The SDL2 device pulls from a ring the v-blank work fills; neither side waits for the other.
class SdlSink : public AudioSink {
 public:
  SdlSink() = default;
  bool Open(std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      *error = std::string("cannot start SDL audio: ") + SDL_GetError();
      return false;
    }
    started_ = true;
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlSink::Pull;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) {
      *error = std::string("cannot open the audio device: ") + SDL_GetError();
      return false;
    }
    ring_.assign(kRingFrames * 2, 0);
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }
  ~SdlSink() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  void Write(const s16* stereo, u32 frames) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const u32 room = kRingFrames - count_;
    const u32 n = std::min(frames, room);  // a full ring drops the newest samples
    for (u32 i = 0; i < n; ++i) {
      const u32 at = (head_ + count_ + i) % kRingFrames;
      ring_[at * 2] = stereo[i * 2];
      ring_[at * 2 + 1] = stereo[i * 2 + 1];
    }
    count_ += n;
  }

 private:
  static constexpr u32 kRingFrames = kOutputRate / 4;
  static void Pull(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlSink*>(user);
    auto* out = reinterpret_cast<s16*>(stream);
    const u32 want = static_cast<u32>(len) / 4;
    std::lock_guard<std::mutex> lock(self->mutex_);
    const u32 n = std::min(want, self->count_);
    for (u32 i = 0; i < n; ++i) {
      const u32 at = (self->head_ + i) % kRingFrames;
      out[i * 2] = self->ring_[at * 2];
      out[i * 2 + 1] = self->ring_[at * 2 + 1];
    }
    std::memset(out + n * 2, 0, (want - n) * 4);  // an empty ring plays silence
    self->head_ = (self->head_ + n) % kRingFrames;
    self->count_ -= n;
  }

  SDL_AudioDeviceID device_ = 0;
  bool started_ = false;
  std::mutex mutex_;
  std::vector<s16> ring_;
  u32 head_ = 0;
  u32 count_ = 0;
};

// The sink from now on; the fields held until now are its first.
void Install(std::unique_ptr<AudioSink> sink) {
  g_sink = std::move(sink);
  if (g_sink && !g_held.empty()) g_sink->Write(g_held.data(), static_cast<u32>(g_held.size() / 2));
  g_held.clear();
  g_held.shrink_to_fit();
  g_holding = false;
}

}  // namespace

void SetAudioSink(std::unique_ptr<AudioSink> sink) {
  g_sink.reset();
  g_sink_error.clear();
  Install(std::move(sink));
}

bool UseWavSink(const std::string& path, std::string* error) {
  g_sink.reset();
  g_sink_error.clear();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot create the WAV file " + path + ": " + std::strerror(errno);
    return false;
  }
  UseWavSink(fd, path);
  return true;
}

void UseWavSink(int fd, const std::string& path) {
  g_sink.reset();
  g_sink_error.clear();
  Install(std::make_unique<WavSink>(fd, path));
}

void SetWavDataLimit(u64 bytes) { g_wav_data_limit = std::min(bytes / 4 * 4, kWavDataMax); }

void HoldAudioOutput() {
  g_sink.reset();
  g_held.clear();
  g_holding = true;
}

bool UseSdlSink(std::string* error) {
  g_sink.reset();
  g_sink_error.clear();
  auto sink = std::make_unique<SdlSink>();
  if (!sink->Open(error)) return false;
  Install(std::move(sink));
  return true;
}

void CloseAudioSink() {
  g_sink.reset();
  g_held.clear();
  g_holding = false;
}

const std::string& AudioSinkError() { return g_sink_error; }

u64 MixedFrames() { return g_mixed; }

void ResetAudioOutput() {
  g_held.clear();
  g_holding = false;
  g_fraction = 0;
  g_mixed = 0;
  g_mono = false;
}

s32 VolumeGain(int vol) {
  if (vol <= -960) return 0;
  if (vol >= 0) return 65536;
  return static_cast<s32>(std::lround(65536.0 * std::pow(10.0, vol / 200.0)));
}

u32 NextFieldFrames() {
  // A field lasts 1001/60000 s in the 60 Hz mode (59.94 fields a second) and 1/50 s at 50 Hz;
  // taken exactly, so that ten NTSC fields carry 8008 samples.
  const bool pal = ee::GetVideoMode() == ee::VideoMode::kPal;
  const u64 num = pal ? 1 : 1001, den = pal ? 50 : 60000;
  g_fraction = g_fraction % den + num * kOutputRate;
  const u64 n = g_fraction / den;
  g_fraction %= den;
  return static_cast<u32>(n);
}

void SetOutputMono(bool mono) { g_mono = mono; }

void OutputField(const s32* acc, u32 frames) {
  std::vector<s16> out(size_t{frames} * 2);
  for (u32 i = 0; i < frames; ++i) {
    s32 l = acc[i * 2], r = acc[i * 2 + 1];
    if (g_mono) l = r = (l + r) / 2;
    out[i * 2] = static_cast<s16>(std::clamp(l, -32768, 32767));
    out[i * 2 + 1] = static_cast<s16>(std::clamp(r, -32768, 32767));
  }
  g_mixed += frames;
  if (g_sink) g_sink->Write(out.data(), frames);
  else if (g_holding) g_held.insert(g_held.end(), out.begin(), out.end());
}

void ReportError(void (*fn)(void*, char*), void* obj, const std::string& line) {
  if (fn == nullptr) return;
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  fn(obj, text.data());
}

}  // namespace cri
