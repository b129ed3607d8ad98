// Event script files: the checked chunk walk over a loaded image, the blocks and records it holds,
// and the tables the controller builds over them.
#include "game/sequence/event_script.h"

#include <cstring>

#include "game/game_system.h"
#include "kaldo/kd_types.h"

namespace {

constexpr u32 kTagEVDT = KdTag("EVDT");
constexpr u32 kTagEVAC = KdTag("EVAC");
constexpr u32 kTagECMD = KdTag("ECMD");
constexpr u32 kTagENAM = KdTag("ENAM");
constexpr u32 kTagEMSG = KdTag("EMSG");
constexpr u32 kTagEOFC = KdTag("EOFC");

// Copies four bytes in the machine's own byte order, without swapping, and puts no alignment
// demand on `p`.
u32 Word(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

// One chunk of a walk: its tag and data.
struct Chunk {
  u32 tag;
  u8* data;
  u32 size;
};

// Walks the chunks of an image from its start. Stops at "EOFC" (whose data is not read), or at a
// header or data that would not lie whole in the image on a word boundary: `broken` then tells.
class Walk {
 public:
  Walk(u8* image, u32 size) : image_(image), size_(size) {}
  // The next chunk before "EOFC"; false at "EOFC" or where the walk breaks.
  bool Next(Chunk* out) {
    if (done_) return false;
    // `pos_` is 64 bits wide, so adding the header size cannot wrap for an image near 4 GB.
    if (pos_ + EACT_CHUNK_HEADER_MIN > size_ || pos_ % 4 != 0) return Break();
    const u8* head = image_ + pos_;
    const u32 tag = Word(head), dsize = Word(head + 4), hsize = Word(head + 8);
    // The end tag is tested before the sizes are judged, so the size words of "EOFC" may hold
    // anything.
    if (tag == kTagEOFC) {
      done_ = true;
      ended_ = true;
      return false;
    }
    // A header size that is a multiple of 4 keeps the data on a word boundary. The data size is
    // not tested here: with `pos_` 0, a header of 16 and 6 data bytes, the chunk is handed out,
    // `pos_` becomes 22 and the next call breaks.
    if (hsize < EACT_CHUNK_HEADER_MIN || hsize % 4 != 0) return Break();
    // Summed in 64 bits: in 32 bits a header of 16 with a data size of 0xFFFFFFF8 would wrap to 8
    // and pass the test below.
    const u64 end = pos_ + u64{hsize} + dsize;
    if (end > size_) return Break();
    *out = {tag, image_ + pos_ + hsize, dsize};
    pos_ = end;
    return true;
  }
  bool ended() const { return ended_; }

 private:
  // Leaves `ended_` false, which is how a caller tells a broken walk from one that reached "EOFC",
  // since Next returns false for both.
  bool Break() {
    done_ = true;
    return false;
  }
  u8* image_;
  u32 size_;
  u64 pos_ = 0;
  bool done_ = false;
  bool ended_ = false;
};

// A table of `count` entries of `entry` bytes from `first` lies in a block of `size` bytes.
bool Fits(u64 first, u64 count, u64 entry, u32 size) { return first + count * entry <= size; }

// The event count is the second word, and one offset per event follows from byte 8, counted from
// the start of the block. Like the other checks here, it returns null when the block is good and
// otherwise the reason.
const char* CheckEvents(const Chunk& c) {
  if (c.size < 8) return "event table too short";
  const u32 n = Word(c.data + 4);
  if (!Fits(8, n, 4, c.size)) return "event count past its chunk";
  for (u32 i = 0; i < n; ++i) {
    const u32 off = Word(c.data + 8 + 4 * i);
    // Records are used in place through EactEventData pointers, hence the word boundary as well as
    // the range.
    if (off % 4 != 0 || !Fits(off, 1, sizeof(EactEventData), c.size)) return "event record past its chunk";
  }
  return nullptr;
}

// Each module is a pair of words, record offset then record count: module 1 has its offset at byte
// 16 and its count at byte 20. A module with no records passes as long as its offset is inside the
// block or at its end.
const char* CheckModules(const Chunk& c) {
  if (c.size < 8) return "command table too short";
  const u32 n = Word(c.data + 4);
  if (!Fits(8, n, 8, c.size)) return "module count past its chunk";
  for (u32 i = 0; i < n; ++i) {
    const u32 off = Word(c.data + 8 + 8 * i), count = Word(c.data + 12 + 8 * i);
    if (off % 4 != 0 || !Fits(off, count, sizeof(EactCommandData), c.size)) return "command records past their chunk";
  }
  return nullptr;
}

const char* CheckNames(const Chunk& c) {
  if (c.size < 4) return "name table too short";
  const u32 n = Word(c.data);
  if (!Fits(4, n, 4, c.size)) return "name count past its chunk";
  for (u32 i = 0; i < n; ++i) {
    const u32 off = Word(c.data + 4 + 4 * i);
    if (!Fits(off, 1, sizeof(EactAddObjectEntry), c.size)) return "name entry past its chunk";
    const auto* e = reinterpret_cast<const EactAddObjectEntry*>(c.data + off);
    // Both names must hold their terminating zero within the field, so that later readers can use
    // them as C strings.
    if (strnlen(e->arrange, EACT_NAME_SIZE) == EACT_NAME_SIZE || strnlen(e->package, EACT_NAME_SIZE) == EACT_NAME_SIZE) {
      return "unterminated file name";
    }
  }
  return nullptr;
}

const char* CheckCaptions(const Chunk& c) {
  if (c.size < sizeof(EactMessagedHeader)) return "caption block too short";
  const u32 n = Word(c.data + 4), off = Word(c.data + 8);
  if (off % 4 != 0 || !Fits(off, n, sizeof(EactMessageData), c.size)) return "captions past their chunk";
  return nullptr;
}

// Does not look into the block it finds, so EactCheckScript has to accept the image before the
// result is used. Null means that the tag was not met before "EOFC" or before the walk broke.
u8* FirstBlock(u8* image, u32 size, u32 tag) {
  Walk walk(image, size);
  for (Chunk c; walk.Next(&c);) {
    if (c.tag == tag) return c.data;
  }
  return nullptr;
}

}  // namespace

u32 EactLanguageWord(u8 language) {
  switch (language) {
    case 0: return 0x5F4A504E;  // "_JPN"
    case 2: return 0x5F465241;  // "_FRA"
    case 3: return 0x5F495441;  // "_ITA"
    case 4: return 0x5F474552;  // "_GER"
    case 5: return 0x5F535041;  // "_SPA"
    default: return 0x5F454E47;  // "_ENG"
  }
}

// Not the initial of the EactLanguageWord name: language 2 gives 'L' here and "_FRA" there.
// Numbers past the table fall back to 'E'.
char EactLanguageLetter(u8 language) {
  static constexpr char kLetters[] = {'J', 'E', 'L', 'I', 'G', 'S'};
  return language < sizeof kLetters && language != 1 ? kLetters[language] : 'E';
}

// Returns null on success. On any failure `out` is emptied, so no caller sees half a set of
// blocks. A missing EVAC, ECMD or ENAM is no error: its pointer stays null, which the table makers
// accept.
const char* EactCheckScript(u8* image, u32 size, EactScriptBlocks* out) {
  *out = {};
  if (!image) return "no image";
  Walk walk(image, size);
  Chunk c;
  if (!walk.Next(&c)) return walk.ended() ? "no EVDT chunk" : "broken chunk header";
  // The first tag reads as the machine's word, as the file was written on the console.
  if (c.tag != kTagEVDT) return "first chunk is not EVDT";
  while (walk.Next(&c)) {
    const char* why = nullptr;
    // Only the first block of a kind is checked and kept; a repeat matches no branch and is
    // skipped. FirstBlock also takes the first one, so both agree on the block in use.
    if (c.tag == kTagEVAC && !out->evac) {
      if (!(why = CheckEvents(c))) out->evac = c.data;
    } else if (c.tag == kTagECMD && !out->ecmd) {
      if (!(why = CheckModules(c))) out->ecmd = c.data;
    } else if (c.tag == kTagENAM && !out->enam) {
      if (!(why = CheckNames(c))) out->enam = c.data;
    } else if (c.tag == kTagEMSG) {
      if (!(why = CheckCaptions(c))) ++out->captions;
    }
    if (why) {
      *out = {};
      return why;
    }
  }
  // The loop also stops on a broken header, so the end has to be confirmed here.
  if (!walk.ended()) {
    *out = {};
    return "chunk past the end or no EOFC";
  }
  return nullptr;
}

// Fills `out` in file order and reports no count. The array needs room for each EMSG chunk, which
// is the number EactCheckScript leaves in `captions`.
void EactListCaptionBlocks(u8* image, u32 size, EactMessagedHeader** out) {
  Walk walk(image, size);
  u32 n = 0;
  for (Chunk c; walk.Next(&c);) {
    if (c.tag == kTagEMSG) out[n++] = reinterpret_cast<EactMessagedHeader*>(c.data);
  }
}

u8* EactGetEventActionBlock(u8* image, u32 size) { return FirstBlock(image, size, kTagEVAC); }
u8* EactGetCommandModuleBlock(u8* image, u32 size) { return FirstBlock(image, size, kTagECMD); }
u8* EactGetAddObjectBlock(u8* image, u32 size) { return FirstBlock(image, size, kTagENAM); }

// Turns the offsets into pointers that lead into the image, so the image must stay in place while
// the table is used. Offsets are not tested again. No block, no events or no memory all give null
// with a count of 0.
EactEventData** MakeEventActionTable(s32* count, u8* evac) {
  *count = 0;
  if (!evac) return nullptr;
  const u32 n = Word(evac + 4);
  if (n == 0) return nullptr;
  void* block = nullptr;
  if (!GetHeap(&block, n * sizeof(EactEventData*), 0) || !block) return nullptr;
  auto* table = static_cast<EactEventData**>(block);
  std::memset(table, 0, n * sizeof *table);
  for (u32 i = 0; i < n; ++i) table[i] = reinterpret_cast<EactEventData*>(evac + Word(evac + 8 + 4 * i));
  *count = static_cast<s32>(n);
  return table;
}

// Works as MakeEventActionTable does, except that `count` may be null and each entry also carries
// the number of its records.
EactCommandTable* MakeCommandModuleTable(u8* ecmd, u32* count) {
  if (count) *count = 0;
  if (!ecmd) return nullptr;
  const u32 n = Word(ecmd + 4);
  if (n == 0) return nullptr;
  void* block = nullptr;
  if (!GetHeap(&block, n * sizeof(EactCommandTable), 0) || !block) return nullptr;
  auto* table = static_cast<EactCommandTable*>(block);
  std::memset(table, 0, n * sizeof *table);
  for (u32 i = 0; i < n; ++i) {
    table[i].count = Word(ecmd + 12 + 8 * i);
    table[i].records = reinterpret_cast<EactCommandData*>(ecmd + Word(ecmd + 8 + 8 * i));
  }
  if (count) *count = n;
  return table;
}
