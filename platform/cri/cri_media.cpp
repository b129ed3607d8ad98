// FFmpeg decoding for the stream and movie players: the container is read through a custom
// AVIOContext whose read callback takes bytes from the disc read-ahead window only; audio is
// resampled to 48 kHz stereo 16-bit, pictures are kept as decoded until they are due. Decoders
// run single-threaded so that every run decodes the same samples.
#include <algorithm>
#include <cstring>

#include "cri_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace cri {
namespace {
// Only the size the buffer starts with: FFmpeg may swap it for another while probing, so code here
// must not rely on it later.
constexpr int kIoBufferSize = 4096;
// The longest a movie's next picture may come after the last one's period has run out: a stamp
// further on is damage (pictures come at the frame rate), not a pause in the movie.
constexpr s64 kMaxPictureGap = kOutputRate;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}
}  // namespace

// ---- sample queue -------------------------------------------------------------------------

void PcmQueue::Push(const s16* stereo, u32 frames) {
  // Drops played samples only once they fill at least half the vector, so an erase never moves
  // more samples than were consumed. With head_ at 6000 of 10000 values, 4000 move down; a fully
  // played queue empties at no cost.
  if (head_ > 0 && head_ * 2 >= data_.size()) {
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  data_.insert(data_.end(), stereo, stereo + size_t{frames} * 2);
}

// Takes what is there when the queue runs short: the rest of acc stays as it was, and the caller
// learns the shortfall from the return value. Sums are not clipped here.
u32 PcmQueue::MixInto(s32* acc, u32 frames, s32 gain) {
  const u32 n = std::min(frames, Frames());
  const s16* src = data_.data() + head_;
  // Gain is 16.16 fixed point: a sample of 10000 at gain 32768 adds 5000. The s64 product leaves
  // room for gains above 1.0.
  for (u32 i = 0; i < n * 2; ++i) acc[i] += static_cast<s32>((s64{src[i]} * gain) >> 16);
  head_ += size_t{n} * 2;
  return n;
}

// ---- decoder ------------------------------------------------------------------------------

int MediaDecoder::ReadPacket(void* opaque, u8* buf, int size) {
  auto* self = static_cast<MediaDecoder*>(opaque);
  // Read gives 0 at the true end and -1 when bytes are still to arrive. FFmpeg is told end of file
  // in both cases, so starved_ is what lets Open and Next tell them apart.
  const int got = self->src_->Read(buf, size);
  if (got > 0) return got;
  // The players decode only while enough bytes wait or the whole file is in, so running dry
  // before the end means the read-ahead fell behind; the decode step reports it as an error.
  if (got < 0) self->starved_ = true;
  return AVERROR_EOF;
}

// Borrows src, which must stay open until decoding ends, and hands FFmpeg this object's address as
// the callback argument. Bytes may already be consumed from src when it fails.
bool MediaDecoder::Open(DiscStream* src, Kind kind, int audio_id, std::string* why) {
  Close();
  av_log_set_level(AV_LOG_QUIET);
  src_ = src;
  kind_ = kind;
  audio_id_ = audio_id;
  auto* buf = static_cast<u8*>(av_malloc(kIoBufferSize));
  io_ = avio_alloc_context(buf, kIoBufferSize, 0, this, &MediaDecoder::ReadPacket, nullptr, nullptr);
  fmt_ = avformat_alloc_context();
  if (io_ == nullptr || fmt_ == nullptr) {
    *why = "out of memory";
    Close();
    return false;
  }
  fmt_->pb = io_;
  // Marks pb as ours, so avformat_close_input leaves it alone and Close has to free it.
  fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
  const AVInputFormat* in = av_find_input_format(kind == Kind::kAdx ? "adx" : "mpeg");
  const int r = avformat_open_input(&fmt_, nullptr, in, nullptr);
  if (r < 0) {
    fmt_ = nullptr;  // freed by avformat_open_input on failure
    *why = starved_ ? "read-ahead ran dry" : AvError(r);
    Close();
    return false;
  }
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  // An ADX file must show its single stream right away. A movie's streams are not checked here;
  // Next picks them as their packets turn up.
  if (kind == Kind::kAdx && (fmt_->nb_streams != 1 || fmt_->streams[0]->codecpar->codec_id != AV_CODEC_ID_ADPCM_ADX)) {
    *why = "not an ADX stream";
    Close();
    return false;
  }
  return true;
}

// Works on a half-opened decoder too, as Open calls it on its failure paths. Queued pictures,
// unplayed samples and the counters all go, so callers must take what they need first, as
// SofdecField does with the pictures left over.
void MediaDecoder::Close() {
  for (Picture& p : pictures) FreePicture(&p);
  pictures.clear();
  pcm.Clear();
  avcodec_free_context(&audio_);
  avcodec_free_context(&video_);
  swr_free(&swr_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  if (fmt_ != nullptr) avformat_close_input(&fmt_);
  if (io_ != nullptr) {
    // Frees the buffer through io_, not through the pointer Open allocated, because FFmpeg may
    // have replaced it. The container goes first since it reads through io_.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  audio_stream_ = video_stream_ = -1;
  starved_ = ended_ = have_first_pts_ = false;
  first_pts_ = next_time_ = 0;
  source_samples = 0;
  pictures_decoded = 0;
  times_refused = 0;
  source_channels = 0;
  src_ = nullptr;
}

bool MediaDecoder::OpenDecoder(int stream, AVCodecContext** ctx, std::string* why) {
  const AVCodecParameters* par = fmt_->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (codec == nullptr) {
    *why = "no decoder for the stream";
    return false;
  }
  *ctx = avcodec_alloc_context3(codec);
  if (*ctx == nullptr || avcodec_parameters_to_context(*ctx, par) < 0) {
    *why = "out of memory";
    return false;
  }
  (*ctx)->thread_count = 1;
  (*ctx)->pkt_timebase = fmt_->streams[stream]->time_base;
  const int r = avcodec_open2(*ctx, codec, nullptr);
  if (r < 0) {
    *why = AvError(r);
    return false;
  }
  return true;
}

// Turns one frame into 48 kHz stereo and queues it. The first frame sets the resampler's input
// format; a null frame flushes the tail and is valid only once swr_ exists.
bool MediaDecoder::Resample(const AVFrame* frame) {
  if (swr_ == nullptr) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout in = {};
    if (av_channel_layout_copy(&in, &frame->ch_layout) < 0) return false;
    const int r = swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_S16, kOutputRate, &in,
                                      static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (r < 0) return false;
    // A mono stream plays at full level on both channels.
    av_opt_set_double(swr_, "center_mix_level", 1.0, 0);
    // Options must be set before this call, which builds the channel mix from them.
    if (swr_init(swr_) < 0) return false;
  }
  const int in = frame != nullptr && frame->nb_samples > 0 ? frame->nb_samples : 0;
  // An upper bound that counts samples the resampler still holds back, so the output buffer cannot
  // be too small; swr_convert then tells the real number.
  const int room = swr_get_out_samples(swr_, in);
  if (room <= 0) return true;
  std::vector<s16> out(static_cast<size_t>(room) * 2);
  u8* dst[1] = {reinterpret_cast<u8*>(out.data())};
  const int got = in > 0 ? swr_convert(swr_, dst, room, const_cast<const u8**>(frame->extended_data), in)
                         : swr_convert(swr_, dst, room, nullptr, 0);
  if (got < 0) return false;
  pcm.Push(out.data(), static_cast<u32>(got));
  return true;
}

bool MediaDecoder::DecodeAudio(AVPacket* pkt, std::string* why) {
  if (audio_ == nullptr && !OpenDecoder(audio_stream_, &audio_, why)) return false;
  // A null packet starts the drain: the decoder gives out the frames it still holds. AVERROR_EOF
  // here means it was already flushed, which is no failure.
  int r = avcodec_send_packet(audio_, pkt);
  if (r < 0 && r != AVERROR_EOF) {
    *why = "audio: " + AvError(r);
    return false;
  }
  // A packet may yield no frame or several. Reading until EAGAIN empties the decoder, so that it
  // accepts the next packet.
  for (;;) {
    r = avcodec_receive_frame(audio_, frame_);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) {
      *why = "audio: " + AvError(r);
      return false;
    }
    source_samples += static_cast<u64>(frame_->nb_samples);
    source_channels = frame_->ch_layout.nb_channels;
    const bool ok = Resample(frame_);
    av_frame_unref(frame_);
    if (!ok) {
      *why = "audio: cannot resample";
      return false;
    }
  }
  // Runs after the decoder's last frames have gone in, or the end of the sound would be lost.
  // Without any decoded frame there is no resampler to flush.
  if (pkt == nullptr && swr_ != nullptr && !Resample(nullptr)) {
    *why = "audio: cannot resample";
    return false;
  }
  return true;
}

bool MediaDecoder::DecodeVideo(AVPacket* pkt, std::string* why) {
  if (video_ == nullptr && !OpenDecoder(video_stream_, &video_, why)) return false;
  int r = avcodec_send_packet(video_, pkt);
  if (r < 0 && r != AVERROR_EOF) {
    *why = "video: " + AvError(r);
    return false;
  }
  const AVRational tb = fmt_->streams[video_stream_]->time_base;
  const AVRational rate = video_->framerate.num > 0 ? video_->framerate : AVRational{30, 1};
  // One picture period in 48 kHz samples: 1600 at 30 pictures a second, 1602 (rounded from 1601.6)
  // at 30000/1001.
  const s64 duration = av_rescale_q(1, av_inv_q(rate), AVRational{1, kOutputRate});
  for (;;) {
    r = avcodec_receive_frame(video_, frame_);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) {
      *why = "video: " + AvError(r);
      return false;
    }
    // Times count from the first picture; a picture without a time stamp follows the last.
    s64 time = next_time_;
    if (frame_->best_effort_timestamp != AV_NOPTS_VALUE) {
      if (!have_first_pts_) {
        first_pts_ = frame_->best_effort_timestamp;
        have_first_pts_ = true;
      }
      const s64 stamped = av_rescale_q(frame_->best_effort_timestamp - first_pts_, tb, AVRational{1, kOutputRate});
      // With next_time_ at 16000, a stamp of 70000 lies beyond 64000 and is refused, so the
      // picture gets 16000.
      if (stamped > next_time_ + kMaxPictureGap) {
        ++times_refused;
      } else {
        // A stamp earlier than the last picture's end is moved up to it, which keeps the queue in
        // time order; DropPassedPictures looks only at the front and relies on that.
        time = std::max(next_time_, stamped);
      }
    }
    next_time_ = time + duration;
    // The clone holds its own reference to the pixels, so frame_ can be reused at once. The
    // queue's owner must release it with FreePicture.
    pictures.push_back(Picture{av_frame_clone(frame_), time, pictures_decoded++});
    av_frame_unref(frame_);
  }
  return true;
}

MediaDecoder::Step MediaDecoder::Next(std::string* why) {
  if (ended_) return Step::kEnd;
  const int r = av_read_frame(fmt_, packet_);
  // Tested before r, because a dry read-ahead also arrives as end of file and would otherwise
  // drain the decoders in mid-movie. The flag stays set until Close.
  if (starved_) {
    *why = "read-ahead ran dry";
    return Step::kError;
  }
  if (r == AVERROR_EOF) {
    // Drain both decoders and the resampler.
    if (audio_ != nullptr && !DecodeAudio(nullptr, why)) return Step::kError;
    if (video_ != nullptr && !DecodeVideo(nullptr, why)) return Step::kError;
    ended_ = true;
    return Step::kEnd;
  }
  if (r < 0) {
    *why = AvError(r);
    return Step::kError;
  }
  const int index = packet_->stream_index;
  const AVStream* st = fmt_->streams[index];
  bool ok = true;
  if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
    // A movie's audio is matched by container stream id, so channel 2 asks for 0x1C2. Packets of
    // other streams are skipped and still answer kMore.
    const bool wanted = kind_ == Kind::kAdx ? true : st->id == audio_id_;
    if (wanted && (audio_stream_ < 0 || audio_stream_ == index)) {
      audio_stream_ = index;
      ok = DecodeAudio(packet_, why);
    }
  } else if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && kind_ == Kind::kMovie) {
    if (video_stream_ < 0 || video_stream_ == index) {
      video_stream_ = index;
      ok = DecodeVideo(packet_, why);
    }
  }
  // Reached for skipped and failed packets as well, since av_read_frame hands over a reference
  // each time.
  av_packet_unref(packet_);
  return ok ? Step::kMore : Step::kError;
}

// ---- pictures -----------------------------------------------------------------------------

u32 PictureWidth(const AVFrame* frame) { return static_cast<u32>(frame->width); }
u32 PictureHeight(const AVFrame* frame) { return static_cast<u32>(frame->height); }

void WritePictureColumns(const AVFrame* frame, u8* dst) {
  const int w = frame->width, h = frame->height;
  // Rounds up to whole columns: a width of 360 gives 23 columns and a padded row of 368 pixels.
  const int columns = (w + 15) / 16;
  const int padded = columns * 16;
  // Zeroed so that the padding right of the picture comes out black, as does the whole picture if
  // no converter can be made.
  std::vector<u8> rgba(static_cast<size_t>(padded) * h * 4, 0);
  SwsContext* sws = sws_getContext(w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_RGBA,
                                   SWS_POINT, nullptr, nullptr, nullptr);
  if (sws != nullptr) {
    u8* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
    // The stride is that of the padded row, while the converter writes only w pixels of it.
    int strides[4] = {padded * 4, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, h, planes, strides);
    sws_freeContext(sws);
  }
  // Column after column, each 16 pixels wide and h rows long; alpha 0x80 is the GS's 1.0.
  u8* out = dst;
  for (int c = 0; c < columns; ++c) {
    for (int y = 0; y < h; ++y) {
      // For column 1, row 2 and a padded width of 368, the source starts at pixel 2 * 368 + 16 =
      // 752, byte 3008.
      const u8* row = rgba.data() + (static_cast<size_t>(y) * padded + c * 16) * 4;
      for (int i = 0; i < 16; ++i) {
        out[0] = row[i * 4];
        out[1] = row[i * 4 + 1];
        out[2] = row[i * 4 + 2];
        out[3] = 0x80;
        out += 4;
      }
    }
  }
}

// Also nulls the pointer, so freeing the same Picture twice does nothing; a copy of the struct
// would keep a dangling one.
void FreePicture(Picture* p) { av_frame_free(&p->frame); }

}  // namespace cri
