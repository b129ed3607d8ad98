// Packet encoders of the Direct compiled block.
#include "quova/qvCnkDirectPacket.h"

#include <cstring>

#include "quova/xpsContext.h"

namespace cnk::direct {

namespace {

// Encodes a compiled model's DMA chain piece by piece into memory the caller provides. A quadword
// that opens a transfer holds a DMA tag in its low half and two VIF codes in its high half, and
// the code in the lower word runs first. The list, frame, strip and vertex writers return the
// bytes they cover so the caller can advance, and the pieces must follow each other exactly as the
// QWC in the tags counts them.
u64 Codes(u32 first, u32 second) { return u64{first} | (u64{second} << 32); }
u32 Vif(u32 cmd, u32 num = 0, u32 imm = 0) { return vif::Code::Make(cmd, num, imm); }
u32 UnpackV4(u32 num, u32 addr) { return vif::Code::Unpack(3, 0, num, addr); }
u32 Stcycl44() { return Vif(vif::kStcycl, 0, 0x0404); }
void PutF4(u8* p, f32 a, f32 b, f32 c, f32 d) {
  const f32 v[4] = {a, b, c, d};
  std::memcpy(p, v, sizeof(v));
}

}  // namespace

void PutQw(u8* p, u64 lo, u64 hi) {
  std::memcpy(p, &lo, 8);
  std::memcpy(p + 8, &hi, 8);
}

u32 WriteListStart(u8* p) {
  PutQw(p, dma::Tag::Make(dma::kRef, 0), Codes(Vif(vif::kNop), Vif(vif::kMark, 0, kListStartMark)));
  return 16;
}

u32 WriteEndQw(u8* p) {
  PutQw(p, dma::Tag::Make(dma::kEnd, 0), 0);
  return 16;
}

u32 WriteCallList(u8* p, u32 opaque, u32 trans) {
  PutQw(p, dma::Tag::Make(dma::kCall, 0, opaque), 0);
  PutQw(p + 16, dma::Tag::Make(dma::kCall, 0, trans), 0);
  PutQw(p + 32, dma::Tag::Make(dma::kEnd, 0), 0);
  return 48;
}

void MakeRet(u8* p) {
  u64 lo;
  std::memcpy(&lo, p, 8);
  // Only the three ID bits change, so QWC and address survive. An end tag 0x70000000 becomes
  // 0x60000000, and a list reached through a call tag then returns to its caller.
  lo = (lo & ~(u64{7} << 28)) | (u64{dma::kRet} << 28);
  std::memcpy(p, &lo, 8);
}

u32 WriteContextFrame(u8* p, u32 n, const f32 colour[4], const StripCommands& cmd) {
  // n + 6 counts everything after the tag: the n context quadwords at p + 32, which are left for
  // the caller to fill, and six written here. FLUSH lets VU1 finish before its fixed context
  // addresses are overwritten.
  PutQw(p, dma::Tag::Make(dma::kCnt, n + 6), Codes(Vif(vif::kFlush), Stcycl44()));
  PutQw(p + 16, Codes(Vif(vif::kNop), Vif(vif::kNop)), Codes(Vif(vif::kNop), UnpackV4(n, kVuContext)));
  u8* q = p + 32 + 16 * n;
  PutQw(q, Codes(Vif(vif::kNop), Vif(vif::kNop)), Codes(Vif(vif::kNop), UnpackV4(1, kVuMaterial)));
  std::memcpy(q + 16, colour, 16);
  PutQw(q + 32, Codes(Vif(vif::kNop), Vif(vif::kNop)), Codes(Vif(vif::kNop), UnpackV4(1, kVuCommands)));
  const u32 words[4] = {cmd.layout, cmd.swap, cmd.envmap, cmd.nmask};
  std::memcpy(q + 48, words, 16);
  PutQw(q + 64, Codes(Vif(vif::kMscalf, 0, 0), Vif(vif::kBase, 0, 0)),
        Codes(Vif(vif::kOffset, 0, kVuStripBuf1), Vif(vif::kFlush)));
  return ContextRecordBytes(n);
}

u32 FillContextData(u8* data, u32 texnum, u32 unchanged) {
  // When the second word is 1, VU1 skips both the texture swap and the kick of the context
  // registers.
  PutQw(data, u64{texnum} | (u64{unchanged} << 32), 0);
  const u32 n = static_cast<u32>(xpsSetCtxGIFtag(data));
  if (n >= 2) data[16 + 1] |= 0x80;  // EOP: the register list ends the GS packet
  return n;
}

u32 StripTagHigh(u32 prim_flags) {
  const u32 prim = (prim_flags | kPrimStripGouraudTextured) & 0x7FF;
  return (3u << 28) | (prim << 15) | (1u << 14);  // NREG 3, PACKED, PRIM, PRE
}

u32 WriteStripHead(u8* p, u32 num, u32 size, u32 mark, u32 addr, u32 prim_flags) {
  const u32 qwc = num * size;
  const u32 h = StripTagHigh(prim_flags);
  const u32 fog = kPrimFge << 15;
  const u32 fan = kPrimFan << 15;
  // qwc + 5 includes the tail quadword, so WriteStripTail must follow the vertices directly. For
  // 10 vertices of 3 quadwords the tag counts 35 and the UNPACK 33.
  PutQw(p, dma::Tag::Make(dma::kCnt, qwc + 5), Codes(Vif(vif::kNop), Stcycl44()));
  PutQw(p + 16, Codes(Vif(vif::kNop), Vif(vif::kNop)),
        Codes(Vif(vif::kMark, 0, mark & 0xFFFF), UnpackV4(qwc + 3, addr)));
  PutQw(p + 32, u64{num} | (u64{num * 32} << 32), u64{h | fan} | (u64{h | fan | fog} << 32));
  const u64 nloop = (num & 0x7FFF) | (1u << 15);
  // Two GIF tags go up, without and with fog, and the running VU1 program copies the one it needs.
  PutQw(p + 48, nloop | (u64{h} << 32), kStripRegs);
  PutQw(p + 64, nloop | (u64{h | fog} << 32), kStripRegs);
  return 80;
}

u32 WriteStripTail(u8* p, bool mark_tail, u32 mark) {
  if (mark_tail) {
    PutQw(p, Codes(Vif(vif::kMark, 0, mark & 0xFFFF), Vif(vif::kMscnt)), 0);
  } else {
    PutQw(p, Codes(Vif(vif::kFlush), Vif(vif::kMscnt)), Codes(Vif(vif::kFlushe), Vif(vif::kNop)));
  }
  return 16;
}

u32 WriteVertex(u8* p, Layout layout, const WorkEntry& e, const f32 diffuse[4],
                bool material_alpha, f32 s, f32 t) {
  const LayoutRow& row = kLayouts[layout & 3];
  u8* q = p;
  PutF4(q, e.pos[0], e.pos[1], e.pos[2], 1.0f);
  q += 16;
  if (row.normal) {
    PutF4(q, e.nrm[0], e.nrm[1], e.nrm[2], 0.0f);
    q += 16;
  }
  if (row.colour) {
    // Material alpha takes precedence over the entry's own; a diffuse alpha of 0.5 becomes 64,
    // since 128 is the GS value for 1.0.
    const f32 a = material_alpha ? 128.0f * diffuse[3] : (row.entry_alpha ? e.col[3] : 128.0f);
    PutF4(q, e.col[0] * diffuse[0], e.col[1] * diffuse[1], e.col[2] * diffuse[2], a);
    q += 16;
  }
  PutF4(q, s, t, 1.0f, 0.0f);
  return row.size * 16;
}

void WriteTexListTag(QVS_DIRECT_TEXLIST* list, u32 k) {
  const u64 tag = dma::Tag::Make(dma::kRet, k);
  list->dmatag[0] = static_cast<u32>(tag);
  list->dmatag[1] = static_cast<u32>(tag >> 32);
  list->dmatag[2] = Vif(vif::kNop);
  list->dmatag[3] = UnpackV4(k, kVuTexList);
}

}  // namespace cnk::direct
