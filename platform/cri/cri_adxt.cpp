// The ADX stream player: handles over the game's work areas (the disc read buffer lives at the
// start of the work area), files read ahead from the disc volume and decoded with FFmpeg, and
// the two middleware hooks: the per-frame server that reads, decodes ahead and moves statuses
// on, and the v-blank work that plays one field of every stream and movie into the mix.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cri/adxt.h"
#include "cri/volume.h"
#include "cri_media.h"
#include "ee/memory.h"
#include "gs/libgraph.h"

struct AdxtPlayer {
  bool used = false;
  int maxch = 2;
  u8* read_buffer = nullptr;  // 64-byte aligned inside the work area
  int stat = ADXT_STAT_STOP;
  int err = ADXT_ERR_OK;
  int vol = 0;
  u32 header_samples = 0;     // total sample frames the file's header announces
  bool cut = false;           // the file ends before them: said when it was opened
  std::string name;
  cri::DiscStream stream;
  cri::MediaDecoder decoder;
};

namespace {

// Read ahead up to this many bytes; decode only while at least kMargin bytes wait (or the whole
// file is in), which covers what one decode step can read (a packet and the I/O buffer).
constexpr u32 kReadAhead = 128 * 1024;
constexpr u32 kMargin = 32 * 1024;
// Samples decoded before play starts, and kept decoded ahead while playing.
constexpr u32 kFirstBuffer = cri::kOutputRate / 10;
constexpr u32 kDecodeAhead = cri::kOutputRate / 4;

AdxtPlayer g_players[kAdxtMaxHandles];
// Streams found missing from the disc, and files found shorter than their headers say: each is
// said once from ADXT_Init to ADXT_Finish.
std::vector<std::string> g_missing;
std::vector<std::string> g_cut;
AdxErrFunc g_err_fn = nullptr;
void* g_err_obj = nullptr;
std::string g_dvd_root;
std::string g_host_root;

bool Valid(ADXT p) { return p != nullptr && p >= g_players && p < g_players + kAdxtMaxHandles && p->used; }

void Release(AdxtPlayer* p) {
  p->decoder.Close();
  p->stream.Close();
}

// Ends the stream in the error status; `line` (when not empty) goes to the error function.
void Fail(AdxtPlayer* p, int err, const std::string& line) {
  Release(p);
  p->stat = ADXT_STAT_ERROR;
  p->err = err;
  if (!line.empty()) cri::ReportError(g_err_fn, g_err_obj, line);
}

bool HostName(const char* name) {
  return std::strlen(name) >= 4 && std::toupper(static_cast<unsigned char>(name[0])) == 'H' &&
         std::toupper(static_cast<unsigned char>(name[1])) == 'S' &&
         std::toupper(static_cast<unsigned char>(name[2])) == 'T' && name[3] == ':';
}

u32 Be32(const u8* p) { return u32{p[0]} << 24 | u32{p[1]} << 16 | u32{p[2]} << 8 | p[3]; }

// The bytes an ADX file of header `h` needs for the samples it announces: the data from just
// after the copyright offset, in blocks of `block size` bytes a channel (2 of scale, then the
// samples at the bit depth). 0 when the header gives no such layout.
u64 AnnouncedSize(const u8* h) {
  const u32 data_start = (u32{h[2]} << 8 | h[3]) + 4u;
  const u32 block = h[5], depth = h[6], channels = h[7];
  if (block <= 2 || depth == 0) return 0;
  const u64 per_block = u64{block - 2} * 8 / depth;
  if (per_block == 0) return 0;
  return data_start + (u64{Be32(h + 12)} + per_block - 1) / per_block * block * channels;
}

// True the first time `name` is put in `said` (its line is to be said), false after.
bool SayOnce(std::vector<std::string>* said, const std::string& name) {
  if (std::find(said->begin(), said->end(), name) != said->end()) return false;
  said->push_back(name);
  return true;
}

// Decodes while fewer than `target` samples wait and the read-ahead covers a step. False after
// an error (reported).
bool DecodeAhead(AdxtPlayer* p, u32 target) {
  while (p->decoder.pcm.Frames() < target && !p->decoder.Ended()) {
    if (!p->stream.Complete() && p->stream.Waiting() < kMargin) break;
    std::string why;
    if (p->decoder.Next(&why) == cri::MediaDecoder::Step::kError) {
      Fail(p, ADXT_ERR_FORMAT, "ADXT: cannot decode '" + p->name + "' (" + why + ").");
      return false;
    }
  }
  return true;
}

// Reads the header and opens the decoder once the read-ahead holds enough of the file.
void ReadHeader(AdxtPlayer* p) {
  if (!p->stream.Complete() && p->stream.Waiting() < kMargin) return;
  const u8* h = p->stream.Head(16);
  const int channels = h != nullptr ? h[7] : 0;
  if (h == nullptr || h[0] != 0x80 || h[1] != 0x00 || channels < 1 || channels > p->maxch) {
    Fail(p, ADXT_ERR_FORMAT, "ADXT: '" + p->name + "' is not an ADX stream this handle can play.");
    return;
  }
  p->header_samples = Be32(h + 12);
  const bool cut = p->stream.Size() < AnnouncedSize(h);
  std::string why;
  if (!p->decoder.Open(&p->stream, cri::MediaDecoder::Kind::kAdx, -1, &why)) {
    Fail(p, ADXT_ERR_FORMAT, "ADXT: '" + p->name + "' is not an ADX stream (" + why + ").");
    return;
  }
  // A file cut short is said as it is opened (once): what it holds still plays, up to the cut.
  p->cut = cut;
  if (cut && SayOnce(&g_cut, p->name))
    cri::ReportError(g_err_fn, g_err_obj,
                     "ADXT: '" + p->name + "' is shorter than its header says: it plays up to the cut.");
  p->stat = ADXT_STAT_PREP;
}

void ServeStream(AdxtPlayer* p) {
  if (p->stat < ADXT_STAT_DECINFO || p->stat > ADXT_STAT_PLAYING) return;
  if (!p->stream.Pump(kReadAhead)) {
    Fail(p, ADXT_ERR_READ, "ADXT: read error in '" + p->name + "'.");
    return;
  }
  switch (p->stat) {
    case ADXT_STAT_DECINFO:
      ReadHeader(p);
      break;
    case ADXT_STAT_PREP:
      if (!DecodeAhead(p, kFirstBuffer)) return;
      if (p->decoder.pcm.Frames() >= kFirstBuffer || p->decoder.Ended()) p->stat = ADXT_STAT_PLAYING;
      break;
    case ADXT_STAT_PLAYING:
      if (!DecodeAhead(p, kDecodeAhead)) return;
      if (p->decoder.Ended()) {
        // A file that stops before the samples its header announces is damaged: said here when
        // its size did not show it; what was decoded plays out, and the stream then ends in the
        // error status.
        if (p->decoder.source_samples < p->header_samples) {
          if (!p->cut) cri::ReportError(g_err_fn, g_err_obj, "ADXT: '" + p->name + "' ends before its last sample.");
          p->cut = true;
        }
        p->stream.Close();
        p->stat = ADXT_STAT_DECEND;
      }
      break;
    default:
      break;
  }
}

}  // namespace

void ADXT_Init() {
  g_missing.clear();
  g_cut.clear();
}

void ADXT_Finish() {
  for (AdxtPlayer& p : g_players) {
    if (p.used) ADXT_Destroy(&p);
  }
  g_missing.clear();
  g_cut.clear();
  g_err_fn = nullptr;
  g_err_obj = nullptr;
}

void ADXT_EntryErrFunc(AdxErrFunc fn, void* obj) {
  g_err_fn = fn;
  g_err_obj = obj;
}

int ADXM_SetupThrd(void*) { return 1; }
void ADXM_ShutdownThrd() {}

void ADXPS2_SetupDvdFs(const AdxPs2FsPrm* prm) { g_dvd_root = prm != nullptr && prm->root != nullptr ? prm->root : ""; }
void ADXPS2_SetupHostFs(const AdxPs2FsPrm* prm) { g_host_root = prm != nullptr && prm->root != nullptr ? prm->root : ""; }

void ADXT_SetOutputMono(int flag) { cri::SetOutputMono(flag != 0); }

ADXT ADXT_Create(int maxch, void* work, int worksize) {
  if (work == nullptr || worksize < static_cast<int>(kAdxtMinWorkSize) || maxch < 1 || maxch > 2) return nullptr;
  auto* aligned = reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(work) + 63) & ~std::uintptr_t{63});
  if (!ee::InArena(aligned, kAdxtReadSectors * kAdxfSectorSize)) return nullptr;
  for (AdxtPlayer& p : g_players) {
    if (p.used) continue;
    p.used = true;
    p.maxch = maxch;
    p.read_buffer = aligned;
    p.stat = ADXT_STAT_STOP;
    p.err = ADXT_ERR_OK;
    p.vol = 0;
    p.name.clear();
    return &p;
  }
  return nullptr;
}

void ADXT_Destroy(ADXT adxt) {
  if (!Valid(adxt)) return;
  Release(adxt);
  adxt->used = false;
  adxt->stat = ADXT_STAT_STOP;
}

void ADXT_StartFname(ADXT adxt, const char* fname) {
  if (!Valid(adxt)) return;
  Release(adxt);
  adxt->name = fname != nullptr ? fname : "";
  adxt->err = ADXT_ERR_OK;
  adxt->header_samples = 0;
  adxt->cut = false;
  if (HostName(adxt->name.c_str())) {
    Fail(adxt, ADXT_ERR_HOSTFS, "ADXT: '" + adxt->name + "' names the host file system, which is not available.");
    return;
  }
  if (!adxt->stream.Open(adxt->name.c_str(), adxt->read_buffer, kAdxtReadSectors)) {
    if (cri::OnVolume(adxt->name.c_str())) {
      Fail(adxt, ADXT_ERR_OPEN, "ADXT: cannot open '" + adxt->name + "'.");
      return;
    }
    // A stream the disc does not carry (the demo disc leaves the music out) plays nothing; said
    // the first time only.
    const bool first = SayOnce(&g_missing, adxt->name);
    Fail(adxt, ADXT_ERR_OPEN, first ? "ADXT: '" + adxt->name + "' is not on the disc: it stays silent." : "");
    return;
  }
  adxt->stat = ADXT_STAT_DECINFO;
  // The first read goes out now and completes at the next v-blank.
  if (!adxt->stream.Pump(kReadAhead)) Fail(adxt, ADXT_ERR_READ, "ADXT: read error in '" + adxt->name + "'.");
}

void ADXT_Stop(ADXT adxt) {
  if (!Valid(adxt)) return;
  Release(adxt);
  adxt->stat = ADXT_STAT_STOP;
}

int ADXT_GetStat(ADXT adxt) { return Valid(adxt) ? adxt->stat : ADXT_STAT_STOP; }

void ADXT_SetOutVol(ADXT adxt, int vol) {
  if (Valid(adxt)) adxt->vol = vol > 0 ? 0 : vol;
}

int ADXT_GetOutVol(ADXT adxt) { return Valid(adxt) ? adxt->vol : 0; }

int ADXT_GetErrCode(ADXT adxt) { return Valid(adxt) ? adxt->err : ADXT_ERR_OK; }

void ADXM_ExecMain() {
  for (AdxtPlayer& p : g_players) {
    if (p.used) ServeStream(&p);
  }
  cri::SofdecExecMain();
}

void ADXPS2_ExecVint(int) {
  const u32 frames = cri::NextFieldFrames();
  std::vector<s32> acc(size_t{frames} * 2, 0);
  for (AdxtPlayer& p : g_players) {
    if (!p.used || (p.stat != ADXT_STAT_PLAYING && p.stat != ADXT_STAT_DECEND)) continue;
    p.decoder.pcm.MixInto(acc.data(), frames, cri::VolumeGain(p.vol));
    if (p.stat == ADXT_STAT_DECEND && p.decoder.pcm.Frames() == 0) {
      p.decoder.Close();
      p.stat = p.cut ? ADXT_STAT_ERROR : ADXT_STAT_PLAYEND;
      if (p.cut) p.err = ADXT_ERR_SHORT;
    }
  }
  cri::SofdecField(acc.data(), frames);
  cri::OutputField(acc.data(), frames);
}

namespace {
u64 g_idle_waits = 0;
}  // namespace

void mwPlySwitchToIdle() {
  g_idle_waits++;
  sceGsSyncV(0);
}

namespace cri {
u64 IdleWaitCount() { return g_idle_waits; }
}  // namespace cri
