// The texture system on a running frame loop: units and their image buffers, residency in the
// fixed GS area (eviction, full memory), texture sets, palettes, the frame server's figures, and
// uploads that reach GS memory.
#include <gtest/gtest.h>

#include <vector>

#include "dma/dma.h"
#include "gs/gs.h"
#include "kaldo/kd_heap.h"
#include "quova/qvTexMem.h"
#include "quova/zgPS2.h"
#include "support/formats/chunk_builder.h"
#include "support/formats/texture_container_builder.h"
#include "support/veldra/frame_runner.h"
#include "veldra/vd_texture.h"
#include "veldra/vd_texture_dma.h"

namespace {

using veldratest::FrameRunner;
using veldratest::PrintCapture;
using U = _vdTextureUnit;

// A byte address in GS memory. TEX0's CBP counts 256-byte blocks, so this palette area shows up
// there as 0x2F0000 / 256 = 0x2F00. It lies below 0x300000, where the fixture's default texture
// area starts, so palettes and textures do not overlap.
constexpr u32 kPaletteAddr = 0x2F0000;

// Each test gets its own frame loop, texture tables and texture system. The texture area is the
// last area_ bytes of the 4 MiB of GS memory, so with the default size it runs from 0x300000 to
// 0x400000, and the address checks in the tests are computed from those two ends.
class TextureSystem : public ::testing::Test {
 protected:
  explicit TextureSystem(u32 area_bytes = 0x100000) : area_(area_bytes) {}
  void SetUp() override {
    // The palette and texture addresses and the two tables are in place before the texture system
    // starts, because the system takes its GS area from them. The counts of 64 passed here must
    // match the sizes of the vectors manage_ and system_.
    qvSetPaletteAddr(kPaletteAddr);
    qvSetTexAddr(0x400000 - area_);
    qvInitTextureEx(manage_.data(), 64, system_.data(), 64);
    ASSERT_EQ(VdTextureSystemInit(nullptr), 1);
  }
  void TearDown() override {
    VdTextureSystemFinish();
    qvInitTextureEx(nullptr, 0, nullptr, 0);  // the tables are this fixture's
  }

  _vdTextureSystem* Sys() { return _vdTextureSystemGetCurrent(); }
  // Calls of list n (0 opaque, 1 translucent) queued in the frame being built.
  std::vector<u32> Calls(int n) {
    // The half being built is picked by the low bit of dbIndex. Its strips start at tagTop[3], and
    // numStrips does not count the three tags before them. Strips that are not CALL tags are
    // skipped, so the result holds chain addresses in queue order.
    std::vector<u32> out;
    const QVS_STOREBUFFER* r = _vdSystemBufferGetStoreBuffer(n);
    const QVS_STOREBUFFER1& h = r->db[r->dbIndex & 1];
    for (u32 i = 0; i < h.numStrips; ++i) {
      if (h.tagTop[3 + i].id == QVS_DMATAG_CALL) out.push_back(h.tagTop[3 + i].addr);
    }
    return out;
  }
  // Address the first REF of the chain at `call` sends.
  static u32 FirstRef(u32 call) {
    // The chain opens with a tag whose data follows it inline, so the next tag sits past that
    // data: with a count of 4 quadwords it is q[5]. The id of that second tag is not checked, so
    // this suits only chains of that shape.
    const auto* q = ee::Ptr<const VD_PS2_DMADATA>(call);
    const dma::Tag cnt{q[0].ul64[0]};
    return dma::Tag{q[1 + cnt.Qwc()].ul64[0]}.Addr();
  }

  u32 area_;
  FrameRunner runner_;
  std::vector<QVS_TEXMANAGE> manage_ = std::vector<QVS_TEXMANAGE>(64);
  std::vector<QVS_TEXSYSTEM> system_ = std::vector<QVS_TEXSYSTEM>(64);
};

// A 64 KiB area: four 64 x 64 32-bit textures fill it.
class SmallArea : public TextureSystem {
 protected:
  // The area is 0x10000 = 65536 bytes and one such texture takes 64 x 64 x 4 = 16384, so a fifth
  // one fits only if another is evicted.
  SmallArea() : TextureSystem(0x10000) {}
};

TEST_F(TextureSystem, RawSurfacesGetBuffersOfTheirFormat) {
  struct Case {
    u32 w, h, format;
    u32 buffers, type, size;
  };
  // The size follows from the bits of a texel: 4 bytes for 0x2002, 1 byte for 0x900, half a byte
  // for 0x800 (32 x 32 / 2 = 512) and 2 bytes for 0x3001. 0x10002 yields the same image type as
  // 0x2002 but two buffers.
  const Case cases[] = {
      {1024, 512, 0x2002, 1, 0x6009, 1024 * 512 * 4},
      {1024, 512, 0x10002, 2, 0x6009, 1024 * 512 * 4},
      {64, 32, 0x900, 1, 0x6400, 64 * 32},
      {32, 32, 0x800, 1, 0x6200, 32 * 32 / 2},
      {16, 16, 0x3001, 1, 0x6008, 16 * 16 * 2},
  };
  // Fresh blocks of the system allocator hold whatever earlier blocks left there; a known fill
  // shows that the second buffer is left as allocated.
  constexpr u8 kFresh = 0xC3;
  // The fill has to be on before the first Create allocates. The guard object below turns it off
  // again even when an ASSERT leaves the test early, so later tests see the normal allocator.
  _kdHeapSystemSetFill(1, kFresh, 0);
  struct Unfill {
    ~Unfill() { _kdHeapSystemSetFill(0, 0, 0); }
  } unfill;
  // Units are numbered in order of creation, starting from 10 in a new system. The number is not
  // reused: each surface dies at the end of its pass, yet the next one still gets a higher index.
  u32 expected_index = 10;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.format);
    std::vector<u8> pixels(k.size, 0x5A);
    VdTextureSurface s;
    ASSERT_EQ(s.Create(k.w, k.h, k.format, pixels.data(), nullptr, 0), 1);
    U* u = s._vd_texunit;
    EXPECT_EQ(u->_vd_global_index, expected_index++);
    EXPECT_EQ(u->_vd_texture_size, k.size);
    for (u32 i = 0; i < 2; ++i) {
      const _vdImageBufferHeader* b = u->_vd_image_buf[i];
      ASSERT_EQ(b != nullptr, i < k.buffers);
      if (!b) continue;
      EXPECT_EQ(b->tag, QV_TAG_PVRT);
      // The size field counts the 8 header bytes that follow it as well as the pixels, and the
      // pixels begin 16 bytes into the buffer. For the 64 x 32 8-bit case that is 2048 + 8 = 2056,
      // with the last pixel byte at offset 16 + 2047 = 2063.
      EXPECT_EQ(b->size, k.size + 8);
      EXPECT_EQ(b->pvrh.nTextureType, k.type);
      EXPECT_EQ(b->pvrh.nWidth, k.w);
      EXPECT_EQ(b->pvrh.nHeight, k.h);
      // Only the first buffer receives the pixels.
      EXPECT_EQ(reinterpret_cast<const u8*>(b)[16 + k.size - 1], i == 0 ? 0x5A : kFresh);
    }
  }
  // The surfaces were destroyed with their loop passes, so the system must have dropped their
  // units again.
  EXPECT_EQ(Sys()->_vd_texture_count, 0u);
}

TEST_F(TextureSystem, BadRawFormatsAreRefused) {
  // The null pixel pointer is not the cause of the refusal, since other tests create surfaces
  // without pixels. The format check prints its own message and Create adds a second one, and no
  // unit may stay behind in the system's list.
  for (u32 format : {0x102u, 0x4002u, 0x904u + 0x500u, 0x05u}) {
    PrintCapture out;
    VdTextureSurface s;
    EXPECT_EQ(s.Create(16, 16, format, nullptr, nullptr, 0), 0);
    EXPECT_TRUE(s.CheckError());
    EXPECT_EQ(s._vd_texunit, nullptr);
    EXPECT_NE(out.Text().find("Bad texture format."), std::string::npos) << format;
    EXPECT_NE(out.Text().find("texture surface cannnot create."), std::string::npos);
  }
  EXPECT_EQ(Sys()->_vd_unit_manage, nullptr);
}

TEST_F(TextureSystem, SurfaceWithoutTextureSystemIsRefused) {
  // The system is started again at the end of the test, so that TearDown finishes a system that
  // exists.
  VdTextureSystemFinish();
  PrintCapture out;
  VdTextureSurface s;
  EXPECT_EQ(s.Create(16, 16, 0x2002, nullptr, nullptr, 0), 0);
  EXPECT_NE(out.Text().find("texture system does not exist."), std::string::npos);
  ASSERT_EQ(VdTextureSystemInit(nullptr), 1);
}

TEST_F(TextureSystem, FrameBufferSurfaceShowsTheFrameOfTheDrawEnvironment) {
  VdTextureSurface s;
  ASSERT_EQ(s.Create(0, 0, kVdTextureKindFrameBuffer, nullptr, nullptr, 0), 1);
  U* u = s._vd_texunit;
  // The unit is created with a nominal 1024 x 256 and no image bytes of its own. The real picture
  // size only appears in the library's surface record once _setup runs inside a frame.
  EXPECT_EQ(u->_vd_texture_width, 1024u);
  EXPECT_EQ(u->_vd_texture_height, 256u);
  EXPECT_EQ(u->_vd_texture_size, 0u);
  runner_.Begin();
  runner_.Render([&] { ASSERT_EQ(u->_setup(1), 1); });
  // After _setup, texaddr holds the EE address of the library's manage entry, which leads to the
  // surface record.
  const auto* m = ee::Ptr<QVS_TEXMANAGE>(u->_vd_tn.texaddr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->texsys->globalIndex, kVdTextureFrameBufferIndex);
  const QVS_TEXSURFACE& surf = m->texsys->texsurface;
  EXPECT_EQ(surf.nWidth, 640u);
  EXPECT_EQ(surf.nHeight, 224u);
  // lWidth and lHeight are powers of two that cover the frame: 2^10 = 1024 holds the 640 pixels
  // and 2^8 = 256 holds the 224 lines.
  EXPECT_EQ(surf.lWidth, 10u);
  EXPECT_EQ(surf.lHeight, 8u);
  EXPECT_EQ(surf.Type, 0x60090000u);
  EXPECT_TRUE(u->Has(U::kSettled));
  runner_.End();
}

TEST_F(TextureSystem, QueuingForEachListSettlesTheUnit) {
  VdTextureSurface s;
  ASSERT_EQ(s.Create(64, 64, 0x2002, nullptr, nullptr, 0), 1);
  U* u = s._vd_texunit;
  runner_.Begin();
  runner_.Render([&] {
    // Loading with 0 places the unit in GS memory but queues no upload. The uploads are then asked
    // for list by list, 2 for the opaque list and 4 for the translucent one, and the unit counts
    // as settled only when both have theirs.
    ASSERT_EQ(u->_loadVram(0), 1);
    EXPECT_TRUE(u->Has(U::kLoaded));
    EXPECT_FALSE(u->Has(U::kQueuedOpaque | U::kQueuedTrans | U::kSettled));
    EXPECT_EQ(Calls(0).size(), 0u);
    EXPECT_EQ(u->_sendVram(2), 1);
    EXPECT_TRUE(u->Has(U::kQueuedOpaque));
    EXPECT_FALSE(u->Has(U::kQueuedTrans | U::kSettled));
    EXPECT_EQ(Calls(0).size(), 1u);
    EXPECT_EQ(Calls(1).size(), 0u);
    EXPECT_EQ(u->_sendVram(4), 1);
    EXPECT_TRUE(u->Has(U::kQueuedTrans | U::kSettled));
    EXPECT_EQ(Calls(1).size(), 1u);
    EXPECT_EQ(u->_sendVram(2), 1);  // settled: nothing more is queued
    EXPECT_EQ(Calls(0).size(), 1u);
  });
  runner_.End();
}

TEST_F(SmallArea, FullMemoryWithoutReloadModeEvictsNothing) {
  VdTextureSurface s[5];
  for (auto& x : s) ASSERT_EQ(x.Create(64, 64, 0x2002, nullptr, nullptr, 0), 1);
  runner_.Begin();
  runner_.Render([&] {
    // These four take the 65536 bytes completely, so the fifth request meets a full area. Reload
    // mode has not been switched on, so the request must fail without touching the four, and the
    // failed unit must not keep a lock.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(s[i]._vd_texunit->_setup(1), 1);
    PrintCapture out;
    EXPECT_EQ(s[4]._vd_texunit->_setup(1), 0);
    EXPECT_NE(out.Text().find("GS local memory full."), std::string::npos);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(s[i]._vd_texunit->Has(U::kLoaded));
    EXPECT_FALSE(s[4]._vd_texunit->Has(U::kLoaded | U::kLocked));
  });
  runner_.End();
}

TEST_F(SmallArea, ReloadModeEvictsTheLeastRecentlyUsedUnitThatIsNeitherResidentNorLocked) {
  VdTextureSurface s[5];
  ASSERT_EQ(s[0].Create(64, 64, 0x2002, nullptr, nullptr, 1), 1);  // resident
  for (int i = 1; i < 5; ++i) ASSERT_EQ(s[i].Create(64, 64, 0x2002, nullptr, nullptr, 0), 1);
  runner_.Begin();
  // This has to come after Begin, which runs the server, and before the units are set up.
  Sys()->_vd_reload_mode = 1;  // after the server, which would copy the request (0) back
  runner_.Render([&] {
    // The units become recently used in the order 0, 1, 2, 3. Touching unit 1 again makes that 0,
    // 2, 3, 1; unit 0 is resident and is passed over, which leaves unit 2 to go. Having been set
    // up in the same frame does not protect a unit from eviction.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(s[i]._vd_texunit->_setup(1), 1);
    // Loading unit 1 again makes it the most recently used; unit 2 is then the oldest candidate.
    s[1]._vd_texunit->_loadVram(1);
    ASSERT_EQ(s[4]._vd_texunit->_setup(1), 1);
    EXPECT_TRUE(s[0]._vd_texunit->Has(U::kLoaded));
    EXPECT_TRUE(s[1]._vd_texunit->Has(U::kLoaded));
    EXPECT_FALSE(s[2]._vd_texunit->Has(U::kLoaded));
    EXPECT_TRUE(s[3]._vd_texunit->Has(U::kLoaded));
    EXPECT_TRUE(s[4]._vd_texunit->Has(U::kLoaded));
    // Eviction also clears the unit's TEX0 value, so no stale GS address stays in its context.
    EXPECT_EQ(s[2]._vd_texunit->_vd_texture_context.gs_tex0, 0u);
    // Transient unloading leaves only the resident unit.
    EXPECT_EQ(_vdTextureSystemUnloadTransient(), 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s[i]._vd_texunit->Has(U::kLoaded), i == 0) << i;
  });
  runner_.End();
  Sys()->_vd_reload_mode = 0;
}

TEST_F(SmallArea, SetWhoseSecondUnitCannotFitUnloadsItsFirst) {
  VdTextureSurface fill[3], a, b;
  for (auto& x : fill) ASSERT_EQ(x.Create(64, 64, 0x2002, nullptr, nullptr, 0), 1);
  ASSERT_EQ(a.Create(64, 64, 0x2002, nullptr, nullptr, 0), 1);
  ASSERT_EQ(b.Create(64, 64, 0x2002, nullptr, nullptr, 0), 1);
  const VdTextureSurface* both[] = {&a, &b};
  VdTexture set;
  ASSERT_EQ(set.Create(both, 2), 1);
  // One reference belongs to the surface and one to the set.
  EXPECT_EQ(a._vd_texunit->_vd_refcount, 2);
  runner_.Begin();
  runner_.Render([&] {
    // The three fillers use 49152 of the 65536 bytes. Unit a then takes the last 16384 and b finds
    // nothing left, so the set has to undo the load of a: a failed _setup leaves no unit of the
    // set loaded or locked.
    for (auto& x : fill) ASSERT_EQ(x._vd_texunit->_setup(1), 1);
    PrintCapture out;
    EXPECT_EQ(set._setup(1), 0);
    const std::string text = out.Text();
    // The message is expected twice for a single failed _setup, so the second search starts one
    // character after the first hit.
    const auto first = text.find("Texture memory full.");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find("Texture memory full.", first + 1), std::string::npos);
    EXPECT_FALSE(a._vd_texunit->Has(U::kLoaded | U::kLocked));
    EXPECT_FALSE(b._vd_texunit->Has(U::kLoaded | U::kLocked));
  });
  runner_.End();
}

TEST_F(TextureSystem, SecondInitIsRefused) {
  _vdTextureSystem* before = Sys();
  _vdPaletteSystem* palettes = _vdPaletteSystemGetCurrent();
  PrintCapture out;
  // A refused second start must leave both the current texture system and the current palette
  // system as they were, which is why both pointers are taken beforehand.
  EXPECT_EQ(VdTextureSystemInit(nullptr), 0);
  EXPECT_NE(out.Text().find("texture system already exists."), std::string::npos);
  EXPECT_EQ(Sys(), before);
  EXPECT_EQ(_vdPaletteSystemGetCurrent(), palettes);
}

TEST_F(TextureSystem, ServerReportsTheFiguresOfTheFrameBefore) {
  VdTextureSurface s[2];
  for (auto& x : s) ASSERT_EQ(x.Create(64, 64, 0x2002, nullptr, nullptr, 0), 1);
  runner_.Begin();
  runner_.Render([&] { ASSERT_EQ(s[0]._vd_texunit->_setup(1), 1); });
  runner_.End();
  // The request only takes effect when the server runs in Begin, which copies it to the mode in
  // use. The status read after that Begin therefore shows reload already enabled, next to the load
  // figures of the frame just ended.
  Sys()->_vd_reload_mode_request = 1;
  EXPECT_EQ(runner_.Begin(), 1);
  const VdSystemStatus* st = VdSystemGetStatus();
  EXPECT_EQ(st->texture_count, 2u);
  EXPECT_EQ(st->texture_reload_count, 1u);
  EXPECT_EQ(st->texture_reload_size, 64u * 64 * 4);  // one unit's image bytes
  EXPECT_EQ(st->texture_reload_enable, 1);
  EXPECT_EQ(st->gs_local_top, 0x400000 - area_);
  EXPECT_EQ(st->gs_local_total, area_);
  // One loaded unit leaves 0x100000 - 0x4000 = 0xFC000 bytes. The total and the largest free piece
  // agree because the free memory is still in one piece.
  EXPECT_EQ(st->gs_local_free_total, area_ - 64 * 64 * 4);
  EXPECT_EQ(st->gs_local_free_max, area_ - 64 * 64 * 4);
  EXPECT_EQ(st->gs_local_use_count, 1u);
  EXPECT_EQ(st->gs_local_free_count, 1u);
  runner_.End();
  EXPECT_EQ(runner_.Begin(), 1);
  // The frame in between set up no texture, so the reload count starts from zero for each frame
  // instead of adding up.
  EXPECT_EQ(VdSystemGetStatus()->texture_reload_count, 0u);
  runner_.End();
  // Both values are cleared: the mode would otherwise keep the copied 1 until another Begin, and
  // the request would set it again.
  Sys()->_vd_reload_mode_request = 0;
  Sys()->_vd_reload_mode = 0;
}

TEST_F(TextureSystem, PalettesTakeTheirFormat) {
  struct Case {
    unsigned format;
    int count;
    s32 bytes;
    u32 mode, cpsm;
  };
  // Format 2 has 4 bytes a colour and format 1 has 2, so 256 colours take 1024 or 512 bytes. The
  // last column is the GS code of the palette's pixel format, 0 for 32-bit and 2 for 16-bit
  // colours.
  const Case cases[] = {{2, 256, 1024, 9, 0}, {1, 16, 32, 8, 2}, {2, 16, 64, 9, 0}, {1, 256, 512, 8, 2}};
  for (const Case& k : cases) {
    std::vector<u8> colours(static_cast<size_t>(k.bytes), 0x3C);
    VdPalette p(k.format, k.count, colours.data());
    ASSERT_FALSE(p.CheckError());
    const _vdPaletteUnit* u = p._vd_palette_unit;
    EXPECT_EQ(u->_vd_size_buffer, k.bytes);
    EXPECT_EQ(u->_vd_quova_format, k.mode);
    EXPECT_EQ(u->_vd_gs_tex0_cpsm, k.cpsm);
    EXPECT_EQ(static_cast<const u8*>(u->_vd_palette_buffer)[k.bytes - 1], 0x3C);
  }
  // Each palette went out of scope with its pass, so the palette system's list must be empty
  // again.
  EXPECT_EQ(_vdPaletteSystemGetCurrent()->_vd_unit, nullptr);
}

TEST_F(TextureSystem, BadPalettesPrintBothMessages) {
  struct Case {
    unsigned format;
    int count;
    const char* message;
  };
  // Each case has one bad value only: 16 is a valid count beside the bad format, and 2 is a valid
  // format beside the bad count. The specific message is followed by the general one from the
  // palette's creation.
  for (const Case& k : {Case{3, 16, "Bad color format."}, Case{2, 32, "Bad color number."}}) {
    PrintCapture out;
    VdPalette p(k.format, k.count, nullptr);
    EXPECT_TRUE(p.CheckError());
    EXPECT_NE(out.Text().find(k.message), std::string::npos);
    EXPECT_NE(out.Text().find("palette create error."), std::string::npos);
  }
}

TEST_F(TextureSystem, UnitsSharingAPaletteEachUploadIt) {
  std::vector<u32> colours(256, 0xFF00FF00);
  VdPalette pal(2, 256, colours.data());
  VdTextureSurface s[2];
  for (auto& x : s) {
    ASSERT_EQ(x.Create(64, 64, 0x900, nullptr, nullptr, 0), 1);
    ASSERT_EQ(x._vd_texunit->_setPalette(&pal), 1);
  }
  // The palette object holds one reference and each of the two units holds another.
  EXPECT_EQ(pal._vd_palette_unit->_vd_refcount, 3);
  runner_.Begin();
  runner_.Render([&] {
    for (auto& x : s) ASSERT_EQ(x._vd_texunit->_setup(1), 1);
  });
  // A call is taken as a palette upload when the first data its chain sends is the palette's
  // buffer; the image uploads start elsewhere. Each list must hold two of them, one per unit,
  // because the shared buffer does not lead to a shared upload.
  const u32 buffer = ee::Addr(pal._vd_palette_unit->_vd_palette_buffer);
  for (int list : {0, 1}) {
    int palette_calls = 0;
    for (u32 call : Calls(list)) palette_calls += FirstRef(call) == buffer;
    EXPECT_EQ(palette_calls, 2) << list;
  }
  runner_.End();
  // Direct colour takes no palette.
  VdTextureSurface direct;
  ASSERT_EQ(direct.Create(16, 16, 0x2002, nullptr, nullptr, 0), 1);
  PrintCapture out;
  EXPECT_EQ(direct._vd_texunit->_setPalette(&pal), 0);
  EXPECT_NE(out.Text().find("Bad texture format."), std::string::npos);
}

TEST_F(TextureSystem, VtexContainerCountsItsSurfaceChunks) {
  texfix::PvrFile f;
  f.gbix = {7};
  f.type = 0x64;
  f.width = 16;
  f.height = 16;
  f.image.assign(256, 1);
  const fixture::ByteVec vtsf = texfix::VtsfChunk(f);
  // The three surface chunks are the same bytes used three times. The closing NULL chunk must not
  // be counted, so the set ends up with three units.
  fixture::EeImage img(texfix::VtexContainer({vtsf, vtsf, vtsf, fixture::Chunk("NULL", {})}));
  VdTexture set;
  ASSERT_EQ(set.Create(img.Data(), 0), 1);
  EXPECT_EQ(set._vd_num_surface, 3);
  EXPECT_EQ(set._vd_tl->nbTexture, 3u);
  EXPECT_EQ(set._vd_tu[2]->_vd_pvrformat, 0x6400);
  // A size of 0 ends the count before the first chunk.
  img.As<u32>()[1] = 0;
  PrintCapture out;
  EXPECT_EQ(set.Create(img.Data(), 0), 0);
  EXPECT_NE(out.Text().find("no texture chunk."), std::string::npos);
  // The set held three surfaces from the first Create. A failed Create does not fall back to them:
  // the texture list is gone.
  EXPECT_EQ(set._vd_tl, nullptr);
}

TEST_F(TextureSystem, SurfaceChunksWithoutAProperImageAreRefused) {
  texfix::PvrFile f;
  f.type = 0x64;
  f.width = 64;
  f.height = 64;
  f.image.assign(64 * 64, 1);
  fixture::ByteVec short_image = f.Build();
  short_image.resize(short_image.size() - 16);  // pixels cut short, size field unchanged
  const fixture::ByteVec cases[] = {
      texfix::VtsfChunk(fixture::Chunk("GBIX", std::vector<u8>(8))),  // no PVRT
      texfix::VtsfChunk(short_image),
      texfix::VtsfChunk(fixture::Stream({fixture::Chunk("PVRT", {})})),  // size 0
      // Its size set to 0 below, and its first chunk's to 1 GiB: a search without a bound would
      // step far past the chunk.
      texfix::VtsfChunk(fixture::Chunk("GBIX", std::vector<u8>(8))),
  };
  for (const fixture::ByteVec& c : cases) {
    fixture::EeImage img(c);
    // The last case is told apart by its address in the array, since its damage is written into
    // the loaded image and not into the chunk. Word 1 is the outer chunk's size, and word 5 is the
    // size of the inner chunk that begins 16 bytes in.
    if (&c == &cases[3]) {
      img.As<u32>()[1] = 0;
      img.As<u32>()[5] = 0x40000000;
    }
    PrintCapture out;
    VdTextureSurface s;
    EXPECT_EQ(s.Create(img.Data(), 0), 0);
    EXPECT_NE(out.Text().find("Illegal texture file format."), std::string::npos);
    EXPECT_NE(out.Text().find("texture surface cannnot create."), std::string::npos);
  }
  PrintCapture out;
  // A chunk of another kind is turned away before any image is looked for, and so gives a
  // different message from the cases above.
  fixture::EeImage other(fixture::Chunk("VTEX", {}));
  VdTextureSurface s;
  EXPECT_EQ(s.Create(other.Data(), 0), 0);
  EXPECT_NE(out.Text().find("not Texture Surface Data."), std::string::npos);
}

TEST_F(TextureSystem, UploadedTexturesReachGsMemory) {
  // A native 8-bit texture with its 32-bit palette, and a twiddled 8-bit one that is converted.
  texfix::PvrFile native;
  native.type = 0x6C;
  native.width = 64;
  native.height = 64;
  // The 256 palette colours come before the pixels in the image data, low byte first: entry 1 is
  // 0x80010203 and is stored as 03 02 01 80. For entry 255 the product carries into the top byte
  // and gives 0x810100FD; the check below uses the same formula.
  for (u32 i = 0; i < 256; ++i) {
    const u32 c = 0x80000000u | i * 0x010203u;
    for (int b = 0; b < 4; ++b) native.image.push_back(static_cast<u8>(c >> (8 * b)));
  }
  // Adding the row number keeps the rows apart. With i * 7 alone a row would start 448 after the
  // one above, and the pattern would repeat every 4 rows in 8 bits; with it, row y starts at 193 *
  // y modulo 256, which differs for all 64 rows.
  for (u32 i = 0; i < 64 * 64; ++i) native.image.push_back(static_cast<u8>(i * 7 + i / 64));
  std::vector<u8> raster(16 * 16);
  // As 13 is odd, the 256 texels take each byte value exactly once, so a texel that the conversion
  // puts in the wrong place cannot match by chance.
  for (u32 i = 0; i < raster.size(); ++i) raster[i] = static_cast<u8>(i * 13 + 5);
  texfix::PvrFile twiddled;
  twiddled.type = 0x07;
  twiddled.col = 1;
  twiddled.width = 16;
  twiddled.height = 16;
  twiddled.image = texfix::Twiddle8(raster, 16);
  fixture::EeImage img(texfix::VtexContainer({texfix::VtsfChunk(native), texfix::VtsfChunk(twiddled)}));
  VdTexture set;
  ASSERT_EQ(set.Create(img.Data(), 0), 1);
  // The converted texture reports the same format as a native 8-bit one; its texels are checked in
  // plain row order below.
  EXPECT_EQ(set._vd_tu[1]->_vd_pvrformat, 0x6400);
  runner_.Begin();
  runner_.Render([&] { ASSERT_EQ(set._setup(1), 1); });
  runner_.End();
  runner_.Begin();  // kicks the lists with the uploads
  runner_.End();

  // TEX0 tells where the upload should have gone, and the checks read GS memory there directly.
  // PSM 19 is the 8-bit indexed format.
  const gs::Tex0Reg t0{set._vd_tu[0]->_vd_texture_context.gs_tex0};
  EXPECT_EQ(t0.PSM(), 19u);
  for (u32 i = 0; i < 256; ++i) {
    const u32 c = 0x80000000u | i * 0x010203u;
    // The palette is uploaded as a 16 x 16 picture of 32-bit pixels, so entry 20 is read at x 4, y
    // 1.
    ASSERT_EQ(gs::ReadPixel(0, t0.CBP(), 1, i % 16, i / 16), c) << i;
  }
  for (u32 y = 0; y < 64; ++y) {
    for (u32 x = 0; x < 64; ++x) {
      const u32 i = y * 64 + x;
      ASSERT_EQ(gs::ReadPixel(19, t0.TBP0(), t0.TBW(), x, y), static_cast<u8>(i * 7 + i / 64)) << x << "," << y;
    }
  }
  const gs::Tex0Reg t1{set._vd_tu[1]->_vd_texture_context.gs_tex0};
  EXPECT_EQ(t1.PSM(), 19u);
  // This texture is given no palette of its own, so its TEX0 points at the palette area set in
  // SetUp.
  EXPECT_EQ(t1.CBP(), kPaletteAddr / 256);
  for (u32 y = 0; y < 16; ++y) {
    for (u32 x = 0; x < 16; ++x) {
      ASSERT_EQ(gs::ReadPixel(19, t1.TBP0(), t1.TBW(), x, y), raster[y * 16 + x]) << x << "," << y;
    }
  }
}

TEST_F(TextureSystem, MovieFrameGoesInSixteenPixelColumns) {
  VdTextureSurface s;
  ASSERT_EQ(s.Create(1024, 64, 0x2002, nullptr, nullptr, 0), 1);  // rows of 1024 pixels, as the movie's
  const u32 w = 640, h = 8;
  std::vector<u32> frame(w * h);
  for (u32 i = 0; i < frame.size(); ++i) frame[i] = 0x01000000u + i;
  runner_.Begin();
  runner_.Render([&] { s.LoadSfdImage(frame.data(), w, h); });
  runner_.End();
  const u32 tbp = gs::Tex0Reg{s._vd_texunit->_vd_texture_context.gs_tex0}.TBP0();
  // Column c holds frame words c*16*h .. in rows of 16.
  for (u32 c : {0u, 1u, 39u}) {
    for (u32 y : {0u, h - 1}) {
      for (u32 x : {0u, 15u}) {
        EXPECT_EQ(gs::ReadPixel(0, tbp, 16, c * 16 + x, y), frame[c * 16 * h + y * 16 + x]) << c;
      }
    }
  }
  PrintCapture out;
  // 656 pixels make 41 columns, one more than the 640-pixel frame above. The call is refused
  // although the surface itself has rows of 1024 pixels.
  s.LoadSfdImage(frame.data(), 656, 1);
  EXPECT_NE(out.Text().find("Movie frame too wide."), std::string::npos);
}

TEST_F(TextureSystem, FinishWithUnitsLeftKeepsTheSystemForThem) {
  // The surface lives on the heap so that it can outlast its texture system and be deleted at a
  // chosen point, after a new system has started.
  auto* s = new VdTextureSurface;
  ASSERT_EQ(s->Create(64, 64, 0x2002, nullptr, nullptr, 0), 1);
  runner_.Begin();
  runner_.Render([&] { ASSERT_EQ(s->_vd_texunit->_setup(1), 1); });
  runner_.End();
  _vdTextureSystem* old = Sys();
  {
    PrintCapture out;
    EXPECT_EQ(VdTextureSystemFinish(), 1);
    EXPECT_NE(out.Text().find("TextureSystem found some remaining texture."), std::string::npos);
  }
  EXPECT_EQ(Sys(), nullptr);
  // The unit goes on pointing at the system that created it, while that system has already given
  // up its GS segment.
  EXPECT_EQ(s->_vd_texunit->_vd_texsys, old);
  EXPECT_EQ(old->_vd_segment, nullptr);
  // The GS area went back with the system: a new one gets it again.
  ASSERT_EQ(VdTextureSystemInit(nullptr), 1);
  // FixBlock counts 256-byte blocks, so the expected start is 0x300000 / 256 = 0x3000.
  EXPECT_EQ(Sys()->FixBlock(), (0x400000 - area_) / 256);
  delete s;  // the last unit of the old system
  // The unit belonged to the old system, so deleting it must leave the new system's list empty.
  EXPECT_EQ(Sys()->_vd_unit_manage, nullptr);
}

TEST_F(TextureSystem, LocalMemoryComesInWholeBlocks) {
  // The segment carves from the top of the area.
  const unsigned a = Sys()->_allocLocalMemory(1);
  // Sizes are rounded up to 256 bytes: 1 becomes 256 and 257 becomes 512. The three addresses are
  // therefore 0x3FFF00, 0x3FFD00 and 0x3FFC00, each directly below the one before.
  const unsigned b = Sys()->_allocLocalMemory(257);
  EXPECT_EQ(a, 0x400000u - 256);
  EXPECT_EQ(b, a - 512);
  const unsigned c = Sys()->_allocLocalMemory(1);
  EXPECT_EQ(c, b - 256);
  Sys()->_freeLocalMemory(a);
  Sys()->_freeLocalMemory(b);
  Sys()->_freeLocalMemory(c);
}

TEST_F(TextureSystem, ListLoadStopsAtTheFirstEntryWithoutImage) {
  texfix::PvrFile f;
  f.type = 0x64;
  f.width = 16;
  f.height = 16;
  f.image.assign(256, 2);
  fixture::EeImage good(f.Build());
  fixture::EeImage bad(fixture::Stream({fixture::Chunk("GBIX", std::vector<u8>(8)), fixture::EofcChunk()}));
  std::vector<QVS_TEXNAME> names(3);
  // Only the middle entry lacks an image, so the load has to succeed for index 0 and stop at index
  // 1. The error record's n then names the entry that failed.
  for (u32 i = 0; i < 3; ++i) qvSetTextureName(&names[i], i == 1 ? bad.Data() : good.Data(), 100 + i, 0x40800000);
  QVS_TEXLIST list{names.data(), 3};
  EXPECT_EQ(Sys()->_loadTexture(&list, 0, nullptr, 0), 0);
  EXPECT_EQ(_qv_texerr_.n, 1u);
  EXPECT_TRUE(names[0].attr & QV_TEXATTR_LINKED);
  EXPECT_FALSE(names[1].attr & QV_TEXATTR_LINKED);
  const auto* m = ee::Ptr<QVS_TEXMANAGE>(names[0].texaddr);
  EXPECT_EQ(m->texsys->globalIndex, 100u);
  // pSurface is in 256-byte blocks, so the texture must lie in blocks 0x3000 up to, but not
  // including, 0x4000.
  EXPECT_GE(m->texsys->texsurface.pSurface, (0x400000 - area_) / 256);
  EXPECT_LT(m->texsys->texsurface.pSurface, 0x400000u / 256);
  // Release gives the GS memory back and stops at the unlinked entry.
  Sys()->_releaseTexture(&list);
  EXPECT_EQ(names[0].texaddr, 0u);
  EXPECT_EQ(Sys()->_allocLocalMemory(1), 0x400000u - 256);  // the top block is free again
  // A list without entries also returns 0, and the error record carries code 1.
  QVS_TEXLIST empty{names.data(), 0};
  EXPECT_EQ(Sys()->_loadTexture(&empty, 0, nullptr, 0), 0);
  EXPECT_EQ(_qv_texerr_.texerr, 1);
}

TEST_F(TextureSystem, UnitsTheChainsCannotSendFailToLoadAndHoldNothing) {
  VdTextureSurface direct24, reference;
  // Create accepts both kinds; it is _setup that turns them down.
  ASSERT_EQ(direct24.Create(16, 16, 0x3, nullptr, nullptr, 0), 1);
  ASSERT_EQ(reference.Create(16, 16, kVdTextureKindReference | 0x2002, nullptr, nullptr, 0), 1);
  runner_.Begin();
  runner_.Render([&] {
    PrintCapture out;
    EXPECT_EQ(direct24._vd_texunit->_setup(1), 0);
    EXPECT_EQ(reference._vd_texunit->_setup(1), 0);
    EXPECT_FALSE(direct24._vd_texunit->Has(U::kLoaded | U::kLinked));
    EXPECT_FALSE(reference._vd_texunit->Has(U::kLoaded | U::kLinked));
    EXPECT_EQ(Calls(0).size(), 0u);
  });
  runner_.End();
  // A failed load must give back what it had taken on the way: its entry in the 64-slot table and
  // its GS memory.
  for (const QVS_TEXSYSTEM& e : system_) EXPECT_EQ(e.globalIndex, QV_NO_INDEX);
  EXPECT_EQ(Sys()->_allocLocalMemory(1), 0x400000u - 256);  // nothing holds the top block
}

TEST_F(TextureSystem, LocalBufferUnitStartsOnAPageAndCannotJoinASet) {
  VdTextureSurface lb;
  ASSERT_EQ(lb.Create(64, 64, kVdTextureKindLocalBuffer | 0x2, nullptr, nullptr, 0), 1);
  U* u = lb._vd_texunit;
  EXPECT_EQ(u->_vd_texture_size, 64u * 64 * 4);
  // The size is worked out for the GS side only; the unit has no image in main memory.
  EXPECT_EQ(u->_vd_image_buf[0], nullptr);
  runner_.Begin();
  runner_.Render([&] {
    ASSERT_EQ(u->_setup(1), 1);
    EXPECT_TRUE(u->Has(U::kLoaded | U::kLinked | U::kSettled));
    const gs::Tex0Reg t0{u->_vd_texture_context.gs_tex0};
    // A GS page is 32 blocks of 256 bytes, 0x2000 in all. Allocations are only aligned to one
    // block, so the start is moved up to the next page. The two checks below keep it between the
    // allocated address and 0x2000 above it.
    EXPECT_EQ(t0.TBP0() % 32, 0u);
    EXPECT_GE(t0.TBP0() * 256, u->_vd_local_buffer);
    EXPECT_LE(t0.TBP0() * 256 + 64 * 64 * 4, u->_vd_local_buffer + 64 * 64 * 4 + 0x2000);
    EXPECT_EQ(Calls(0).size(), 0u);  // nothing to upload
  });
  runner_.End();
  const VdTextureSurface* one[] = {&lb};
  VdTexture set;
  // The set can be created with such a surface; the refusal comes only when the set is set up.
  ASSERT_EQ(set.Create(one, 1), 1);
  PrintCapture out;
  EXPECT_EQ(set._setup(1), 0);
  EXPECT_NE(out.Text().find("Cannot setup LOCAL BUFFER texture."), std::string::npos);
}

TEST_F(TextureSystem, FrameBufferSurfaceNeedsTheFrameRecord) {
  VdTextureSurface s;
  ASSERT_EQ(s.Create(0, 0, kVdTextureKindFrameBuffer, nullptr, nullptr, 0), 1);
  // The frame is opened directly with a null record instead of through the runner, so the surface
  // has no draw environment to take its picture from. The matching VdSystemEndFrame below closes
  // it again.
  VdSystemBeginFrame(nullptr, 1);
  PrintCapture out;
  EXPECT_EQ(s._vd_texunit->_setup(1), 0);
  EXPECT_NE(out.Text().find("Cannot get frame status. FIX 'VdSystemBeginFrame'."), std::string::npos);
  EXPECT_FALSE(s._vd_texunit->Has(U::kLoaded | U::kLocked));
  VdSystemEndFrame();
}

TEST_F(TextureSystem, DoubleBufferedUnitUploadsTheBufferNotBeingWritten) {
  VdTextureSurface s;
  ASSERT_EQ(s.Create(64, 64, 0x12002, nullptr, nullptr, 0), 1);
  U* u = s._vd_texunit;
  std::vector<u32> pixels(64 * 64, 0x11223344);
  runner_.Begin();
  runner_.Render([&] {
    ASSERT_EQ(u->_setup(1), 1);
    ASSERT_EQ(Calls(0).size(), 1u);
    // The pixels start 16 bytes into the buffer, after its header. Buffer 1 is the one sent, so
    // writing buffer 0 does not disturb the upload already queued, and the unit can stay loaded.
    EXPECT_EQ(FirstRef(Calls(0)[0]), ee::Addr(u->_vd_image_buf[1]) + 16);
    // A reload writes buffer 0 and leaves the unit loaded.
    ASSERT_EQ(u->_reload(pixels.data(), nullptr), 1);
    EXPECT_TRUE(u->Has(U::kLoaded));
    EXPECT_EQ(reinterpret_cast<const u32*>(reinterpret_cast<const u8*>(u->_vd_image_buf[0]) + 16)[4095], 0x11223344u);
  });
  runner_.End();
}

TEST_F(TextureSystem, ReloadOfASingleBufferUnitUnloadsIt) {
  VdTextureSurface s;
  ASSERT_EQ(s.Create(16, 16, 0x2002, nullptr, nullptr, 0), 1);
  runner_.Begin();
  runner_.Render([&] { ASSERT_EQ(s._vd_texunit->_setup(1), 1); });
  std::vector<u32> pixels(256, 7);
  // With one buffer the new pixels replace the very image that was uploaded, so the copy in GS
  // memory is out of date. The unit loses its loaded and settled flags and has to be set up again.
  EXPECT_EQ(s._vd_texunit->_reload(pixels.data(), nullptr), 1);
  EXPECT_FALSE(s._vd_texunit->Has(U::kLoaded | U::kSettled));
  runner_.End();
  // Units from texture chunks keep their image.
  texfix::PvrFile f;
  f.type = 0x64;
  f.width = 16;
  f.height = 16;
  f.image.assign(256, 1);
  fixture::EeImage img(texfix::VtsfChunk(f));
  VdTextureSurface chunk;
  ASSERT_EQ(chunk.Create(img.Data(), 0), 1);
  PrintCapture out;
  EXPECT_EQ(chunk._vd_texunit->_reload(pixels.data(), nullptr), 0);
  EXPECT_NE(out.Text().find("Cannot reload on this texture type."), std::string::npos);
}

TEST_F(TextureSystem, WithoutATextureAreaTheSystemHoldsNoGsMemory) {
  VdTextureSystemFinish();
  // Once the system has finished, the whole area can be allocated in one piece. Holding it here
  // leaves nothing for the system started next.
  ASSERT_NE(zgTexMalloc(static_cast<int>(area_)), nullptr);  // someone else holds the whole area
  {
    PrintCapture out;
    // The start still returns 1 and a system exists, but it is marked with an error and has no
    // segment. Allocations from it then return 0.
    EXPECT_EQ(VdTextureSystemInit(nullptr), 1);
    EXPECT_NE(out.Text().find("cannot get Texture Area."), std::string::npos);
  }
  ASSERT_NE(Sys(), nullptr);
  EXPECT_TRUE(Sys()->CheckError());
  EXPECT_EQ(Sys()->_vd_segment, nullptr);
  EXPECT_EQ(Sys()->_allocLocalMemory(1), 0u);
  // A marker value is written before the frame begins. Finding it unchanged afterwards shows that
  // the server leaves the GS figures alone when the system has no segment.
  _vdSystemGetStatusUpdate()->gs_local_top = 0x1234;
  runner_.Begin();
  EXPECT_EQ(VdSystemGetStatus()->gs_local_top, 0x1234u);  // the GS figures keep their values
  runner_.End();
}

}  // namespace
