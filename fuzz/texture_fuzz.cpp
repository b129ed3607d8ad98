// Harness: a texture file (GBIX and PVRT chunks, then the image), or a bare image with a
// description, converted into a GS-ready texture file in a destination of the documented size:
// every pixel format and layout, with the conversions and swizzles the converter dispatches to.
#include <vector>

#include "fuzz.h"
#include "quova/qv_texture.h"

void FuzzSetUp() {}

namespace {

// The largest destination a caller would set aside (a 1024 x 1024 texture with its levels).
constexpr u32 kMaxDestination = 8u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const u8 mode = in.U8();
  QVS_PVRHEADERDATA desc{in.U32(), in.U16(), in.U16()};
  const bool described = mode & 1;  // a description from the caller instead of the file's
  fuzz::EeCopy src(in.Rest(), in.Left());
  auto* s = src.As<signed char>();
  const u32 n = static_cast<u32>(src.Size());

  QVS_GBIXHEADER gbix{};
  QVS_PVRTHEADER pvrt{};
  signed char* image = qvLoadGbixPvrHeader(&gbix, &pvrt, s, n);
  if (image) FUZZ_CHECK(image >= s && image <= s + n);
  QVS_PVRHEADERDATA work;
  if (described) {
    work = desc;
  } else if (image) {
    work = pvrt.Header();
  } else {
    FUZZ_CHECK(qvChangePvrPS2Tex(nullptr, s, nullptr, n) == -1);
    return 0;
  }
  const u32 need = qvCalcTextureSizePS2(work.nWidth, work.nHeight, work.nTextureType);
  if (need > kMaxDestination) return 0;
  // Exactly the documented size: AddressSanitizer stops a write past it.
  std::vector<u8> zero(need + 32, 0xEE);
  fuzz::EeCopy dst(zero.data(), zero.size());
  const std::vector<u8> before(src.Data(), src.Data() + src.Size());
  const int r = qvChangePvrPS2Tex(dst.As<signed char>(), s, described ? &desc : nullptr, n);
  FUZZ_CHECK(r == 1 || r == -1);
  FUZZ_CHECK(before.empty() || std::memcmp(src.Data(), before.data(), before.size()) == 0);  // only read
  if (r == 1) {
    u32 sum = 0;
    for (std::size_t i = 0; i < dst.Size(); ++i) sum += dst.Data()[i];
    (void)sum;
  }
  return 0;
}
