// Whole game frames: writes the demo disc into a temporary folder, boots the game on it straight
// into a stage with a controller script, headless, and reports the median wall time of a
// displayed frame over the run, with the specialised GS pipeline and with the reference
// rasteriser alone. Two stages: the stage 1-0 walk (`make run-stage`), and the boss fight of
// stage 2-3 (the boss with its gauge and the soldiers it calls in, the player locked on and
// striking and casting its spell, the hit effects and the HUD at once, some 1100 frames) until the
// boss's death clears the stage. Each run is a child process forked from the benchmark, so that every run
// starts from the console stand-in's power-on state. Counters: ms/frame (the median), frames
// (displayed frames of the run) and GS px/frame (frame pixels written per frame, on average).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cri/volume.h"
#include "demo_data.h"
#include "ee/memory.h"
#include "game/game_access.h"
#include "game/game_main.h"
#include "gs/gs_internal.h"
#include "input_script.h"
#include "launcher/launcher.h"
#include "memcard_folder.h"
#include "stage_runner.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// As `make run-stage`: the walk reaches the exit well before this many frames.
constexpr u32 kFrameCap = 1500;

// The demo disc and the memory-card folder, written once for every run of the process.
struct DemoFolder {
  fs::path root;
  std::string error;
  DemoFolder() {
    char pattern[] = "/tmp/frame_bench_XXXXXX";
    if (!mkdtemp(pattern)) {
      error = "cannot make a temporary folder";
      return;
    }
    root = pattern;
    if (!demo::WriteDemoDisc((root / "demo").string(), false, &error)) return;
    std::error_code ec;
    fs::create_directories(root / "memcard", ec);
    if (ec) error = "cannot make " + (root / "memcard").string();
    std::ofstream(root / "boss.input") << demo::BossFightInput();
  }
  ~DemoFolder() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
};

const DemoFolder& Demo() {
  static DemoFolder folder;
  return folder;
}

// What a child's run sends back: the frames' wall times, the frame pixels the GS wrote, and
// whether the stage ended by itself with code 0.
struct RunFigures {
  u32 frames = 0;
  bool ended = false;
  u64 pixels = 0;
  f64 ms[kFrameCap] = {};
};

Clock::time_point g_last;
RunFigures* g_figures = nullptr;

void AfterFrame(u32 frames_run) {
  const Clock::time_point now = Clock::now();
  if (frames_run >= 1 && frames_run <= kFrameCap)
    g_figures->ms[frames_run - 1] = std::chrono::duration<f64, std::milli>(now - g_last).count();
  g_figures->frames = frames_run;
  g_last = now;
  if (frames_run >= kFrameCap) ExitMainLoopFlag();
}

int g_exit_status = -1;
void LauncherExit(int status) { g_exit_status = status; }

// A stage of the benchmark and its controller script.
struct StageCase {
  u8 stage, area;
  fs::path (*script)();
};
fs::path WalkInput() { return Demo().root / "demo" / "walk.input"; }
fs::path BossInput() { return Demo().root / "boss.input"; }
constexpr StageCase kWalk{1, 0, WalkInput};
constexpr StageCase kBoss{2, 3, BossInput};

// The child's run: the stage, as `game --data DISC --stage S,A --input SCRIPT` plays it.
void RunStage(const StageCase& c, bool reference, RunFigures* out) {
  const fs::path disc = Demo().root / "demo";
  std::string error;
  if (!LoadInputScript(c.script().c_str(), &error) || !SetUpMemoryCards((Demo().root / "memcard").string(), &error))
    return;
  ee::InitAddressSpace();
  cri::SetDiscRoot(disc.string());
  gs::detail::UseReferenceRasteriser(reference);
  launcher::SetExitHook(LauncherExit);
  SetGameFrameHook(AfterFrame);
  host::InstallStageRunner(host::StageStart{c.stage, c.area, 0});
  g_figures = out;
  const u64 pixels = gs::detail::g_pixels_written;
  char name[] = "game";
  char* argv[] = {name, nullptr};
  g_last = Clock::now();
  ee::RunOnEeStack([&] { game::main(1, argv); });
  out->pixels = gs::detail::g_pixels_written - pixels;
  out->ended = g_exit_status == 0 && out->frames < kFrameCap;
}

// Runs the stage in a child process (its console output dropped) and reads its figures back.
bool RunChild(const StageCase& c, bool reference, RunFigures* figures, std::string* error) {
  int fds[2];
  if (pipe(fds) != 0) {
    *error = "cannot make a pipe";
    return false;
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    *error = "cannot fork";
    return false;
  }
  if (pid == 0) {
    close(fds[0]);
    if (std::FILE* null = std::freopen("/dev/null", "w", stdout)) (void)null;
    auto* mine = new RunFigures;
    RunStage(c, reference, mine);
    const char* at = reinterpret_cast<const char*>(mine);
    size_t left = sizeof(RunFigures);
    while (left > 0) {
      const ssize_t n = write(fds[1], at, left);
      if (n <= 0) _exit(1);
      at += n;
      left -= size_t(n);
    }
    _exit(0);
  }
  close(fds[1]);
  char* at = reinterpret_cast<char*>(figures);
  size_t got = 0;
  while (got < sizeof(RunFigures)) {
    const ssize_t n = read(fds[0], at + got, sizeof(RunFigures) - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != sizeof(RunFigures) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "the stage run did not finish";
    return false;
  }
  if (!figures->ended) {
    *error = "the stage did not end with code 0 within " + std::to_string(kFrameCap) + " frames";
    return false;
  }
  return true;
}

void BM_StageFrames(benchmark::State& state, const StageCase& c, bool reference) {
  if (!Demo().error.empty()) {
    state.SkipWithError(Demo().error.c_str());
    return;
  }
  auto figures = std::make_unique<RunFigures>();
  std::vector<f64> medians;
  u64 frames = 0, pixels = 0;
  for (auto _ : state) {
    std::string error;
    if (!RunChild(c, reference, figures.get(), &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::vector<f64> ms(figures->ms, figures->ms + figures->frames);
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    medians.push_back(ms[ms.size() / 2]);
    frames = figures->frames;
    pixels = figures->pixels;
    f64 total = 0;
    for (u32 i = 0; i < figures->frames; ++i) total += figures->ms[i];
    state.SetIterationTime(total / 1000.0);
  }
  std::nth_element(medians.begin(), medians.begin() + medians.size() / 2, medians.end());
  state.counters["ms/frame"] = medians[medians.size() / 2];
  state.counters["frames"] = f64(frames);
  state.counters["GS px/frame"] = frames ? f64(pixels) / f64(frames) : 0.0;
}

BENCHMARK_CAPTURE(BM_StageFrames, fast, kWalk, false)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StageFrames, reference, kWalk, true)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StageFrames, boss_fast, kBoss, false)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StageFrames, boss_reference, kBoss, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
