// ADX files through libavcodec's encoder and libavformat's muxer, and Sofdec-style movies packed
// by a small MPEG-1 program-stream packetiser (libavformat's program-stream muxer refuses ADX).
#include "support/formats/media_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace mediafix {
namespace {

// Encodes samples and pictures with FFmpeg and packs them into ADX files and MPEG-1 program
// streams held in memory. BuildAdx sends encoder packets through a muxer that writes into a
// MemoryOut by way of the write and seek callbacks, then patches the sample count in the header.
// BuildSofdecMovie gathers encoded pictures and slices of audio files as Units, sorts them by time
// and writes them out as packs. Both drive Encode, which needs a last call with a null frame to
// drain the encoder. A failure that is checked ends the process here, so callers get no error
// value.
[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "media fixture: %s\n", what);
  std::abort();
}

// A seekable in-memory output for the muxer (the ADX muxer rewrites its header at the end).
struct MemoryOut {
  std::vector<u8> bytes;
  // May lie past the end after a seek; the next write then grows the buffer and the gap reads as
  // zeros.
  size_t pos = 0;
};

int WriteMemory(void* opaque, uint8_t* buf, int n) {
  auto* out = static_cast<MemoryOut*>(opaque);
  // Grows only when the write passes the end, so rewriting the header after a seek back leaves the
  // later bytes in place.
  if (out->pos + n > out->bytes.size()) out->bytes.resize(out->pos + n);
  std::memcpy(out->bytes.data() + out->pos, buf, n);
  out->pos += n;
  return n;
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence) {
  auto* out = static_cast<MemoryOut*>(opaque);
  // FFmpeg uses this value to ask for the size, so the position must stay where it is.
  if (whence == AVSEEK_SIZE) return static_cast<int64_t>(out->bytes.size());
  int64_t base = whence == SEEK_CUR ? static_cast<int64_t>(out->pos)
                 : whence == SEEK_END ? static_cast<int64_t>(out->bytes.size()) : 0;
  if (base + offset < 0) return -1;
  out->pos = static_cast<size_t>(base + offset);
  return static_cast<int64_t>(out->pos);
}

// Sends one frame (null flushes) and hands every packet the encoder returns to `take`.
template <class Take>
void Encode(AVCodecContext* enc, AVFrame* frame, AVPacket* pkt, Take take) {
  if (avcodec_send_frame(enc, frame) < 0) Die("encoder refused a frame");
  for (;;) {
    const int r = avcodec_receive_packet(enc, pkt);
    // EAGAIN means the encoder wants another frame, and EOF that a flush is complete; neither is a
    // failure.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    if (r < 0) Die("encoder failed");
    take(pkt);
    // The packet's data is released here, so `take` has to copy or write out whatever it needs
    // before returning.
    av_packet_unref(pkt);
  }
}

// Overwrites four bytes that must already exist; the vector is not grown.
void PutBe32(std::vector<u8>& v, size_t at, u32 x) {
  v[at] = static_cast<u8>(x >> 24);
  v[at + 1] = static_cast<u8>(x >> 16);
  v[at + 2] = static_cast<u8>(x >> 8);
  v[at + 3] = static_cast<u8>(x);
}

// A 33-bit clock value in the five-byte form of MPEG-1 time stamps, with its 4-bit prefix.
void PutTimeStamp(std::vector<u8>& v, u8 prefix, u64 t) {
  // The clock is split into 3, 15 and 15 bits, each group followed by a marker bit of 1. With
  // prefix 2, t = 90000 gives the bytes 21 00 05 BF 21 in hex.
  v.push_back(static_cast<u8>((prefix << 4) | ((t >> 29) & 0x0E) | 1));
  v.push_back(static_cast<u8>(t >> 22));
  v.push_back(static_cast<u8>(((t >> 14) & 0xFE) | 1));
  v.push_back(static_cast<u8>(t >> 7));
  v.push_back(static_cast<u8>(((t << 1) & 0xFE) | 1));
}

void PutStartCode(std::vector<u8>& v, u8 code) {
  for (const u8 b : {u8{0x00}, u8{0x00}, u8{0x01}, code}) v.push_back(b);
}

// MPEG-1 pack header: system clock reference and mux rate (units of 50 bytes a second).
void PutPackHeader(std::vector<u8>& v, u64 scr) {
  PutStartCode(v, 0xBA);
  PutTimeStamp(v, 0x2, scr);
  const u32 mux_rate = 2520;  // 1 MB/s, comfortably above the fixtures
  // The 22-bit rate sits between two marker bits: 2520 becomes 80 13 B1 in hex.
  v.push_back(static_cast<u8>(0x80 | ((mux_rate >> 15) & 0x7F)));
  v.push_back(static_cast<u8>(mux_rate >> 7));
  v.push_back(static_cast<u8>(((mux_rate << 1) & 0xFE) | 1));
}

// MPEG-1 packet of stream `id`: length, the time stamp (first packet of a unit) or 0x0F, data.
void PutPacket(std::vector<u8>& v, u8 id, const u8* data, size_t n, bool with_pts, u64 pts) {
  PutStartCode(v, id);
  // The length counts what follows the length field: 2,016 data bytes with a time stamp give
  // 2,021. It must fit in 16 bits.
  const size_t len = n + (with_pts ? 5 : 1);
  v.push_back(static_cast<u8>(len >> 8));
  v.push_back(static_cast<u8>(len));
  if (with_pts) {
    PutTimeStamp(v, 0x2, pts);
  } else {
    v.push_back(0x0F);
  }
  v.insert(v.end(), data, data + n);
}

struct Unit {
  u64 time;   // 90 kHz
  int order;  // video before audio at the same time, audio by stream
  u8 id;
  std::vector<u8> bytes;
};

}  // namespace

std::vector<s16> Tone(int rate, int channels, int frames, double hz, double amplitude) {
  std::vector<s16> pcm(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    const double s = amplitude * std::sin(2.0 * M_PI * hz * i / rate);
    // The rounded value is narrowed to 16 bits, so the amplitude should not exceed 32,767.
    const s16 v = static_cast<s16>(std::lround(s));
    for (int c = 0; c < channels; ++c) pcm[static_cast<size_t>(i) * channels + c] = v;
  }
  return pcm;
}

std::vector<u8> BuildAdx(const std::vector<s16>& interleaved, int channels, int rate) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_ADPCM_ADX);
  const AVOutputFormat* ofmt = av_guess_format("adx", nullptr, nullptr);
  if (codec == nullptr || ofmt == nullptr) Die("no ADX encoder or muxer");
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->sample_fmt = AV_SAMPLE_FMT_S16;
  enc->sample_rate = rate;
  av_channel_layout_default(&enc->ch_layout, channels);
  enc->time_base = AVRational{1, rate};
  if (avcodec_open2(enc, codec, nullptr) < 0) Die("cannot open the ADX encoder");

  MemoryOut out;
  AVFormatContext* fc = nullptr;
  avformat_alloc_output_context2(&fc, ofmt, nullptr, nullptr);
  const int io_size = 4096;
  // The buffer has to come from av_malloc, since libavformat may free it and put another in its
  // place.
  auto* io_buf = static_cast<unsigned char*>(av_malloc(io_size));
  fc->pb = avio_alloc_context(io_buf, io_size, 1, &out, nullptr, WriteMemory, SeekMemory);
  AVStream* st = avformat_new_stream(fc, nullptr);
  avcodec_parameters_from_context(st->codecpar, enc);
  st->time_base = enc->time_base;
  if (avformat_write_header(fc, nullptr) < 0) Die("ADX muxer refused the header");

  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const int frames = static_cast<int>(interleaved.size() / channels);
  const int block = enc->frame_size > 0 ? enc->frame_size : 32;
  int64_t next_pts = 0;  // the encoder leaves packet times unset: one block after another
  auto mux = [&](AVPacket* p) {
    p->stream_index = 0;
    if (p->pts == AV_NOPTS_VALUE) p->pts = p->dts = next_pts;
    next_pts = p->pts + block;
    // The muxer may have picked another time base while writing the header, so packet times are
    // converted from the encoder's.
    av_packet_rescale_ts(p, enc->time_base, st->time_base);
    if (av_write_frame(fc, p) < 0) Die("ADX muxer refused a packet");
  };
  // 100 frames in blocks of 32 take four passes, starting at 0, 32, 64 and 96; the last holds 4
  // real frames and 28 of silence.
  for (int at = 0; at < frames; at += block) {
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = rate;
    frame->nb_samples = block;
    av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) Die("out of memory");
    auto* dst = reinterpret_cast<s16*>(frame->data[0]);
    for (int i = 0; i < block * channels; ++i) {
      const size_t src = static_cast<size_t>(at) * channels + i;
      dst[i] = src < interleaved.size() ? interleaved[src] : 0;  // the last block is padded
    }
    frame->pts = at;
    Encode(enc, frame, pkt, mux);
    // Also resets the frame's fields, which is why format, rate and layout are set again on each
    // pass.
    av_frame_unref(frame);
  }
  // The drain must come before the trailer, because no packet may follow it.
  Encode(enc, nullptr, pkt, mux);
  av_write_trailer(fc);
  avio_context_free(&fc->pb);
  avformat_free_context(fc);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&enc);
  // The header's total sample count (offset 12) says how long the stream is.
  if (out.bytes.size() < 16) Die("ADX output too short");
  // Stores the count without padding: 100 in the example above, not the 128 that were encoded.
  PutBe32(out.bytes, 12, static_cast<u32>(frames));
  return out.bytes;
}

std::vector<u8> BuildSofdecMovie(const MovieSpec& spec) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  if (codec == nullptr) Die("no MPEG-1 video encoder");
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = spec.width;
  enc->height = spec.height;
  enc->time_base = AVRational{1, spec.fps};
  enc->framerate = AVRational{spec.fps, 1};
  enc->pix_fmt = AV_PIX_FMT_YUV420P;
  enc->gop_size = spec.gop;
  // Without B-frames pictures leave the encoder in display order, so one time stamp per picture is
  // enough.
  enc->max_b_frames = 0;
  enc->thread_count = 1;
  enc->flags |= AV_CODEC_FLAG_QSCALE;
  // The quantiser is given in FFmpeg's lambda units, and the flag above makes the encoder hold to
  // it instead of a bit rate.
  enc->global_quality = FF_QP2LAMBDA * spec.quality;
  if (avcodec_open2(enc, codec, nullptr) < 0) Die("cannot open the MPEG-1 encoder");

  // Length of one picture on the 90 kHz clock: 3,000 at 30 pictures a second, so picture 2 is due
  // at 6,000.
  const u64 tick = 90000 / static_cast<u64>(spec.fps);
  std::vector<Unit> units;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<u32> rgb(static_cast<size_t>(spec.width) * spec.height);
  auto take = [&](AVPacket* p) {
    units.push_back({static_cast<u64>(p->pts) * tick, 0, 0xE0, std::vector<u8>(p->data, p->data + p->size)});
  };
  // The number of colours sets the number of pictures even when `paint` is set; their values are
  // then ignored.
  for (size_t n = 0; n < spec.colours.size(); ++n) {
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = spec.width;
    frame->height = spec.height;
    if (av_frame_get_buffer(frame, 0) < 0) Die("out of memory");
    // Studio-range BT.601, as the decoder's conversion expects.
    auto yuv = [](u32 rgb, int* y, int* u, int* v) {
      // Black gives 16, 128, 128 and white 235, 128, 128.
      const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
      *y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
      *u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
      *v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
    };
    if (spec.paint) {
      // The buffer is shared by all pictures, so a painter finds the previous picture's pixels in
      // it and must leave its size at width x height or more.
      spec.paint(n, &rgb);
      // Chroma from the top-left pixel of each 2 x 2 block; a run of one colour converts once.
      u32 last = 0;
      int y = 0, u = 0, v = 0;
      // Converts the starting colour at once; otherwise a picture that begins in black would match
      // `last` and get zeros for all three components.
      yuv(last, &y, &u, &v);
      for (int row = 0; row < spec.height; ++row) {
        for (int col = 0; col < spec.width; ++col) {
          const u32 colour = rgb[static_cast<size_t>(row) * spec.width + col];
          if (colour != last) yuv(last = colour, &y, &u, &v);
          // Rows are stepped by linesize, which may be larger than the width because of alignment.
          frame->data[0][row * frame->linesize[0] + col] = static_cast<u8>(y);
          if (row % 2 == 0 && col % 2 == 0) {
            frame->data[1][row / 2 * frame->linesize[1] + col / 2] = static_cast<u8>(u);
            frame->data[2][row / 2 * frame->linesize[2] + col / 2] = static_cast<u8>(v);
          }
        }
      }
    } else {
      int y = 0, u = 0, v = 0;
      yuv(spec.colours[n], &y, &u, &v);
      for (int row = 0; row < spec.height; ++row) std::memset(frame->data[0] + row * frame->linesize[0], y, spec.width);
      for (int row = 0; row < spec.height / 2; ++row) {
        std::memset(frame->data[1] + row * frame->linesize[1], u, spec.width / 2);
        std::memset(frame->data[2] + row * frame->linesize[2], v, spec.width / 2);
      }
    }
    frame->pts = static_cast<int64_t>(n);
    frame->quality = enc->global_quality;
    Encode(enc, frame, pkt, take);
    av_frame_unref(frame);
  }
  Encode(enc, nullptr, pkt, take);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&enc);

  // Each audio file is cut into as many pieces as there are pictures, one piece per picture time.
  const size_t pieces = std::max<size_t>(spec.colours.size(), 1);
  for (size_t s = 0; s < spec.audio.size(); ++s) {
    const std::vector<u8>& adx = spec.audio[s];
    for (size_t k = 0; k < pieces; ++k) {
      // Cutting by proportion loses no byte: 10 bytes in 3 pieces are cut at 0, 3, 6 and 10. A
      // file with fewer bytes than pieces yields empty slices, which are skipped.
      const size_t a = adx.size() * k / pieces, b = adx.size() * (k + 1) / pieces;
      if (a == b) continue;
      units.push_back({k * tick, static_cast<int>(1 + s), static_cast<u8>(0xC0 + s),
                       std::vector<u8>(adx.begin() + a, adx.begin() + b)});
    }
  }
  // Packs are written in this order, so the clock reference in their headers never runs backwards.
  std::stable_sort(units.begin(), units.end(), [](const Unit& x, const Unit& y) {
    return x.time != y.time ? x.time < y.time : x.order < y.order;
  });

  std::vector<u8> ps;
  PutPackHeader(ps, 0);
  static const char kTag[] = "SofdecStream";  // what the demuxer looks for to take audio as ADX
  // Written by hand because a private-stream-2 packet has no time stamp field, and PutPacket would
  // put a 0x0F byte before the tag.
  PutStartCode(ps, 0xBF);
  const u16 tag_len = 32;
  ps.push_back(0);
  ps.push_back(static_cast<u8>(tag_len));
  for (u16 i = 0; i < tag_len; ++i) ps.push_back(i < sizeof kTag - 1 ? static_cast<u8>(kTag[i]) : 0);
  const size_t kPayload = 2016;
  for (const Unit& u : units) {
    // A unit of 5,000 bytes becomes packets of 2,016, 2,016 and 968. Each gets a pack header with
    // the unit's time, but only the first carries a time stamp of its own.
    for (size_t at = 0; at < u.bytes.size(); at += kPayload) {
      const size_t n = std::min(kPayload, u.bytes.size() - at);
      PutPackHeader(ps, u.time);
      PutPacket(ps, u.id, u.bytes.data() + at, n, at == 0, u.time);
    }
  }
  PutStartCode(ps, 0xB9);
  return ps;
}

}  // namespace mediafix
