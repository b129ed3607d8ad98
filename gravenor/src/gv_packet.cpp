// VU1 packet builder: typed blocks appended to a packet in a store buffer, merged while of one
// kind (registers without limit, contexts three per block, matrices four per block), closed into
// a DMA CNT block that unpacks them into the program's input buffer and continues the program.
#include "gravenor/gv_packet.h"

#include <cstring>

#include "dma/dma.h"
#include "ee/memory.h"
#include "gravenor/gv_system.h"
#include "gs/gs_regs.h"
#include "kaldo/kd_error.h"
#include "vif/vif.h"

namespace {

// While building, quadword 0 holds the magic, the data quadword count, the index (from 1) of
// the last block header and the block count.
constexpr u32 kMagic = 0x4B505647;  // "GVPK"
constexpr u32 kMaxContexts = 3;
constexpr u32 kMaxMatrices = 4;
constexpr u32 kMatrixQwords = 4;

struct Builder {
  GvVuMem* p;
  u32& Count() { return p[0].w[1]; }
  u32& Last() { return p[0].w[2]; }
  u32& Blocks() { return p[0].w[3]; }
  GvVuMem* LastBlock() { return Blocks() ? &p[Last()] : nullptr; }
  bool LastIs(u32 type) {
    const GvVuMem* b = LastBlock();
    return b && (b->w[3] & GV_BLOCK_TYPE_MASK) == type;
  }
  // Marks the last block: a block of another kind follows it.
  void MarkLast() {
    if (GvVuMem* b = LastBlock()) b->w[3] |= GV_EVENT_NEXT_BLOCK;
  }
  // Starts a block of `qwords` quadwords (header included) and returns its header.
  GvVuMem* Start(u32 qwords) {
    const u32 at = Count() + 1;
    Last() = at;
    ++Blocks();
    Count() += qwords;
    std::memset(static_cast<void*>(&p[at]), 0, qwords * sizeof(GvVuMem));
    return &p[at];
  }
  unsigned Size() { return Count() + 2; }
};

// TEX0 with the texture function and colour component replaced; TEX1 with the filter replaced.
u64 Tex0With(u64 tex0, u64 tfx) { return (tex0 & ~(u64{7} << 34)) | u64{1} << 34 | tfx << 35; }
u64 Tex1With(u64 tex1, u64 mmag, u64 mmin) { return (tex1 & ~u64{0x1E0}) | mmag << 5 | mmin << 6; }

// The four TEX1 filters a texture block prepares: (MMAG, MMIN) per filter number.
constexpr u64 kFilter[4][2] = {{0, 2}, {1, 4}, {0, 3}, {1, 5}};

constexpr u64 kTestDepth = 0x50000;          // ZTE, ZTST GEQUAL
constexpr u64 kTestDestinationAlpha = 0xC000;  // DATE, DATM 1
constexpr u64 kTestAlphaGequalKeep = 0xB;    // ATE, ATST GEQUAL, AFAIL KEEP

}  // namespace

void GvPacketOpen(GvVuMem* packet) { packet[0] = GvVuMem::Words(kMagic, 0, 0, 0); }

unsigned GvPacketAddRegister(GvVuMem* packet, const GvVuMem* ad) {
  Builder b{packet};
  if (b.LastIs(GV_BLOCK_REGISTER)) {
    GvVuMem* h = b.LastBlock();
    ++h->w[0];
    ++b.Count();
    packet[b.Count()] = *ad;
    return b.Size();
  }
  b.MarkLast();
  GvVuMem* h = b.Start(2);
  *h = GvVuMem::Words(1, 0, 0, GV_BLOCK_REGISTER);
  h[1] = *ad;
  return b.Size();
}

unsigned GvPacketAddContext(GvVuMem* packet, unsigned id, const GvVuMem* ctx) {
  Builder b{packet};
  if (b.LastIs(GV_BLOCK_CONTEXT)) {
    GvVuMem* h = b.LastBlock();
    for (u32 slot = 0; slot < kMaxContexts; ++slot) {
      if (h->w[slot] != 0) continue;
      h->w[slot] = id;
      h[1 + slot] = *ctx;
      return b.Size();
    }
  }
  b.MarkLast();
  GvVuMem* h = b.Start(1 + kMaxContexts);
  *h = GvVuMem::Words(id, 0, 0, GV_BLOCK_CONTEXT);
  h[1] = *ctx;
  return b.Size();
}

unsigned GvPacketAddMatrix(GvVuMem* packet, unsigned index, const GvMatrix* m) {
  Builder b{packet};
  const bool matrix_last = b.LastIs(GV_BLOCK_MATRIX);
  if (matrix_last && b.LastBlock()->w[0] < kMaxMatrices) {
    GvVuMem* h = b.LastBlock();
    h[1].w[h->w[0]] = index * kMatrixQwords;
    ++h->w[0];
    std::memcpy(static_cast<void*>(&packet[b.Count() + 1]), m, sizeof(GvMatrix));
    b.Count() += kMatrixQwords;
    return b.Size();
  }
  // A full matrix block followed by another is not marked.
  if (!matrix_last) b.MarkLast();
  GvVuMem* h = b.Start(2 + kMatrixQwords);
  *h = GvVuMem::Words(1, 0, 0, GV_BLOCK_MATRIX);
  h[1] = GvVuMem::Words(index * kMatrixQwords, 0, 0, 0);
  std::memcpy(static_cast<void*>(&h[2]), m, sizeof(GvMatrix));
  return b.Size();
}

unsigned GvPacketAddTexture(GvVuMem* packet, const GvTextureContext* ctx) {
  Builder b{packet};
  if (!b.LastIs(GV_BLOCK_TEXTURE)) b.MarkLast();
  const GvTextureContext c = ctx ? *ctx : GvTextureContext{0, 0, 0, 0};
  const GvSystemContext& sys = _gvSystemContext;
  const u64 test = kTestDepth | (sys.stencil_switch ? kTestDestinationAlpha : 0);
  GvVuMem* h = b.Start(GV_TEXTURE_QWORDS);
  // The header is itself the MODULATE TEX0 pair; its fourth word (beyond the register address
  // the GS reads) carries the block type.
  h[GV_TEXTURE_TEX0_MODULATE] = GvVuMem::Pair(Tex0With(c.tex0, 0), gs::TEX0_1);
  h[GV_TEXTURE_TEX0_MODULATE].w[3] = GV_BLOCK_TEXTURE;
  h[GV_TEXTURE_TEX0_HIGHLIGHT] = GvVuMem::Pair(Tex0With(c.tex0, 2), gs::TEX0_1);
  h[GV_TEXTURE_TEX0_HIGHLIGHT2] = GvVuMem::Pair(Tex0With(c.tex0, 3), gs::TEX0_1);
  for (u32 f = 0; f < 4; ++f)
    h[GV_TEXTURE_TEX1_FILTER0 + f] = GvVuMem::Pair(Tex1With(c.tex1, kFilter[f][0], kFilter[f][1]), gs::TEX1_1);
  h[GV_TEXTURE_TEST_DEPTH] = GvVuMem::Pair(test, gs::TEST_1);
  h[GV_TEXTURE_TEST_ALPHA] =
      GvVuMem::Pair(test | u64{sys.alpha_threshold} << 4 | kTestAlphaGequalKeep, gs::TEST_1);
  h[GV_TEXTURE_MIPTBP1] = GvVuMem::Pair(c.miptbp1, gs::MIPTBP1_1);
  h[GV_TEXTURE_MIPTBP2] = GvVuMem::Pair(c.miptbp2, gs::MIPTBP2_1);
  return b.Size();
}

unsigned GvPacketClose(GvVuMem* packet) {
  Builder b{packet};
  const u32 count = b.Count();
  // The program reads a packet from one half of its input buffer; a larger one would overrun it.
  if (count > GV_VU_INPUT_QWORDS) _kdErrorFatalStop(KD_TRAP_ASSERT, ee::Addr(packet));
  if (GvVuMem* last = b.LastBlock()) last->w[3] |= GV_EVENT_LAST_BLOCK;
  const u64 cnt = dma::Tag::Make(dma::kCnt, count);
  packet[0] = GvVuMem::Words(static_cast<u32>(cnt), 0, vif::Code::Make(vif::kStcycl, 0, 0x0101),
                             vif::Code::Unpack(3, 0, count, 0, false, true));
  packet[count + 1] = GvVuMem::Words(static_cast<u32>(dma::Tag::Make(dma::kRet, 0)), 0,
                                     vif::Code::Make(vif::kMscnt), vif::Code::Make(vif::kNop));
  return count + 2;
}

void GvcPacketOpen(GvVuMem* packet) { GvPacketOpen(packet); }
unsigned GvcPacketAddMatrix(GvVuMem* packet, unsigned index, const GvMatrix* m) {
  return GvPacketAddMatrix(packet, index, m);
}
unsigned GvcPacketAddRegister(GvVuMem* packet, const GvVuMem* ad) { return GvPacketAddRegister(packet, ad); }

unsigned GvcPacketCloseDirect(GvVuMem* packet, unsigned vuadr) {
  Builder b{packet};
  const u32 count = b.Count();
  if (count > GV_VU_INPUT_QWORDS) _kdErrorFatalStop(KD_TRAP_ASSERT, ee::Addr(packet));
  if (GvVuMem* last = b.LastBlock()) last->w[3] |= GV_EVENT_LAST_BLOCK;
  packet[0] = GvVuMem::Words(static_cast<u32>(dma::Tag::Make(dma::kCnt, count)), 0, vif::Code::Make(vif::kFlushe),
                             vif::Code::Unpack(3, 0, count, vuadr, false, false));
  packet[count + 1] = GvVuMem::Words(static_cast<u32>(dma::Tag::Make(dma::kCnt, 0)), 0,
                                     vif::Code::Make(vif::kItop, 0, vuadr), vif::Code::Make(vif::kNop));
  packet[count + 2] = GvVuMem::Words(static_cast<u32>(dma::Tag::Make(dma::kRet, 0)), 0, vif::Code::Make(vif::kMscnt),
                                     vif::Code::Make(vif::kFlushe));
  return count + 3;
}
