// Chunked data of the engine libraries: the shared 16-byte chunk header, the "KDCA" chunk-array
// container resolved in place, the chunk plug-in registry and POF0 pointer relocation.
#pragma once
#include "kaldo/kd_base.h"

// Header of every chunk as stored in files (little-endian, 16 bytes).
struct KdChunk {
  u32 tag;         // four characters in file order
  u32 size;        // payload size in bytes
  u32 headsize;    // header size; the payload starts at chunk + headsize
  u16 systemflag;  // KD_CHUNK_SYSFLAG_RESOLVED while stored offsets are pointers
  u16 userflag;    // free for the chunk's owner

  u8* Payload() { return reinterpret_cast<u8*>(this) + headsize; }
  // Bytes from the chunk's first byte to the end of its payload (wider than u32 on purpose).
  u64 Extent() const { return static_cast<u64>(headsize) + size; }
};
static_assert(sizeof(KdChunk) == 16);

inline constexpr u16 KD_CHUNK_SYSFLAG_RESOLVED = 0x100;
inline constexpr u32 KD_CHUNK_HEADER_SIZE = 16;

class KdChunkUtility;

using KdChunkPluginFunc = int (*)(KdChunk* chunk, KdChunkUtility* registry, void* ptr, u32 param);

// Per-tag handlers a registry hands chunks to.
struct _t_KdChunkPlugin {
  u32 Tag;  // tag word in memory order (KdTag("KDCA"))
  KdChunkPluginFunc Initialize;
  KdChunkPluginFunc Release;
  KdChunkPluginFunc ClrAdrInfo;
};

struct _t_KdCPList {
  _t_KdCPList* pPrev;
  _t_KdCPList* pNext;
  _t_KdChunkPlugin Plugin;
};

inline constexpr u32 KD_CP_LIST_NUM = 5;

// Plug-in registry: five lists of plug-in records, searched in index order so that a record in a
// lower list overrides one with the same tag in a higher list.
class KdChunkUtility : public KdBase {
 public:
  KdChunkUtility();
  ~KdChunkUtility();
  KdChunkUtility(const KdChunkUtility&) = delete;
  KdChunkUtility& operator=(const KdChunkUtility&) = delete;

  // Appends a copy of `plugin` to list `list`; 0 for a bad list number or no memory.
  int AddPlugin(u32 list, const _t_KdChunkPlugin* plugin);
  // Removes the record with `tag` from list `list`; 0 when there is none.
  int RemovePlugin(u32 list, u32 tag);

  _t_KdCPList* _pluginSearchList(u32 tag, u32* list_out);

  int CnkInitialize(KdChunk* chunk, void* ptr, u32 param);
  int CnkRelease(KdChunk* chunk, void* ptr, u32 param);
  int CnkClrAdrInfo(KdChunk* chunk, void* ptr, u32 param);

 private:
  _t_KdCPList* _kd_pKdCPList[KD_CP_LIST_NUM];
};

// Container operations. The trailing arguments let them serve as plug-in functions.
int KdKDCA_Initialize(KdChunk* ca, KdChunkUtility* registry = nullptr, void* ptr = nullptr, u32 param = 0);
int KdKDCA_ClrAdrInfo(KdChunk* ca, KdChunkUtility* registry = nullptr, void* ptr = nullptr, u32 param = 0);
int KdKDCA_Release(KdChunk* ca, KdChunkUtility* registry = nullptr, void* ptr = nullptr, u32 param = 0);
u32 KdKDCA_GetNumList(KdChunk* ca);
u32 KdKDCA_GetNumCnkUnderList(KdChunk* ca, u32 list);
KdChunk* KdKDCA_GetCnk(KdChunk* ca, u32 list, u32 index);
_t_KdChunkPlugin* KdKDCA_GetPluginInfo();

extern _t_KdChunkPlugin gKdCP;
extern _t_KdChunkPlugin gKdCP_EOFC;

// POF0 relocation: adds (flag non-zero) or subtracts (flag 0) the chunk's address at every word
// the POF0 payload lists.
int KdPOF0_ManualControl(KdChunk* chunk, u32* pof0, int flag);
// What a 0x00 byte in a POF0 list means: the end of the list, or filler stepped over.
enum KdPof0Zero : u8 { KD_POF0_ZERO_ENDS, KD_POF0_ZERO_FILLER };
// The one POF0 walk, for formats that keep the list elsewhere: `length` bytes of entries at
// `list` name words counted from `base`; each must lie inside `extent` bytes and hold an offset
// inside it (flag non-zero: base is added) or a pointer into it (flag 0: base is subtracted).
// Nothing changes unless the whole list is valid (no word named twice, no truncated entry).
// `begin`: words before this offset (a chunk's own header) may not be named either.
// `bias`: the stored offsets count from base + bias (that address is what is added).
int KdPOF0_Relocate(void* base, u64 extent, const u8* list, u32 length, KdPof0Zero zero, int flag,
                    u64 begin = 0, s32 bias = 0);
int KdPOF0_ManualInitialize(KdChunk* chunk, u32* pof0);
