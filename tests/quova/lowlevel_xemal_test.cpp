// Low-level API layer: vertex-buffer layout, work-area size, background and fog colours, palette
// modes, the fixed texture area, and refusal of configurations the layout cannot divide.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "ee/kernel.h"
#include "ee/timer.h"
#include "gs/gs.h"
#include "quova/qvStoreBuffer.h"
#include "support/gif_recorder.h"
#include "quova/qvTexMem.h"
#include "quova/xemal2.h"
#include "quova/zgPS2.h"

namespace {

// Gives an address as an integer, so the tests can round it, take its remainder and subtract
// addresses of different pointer types.
std::uintptr_t U(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// One configuration and the layout it must give. Sizes are in bytes per list, and an empty list
// shares its offset with the list after it.
struct LayoutCase {
  const char* name;
  u32 flags;
  u32 direct_list;
  u32 expect_size[5];
  u32 expect_offset[5];  // from the buffer start
};

// Both rows use shares of 50, 0, 25, 0 and 25 percent. With two banks a bank has 0x10000 / 2 =
// 0x8000 bytes, so list 0 gets 0x4000. With the direct list the whole 0x10000 is shared out, and
// list 2 gets nothing despite its 25 percent, so list 4 also starts at 0x8018. The first offset is
// 0x18 because a start 8 bytes past a 32-byte boundary is raised by 24.
const LayoutCase kLayouts[] = {
    {"two banks, no direct list", 0, 0xFFFFFFFF,
     {0x4000, 0, 0x2000, 0, 0x2000}, {0x18, 0x4018, 0x4018, 0x6018, 0x6018}},
    {"direct list 2: no bank division, list 2 left out", kXkFlagDirectList, 2,
     {0x8000, 0, 0, 0, 0x4000}, {0x18, 0x8018, 0x8018, 0x8018, 0x8018}},
};

TEST(LowLevel, VertexBufferLayout) {
  // The 64 spare bytes cover the rounding (at most 31) and the 8-byte shift that follows it.
  std::vector<u8> mem(0x10000 + 64);
  // A buffer starting 8 bytes past a multiple of 32.
  u8* buf = reinterpret_cast<u8*>((U(mem.data()) + 31) & ~std::uintptr_t{31}) + 8;
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.name);
    _tagXKVERTEXBUFFDESC desc{};
    _tagXKSYSTEMCONFIGSTRUCT cfg{};
    cfg.flags = c.flags;
    cfg.pBufferDesc = &desc;
    cfg.nNumOfVertexBank = 2;
    cfg.pVertexBuffer = buf;
    cfg.nVertexBufferSize = 0x10000;
    cfg.nPassDepth = 1;
    // The first row's 0xFFFFFFFF matches none of the list numbers 0 to 4, so no list is left out
    // there.
    cfg.Pass[0].nDirectTransferList = c.direct_list;
    const f32 shares[5] = {50, 0, 25, 0, 25};
    for (int l = 0; l < 5; ++l) cfg.Pass[0].fBufferSize[l] = shares[l];
    ASSERT_EQ(xkSetSystemConfiguration(&cfg), XKSTATUS_SUCCESS);

    for (int l = 0; l < 5; ++l) {
      SCOPED_TRACE(l);
      EXPECT_EQ(xkiExtension.nVertexBufferSize[l], c.expect_size[l]);
      EXPECT_EQ(U(desc.pCurrentPtr->pListBase[l]) - U(buf), c.expect_offset[l]);
      EXPECT_EQ(desc.pCurrentPtr->pListBase[l], xkiExtension.BaseAddressShadow[l]);
    }
    EXPECT_EQ(desc.pFirstPassPtr, desc.pCurrentPtr);
    EXPECT_EQ(desc.pCurrentListState, &xkiExtension.ListState);
    EXPECT_EQ(xkiExtension.ListState.nMaxPass, 1u);
    EXPECT_EQ(desc.ppBuffer[0], xkiExtension.bank[0].pass);
    EXPECT_EQ(desc.pPassInfo, &cfg.Pass[0]);
    EXPECT_EQ(U(desc.pGlobalParam) % 32, 0u);
    // The address is strictly above the array start even when that start is already aligned: a
    // start at a multiple of 32 moves on by a full 32 bytes, one 8 past it by 24.
    EXPECT_GT(U(desc.pGlobalParam), U(xkiExtension.GlobalParam));
    EXPECT_LE(U(desc.pGlobalParam), U(xkiExtension.GlobalParam) + 32);
    // Holds for both rows, although the configuration asks for two banks.
    EXPECT_EQ(xkiExtension.nMaxBank, 1u);
    EXPECT_EQ(xkiExtension.nDirectTransferList[0], c.direct_list);
    EXPECT_EQ(XKGETPOINTER(), static_cast<void*>(xkiExtension.BaseAddressShadow));
  }
}

// A list has one size for all passes, taken from the mean of its shares. Here lists 0 and 2 each
// get (100 + 0) / 2 = 50 percent of 0x1000, which is 0x800, and list 2 follows list 0 directly
// because list 1 is empty.
TEST(LowLevel, SharesAreAveragedOverPasses) {
  std::vector<u8> mem(0x1000 + 32);
  u8* buf = reinterpret_cast<u8*>((U(mem.data()) + 31) & ~std::uintptr_t{31});
  _tagXKVERTEXBUFFDESC desc{};
  _tagXKSYSTEMCONFIGSTRUCT cfg{};
  cfg.pBufferDesc = &desc;
  cfg.nNumOfVertexBank = 1;
  cfg.pVertexBuffer = buf;
  cfg.nVertexBufferSize = 0x1000;
  cfg.nPassDepth = 2;
  cfg.Pass[0].fBufferSize[0] = 100;  // pass 0: everything opaque
  cfg.Pass[1].fBufferSize[2] = 100;  // pass 1: everything translucent
  ASSERT_EQ(xkSetSystemConfiguration(&cfg), XKSTATUS_SUCCESS);
  EXPECT_EQ(xkiExtension.nVertexBufferSize[0], 0x800u);
  EXPECT_EQ(xkiExtension.nVertexBufferSize[2], 0x800u);
  EXPECT_EQ(U(desc.pCurrentPtr->pListBase[2]), U(buf) + 0x800);
  EXPECT_EQ(xkiExtension.bank[0].pass[1].pListBase[0], nullptr);  // later passes stay null
}

// Bank and pass counts act as divisors in the layout, so a zero must be caught before anything is
// written. The descriptor starts zeroed, which is why a null pCurrentPtr proves that the refusal
// came first.
TEST(LowLevel, ConfigurationsThatWouldDivideByZeroAreRefused) {
  struct Bad {
    const char* name;
    u32 flags, banks, passes;
  };
  // The third row sets the direct-list flag so that its zero bank count is acceptable and the zero
  // pass count alone causes the refusal.
  const Bad kBad[] = {
      {"no vertex bank", 0, 0, 1},
      {"no pass", 0, 2, 0},
      {"no pass with a direct list", kXkFlagDirectList, 0, 0},
      {"more passes than records", 0, 2, 9},
  };
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.name);
    _tagXKVERTEXBUFFDESC desc{};
    _tagXKSYSTEMCONFIGSTRUCT cfg{};
    cfg.flags = b.flags;
    cfg.pBufferDesc = &desc;
    cfg.nNumOfVertexBank = b.banks;
    cfg.nVertexBufferSize = 0x1000;
    cfg.nPassDepth = b.passes;
    testing::internal::CaptureStderr();
    EXPECT_EQ(xkSetSystemConfiguration(&cfg), XKSTATUS_OUT_OF_RANGE);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(desc.pCurrentPtr, nullptr);  // nothing laid out
  }
  // A direct list needs no bank count.
  alignas(32) static u8 mem[0x100];
  _tagXKVERTEXBUFFDESC desc{};
  _tagXKSYSTEMCONFIGSTRUCT cfg{};
  cfg.flags = kXkFlagDirectList;
  cfg.pBufferDesc = &desc;
  cfg.pVertexBuffer = mem;
  // The buffer size and all shares stay zero here: empty lists are a valid layout.
  cfg.nPassDepth = 1;
  EXPECT_EQ(xkSetSystemConfiguration(&cfg), XKSTATUS_SUCCESS);
  EXPECT_EQ(desc.nMaxBank, 1u);
}

TEST(LowLevel, SharesThatOutgrowTheBufferAreRefused) {
  struct Shares {
    const char* name;
    f32 pass0[5], pass1[5];
    bool ok;
  };
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  // Shares are averaged over two passes before they are judged. Row 1 gives 20 + 5 + 65 + 5 + 5 =
  // 100 percent and just fits; row 2 gives 60 + 60 = 120; row 3 gives 150 for a single list. NaN
  // needs its own row because it compares false with any limit, so a plain "greater than" check
  // would let it through.
  const Shares kShares[] = {
      {"each pass 100 percent", {40, 10, 30, 10, 10}, {0, 0, 100, 0, 0}, true},
      {"lists together past the buffer", {60, 0, 60, 0, 0}, {60, 0, 60, 0, 0}, false},
      {"one list past the buffer", {0, 0, 300, 0, 0}, {0, 0, 0, 0, 0}, false},
      {"negative share", {-50, 0, 0, 0, 0}, {-50, 0, 0, 0, 0}, false},
      {"not a number", {nan, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, false},
  };
  // No alignment is forced here. Rounding each list down to 32 bytes uses 800 + 192 + 2656 + 192 +
  // 192 = 4032 of the 4096 bytes, and the 64 left over absorb a raise of up to 31.
  std::vector<u8> mem(0x1000);
  for (const Shares& c : kShares) {
    SCOPED_TRACE(c.name);
    _tagXKVERTEXBUFFDESC desc{};
    _tagXKSYSTEMCONFIGSTRUCT cfg{};
    cfg.pBufferDesc = &desc;
    cfg.nNumOfVertexBank = 1;
    cfg.pVertexBuffer = mem.data();
    cfg.nVertexBufferSize = 0x1000;
    cfg.nPassDepth = 2;
    for (int l = 0; l < 5; ++l) {
      cfg.Pass[0].fBufferSize[l] = c.pass0[l];
      cfg.Pass[1].fBufferSize[l] = c.pass1[l];
    }
    // The extension is global and keeps the sizes of the previous case, so a marker is needed to
    // tell a refused call from one that wrote the same size again.
    xkiExtension.nVertexBufferSize[2] = 0xDEAD;
    testing::internal::CaptureStderr();
    EXPECT_EQ(xkSetSystemConfiguration(&cfg), c.ok ? XKSTATUS_SUCCESS : XKSTATUS_OUT_OF_RANGE);
    EXPECT_EQ(testing::internal::GetCapturedStderr().empty(), c.ok);
    if (c.ok) {
      u32 total = 0;
      for (int l = 0; l < 5; ++l) total += xkiExtension.nVertexBufferSize[l];
      EXPECT_LE(total, 0x1000u);
      EXPECT_EQ(xkiExtension.nVertexBufferSize[2], 0xA60u);  // (30 + 100) / 2 = 65 percent, down to 32 bytes
    } else {
      EXPECT_EQ(xkiExtension.nVertexBufferSize[2], 0xDEADu);  // nothing laid out
      EXPECT_EQ(desc.pCurrentPtr, nullptr);
    }
  }
}

// The lists start at the buffer raised to 32 bytes; whole shares of a buffer that starts 8 bytes
// past a boundary would end list 0 24 bytes past the buffer.
TEST(LowLevel, TheRaiseToThirtyTwoBytesCountsAgainstTheBuffer) {
  std::vector<u8> mem(0x1000 + 64);
  u8* aligned = reinterpret_cast<u8*>((U(mem.data()) + 31) & ~std::uintptr_t{31});
  for (u32 offset : {0u, 8u}) {
    SCOPED_TRACE(offset);
    _tagXKVERTEXBUFFDESC desc{};
    _tagXKSYSTEMCONFIGSTRUCT cfg{};
    cfg.pBufferDesc = &desc;
    cfg.flags = kXkFlagDirectList;
    cfg.pVertexBuffer = aligned + offset;
    cfg.nVertexBufferSize = 0x1000;
    cfg.nPassDepth = 1;
    // List 4 is the one left out, and its share is zero, so list 0 still claims the full 100
    // percent. At offset 8 the raise of 24 bytes then leaves 0x1000 - 24 bytes for a list of
    // 0x1000.
    cfg.Pass[0].nDirectTransferList = 4;
    cfg.Pass[0].fBufferSize[0] = 100;
    testing::internal::CaptureStderr();
    const _tagXKSTATUS st = xkSetSystemConfiguration(&cfg);
    // The text is dropped, and reading it ends the capture before the checks below can fail and
    // leave the test.
    testing::internal::GetCapturedStderr();
    if (offset == 0) {
      ASSERT_EQ(st, XKSTATUS_SUCCESS);
      EXPECT_EQ(xkiExtension.BaseAddressShadow[0], aligned);
      EXPECT_EQ(xkiExtension.nVertexBufferSize[0], 0x1000u);
    } else {
      EXPECT_EQ(st, XKSTATUS_OUT_OF_RANGE);
      EXPECT_EQ(desc.pCurrentPtr, nullptr);
    }
  }
}

// The texture structure count is frame buffers + native buffers + textures + small-VQ structures +
// 1, here 2 + 2 + 1024 + 3 + 1 = 1032. At 24 bytes each that is 24768; the other 228 bytes of
// 24996 come with the three small-VQ structures.
TEST(LowLevel, WorkAreaSize) {
  tagXKWORKAREASIZE w{};
  w.dwNumberOfFameBuffes = 2;
  w.dwNumberOfNativeBuffers = 2;
  w.dwNumberOfTextures = 1024;
  w.dwNumberOf64x64SmallVQmm = 3;
  EXPECT_EQ(xkuCalculateXemalWorkareaSize(&w), XKSTATUS_SUCCESS);
  EXPECT_EQ(w.dwSmallVQStructNum, 3u);
  EXPECT_EQ(w.dwTextureStructNum, 1032u);
  EXPECT_EQ(w.dwXemalWorkareaSize, 24996u);

  // The structure is reused, so the earlier count is cleared to leave the 8x8 textures as the sole
  // source. One more than 16 of them opens a second structure.
  w.dwNumberOf64x64SmallVQmm = 0;
  w.dwNumberOf8x8SmallVQ = 17;
  EXPECT_EQ(xkuCalculateXemalWorkareaSize(&w), XKSTATUS_SUCCESS);
  EXPECT_EQ(w.dwSmallVQStructNum, 2u);

  // Every small-VQ divisor, rounded up.
  tagXKWORKAREASIZE v{};
  // These three counts must not be zero, or the call reports out of range; zero small-VQ counts
  // are accepted.
  v.dwNumberOfFameBuffes = v.dwNumberOfNativeBuffers = v.dwNumberOfTextures = 1;
  v.dwNumberOf8x8SmallVQmm = 1;     // 1
  v.dwNumberOf16x16SmallVQ = 16;    // 1
  v.dwNumberOf16x16SmallVQmm = 17;  // 2
  v.dwNumberOf32x32SmallVQ = 9;     // 2
  v.dwNumberOf32x32SmallVQmm = 5;   // 2
  v.dwNumberOf64x64SmallVQ = 3;     // 2
  EXPECT_EQ(xkuCalculateXemalWorkareaSize(&v), XKSTATUS_SUCCESS);
  // The sum of the rounded-up counts above, 1 + 1 + 2 + 2 + 2 + 2. Rounding happens per kind, so
  // kinds do not share a structure. The texture count is then 1 + 1 + 1 + 10 + 1 = 14.
  EXPECT_EQ(v.dwSmallVQStructNum, 10u);
  EXPECT_EQ(v.dwTextureStructNum, 14u);

  // A zero count is out of range, and the outputs are still filled.
  tagXKWORKAREASIZE z{};
  // The native buffer count is the one left at zero, giving 2 + 0 + 10 + 0 + 1 = 13 structures.
  z.dwNumberOfFameBuffes = 2;
  z.dwNumberOfTextures = 10;
  EXPECT_EQ(xkuCalculateXemalWorkareaSize(&z), XKSTATUS_OUT_OF_RANGE);
  EXPECT_EQ(z.dwTextureStructNum, 13u);
  EXPECT_EQ(z.dwXemalWorkareaSize, 24u * 13);
}

// The packed colour is alpha, red, green, blue from the top byte down, while the register holds
// red in its lowest byte. So 0xFF204060 becomes 0x7F604020, with alpha 0xFF halved to 0x7F. The
// upper word 0x3F800000 is the float 1.0 in Q.
TEST(LowLevel, BackgroundPlaneSetsBothClearColours) {
  _tagXKBACKGROUNDVERTEX v{};
  v.uBaseRGB.dwPacked = 0xFF204060;
  void* list[1] = {&v};
  EXPECT_EQ(xkSetBackGroundPlane(list), XKSTATUS_SUCCESS);
  EXPECT_EQ(ZPS.db.clear0.rgbaq.v, 0x3F8000007F604020u);
  EXPECT_EQ(ZPS.db.clear1.rgbaq.v, 0x3F8000007F604020u);
}

TEST(LowLevel, PaletteModes) {
  const struct {
    u32 mode;
    u32 clut;
  } kModes[] = {{0, 2}, {1, 2}, {2, 2}, {3, 0}, {4, 2}, {5, 0}};
  for (const auto& m : kModes) {
    // The marker is neither 0 nor 2, so a mode that failed to write the field would show.
    ZPS.nPalMode = 0x55;
    EXPECT_EQ(xkySetPaletteMode(m.mode), XKSTATUS_SUCCESS);
    EXPECT_EQ(xm_palettemode, m.mode);
    EXPECT_EQ(ZPS.nPalMode, m.clut) << m.mode;
  }
  // A mode outside the table is still stored in xm_palettemode. The 0 expected in nPalMode was
  // left by mode 5, the last row of the table, so the order of the rows matters here.
  xkySetPaletteMode(7);
  EXPECT_EQ(xm_palettemode, 7u);
  EXPECT_EQ(ZPS.nPalMode, 0u);  // unchanged
  EXPECT_EQ(xmGetStrideWidth(), 0u);
}

// Lengths are rounded up to 256-byte blocks, so 0x1001 takes 0x1100. The caller gets a block
// number in the pointer (0x1A8000 / 256 = 0x1A80), while xm_texfixarea_ptr keeps the byte address.
// The free size shows what was really reserved: 0x400000 - 0x1A8000 - 0x1100 = 0x256F00.
TEST(LowLevel, FixedAreaRoundsToBlocks) {
  const struct {
    u32 length, reserved;
  } kCases[] = {{0x1001, 0x1100}, {0x1000, 0x1000}, {1, 0x100}};
  for (const auto& c : kCases) {
    // Each round starts from the same texture base, so the free sizes can be compared with fixed
    // numbers.
    qvSetTexAddr(0x1A8000);
    unsigned int* block = nullptr;
    EXPECT_EQ(xkyAllocateFixedArea(c.length, &block), XKSTATUS_SUCCESS);
    EXPECT_EQ(U(block), 0x1A8000u / 256);
    EXPECT_EQ(U(xm_texfixarea_ptr), 0x1A8000u);
    EXPECT_EQ(qvCalcTexture(0), 0x400000u - 0x1A8000u - c.reserved) << c.length;
    EXPECT_EQ(xkyFreeFixedArea(), XKSTATUS_SUCCESS);
    EXPECT_EQ(xm_texfixarea_ptr, nullptr);
    EXPECT_EQ(qvCalcTexture(0), 0x400000u - 0x1A8000u);
  }
  unsigned int* untouched = reinterpret_cast<unsigned int*>(0x1234);
  // Only 0x258000 bytes remain above the base, so this request cannot fit; the output pointer and
  // the area pointer must both keep their values.
  EXPECT_EQ(xkyAllocateFixedArea(0x400000, &untouched), XKSTATUS_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(U(untouched), 0x1234u);
  EXPECT_EQ(xm_texfixarea_ptr, nullptr);
}

TEST(LowLevel, FreeTextureTakesBlockNumbers) {
  qvSetTexAddr(0x200000);
  int* a = zgTexMalloc(0x2000);
  ASSERT_NE(a, nullptr);
  tagXKSURFACEDESC s{};
  // The surface carries address / 256, not the address. The free size returns to the full 0x400000
  // - 0x200000 only if the call scales the number back, and an equal largest block shows that the
  // space is one run again.
  s.pSurface = static_cast<u32>(U(a) / 256);
  EXPECT_EQ(xkFreeTexture(&s), XKSTATUS_SUCCESS);
  unsigned int total = 0, largest = 0;
  EXPECT_EQ(xkGetFreeTextureMem(&total, &largest), XKSTATUS_SUCCESS);
  EXPECT_EQ(total, 0x200000u);
  EXPECT_EQ(largest, 0x200000u);
}

// The entries this console needs nothing from succeed and leave the layout, the GS, the GIF and
// the clock alone; only the end of the scene moves the frame on.
TEST(LowLevel, EmptyEntriesSucceed) {
  // A byte copy of the whole extension catches a change in any field, without a list of fields to
  // maintain.
  std::vector<u8> layout(sizeof xkiExtension);
  std::memcpy(layout.data(), &xkiExtension, layout.size());
  const u64 csr = gs::ReadCsr(), imr = gs::ReadImr(), cycles = ee::BusCycles();
  const u64 vblanks = ee::VBlankCount();
  testsupport::GifRecorder rec;
  EXPECT_EQ(xkInitDevice(), XKSTATUS_SUCCESS);
  EXPECT_EQ(xkUnloadDevice(), XKSTATUS_SUCCESS);
  EXPECT_EQ(xkSetHSyncCallback(), XKSTATUS_SUCCESS);
  EXPECT_EQ(xkSetEndOfVertexCallback(), XKSTATUS_SUCCESS);
  EXPECT_EQ(xkSetEORCallback(), XKSTATUS_SUCCESS);
  EXPECT_EQ(xkSetCullingRegister(1.0f), XKSTATUS_SUCCESS);
  EXPECT_EQ(xkyWaitVBlank(), XKSTATUS_SUCCESS);
  EXPECT_EQ(xkSetWaitVsyncCount(2), XKSTATUS_SUCCESS);
  EXPECT_EQ(xkEndPass(), XKSTATUS_SUCCESS);
  EXPECT_EQ(xkContinuePass(), XKSTATUS_SUCCESS);
  EXPECT_EQ(xkSetBackGroundRenderState(1, 2), XKSTATUS_SUCCESS);
  EXPECT_EQ(xmInitTextureHandleBuffer(), XKSTATUS_SUCCESS);
  // The result is compared with plain 0 here, not with a status name.
  EXPECT_EQ(xkRender(), 0);
  EXPECT_EQ(std::memcmp(layout.data(), &xkiExtension, layout.size()), 0);
  EXPECT_TRUE(rec.Stream().empty());
  EXPECT_EQ(gs::ReadCsr(), csr);
  EXPECT_EQ(gs::ReadImr(), imr);
  EXPECT_EQ(ee::BusCycles(), cycles);
  EXPECT_EQ(ee::VBlankCount(), vblanks);
  const s32 fr = _qv_sys_fr_;
  // Called after all the comparisons above, because this entry does change state: the frame
  // counter goes up by one.
  EXPECT_EQ(xkEndScene(), XKSTATUS_SUCCESS);
  EXPECT_EQ(_qv_sys_fr_, fr + 1);
}

}  // namespace
