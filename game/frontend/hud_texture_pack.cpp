// The HUD texture pack's walk: the header size leads to the first image chunk, each chunk's header
// and body size to the next.
#include "game/frontend/hud_texture_pack.h"

#include "game/game_system.h"
#include "kaldo/kd_chunk.h"

void* buff_ashvel = nullptr;
void* buff_suuji = nullptr;
void* buff_moji = nullptr;
void* buff_homura = nullptr;
void* buff_tama = nullptr;
void* buff_boss = nullptr;
void* buff_hpfire = nullptr;
void* buff_hpbase = nullptr;

namespace {

void** const kSlots[] = {&buff_ashvel, &buff_suuji, &buff_moji,   &buff_homura,
                         &buff_tama,   &buff_boss,  &buff_hpfire, &buff_hpbase};
constexpr int kSlotCount = static_cast<int>(sizeof kSlots / sizeof kSlots[0]);

// Offset of a chunk header's size (at 4) and header size (at 8) words.
u32 Word(const u8* p) {
  u32 w;
  __builtin_memcpy(&w, p, 4);
  return w;
}

}  // namespace

void SeparateTextureData(void* pack, u32 size) {
  for (void** slot : kSlots) *slot = nullptr;
  if (!pack || size < sizeof(KdChunk)) return;
  auto* base = static_cast<u8*>(pack);
  void* found[kSlotCount];
  u64 at = Word(base + 8);
  for (int i = 0; i < kSlotCount; ++i) {
    // Each chunk's header and its body lie inside the pack.
    if (at + sizeof(KdChunk) > size) return;
    const u64 next = at + Word(base + at + 8) + Word(base + at + 4);
    if (next > size || Word(base + at + 8) < sizeof(KdChunk)) return;
    found[i] = base + at;
    at = next;
  }
  for (int i = 0; i < kSlotCount; ++i) *kSlots[i] = found[i];
}

void SeparateTextureData(void* pack) { SeparateTextureData(pack, pack ? GetHeapImageSize(pack) : 0); }
