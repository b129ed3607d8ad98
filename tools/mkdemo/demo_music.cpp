// The stages' music: for every stream the stage areas of the demo ask for (stage 1-0 and stage 2's
// areas 2 and 3), a short phrase of our own that the stage loops: the areas' music ("...t.adx")
// a rising figure of four notes, their ambience ("...e.adx") a soft low drone. Mono at 24 kHz
// keeps the files small. The player's call as it casts a spell ("e1000050.adx") is a quick
// rising sweep of three notes, its last cry as it falls ("e1000200.adx") a falling one, and the
// game-over music ("game_over_1.adx") four slow falling notes: a run that ends in a game over asks
// for both, and a stream the disc lacks counts as a file that could not be loaded.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "demo_data.h"
#include "support/formats/media_builder.h"

namespace demo {
namespace {

constexpr int kRate = 24000;

// The notes one after the other, each `seconds` long, eased in and out so that no note clicks.
std::vector<s16> Phrase(std::initializer_list<double> notes, double seconds, double amplitude) {
  std::vector<s16> pcm;
  const int frames = static_cast<int>(kRate * seconds);
  for (double hz : notes) {
    const std::vector<s16> tone = mediafix::Tone(kRate, 1, frames, hz, amplitude);
    for (int i = 0; i < frames; ++i) {
      const double edge = std::min(1.0, std::min(i, frames - 1 - i) / (kRate * 0.02));
      pcm.push_back(static_cast<s16>(std::lround(tone[static_cast<size_t>(i)] * edge)));
    }
  }
  return pcm;
}

}  // namespace

std::vector<isofix::IsoFile> StageMusicFiles() {
  struct Stream {
    const char* name;
    std::initializer_list<double> notes;
    double seconds, amplitude;
  };
  const Stream streams[] = {
      {"bgm01_00_00t.adx", {261.63, 329.63, 392.00, 523.25}, 0.5, 5000},  // stage 1: C major
      {"bgm01_00_00e.adx", {130.81}, 2.0, 2000},
      {"bgm02_00_00t.adx", {293.66, 349.23, 440.00, 587.33}, 0.5, 5000},  // stage 2: D minor
      {"bgm02_00_01e.adx", {146.83}, 2.0, 2000},
      {"bgm00_00_03t.adx", {220.00, 261.63, 329.63, 440.00}, 0.5, 5000},  // area 2-3: A minor
      {"e1000050.adx", {523.25, 659.25, 783.99}, 0.12, 6000},              // the spell's call
      {"e1000200.adx", {440.00, 349.23, 293.66}, 0.15, 5000},              // the player's last cry
      {"game_over_1.adx", {196.00, 174.61, 155.56, 146.83}, 0.6, 4000},    // game over: falling
  };
  std::vector<isofix::IsoFile> files;
  for (const Stream& s : streams)
    files.push_back({s.name, mediafix::BuildAdx(Phrase(s.notes, s.seconds, s.amplitude), 1, kRate)});
  return files;
}

}  // namespace demo
