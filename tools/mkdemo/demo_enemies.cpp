// The cast of the demo road: the enemy sets of stages 2-2 and 2-3 and the packages of the enemies
// they place, each the demo's jointed figure (or a part of it) with the figure's motions, power
// rows, performance records and the shapes its class reads.
//
// Stage 2-2 (the hall, walked from its start toward the exit along -z): two foot soldiers that run
// at the player and swing their swords, a floating gunner hanging over the walk that fires a
// slow shot at the player every so often, a flyer hovering at the player's height, and a jumper
// that leaps at the player. Stage 2-3: the hall without its exit, where a boss hangs over the walk
// with its gauge across the top of the screen; the area clears when it dies (the enemy generator
// clears an area with no exit once its sets are done). Life values are small so that the
// scripted fights end quickly.
#include <cstring>
#include <vector>

#include "demo_data.h"
#include "demo_figure.h"
#include "support/formats/enemy_package_builder.h"
#include "support/formats/enemy_set_builder.h"

namespace demo {
namespace {

using R = fixture::EnemyPerformanceRecord;
constexpr u32 Pec(int word) { return R::kPeculiarity + 4 * static_cast<u32>(word); }

// Area enemy numbers: type x 100 + variant digits.
constexpr s32 kSoldier = 10100;  // the foot soldier's kin of type 101
constexpr s32 kCalledSoldier = 10110;  // its variant 1, which the boss calls in
constexpr s32 kGunner = 20000;
constexpr s32 kFlyer = 10300;
constexpr s32 kJumper = 20600;
constexpr s32 kBoss = 48000;

// Tunic colours (dark and light ends of the ramp) telling the families apart.
struct Livery {
  texfix::Rgba dark, light;
};
constexpr Livery kSoldierLivery{{0x50, 0x08, 0x08, 0x80}, {0xC0, 0x30, 0x20, 0x80}};  // red
constexpr Livery kGunnerLivery{{0x08, 0x40, 0x10, 0x80}, {0x40, 0xC0, 0x50, 0x80}};   // green
constexpr Livery kFlyerLivery{{0x38, 0x10, 0x58, 0x80}, {0xB0, 0x60, 0xF0, 0x80}};    // violet
constexpr Livery kJumperLivery{{0x60, 0x38, 0x00, 0x80}, {0xF0, 0xA0, 0x20, 0x80}};   // orange
constexpr Livery kBossLivery{{0x10, 0x10, 0x10, 0x80}, {0x58, 0x50, 0x48, 0x80}};     // black

// A package of the figure in its livery: every motion the shared states play, `life` at every
// difficulty.
fixture::EnemyPackage FigurePackage(const Livery& livery, s32 life, f32 run_step) {
  fixture::EnemyPackage p;
  p.models = {fixture::BuildVmdl(FigureBody())};
  p.textures = {FigureAtlas(livery.dark, livery.light)};
  p.motion_data = EnemyFigureMotions(run_step);
  for (auto& d : p.difficulty) d[0].object.life = life;
  return p;
}

// A standing capsule from the feet to above the head, as a shape of the given tag.
fixture::ByteVec Trunk(const char* tag, f32 radius = 1.5f) {
  return fixture::ColImage(fixture::ColfChunk({{tag, {fixture::ColCapsule({0, 1.5f, 0}, {0, 4.5f, 0}, radius)}}}), {});
}

// Ranges: near within 6, middle within 14, far within 60, in every direction.
void Ranges(fixture::EnemyGroup& g, f32 near = 6.0f, f32 middle = 14.0f, f32 far = 60.0f) {
  const f32 distance[] = {near, middle, far};
  for (u32 i = 0; i < 3; ++i) {
    g.performance.Float(R::kRangeDistance + 4 * i, distance[i]);
    g.performance.Int(R::kRangeAngle + 4 * i, 0x8000);
  }
}

// "ec101.tld": the soldier runs at the player and, once near, swings its sword (row 14: power row
// 1, 40 of the player's 1000, from frame 8 to 18); one blow fells it. Variant 1, the boss's
// soldier, swings less often (1 in 31 a frame when near): the boss fight is long.
fixture::EnemyPackage Soldier() {
  fixture::EnemyPackage p = FigurePackage(kSoldierLivery, 50, 0.4f);
  p.extra_at = {{7, fixture::EnemyAttackShape({0, 3, 2.5f}, 2.5f)}, {8, fixture::EnemyAttackShape({0, 0, 0}, 1.0f)}};
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.performance.bytes.resize(Pec(35), 0);
    Ranges(g, 4.5f);
    g.performance.Int(Pec(1), 12);  // attack when near: 1 in 13 a frame
    g.performance.Int(Pec(5), 1);   // run when farther: 1 in 2
    g.performance.Float(Pec(30), 100.0f);
    g.motions[14].power = 1;
    g.motions[14].mark = {8, 18};
    g.powers[1].life = 40;
    fixture::EnemyGroup called = g;
    called.performance.Int(Pec(1), 30);
    d.push_back(called);
  }
  return p;
}

// "ec200.tld": the floating gunner stays where it hangs and fires a slow shot (kind 1, power row
// 0: 80 of the player's life) every 90 frames.
fixture::EnemyPackage Gunner() {
  fixture::EnemyPackage p = FigurePackage(kGunnerLivery, 50, 0.0f);
  // Its class reads the hit shape from chunk 4 and the body from chunk 5.
  p.extra_at = {{4, Trunk("KHIT", 2.5f)}, {5, Trunk("KBOD")}, {7, fixture::EnemyAttackShape({0, 0, 0}, 1.0f)},
                {8, fixture::EnemyAttackShape({0, 0, 0}, 4.0f)}};
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.performance.bytes.resize(Pec(26), 0);
    Ranges(g);
    g.performance.Int(Pec(0), 90);    // frames between shots
    g.performance.Int(Pec(1), 150);   // the shot's life
    g.performance.Float(Pec(16), 0.5f);
    g.performance.Float(Pec(24), 0.5f);
    g.performance.Float(Pec(21), 1.0f);
    g.performance.Float(Pec(23), 100.0f);
    g.performance.Float(Pec(25), 1.0f);  // the timed attack while idle
    g.powers.resize(4);
    for (fixture::PlayerPowerRow& r : g.powers) r.life = 80;
  }
  return p;
}

// "ec103.tld": the flyer hovers in a band of 1 around its start height, turning to the player.
fixture::EnemyPackage Flyer() {
  fixture::EnemyPackage p = FigurePackage(kFlyerLivery, 50, 0.0f);
  // A wide hit shape: the sword finds it at any height of its hover.
  p.extra_at = {{5, Trunk("KHIT", 2.5f)}, {7, fixture::EnemyAttackShape()}, {8, fixture::EnemyAttackShape()}};
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.performance.bytes.resize(240, 0);
    Ranges(g);
    g.performance.Float(208, 1.0f);   // band half-width
    g.performance.Float(212, 0.25f);  // vertical speed
  }
  return p;
}

// "ec206.tld": the jumper.
fixture::EnemyPackage Jumper() {
  fixture::EnemyPackage p = FigurePackage(kJumperLivery, 50, 0.4f);
  const fixture::ByteVec hit = Trunk("KHIT", 2.5f), body = Trunk("KBOD");
  p.extra_at = {{4, fixture::EnemyAttackShape()}, {5, hit}, {6, body}, {7, fixture::EnemyAttackShape()},
                {8, fixture::EnemyAttackShape()}, {9, fixture::EnemyAttackShape()}, {10, hit}, {11, hit}};
  for (int i = 0; i < 2; ++i) p.motion_data.push_back(p.motion_data[0]);
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.object.object_id = 1206000;
    g.performance.bytes.resize(280, 0);
    Ranges(g);
    for (s16 id : {36, 37}) {
      fixture::EnemyMotionRow r;
      r.id = id;
      r.loop = id == 36 ? 1 : 0;
      g.motions.push_back(r);
    }
  }
  return p;
}

// "ec480.tld": the calling boss hangs where it is placed and takes many blows, its gauge across the
// top of the screen going down blow by blow. It does not strike by itself: while it idles or
// recoils it calls the arena's soldier set in (switch 2) every so often, and the soldiers run at
// the player and swing their swords; its death withdraws them for good (switch 3).
constexpr s32 kBossLife = 2000;
constexpr s32 kCallInSet = 2, kWithdrawSet = 3;
constexpr s32 kCallInterval = 420;
fixture::EnemyPackage Boss() {
  fixture::EnemyPackage p = FigurePackage(kBossLivery, kBossLife, 0.0f);
  p.extra_at = {{4, Trunk("KHIT", 2.5f)}};
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.object.object_id = 1480000;  // the digit of the hundred thousands, 4, marks a boss
    g.performance.bytes.resize(152, 0);
    Ranges(g);
    g.performance.Int(140, kCallInSet);
    g.performance.Int(144, kWithdrawSet);
    g.performance.Int(148, kCallInterval);
  }
  return p;
}

fixture::EnemyPlacement Place(s32 index, f32 x, f32 y, f32 z) {
  return fixture::EnemyPlacement{.enemy = index, .delay = 0, .position = {x, y, z}};
}

// One set made as the play starts (the player stands in its box from the start), with the area
// enemy list and the placements given; a list entry stands for one enemy at a time.
fixture::EnemySetFile StartSet(std::vector<s32> list, std::vector<fixture::EnemyPlacement> placements) {
  fixture::EnemySetFile f;
  f.area_enemies = std::move(list);
  fixture::EnemySetRecord s;
  s.id = 1;
  s.kind = 0;
  s.max_active = static_cast<u32>(placements.size());
  s.corner = {-20, -10, -10};
  s.extent = {40, 20, 20};
  s.enemies = std::move(placements);
  f.sets = {s};
  return f;
}

// Stage 2-2: every enemy of the hall at once (the flyer near the start, where the soldiers close
// in); stage 2-3: the boss a little way down the hall.
fixture::EnemySetFile HallSets() {
  return StartSet({kSoldier, kSoldier, kGunner, kFlyer, kJumper},
                  {Place(0, -4, 0, -20), Place(1, 4, 0, -22), Place(2, 0, 2, -40), Place(3, 0, 1.5f, -12), Place(4, 4, 0, -48)});
}
// Stage 2-3: the boss a little way down the hall; the soldiers it calls in (a set that comes back
// each time it is called, two at a time, on either side of the boss) and the set that withdraws
// them, naming the same area enemy.
fixture::EnemySetFile ArenaSets() {
  fixture::EnemySetFile f = StartSet({kBoss, kCalledSoldier, kCalledSoldier}, {Place(0, 0, 0, -6)});
  fixture::EnemySetRecord call;
  call.id = kCallInSet;
  call.kind = 5;  // made on request, again and again
  call.max_active = 2;
  call.enemies = {Place(1, -7, 0, -2), Place(2, 7, 0, -3)};
  fixture::EnemySetRecord withdraw;
  withdraw.id = kWithdrawSet;
  withdraw.kind = 7;  // withdrawn for good on request
  withdraw.enemies = {Place(1, 0, 0, -6), Place(2, 0, 0, -7)};
  f.sets.push_back(call);
  f.sets.push_back(withdraw);
  return f;
}

}  // namespace

fixture::StageAreaSpec ArenaArea(u8 stage, u8 area_no) {
  fixture::StageAreaSpec a = DemoArea(stage, area_no);
  std::erase_if(a.elements, [](const fixture::ArrElementSpec& e) { return e.name == "TaskGen_ExitStage"; });
  return a;
}

std::vector<isofix::IsoFile> RoadEnemyFiles() {
  return {{fixture::EnemySetFileName(2, 2, 0), fixture::BuildEnemySetFile(HallSets())},
          {fixture::EnemySetFileName(2, 3, 0), fixture::BuildEnemySetFile(ArenaSets())},
          {"ec101.tld", fixture::BuildEnemyPackage(Soldier())},
          {"ec200.tld", fixture::BuildEnemyPackage(Gunner())},
          {"ec103.tld", fixture::BuildEnemyPackage(Flyer())},
          {"ec206.tld", fixture::BuildEnemyPackage(Jumper())},
          {"ec480.tld", fixture::BuildEnemyPackage(Boss())}};
}

}  // namespace demo
