// The Sofdec movie player: handles over the game's work areas (two picture slots and the disc
// read buffer), movies read ahead from the disc volume and decoded with FFmpeg, a movie clock
// that the v-blank work advances by one field (counted in 48 kHz samples), pictures handed out
// in the texture upload's column layout when the clock reaches them, and the chosen audio
// stream mixed with the streams.
#include <cstring>
#include <string>

#include "cri/adxt.h"
#include "cri/sofdec.h"
#include "cri_media.h"

struct SofdecPlayer {
  bool used = false;
  u32 max_width = 0;
  u32 max_height = 0;
  u8* slots[2] = {nullptr, nullptr};  // picture slots in the work area
  u8* read_buffer = nullptr;
  int held = -1;                      // slot lent out by mwPlyGetCurFrm, -1 when none
  int next_slot = 0;
  int stat = MWSFD_STAT_STOP;
  int vol = 0;
  int audio_ch = 0;
  s64 clock = 0;                      // samples since play began
  s64 end_time = 0;                   // end of the last picture decoded so far
  bool said_times = false;            // a refused picture time has been said
  MwsfdPlyInf info{};
  std::string name;
  cri::DiscStream stream;
  cri::MediaDecoder decoder;
};

namespace {

constexpr u32 kReadSectors = 64;
constexpr u32 kReadBytes = kReadSectors * kAdxfSectorSize;
constexpr u32 kReadAhead = 1024 * 1024;
// One decode step reads at most a program-stream packet run and a parser's look-ahead.
constexpr u32 kMargin = 512 * 1024;
// Decoded ahead: pictures and samples wanted, and the most kept.
constexpr size_t kPicturesAhead = 3;
constexpr size_t kPicturesMax = 8;
constexpr u32 kSamplesAhead = cri::kOutputRate / 5;
constexpr u32 kSamplesMax = cri::kOutputRate;

SofdecPlayer g_movies[kSofdecMaxHandles];
AdxErrFunc g_err_fn = nullptr;
void* g_err_obj = nullptr;

bool Valid(MWPLY p) { return p != nullptr && p >= g_movies && p < g_movies + kSofdecMaxHandles && p->used; }

u32 SlotBytes(u32 w, u32 h) { return (w + 15) / 16 * 16 * h * 4; }

void Release(SofdecPlayer* p) {
  p->decoder.Close();
  p->stream.Close();
  p->held = -1;
  p->clock = 0;
  p->end_time = 0;
}

void Fail(SofdecPlayer* p, const std::string& line) {
  Release(p);
  p->stat = MWSFD_STAT_ERROR;
  cri::ReportError(g_err_fn, g_err_obj, line);
}

// Decodes until enough pictures and samples wait (or the file has ended), as far as the
// read-ahead allows. Checks every new picture against the handle's maximum size.
bool DecodeAhead(SofdecPlayer* p) {
  cri::MediaDecoder& d = p->decoder;
  for (;;) {
    const bool enough = d.pictures.size() >= kPicturesAhead && d.pcm.Frames() >= kSamplesAhead;
    const bool full = d.pictures.size() >= kPicturesMax || d.pcm.Frames() >= kSamplesMax;
    if (d.Ended() || enough || full) break;
    if (!p->stream.Complete() && p->stream.Waiting() < kMargin) break;
    const size_t before = d.pictures.size();
    std::string why;
    if (d.Next(&why) == cri::MediaDecoder::Step::kError) {
      Fail(p, "Sofdec: cannot decode '" + p->name + "' (" + why + ").");
      return false;
    }
    // Said once a movie: the pictures still play, each after the last.
    if (d.times_refused > 0 && !p->said_times) {
      p->said_times = true;
      cri::ReportError(g_err_fn, g_err_obj,
                       "Sofdec: '" + p->name + "' has a picture time far past the last (damaged data); it follows the last.");
    }
    for (size_t i = before; i < d.pictures.size(); ++i) {
      const cri::Picture& pic = d.pictures[i];
      const u32 w = cri::PictureWidth(pic.frame), h = cri::PictureHeight(pic.frame);
      if (w > p->max_width || h > p->max_height) {
        Fail(p, "Sofdec: '" + p->name + "' has a picture of " + std::to_string(w) + " x " + std::to_string(h) +
                    ", larger than the handle's " + std::to_string(p->max_width) + " x " +
                    std::to_string(p->max_height) + ".");
        return false;
      }
    }
    if (d.pictures.size() > before) {
      // The last picture lasts until the next one's time, or one picture period at the end.
      const cri::Picture& last = d.pictures.back();
      const s64 period = d.pictures.size() >= 2 ? last.time - d.pictures[d.pictures.size() - 2].time
                                                : cri::kOutputRate / 30;
      p->end_time = last.time + (period > 0 ? period : cri::kOutputRate / 30);
    }
  }
  p->info.pictures_decoded = d.pictures_decoded;
  return true;
}

// Pictures whose successor is already due will never be shown: drop them, so that a caller who
// does not fetch every picture does not hold up decoding.
void DropPassedPictures(SofdecPlayer* p) {
  auto& queue = p->decoder.pictures;
  while (queue.size() >= 2 && queue[1].time <= p->clock) {
    cri::FreePicture(&queue.front());
    queue.pop_front();
    ++p->info.pictures_skipped;
  }
}

void ServeMovie(SofdecPlayer* p) {
  if (p->stat != MWSFD_STAT_PREP && p->stat != MWSFD_STAT_PLAYING) return;
  if (!p->stream.IsOpen()) return;  // the whole movie is decoded
  if (!p->stream.Pump(kReadAhead)) {
    Fail(p, "Sofdec: read error in '" + p->name + "'.");
    return;
  }
  p->info.bytes_read = static_cast<u32>(p->stream.Received());
  if (!p->decoder.IsOpen()) {
    if (!p->stream.Complete() && p->stream.Waiting() < kMargin) return;
    std::string why;
    if (!p->decoder.Open(&p->stream, cri::MediaDecoder::Kind::kMovie, 0x1C0 + p->audio_ch, &why)) {
      Fail(p, "Sofdec: '" + p->name + "' is not a movie (" + why + ").");
      return;
    }
  }
  DropPassedPictures(p);
  if (!DecodeAhead(p)) return;
  if (p->stat == MWSFD_STAT_PREP) {
    if (!p->decoder.pictures.empty()) {
      p->stat = MWSFD_STAT_PLAYING;  // the clock starts at the first picture
      p->clock = 0;
    } else if (p->decoder.Ended()) {
      Fail(p, "Sofdec: '" + p->name + "' holds no picture.");
      return;
    }
  }
  if (p->decoder.Ended()) p->stream.Close();
}

}  // namespace

namespace cri {

void SofdecExecMain() {
  for (SofdecPlayer& p : g_movies) {
    if (p.used) ServeMovie(&p);
  }
}

void SofdecField(s32* acc, u32 frames) {
  for (SofdecPlayer& p : g_movies) {
    if (!p.used || p.stat != MWSFD_STAT_PLAYING) continue;
    p.decoder.pcm.MixInto(acc, frames, VolumeGain(p.vol));
    p.clock += frames;
    ++p.info.fields_played;
    if (p.decoder.Ended() && p.decoder.pcm.Frames() == 0 && p.clock >= p.end_time) {
      p.info.pictures_skipped += static_cast<u32>(p.decoder.pictures.size());  // never fetched
      const s64 clock = p.clock;  // the clock stays at the end
      Release(&p);
      p.clock = clock;
      p.stat = MWSFD_STAT_PLAYEND;
    }
  }
}

}  // namespace cri

void ADXM_SetCbErr(AdxErrFunc fn, void* obj) {
  g_err_fn = fn;
  g_err_obj = obj;
}

void mwPlyInitSfdFx(const MwsfdInitPrm*, void*) {}

void mwPlyFinishSfdFx() {
  for (SofdecPlayer& p : g_movies) {
    if (p.used) mwSfdDestroy(&p);
  }
  g_err_fn = nullptr;
  g_err_obj = nullptr;
}

int mwPlyCalcWorkCprmSfd(const MwsfdCrePrm* cprm) {
  if (cprm == nullptr) return 0;
  const u64 bytes = u64{SlotBytes(cprm->max_width, cprm->max_height)} * 2 + kReadBytes + 64;
  return bytes > 0x7FFFFFFF ? 0 : static_cast<int>(bytes);
}

MWPLY mwPlyCreateSofdec(const MwsfdCrePrm* cprm, void*) {
  if (cprm == nullptr || cprm->max_width == 0 || cprm->max_height == 0 || cprm->max_width > 4096 ||
      cprm->max_height > 4096) {
    return nullptr;
  }
  const int need = mwPlyCalcWorkCprmSfd(cprm);
  u8* work = static_cast<u8*>(cprm->work.get());
  if (work == nullptr || need == 0 || cprm->work_size < static_cast<u32>(need) || !ee::InArena(work, cprm->work_size)) {
    return nullptr;
  }
  for (SofdecPlayer& p : g_movies) {
    if (p.used) continue;
    auto* aligned = reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(work) + 63) & ~std::uintptr_t{63});
    const u32 slot = SlotBytes(cprm->max_width, cprm->max_height);
    p.used = true;
    p.max_width = cprm->max_width;
    p.max_height = cprm->max_height;
    p.read_buffer = aligned;
    p.slots[0] = aligned + kReadBytes;
    p.slots[1] = aligned + kReadBytes + slot;
    p.stat = MWSFD_STAT_STOP;
    p.vol = 0;
    p.audio_ch = 0;
    p.held = -1;
    p.next_slot = 0;
    p.info = {};
    return &p;
  }
  return nullptr;
}

void mwSfdStartFname(MWPLY mwply, const char* fname) {
  if (!Valid(mwply)) return;
  Release(mwply);
  mwply->name = fname != nullptr ? fname : "";
  mwply->info = {};
  mwply->said_times = false;
  if (!mwply->stream.Open(mwply->name.c_str(), mwply->read_buffer, kReadSectors)) {
    Fail(mwply, "Sofdec: cannot open '" + mwply->name + "'.");
    return;
  }
  mwply->stat = MWSFD_STAT_PREP;
  if (!mwply->stream.Pump(kReadAhead)) Fail(mwply, "Sofdec: read error in '" + mwply->name + "'.");
}

void mwSfdStop(MWPLY mwply) {
  if (!Valid(mwply)) return;
  Release(mwply);
  mwply->stat = MWSFD_STAT_STOP;
}

void mwSfdDestroy(MWPLY mwply) {
  if (!Valid(mwply)) return;
  Release(mwply);
  mwply->used = false;
  mwply->stat = MWSFD_STAT_STOP;
}

int mwSfdGetStat(MWPLY mwply) { return Valid(mwply) ? mwply->stat : MWSFD_STAT_STOP; }

void mwSfdSetOutVol(MWPLY mwply, int vol) {
  if (Valid(mwply)) mwply->vol = vol > 0 ? 0 : vol;
}

int mwSfdGetOutVol(MWPLY mwply) { return Valid(mwply) ? mwply->vol : 0; }

void mwPlySetAudioCh(MWPLY mwply, int ch) {
  if (Valid(mwply) && ch >= 0 && ch < 32) mwply->audio_ch = ch;
}

void mwPlyGetCurFrm(MWPLY mwply, MwsfdFrmObj* frm) {
  if (frm == nullptr) return;
  *frm = MwsfdFrmObj{};
  if (!Valid(mwply) || mwply->stat != MWSFD_STAT_PLAYING) return;
  auto& queue = mwply->decoder.pictures;
  // The latest picture whose time has come; earlier ones are skipped.
  DropPassedPictures(mwply);
  if (queue.empty() || queue.front().time > mwply->clock) return;
  cri::Picture pic = queue.front();
  queue.pop_front();
  int slot = mwply->next_slot;
  if (slot == mwply->held) slot ^= 1;
  cri::WritePictureColumns(pic.frame, mwply->slots[slot]);
  frm->picture = mwply->slots[slot];
  frm->width = cri::PictureWidth(pic.frame);
  frm->height = cri::PictureHeight(pic.frame);
  frm->number = pic.number;
  cri::FreePicture(&pic);
  mwply->held = slot;
  mwply->next_slot = slot ^ 1;
  ++mwply->info.pictures_shown;
}

void mwPlyRelCurFrm(MWPLY mwply, MwsfdFrmObj*) {
  if (Valid(mwply)) mwply->held = -1;
}

void mwPlyGetPlyInf(MWPLY mwply, MwsfdPlyInf* info) {
  if (info == nullptr) return;
  *info = Valid(mwply) ? mwply->info : MwsfdPlyInf{};
}

void mwSfdGetTime(MWPLY mwply, s32* count, s32* unit) {
  if (count != nullptr) *count = Valid(mwply) ? static_cast<s32>(mwply->clock) : 0;
  if (unit != nullptr) *unit = cri::kOutputRate;
}
