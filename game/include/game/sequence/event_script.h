// Event script files (".evd"): the chunk layout of one file, its event, command, name and caption
// records as they lie in the image, and the reader that checks a loaded image whole before the
// controller builds its tables over it.
#pragma once
#include "ee/types.h"

class TlMultiModelData;

inline constexpr u32 EACT_CHUNK_HEADER_MIN = 12;

// Event record (in the image; its state word is the program's).
struct EactEventData {
  u32 id;
  u32 camera;  // non-zero: save the stage camera at the start, restore it at the end
  u16 fadeIn;  // caption fade-in frames
  u16 fadeOut;
  u32 state;
  u32 module;  // index of the event's command module
};
static_assert(sizeof(EactEventData) == 20);

// State bits of an event record.
enum : u32 {
  EACT_STATE_RUNNING = 1u << 1,
  EACT_STATE_TASK = 1u << 3,
  EACT_STATE_START = 1u << 4,
  EACT_STATE_END = 1u << 5,
  EACT_STATE_CANCEL = 1u << 6,
};

inline constexpr u32 EACT_PARAM_WORDS = 16;

// One command record: issued when the event clock reaches its frame.
struct EactCommandData {
  u32 frame;
  u32 id;
  u32 param[EACT_PARAM_WORDS];
};
static_assert(sizeof(EactCommandData) == 72);

struct EactCommandTable {
  u32 count;
  EactCommandData* records;
};

// One caption record.
struct EactMessageData {
  u32 frame;
  u32 string;  // string id in the low 24 bits
  u16 length;
  u16 always;  // 1: shown even with subtitles off
  s16 x, y;
};
static_assert(sizeof(EactMessageData) == 16);

// The data of an "EMSG" chunk: the caption block of one language.
struct EactMessagedHeader {
  u32 language;
  u32 count;
  u32 offset;  // of the caption records, from this header
  EactMessageData* Records() { return reinterpret_cast<EactMessageData*>(reinterpret_cast<u8*>(this) + offset); }
};

inline constexpr u32 EACT_NAME_SIZE = 64;

// An "ENAM" entry: the files of an event's actors.
struct EactAddObjectEntry {
  char arrange[EACT_NAME_SIZE];
  char package[EACT_NAME_SIZE];
};
static_assert(sizeof(EactAddObjectEntry) == 128);

// Language words of the caption blocks, by text language (0 to 5; others as 1).
u32 EactLanguageWord(u8 language);
// The file letter of a text language: 0 'J', 2 'L', 3 'I', 4 'G', 5 'S', any other 'E'.
char EactLanguageLetter(u8 language);

// The blocks of a checked image. Every pointer lies inside the image with all it counts.
struct EactScriptBlocks {
  u8* evac = nullptr;  // data of the first "EVAC", "ECMD" and "ENAM" chunks
  u8* ecmd = nullptr;
  u8* enam = nullptr;
  u32 captions = 0;  // "EMSG" chunks up to "EOFC"
};

// Checks a script image of `size` bytes whole: a chunk walk from "EVDT" to "EOFC" with every
// header (at least 12 bytes) and data inside the image on word boundaries; the event, module,
// name and caption tables and the records they name inside their chunks; names terminated.
// Fills `out` and answers null, or answers why the image is refused.
const char* EactCheckScript(u8* image, u32 size, EactScriptBlocks* out);
// The data of every "EMSG" chunk of a checked image, in file order, into `out` (room for
// `blocks.captions` pointers).
void EactListCaptionBlocks(u8* image, u32 size, EactMessagedHeader** out);

// The data of the first "EVAC", "ECMD" or "ENAM" chunk of a checked image, 0 when "EOFC" comes
// first.
u8* EactGetEventActionBlock(u8* image, u32 size);
u8* EactGetCommandModuleBlock(u8* image, u32 size);
u8* EactGetAddObjectBlock(u8* image, u32 size);
// An array of the event records of an "EVAC" block (a heap block, owned by the caller); writes the
// count. A null block gives count 0 and no array.
EactEventData** MakeEventActionTable(s32* count, u8* evac);
// An array of the command modules of an "ECMD" block; null for a null block. `count` receives
// the module count.
EactCommandTable* MakeCommandModuleTable(u8* ecmd, u32* count = nullptr);
