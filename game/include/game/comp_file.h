// Packed archives (".bda", header text "B Data"): named entries stored plain or packed with an
// LZ method over an 8 KB window, found by name or index and decoded at once or one token at a
// time; and the background decoder that unpacks queued entries in what is left of each frame.
#pragma once
#include "ee/types.h"

class JunkLink;

// Archive image layout.
inline constexpr u32 COMP_HEADER_SIZE = 32;       // the entry table starts here
inline constexpr u32 COMP_TAG_OFFSET = 16;        // "B Data" and its terminator
inline constexpr u32 COMP_ENTRY_SIZE = 32;
inline constexpr u32 COMP_NAME_SIZE = 16;
inline constexpr u32 COMP_FLAG_PACKED = 0x80000000;
// Packed entry data: unpacked size + header size, not read, header size; extension text.
inline constexpr u32 COMP_PACK_HEADER_WORDS = 12;
inline constexpr u32 COMP_PACK_EXT_OFFSET = 27;
inline constexpr u32 COMP_WINDOW_SIZE = 8192;
inline constexpr u16 COMP_WINDOW_MASK = 0x1FFF;

// The table that reverses the bit order of a byte, and its copy that shows when it was damaged.
extern u8 ReversTbl[256];
extern u8 ReversTbl_backUp[256];

// Slice modes of a sliced decode.
enum : u16 { COMP_SLICE_IDLE = 0, COMP_SLICE_DECODING = 1, COMP_SLICE_DONE = 2 };

// The stationed archive's file name, as its refusals name it.
inline constexpr const char* COMP_STATIONED_ARCHIVE = "SYSTEM.BDA";

class CompFile {
 public:
  // Wraps the image in place. Its size is its heap block's image size (GetHeapImageSize: the
  // loaded file's own size, not the whole sectors of its block; an image inside another block is
  // bounded by the rest of that image); an image in no live heap block has no size and is
  // refused, as is one without "B Data" or whose entry table does not fit. `name`, the archive's
  // file name (copied), names a refused image (once, however many readers meet it) and the
  // failed decodes of entries that have no name of their own.
  explicit CompFile(void* image, const char* name = nullptr);
  // Frees the window of an unfinished decode; never the image.
  ~CompFile();
  CompFile(const CompFile&) = delete;
  CompFile& operator=(const CompFile&) = delete;

  // Unpacked size of the named entry (mode 0 search), 0 when missing, bad or out of memory. A
  // stored entry with copy 0 is answered in place; otherwise into a new GetHeap block.
  u32 GetFile(void** out, const char* name, int copy);
  // Mode 0: the name as given against the stored name, a packed entry's extension replaced by its
  // header text; mode 1: both names without extension. Index or -1.
  int SearchIndex(const char* name, u8 mode);
  // 0 for an index not below the entry count, a bad entry or a refused image.
  const char* GetFileName(u32 i) const;
  void* GetFileAddress(u32 i) const;
  u32 GetOriginalSize(u32 i) const;
  int CheckPressedFile(u32 i) const;
  u32 GetFileCount() const { return _count; }
  u32 GetImageSize() const { return _image_size; }
  // The archive's file name, or null.
  const char* GetArchiveName() const { return _name[0] ? _name : nullptr; }

  // Decodes the whole of packed entry i into dest (which holds its unpacked size): 1; 0 when the
  // entry is not packed or its stream is corrupt (nothing is written past the unpacked size).
  int Decode(u32 i, char* dest);
  // Mode 0 prepares (0; -1 when not packed), mode 1 runs one step (0, 1 at the end, -1 when the
  // stream is corrupt: the window is freed and the mode returns to 0), mode 2 answers 1.
  int DecodeTS(u32 i, char* dest);
  void SetDecodeModeTS(u16 mode) { _slice_mode = mode; }
  u16 GetDecodeModeTS() const { return _slice_mode; }
  // 1 while ReversTbl equals its copy.
  static int CheckDecodeTable();

 private:
  struct Entry;
  const Entry* _GetEntry(u32 i) const;
  // Start of a packed entry's stream and its unpacked size; false for a stored or bad entry.
  bool _PackedStream(u32 i, const u8** stream, u32* unpacked) const;
  int _StartDecode(u32 i, char* dest);
  void _EndDecode();
  // One step: a literal run and one copy (0), the end token (1) or a fault (-1).
  int _DecodeStep();
  int _GetCtrlCode();
  int _GetCode();
  bool _Emit(u8 byte);

  u32 _image = 0;
  u32 _image_keep = 0;
  const u8* _src = nullptr;
  u8 _ctrl_count = 0;
  u8 _ctrl = 0;
  u8* _window = nullptr;
  u32 _unpacked = 0;
  u32 _decoding = 0;
  u16 _slice_mode = COMP_SLICE_IDLE;
  u16 _write_pos = 0;
  u16 _copy_pos = 0;
  u16 _copy_len = 0;
  char* _out = nullptr;
  // Bounds: the end of the image, the bytes written so far, a fault met by the step.
  const u8* _src_end = nullptr;
  u32 _written = 0;
  bool _fault = false;
  u32 _image_size = 0;
  u32 _count = 0;
  char _name[32] = {};
};

// Queue entry states.
enum : u8 { COMP_QUE_QUEUED = 0, COMP_QUE_DECODING = 1, COMP_QUE_DONE = 2, COMP_QUE_FAILED = 3 };

struct CompDecodeQue {
  CompFile* file;
  u32 index;
  s32 keep;
  char** dest;
  u8 state;
};

// Per-frame budget of the background decoder on the frame timer "EE ".
inline constexpr f32 COMP_DECODE_BUDGET_MS = 14.0f;

class CompDecodeServer {
 public:
  CompDecodeServer();
  // Deletes the queue; destination blocks stay with their owners.
  ~CompDecodeServer();
  CompDecodeServer(const CompDecodeServer&) = delete;
  CompDecodeServer& operator=(const CompDecodeServer&) = delete;

  // The entry's id; ids wrap to 0 before 0xFFFFFFFF, which answers a queue that cannot take it.
  u32 AddDecodeEntry(CompFile* f, u32 index, char** dest, int keep);
  // 1 while an entry with that id is queued.
  int CheckDecodeEntry(u32 id) const;
  void ExecDecodeServer();

 private:
  CompDecodeQue* _GetDecodeQue();
  JunkLink* _queue;
  u32 _next_id = 0;
};
