// The three-form boss's bullets and phantoms: each bullet kind's collision chunk, power row,
// effects, sounds, shakes and ending from one table; the homing missile and the blast it leaves;
// the phantoms' firing schedules. Bullets and phantoms find their boss by its task id each time
// they need it, so that neither reads a boss that is gone.
#include "game/enemies/ec380_bullet.h"

#include "game/enemies/ec380.h"
#include "game/enemies/enemy_shared.h"
#include "game/game_access.h"
#include "game/objects/enemy_base.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"

namespace {

// The boss's collision chunk and power row of each bullet kind.
constexpr s32 tama_cols_tbl[EC380_BULLET_KIND_NUM] = {0, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr s32 tama_atck_tbl[EC380_BULLET_KIND_NUM] = {0, 1, 2, 3, 4, 2, 6, 5, 7};

constexpr int kShakeStep = 16384;
constexpr int kNone = -1;

struct Shake {
  s16 frames = 0;  // 0: none
  f32 amplitude = 0.0f;
};

// How a bullet ends.
enum class Ending : u8 {
  kMissile,  // killed when its life runs out, when it hits and when it meets the map
  kPasses,   // stops checking for hits once it hits; lives out its life
  kLasts,    // keeps checking; lives out its life
};

struct KindRow {
  u32 effect = 0;           // started at creation and kept (0: none)
  s16 sound = kNone;        // row of the game's sound table played at creation
  s16 record = kNone;       // sound record played at creation
  Shake shake{};            // at creation
  u32 hitEffect = 0;        // placed at the bullet on every hit
  s16 hitSound = kNone;     // on every hit
  s16 hitRecord = kNone;    // on every hit
  Shake hitShake{};         // on every hit
  u32 objectHitEffect = 0;  // placed at the bullet on a hit on an object (not the map)
  Ending ending = Ending::kLasts;
  u8 homes = 0;             // turns toward an after-image or the player every frame
  s16 leaves = 0;           // kind left at rest where it meets the map or its life runs out
  s16 expirySound = kNone;  // row played when its life runs out
  s32 spin = 0;             // added to the x angle every frame
};

constexpr Shake kShake{60, 1.0f};
constexpr s32 kLeftLife = 40;

// Row 0 stands for a kind outside the table: no shape of its own, no reactions.
constexpr KindRow kKinds[EC380_BULLET_KIND_NUM] = {
    {},
    // 1: the fan's missile.
    {.effect = 1000361, .hitEffect = 1000362, .hitSound = 152, .hitShake = kShake, .ending = Ending::kMissile},
    // 2: the homing missile.
    {.effect = 1000371,
     .hitSound = 154,
     .hitShake = kShake,
     .objectHitEffect = 1000372,
     .ending = Ending::kMissile,
     .homes = 1,
     .leaves = EC380_BULLET_BURST,
     .expirySound = 154},
    // 3: the series' missile.
    {.effect = 1000381, .hitEffect = 1000382, .hitRecord = 5, .hitShake = kShake, .ending = Ending::kMissile},
    // 4: the ground blast.
    {.effect = 1000391, .shake = kShake, .hitRecord = 7, .hitShake = kShake, .ending = Ending::kPasses},
    // 5: the homing missile's blast.
    {.effect = 1000372, .shake = kShake, .ending = Ending::kPasses},
    // 6: the guard's blast.
    {.effect = 1000441, .hitRecord = 13, .ending = Ending::kPasses},
    // 7: the spinning blade.
    {.effect = 1000351, .record = 9, .shake = {240, 0.5f}, .spin = -182},
    // 8: the last combo hit's blast: no effect of its own.
    {.sound = 154, .shake = {60, 2.0f}, .ending = Ending::kPasses},
};

int KindIndex(s32 kind) { return kind > 0 && kind < EC380_BULLET_KIND_NUM ? kind : 0; }
const KindRow& Row(s32 kind) { return kKinds[KindIndex(kind)]; }

void Swing(const Shake& s) {
  if (s.frames) camMngRequestSwingV(s.frames, s.amplitude, kShakeStep);
}

SSoundData* Record(int n) { return &_EC380SoundData[static_cast<size_t>(n)]; }

// A sound at the boss's distance to the player, else at the point's.
template <class Sound>
void PlayFrom(CEnemyBase* boss, const KdPoint* at, Sound sound) {
  if (boss) {
    SoundRequestEnemy(sound, boss, 0);
  } else {
    SoundRequestEnemy(sound, uxCalcDistanceToPlayer(at), 0);
  }
}

void PlaceEffect(CObjectBase* at, u32 id) {
  if (id) RequestEffectStay(at, id, at->GetPosition(), at->GetRotation(), nullptr);
}

// ---- phantoms ----

constexpr s32 kPhantomLife = 600;
constexpr int kFireFrame = 150;
constexpr f32 kShotRise = 15.0f, kBladeRise = 7.0f;
constexpr int kFanYaw = 1820, kFanShots = 5;
constexpr int kSeriesShots = 4;
constexpr int kGroundFrame2 = 170, kGroundFrame3 = 190;
constexpr int kBladeFrame = 20;
constexpr s32 kBladeLife = 240, kBlastLife = 40;
constexpr s32 kBladePitch = 32768;
constexpr int kRowFan = 149, kRowHoming = 151;
constexpr int kRecordSeries = 4, kRecordGround = 6;

// The effect and voice each phantom kind starts with (0: none).
struct PhantomRow {
  u32 effect = 0;
  u32 voice = 0;
};
constexpr PhantomRow kPhantoms[EC380_BULLET_KIND_NUM] = {
    {}, {1000360, 1013060}, {1000370, 1013070}, {1000380, 1013080}, {1000390, 1013050}, {}, {}, {1000350, 1013090}, {},
};

}  // namespace

// ---- CEc380Bullet ----

CEc380Bullet::CEc380Bullet(CEnemyBase* boss, const KdPoint* pos, const KdRotation* rot, f32 speed, int life,
                           int kind)
    : CEnemyBulletBase(boss, pos, rot, speed, life, tama_cols_tbl[KindIndex(kind)],
                       tama_atck_tbl[KindIndex(kind)]),
      kind(kind),
      _homingSpeed(boss->PerformanceFloat(EC380_BULLET_SPEED2)),
      _leftPower(*boss->GetPowerData(tama_atck_tbl[KindIndex(Row(kind).leaves)])) {
  _start();
}

CEc380Bullet::CEc380Bullet(const CEc380Bullet& source, const KdPoint* pos, const KdRotation* rot, int life, int kind)
    : CEnemyBulletBase(source, source._leftPower, pos, rot, 0.0f, life, tama_cols_tbl[KindIndex(kind)]),
      kind(kind),
      _homingSpeed(source._homingSpeed),
      _leftPower(source._leftPower) {
  _start();
}

CEc380Bullet::~CEc380Bullet() { StopEffect0(&effect); }

void CEc380Bullet::_start() {
  const KindRow& row = Row(kind);
  if (row.effect) effect = RequestEffect(this, row.effect);
  if (row.sound != kNone) _playRow(row.sound);
  if (row.record != kNone) _playRecord(row.record);
  Swing(row.shake);
}

void CEc380Bullet::_playRow(int row) { PlayFrom(FindOwner(), &_ob_position, row); }

void CEc380Bullet::_playRecord(int record) { PlayFrom(FindOwner(), &_ob_position, Record(record)); }

void CEc380Bullet::_leave(const KdPoint* pos, const KdRotation* rot) {
  new CEc380Bullet(*this, pos, rot, kLeftLife, Row(kind).leaves);
}

void CEc380Bullet::Main() {
  const KindRow& row = Row(kind);
  _ob_rotation.x = AngleAddWrapped(_ob_rotation.x, row.spin);
  if (row.homes) _home();
  CEnemyBulletBase::Main();
}

void CEc380Bullet::_home() {
  // A bullet already spent (on the map last frame) is removed by this frame's kill order.
  if (_eb_objectHit || _eb_mapHit) return;
  constexpr f32 kImageReach = 1000.0f, kImageSpent = 10.0f;
  CStageChara* chara = GetStageCharaBase();
  CObjectBase* image = chara ? chara->SearchNearestAfterImage(&_ob_position, kImageReach) : nullptr;
  KdPoint target;
  if (image) {
    target = *image->GetPosition();
  } else if (CPlayer* player = GetStagePlayer()) {
    player->GetHitPosition(&target);
  } else {
    return;
  }
  if (image && CheckInner(&target, &_ob_position, kImageSpent)) {
    _eb_objectHit = 1;
    _callObjectAndCollisionHit();
    _callObjectHit(nullptr);
  }
  VectorToRotation(&_ob_rotation, &target, &_ob_position);
  const KdVector ahead{0.0f, 0.0f, _homingSpeed, 0.0f};
  MatrixApplyVector(&_ob_velocity, &_ob_rotation, &ahead);
}

void CEc380Bullet::_callKillOrder() {
  const KindRow& row = Row(kind);
  if (row.ending != Ending::kMissile) {
    if (_eb_expired) Kill();
    return;
  }
  // Run out in the air: the blast is left where it is, as it faces.
  if (_eb_expired && !_eb_objectHit && !_eb_mapHit && row.leaves) {
    if (row.expirySound != kNone) _playRow(row.expirySound);
    _leave(&_ob_position, &_ob_rotation);
  }
  CEnemyBulletBase::_callKillOrder();
}

void CEc380Bullet::_callObjectAndCollisionHit() {
  const KindRow& row = Row(kind);
  PlaceEffect(this, row.hitEffect);
  if (row.hitSound != kNone) _playRow(row.hitSound);
  if (row.hitRecord != kNone) _playRecord(row.hitRecord);
  Swing(row.hitShake);
  if (row.ending == Ending::kPasses) SetCheckHit(0);
}

void CEc380Bullet::_callObjectHit(SCollisionData*) { PlaceEffect(this, Row(kind).objectHitEffect); }

void CEc380Bullet::_callCollisionHit(KdPoint* point) {
  const KindRow& row = Row(kind);
  if (!row.leaves) return;
  // Left at the hit point, turned toward the player.
  KdPoint at = *point;
  at.w = 1.0f;
  KdRotation rot;
  rot.Init();
  if (CPlayer* player = GetStagePlayer()) {
    KdPoint to;
    player->GetHitPosition(&to);
    VectorToRotation(&rot, &to, &at);
  }
  _leave(&at, &rot);
}

// ---- CEc380BulletPhantom ----

CEc380BulletPhantom::CEc380BulletPhantom(CEnemyBase* boss, const KdPoint* pos, const KdRotation* rot, int kind)
    : CEnemyBulletBase(boss, pos, rot, 0.0f, kPhantomLife, 0, 0),
      kind(kind),
      _speed{boss->PerformanceFloat(EC380_BULLET_SPEED1), boss->PerformanceFloat(EC380_BULLET_SPEED2),
             boss->PerformanceFloat(EC380_BULLET_SPEED3)},
      _life{boss->PerformanceInt(EC380_BULLET_LIFE1), boss->PerformanceInt(EC380_BULLET_LIFE2),
            boss->PerformanceInt(EC380_BULLET_LIFE3)},
      _interval(boss->PerformanceInt(EC380_SHOT3_INTERVAL)) {
  // It never attacks, and counts as having met the map already so that it stays where it stands.
  SetCheckHit(0);
  _eb_objectHit = 1;
  _eb_mapHit = 1;
  const PhantomRow& row = kPhantoms[KindIndex(kind)];
  if (row.effect) _effect = RequestEffect(this, row.effect);
  if (row.voice) EnemyVoiceAdxRequest(row.voice, 0);
}

CEc380BulletPhantom::~CEc380BulletPhantom() {
  StopEffect0(&_effect);
  // Written back only into a boss still in play whose phantom this is.
  auto* boss = dynamic_cast<CEc380*>(FindOwner());
  if (boss && boss->GetPhantom() == this) boss->SetPhantom(nullptr);
}

void CEc380BulletPhantom::_callKillOrder() {
  if (_eb_expired) Kill();
}

void CEc380BulletPhantom::Main() {
  CEnemyBulletBase::Main();
  if (GetCondition() & TL_TASK_KILLED) return;
  // The phantom is the boss's image: it ends with its boss.
  CEnemyBase* owner = FindOwner();
  if (!owner) {
    Kill();
    return;
  }
  if (kind != EC380_BULLET_BLADE) {
    KdRotation to;
    owner->CalculateRotationToPlayerCenter(&to, &_ob_position);
    _ob_rotation.y = to.y;
  }
  ++frameCounter;
  _fire(owner);
}

void CEc380BulletPhantom::_fire(CEnemyBase* boss) {
  switch (kind) {
    case EC380_BULLET_FAN:
      if (frameCounter != kFireFrame) return;
      SoundRequestEnemy(kRowFan, boss, 0);
      for (int i = 0; i < kFanShots; ++i) {
        _shoot(boss, EC380_BULLET_FAN, _speed[0], _life[0], (i - kFanShots / 2) * kFanYaw);
      }
      return;
    case EC380_BULLET_HOMING:
      if (frameCounter != kFireFrame) return;
      SoundRequestEnemy(kRowHoming, boss, 0);
      _shoot(boss, EC380_BULLET_HOMING, _speed[1], _life[1], 0);
      return;
    case EC380_BULLET_TRIPLE: {
      // Once a frame however many of the four shots fall on it.
      bool due = false;
      for (s64 i = 0; i < kSeriesShots; ++i) due = due || frameCounter == kFireFrame + i * _interval;
      if (!due) return;
      SoundRequestEnemy(Record(kRecordSeries), boss, 0);
      _shoot(boss, EC380_BULLET_TRIPLE, _speed[2], _life[2], 0);
      return;
    }
    case EC380_BULLET_GROUND:
      if (frameCounter == kFireFrame) {
        _takeTarget();
        _groundBlast(boss, 0.5f);
      } else if (frameCounter == kGroundFrame2) {
        _takeTarget();
        _groundBlast(boss, 0.75f);
      } else if (frameCounter == kGroundFrame3) {
        _groundBlast(boss, 1.0f);
      }
      return;
    case EC380_BULLET_BLADE:
      if (frameCounter != kBladeFrame) return;
      {
        KdPoint at = _ob_position;
        at.y += kBladeRise;
        KdRotation rot = _ob_rotation;
        rot.x = kBladePitch;
        new CEc380Bullet(boss, &at, &rot, 0.0f, kBladeLife, EC380_BULLET_BLADE);
      }
      return;
    default: return;
  }
}

void CEc380BulletPhantom::_takeTarget() {
  if (CPlayer* player = GetStagePlayer()) player->GetHitPosition(&target);
}

void CEc380BulletPhantom::_shoot(CEnemyBase* boss, int bulletKind, f32 speed, int life, int yawOffset) {
  KdPoint from = _ob_position;
  from.y += kShotRise;
  KdRotation rot;
  boss->CalculateRotationToPlayerCenter(&rot, &from);
  rot.y += yawOffset;
  new CEc380Bullet(boss, &from, &rot, speed, life, bulletKind);
}

void CEc380BulletPhantom::_groundBlast(CEnemyBase* boss, f32 share) {
  const KdPoint at{_ob_position.x + (target.x - _ob_position.x) * share, 0.0f,
                   _ob_position.z + (target.z - _ob_position.z) * share, 1.0f};
  SoundRequestEnemy(Record(kRecordGround), boss, 0);
  new CEc380Bullet(boss, &at, &_ob_rotation, 0.0f, kBlastLife, EC380_BULLET_GROUND);
}
