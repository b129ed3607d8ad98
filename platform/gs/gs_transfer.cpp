// GS transfers between host and local memory (BITBLTBUF/TRXPOS/TRXREG/TRXDIR): host-to-local
// from IMAGE packets or HWREG writes, local-to-host read-out, and local-to-local copies,
// in every storage mode, with the pixel packing of the console's transfer data.
#include "gs/gs_internal.h"

namespace gs::detail {

namespace {
constexpr u32 kCoordMask = 2047;  // transfer coordinates wrap at 2048

void Advance(u32 rrw, u32 rrh) {
  if (++g.xfer.x == rrw) {
    g.xfer.x = 0;
    if (++g.xfer.y == rrh) g.xfer.active = false;
  }
}

// Local-to-local copy, in the pixel order TRXPOS.DIR gives (it matters when the areas overlap).
void CopyLocal() {
  BitbltbufReg b{g.xfer.bitbltbuf};
  TrxposReg p{g.xfer.trxpos};
  TrxregReg r{g.xfer.trxreg};
  u32 w = r.RRW(), h = r.RRH();
  bool right_to_left = p.DIR() & 2, bottom_to_top = p.DIR() & 1;
  for (u32 j = 0; j < h; ++j) {
    u32 y = bottom_to_top ? h - 1 - j : j;
    for (u32 i = 0; i < w; ++i) {
      u32 x = right_to_left ? w - 1 - i : i;
      u32 v = ReadPixel(b.SPSM(), b.SBP(), b.SBW(), (p.SSAX() + x) & kCoordMask, (p.SSAY() + y) & kCoordMask);
      WritePixel(b.DPSM(), b.DBP(), b.DBW(), (p.DSAX() + x) & kCoordMask, (p.DSAY() + y) & kCoordMask, v);
    }
  }
}
}  // namespace

void StartTransfer(u32 xdir) {
  g.xfer = Transfer{};
  g.xfer.bitbltbuf = g.regs[BITBLTBUF];
  g.xfer.trxpos = g.regs[TRXPOS];
  g.xfer.trxreg = g.regs[TRXREG];
  TrxregReg r{g.xfer.trxreg};
  bool empty = r.RRW() == 0 || r.RRH() == 0;
  switch (xdir) {
    case 0: case 1:
      g.xfer.active = !empty;
      g.xfer.dir = xdir;
      break;
    case 2:
      if (!empty) CopyLocal();
      break;
    default: break;  // 3: transfer off
  }
}

void TransferWrite(const u8* bytes, u32 n) {
  if (!g.xfer.active || g.xfer.dir != 0) return;  // data without a host-to-local transfer is dropped
  BitbltbufReg b{g.xfer.bitbltbuf};
  TrxposReg p{g.xfer.trxpos};
  TrxregReg r{g.xfer.trxreg};
  u32 psm = b.DPSM(), bp = b.DBP(), bw = b.DBW(), bits = TransferBits(psm);
  auto put = [&](u32 v) {
    WritePixel(psm, bp, bw, (p.DSAX() + g.xfer.x) & kCoordMask, (p.DSAY() + g.xfer.y) & kCoordMask, v);
    Advance(r.RRW(), r.RRH());
  };
  for (u32 i = 0; i < n && g.xfer.active; ++i) {
    u32 byte = bytes[i];
    if (bits == 4) {
      put(byte & 15);
      if (g.xfer.active) put(byte >> 4);
    } else if (bits == 8) {
      put(byte);
    } else {
      g.xfer.pending |= byte << g.xfer.pending_bits;
      g.xfer.pending_bits += 8;
      if (g.xfer.pending_bits == bits) {
        put(g.xfer.pending);
        g.xfer.pending = 0;
        g.xfer.pending_bits = 0;
      }
    }
  }
}

}  // namespace gs::detail

namespace gs {
using namespace detail;

u32 ReadTransfer(u64* dst, u32 count) {
  if (!g.xfer.active || g.xfer.dir != 1) return 0;
  BitbltbufReg b{g.xfer.bitbltbuf};
  TrxposReg p{g.xfer.trxpos};
  TrxregReg r{g.xfer.trxreg};
  u32 psm = b.SPSM(), bits = TransferBits(psm);
  u64 pixel_mask = bits == 32 ? 0xffffffffu : (u64{1} << bits) - 1;
  u32 produced = 0;
  while (produced < count && (g.xfer.active || g.xfer.pending_bits)) {
    u64 word = g.xfer.pending;
    u32 nb = g.xfer.pending_bits;
    g.xfer.pending = 0;
    g.xfer.pending_bits = 0;
    while (nb < 64 && g.xfer.active) {
      u64 px = ReadPixel(psm, b.SBP(), b.SBW(), (p.SSAX() + g.xfer.x) & kCoordMask,
                         (p.SSAY() + g.xfer.y) & kCoordMask) & pixel_mask;
      Advance(r.RRW(), r.RRH());
      word |= px << nb;
      if (nb + bits > 64) {  // a 24-bit pixel straddles two words
        g.xfer.pending = static_cast<u32>(px >> (64 - nb));
        g.xfer.pending_bits = nb + bits - 64;
      }
      nb += bits;
    }
    dst[produced++] = word;
  }
  return produced;
}

}  // namespace gs
