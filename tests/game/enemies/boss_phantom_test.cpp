// The three-form boss's bullets and phantoms in a running stage: the homing missile chasing an
// after-image or the player and the blast it leaves in the air or at the map, the phantoms' firing
// schedules (the fan, the timed series, the ground blasts following the player, the spinning
// blade), and bullets and phantoms that outlive their boss.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/enemies/ec380.h"
#include "game/enemies/ec380_bullet.h"
#include "game/enemies/enemy_shared.h"
#include "game/game_access.h"
#include "game/objects/object_math.h"
#include "game/objects/player_after_image.h"
#include "game/stage/stage_chara.h"
#include "support/game/enemy_scene.h"
#include "tl/tl_task.h"

namespace {

// Base of the id block this scene uses; it also becomes the object id of each package built here.
constexpr s32 kChara = 1380000;
// Moves an id written in the 1000000 block into the block of kChara, so Real(1000361) gives
// 1380361. Ids below 1000000 would wrap, as the arithmetic is unsigned.
constexpr u32 Real(u32 n) { return n - 1000000 + kChara; }
// Far from everything the cases place, waiting to appear for the whole case.
const KdPoint kOwnerAt{90, 0, -90, 1};
// Close to the 32767 limit of s16, and far beyond the longest case, which runs about 600 frames.
constexpr s16 kLongWait = 30000;

// The life each power row takes from the player.
constexpr s32 RowDamage(int row) { return 10 * row + 1; }

// The boss's record words the cases vary.
struct Record {
  // Indexed like the three consecutive speed words of the record. Index 1 is the homing missile's,
  // which is why the homing cases set speed[1].
  f32 speed[3] = {0.0f, 0.0f, 0.0f};
  s32 life[3] = {500, 500, 500};
  // Frames between the shots of the timed series; zero is a case of its own and gives a single
  // shot.
  s32 interval = 10;
  // The boss's own: its motions and never a phantom of its own.
  bool boss = false;
};

// What each phantom kind starts with; the voices are told apart by their lengths.
struct PhantomStart {
  // One of the EC380_BULLET_ kinds, passed unchanged to the phantom's constructor.
  int kind;
  u32 effect;
  u32 voice;
  // Registered as the length of the voice, then measured by counting the frames until the enemy
  // voice ends.
  u32 voice_frames;
};
// The lengths lie 20 frames apart, so a measurement that is off by up to 2 frames still points to
// one kind.
constexpr PhantomStart kPhantomStarts[] = {
    {EC380_BULLET_FAN, 1000360, 1013060, 20},    {EC380_BULLET_HOMING, 1000370, 1013070, 40},
    {EC380_BULLET_TRIPLE, 1000380, 1013080, 60}, {EC380_BULLET_GROUND, 1000390, 1013050, 80},
    {EC380_BULLET_BLADE, 1000350, 1013090, 100},
};

// A package with the boss's bullet shapes (chunks 8 to 15: a ball of radius 2 round the bullet),
// power rows 0 to 7 and the record words of its bullets.
fixture::EnemyPackage Owner(const Record& r) {
  fixture::EnemyPackage p;
  // Each chunk number is registered separately with the same shape, so whichever of the eight a
  // bullet kind uses, its reach is the same and the cases need not allow for size.
  for (s16 chunk = 8; chunk <= 15; ++chunk) p.extra_at.push_back({chunk, fixture::EnemyAttackShape({0, 0, 0}, 2.0f)});
  // The motion rows added below go up to id 44, so the list is filled with copies of its first
  // motion until it holds indices 0 to 44.
  if (r.boss) {
    while (p.motion_data.size() < 45) p.motion_data.push_back(p.motion_data[0]);
  }
  // Every difficulty gets the same values in its first group, so the cases do not depend on which
  // difficulty the scene runs.
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.object.object_id = kChara;
    g.powers.resize(8);
    // The damage is different for every row: row 2 takes 21 and row 3 takes 31. The life lost
    // therefore tells which row a bullet used.
    for (size_t i = 0; i < 8; ++i) g.powers[i].life = RowDamage(static_cast<int>(i));
    auto& rec = g.performance;
    // Bytes added here are zero, so a record word that is not set below reads as 0. The size must
    // be set before the words are written.
    rec.bytes.resize(EC380_PERFORMANCE_SIZE, 0);
    for (u32 i = 0; i < 3; ++i) {
      // The offsets count bytes, so 4 * i steps from one 32-bit word to the next.
      rec.Int(EC380_BULLET_LIFE1 + 4 * i, r.life[i]);
      rec.Float(EC380_BULLET_SPEED1 + 4 * i, r.speed[i]);
    }
    rec.Int(EC380_SHOT3_INTERVAL, r.interval);
    // The stand-by owner needs neither the extra motions nor the chance words, which serve the
    // real boss alone.
    if (!r.boss) continue;
    for (s16 id = 36; id <= 44; ++id) {
      fixture::EnemyMotionRow row;
      row.id = id;
      g.motions.push_back(row);
    }
    // With chances this large the boss makes no phantom of its own, so the phantoms in a case are
    // the ones the case made. The value still fits a signed 32-bit word.
    for (u32 chance : {EC380_PHANTOM_CHANCE, EC380_TELEPORT_CHANCE}) rec.Int(chance, 2000000000);
  }
  return p;
}

// Collects the live bullets of one kind in the order of the task list; the fan case relies on that
// order matching the spread. A killed task can still be linked until a frame has run, so the flag
// is checked as well. Phantoms are not counted, even when they were made with the same kind
// number.
std::vector<CEc380Bullet*> Bullets(s32 kind) {
  std::vector<CEc380Bullet*> out;
  for (TlTask* t = GetStageCharaBase()->GetEnemyBulletRoot()->GetChild(); t; t = t->GetNext()) {
    auto* b = dynamic_cast<CEc380Bullet*>(t);
    if (b && b->GetKind() == kind && !(b->GetCondition() & TL_TASK_KILLED)) out.push_back(b);
  }
  return out;
}

// The unit direction the rotation turns +z to.
KdVector Facing(const KdRotation* r) {
  // A zero rotation leaves this vector unchanged, which is why a bullet made with no rotation
  // starts out along +z.
  const KdVector ahead{0.0f, 0.0f, 1.0f, 0.0f};
  KdVector v;
  MatrixApplyVector(&v, r, &ahead);
  return v;
}

// The vector must not have zero length, since the length is the divisor. The fourth component is
// dropped to 0.
KdVector Unit(KdVector v) {
  const f32 n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return KdVector{v.x / n, v.y / n, v.z / n, 0.0f};
}

// Common ground for the cases: an arena with one wall, a player that survives all the hits, and
// helpers that make owners, phantoms and bullets directly instead of waiting for a boss to attack.
class BossBullets : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    // The effects the cases look for with EffectStarted have to be listed here under their shifted
    // ids.
    s.effects = {Real(1000361), Real(1000362), Real(1000371), Real(1000372), Real(1000381), Real(1000391),
                 Real(1000441), Real(1000351), Real(1000350), Real(1000360), Real(1000370), Real(1000380),
                 Real(1000390)};
    // Gives each voice its own length, which the voice case later measures.
    for (const PhantomStart& p : kPhantomStarts) s.voices.push_back({p.voice, p.voice_frames});
    s.walls = {{{-40, 30}, {40, 30}}};  // across the arena at z 30, facing -z
    s.player_at = {0, 0, -40, 1};
    // Far more than all the hits of a case add up to, so the player never dies in the middle of a
    // comparison.
    s.player_package.object.life = 30000;
    // Without this, a hit could shield the player from the next one, and the blade's repeated hits
    // within ten frames could not be counted.
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    return s;
  }
  void SetUp() override {
    EnemyScene::SetUp();
    // Runs after the base setup, so that sounds of the boss's table noted during setup do not
    // count as played by a case.
    ForgetSounds(_EC380SoundData.data(), EC380_SOUND_NUM);
  }
  // The bullets' owner, standing by and never acting.
  CEnemyBase* Boss(const Record& r = {}) {
    // The owner is a plain enemy with the boss's record, so bullets can read their speeds and
    // powers from it while it does nothing itself. A failed cast gives null, which the callers
    // check with ASSERT_NE.
    auto* e = dynamic_cast<CEnemyBase*>(Spawn(100, Package(Owner(r)), kOwnerAt, 0, 0, 0, kLongWait));
    EXPECT_NE(e, nullptr);
    return e;
  }
  // The three-form boss itself, dancing after its appearance.
  CEc380* RealBoss() {
    Record r;
    r.boss = true;
    auto* e = dynamic_cast<CEc380*>(Spawn(380, Package(Owner(r)), kOwnerAt));
    EXPECT_NE(e, nullptr);
    if (e) {
      // Waits up to 200 frames for the running step, so that a case does not begin during the
      // boss's appearance.
      EXPECT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_RUN; }, 200));
    }
    return e;
  }
  static CEc380BulletPhantom* Phantom(CEnemyBase* boss, int kind, KdPoint at = {0, 0, 0, 1}, s32 yaw = 0) {
    // The constructor is handed the addresses of this local and of the by-value position, which
    // are valid only until the helper returns.
    const KdRotation rot{0, yaw, 0};
    return new CEc380BulletPhantom(boss, &at, &rot, kind);
  }
  // A bullet flying +z at first.
  static CEc380Bullet* Shot(CEnemyBase* boss, int kind, KdPoint at, f32 speed, int life) {
    // For a homing missile the speed argument is only the starting one: a case passes 0.5 with a
    // record speed of 2 and expects 2 after one frame.
    const KdRotation rot{0, 0, 0};
    return new CEc380Bullet(boss, &at, &rot, speed, life, kind);
  }
  // Every bullet and phantom gone, and what was seen forgotten.
  void Clear() {
    // Killing only marks a task, so the walk can still follow GetNext. The frame after it lets the
    // marked tasks go, and Forget comes last to drop whatever their ending set off.
    for (TlTask* t = GetStageCharaBase()->GetEnemyBulletRoot()->GetChild(); t; t = t->GetNext()) t->Kill();
    Frames(1);
    Forget();
  }
  // Uses up two frames, so cases that count frames call it before making the phantom or bullet
  // they time.
  void Stand(const KdPoint& at) {
    hook().Place(at, 0);
    Frames(2);
  }
  KdPoint PlayerHit() const {
    // The point bullets aim at, which need not be the placed position at the player's feet.
    KdPoint q;
    player()->GetHitPosition(&q);
    return q;
  }
};

TEST_F(BossBullets, EachKindHurtsThePlayerWithItsPowerRowAndEndsByItsKind) {
  enum Ends { kKilled, kOneHitThenLives, kHitsAgain };
  struct Case {
    // The burst kind is listed twice, at the hit position and on the floor, because its blast must
    // reach the player from both.
    int kind;
    int row;
    Ends ends;
    bool on_floor = false;  // at the player's feet, else at its hit position
  } cases[] = {
      {EC380_BULLET_FAN, 1, kKilled},
      {EC380_BULLET_HOMING, 2, kKilled},
      {EC380_BULLET_TRIPLE, 3, kKilled},
      {EC380_BULLET_GROUND, 4, kOneHitThenLives, true},
      {EC380_BULLET_BURST, 2, kOneHitThenLives},
      {EC380_BULLET_BURST, 2, kOneHitThenLives, true},
      {EC380_BULLET_GUARD, 6, kOneHitThenLives},
      {EC380_BULLET_BLADE, 5, kHitsAgain},
      {EC380_BULLET_COMBO, 7, kOneHitThenLives},
  };
  CEnemyBase* boss = Boss();
  ASSERT_NE(boss, nullptr);
  const KdPoint stand{0, 0, 0, 1};
  Stand(stand);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Read anew for each kind, so the damage of earlier kinds does not enter the difference.
    const s32 life = player()->GetLife();
    // At speed 0 the bullet stays on the player, and a life of 30 outlasts the ten frames below. A
    // bullet found dead was therefore ended by its hit, not by its age.
    CEc380Bullet* b = Shot(boss, c.kind, c.on_floor ? stand : PlayerHit(), 0.0f, 30);
    for (int i = 0; i < 10; ++i) {
      // Put back before every frame, so that a reaction to a hit cannot carry the player away from
      // a bullet that might hit again.
      hook().Place(stand, 0);
      Frames(1);
    }
    const s32 taken = life - player()->GetLife();
    switch (c.ends) {
      case kKilled:
        EXPECT_EQ(taken, RowDamage(c.row));
        EXPECT_FALSE(Alive(b));
        EXPECT_TRUE(Bullets(EC380_BULLET_BURST).empty()) << "a hit on the player leaves no blast";
        break;
      case kOneHitThenLives:
        EXPECT_EQ(taken, RowDamage(c.row));
        EXPECT_TRUE(Alive(b));
        break;
      case kHitsAgain:
        // The blade uses row 5, worth 51 a hit: at least 102 must be gone, and the remainder check
        // shows that the loss is made of whole hits.
        EXPECT_GE(taken, 2 * RowDamage(c.row));
        EXPECT_EQ(taken % RowDamage(c.row), 0);
        EXPECT_TRUE(Alive(b));
        break;
    }
    Clear();
  }
}

TEST_F(BossBullets, AHomingMissileRunOutInTheAirLeavesItsBlastWhereItWas) {
  Record r;
  r.speed[1] = 0.5f;
  CEnemyBase* boss = Boss(r);
  ASSERT_NE(boss, nullptr);
  // At 0.5 a frame the missile covers at most 10 in its 20 frames, while the player stands 30 away
  // along z, so only its life can end it.
  auto* b = Shot(boss, EC380_BULLET_HOMING, {0, 10, -10, 1}, 0.5f, 20);
  Frames(19);
  ASSERT_TRUE(Alive(b));
  EXPECT_TRUE(Bullets(EC380_BULLET_BURST).empty());
  // Position and rotation are copied by value, because the missile is gone after the next frame.
  const KdPoint last = *b->GetPosition();
  const KdRotation facing = *b->GetRotation();
  Forget();
  Frames(1);
  EXPECT_FALSE(Alive(b));
  const std::vector<CEc380Bullet*> left = Bullets(EC380_BULLET_BURST);
  ASSERT_EQ(left.size(), 1u);
  CEc380Bullet* blast = left[0];
  // Where the missile was when its life ran out, as it faced, at rest.
  EXPECT_FLOAT_EQ(blast->GetPosition()->x, last.x);
  EXPECT_FLOAT_EQ(blast->GetPosition()->y, last.y);
  EXPECT_FLOAT_EQ(blast->GetPosition()->z, last.z);
  // Angles count 65536 to a full turn, so a difference of 2 is only rounding.
  EXPECT_NEAR(blast->GetRotation()->y, facing.y, 2);
  EXPECT_NEAR(blast->GetRotation()->x, facing.x, 2);
  EXPECT_FLOAT_EQ(VectorToLength(blast->GetVelocity()), 0.0f);
  EXPECT_TRUE(Played(_SoundData[154]));
  EXPECT_TRUE(EffectStarted(Real(1000372)));
  ASSERT_FALSE(swings().empty());
  EXPECT_EQ(swings().back().frames, 60);
  // The blast lasts 40 frames.
  Frames(38);
  // Checking after 38 and then 40 frames leaves one frame of play in when the blast's life starts
  // to count.
  EXPECT_TRUE(Alive(blast));
  Frames(2);
  EXPECT_FALSE(Alive(blast));
}

TEST_F(BossBullets, AHomingMissileMeetingTheMapLeavesItsBlastAtTheHitPointTurnedTowardThePlayer) {
  Record r;
  r.speed[1] = 2.0f;
  CEnemyBase* boss = Boss(r);
  ASSERT_NE(boss, nullptr);
  // The missile chases an after-image behind the wall at z 30; the player stands off to the side.
  Stand({40, 0, -30, 1});
  // The image is 60 ahead, within the missile's reach. The wall comes first: at 2 a frame from z 0
  // it is met after about 15 frames, well inside the limit of 30 and the life of 200.
  auto* image = new CPlayerAfterImage(player(), STICKDIFF_FRONT, 200);
  *image->GetPosition() = KdPoint{0, 6, 60, 1};
  auto* b = Shot(boss, EC380_BULLET_HOMING, {0, 6, 0, 1}, 2.0f, 200);
  ASSERT_TRUE(RunUntil([b] { return !Alive(b); }, 30));
  const std::vector<CEc380Bullet*> left = Bullets(EC380_BULLET_BURST);
  ASSERT_EQ(left.size(), 1u);
  const KdPoint* p = left[0]->GetPosition();
  EXPECT_NEAR(p->x, 0.0f, 1e-3f);
  EXPECT_NEAR(p->y, 6.0f, 1e-3f);
  EXPECT_NEAR(p->z, 30.0f, 1e-3f) << "on the wall";
  const KdPoint to = PlayerHit();
  // The height difference is part of the direction, so the blast must be pitched as well as turned
  // toward the player.
  const KdVector want = Unit(KdVector{to.x - p->x, to.y - p->y, to.z - p->z, 0.0f});
  const KdVector got = Facing(left[0]->GetRotation());
  EXPECT_NEAR(got.x, want.x, 1e-3f);
  EXPECT_NEAR(got.y, want.y, 1e-3f);
  EXPECT_NEAR(got.z, want.z, 1e-3f);
  EXPECT_TRUE(Played(_SoundData[154]));
  image->Kill();
}

TEST_F(BossBullets, AHomingMissileChasesAnAfterImageWithinReachAndIsSpentOnReachingIt) {
  struct Case {
    const char* what;
    f32 image_z;  // the image straight ahead (+z) of the missile; none when 0
    bool chases_image;
  } cases[] = {
      {"an image 40 ahead", 40.0f, true},
      {"an image 999 ahead", 999.0f, true},
      {"an image 1000 ahead: out of reach, the player is chased", 1000.0f, false},
      {"no image", 0.0f, false},
  };
  Record r;
  r.speed[1] = 2.0f;
  CEnemyBase* boss = Boss(r);
  ASSERT_NE(boss, nullptr);
  // The player off to the side (-x), the arena wide enough for the far images.
  Stand({-60, 0, -20, 1});
  // One frame is enough to see the choice of target, since the velocity already points at it. The
  // wall between the missile and the far images therefore plays no part.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPlayerAfterImage* image = nullptr;
    if (c.image_z != 0.0f) {
      image = new CPlayerAfterImage(player(), STICKDIFF_FRONT, 200);
      *image->GetPosition() = KdPoint{0, 5, -20 + c.image_z, 1};
    }
    auto* b = Shot(boss, EC380_BULLET_HOMING, {0, 5, -20, 1}, 0.5f, 200);
    Frames(1);
    ASSERT_TRUE(Alive(b));
    // With an image the whole speed of 2 lies along z. The player is 60 away along -x at the
    // missile's own z, so a clearly negative x means the player was chosen.
    const KdVector v = *b->GetVelocity();
    EXPECT_NEAR(VectorToLength(&v), 2.0f, 1e-4f) << "at the record's homing speed";
    if (c.chases_image) {
      EXPECT_NEAR(v.z, 2.0f, 1e-4f);
      EXPECT_NEAR(v.x, 0.0f, 1e-4f);
    } else {
      EXPECT_LT(v.x, -0.5f) << "toward the player";
    }
    // The image is ended separately from the bullets, so that it cannot draw the missile of the
    // next case.
    if (image) image->Kill();
    Clear();
  }

  // Spent on coming strictly within 10 of the image: from 40 away at 2 a frame it is 10 away
  // after 15 moves and flies on; the next frame finds it 8 away.
  auto* image = new CPlayerAfterImage(player(), STICKDIFF_FRONT, 200);
  *image->GetPosition() = KdPoint{0, 5, 20, 1};
  auto* b = Shot(boss, EC380_BULLET_HOMING, {0, 5, -20, 1}, 2.0f, 200);
  Frames(15);
  ASSERT_TRUE(Alive(b));
  EXPECT_NEAR(b->GetPosition()->z, 10.0f, 1e-3f);
  Forget();
  Frames(1);
  EXPECT_TRUE(Alive(b)) << "10 away: not yet within";
  EXPECT_FALSE(EffectStarted(Real(1000372)));
  Frames(1);
  EXPECT_FALSE(Alive(b));
  EXPECT_TRUE(EffectStarted(Real(1000372)));
  EXPECT_TRUE(Played(_SoundData[154]));
  EXPECT_TRUE(Bullets(EC380_BULLET_BURST).empty()) << "spent on an image, it leaves no blast";
  image->Kill();
}

TEST_F(BossBullets, TheTimedSeriesFiresFourTimesAtItsIntervalAndOnceWhenTheIntervalIsZero) {
  struct Case {
    s32 interval;
    std::vector<int> frames;
  } cases[] = {
      {0, {150}},
      {10, {150, 160, 170, 180}},
      {1, {150, 151, 152, 153}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    // The default bullet life of 500 and speed of 0 keep every shot in place to the end of the 200
    // frames.
    Record r;
    r.interval = c.interval;
    CEnemyBase* boss = Boss(r);
    ASSERT_NE(boss, nullptr);
    Phantom(boss, EC380_BULLET_TRIPLE);
    std::vector<int> fired;
    size_t seen = 0;
    for (int f = 1; f <= 200; ++f) {
      Frames(1);
      const size_t now = Bullets(EC380_BULLET_TRIPLE).size();
      // A change in the count marks a shot, which holds because no bullet ends during the run. Two
      // shots in one frame would look like one here, so the total is compared afterwards.
      if (now != seen) fired.push_back(f);
      seen = now;
    }
    EXPECT_EQ(fired, c.frames);
    EXPECT_EQ(Bullets(EC380_BULLET_TRIPLE).size(), c.frames.size()) << "one shot at each";
    EXPECT_TRUE(Played(_EC380SoundData[4]));
    // The owner is removed before the next round makes another one with a different interval.
    boss->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Clear();
  }
}

TEST_F(BossBullets, TheGroundBlastsFollowThePlayerAndTheThirdLandsWhereItStoodAtFrame170) {
  CEnemyBase* boss = Boss();
  ASSERT_NE(boss, nullptr);
  // The blasts as they appear (each lasts 40 frames).
  std::vector<KdPoint> blasts;
  std::vector<int> frames;
  int frame = 0;
  auto run = [&](int n) {
    for (int i = 0; i < n; ++i) {
      Frames(1);
      ++frame;
      for (CEc380Bullet* b : Bullets(EC380_BULLET_GROUND)) {
        // A blast starts with 40 frames of life, and may show 40 or 39 when it is first seen.
        // Older blasts are passed over, so that each is recorded once.
        if (b->GetLife() != 39 && b->GetLife() != 40) continue;
        blasts.push_back(*b->GetPosition());
        frames.push_back(frame);
      }
    }
  };
  hook().Place({20, 0, 40, 1}, 0);
  Phantom(boss, EC380_BULLET_GROUND);
  run(140);
  // The player stays put until frame 160, so this reading also holds for the first blast at frame
  // 150.
  const KdPoint first = PlayerHit();
  run(20);  // frame 160
  hook().Place({-20, 0, 60, 1}, 0);
  run(10);  // frame 170
  const KdPoint second = PlayerHit();
  run(5);
  // Moved between the second and third blasts, so a third blast aimed at the current position
  // would miss the expected point.
  hook().Place({40, 0, -30, 1}, 0);
  run(25);  // frame 200
  EXPECT_EQ(frames, (std::vector<int>{150, 170, 190}));
  ASSERT_EQ(blasts.size(), 3u);
  // The phantom stands at the origin, so a fraction of the way to the player is that fraction of
  // the coordinates: half for the first, three quarters for the second, all of it for the third. A
  // hit position at x 20, z 40 puts the first blast at x 10, z 20.
  const KdPoint want[3] = {
      {first.x / 2, 0, first.z / 2, 1},
      {second.x * 0.75f, 0, second.z * 0.75f, 1},
      {second.x, 0, second.z, 1},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(blasts[i].x, want[i].x, 1e-3f);
    EXPECT_NEAR(blasts[i].y, 0.0f, 1e-3f);
    EXPECT_NEAR(blasts[i].z, want[i].z, 1e-3f);
  }
  EXPECT_NE(PlayerHit().x, second.x) << "the player has moved on by frame 190";
  EXPECT_TRUE(Played(_EC380SoundData[6]));
}

TEST_F(BossBullets, TheFanPhantomFiresFiveMissilesSpreadAboutThePlayer) {
  struct Case {
    const char* what;
    KdPoint player;
    s32 centre;  // yaw toward the player
  } cases[] = {
      {"ahead", {0, 0, 60, 1}, 0},
      {"behind", {0, 0, -60, 1}, 32768},
  };
  CEnemyBase* boss = Boss();
  ASSERT_NE(boss, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stand(c.player);
    auto* ph = Phantom(boss, EC380_BULLET_FAN);
    Frames(149);
    EXPECT_TRUE(Bullets(EC380_BULLET_FAN).empty());
    // The mask brings a yaw of -32768 and one of 32768 to the same value, since both mean half a
    // turn.
    EXPECT_EQ(ph->GetRotation()->y & 0xFFFF, c.centre) << "the phantom faces the player";
    Frames(1);
    const std::vector<CEc380Bullet*> fan = Bullets(EC380_BULLET_FAN);
    ASSERT_EQ(fan.size(), 5u);
    // Steps of 1820 are close to 10 degrees, so the five missiles span about 40 degrees with the
    // middle one on the player.
    const s32 offsets[5] = {-3640, -1820, 0, 1820, 3640};
    for (size_t i = 0; i < 5; ++i) {
      // Both sides are masked because yaw wraps: with the centre at 32768, an offset of -3640
      // compares as 61896 on either side.
      EXPECT_EQ((fan[i]->GetRotation()->y - c.centre) & 0xFFFF, offsets[i] & 0xFFFF) << i;
      EXPECT_FLOAT_EQ(fan[i]->GetPosition()->y, 15.0f) << "raised by 15";
    }
    EXPECT_TRUE(Played(_SoundData[149]));
    Clear();
  }
}

TEST_F(BossBullets, TheBladePhantomKeepsItsFacingAndItsBladeSpinsForItsLife) {
  CEnemyBase* boss = Boss();
  ASSERT_NE(boss, nullptr);
  // The player stands at z -40, a yaw of 32768 from here, so a yaw still at 5000 shows that the
  // phantom did not turn.
  auto* ph = Phantom(boss, EC380_BULLET_BLADE, {0, 3, 0, 1}, 5000);
  Frames(19);
  EXPECT_TRUE(Bullets(EC380_BULLET_BLADE).empty());
  Frames(1);
  std::vector<CEc380Bullet*> blades = Bullets(EC380_BULLET_BLADE);
  ASSERT_EQ(blades.size(), 1u);
  CEc380Bullet* blade = blades[0];
  EXPECT_EQ(ph->GetRotation()->y, 5000) << "never turned toward the player";
  EXPECT_EQ(blade->GetRotation()->y, 5000);
  EXPECT_FLOAT_EQ(blade->GetPosition()->y, 10.0f);
  EXPECT_TRUE(Played(_EC380SoundData[9]));
  ASSERT_FALSE(swings().empty());
  EXPECT_EQ(swings().back().frames, 240);
  EXPECT_FLOAT_EQ(swings().back().amplitude, 0.5f);
  // From the x angle 32768 down by 182 a frame.
  const s32 x0 = blade->GetRotation()->x;
  EXPECT_LE(x0, 32768);
  // The number of steps already taken is left open; the angle only has to be a whole number of 182
  // steps below the start.
  EXPECT_EQ((32768 - x0) % 182, 0);
  Frames(10);
  // Ten frames at 182 each make 1820.
  EXPECT_EQ(blade->GetRotation()->x, x0 - 1820);
  EXPECT_EQ(Bullets(EC380_BULLET_BLADE).size(), 1u) << "one blade only";
  ASSERT_TRUE(RunUntil([blade] { return !Alive(blade); }, 240));
  ph->Kill();
}

TEST_F(BossBullets, AHomingMissileFliesOnAtItsCopiedSpeedAfterItsBossIsRemoved) {
  Record r;
  r.speed[1] = 0.25f;
  CEnemyBase* boss = Boss(r);
  ASSERT_NE(boss, nullptr);
  Stand({0, 0, 60, 1});
  // In 60 frames at 0.25 it covers at most 15 of the 80 to the player, so it cannot end by
  // hitting.
  auto* b = Shot(boss, EC380_BULLET_HOMING, {0, 10, -20, 1}, 0.25f, 60);
  Frames(2);
  boss->SetActionStepCompel(ENEMY_STEP_REMOVE);
  // Removal takes at most 10 frames. With the 2 before and the 5 after, no more than 17 of the
  // missile's 60 are used when its flight is measured.
  ASSERT_TRUE(RunUntil([boss] { return !Alive(boss); }, 10));
  const KdPoint before = *b->GetPosition();
  Frames(5);
  ASSERT_TRUE(Alive(b));
  EXPECT_NEAR(VectorToLength(b->GetVelocity()), 0.25f, 1e-5f);
  // Five frames at 0.25 make 1.25 in a straight line, as the player stays ahead of the missile.
  EXPECT_NEAR(VectorToLength(b->GetPosition(), &before), 1.25f, 1e-3f);
  // Its life runs out without the boss: the blast is still left, its sound played at its place.
  Forget();
  ASSERT_TRUE(RunUntil([b] { return !Alive(b); }, 60));
  EXPECT_EQ(Bullets(EC380_BULLET_BURST).size(), 1u);
  EXPECT_TRUE(Played(_SoundData[154]));
}

TEST_F(BossBullets, APhantomEndsWithItsBossAndFiresNothingMore) {
  CEnemyBase* boss = Boss();
  ASSERT_NE(boss, nullptr);
  auto* ph = Phantom(boss, EC380_BULLET_HOMING);
  Frames(100);
  boss->SetActionStepCompel(ENEMY_STEP_REMOVE);
  ASSERT_TRUE(RunUntil([ph] { return !Alive(ph); }, 10));
  // The wait goes on after the phantom is gone, 200 frames or more in total, so a shot fired late
  // would still be found.
  Frames(100);
  EXPECT_TRUE(Bullets(EC380_BULLET_HOMING).empty());
}

TEST_F(BossBullets, APhantomStartsTheEffectAndVoiceOfItsKind) {
  CEnemyBase* boss = Boss();
  ASSERT_NE(boss, nullptr);
  for (const PhantomStart& p : kPhantomStarts) {
    SCOPED_TRACE(p.kind);
    Phantom(boss, p.kind);
    Frames(1);
    EXPECT_TRUE(EffectStarted(Real(p.effect)));
    // Starts at 1 because one frame has already run. The limit of 200 is twice the longest voice
    // and keeps a voice that does not end from hanging the test.
    int playing = 1;
    while (!CheckAdxEndEnemy() && playing < 200) {
      Frames(1);
      ++playing;
    }
    EXPECT_NEAR(playing, static_cast<int>(p.voice_frames), 2) << "the voice of its kind";
    Clear();
  }
}

TEST_F(BossBullets, APhantomLivesSixHundredFrames) {
  CEnemyBase* boss = Boss();
  ASSERT_NE(boss, nullptr);
  auto* ph = Phantom(boss, EC380_BULLET_TRIPLE);
  // The last frame of the life is run on its own, which pins the end to exactly the 600th frame.
  Frames(599);
  EXPECT_TRUE(Alive(ph));
  EXPECT_NEAR(ph->GetPosition()->y, 0.0f, 1e-4f) << "it stands where it was put";
  Frames(1);
  EXPECT_FALSE(Alive(ph));
}

TEST_F(BossBullets, AStageTeardownWithLivePhantomsAndBulletsIsClean) {
  CEnemyBase* boss = Boss();
  ASSERT_NE(boss, nullptr);
  Phantom(boss, EC380_BULLET_FAN);
  // Standing still with a life of 500, the missile is still in flight when the test body ends. The
  // check is that the teardown completes.
  Shot(boss, EC380_BULLET_HOMING, {0, 0, 0, 1}, 0.0f, 500);
  Frames(3);
  // TearDown deletes the stage with everything in it.
}

TEST_F(BossBullets, AnEndingPhantomClearsItsBossesPhantomOnlyWhenItIsThatPhantom) {
  struct Case {
    const char* what;
    bool is_the_bosses;
  } cases[] = {
      {"the boss's phantom", true},
      {"another phantom of the boss", false},
  };
  CEc380* boss = RealBoss();
  ASSERT_NE(boss, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc380BulletPhantom* kept = Phantom(boss, EC380_BULLET_TRIPLE);
    boss->SetPhantom(kept);
    // The other phantom has the same boss and the same kind, so nothing but its identity tells it
    // from the one the boss holds.
    CEc380BulletPhantom* ending = c.is_the_bosses ? kept : Phantom(boss, EC380_BULLET_TRIPLE);
    Frames(1);
    ending->Kill();
    // The kill takes effect during this frame, and the boss's pointer is read only after it.
    Frames(1);
    ASSERT_FALSE(Alive(ending));
    EXPECT_EQ(boss->GetPhantom(), c.is_the_bosses ? nullptr : kept);
    // Cleared before the remaining phantoms are killed, so the next round starts with a boss that
    // holds none.
    boss->SetPhantom(nullptr);
    Clear();
  }
}

TEST_F(BossBullets, APhantomOutlivingItsBossWritesNothingIntoIt) {
  struct Case {
    const char* what;
    bool removed;  // the boss removed first, else the whole stage torn down
  } cases[] = {{"the boss removed", true}, {"the stage torn down", false}};
  // The torn-down case must stay last: it leaves its boss, phantom and missile alive for TearDown,
  // and a later round would find them in the scene.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc380* boss = RealBoss();
    ASSERT_NE(boss, nullptr);
    CEc380BulletPhantom* ph = Phantom(boss, EC380_BULLET_HOMING);
    boss->SetPhantom(ph);
    Shot(boss, EC380_BULLET_HOMING, {0, 5, 0, 1}, 0.5f, 100);
    Frames(3);
    if (!c.removed) continue;  // TearDown deletes the stage, the boss before its bullets
    boss->SetActionStepCompel(ENEMY_STEP_REMOVE);
    ASSERT_TRUE(RunUntil([ph] { return !Alive(ph); }, 10));
    // Twice the missile's life of 100, so it has run out by itself before the list is checked.
    Frames(200);
    EXPECT_TRUE(Bullets(EC380_BULLET_HOMING).empty()) << "fired nothing, and the missile ran out";
    Clear();
  }
}

}  // namespace
