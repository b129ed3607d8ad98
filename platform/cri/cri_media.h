// Inside the stream and movie players: a file read ahead from the disc volume, the FFmpeg
// decoder over it, the 48 kHz sample queues and the mixer. Nothing here leaves platform/cri.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "cri/adxf.h"
#include "cri/audio_out.h"
#include "ee/types.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace cri {

// A file of the disc volume, read ahead sector by sector into a window of bytes. Reads are
// requested with ADXF_ReadNw into the player's EE read buffer and complete at a v-blank; Pump,
// from the per-frame server, takes them in. The decoder reads from the window only (Read).
class DiscStream {
 public:
  DiscStream() = default;
  DiscStream(const DiscStream&) = delete;
  DiscStream& operator=(const DiscStream&) = delete;
  ~DiscStream() { Close(); }

  // Opens `name` on the default device; `buffer` (64-byte aligned EE memory of `sectors`
  // sectors) receives the reads. False when the file cannot be opened.
  bool Open(const char* name, u8* buffer, u32 sectors);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  // Takes a finished read into the window and requests the next one while fewer than `ahead`
  // bytes wait past the read position. False once the volume has reported a read error.
  bool Pump(u32 ahead);
  bool Complete() const { return received_ >= size_; }
  // Bytes arrived and not yet read.
  u64 Waiting() const { return window_start_ + window_.size() - pos_; }
  u64 Size() const { return size_; }
  u64 Received() const { return received_; }
  // Copies up to n bytes from the read position: the count, 0 at the end of the file, -1 when
  // the next bytes have not arrived yet.
  int Read(u8* dst, int n);
  // The first bytes of the file while the window still holds them (null otherwise).
  const u8* Head(u32 n) const;

 private:
  ADXF file_ = nullptr;
  u8* buffer_ = nullptr;
  u32 sectors_ = 0;
  bool pending_ = false;
  u32 pending_sectors_ = 0;
  u64 size_ = 0;
  u64 received_ = 0;
  u64 window_start_ = 0;  // file offset of window_[0]
  u64 pos_ = 0;           // read position
  std::vector<u8> window_;
};

// 48 kHz stereo samples waiting to be mixed.
class PcmQueue {
 public:
  void Push(const s16* stereo, u32 frames);
  u32 Frames() const { return static_cast<u32>((data_.size() - head_) / 2); }
  // Adds up to `frames` frames scaled by `gain` (1.0 = 65536) to `acc`; returns the frames used.
  u32 MixInto(s32* acc, u32 frames, s32 gain);
  void Clear() { data_.clear(); head_ = 0; }

 private:
  std::vector<s16> data_;
  size_t head_ = 0;
};

// A decoded picture waiting for its time.
struct Picture {
  AVFrame* frame;
  s64 time;   // movie clock, 48 kHz samples from the first picture
  u32 number;
};

// FFmpeg over a DiscStream: an ADX file or a Sofdec movie (MPEG program stream), decoded one
// packet at a time into 48 kHz stereo samples and pictures. Single-threaded and deterministic.
class MediaDecoder {
 public:
  enum class Kind { kAdx, kMovie };
  enum class Step { kMore, kEnd, kError };
  MediaDecoder() = default;
  MediaDecoder(const MediaDecoder&) = delete;
  MediaDecoder& operator=(const MediaDecoder&) = delete;
  ~MediaDecoder() { Close(); }

  // Opens the container; `audio_id` picks the movie's audio stream (0x1C0 + n). False with a
  // reason when the file is not of the kind.
  bool Open(DiscStream* src, Kind kind, int audio_id, std::string* why);
  void Close();
  bool IsOpen() const { return fmt_ != nullptr; }
  // Reads and decodes one packet; after the last one, drains the decoders and answers kEnd.
  Step Next(std::string* why);
  bool Ended() const { return ended_; }

  PcmQueue pcm;
  std::deque<Picture> pictures;
  u64 source_samples = 0;     // sample frames decoded at the file's own rate
  u32 pictures_decoded = 0;
  // Pictures whose time stamp lay too far past the last picture (damaged data): each follows the
  // last picture instead, so that one bad stamp cannot hold the movie's end back for hours.
  u32 times_refused = 0;
  int source_channels = 0;

 private:
  static int ReadPacket(void* opaque, u8* buf, int size);
  bool DecodeAudio(AVPacket* pkt, std::string* why);
  bool DecodeVideo(AVPacket* pkt, std::string* why);
  bool Resample(const AVFrame* frame);
  bool OpenDecoder(int stream, AVCodecContext** ctx, std::string* why);

  DiscStream* src_ = nullptr;
  Kind kind_ = Kind::kAdx;
  int audio_id_ = -1;
  AVFormatContext* fmt_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVCodecContext* video_ = nullptr;
  int audio_stream_ = -1;
  int video_stream_ = -1;
  SwrContext* swr_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool starved_ = false;
  bool ended_ = false;
  s64 first_pts_ = 0;
  bool have_first_pts_ = false;
  s64 next_time_ = 0;
};

// Writes `frame` as 16-pixel-wide columns of 32-bit pixels (R, G, B, 0x80), column after
// column, each `frame->height` rows long. `dst` holds ceil(width / 16) * 16 * height * 4 bytes.
void WritePictureColumns(const AVFrame* frame, u8* dst);
u32 PictureWidth(const AVFrame* frame);
u32 PictureHeight(const AVFrame* frame);
void FreePicture(Picture* p);

// Gain of a volume in tenths of a decibel (1.0 = 65536; -960 and below: 0).
s32 VolumeGain(int vol);
// Sample frames of the next field at 48 kHz, the fraction carried to the following field.
u32 NextFieldFrames();
// Mono when asked, clipped to 16 bits, then to the sink.
void OutputField(const s32* acc, u32 frames);
void SetOutputMono(bool mono);

// The movie player's parts of the two hooks (cri_sofdec.cpp), called by the stream player's.
void SofdecExecMain();
void SofdecField(s32* acc, u32 frames);

// Reports one error line through a callback (the message buffer is the callback's to read).
void ReportError(void (*fn)(void*, char*), void* obj, const std::string& line);

}  // namespace cri
