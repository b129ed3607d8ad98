// The enemy scene: a stage in play with a flat floor arena, a player and enemies made by the
// enemy factory, for tests of the enemy classes. Everything runs in the game's own frame loop;
// the test scripts the player (pad buttons, or the hook for exact states), and observes only what
// the game keeps anyway.
//
//   class Soldier : public gametest::EnemyScene {
//    protected:
//     gametest::EnemySceneSpec Spec() const override {
//       gametest::EnemySceneSpec s;
//       s.effects = {10400};          // real effect ids the case expects to start
//       s.voices = {{330001, 20}};    // voice 330001 plays 20 frames; every other voice is missing
//       s.walls = {{{-10, 0}, {-10, 40}}};
//       return s;
//     }
//   };
//   TEST_F(Soldier, Swings) {
//     fixture::EnemyPackage p;       // the package builder: motion rows, powers, record bytes
//     p.difficulty[0][0].performance.Float(fixture::EnemyPerformanceRecord::kPeculiarity + 120, 100);
//     TlTask* e = Spawn(100, Package(p), {0, 0, 8, 1});   // type, package, position (digits 0)
//     hook().Just(&CPlayer::SetJustSlash);                // the player "just slashed" next frame
//     Frames(10);
//     EXPECT_TRUE(EffectStarted(10400));
//     EXPECT_TRUE(Played(_SoundData[117]));
//     EXPECT_EQ(swings().size(), 1u);
//   }
//
// Randomness starts at power-on draws (ee::ResetRand) at the end of SetUp, so a case that needs
// given draws skips to them from there. Running effects and camera shakes draw from the same
// source: a case that counts draws files no effects and shakes nothing.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "game/objects/object_sound.h"
#include "game/objects/player.h"
#include "support/formats/enemy_package_builder.h"
#include "support/formats/enemy_set_builder.h"
#include "support/game/stage_run.h"
#include "tl/tl_model_data.h"

class TlMultiModelData;
class EcGenerate;
class EnemySet;
struct ColLinkData;
struct ColData;

namespace gametest {

// A vertical wall from one floor point (x, z) to another, `top` high, facing (0, 1, 0) x (to - from):
// a wall from (0, 0) to (10, 0) faces -z.
struct SceneWall {
  std::array<f32, 2> from{}, to{};
  f32 top = 40.0f;
};

// A further level floor: x from min[0] to max[0], z from min[1] to max[1], at height y.
struct SceneFloor {
  std::array<f32, 2> min{}, max{};
  f32 y = 0.0f;
};

struct EnemySceneSpec {
  // The floor: x from floor_min[0] to floor_max[0], z from floor_min[1] to floor_max[1], at y 0.
  // Its edges are ledges: nothing lies beyond them.
  std::array<f32, 2> floor_min{-100, -100}, floor_max{100, 100};
  std::vector<SceneWall> walls{};
  std::vector<SceneFloor> floors{};
  // Real effect ids filed in the effect data as one-source sequences of 30 frames.
  std::vector<u32> effects{};
  // Voice ids with their length in frames, written as ADX files ("jNNNNNN.adx"); every other
  // voice file is missing, which the stream player reports as an error at once.
  std::vector<std::pair<u32, u32>> voices{};
  // Enemy packages on the volume by file name ("ec100.tld"), for the generator's loads.
  std::vector<std::pair<std::string, fixture::EnemyPackage>> packages{};
  // Where the player stands and faces, and its package; no player when false.
  bool player = true;
  fixture::PlayerPackage player_package{};
  KdPoint player_at{0, 0, 0, 1};
  s32 player_yaw = 0;
};

// The player hook: states written into the player right after its own frame step (so the enemies
// of the same frame see them). Just-flags and a place are written once, in the next frame; the
// now-flags are held until cleared.
class PlayerHook {
 public:
  using JustSetter = void (CPlayer::*)();
  // The flag is set in the next frame only.
  void Just(JustSetter setter) { just_.push_back(setter); }
  // The player and its shapes stand here (facing the yaw) from the next frame on, until it moves.
  void Place(const KdPoint& at, s32 yaw) { place_ = std::make_pair(at, yaw); }
  // Held states: in the air, dying started, dead; nullopt leaves the player's own.
  std::optional<int> now_jump, dead_start, dead;
  // Held: slashing, in a guard break; nullopt leaves the player's own.
  std::optional<int> now_slash, now_guard_break;

  // Writes the pending states into the player.
  void Apply(CPlayer* player);

 private:
  std::vector<JustSetter> just_;
  std::optional<std::pair<KdPoint, s32>> place_;
};

// One vertical camera shake (kind 1) or horizontal one (kind 2) as requested.
struct SceneSwing {
  s16 kind = 0;
  s16 frames = 0;
  f32 amplitude = 0.0f;
};

class EnemyScene : public testing::Test {
 protected:
  // What the scene holds; read once by SetUp.
  virtual EnemySceneSpec Spec() const { return {}; }

  void SetUp() override;
  void TearDown() override;

  StageRun* run() const { return run_.get(); }
  CPlayer* player() const { return player_; }
  PlayerHook& hook() { return hook_; }
  HeldPad& pad() { return pad_; }

  // A loaded enemy package kept for the test's length.
  TlMultiModelData* Package(const fixture::EnemyPackage& p);
  // An enemy from the factory: type number, package, position, yaw and the three digits.
  TlTask* Spawn(s16 type, TlMultiModelData* package, KdPoint at, s32 yaw = 0, s16 tactic = 0, s16 appear = 0,
                s16 wait = 1);
  // Whether the task is still in the enemy tree (enemies and enemy bullets).
  static bool Alive(const TlTask* task);
  // The enemy bullets now flying.
  static int BulletCount();

  // One frame with the hook applied and the observations taken; `n` frames.
  void Frames(int n);
  // Frames until `done` answers true after a frame, at most `limit`; whether it did.
  bool RunUntil(const std::function<bool()>& done, int limit);
  // The buttons held for `frames` frames, then released for as many.
  void Press(u32 buttons, int frames = 3);

  // Effects started (by real id) since SetUp or the last Forget.
  bool EffectStarted(u32 real_id) const { return effects_.count(real_id) != 0; }
  // An effect of the real id listed at the end of the last frame.
  bool EffectRunning(u32 real_id) const;
  // Sound records played since SetUp or the last Forget (ForgetSounds marks the table's rows).
  static bool Played(const SSoundData& record) { return record.current != kUnplayed; }
  void ForgetSounds(SSoundData* table, int rows);
  // Camera shakes requested since SetUp or the last Forget, in order.
  const std::vector<SceneSwing>& swings() const { return swings_; }
  void Forget();

  // The stage's enemy sets from a set file (with the area enemy numbers it names), run by their
  // generator; answers it once it plays, else null.
  EcGenerate* StartEnemySets(const fixture::EnemySetFile& file);
  // A set file with request sets on the external switches: set 2 spawns one enemy of `number`
  // at `at`, set 3 withdraws it; set 1, counted and out of reach, keeps the requests answered.
  static fixture::EnemySetFile SwitchSets(s32 number, std::array<f32, 3> at);

 private:
  static constexpr u8 kUnplayed = 255;  // no request writes a volume above 127
  void Observe();
  void AddQuad(int kind, const char (&tag)[5], std::vector<fixture::Vec3> corners);

  std::unique_ptr<StageRun> run_;
  HeldPad pad_;
  PlayerHook hook_;
  CPlayer* player_ = nullptr;
  TlTask* hook_task_ = nullptr;
  std::set<u32> effects_;
  std::set<std::pair<u32, u32>> live_handles_;  // (handle, sequence id) at the last look
  std::vector<SceneSwing> swings_;
  SceneSwing last_swing_{};
  std::vector<std::pair<SSoundData*, std::vector<SSoundData>>> saved_sounds_;
  std::vector<std::unique_ptr<fixture::EeImage>> images_;
  std::vector<std::unique_ptr<TlMultiModelData>> packages_;
  std::vector<std::pair<ColLinkData*, ColData*>> meshes_;
  EnemySet* sets_ = nullptr;
};

}  // namespace gametest
