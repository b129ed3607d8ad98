// The streaming middleware's movie player (Sofdec) in the console stand-in. Models what the game
// relies on: one handle per movie over a work area in EE memory, movies started by file name on
// the disc volume, a status from preparing to the end, pictures handed out in the layout the
// texture upload sends (16-pixel-wide columns of 32-bit pixels), a movie clock, a choice of
// audio stream and an output volume. Movies are MPEG program streams with MPEG video and ADX
// audio, decoded with FFmpeg; the pictures advance with the v-blank work (ADXPS2_ExecVint) and
// decoding happens in the per-frame server (ADXM_ExecMain), both in cri/adxt.h.
#pragma once
#include "ee/memory.h"
#include "ee/types.h"

// Movie status (mwSfdGetStat).
enum : int {
  MWSFD_STAT_STOP = 0,     // stopped, or never started
  MWSFD_STAT_PREP = 1,     // started: reading and decoding up to the first picture
  MWSFD_STAT_PLAYING = 2,  // playing, from the first picture on
  MWSFD_STAT_PLAYEND = 3,  // the last picture and sample have been played
  MWSFD_STAT_ERROR = 4,    // missing or undecodable file, or a picture larger than the maximum
};

// Initialisation block of mwPlyInitSfdFx: eight 32-bit words. The stand-in needs none of it:
// the pictures follow the movie clock whatever the display rate.
struct MwsfdInitPrm {
  f32 vhz;           // display rate the caller assumes (59.0)
  u32 disp_cycle;    // fields per displayed picture
  u32 disp_latency;  // fields of display latency
  u32 dec_svr;       // 1: the caller runs the decode server itself
  u32 reserved[4];
};
static_assert(sizeof(MwsfdInitPrm) == 32);

// Creation block of a handle: twelve 32-bit words. Only the maximum picture size and the work
// area are used; the other words configure the console middleware and are kept as given.
struct MwsfdCrePrm {
  u32 ftype;          // 1
  u32 buffer_bytes;   // input buffer size the caller asks for (0x600000)
  u32 max_width;      // largest picture width, pixels
  u32 max_height;     // largest picture height, pixels
  u32 picture_pool;   // pictures the caller expects to be decoded ahead (3)
  u32 audio_on;       // 1
  ee::Ptr32<void> work;
  u32 work_size;      // bytes at `work`, at least mwPlyCalcWorkCprmSfd(this)
  u32 options;        // 17
  u32 reserved[3];
};
static_assert(sizeof(MwsfdCrePrm) == 48);

// The frame record of mwPlyGetCurFrm, 64 bytes. Only the first four words carry meaning:
// `picture` is the EE address of a new picture (0 when no new picture is due), laid out as
// ceil(width / 16) columns, each 16 pixels wide and `height` rows long, one column after the
// other, pixels as bytes R, G, B, A with A = 0x80. The rest is zero.
struct MwsfdFrmObj {
  ee::Ptr32<u8> picture;
  u32 width;
  u32 height;
  u32 number;  // picture number in the movie, from 0
  u32 reserved[12];
};
static_assert(sizeof(MwsfdFrmObj) == 64);

// Play information (mwPlyGetPlyInf), 20 bytes: five counters since the start of the movie.
struct MwsfdPlyInf {
  u32 pictures_decoded;   // pictures the video decoder produced
  u32 pictures_shown;     // pictures handed out by mwPlyGetCurFrm
  u32 pictures_skipped;   // pictures whose time passed before they were fetched
  u32 fields_played;      // v-blank fields since play began
  u32 bytes_read;         // bytes of the file read from the disc
};
static_assert(sizeof(MwsfdPlyInf) == 20);

struct SofdecPlayer;
using MWPLY = SofdecPlayer*;

inline constexpr int kSofdecMaxHandles = 2;

// Starts and stops the movie player (mwPlyFinishSfdFx destroys every handle).
void mwPlyInitSfdFx(const MwsfdInitPrm* iprm, void* reserved);
void mwPlyFinishSfdFx();
// Bytes of work area a handle needs: two pictures of the maximum size (width rounded up to a
// whole column) in 32-bit pixels, the disc read buffer and 64 bytes of alignment.
int mwPlyCalcWorkCprmSfd(const MwsfdCrePrm* cprm);
// A handle over cprm->work (null when the block or the work area is unusable, or every handle
// is taken). `work_word` is the address of the block's work word (the block already names it).
MWPLY mwPlyCreateSofdec(const MwsfdCrePrm* cprm, void* work_word);
void mwSfdStartFname(MWPLY mwply, const char* fname);
void mwSfdStop(MWPLY mwply);
void mwSfdDestroy(MWPLY mwply);
int mwSfdGetStat(MWPLY mwply);
// Output volume in tenths of a decibel: 0 full, -960 and below silent.
void mwSfdSetOutVol(MWPLY mwply, int vol);
int mwSfdGetOutVol(MWPLY mwply);
// Audio stream of the file to play (0 or 1: stream ids 0xC0 and 0xC1); a missing one is silent.
void mwPlySetAudioCh(MWPLY mwply, int ch);
// Fills `frm` with the picture now due (picture 0 when none is new). The picture stays valid
// until mwPlyRelCurFrm.
void mwPlyGetCurFrm(MWPLY mwply, MwsfdFrmObj* frm);
void mwPlyRelCurFrm(MWPLY mwply, MwsfdFrmObj* frm);
void mwPlyGetPlyInf(MWPLY mwply, MwsfdPlyInf* info);
// Movie clock: seconds = count / unit (unit is never 0; 48000, the clock counts samples).
void mwSfdGetTime(MWPLY mwply, s32* count, s32* unit);
// Waits for the next v-blank (sceGsSyncV): the frame loop's wait while the player runs.
void mwPlySwitchToIdle();
namespace cri {
// Frame waits made through mwPlySwitchToIdle since start-up (read by tests).
u64 IdleWaitCount();
}  // namespace cri
