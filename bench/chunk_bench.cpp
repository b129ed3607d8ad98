// Simple chunk renderer throughput: a 20,000-vertex textured, lit model (a 50 x 400 grid, 399
// strips of 100 vertices in four chunks) read, lit and turned into strip packets sent to the software GS.
// Reports vertices per second of the whole model draw (readers, strips, GS rasterising).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "dma/dma.h"
#include "gs/gs.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkSimple.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvMatrix.h"
#include "quova/qvStoreBuffer.h"
#include "quova/qvView.h"
#include "quova/qv_graphics_ex.h"
#include "quova/xpsContext.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/tree_builder.h"

namespace {

constexpr int kCols = 50, kRows = 400;
constexpr u32 kW = 640, kH = 448;

void SetUpScene(std::vector<u8>& stack, std::vector<u8>& vbuf) {
  gs::Reset();
  gs::WriteRegister(gs::FRAME_1, u64{kW / 64} << 16);
  gs::WriteRegister(gs::ZBUF_1, 140);
  gs::WriteRegister(gs::XYOFFSET_1, u64{(2048 - kW / 2) * 16} | u64{(2048 - kH / 2) * 16} << 32);
  gs::WriteRegister(gs::SCISSOR_1, u64{kW - 1} << 16 | u64{kH - 1} << 48);
  static QVS_STOREBUFFER rec[1];
  qvInitStoreBuffer(rec, 1);
  xpsInitCtxMain();
  qvSetCurrentContext(0);
  qvFogDisable();
  QVS_SCREEN s{};
  s.xad = 400;
  s.yad = -400;
  s.dist = 400;
  _qv_screen_ps2_ = s;
  _qv_screen_ = s;
  _qv_zmult_3d_ = 1000;
  qvInitMatrix(stack.data(), 32);
  qvInit3D(vbuf.data());
  qvSetLineVertexBufSize(static_cast<u32>(vbuf.size()));
  qvUnitMatrix(nullptr);
  qvTranslate(nullptr, 0, 0, -40);
  qvCnkSetSimpleLight(0, 0, -1);
  qvCnkSetSimpleLightIntensity(1, 0.2f);
  xps_current_ctx_main->reg[XPS_REG_TEX0] = {u64{280 * 32} | u64{1} << 14 | u64{3} << 26 | u64{3} << 30, XPS_GS_TEX0_1};
}

fixture::TreeImage::ModelSpec GridModel() {
  // Chunks of 40 rows (a size field counts at most 65535 words), counters kept after the first.
  fixture::VertexList v;
  for (int r = 0; r < kRows; ++r) {
    if (r % 40 == 0) v.Chunk(41, 0, static_cast<s16>(r * kCols), r > 0);
    for (int c = 0; c < kCols; ++c) v.VN({(c - kCols / 2) * 0.5f, (r - kRows / 2) * 0.05f, 0}, {0, 0, 1});
  }
  fixture::PolygonList p;
  p.Material(0x15, 0, 0xFFFFFFFF, 0, 0xFF808080);
  std::vector<fixture::StripSpec> strips;
  for (int r = 0; r + 1 < kRows; ++r) {
    fixture::StripSpec s{2 * kCols, {}};
    for (int c = 0; c < kCols; ++c) {
      for (int k : {1, 0}) {
        s.entries.push_back(static_cast<s16>((r + k) * kCols + c));
        s.entries.push_back(static_cast<s16>(c * 64));
        s.entries.push_back(static_cast<s16>(k * 256));
      }
    }
    strips.push_back(s);
    if (strips.size() == 100 || r + 2 == kRows) {  // a size field counts at most 65535 halfwords
      p.Strip(65, 0x00, strips);
      strips.clear();
    }
  }
  return {v.Build(), p.Build(), {0, 0, 0}, 0};
}

void BM_SimpleTexturedModel(benchmark::State& state) {
  std::vector<u8> stack(64 * 32 + 31), vbuf(32 * kCols * kRows);
  SetUpScene(stack, vbuf);
  fixture::TreeImage tree({{.flags = 7, .model = 0}}, {GridModel()});
  auto* model = tree.Model<QVS_CNK_MODEL>(0);
  for (auto _ : state) {
    xps_current_ctx_main->reg[XPS_REG_TEX0].addr = XPS_GS_TEX0_1;
    qvCnkSimpleDrawModel(model);
    sceGsSyncPath(0, 0);
  }
  state.counters["vertices/s"] =
      benchmark::Counter(static_cast<double>(kCols * kRows) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SimpleTexturedModel)->Unit(benchmark::kMillisecond);

// The vertex readers alone: transform, projection and lighting of the 20,000 vertices.
void BM_SimpleVertexList(benchmark::State& state) {
  std::vector<u8> stack(64 * 32 + 31), vbuf(32 * kCols * kRows);
  SetUpScene(stack, vbuf);
  fixture::TreeImage tree({{.flags = 7, .model = 0}}, {GridModel()});
  auto* model = tree.Model<QVS_CNK_MODEL>(0);
  for (auto _ : state) qvCnkSimpleVlist(model->vlist.get(), static_cast<QVS_CNK_VBUF*>(_qv_vertex_buf_));
  state.counters["vertices/s"] =
      benchmark::Counter(static_cast<double>(kCols * kRows) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SimpleVertexList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
