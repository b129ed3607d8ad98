// Harness: object trees from model data (node flags, poses and child and sibling links, loops
// included) drawn by the plain walker, and by the motion drawers with motions and motion links
// whose element kinds, key counts, node entries, frames and rates come from the input.
//
// Input: mode, node count, stack entries, frame, rate; per node its flags, links and pose; then
// the motion: kinds, elements per entry, entries, their key counts, the placement byte, the keys'
// bytes. The harness
// lays the key arrays out, so every address is one the loader would have produced (motion data
// holds addresses that only its container's relocation list vouches for); the fuzzer controls
// every value.
#include <cstring>
#include <vector>

#include "fuzz.h"
#include "quova/qvChunk.h"
#include "quova/qvMatrix.h"
#include "quova/qv_motion.h"

void FuzzSetUp() {}

namespace {

constexpr u32 kMaxNodes = 48;
constexpr u32 kMaxElements = 10;
constexpr u32 kMaxKeys = 12;
constexpr u32 kKeyBytes = 20;  // the largest key record

u8 g_draw_result = 0;
u32 g_draws = 0;

// The renderers' draw-model functions take a null model too (the plain walker passes it on).
int Draw(QVS_CNK_MODEL*) {
  ++g_draws;
  return g_draw_result;
}

void Callback(cnkobj* node) {
  f32 m[16];
  qvGetMatrix(m);
  (void)node->evalflags;
}

// A motion built from the input as a motion container holds it: one block of node entries
// (element key-array addresses, then key counts) followed by the key arrays. The caller gives the
// library the block's extent, as the container does, and may give an entry count (from the input,
// so possibly wrong).
struct Motion {
  std::vector<u8> block;
  QVS_MOTION record{};

  QVS_MOTION* Read(fuzz::Reader& in, int slot, bool count_given) {
    record.type = in.U16();
    const u8 shape = in.U8();
    const u32 nelem = shape % (kMaxElements + 1);
    record.inp_fn = static_cast<u16>(nelem | (shape & 0x80 ? 0x40 : 0));
    record.nbFrame = in.U8();
    const u32 nentries = in.U8() % (kMaxNodes + 1);
    const u32 entry_bytes = 8 * nelem;
    std::vector<u32> counts(nentries * nelem);
    u32 key_bytes = 0;
    for (u32& c : counts) {
      c = in.U8() % (kMaxKeys + 1);
      key_bytes += c * kKeyBytes;
    }
    // Bytes the entries (bits 2-3) and the key arrays (bits 0-1) lie off a word in the block, as
    // a damaged container can place them: such data is refused, never read misaligned.
    const u8 skew = in.U8();
    const u32 entries_at = (skew >> 2) & 3u;
    const u32 keys_at = entries_at + nentries * entry_bytes + (skew & 3u);
    block.assign(keys_at + key_bytes, 0);
    u32 at = keys_at;
    for (u32 e = 0; e < nentries; ++e) {
      u8* entry = block.data() + entries_at + e * entry_bytes;
      for (u32 k = 0; k < nelem; ++k) {
        const u32 c = counts[e * nelem + k];
        const u32 addr = c ? ee::Addr(block.data() + at) : 0;
        std::memcpy(entry + 4 * k, &addr, 4);
        std::memcpy(entry + 4 * (nelem + k), &c, 4);
        for (u32 i = 0; i < c * kKeyBytes; ++i) block[at + i] = in.U8();
        at += c * kKeyBytes;
      }
    }
    record.mdata = block.empty() ? nullptr : block.data() + entries_at;
    qvSetMotionDataExtent(slot, block.data(), static_cast<u32>(block.size()));
    if (count_given) qvSetMotionEntryCount(slot, in.U8());
    return &record;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const u8 mode = in.U8();
  const u32 n = in.U8() % kMaxNodes + 1;
  const u32 stack_entries = in.U8() % 40 + 2;
  const f32 frame = in.F32();
  const f32 rate = in.F32();
  g_draw_result = in.U8() & 1;

  // Links as read, loops and shared subtrees included, only with mode bits 0xE0: walks of such
  // trees run to the walker's node limit and take milliseconds, so most inputs link each node
  // at most once and quickly reach the code past the walk.
  const bool any_links = (mode & 0xE0) == 0xE0;
  std::vector<QVS_CNK_MODEL> models(n);
  std::vector<cnkobj> nodes(n);
  std::vector<bool> linked(n, false);
  linked[0] = true;  // the root
  auto link = [&](u8 to) -> cnkobj* {
    if (to >= n || (!any_links && linked[to])) return nullptr;
    linked[to] = true;
    return &nodes[to];
  };
  for (u32 i = 0; i < n; ++i) {
    cnkobj& o = nodes[i];
    o = cnkobj{};
    o.evalflags = in.U16();
    const u8 child = in.U8(), sibling = in.U8();
    o.child = link(child);
    o.sibling = link(sibling);
    if (in.U8() & 1) o.model = &models[i];
    for (int k = 0; k < 3; ++k) {
      o.pos[k] = static_cast<s8>(in.U8());
      o.ang[k] = static_cast<s16>(in.U16());
      o.scl[k] = static_cast<s8>(in.U8()) / 16.0f;
    }
    o.re_quat = static_cast<s8>(in.U8()) / 64.0f;
  }
  std::vector<u8> stack(64 * stack_entries + 31);
  qvInitMatrix(stack.data(), stack_entries);
  qvSetMotionCallback((mode & 4) ? Callback : nullptr);
  g_draws = 0;

  Motion a, b;
  switch (mode & 3) {
    case 0:
      qvCnkTransformObject(&nodes[0], Draw);
      break;
    case 1: {
      QVS_MOTION* m = a.Read(in, 0, mode & 8);
      qvDrawMotion(&nodes[0], (mode & 16) ? nullptr : m, frame, Draw);
      break;
    }
    default: {
      QVS_MOTION* m0 = a.Read(in, 0, mode & 8);
      QVS_MOTION* m1 = b.Read(in, 1, mode & 8);
      QVS_MOTION_LINK link{{m0, m1}, {frame, rate}};
      qvDrawMotionLink(&nodes[0], &link, rate, Draw);
      break;
    }
  }
  FUZZ_CHECK(_qv_stack_size_ == 1);  // every push popped
  FUZZ_CHECK(g_draws <= 0x10000);
  qvSetMotionCallback(nullptr);
  return 0;
}
