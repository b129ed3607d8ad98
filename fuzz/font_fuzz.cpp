// Harness: the simple font's four data blocks (single-byte font, double-byte font, extra glyphs,
// extra-glyph table) given to VdStartSimpleFontService with their loaded sizes, then the glyphs of
// double-byte codes from the input drawn into the glyph cache's cells and the textures reloaded,
// as the text layout does at render time.
#include <memory>
#include <vector>

#include "fuzz.h"
#include "quova/qvTexMem.h"
#include "quova/qv_texture.h"
#include "veldra/vd_simple_font.h"
#include "veldra/vd_texture.h"

namespace {

std::vector<QVS_TEXMANAGE>* g_manage;
std::vector<QVS_TEXSYSTEM>* g_system;

// The next `n` bytes of the input (fewer at its end) as a block of exactly that size.
std::unique_ptr<fuzz::EeCopy> TakeBlock(fuzz::Reader* in, u32 n) {
  n = n < in->Left() ? n : static_cast<u32>(in->Left());
  auto block = std::make_unique<fuzz::EeCopy>(in->Rest(), n);
  in->Skip(n);
  return block;
}

bool Inside(const u8* p, const fuzz::EeCopy* block) {
  return block && p >= block->Data() && p < block->Data() + block->Size();
}

}  // namespace

void FuzzSetUp() {
  g_manage = new std::vector<QVS_TEXMANAGE>(64);
  g_system = new std::vector<QVS_TEXSYSTEM>(64);
  qvSetPaletteAddr(0x2F0000);
  qvSetTexAddr(0x300000);
  qvInitTextureEx(g_manage->data(), 64, g_system->data(), 64);
  if (VdTextureSystemInit(nullptr) != 1) fuzz::Fail("texture system");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const u8 mode = in.U8();  // bit 0: no extra-glyph block, bit 1: no extra-glyph table
  u32 sizes[4];
  for (u32& s : sizes) s = in.U16();
  const u8 codes = in.U8();
  std::vector<u16> code(codes);
  for (u16& c : code) c = in.U16();
  std::unique_ptr<fuzz::EeCopy> owned[4];
  fuzz::EeCopy* blocks[4];
  for (int i = 0; i < 4; ++i) {
    owned[i] = TakeBlock(&in, sizes[i]);
    blocks[i] = owned[i].get();
  }
  if (mode & 1) blocks[2] = nullptr;
  if (mode & 2) blocks[3] = nullptr;
  std::vector<std::vector<u8>> before;
  for (fuzz::EeCopy* b : blocks) {
    before.emplace_back(b ? std::vector<u8>(b->Data(), b->Data() + b->Size()) : std::vector<u8>());
  }

  auto addr = [&](int i) { return blocks[i] ? static_cast<void*>(blocks[i]->Data()) : nullptr; };
  auto bytes = [&](int i) { return blocks[i] ? static_cast<u32>(blocks[i]->Size()) : 0u; };
  Vd_SimpleFont* font =
      VdStartSimpleFontService(addr(0), addr(1), addr(2), addr(3), {bytes(0), bytes(1), bytes(2), bytes(3)});
  FUZZ_CHECK(font != nullptr);
  if (VdGetSimpleFontService() == font) {
    for (u16 c : code) {
      const u8* glyph = font->GetFntAddr(c);
      FUZZ_CHECK(!glyph || Inside(glyph, blocks[1]) || Inside(glyph, blocks[2]));
      const int slot = font->RegWChar(c);
      FUZZ_CHECK(slot >= -1 && slot < 256);
      FUZZ_CHECK((slot >= 0) == (font->GetFont_Access(c) != 0xFFFF));
    }
    font->ReLoadFontTexture();
    font->RefreshFontHash();
    font->Color(code.empty() ? 0 : code[0] & 15);
  }
  VdStopSimpleFontService();
  FUZZ_CHECK(VdGetSimpleFontService() == nullptr);
  for (int i = 0; i < 4; ++i) {
    if (!blocks[i]) continue;
    FUZZ_CHECK(before[i].empty() || std::memcmp(blocks[i]->Data(), before[i].data(), before[i].size()) == 0);
  }
  return 0;
}
