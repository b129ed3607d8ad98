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
#include "ee/kernel.h"

namespace cri {
namespace {

std::unique_ptr<AudioSink> g_sink;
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

void SinkFailed(const std::string& what, int err) {
  if (g_sink_error.empty()) g_sink_error = what + ": " + std::strerror(err);
}

// Writes all of `n` bytes at the file's position; false (errno set) when the file takes no more.
bool WriteAll(int fd, const u8* p, size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(fd, p, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (done == 0) errno = ENOSPC;
      return false;
    }
    p += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

// Each field goes to the file as it comes, unbuffered, so a failed write is seen at its field.
// After a failure nothing more is written; the close cuts the file after the last whole field
// and writes the header for the samples before it, so the file stays playable.
class WavSink : public AudioSink {
 public:
  WavSink(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
    u8 h[44];
    WavHeader(h, 0);
    if (!WriteAll(fd_, h, sizeof h)) Fail();
  }
  ~WavSink() override {
    // The sizes are known now: rewrite the header.
    u8 h[44];
    WavHeader(h, data_bytes_);
    if (failed_) (void)::ftruncate(fd_, 44 + static_cast<off_t>(data_bytes_));
    if (::pwrite(fd_, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) Fail();
    if (::close(fd_) != 0) Fail();
  }
  void Write(const s16* stereo, u32 frames) override {
    // A WAV data chunk holds at most 4 GB: later samples are dropped.
    const u64 bytes = u64{frames} * 4;
    if (failed_ || data_bytes_ + bytes > 0xFFFFFFFFull - 36) return;
    std::vector<u8> le(bytes);
    for (u32 i = 0; i < frames * 2; ++i) PutLe16(&le[i * 2], static_cast<u16>(stereo[i]));
    if (!WriteAll(fd_, le.data(), le.size())) {
      Fail();
      return;
    }
    data_bytes_ += static_cast<u32>(bytes);
  }

 private:
  void Fail() {
    if (!failed_) SinkFailed("cannot write the WAV file " + path_, errno);
    failed_ = true;
  }

  int fd_;
  std::string path_;
  u32 data_bytes_ = 0;
  bool failed_ = false;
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

}  // namespace

void SetAudioSink(std::unique_ptr<AudioSink> sink) {
  g_sink.reset();
  g_sink_error.clear();
  g_sink = std::move(sink);
}

bool UseWavSink(const std::string& path, std::string* error) {
  g_sink.reset();
  g_sink_error.clear();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot create the WAV file " + path + ": " + std::strerror(errno);
    return false;
  }
  g_sink = std::make_unique<WavSink>(fd, path);
  return true;
}

bool UseSdlSink(std::string* error) {
  g_sink.reset();
  g_sink_error.clear();
  auto sink = std::make_unique<SdlSink>();
  if (!sink->Open(error)) return false;
  g_sink = std::move(sink);
  return true;
}

void CloseAudioSink() { g_sink.reset(); }

const std::string& AudioSinkError() { return g_sink_error; }

u64 MixedFrames() { return g_mixed; }

void ResetAudioOutput() {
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
}

void ReportError(void (*fn)(void*, char*), void* obj, const std::string& line) {
  if (fn == nullptr) return;
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  fn(obj, text.data());
}

}  // namespace cri
