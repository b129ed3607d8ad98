// Drawing a compiled Direct block: the environment packet, the sphere cull, the store-buffer
// calls, the multi-light conversion and the texture lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quova/qvCnkDirect.h"
#include "quova/qvCnkDirectPacket.h"
#include "quova/qvCnkMultiLight.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvMatrix.h"
#include "quova/qvStoreBuffer.h"
#include "quova/qvView.h"
#include "quova/xpsContext.h"
#include "support/quova/chunk_scene.h"
#include "support/quova/context_reset.h"

namespace {

// Expected words are compared as raw bits, so the tests are exact and tell -0 from +0: F(-0.8f *
// 0) is 0x80000000, not 0.
u32 F(f32 f) {
  u32 w;
  std::memcpy(&w, &f, 4);
  return w;
}
// Byte offset of the draw environment's first quadword (VU1 0x3F0) in QVS_DIRECT_ENV.
constexpr u32 kEnvQw0 = 48;
// Words of the environment from byte offset `at`.
std::vector<u32> EnvWords(const QVS_DIRECT_ENV& env, u32 at, u32 count) {
  std::vector<u32> w(count);
  std::memcpy(w.data(), reinterpret_cast<const u8*>(&env) + at, 4 * count);
  return w;
}

// A compiled block with empty lists made by hand: head, call list, list starts.
struct Block {
  alignas(16) u8 bytes[160] = {};
  QVS_DIRECT_HEAD* head() { return reinterpret_cast<QVS_DIRECT_HEAD*>(bytes); }
  explicit Block(u32 flag, f32 cx = 0, f32 cy = 0, f32 cz = -10, f32 r = 1) {
    cnk::direct::WriteListStart(bytes + 96);
    cnk::direct::WriteListStart(bytes + 128);
    QVS_DIRECT_HEAD* h = head();
    h->data = bytes + 48;
    h->opaque = bytes + 96;
    h->trans = bytes + 128;
    h->flag = flag;
    h->version = QV_DIRECT_VERSION;
    h->nvert = 30;
    h->npolygon = 20;
    h->center = {cx, cy, cz};
    h->r = r;
  }
};

// Direct drawing works on global state, so SetUp puts the settings, counters and multi-light
// buffers at known values before each test. The screen and clip globals are saved first and put
// back in TearDown.
class DirectDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    qvControlDirect(0);
    qvSetDirectLightMode(QV_DIRECT_LIGHT_NONE);
    qvSetDirectLight(0, 0, -1);
    qvSetDirectLightIntensity(0.8f, 0.25f);
    qvSetDirectLightColor(0.5f, 0.75f, 1.0f);
    qvSetDirectUvScroll(0.125f, 0.375f);
    // Zeroed so that the tests can check absolute counts after a draw.
    _qv_direct_send_objects_ = _qv_direct_send_vertices_ = _qv_direct_send_polygons_ = 0;
    std::memset(_qv_direct_multilight_buffer_, 0, sizeof(_qv_direct_multilight_buffer_));
    std::memset(&_qv_cnk_simple_multilight_buffer_, 0, sizeof(QVS_CNK_MULTILIGHT));
    saved_screen_ = _qv_screen_ps2_;
    saved_clip_ = _qv_clip_;
    _qv_screen_ps2_.cx = 320;
    _qv_screen_ps2_.cy = 112;
    _qv_screen_ps2_.xad = 500;
    _qv_screen_ps2_.yad = -500;
    // Far distance 1000 and near distance 1, then the screen's half width 320 and half height 112
    // on either side of the centre. The cull cases are worked out from these numbers.
    _qv_clip_ = {1000.0f, 1.0f, 320.0f, -320.0f, 112.0f, -112.0f, {{0, 0}, {639, 223}}};
  }
  void TearDown() override {
    _qv_screen_ps2_ = saved_screen_;
    _qv_clip_ = saved_clip_;
    qvControlDirect(0);
    qvSetDirectLightMode(QV_DIRECT_LIGHT_NONE);
  }
  chunktest::ChunkScene scene_;
  QVS_DIRECT_ENV env_{};
  QVS_SCREEN saved_screen_{};
  QVS_CLIP saved_clip_{};
};

struct ControlCase {
  u32 control;
  f32 u, v;         // scroll words
  u32 scissor, w1;  // 0x3FE words 0 and 1
};

// Scroll values are set in SetUp for every case, yet they reach quadword 9 only under 0x80000;
// otherwise those words are zero. Flag 0x10000 clears word 0 of quadword 14 and 0x100 sets word 1.
TEST_F(DirectDraw, EnvironmentWordsFollowTheControlFlags) {
  const ControlCase cases[] = {
      {0, 0, 0, 1, 0},
      {0x80000, 0.125f, 0.375f, 1, 0},
      {0x10000, 0, 0, 0, 0},
      {0x100, 0, 0, 1, 1},
  };
  for (const ControlCase& c : cases) {
    // Drawing rewrites the block's list starts, so each case builds a fresh block.
    Block b(QV_DIRECT_HAS_OPAQUE);
    qvControlDirect(c.control);
    env_ = {};
    qvDirectDrawObjectPS2(&env_, b.head(), nullptr, nullptr);
    EXPECT_EQ(env_.flag, 0u) << std::hex << c.control << ": the sphere is in view";
    EXPECT_EQ(EnvWords(env_, kEnvQw0 + 9 * 16, 2), (std::vector<u32>{F(c.u), F(c.v)}))
        << std::hex << c.control;
    EXPECT_EQ(EnvWords(env_, kEnvQw0 + 14 * 16, 4),
              (std::vector<u32>{c.scissor, c.w1, 0, 0xFFFFFFFF}))
        << std::hex << c.control;
  }
}

// Checks the whole packet word by word, from the ret tag at byte 16 to the closing NOP. QWC 17 is
// the UNPACK quadword, 15 data quadwords and the closing one; the tag itself is not counted.
TEST_F(DirectDraw, EnvironmentPacketCarriesScreenMatrixAndLight) {
  Block b(QV_DIRECT_HAS_OPAQUE);
  _qv_zbias_3d_ = 3.0f;
  _qv_zmult_3d_ = 65535.0f;
  _qv_fog_fa_ = 0.5f;
  _qv_fog_fb_ = 2.0f;
  _qv_screen_.dist = 500.0f;
  qvSetDirectLight(1, 0, 0);
  // Rows: x -> y, y -> -x, z -> z, then the translation.
  f32 m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
  qvDirectDrawObjectPS2(&env_, b.head(), m, nullptr);
  EXPECT_EQ(env_.head.get(), b.head());
  const std::vector<u32> w = EnvWords(env_, 16, 4 * 18);
  // The light (1, 0, 0) enters the model frame by a dot product with each matrix row: rows (0, 1,
  // 0), (-1, 0, 0) and (0, 0, 1) give (0, -1, 0). Scaling by the negated intensity 0.8 yields (-0,
  // 0.8, -0), with the ambient 0.25 in the fourth word. The next quadword scales the light without
  // the rotation.
  const std::vector<u32> expect = {
      0x60000011, 0, 0, 0,                              // ret, QWC 17
      0, 0, 0, 0x6C0F03F0,                              // UNPACK 15 qw to 0x3F0
      F(320), F(112), F(1), 0,                          //
      F(2048), F(2048), F(3), F(1.0f / 128),            //
      F(500), F(-500), F(-1), F(2047),                  //
      0, F(1), 0, 0, F(-1), 0, 0, 0, 0, 0, F(1), 0,     // matrix rows 0-2
      F(4), F(5), F(6), F(1),                           // row 3
      F(0.5f), F(0.75f), F(1), F(1),                    // light colour
      0, F(255), F(0.5f), F(2),                         // fog
      0, 0, F(500), F(128),                             // scroll (off), distance
      F(0.5f), F(-0.5f), F(1.0f / 255), F(0.5f),        //
      F(1), F(1), F(65535), 0,                          //
      F(-0.8f * 0), F(-0.8f * -1), F(-0.8f * 0), F(0.25f),  // light in the model frame
      F(-0.8f), F(-0.8f * 0), F(-0.8f * 0), F(0.25f),   // light unchanged
      1, 0, 0, 0xFFFFFFFF,                              //
      0, 0, 0, 0,                                       // closing NOP
  };
  EXPECT_EQ(w, expect);
  // Both list starts became cnt tags; their VIF codes stay.
  u32 start[4];
  std::memcpy(start, b.bytes + 96, 16);
  EXPECT_EQ(std::vector<u32>(start, start + 4), (std::vector<u32>{0x10000000, 0, 0, 0x07008000}));
  std::memcpy(start, b.bytes + 128, 16);
  EXPECT_EQ(start[0], 0x10000000u);
}

// In multi mode the closing NOP at byte 288 gives way to a second UNPACK of 26 quadwords to 0x1D0,
// and the NOP moves to 304 + 26 * 16 = 720. QWC grows by those 27 quadwords, from 17 to 44.
TEST_F(DirectDraw, MultiLightModeWithoutALightUsesTheSimpleMultiStore) {
  Block b(QV_DIRECT_HAS_OPAQUE);
  qvSetDirectLightMode(QV_DIRECT_LIGHT_MULTI);
  qvCnkSetSimpleMultiLight(2);
  qvCnkSetSimpleMultiAmbient(0.1f, 0.2f, 0.3f);
  qvCnkSetSimpleMultiLightColor(2, 1, 0.5f, 0.25f);
  qvCnkSetSimpleMultiLightRange(2, 2, 10);
  // The work array counts from 0 while the setters count lights from 1, so work[1] is light 2.
  _qv_cnk_simple_multilight_buffer_.work[1].mx = 7;
  qvDirectDrawObjectPS2(&env_, b.head(), nullptr, nullptr);
  EXPECT_EQ(EnvWords(env_, 16, 1)[0], 0x6000002Cu) << "QWC 44";
  EXPECT_EQ(EnvWords(env_, kEnvQw0 + 14 * 16 + 8, 1)[0], 2u) << "light mode word";
  EXPECT_EQ(EnvWords(env_, 288, 4), (std::vector<u32>{0, 0, 0, 0x6C1A01D0}));
  // The count and ambient quadwords come first, then four quadwords per light, so light n starts
  // at word 8 + 16 * (n - 1): 8, 24, 40. Within a light, the type is at +0, the position at +4,
  // the squared ranges at +8 and the colour at +12.
  const std::vector<u32> multi = EnvWords(env_, 304, 26 * 4);
  EXPECT_EQ(multi[0], 2u) << "two groups walked";
  EXPECT_EQ(std::vector<u32>(multi.begin() + 4, multi.begin() + 7),
            (std::vector<u32>{F(0.1f), F(0.2f), F(0.3f)}));
  EXPECT_EQ(multi[8], 1u) << "light 1 parallel";
  EXPECT_EQ(multi[24], 2u) << "light 2 point";
  EXPECT_EQ(multi[28], F(7));
  EXPECT_EQ(multi[32], F(100)) << "far range squared";
  EXPECT_EQ(multi[33], F(4)) << "near range squared";
  EXPECT_EQ(std::vector<u32>(multi.begin() + 36, multi.begin() + 39),
            (std::vector<u32>{F(1), F(0.5f), F(0.25f)}));
  EXPECT_EQ(multi[40], 0u) << "light 3 is not walked";
  EXPECT_EQ(EnvWords(env_, 720, 4), (std::vector<u32>{0, 0, 0, 0}));
}

struct ConvertCase {
  const char* what;
  u32 flag;
  u32 groups;
  u32 types[6];
};

// The flag holds three bits per light, light 1 lowest: 1 is on, 2 is point, 4 marks the last
// group. 0x39 is octal 71, so light 1 is parallel (1), light 2 is a point light and last (7), and
// the count is 2. In 0x3B699, octal 733231, light 3 has only the point bit, so its type is 0
// although it is still counted. Without a last mark all six groups are walked.
TEST_F(DirectDraw, MultiLightConversionCountsGroupsAndTypes) {
  const ConvertCase cases[] = {
      {"preset 0", 0x4, 1, {0, 0, 0, 0, 0, 0}},
      {"preset 2", 0x39, 2, {1, 2, 0, 0, 0, 0}},
      {"preset 2, all on", 0x9279, 2, {1, 2, 0, 0, 0, 0}},
      {"preset 6, light 3 off", 0x3B699, 6, {1, 2, 0, 2, 2, 2}},
      {"no last mark", 0x9249, 6, {1, 1, 1, 1, 1, 1}},
      {"nothing set", 0, 6, {0, 0, 0, 0, 0, 0}},
  };
  for (const ConvertCase& c : cases) {
    QVS_CNK_MULTILIGHT src{};
    src.flag = c.flag;
    u32 dst[28 * 4];
    // The nonzero fill shows which words the conversion writes. Lights after the last mark must
    // therefore get an explicit type 0, while the words beside the count and types keep 0xEE.
    std::memset(dst, 0xEE, sizeof(dst));
    qvDirectConvertMultiLight(dst, &src);
    EXPECT_EQ(dst[8], c.groups) << c.what;
    EXPECT_EQ(dst[9], 0xEEEEEEEEu) << c.what << ": the rest of the count qw is left";
    for (int i = 0; i < 6; ++i) {
      // Output starts two quadwords further in than the data words checked in the environment
      // test: the count is at dst[8] instead of word 0, and light 1 at dst[16] instead of word 8.
      EXPECT_EQ(dst[16 + 16 * i], c.types[i]) << c.what << " light " << i + 1;
      EXPECT_EQ(dst[17 + 16 * i], 0xEEEEEEEEu) << c.what;
    }
  }
}

struct CullCase {
  const char* what;
  f32 x, y, z, r;
  u32 flag;
};

// A sphere is culled only when wholly outside, and touching the near distance counts as outside:
// 0.5 + 0.5 = 1 is culled, while 1.5 + 1 reaches past it. For the sides, at depth 10 and scale 500
// the half width 320 falls at x = 6.4, so a sphere spanning 4 to 6 stays and one spanning 9 to 11
// goes. The half height 112 falls at y = 2.24, below the 4 where the vertical cases begin.
TEST_F(DirectDraw, SphereCullAgainstNearFarAndSides) {
  scene_.OpenStoreBuffers();
  qvControlDirect(0x80000);
  const CullCase cases[] = {
      {"straddling the near distance", 0, 0, -1.5f, 1, 0},
      {"wholly nearer than the near distance", 0, 0, -0.2f, 0.5f, 1},
      {"touching the near distance from in front", 0, 0, -0.5f, 0.5f, 1},
      {"beyond the far distance", 0, 0, -1002, 1, 1},
      {"straddling the far distance", 0, 0, -1000.5f, 1, 0},
      {"inside the right side", 5, 0, -10, 1, 0},
      {"past the right side", 10, 0, -10, 1, 1},
      {"past the left side", -10, 0, -10, 1, 1},
      {"past the top", 0, 5, -10, 1, 1},
      {"past the bottom", 0, -5, -10, 1, 1},
  };
  for (const CullCase& c : cases) {
    Block b(QV_DIRECT_HAS_OPAQUE, c.x, c.y, c.z, c.r);
    // Clears the packet left by the previous case, so that zeros at byte 16 prove a culled draw
    // wrote none.
    std::memset(static_cast<void*>(&env_), 0, sizeof(env_));
    QVS_DMATAG* const before = qvGetStoreBufferTagPtr(0);
    qvDirectDrawObjectPS2(&env_, b.head(), nullptr, nullptr);
    EXPECT_EQ(env_.flag, c.flag) << c.what;
    if (c.flag) {
      EXPECT_EQ(EnvWords(env_, 16, 4), (std::vector<u32>{0, 0, 0, 0})) << c.what;
      // The flag set by the draw must stop this call too, even though the block has opaque strips
      // and both buffers are asked for.
      qvDirectSetStoreBuffer(&env_, 6);
      EXPECT_EQ(qvGetStoreBufferTagPtr(0), before) << c.what << ": nothing added";
    }
  }
}

TEST_F(DirectDraw, ForeignVersionDrawsNothing) {
  Block b(QV_DIRECT_HAS_OPAQUE);
  b.head()->version = 0x10400;
  // With a nonzero fill, any write to the head pointer or the packet would show, which a zeroed
  // environment could hide.
  std::memset(static_cast<void*>(&env_), 0x5A, sizeof(env_));
  qvDirectDrawObjectPS2(&env_, b.head(), nullptr, nullptr);
  EXPECT_EQ(EnvWords(env_, 0, 1)[0], 0x5A5A5A5Au);
  EXPECT_EQ(EnvWords(env_, 16, 1)[0], 0x5A5A5A5Au);
  u32 tag;
  std::memcpy(&tag, b.bytes + 96, 4);
  EXPECT_EQ(tag, 0x30000000u) << "the list start is still a ref tag";
  qvDirectDrawObjectPS2(&env_, nullptr, nullptr, nullptr);
  EXPECT_EQ(EnvWords(env_, 16, 1)[0], 0x5A5A5A5Au) << "no model: nothing drawn";
  QVS_DIRECT_ENV empty{};
  EXPECT_EQ(qvDirectModelClip(&empty), 1) << "an environment without a head is culled";
  EXPECT_EQ(empty.flag, 1u);
}

// Each buffer receives two call tags, first the environment and then its own list, because the
// list's drawing relies on the environment already being in VU1 memory. The environment packet
// opens with a ret tag, so the chain comes back for the second call. Mask 2 selects the opaque
// buffer and 6 selects both.
TEST_F(DirectDraw, StoreBuffersGetEnvironmentThenListCalls) {
  scene_.OpenStoreBuffers();
  Block b(QV_DIRECT_HAS_OPAQUE | QV_DIRECT_HAS_TRANS);
  qvDirectDrawObjectPS2(&env_, b.head(), nullptr, nullptr);
  QVS_DMATAG* const op = qvGetStoreBufferTagPtr(0);
  QVS_DMATAG* const tr = qvGetStoreBufferTagPtr(1);
  qvDirectSetStoreBuffer(&env_, 6);
  ASSERT_EQ(qvGetStoreBufferTagPtr(0), op + 2);
  ASSERT_EQ(qvGetStoreBufferTagPtr(1), tr + 2);
  // The packet begins after the environment's first quadword, which holds the head pointer.
  const u32 env_packet = ee::Addr(&env_) + 16;
  EXPECT_EQ(op[0].id, 0x50);
  EXPECT_EQ(op[0].addr, env_packet);
  EXPECT_EQ(op[1].id, 0x50);
  EXPECT_EQ(op[1].addr, ee::Addr(b.bytes + 112)) << "the opaque list after its start qw";
  EXPECT_EQ(tr[0].addr, env_packet);
  EXPECT_EQ(tr[1].addr, ee::Addr(b.bytes + 144));
  // The object is counted once although it went into two buffers.
  EXPECT_EQ(_qv_direct_send_objects_, 1u);
  EXPECT_EQ(_qv_direct_send_vertices_, 30u);
  EXPECT_EQ(_qv_direct_send_polygons_, 20u);

  // Only translucent strips, opaque buffer only: the environment alone.
  Block t(QV_DIRECT_HAS_TRANS);
  qvDirectDrawObjectPS2(&env_, t.head(), nullptr, nullptr);
  qvDirectSetStoreBuffer(&env_, 2);
  EXPECT_EQ(qvGetStoreBufferTagPtr(0), op + 3);
  EXPECT_EQ(qvGetStoreBufferTagPtr(1), tr + 2);
  EXPECT_EQ(_qv_direct_send_objects_, 1u);

  // A block without strips adds nothing, not even the environment.
  Block e(0);
  qvDirectDrawObjectPS2(&env_, e.head(), nullptr, nullptr);
  qvDirectSetStoreBuffer(&env_, 6);
  EXPECT_EQ(qvGetStoreBufferTagPtr(0), op + 3);
  EXPECT_EQ(qvGetStoreBufferTagPtr(1), tr + 2);
}

// The lists under test have no texture array, so the compiled entries take their values from these
// preset registers. Distinct numbers show which register fed which field.
class DirectTextureList : public ::testing::Test {
 protected:
  void SetUp() override {
    quovatest::ResetContextImage();
    _qv_direct_debug_ = 1;
    XPS_GSREG* reg = xps_current_ctx_main->reg;
    reg[XPS_REG_TEX0].data = 0x1111;
    reg[XPS_REG_TEX1].data = 0x2222;
    reg[XPS_REG_MIPTBP1].data = 0x3333;
    reg[XPS_REG_MIPTBP2].data = 0x4444;
  }
};

// A mipmap entry takes two quadwords, so 16 entries fill the 32 quadwords (0x20) given in both the
// ret tag and the UNPACK to 0x3D0. That area ends at 0x3F0, where the draw environment begins,
// hence the limit.
TEST_F(DirectTextureList, MipmapFormTruncatesToSixteenWithOneMessage) {
  QVS_TEXLIST current{};
  // A recognisable current list lets the test see that compiling puts the pointer back.
  _qv_current_ctx_->_TEXLIST = &current;
  QVS_TEXLIST list{nullptr, 17};
  QVS_DIRECT_TEXLIST out{};
  testing::internal::CaptureStdout();
  EXPECT_EQ(qvDirectTextureCompile(&out, &list, 0x50), 16);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text, "qvDirectTextureCompile() : Too many textures(17). Truncated.\n");
  EXPECT_EQ(std::vector<u32>(out.dmatag, out.dmatag + 4),
            (std::vector<u32>{0x60000020, 0, 0, 0x6C2003D0}));
  EXPECT_EQ(out.texname.mipmap[15].miptbp2, 0x4444u);
  EXPECT_EQ(out.texname.mipmap[15].tex0, 0x1111u);
  EXPECT_EQ(_qv_current_ctx_->_TEXLIST, &current) << "the texture list is restored";
  // `current` is a local, so the context must not keep its address after the test.
  _qv_current_ctx_->_TEXLIST = nullptr;
}

// A plain entry takes one quadword, so 3 textures give a count of 3 and up to 32 fit in the same
// area. Slot 3 stays zero as nothing is written past the list's end.
TEST_F(DirectTextureList, PlainFormTakesUpToThirtyTwo) {
  QVS_TEXLIST list{nullptr, 3};
  QVS_DIRECT_TEXLIST out{};
  testing::internal::CaptureStdout();
  EXPECT_EQ(qvDirectTextureCompile(&out, &list, 0x20), 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(out.dmatag[0], 0x60000003u);
  EXPECT_EQ(out.dmatag[3], 0x6C0303D0u);
  EXPECT_EQ(out.texname.plain[2].tex1, 0x2222u);
  EXPECT_EQ(out.texname.plain[3].tex0, 0u);
  QVS_TEXLIST many{nullptr, 40};
  // The switch silences only the message; the 40 textures are still cut to 32.
  _qv_direct_debug_ = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(qvDirectTextureCompile(&out, &many, 0x60), 32) << "swap mode 3 uses the plain form";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "quiet without the debug switch";
  _qv_direct_debug_ = 1;
}

}  // namespace
