// Packed archives and the background decoder. Every offset, size and text of an archive is
// checked against the size of the image (the file's, for an image the file service loaded); decodes are bounded by the
// unpacked size on output and by the image on input.
#include "game/comp_file.h"

#include <cstdio>
#include <cstring>

#include "ee/memory.h"
#include "game/etc_util.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/junk_link.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_heap.h"
#include "kaldo/kd_refusal.h"

namespace {

// Opens archives held in a heap image and unpacks their entries, either in one call or in slices
// driven by a background queue. The CompFile constructor accepts the header and sets _count; after
// that, _GetEntry checks an entry against the image, and the lookups, size queries and decodes all
// pass through it. Decode and DecodeTS share one set of decoder fields, filled by _StartDecode,
// advanced by _DecodeStep and released by _EndDecode, so an object runs one decode at a time.
// CompDecodeServer queues requests, and ExecDecodeServer must be called repeatedly to move them
// along.
constexpr u8 Reverse(u8 b) {
  u8 r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<u8>(r | ((b >> i) & 1) << (7 - i));
  return r;
}

struct ReverseTable {
  u8 v[256];
  constexpr ReverseTable() : v() {
    for (int i = 0; i < 256; ++i) v[i] = Reverse(static_cast<u8>(i));
  }
};
// Evaluated at compile time, so its values exist before the initializer of g_tables_ready copies
// them.
constexpr ReverseTable kReverse;

constexpr char kArchiveTag[] = "B Data";
// Long copies reach up to a window back; short ones up to 256 bytes.
constexpr u32 kLongReach = 8192;
constexpr u32 kShortReach = 256;
constexpr const char* kRootDir = "\\";
constexpr std::size_t kSearchNameSize = 64;
// The frame timer the decoder reads.
constexpr const char* kFrameTimer = "EE ";
// Debug screen place of the table check.
constexpr int kTableErrorColumn = 15;
constexpr int kTableErrorRow = 2;

// Copies the bytes instead of casting the pointer, so p needs no alignment; the word is taken in
// the machine's own byte order.
u32 Word(const u8* p) {
  u32 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Length of a NUL-terminated text of at most `room` bytes, -1 when no terminator lies there.
int TextLength(const u8* p, u32 room) {
  // The search ends after room bytes, so a text without its terminator gives -1 instead of a read
  // beyond the room.
  const void* nul = std::memchr(p, 0, room);
  return nul ? static_cast<int>(static_cast<const u8*>(nul) - p) : -1;
}

// 17 gives 32 and 32 stays 32. A size above 0xFFFFFFF0 wraps to 0, which GetFile refuses along
// with size 0.
u32 RoundUp16(u32 n) { return (n + 15u) & ~15u; }

}  // namespace

u8 ReversTbl[256] = {};
u8 ReversTbl_backUp[256] = {};

namespace {
// Both tables are filled before main.
const bool g_tables_ready = [] {
  std::memcpy(ReversTbl, kReverse.v, sizeof ReversTbl);
  std::memcpy(ReversTbl_backUp, kReverse.v, sizeof ReversTbl_backUp);
  return true;
}();
}  // namespace

struct CompFile::Entry {
  char name[COMP_NAME_SIZE];
  u32 offset;
  u32 reserved;
  u32 flags;
  u32 size;
};
// Four 32-bit words follow the name; _GetEntry lays this struct straight over the image, so its
// fields must keep the stored order and widths.
static_assert(COMP_ENTRY_SIZE == COMP_NAME_SIZE + 16);


CompFile::CompFile(void* image, const char* name) {
  (void)g_tables_ready;
  if (name) std::snprintf(_name, sizeof _name, "%s", name);
  if (!image) return;
  _image = _image_keep = ee::Addr(image);
  _image_size = GetHeapImageSize(image);
  if (_image_size == 0) {
    KdErrorPrint("archive image outside the heaps: %08x.", _image);
    return;
  }
  const u8* p = static_cast<const u8*>(image);
  // The size test comes first, so an image shorter than the header is not compared at all. sizeof
  // counts the terminator, so seven bytes have to match.
  const bool tagged =
      _image_size >= COMP_HEADER_SIZE && std::memcmp(p + COMP_TAG_OFFSET, kArchiveTag, sizeof kArchiveTag) == 0;
  const u32 count = tagged ? Word(p) : 0;
  // Dividing the room by the entry size cannot overflow, as multiplying a huge count could. A
  // refused image returns before _count is set.
  if (!tagged || count > (_image_size - COMP_HEADER_SIZE) / COMP_ENTRY_SIZE) {
    if (name) KdRefusalPrint("%s was refused (damaged data).", name);
    return;
  }
  _count = count;
}

CompFile::~CompFile() { _EndDecode(); }

// Null means that the index is out of range or the entry failed a check. Callers rely on this and
// use the name, the offset and a packed entry's header words without testing them again.
const CompFile::Entry* CompFile::_GetEntry(u32 i) const {
  if (i >= _count) return nullptr;
  const u8* p = ee::Ptr<const u8>(_image);
  const Entry* e = reinterpret_cast<const Entry*>(p + COMP_HEADER_SIZE + i * COMP_ENTRY_SIZE);
  if (TextLength(reinterpret_cast<const u8*>(e->name), COMP_NAME_SIZE) < 0) return nullptr;
  if (e->offset >= _image_size) return nullptr;
  // The offset test above keeps this subtraction from wrapping, and comparing sizes with room
  // avoids an overflow of offset + size.
  const u32 room = _image_size - e->offset;
  if (!(e->flags & COMP_FLAG_PACKED)) return e->size <= room ? e : nullptr;
  // A packed entry: its header words, header size and extension text lie inside the image, and
  // the header holds no more than its first word.
  if (room <= COMP_PACK_EXT_OFFSET) return nullptr;
  const u8* data = p + e->offset;
  const u32 total = Word(data);
  const u32 head = Word(data + 8);
  // The stream begins head bytes into the data, and GetOriginalSize subtracts head from total, so
  // a smaller total would wrap to a huge size.
  if (head > room || total < head) return nullptr;
  if (TextLength(data + COMP_PACK_EXT_OFFSET, room - COMP_PACK_EXT_OFFSET) < 0) return nullptr;
  return e;
}

const char* CompFile::GetFileName(u32 i) const {
  const Entry* e = _GetEntry(i);
  return e ? e->name : nullptr;
}

void* CompFile::GetFileAddress(u32 i) const {
  const Entry* e = _GetEntry(i);
  return e ? ee::Ptr<u8>(_image) + e->offset : nullptr;
}

// The first word of a packed entry counts its header too: 5000 with a header of 32 gives 4968. A
// rejected entry gives 0, just as an empty one does.
u32 CompFile::GetOriginalSize(u32 i) const {
  const Entry* e = _GetEntry(i);
  if (!e) return 0;
  if (!(e->flags & COMP_FLAG_PACKED)) return e->size;
  const u8* data = ee::Ptr<const u8>(_image) + e->offset;
  return Word(data) - Word(data + 8);
}

int CompFile::CheckPressedFile(u32 i) const {
  const Entry* e = _GetEntry(i);
  return e && (e->flags & COMP_FLAG_PACKED) ? 1 : 0;
}

// Mode 1 compares names without their extensions. Otherwise full names are compared, and a packed
// entry uses the extension from its own header instead of the stored one. The lowest matching
// index wins, and entries that fail their checks are passed over.
int CompFile::SearchIndex(const char* name, u8 mode) {
  if (!name) return -1;
  // A stored name with its extension replaced by a header text may be longer than the name
  // field; longer names than these buffers hold match nothing.
  char want[kSearchNameSize];
  if (std::strlen(name) >= sizeof want) return -1;
  std::strcpy(want, name);
  if (mode == 1) EtcDelFileExt(want);
  for (u32 i = 0; i < _count; ++i) {
    const Entry* e = _GetEntry(i);
    if (!e || e->name[0] == '\0') continue;
    char have[kSearchNameSize] = {};
    std::strcpy(have, e->name);
    if (mode == 1) {
      EtcDelFileExt(have);
    } else if (e->flags & COMP_FLAG_PACKED) {
      const char* ext = reinterpret_cast<const char*>(ee::Ptr<const u8>(_image) + e->offset + COMP_PACK_EXT_OFFSET);
      EtcDelFileExt(have);
      const std::size_t n = std::strlen(have);
      if (n + std::strlen(ext) >= sizeof have) continue;
      std::strcpy(have + n, ext);
    }
    if (std::strcmp(want, have) == 0) return static_cast<int>(i);
  }
  return -1;
}

// With copy 0 an unpacked entry is returned as a pointer into the image, which must not be freed
// and lasts only as long as the image. A copied or packed entry gets a heap block that the caller
// owns; copy has no effect on packed entries.
u32 CompFile::GetFile(void** out, const char* name, int copy) {
  if (!out) return 0;
  const int found = SearchIndex(name, 0);
  if (found < 0) return 0;
  const u32 i = static_cast<u32>(found);
  const u32 size = GetOriginalSize(i);
  void* block = nullptr;
  if (!CheckPressedFile(i)) {
    void* at = GetFileAddress(i);
    if (!copy) {
      *out = at;
      return size;
    }
    // Whole 16-byte units: the copy's block is rounded up and its padding cleared.
    const u32 rounded = RoundUp16(size);
    // A copy of an empty entry stops here, returning 0 with *out untouched, while the uncopied
    // path above still hands out its address.
    if (rounded == 0 || GetHeap(&block, rounded, 0) != HEAP_RESULT_DONE) return 0;
    KdMemCopy(block, at, size);
    std::memset(static_cast<u8*>(block) + size, 0, rounded - size);
    SetHeapImageSize(block, size);
    *out = block;
    return size;
  }
  if (size == 0 || GetHeap(&block, size, 0) != HEAP_RESULT_DONE) return 0;
  if (!Decode(i, static_cast<char*>(block))) {
    FreeHeap(&block);
    return 0;
  }
  *out = block;
  return size;
}

bool CompFile::_PackedStream(u32 i, const u8** stream, u32* unpacked) const {
  if (!CheckPressedFile(i)) return false;
  const Entry* e = _GetEntry(i);
  const u8* data = ee::Ptr<const u8>(_image) + e->offset;
  *stream = data + Word(data + 8);
  *unpacked = GetOriginalSize(i);
  return true;
}

// A refused entry leaves a running decode alone, because the arguments are tested before
// _EndDecode. A failed allocation does not: the old window is already gone by then.
int CompFile::_StartDecode(u32 i, char* dest) {
  const u8* stream = nullptr;
  u32 unpacked = 0;
  if (!dest || !_PackedStream(i, &stream, &unpacked)) return 0;
  _EndDecode();
  void* window = nullptr;
  if (GetHeap(&window, COMP_WINDOW_SIZE, 0) != HEAP_RESULT_DONE) return 0;
  // A copy reaching before the first byte reads zeros, never an earlier decode's bytes.
  std::memset(window, 0, COMP_WINDOW_SIZE);
  _window = static_cast<u8*>(window);
  _src = stream;
  // The limit is the end of the whole image, not of this entry.
  _src_end = ee::Ptr<const u8>(_image) + _image_size;
  // The first _GetCtrlCode lowers this to 0 and so loads the first control byte.
  _ctrl_count = 1;
  _ctrl = 0;
  _unpacked = unpacked;
  _decoding = 1;
  _write_pos = 0;
  _copy_pos = 0;
  _copy_len = 0;
  _out = dest;
  _written = 0;
  _fault = false;
  return 1;
}

// Clearing _window after the free makes repeated calls harmless. _slice_mode is not touched;
// DecodeTS or the server changes it.
void CompFile::_EndDecode() {
  if (_window) {
    void* w = _window;
    FreeHeap(&w);
    _window = nullptr;
  }
  _decoding = 0;
}

// Past the end this returns 0 and raises _fault. Since 0 is also a valid byte, callers test _fault
// before acting on what they read.
int CompFile::_GetCode() {
  if (_src >= _src_end) {
    _fault = true;
    return 0;
  }
  return *_src++;
}

// Control bits are consumed from the top bit down: the table mirrors the byte, then each call
// shifts out the lowest bit. 0x06 becomes 0x60 and yields 0, 0, 0, 0, 0, 1, 1, 0.
int CompFile::_GetCtrlCode() {
  if (--_ctrl_count == 0) {
    _ctrl = ReversTbl[static_cast<u8>(_GetCode())];
    _ctrl_count = 8;
  }
  const int bit = _ctrl & 1;
  _ctrl = static_cast<u8>(_ctrl >> 1);
  return bit;
}

// Stores the byte in the window, for later copies, and in the output. Refusing at _unpacked keeps
// a stream that yields too much from running past the destination.
bool CompFile::_Emit(u8 byte) {
  if (_written >= _unpacked) {
    _fault = true;
    return false;
  }
  _window[_write_pos & COMP_WINDOW_MASK] = byte;
  _out[_written++] = static_cast<char>(_window[_write_pos & COMP_WINDOW_MASK]);
  _write_pos = static_cast<u16>(_write_pos + 1);
  return true;
}

// Emits literals up to the next copy, then that copy. Control bit 1 announces a literal, 0 1 a
// long copy and 0 0 a short one. Returns 0 to continue, 1 at a valid end and -1 on failure.
int CompFile::_DecodeStep() {
  while (_GetCtrlCode() == 1 && !_fault) {
    const u8 b = static_cast<u8>(_GetCode());
    if (_fault || !_Emit(b)) return -1;
  }
  if (_fault) return -1;
  u32 distance, length;
  if (_GetCtrlCode() == 1) {
    const u32 b0 = static_cast<u32>(_GetCode());
    const u32 b1 = static_cast<u32>(_GetCode());
    if (_fault) return -1;
    // Two zero bytes mark the end, which counts as success only when the output has exactly the
    // promised size.
    if (b0 == 0 && b1 == 0) return _written == _unpacked ? 1 : -1;
    // b0 carries five distance bits and three length bits. With b0 0xFA and b1 0xFF the sum is 255
    // * 32 + 31 = 8191, so the distance is 1 and the length 2 + 2 = 4. Length bits of 0 take a
    // further byte, for 1 to 256.
    distance = kLongReach - (b1 * 32 + (b0 >> 3));
    length = (b0 & 7) ? (b0 & 7) + 2 : static_cast<u32>(_GetCode()) + 1;
  } else {
    const u32 x = static_cast<u32>(_GetCtrlCode());
    const u32 y = static_cast<u32>(_GetCtrlCode());
    // Bits 1 and 0 give 2 + 0 + 2 = 4, in a range of 2 to 5. A following byte of 0xF0 gives the
    // distance 256 - 240 = 16.
    length = 2 * x + y + 2;
    distance = kShortReach - static_cast<u32>(_GetCode());
  }
  // A copy from before the first byte is a corrupt stream (the window is cleared all the same).
  if (_fault || distance > _written) return -1;
  _copy_pos = static_cast<u16>(_write_pos - distance);
  _copy_len = static_cast<u16>(length);
  // Source and target may overlap, so this must go byte by byte: at distance 1 each read finds the
  // byte just written, repeating it length times.
  while (_copy_len > 0) {
    if (!_Emit(_window[_copy_pos & COMP_WINDOW_MASK])) return -1;
    _copy_pos = static_cast<u16>(_copy_pos + 1);
    _copy_len--;
  }
  return 0;
}

// 0 covers both a refused start and bad data; in the second case dest may already hold part of the
// output.
int CompFile::Decode(u32 i, char* dest) {
  if (!_StartDecode(i, dest)) return 0;
  int r;
  do {
    r = _DecodeStep();
  } while (r == 0);
  _EndDecode();
  return r == 1 ? 1 : 0;
}

// The first call only sets up the decode; later calls run one step each. 0 means call again, 1
// done and -1 failed. Once done it keeps answering 1 until the mode is set back to idle.
int CompFile::DecodeTS(u32 i, char* dest) {
  switch (_slice_mode) {
    case COMP_SLICE_IDLE:
      if (!_StartDecode(i, dest)) return -1;
      _slice_mode = COMP_SLICE_DECODING;
      return 0;
    case COMP_SLICE_DECODING: {
      // Decode on the same object frees the shared window, so a sliced decode it interrupted ends
      // here instead of writing through null.
      if (!_window) return -1;
      const int r = _DecodeStep();
      if (r == 0) return 0;
      _EndDecode();
      _slice_mode = r == 1 ? COMP_SLICE_DONE : COMP_SLICE_IDLE;
      return r;
    }
    default:
      return 1;
  }
}

int CompFile::CheckDecodeTable() { return std::memcmp(ReversTbl, ReversTbl_backUp, sizeof ReversTbl) == 0 ? 1 : 0; }

// --- the background decoder ---

CompDecodeServer::CompDecodeServer() : _queue(new JunkLink) {}

CompDecodeServer::~CompDecodeServer() { delete _queue; }

// f and dest are used by later ExecDecodeServer calls, so both must stay valid until the entry has
// left the queue. The id is the handle for CheckDecodeEntry.
u32 CompDecodeServer::AddDecodeEntry(CompFile* f, u32 index, char** dest, int keep) {
  CompDecodeQue q{f, index, keep, dest, COMP_QUE_QUEUED};
  const u32 id = _next_id;
  if (!_queue->AddLinkImageCheckID(&q, sizeof q, id)) return 0xFFFFFFFFu;
  // 0xFFFFFFFF is the failure answer, so the counter goes from 0xFFFFFFFE to 0.
  _next_id = _next_id + 1 == 0xFFFFFFFFu ? 0 : _next_id + 1;
  return id;
}

// A finished or failed entry still counts until the next pass of _GetDecodeQue deletes it.
// FailDecode nulls the destination, which tells a failure from a success afterwards.
int CompDecodeServer::CheckDecodeEntry(u32 id) const { return _queue->GetChainMatchID(id) ? 1 : 0; }

// Returns the entry in progress or promotes the first queued one, removing finished and failed
// entries on the way. Stopping at the first live entry keeps the decodes strictly one after
// another.
CompDecodeQue* CompDecodeServer::_GetDecodeQue() {
  for (JunkChain* node = _queue->GetFirst(); node;) {
    // Read before DeleteChain can remove the node.
    JunkChain* next = node->GetNext();
    auto* q = static_cast<CompDecodeQue*>(node->CharDataGet());
    if (!node->CheckSubstance() || !q) {
      node = next;
      continue;
    }
    switch (q->state) {
      case COMP_QUE_DECODING:
        return q;
      case COMP_QUE_QUEUED:
        q->state = COMP_QUE_DECODING;
        return q;
      case COMP_QUE_DONE:
        // Without this reset, a later entry of the same archive would meet COMP_SLICE_DONE and
        // ExecDecodeServer would do nothing for it.
        q->file->SetDecodeModeTS(COMP_SLICE_IDLE);
        if (q->keep) {
          const char* name = q->file->GetFileName(q->index);
          if (!AddFileInfo(kRootDir, name, reinterpret_cast<void**>(q->dest), q->file->GetOriginalSize(q->index)))
            std::printf("Decode AddInfo Failed.\n");
        }
        _queue->DeleteChain(node);
        break;
      default:  // failed: its block is gone already; the entry leaves the queue
        if (q->file) q->file->SetDecodeModeTS(COMP_SLICE_IDLE);
        _queue->DeleteChain(node);
        break;
    }
    node = next;
  }
  return nullptr;
}

namespace {
// A failed decode: the destination is freed and cleared, and the failure reported.
void FailDecode(CompDecodeQue* q) {
  q->state = COMP_QUE_FAILED;
  if (q->dest && *q->dest) {
    void* block = *q->dest;
    FreeHeap(&block);
    *q->dest = nullptr;
  }
  const char* name = q->file ? q->file->GetFileName(q->index) : nullptr;
  const char* archive = q->file ? q->file->GetArchiveName() : nullptr;
  if (name)
    KdErrorPrint("background decode failed: %s.", name);
  else if (archive)
    KdRefusalPrint("background decode failed: %s entry %u.", archive, q->index);
  else
    KdErrorPrint("background decode failed: ?.");
}
}  // namespace

// Starting an entry and decoding it take separate calls: the idle case allocates the block and
// sets up the decoder, and the next call begins the steps.
void CompDecodeServer::ExecDecodeServer() {
  f32 used = CheckTimerEx(kFrameTimer);
  CompDecodeQue* q = _GetDecodeQue();
  if (!q) return;
  CompFile* f = q->file;
  switch (f ? f->GetDecodeModeTS() : u16{COMP_SLICE_IDLE}) {
    case COMP_SLICE_IDLE: {
      // The entry stays in COMP_QUE_DECODING, so the next call returns to it and tests the table
      // again.
      if (!CompFile::CheckDecodeTable()) {
        DebugPrintColumn(kTableErrorColumn, kTableErrorRow, "TABLE ERROR");
        return;
      }
      const u32 size = f ? f->GetOriginalSize(q->index) : 0;
      void* block = nullptr;
      // GetHeap is tested last, so no block is owned when this fails. The extra byte also keeps
      // the request above zero for an empty entry.
      if (!f || !q->dest || !f->CheckPressedFile(q->index) || GetHeap(&block, size + 1, 0) != HEAP_RESULT_DONE) {
        // Whatever the caller's pointer held before is not this decode's block; clearing it keeps
        // FailDecode from freeing it.
        if (q->dest) *q->dest = nullptr;
        FailDecode(q);
        return;
      }
      *q->dest = static_cast<char*>(block);
      SetHeapImageSize(block, size);
      if (f->DecodeTS(q->index, *q->dest) != 0) FailDecode(q);
      return;
    }
    case COMP_SLICE_DECODING:
      // The timer is read between steps, so a call can overrun the budget by one step. If the
      // budget is spent on entry, nothing is decoded this time.
      while (used < COMP_DECODE_BUDGET_MS) {
        const int r = f->DecodeTS(q->index, *q->dest);
        if (r == 1) {
          q->state = COMP_QUE_DONE;
          return;
        }
        if (r < 0) {
          FailDecode(q);
          return;
        }
        used = CheckTimerEx(kFrameTimer);
      }
      return;
    default:
      return;
  }
}
