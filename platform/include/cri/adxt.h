// The streaming middleware's stream player (ADXT) and its frame hooks in the console stand-in.
// Models what the game relies on: handles over a work area, streams started by file name on the
// default device of the disc volume, a status that walks from reading the header to the end of
// play, an output volume in tenths of a decibel, and the two hooks that drive it: the per-frame
// server (ADXM_ExecMain, after the v-sync) and the v-blank work (ADXPS2_ExecVint, from the game's
// v-blank handler), which advances every stream by one field and mixes that field's samples.
// The files are decoded with FFmpeg (ADX through libavcodec) and resampled to 48 kHz stereo.
// No host thread is created: everything runs on the game's thread.
#pragma once
#include "ee/types.h"

// Stream status (ADXT_GetStat).
enum : int {
  ADXT_STAT_STOP = 0,      // stopped (after ADXT_Stop, or never started)
  ADXT_STAT_DECINFO = 1,   // started: reading the file's header
  ADXT_STAT_PREP = 2,      // header read: filling the first buffer
  ADXT_STAT_PLAYING = 3,   // playing
  ADXT_STAT_DECEND = 4,    // decoding reached the end; the rest still plays
  ADXT_STAT_PLAYEND = 5,   // the last sample has been mixed
  ADXT_STAT_ERROR = 6,     // missing, unreadable or undecodable file, or a cut one played to its cut
                           // (see ADXT_GetErrCode)
};

// Error codes (ADXT_GetErrCode), 0 while there is none.
enum : int {
  ADXT_ERR_OK = 0,
  ADXT_ERR_OPEN = -1,      // the file does not exist on the volume (or no handle is free there)
  ADXT_ERR_HOSTFS = -2,    // a "HST:" name: the host file system is never opened
  ADXT_ERR_READ = -3,      // the volume reported a read error
  ADXT_ERR_FORMAT = -4,    // not an ADX stream, or the decoder refused it
  ADXT_ERR_SHORT = -5,     // the file ends before the samples its header announces (said as the
                           // header is read when its size shows it; what it holds plays first)
};

inline constexpr int kAdxtMaxHandles = 8;
// Bytes of the work area used as the disc read buffer (64-byte aligned inside it); a smaller
// work area is refused.
inline constexpr u32 kAdxtReadSectors = 32;
inline constexpr u32 kAdxtMinWorkSize = kAdxtReadSectors * 2048 + 64;

struct AdxtPlayer;
using ADXT = AdxtPlayer*;

// Error callback: one line of text per error (ADXT_EntryErrFunc, ADXM_SetCbErr).
using AdxErrFunc = void (*)(void* obj, char* msg);

// File-system set-up blocks: the first word is the root (disc) or the host folder; rest zero.
struct AdxPs2FsPrm {
  const char* root;
  const void* reserved[3];
};

// Starts and stops the stream player. The handles need no start-up; ADXT_Finish destroys every
// handle and forgets the error callback.
void ADXT_Init();
void ADXT_Finish();
void ADXT_EntryErrFunc(AdxErrFunc fn, void* obj);
// Error callback of the movie player.
void ADXM_SetCbErr(AdxErrFunc fn, void* obj);
// The middleware's server threads: none here; the servers run from the game's hooks. Returns 1.
int ADXM_SetupThrd(void* prm);
void ADXM_ShutdownThrd();
// Root of the disc volume ("\"); names are resolved on the volume's default device.
void ADXPS2_SetupDvdFs(const AdxPs2FsPrm* prm);
// The development host folder: recorded, never opened. A "HST:" name is refused as an error.
void ADXPS2_SetupHostFs(const AdxPs2FsPrm* prm);
// Non-zero: the mix is output in mono (both channels the average).
void ADXT_SetOutputMono(int flag);

// Once a frame after the v-sync: read headers, decode ahead, update statuses.
void ADXM_ExecMain();
// From the v-blank handler: every playing stream and movie moves on by one field and that
// field's samples (48 kHz, the fraction carried) are mixed and sent to the audio sink.
void ADXPS2_ExecVint(int mode = 0);

// A handle over the caller's work area (null for a null or too small work area, or when every
// handle is taken). `maxch` is the most channels the caller will play (1 or 2).
ADXT ADXT_Create(int maxch, void* work, int worksize);
void ADXT_Destroy(ADXT adxt);
// Starts the file `fname` from its beginning (a playing stream is stopped first).
void ADXT_StartFname(ADXT adxt, const char* fname);
void ADXT_Stop(ADXT adxt);
int ADXT_GetStat(ADXT adxt);
// Output volume in tenths of a decibel: 0 full, -960 and below silent, above 0 taken as 0.
void ADXT_SetOutVol(ADXT adxt, int vol);
int ADXT_GetOutVol(ADXT adxt);
int ADXT_GetErrCode(ADXT adxt);
