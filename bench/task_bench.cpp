// Task tree appends: n children made one after another under one parent, then the parent deleted
// with them. Each append takes one step whatever the number of siblings, so the whole build grows
// linearly with n (the reported complexity).
#include <benchmark/benchmark.h>

#include "tl/tl_task.h"

namespace {

void BM_AppendChildren(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TlTaskSystem system;
    auto* parent = new TlTask(&system);
    for (int i = 0; i < n; ++i) new TlTask(parent);
    benchmark::DoNotOptimize(parent->GetLastChild());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AppendChildren)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

}  // namespace

BENCHMARK_MAIN();
