// Fixture builder for the simple font's data blocks.
#include "support/formats/font_builder.h"

#include <stdexcept>

namespace fontfix {

// Packs raster glyphs into font blocks and computes the offsets that lead to them. Each block is a
// fixed header followed by the output of PackGlyphs, and GlyphBytes predicts that output's length,
// so the two must round alike. Pattern supplies test glyphs by mixing pixel index, row and seed
// and masking the sum to the requested depth.
Glyph Glyph::Pattern(u32 w, u32 h, u32 bits, u32 seed) {
  Glyph g{w, h, std::vector<u8>(w * h)};
  const u32 mask = (1u << bits) - 1;
  for (u32 i = 0; i < w * h; ++i) g.pixels[i] = static_cast<u8>((i * 7 + seed * 13 + i / w * 3) & mask);
  return g;
}

u32 GradationBits(u32 gradation) {
  switch (gradation) {
    case 16:
    case 8:
      return 4;
    case 4:
      return 2;
    case 2:
      return 1;
    default:
      throw std::invalid_argument("font gradation");
  }
}

fixture::ByteVec PackGlyphs(const std::vector<Glyph>& glyphs, u32 bits) {
  fixture::ByteVec out;
  for (const Glyph& g : glyphs) {
    // Starting at 8 marks the current byte as full, so every glyph with pixels opens a byte of its
    // own.
    u32 used = 8;
    for (u8 v : g.pixels) {
      if (used == 8) {
        out.push_back(0);
        used = 0;
      }
      used += bits;
      // The depth must divide 8. At 2 bits the pixels 1, 2, 3, 0 are shifted by 6, 4, 2 and 0 and
      // give 0x6C.
      out.back() |= static_cast<u8>((v & ((1u << bits) - 1)) << (8 - used));
    }
  }
  return out;
}

namespace {

// Gives the first 20 bytes, height before width; both callers append 12 more, so their glyphs
// start at 32.
fixture::Bytes Header(u32 w, u32 h) {
  fixture::Bytes b;
  b.Zeros(16);
  b.U16(static_cast<u16>(h));
  b.U16(static_cast<u16>(w));
  return b;
}

fixture::ByteVec Join(fixture::ByteVec head, const fixture::ByteVec& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Rounds up to whole bytes as PackGlyphs does: 3 x 3 pixels at 1 bit take 2 bytes.
u32 GlyphBytes(u32 w, u32 h, u32 gradation) { return (w * h * GradationBits(gradation) + 7) / 8; }

}  // namespace

fixture::ByteVec AsciiFontBlock(u32 w, u32 h, u32 gradation, const std::vector<Glyph>& glyphs) {
  fixture::Bytes b = Header(w, h);
  b.Zeros(8);
  b.U32(gradation);
  return Join(b.Data(), PackGlyphs(glyphs, GradationBits(gradation)));
}

// Holds only if each glyph has the font's own width and height, since PackGlyphs goes by the
// pixels it is given.
u32 SjisFont::Offset88() const { return 32 + static_cast<u32>(first.size()) * GlyphBytes(w, h, gradation); }
u32 SjisFont::Offset90() const { return Offset88() + static_cast<u32>(from_88.size()) * GlyphBytes(w, h, gradation); }

fixture::ByteVec SjisFont::Build() const {
  fixture::Bytes b = Header(w, h);
  b.U32(Offset88());
  b.U32(Offset90());
  b.Zeros(4);
  const u32 bits = GradationBits(gradation);
  fixture::ByteVec out = Join(b.Data(), PackGlyphs(first, bits));
  out = Join(out, PackGlyphs(from_88, bits));
  return Join(out, PackGlyphs(from_90, bits));
}

fixture::ByteVec GaijiFont::Table() const {
  fixture::Bytes b;
  b.Zeros(4);
  b.U32(static_cast<u32>(glyphs.size()) * 8);
  b.Zeros(8);
  u32 offset = 0;
  for (const auto& [code, g] : glyphs) {
    b.U32(code);
    b.U32(offset);
    // Offsets leave out the 16 bytes that Block puts first, and each glyph advances by its own
    // size. Both methods walk the same vector, which keeps table and block in step.
    offset += GlyphBytes(g.w, g.h, gradation);
  }
  return b.Data();
}

fixture::ByteVec GaijiFont::Block() const {
  fixture::ByteVec out(16, 0);
  for (const auto& [code, g] : glyphs) out = Join(out, PackGlyphs({g}, GradationBits(gradation)));
  return out;
}

}  // namespace fontfix
