// Frame runner of the rendering layer for tests.
#include "support/veldra/frame_runner.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ee/memory.h"
#include "gravenor/gv_system.h"
#include "gravenor/gv_vucode.h"
#include "gs/gs_regs.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_refusal.h"
#include "kaldo/kd_timer.h"
#include "quova/qvMatrix.h"
#include "quova/qvTexMem.h"
#include "veldra/vd_texture.h"
#include "quova/zgPS2.h"
#include "veldra/vd_env.h"
#include "support/hardware.h"

namespace veldratest {

// Start-up order matters: hardware and error system first, then the double-buffer record, then the
// library copy of it, and the system buffer last, sized from the same budget it is initialised
// with.
FrameRunner::FrameRunner(const FrameSetup& setup) {
  testsupport::ResetHardware();
  _kdErrorSystemInit();
  const bool frame = setup.mode == VD_FRAME_BUFFER_MODE_FRAME;
  const short w = static_cast<short>(setup.width);
  // In frame mode each buffer holds half the screen lines, so the default height of 448 gives 224;
  // in the other mode the height is used as passed.
  const short h = static_cast<short>(frame ? setup.height / 2 : setup.height);
  sceGsResetGraph(SCE_GS_INIT_RESET, SCE_GS_INTERLACE, SCE_GS_NTSC, frame ? SCE_GS_FRAME : SCE_GS_FIELD);
  sceGsSetDefDBuff(&dbuff_, SCE_GS_PSMCT32, w, h, SCE_GS_ZGEQUAL, SCE_GS_PSMZ24, SCE_GS_CLEAR);
  sceGsSetHalfOffset(&dbuff_.draw0, 2048, 2048, 0);
  sceGsSetHalfOffset(&dbuff_.draw1, 2048, 2048, 1);  // the other field, half a line down
  ZPS.db = dbuff_;  // the graphics library's copy, read by its store-buffer start
  KdTimerSystemInitialize(nullptr);
  qvInitMatrix(matrix_stack_, kMatrixStackSize);

  const VdSystemInitParam param = {60.0f, 1, setup.width, setup.height, 0.0f, 0.0f, setup.mode};
  EXPECT_EQ(VdSystemInit(&param), 1);
  const int size = VdSystemBufferCalculateSize(&setup.budget);
  // The runner owns this block. It stays allocated until the destructor, because the system buffer
  // works in it for the runner's whole life.
  block_ = static_cast<u8*>(ee::Memalign(64, static_cast<std::size_t>(size)));
  EXPECT_EQ(VdSystemBufferInit(&setup.budget, block_), 1);
}

FrameRunner::~FrameRunner() {
  // The system buffer is finished before its block is freed.
  VdSystemBufferFinish();
  VdSystemFinish();
  ee::Free(block_);
  KdTimerSystemFinish();
  _kdErrorSystemInit();
}

int FrameRunner::Begin() { return VdSystemBeginFrame(&dbuff_, ++frame_); }
int FrameRunner::End() { return VdSystemEndFrame(); }

namespace {
// The entry callback is a plain function pointer with no room for a closure, so the body travels
// through this pointer. It is set only while Render runs and holds one body at a time.
const std::function<void()>* g_body = nullptr;

int DrawBody(_vdEnvEntry*, VdEnv*) {
  (*g_body)();
  return 1;
}
}  // namespace

void FrameRunner::Render(const std::function<void()>& body) {
  // An environment renders once a frame: each call draws through a fresh one.
  VdEnv env(nullptr, 1);
  VdEnv* const before = VdEnvGet();
  VdEnvSet(&env);
  g_body = &body;
  // Calling an empty std::function would throw, so without a body no entry is made and the
  // environment still renders.
  if (body) {
    _vdEnvEntry* e = env._getEntryEx(VD_ENTRY_TYPE_DRAW);
    e->_vd_entry_work->_vd_func = DrawBody;
  }
  // A non-fatal check: on failure the lines below still run, so no pointer to the local
  // environment or the body stays behind.
  EXPECT_EQ(env.Render(0), 1);
  g_body = nullptr;
  VdEnvSet(before);
}

void FrameRunner::Frame(int renders) {
  Begin();
  for (int i = 0; i < renders; ++i) Render();
  End();
}

namespace {
// The output callback below captures nothing, so it finds the current capture here. With two
// captures alive, the later one gets the lines.
std::vector<std::string>* g_lines = nullptr;
}  // namespace

PrintCapture::PrintCapture() {
  // Each capture starts afresh: a refusal said in an earlier one is said again.
  KdRefusalReset();
  g_lines = &lines_;
  _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER);
  _kdErrorSetUserOutput([](const char* text) {
    if (g_lines) g_lines->push_back(text);
  });
}

PrintCapture::~PrintCapture() {
  _kdErrorSystemInit();
  g_lines = nullptr;
}

std::string PrintCapture::Text() const {
  std::string s;
  for (const std::string& l : lines_) s += l;
  return s;
}

// Walks the stream tag by tag. A tag's low 15 bits give the loop count, bits 58-59 the format and
// bits 60-63 the registers per loop, where 0 means 16. The format decides how many quadwords to
// step over to reach the next tag.
std::vector<std::pair<u32, u64>> RegisterWrites(const std::vector<u128>& stream) {
  std::vector<std::pair<u32, u64>> out;
  std::size_t i = 0;
  while (i < stream.size()) {
    const u128 tag = stream[i++];
    const u32 nloop = static_cast<u32>(tag.lo & 0x7FFF);
    const u32 flg = static_cast<u32>((tag.lo >> 58) & 3);
    u32 nreg = static_cast<u32>(tag.lo >> 60);
    if (nreg == 0) nreg = 16;
    if (flg == 0) {  // PACKED
      for (u32 l = 0; l < nloop; ++l) {
        for (u32 r = 0; r < nreg && i < stream.size(); ++r, ++i) {
          // Each register descriptor takes four bits of the tag's high half: register 2 is read
          // from bits 8 to 11.
          const u32 desc = static_cast<u32>((tag.hi >> (4 * r)) & 0xF);
          if (desc == 0xE) out.emplace_back(static_cast<u32>(stream[i].hi & 0xFF), stream[i].lo);
          if (desc == 0x0) out.emplace_back(gs::PRIM, stream[i].lo & 0x7FF);
        }
      }
    } else if (flg == 1) {  // REGLIST: two registers per quadword
      // Rounded up to whole quadwords: 3 loops of 3 registers are 9 values, so (9 + 1) / 2 = 5
      // quadwords are skipped.
      i += (static_cast<std::size_t>(nloop) * nreg + 1) / 2;
    } else {  // IMAGE
      i += nloop;
    }
  }
  return out;
}

TextureSystemRun::TextureSystemRun(u32 texture_addr, u32 palette_addr) {
  qvSetPaletteAddr(palette_addr);
  qvSetTexAddr(texture_addr);
  qvInitTextureEx(manage_.data(), 64, system_.data(), 64);
  ok_ = VdTextureSystemInit(nullptr) == 1;
}

TextureSystemRun::~TextureSystemRun() {
  // Finishes only what was started: after a failed init there is nothing to finish, but the tables
  // are still taken back below.
  if (ok_) VdTextureSystemFinish();
  // The tables are this object's: the texture manager must not keep them.
  qvInitTextureEx(nullptr, 0, nullptr, 0);
}

// The initialiser list copies the globals before the body overwrites them, so the destructor can
// put back what was there.
Screen2D::Screen2D()
    : aspect_(_qv_aspect_2d_),
      screen_(_qv_screen_),
      screen_ps2_(_qv_screen_ps2_),
      adjx2_(_qv_ps2_adjx2_),
      adjy2_(_qv_ps2_adjy2_) {
  _qv_screen_.w = 640.0f;
  _qv_screen_.h = 448.0f;
  _qv_aspect_2d_ = {1.0f, 0.5f, 0.5f};
  _qv_ps2_adjx2_ = 2048.0f;
  _qv_ps2_adjy2_ = 2048.0f;
  qvSetScreenPs2Auto();
}

Screen2D::~Screen2D() {
  _qv_aspect_2d_ = aspect_;
  _qv_screen_ = screen_;
  _qv_screen_ps2_ = screen_ps2_;
  _qv_ps2_adjx2_ = adjx2_;
  _qv_ps2_adjy2_ = adjy2_;
}

// The offset and TEX0 values live outside the loop, so a strip uses the last ones written by
// earlier packets. Each PACKED tag with a matching register layout gives one strip.
std::vector<Strip2D> Strips2D(const std::vector<u128>& stream) {
  std::vector<Strip2D> out;
  u64 xyoffset = 0;
  u64 tex0 = 0;
  std::size_t i = 0;
  while (i < stream.size()) {
    const gs::GifTag tag{stream[i].lo, stream[i].hi};
    ++i;
    const u32 nloop = tag.NLOOP(), nreg = tag.NREG();
    if (tag.FLG() != gs::kPacked) {
      i += tag.FLG() == gs::kReglist ? (static_cast<std::size_t>(nloop) * nreg + 1) / 2 : nloop;
      continue;
    }
    const auto xyz = [&](u32 r) { return tag.REG(r) == gs::XYZ2 || tag.REG(r) == gs::XYZF2; };
    const bool textured = nreg == 3 && tag.REG(0) == gs::ST && tag.REG(1) == gs::RGBAQ && xyz(2);
    const bool strip = textured || (nreg == 2 && tag.REG(0) == gs::RGBAQ && xyz(1));
    Strip2D s;
    s.textured = textured;
    s.tex0 = textured ? tex0 : 0;
    for (u32 l = 0; l < nloop && i < stream.size(); ++l) {
      // A vertex is read only when all its quadwords are present. A cut-off one falls through to
      // the loop below, which uses up the rest.
      if (strip && i + nreg <= stream.size()) {
        // 0x3F800000 is 1.0f, so an untextured vertex gets S = T = Q = 1 and the division by Q is
        // harmless.
        const u128 st = textured ? stream[i] : u128{0x3F8000003F800000ull, 0x3F800000ull};
        const u128 rgbaq = stream[i + nreg - 2], xyz = stream[i + nreg - 1];
        auto word = [](u64 d, int k) {
          const u32 w = static_cast<u32>(d >> (32 * k));
          f32 f;
          std::memcpy(&f, &w, 4);
          return f;
        };
        const f32 q = word(st.hi, 0);
        const u32 ofx = static_cast<u32>(xyoffset & 0xFFFF), ofy = static_cast<u32>((xyoffset >> 32) & 0xFFFF);
        Vertex2D v;
        // Positions are fixed point with four fraction bits: X 32928 less offset 32768 is 160, and
        // 160 / 16 = pixel 10. Subtracting as floats allows positions left of the origin.
        v.x = (static_cast<f32>(xyz.lo & 0xFFFF) - static_cast<f32>(ofx)) / 16.0f;
        v.y = (static_cast<f32>((xyz.lo >> 32) & 0xFFFF) - static_cast<f32>(ofy)) / 16.0f;
        v.u = word(st.lo, 0) / q;
        v.v = word(st.lo, 1) / q;
        // Each component sits in the low byte of its own 32-bit word. R 0x11, G 0x22, B 0x33, A
        // 0x80 pack to 0x80332211.
        v.rgba = static_cast<u32>(rgbaq.lo & 0xFF) | static_cast<u32>((rgbaq.lo >> 32) & 0xFF) << 8 |
                 static_cast<u32>(rgbaq.hi & 0xFF) << 16 | static_cast<u32>((rgbaq.hi >> 32) & 0xFF) << 24;
        s.vertices.push_back(v);
        i += nreg;
        continue;
      }
      for (u32 r = 0; r < nreg && i < stream.size(); ++r, ++i) {
        if (tag.REG(r) != gs::kDescAD) continue;
        const u32 reg = static_cast<u32>(stream[i].hi & 0xFF);
        if (reg == gs::XYOFFSET_1) xyoffset = stream[i].lo;
        if (reg == gs::TEX0_1) tex0 = stream[i].lo;
      }
    }
    if (strip) out.push_back(s);
  }
  return out;
}

}  // namespace veldratest
