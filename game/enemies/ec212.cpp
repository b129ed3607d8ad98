// The tank: its fields from the record, the frame's order, the attack choice and the attack state
// with its refusals and waits, the turret's tracking, sweeps and spin within its limit and away
// from walls, the wall and ledge probes, driving and turning with the leash and the blocked spin,
// the tracks and their sound, the charge, the shell and the recoil, the damage and hit hooks, the
// track belts and the animation states with the wreck.
#include "game/enemies/ec212.h"

#include <cmath>
#include <cstdlib>

#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/enemies/enemy_shared.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_object3d.h"

// The rows are picked by the kSound indices below. The track row is copied into the tank's own
// _tb_sound, because its handle must be kept per tank; the others are requested straight from this
// table.
std::array<SSoundData, EC212_SOUND_NUM> _Ec212SoundData = {{
    {20600, 127, 0, 0, 0},
    {20601, 127, 0, 0, 0},
    {449, 127, 0, 0, 0},
    {20603, 127, 0, 0, 0},
    {454, 127, 0, 0, 0},
    {457, 127, 0, 0, 0},
}};

namespace {

enum : int { kSoundTrack = 0, kSoundShot = 1, kSoundWreck = 3, kSoundSweep = 4, kSoundBounce = 5 };

// Performance words.
enum : int {
  // Each value counts steps of four bytes into the performance record: Word and Fword multiply it
  // by 4, so word 41 is read at byte 164. Whether a word is an integer or a float depends on which
  // of the two reads it.
  kWordSweepStep = 20,
  kWordSweepLength = 21,
  kWordSwingStep = 22,
  kWordSwingAmplitude = 23,
  kWordAimChance = 24,
  kWordSweepChanceAhead = 25,
  kWordSweepChanceOff = 26,
  kWordWait1Low = 30,
  kWordWait1High = 31,
  kWordWait2Low = 32,
  kWordWait2High = 33,
  kWordTamaMax = 35,
  kWordTamaRange = 36,
  kWordTamaLife = 37,
  kWordWheelStep = 39,
  kWordSideKill = 40,
  kWordYawLimit = 41,
  kWordMove = 42,
  kWordTurn = 43,
  kWordEscape = 44,
  kWordFireCone = 45,
  kWordMuzzle = 50,  // to 52
  kWordTamaSpeed = 53,
  kWordTurretSpeed = 54,
  kWordCloseRange = 57,
  kWordCloseAngle = 58,
  kWordFast = 59,
  kWordSlow = 60,
  kWordLeash = 62,
};

// A full turn is 65536 units, so one degree is 65536 / 360. Angles taken from the record are in
// degrees and must go through Units before they are compared with a rotation.
constexpr f32 kUnitsPerDegree = 182.04445f;
s32 Units(f32 degrees) { return static_cast<s32>(degrees * kUnitsPerDegree); }
// Brings an angle into -32768 to 32768, both ends included, so a half turn can appear with either
// sign. The argument is 64 bits wide so that callers can add or subtract two angles before
// wrapping without overflow. For example, 40000 becomes -25536.
s32 Wrap(s64 a) {
  while (a > 32768) a -= 65536;
  while (a < -32768) a += 65536;
  return static_cast<s32>(a);
}
f32 Radians(f32 degrees) { return degrees * 3.14159265f / 180.0f; }

enum : int { kStateNone = -1, kStateAim = 0, kStateSweepUp = 1, kStateSweepDown = 2, kStateSpin = 3 };
enum : int { kTrackStill = 0, kTrackForward = 1, kTrackBackward = 2, kTrackTurnNeg = 3, kTrackTurnPos = 4 };

// The row of no motion: held (looping) so that the states run on, except while dying starts.
constexpr int kNoMotion = -1;
constexpr int kTurretNode = 2;
constexpr int kBodyNode = 1;
// The track belts: model, texture and the wheel nodes they spin (index 0 the model-3 track).
struct TrackRow {
  int model, texture, first, last;
};
// The order must match kTrackModel3 and kTrackModel2 below, since the constructor fills _ec_track
// in this order and ExeCatapiraState picks the belts by those indices.
constexpr TrackRow kTracks[2] = {{3, 2, 11, 18}, {2, 2, 3, 10}};
constexpr int kTrackModel3 = 0, kTrackModel2 = 1;

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_ATTACK, COL_DATA_ATTACK0},
    {6, COL_KIND_HIT, COL_DATA_WEAK},
    {7, COL_KIND_BODY, COL_DATA_BODY},
};

// The wall probes ahead and behind (two further rows are not used), the ground probe points and
// the turret's rear corner.
const KdVector vDir[4] = {{0, 0, 30, 0}, {0, 0, -30, 0}, {0, -15, 30, 0}, {0, -15, -30, 0}};
// Points 22 ahead of and 23 behind the tank's origin, in body space. Index 0 is ahead and 1 is
// behind, as in vDir, so that ExeMoveAndTurn can use one side index for both the wall and the
// ground results.
const KdVector org_p[2] = {{0, 0, 22, 0}, {0, 0, -23, 0}};
const KdVector trs_org_vec{6, 0, 18, 0};
constexpr f32 kBarrelAhead = 2.5f;
constexpr f32 kProbeRise = 5.0f;
// The wreck: explosion frames, bounce frames per dying motion, effect offsets per dead motion id.
constexpr f32 dead_bom[4] = {70, 80, 90, 100000};
// Indexed by the dying motion, which has just two rows here, so kDeadNone must not reach it. The
// 100000 at the end of a row is a frame that stops further sounds once the real ones have played.
constexpr f32 dead_bound_snd[2][2] = {{67, 100000}, {109, 100000}};
constexpr u32 dead_eff[3] = {920, 921, 900};
constexpr s32 kWreckFrames = 70;
enum : int { kDeadFront = 0, kDeadSide = 1, kDeadNone = 2 };

constexpr s32 kChargeFrames = 93;
constexpr f32 kShellSpeed = 70.0f;
constexpr s32 kRecoilFrames = 30;
constexpr f32 kRecoilAmplitude = 0.4f;
constexpr s32 kRecoilStep = 3640;
constexpr s16 kFireShakeFrames = 10;
constexpr f32 kFireShake = 0.5f;
constexpr int kShakeStep = 16384;
constexpr s32 kSpinSpeed = 182;
constexpr int kSpinChance = 120;  // 1 in 121
constexpr s32 kAheadYaw = 1820;   // 10 degrees
constexpr s32 kFastInside = 3640, kFastBeyond = 29128;  // 20 and 160 degrees
// The sweep phase is in degrees. Below 180 the turret winds up; from 180 the phase feeds a sine,
// which starts at zero there and peaks at 270, so the end at 271 lies just past the full swing.
constexpr s32 kSweepTop = 180, kSweepEnd = 271;
constexpr int kSweepPower = 2;
constexpr u32 kEffectCharge = OB_CHARA_EFFECT_BASE + 301;
constexpr u32 kEffectSweep = OB_CHARA_EFFECT_BASE + 310;
constexpr u32 kEffectSweepHit = OB_CHARA_EFFECT_BASE + 311;
constexpr f32 kHitRise = 3.5f;
constexpr f32 kTrackSoundGapFactor = 2.0f;
constexpr f32 kStillSpeed = 0.001f;

// Angles of the animation ids the stop flag follows.
constexpr int kAnimFreeze = ANIM_ID_PARALYZE + 1, kAnimRooted = ANIM_ID_PARALYZE + 2;

}  // namespace

// ---- CCatapiraParts ----

CCatapiraParts::CCatapiraParts(const KdPoint*, const KdRotation*, TlMultiModelData* data, int model, int texture,
                               CObjectBase* owner, int firstNode, int lastNode)
    : _cp_first(firstNode),
      _cp_last(lastNode),
      _cp_owner(owner),
      _cp_object(new VdObject3D()),
      _cp_model(model),
      _cp_texture(texture) {
  KdMatrixUnit(_cp_matrix);
  if (data) {
    _cp_object->SetModel(data->GetModel(static_cast<s16>(model)));
    _cp_object->SetTexture(data->GetTexture(static_cast<s16>(texture)));
  }
}

CCatapiraParts::~CCatapiraParts() { delete _cp_object; }

// Adds d to the stored wheel angle and turns the owner's wheel nodes by the whole stored angle,
// not by d. The nodes belong to the tank's model, while the belt itself is the separate object
// held here.
void CCatapiraParts::AddSharinAng(int d) {
  _cp_wheel = Wrap(static_cast<s64>(_cp_wheel) + d);
  VdObject3D* o = _cp_owner->GetObject();
  for (int n = _cp_first; n <= _cp_last; ++n) {
    VdMatrix16* m = o->GetNodeCalculateMatrix(n, 1, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_MULTIPLY);
    if (m) KdMatrixRotateX(*m, _cp_wheel);
  }
}

// Moves the belt texture and keeps the offset from 0 up to 1, so that it does not grow over a long
// drive. Taking the floor works both ways: 0.95 plus 0.1 gives 0.05, and 0 minus 0.1 gives 0.9.
void CCatapiraParts::AddCatapiraUv(f32 d) {
  _cp_uv += d;
  _cp_uv -= std::floor(_cp_uv);
  _cp_object->SetUvOffset(_cp_uv, 0.0f);
}

// A belt knows only forward and backward motion. ExeCatapiraState turns the tank's two turning
// states into one belt of each kind before it calls this.
void CCatapiraParts::Main() {
  if (_cp_state == kTrackForward) AddCatapiraUv(_cp_uvSpeed);
  if (_cp_state == kTrackBackward) AddCatapiraUv(-_cp_uvSpeed);
}

// The owner's draw matrix is copied at every draw, so the belt follows the body without a position
// of its own.
void CCatapiraParts::Draw() {
  KdMatrixCopy(_cp_matrix, _cp_owner->GetDrawMatrix());
  _cp_object->Draw(_cp_matrix);
}

// ---- CEc212: construction ----

int CEc212::Word(int w) const { return PerformanceInt(4 * static_cast<u32>(w)); }
// Reads the record as floats; the caller must know that the word holds one, as nothing here checks
// it.
f32 CEc212::Fword(int w) const { return PerformanceFloat(4 * static_cast<u32>(w)); }

CEc212::CEc212(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  auto* animation = new CEc212Animation(this, GetMotionTable());
  SetAnimation(animation);
  // The tank starts on the held row that _searchMotion builds for kNoMotion, not on a row of the
  // motion table.
  animation->RequestMotion(kNoMotion);
  CreateEnemyCollisions(this, data, kCollisions);
  // Only the body link is marked as moving. DEAD clears this flag on all the links when the wreck
  // takes over.
  if (ColLinkData* body = GetCollisionLink(COL_DATA_BODY)) body->flags |= COL_LINK_MOVING;
  for (int s = 0; s < COL_DATA_NUM; ++s) {
    if (ColLinkData* l = GetCollisionLink(static_cast<_COL_DATA>(s)))
      scolInitColPosition(l, GetObject(), &_ob_position, &_ob_rotation);
  }
  SetMotion(-1);
  // Starting from the current yaw makes the first difference in ExeCatapiraState zero, so the
  // tracks don't show a turn that never took place.
  _ec_prevYaw = _ob_rotation.y;
  _ec_soundPosition = _ob_position;
  SetAirResist(0);
  SetDrag(0);
  UpdateMatrix();
  KdMatrixUnit(_ec_damageMatrix);
  _ec_turretPosition = _ob_position;
  // A private copy, because the handle in it tells whether this tank's track sound is playing.
  // With the shared row, one tank could stop or suppress the sound of another.
  _tb_sound[0] = _Ec212SoundData[kSoundTrack];
  for (int i = 0; i < 3; ++i) _ec_muzzle[i] = Fword(kWordMuzzle + i);
  _ec_houdaiRotSpeed = Units(Fword(kWordTurretSpeed));
  _ec_tamaExistMax = Word(kWordTamaMax);
  _ec_tamaShotTimeRange = Word(kWordTamaRange);
  _ec_tamaLifeTime = Word(kWordTamaLife);
  _ec_tamaSpeed = Fword(kWordTamaSpeed);
  // Only the value 1 switches these on; any other value counts as off.
  _ec_enableMove = Word(kWordMove) == 1;
  _ec_enableTurn = Word(kWordTurn) == 1;
  _ec_escape = Word(kWordEscape) == 1;
  // A tank that can neither drive nor turn gets no belts, so code that uses _ec_track has to
  // accept null entries.
  if (!_ec_enableMove && !_ec_enableTurn) return;
  for (int i = 0; i < 2; ++i) {
    const TrackRow& t = kTracks[i];
    _ec_track[i] = new CCatapiraParts(position, rotation, data, t.model, t.texture, this, t.first, t.last);
  }
}

CEc212::~CEc212() {
  // The animation is deleted here and its pointer cleared at once, so that the base class is not
  // left with a dangling one. Shells still in flight are told afterwards, while this object and
  // its slots still exist.
  delete GetAnimation();
  SetAnimation(nullptr);
  DeleteCatapira();
  NoticeDeadToBullet();
  StopCatapiraSound();
}

void CEc212::DeleteCatapira() {
  for (CCatapiraParts*& t : _ec_track) {
    delete t;
    // Clearing the pointer lets this run twice, first when the wreck appears in DEAD and again in
    // the destructor, and makes the draw callback skip the belts.
    t = nullptr;
  }
}

// Drawing and thinking are tied together: Main returns after the base update while _ec_active is
// zero. APPEAR calls this with 1 on its frames, which is what sets the tank going.
void CEc212::SetDraw(int on) {
  CObjectBase::SetDraw(on);
  _ec_active = on;
}

// Lets CollisionCallDamage turn away the tank's own sweep and its own shells. An id of 0 marks an
// empty slot and is skipped, so it can't match anything.
bool CEc212::IsMyAttack(const CObjectBase* o) const {
  if (!o) return false;
  if (o == this) return true;
  // By task id: a slot may still hold a shell that has ended, and another object may have been
  // made in its memory since; ids are never reused.
  for (u32 id : _ec_shotId) {
    if (id != 0 && o->GetId() == id) return true;
  }
  return false;
}

// ---- the frame ----

void CEc212::Main() {
  CPlayer* player = GetStagePlayer();
  CEnemyBase::Main();
  if (!_ec_active) return;
  if (player) {
    // This must come first, as the range test, the aim, the fire cone and the leash below all read
    // the distance and angles it works out.
    HoudaiCalculateWithPlayer();
    ++_ec_frameCount;
    const int anim = GetAnimation()->GetAnimationId();
    // Worked out afresh from the animation on every frame with a player. The turret, driving,
    // firing and recoil steps test it themselves, so they are still called while the tank is
    // frozen or dying.
    _ec_stop = anim == ANIM_ID_DEAD_START || anim == ANIM_ID_DEAD || anim == ANIM_ID_DEAD_WAIT ||
               anim == ANIM_ID_PARALYZE || anim == kAnimFreeze || anim == kAnimRooted;
    if (_ec_playerDistance < Fword(kWordCloseRange)) {
      const s32 rel = _ec_playerOffset.y;
      const s32 half = Units(Fword(kWordCloseAngle));
      if (rel >= -half && rel <= half) {
        // Rd(0, n) gives zero once in n + 1 draws, so a smaller word makes the sweep more
        // frequent. A player within 10 degrees of the barrel uses one chance and a player further
        // aside the other.
        const int n = std::abs(rel) < kAheadYaw ? Word(kWordSweepChanceAhead) : Word(kWordSweepChanceOff);
        if (Rd(0, n) == 0) {
          // The sweep first winds up away from the player and then swings across. With rel above
          // 0, kStateSweepDown turns the turret in the negative direction first, and its swing
          // comes back through the positive side.
          SetAttackState(rel > 0 ? kStateSweepDown : kStateSweepUp);
        } else if (Word(kWordAimChance) > 0 && Rd(0, Word(kWordAimChance)) == 0) {
          SetAttackState(kStateAim);
        }
      }
    } else {
      // Beyond close range the wait is dropped, since SetAttackState would otherwise refuse to aim
      // until it had run out.
      _ec_attackWait = 0;
      SetAttackState(kStateAim);
    }
    // The turret goes first because it refreshes the turret wall flags that driving reads. The
    // wall and ground flags of the body come from MapThinking further down, so driving uses those
    // of the frame before.
    ExeHoudai();
    ExeCatapiraState(ExeMoveAndTurn());
    if (CheckEnableShotFire()) {
      ExeShotFire();
      SetAttackState(kStateNone);
    }
    CheckShotFire();
    // Runs after the turret has been turned, because the recoil writes to the turret node as well
    // and includes the turret's angle.
    ExecuteShotBack();
    MapThinking();
    ExeThink();
  }
  // The last step of the death sequence: DEAD_WAIT sets KILLED when its fade is over, and the
  // items are created once because the step moves on to REMOVE straight away.
  if (GetActionStep() == ENEMY_STEP_KILLED) {
    CreateAllItems();
    SetActionStep(ENEMY_STEP_REMOVE);
    static_cast<CEc212Animation*>(GetAnimation())->RequestMotion(kNoMotion);
  }
}

// The turret node's place in the model's own space. HoudaiCalculateWithPlayer carries it into the
// world with the body's matrix.
KdPoint CEc212::TurretLocal() {
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  GetObject()->GetNodeInfomation(m, kTurretNode);
  KdPoint t;
  KdMatrixGetTranslate(&t, m);
  t.w = 1.0f;
  return t;
}

// Builds the frame for a turret angle a that need not be the current one, so CheckHoudaiHitWall
// can test an angle before the turret takes it. It relies on _ec_turretPosition having been
// updated this frame.
void CEc212::TurretFrame(f32 m[16], int a) {
  KdRotation r{_ob_rotation.x, Wrap(static_cast<s64>(_ob_rotation.y) + a), _ob_rotation.z};
  epRotTransMatrix(m, &_ec_turretPosition, &r);
}

// Finds the turret's world position, then the player's distance, direction and offset from the
// barrel. The position is updated even without a player, while the other values then keep their
// last state.
void CEc212::HoudaiCalculateWithPlayer() {
  alignas(16) f32 m[16];
  epRotTransMatrix(m, &_ob_position, &_ob_rotation);
  const KdPoint t = TurretLocal();
  KdVector local{t.x, t.y, t.z, 1.0f}, world;
  epApplyMatrix(&world, m, &local);
  _ec_turretPosition = KdPoint{world.x, world.y, world.z, 1.0f};
  CPlayer* player = GetStagePlayer();
  if (!player) return;
  _ec_playerDistance = VectorToLength(player->GetPosition(), &_ec_turretPosition);
  VectorToRotation(&_ec_playerDirection, player->GetPosition(), &_ec_turretPosition);
  // The barrel's yaw is the body's yaw plus the turret's. With a body at 30000 and a turret at
  // 5000 the sum wraps to -30536; a player at 32000 then gives an offset of -3000, the short way,
  // and not 62536.
  const KdRotation turret{_ob_rotation.x, Wrap(static_cast<s64>(_ob_rotation.y) + _ec_houdai), _ob_rotation.z};
  _ec_playerOffset.x = Wrap(static_cast<s64>(_ec_playerDirection.x) - turret.x);
  _ec_playerOffset.y = Wrap(static_cast<s64>(_ec_playerDirection.y) - turret.y);
  _ec_playerOffset.z = Wrap(static_cast<s64>(_ec_playerDirection.z) - turret.z);
}

// Requests a state; callers get no answer when it is refused. Asking for the current state or
// asking during a wait does nothing, so a wait set on entry also holds that state until ExeThink
// has counted it down.
void CEc212::SetAttackState(int n) {
  if (n == _ec_attackState || _ec_attackWait > 0) return;
  // A running charge or recoil holds the aim and sweep states. Both counters rest at -1, so the
  // tests for above 0 and for at least 1 read that as idle.
  const bool busy = _ec_shotDelay > 0 || _ec_recoilCount >= 1;
  switch (_ec_attackState) {
    case kStateSweepDown:
      // A sweep can't be broken off by aiming or by the opposite sweep, which Main may request on
      // any frame. It gives way to no attack, its normal end, or to the spin.
      if (n == kStateAim || n == kStateSweepUp || busy) return;
      break;
    case kStateSweepUp:
      if (n == kStateAim || n == kStateSweepDown || busy) return;
      break;
    case kStateAim:
      if (busy) return;
      break;
    default: break;
  }
  _ec_attackState = n;
  switch (n) {
    case kStateSweepUp:
    case kStateSweepDown:
      _ec_sweepPhase = 0;
      // Entry values only: ExeHoudai takes the base again once the wind-up is over, and the swing
      // is measured from there.
      _ec_sweepBase = _ec_houdai;
      if (!_ec_dead) _ec_fireEffect = RequestEffect(this, kEffectSweep);
      break;
    case kStateNone: {
      const bool often1 = Rd(0, 10) != 0;  // 10 in 11
      const EnemyRangeState range = GetRangeState();
      // Range state 1 mostly draws from the first pair of waits and the other states up to 4
      // mostly from the second; once in eleven the pairs change places. A state above 4 sets no
      // wait, so the next choice can come at once.
      if (range == 1) {
        _ec_attackWait = often1 ? Rd(Word(kWordWait1Low), Word(kWordWait1High))
                                : Rd(Word(kWordWait2Low), Word(kWordWait2High));
      } else if (range <= 4) {
        _ec_attackWait = often1 ? Rd(Word(kWordWait2Low), Word(kWordWait2High))
                                : Rd(Word(kWordWait1Low), Word(kWordWait1High));
      }
      break;
    }
    // The wait is what gives the spin its length: until it runs out, SetAttackState refuses to
    // leave the spin.
    case kStateSpin: _ec_attackWait = Rd(Word(kWordWait1Low), Word(kWordWait1High)); break;
    default: break;
  }
}

void CEc212::ExeThink() {
  if (_ec_attackWait > 0) --_ec_attackWait;
}

// ---- the turret ----

void CEc212::ExeHoudai() {
  if (_ec_stop) return;
  switch (_ec_attackState) {
    case kStateNone:
    case kStateAim: {
      // The target is relative to the body, like _ec_houdai, because the yaw limit is measured
      // from the tank's front.
      const s32 target = Wrap(static_cast<s64>(_ec_playerDirection.y) - _ob_rotation.y);
      s32 step = AngleCalculateDifference(target, _ec_houdai, _ec_houdaiRotSpeed);
      const s32 limit = Units(static_cast<f32>(Word(kWordYawLimit)));
      if (limit > 0) {
        // The turret never turns through the back: the long way round instead.
        if (step > 0) {
          // Example with a limit of 120 degrees, 21845 units: the turret is at 18000 and the
          // target at -18000. The short way is positive and leads through the back, so the step is
          // reversed and the turret comes round through the front.
          if (target < -limit || target < _ec_houdai) step = -step;
        } else if (target > limit || target > _ec_houdai) {
          step = -step;
        }
      }
      AddHoudaiAngle(step);
      break;
    }
    case kStateSweepUp:
    case kStateSweepDown: {
      const int dir = _ec_attackState == kStateSweepUp ? 1 : -1;
      if (_ec_sweepPhase < kSweepTop) {
        if (_ec_sweepPhase < Word(kWordSweepLength)) {
          // The phase and the turret advance by the same number of degrees. With a length of 30
          // and a step of 5, six frames wind up and the seventh jumps to the swing.
          _ec_sweepPhase += Word(kWordSweepStep);
          AddHoudaiAngle(dir * Units(static_cast<f32>(Word(kWordSweepStep))));
        } else {
          _ec_sweepPhase = kSweepTop;
          // The swing starts from where the wind-up really ended, which can fall short of the
          // planned angle if a wall or the limit refused some steps.
          _ec_sweepBase = _ec_houdai;
          SoundRequestEnemy(&_Ec212SoundData[kSoundSweep], this, 0);
        }
      } else {
        _ec_sweepPhase += Word(kWordSwingStep);
        const f32 s = std::sin(Radians(static_cast<f32>(dir * _ec_sweepPhase)));
        // The wanted angle is absolute, base plus sine times amplitude, and the turret is moved by
        // what is missing. For kStateSweepUp with an amplitude of 90, phase 270 gives a sine of -1
        // and so 90 degrees to the negative side of the base.
        const s32 want = _ec_sweepBase + static_cast<s32>(kUnitsPerDegree * s * static_cast<f32>(Word(kWordSwingAmplitude)));
        // A refused move ends the sweep at once by putting the phase at its end, so the turret
        // doesn't go on pushing against a wall or its limit.
        if (!AddHoudaiAngle(Wrap(static_cast<s64>(want) - _ec_houdai))) _ec_sweepPhase = kSweepEnd;
        if (_ec_attackState == kStateSweepDown) CheckHitToPlayer(kSweepPower, 0, nullptr, nullptr);
        CheckHitToAll(kSweepPower, 0, &_ob_position, GetObject());
      }
      if (_ec_sweepPhase >= kSweepEnd) SetAttackState(kStateNone);
      break;
    }
    case kStateSpin: AddHoudaiAngle(_ec_spinSpeed); break;
    default: break;
  }
}

// Gives the node the whole turret angle and not a step, which is why AddHoudaiAngle calls it even
// when the move was refused.
void CEc212::RotateTurretNode() {
  VdMatrix16* m = GetObject()->GetNodeCalculateMatrix(kTurretNode, 1, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_MULTIPLY);
  if (m) KdMatrixRotateY(*m, _ec_houdai);
}

// Turns the turret by d and returns 1 only if it moved. The new angle is tested against the walls
// before it is taken, and the wall flags stay set for the driving code.
int CEc212::AddHoudaiAngle(int d) {
  if (_ec_stop) return 0;
  const s32 target = Wrap(static_cast<s64>(_ec_houdai) + d);
  CheckHoudaiHitWall(target);
  int moved = 0;
  // A barrel hit refuses both directions. The rear corner at x -6 refuses positive turns and the
  // one at x +6 the others, so a turret touching with one rear corner can still turn away from the
  // wall.
  const bool refused = _ec_turretWall[0] || (d > 0 && _ec_turretWall[1]) || (d <= 0 && _ec_turretWall[2]);
  if (!refused) {
    _ec_prevHoudai = _ec_houdai;
    _ec_houdai = target;
    // The limit is only tested here, so a step that would cross it is dropped whole and not
    // shortened. With a limit of 21845, a turret at 21800 stays there when asked for 100 more.
    if (ClipHoudaiAngle(0)) {
      _ec_houdai = _ec_prevHoudai;
    } else {
      moved = 1;
    }
  }
  RotateTurretNode();
  return moved;
}

// Sets an absolute angle. Unlike AddHoudaiAngle it ignores _ec_stop, refuses on a hit by any of
// the three probes, and cuts an angle beyond the limit back to it.
void CEc212::SetHoudaiAngle(int a) {
  if (!CheckHoudaiHitWall(a)) {
    _ec_prevHoudai = _ec_houdai;
    _ec_houdai = Wrap(a);
    ClipHoudaiAngle(1);
  }
  RotateTurretNode();
}

// Returns 1 when the turret is outside its limit, and moves it back only if clip is set. A
// negative limit means free rotation, while zero leaves only the straight-ahead angle.
int CEc212::ClipHoudaiAngle(int clip) {
  const s32 limit = Units(static_cast<f32>(Word(kWordYawLimit)));
  if (limit < 0 || (_ec_houdai >= -limit && _ec_houdai <= limit)) return 0;
  if (clip) _ec_houdai = _ec_houdai < 0 ? -limit : limit;
  return 1;
}

int CEc212::CheckHoudaiHitWall(int a) {
  const KdPoint t = TurretLocal();
  alignas(16) f32 m[16];
  TurretFrame(m, a);
  // The barrel, then the rear corners at x -6 and x +6.
  const KdVector probes[3] = {
      {t.x + _ec_muzzle[0], t.y + _ec_muzzle[1], t.z + kBarrelAhead + _ec_muzzle[2], 1.0f},
      {t.x - trs_org_vec.x, t.y + _ec_muzzle[1], t.z - trs_org_vec.z, 1.0f},
      {t.x + trs_org_vec.x, t.y + _ec_muzzle[1], t.z - trs_org_vec.z, 1.0f},
  };
  int any = 0;
  // The loop runs on after a hit, because AddHoudaiAngle needs to know which of the probes touched
  // and not just that one did.
  for (int i = 0; i < 3; ++i) {
    KdVector world;
    KdVector probe = probes[i];
    epApplyMatrix(&world, m, &probe);
    const KdVector along{world.x - _ec_turretPosition.x, world.y - _ec_turretPosition.y,
                         world.z - _ec_turretPosition.z, 0.0f};
    SColGround g;
    g.Init();
    _ec_turretWall[i] = scolGetWall(&g, &along, &_ec_turretPosition) ? 1 : 0;
    any |= _ec_turretWall[i];
  }
  return any;
}

// ---- the body ----

void CEc212::MapThinking() {
  if (!_ec_enableMove) return;
  KdPoint from = _ob_position;
  // The wall test starts above the tank's origin, which keeps the probe clear of the ground the
  // tank stands on.
  from.y += kProbeRise;
  for (int i = 0; i < 2; ++i) {
    KdVector v;
    MatrixApplyVector(&v, &_ob_rotation, &vDir[i]);
    SColGround g;
    g.Init();
    _ec_wall[i] = scolGetWall(&g, &v, &from) ? 1 : 0;
  }
  for (int i = 0; i < 2; ++i) {
    KdVector v;
    MatrixApplyVector(&v, &_ob_rotation, &org_p[i]);
    const KdPoint at{_ob_position.x + v.x, _ob_position.y + v.y, _ob_position.z + v.z, 1.0f};
    KdPoint under;
    SColGround g;
    g.Init();
    // Ground lower than the tank is a drop; no ground at all under the probe is one too, so that
    // the tank never drives off an edge into nothing.
    _ec_ground[i] = scolGetUnder2(&under, &at, nullptr, &g) && _ob_position.y <= under.y ? 1 : 0;
  }
}

void CEc212::TurnToTarget(int instant) {
  if (_ec_stop || !_ec_enableTurn) return;
  // The turret is carried round by the body, so turning the body while the turret touches a wall
  // could push it further in.
  if (_ec_turretWall[0] || _ec_turretWall[1] || _ec_turretWall[2]) return;
  CEnemyBase::TurnToTarget(instant);
}

// Turns the body, picks the driving direction and sets the velocity. It returns the signed speed,
// negative for reversing, which ExeCatapiraState needs to run the belts the right way.
f32 CEc212::ExeMoveAndTurn() {
  if (_ec_stop) return 0.0f;
  const f32 leash = Fword(kWordLeash);
  // A leash of zero or less means no leash. The velocity is cleared explicitly, or the tank would
  // keep the one from the last frame.
  if (leash > 0.0f && _ec_playerDistance > leash) {
    SetVel(0.0f, 0.0f, 0.0f);
    _ob_velocity = KdVector{0.0f, 0.0f, 0.0f, 0.0f};
    return 0.0f;
  }
  // Must be stored before the turn, since ExeCatapiraState finds this frame's turn by comparing it
  // with the yaw afterwards.
  _ec_prevYaw = _ob_rotation.y;
  TurnToTarget(0);
  if (!_ec_enableMove) return 0.0f;
  const s32 a = std::abs(GetRotationToPlayerDiff()->y);
  // A player in the front half, less than 16384 units or 90 degrees off, is approached forwards
  // and one behind in reverse. _ec_escape turns this round, so the tank backs away from a player
  // in front.
  int dir = a < 16384 ? 1 : -1;
  if (_ec_escape) dir = -dir;
  const int side = dir > 0 ? 0 : 1;
  // Only the side the tank is heading for counts: a wall behind doesn't stop it from driving
  // forwards.
  const bool mapBlock = _ec_wall[side] == 1 || _ec_ground[side] == 0;
  const bool turret = _ec_turretWall[0] || _ec_turretWall[1] || _ec_turretWall[2];
  const bool blocked = mapBlock || turret;
  // Only turret contact can start the spin. If the way itself is free it is requested straight
  // away; if a wall or drop blocks it too, one frame in 121 does so.
  if (blocked && turret && (!mapBlock || Rd(0, kSpinChance) == 0)) {
    _ec_spinSpeed = Rd(0, 1) == 0 ? kSpinSpeed : -kSpinSpeed;
    SetAttackState(kStateSpin);
  }
  // Fast when the player is nearly in line with the body, within 20 degrees of its front or its
  // back, and slow in between. An offset of 10000, about 55 degrees, is driven slowly.
  f32 speed = (a < kFastInside || a >= kFastBeyond) ? Fword(kWordFast) : Fword(kWordSlow);
  speed *= static_cast<f32>(dir);
  if (blocked) speed = 0.0f;
  KdVector v;
  uxRotateFloatZByAngleY(&v, speed, _ob_rotation.y);
  _ob_velocity = KdVector{v.x, v.y, v.z, 0.0f};
  return speed;
}

void CEc212::ExeCatapiraState(f32 speed) {
  if (!_ec_track[0] || !_ec_track[1] || _ec_stop || !_ec_enableMove) return;
  const s32 change = _ec_prevYaw - _ob_rotation.y;
  // A yaw change from -2 to 2 counts as no turn, which keeps tiny corrections from flickering the
  // belts. A turn outranks driving: going from yaw 100 to 110 gives -10 and so kTrackTurnNeg, even
  // at full speed.
  if (change < -2 || change >= 3) {
    _ec_catapiraState = change < 0 ? kTrackTurnNeg : kTrackTurnPos;
  } else if (std::fabs(speed) < kStillSpeed) {
    _ec_catapiraState = kTrackStill;
  } else {
    _ec_catapiraState = speed > 0.0f ? kTrackForward : kTrackBackward;
  }
  ProcessCatapiraSound();
  const s32 step = Units(static_cast<f32>(Word(kWordWheelStep)));
  CCatapiraParts* m2 = _ec_track[kTrackModel2];
  CCatapiraParts* m3 = _ec_track[kTrackModel3];
  // By state: the model-2 track's and the model-3 track's state and wheel turn.
  struct Drive {
    int m2State, m2Sign, m3State, m3Sign;
  };
  static constexpr Drive kDrive[5] = {
      {kTrackStill, 0, kTrackStill, 0},
      {kTrackForward, 1, kTrackForward, 1},
      {kTrackBackward, -1, kTrackBackward, -1},
      {kTrackBackward, -1, kTrackForward, 1},
      {kTrackForward, 1, kTrackBackward, -1},
  };
  // The rows stand in the order of the kTrack values. In both turning rows the belts run in
  // opposite directions, so the tank appears to pivot.
  const Drive& d = kDrive[_ec_catapiraState];
  m2->SetChatapiraState(d.m2State);
  m3->SetChatapiraState(d.m3State);
  if (d.m2Sign) m2->AddSharinAng(d.m2Sign * step);
  if (d.m3Sign) m3->AddSharinAng(d.m3Sign * step);
  // The belts scroll after their states have been set, so they show this frame's motion.
  m2->Main();
  m3->Main();
}

void CEc212::ProcessCatapiraSound() {
  if (_ec_catapiraState == kTrackStill) {
    StopCatapiraSound();
    return;
  }
  // Two conditions space out the requests: enough frames since the last one, and below that a
  // distance of twice the fast speed. A tank that turns on the spot therefore doesn't pass the
  // second.
  if (_ec_frameCount - _ec_soundFrame <= _ec_soundGap) return;
  if (VectorToLength(&_ob_position, &_ec_soundPosition) < kTrackSoundGapFactor * Fword(kWordFast)) return;
  _ec_soundFrame = _ec_frameCount;
  _ec_soundPosition = _ob_position;
  // Requested only while no handle is held, so one tank has at most one track sound. The frame and
  // position above are renewed even when the sound is still playing.
  if (_tb_sound[0].handle == TARGET_SOUND_NONE) SoundRequestEnemy(&_tb_sound[0], _tb_distance, 1);
}

void CEc212::StopCatapiraSound() {
  // The handle is cleared only when the stop succeeded; otherwise it stays, and the next call
  // tries again.
  if (_tb_sound[0].handle != TARGET_SOUND_NONE && SoundPlayStopEnemy(&_tb_sound[0])) _tb_sound[0].handle = TARGET_SOUND_NONE;
}

// ---- firing ----

void CEc212::CheckBullet() {
  // The count is rebuilt from the slots at each call, so shells that ended on their own drop out
  // without having to report it.
  _ec_tamaCount = 0;
  for (int i = 0; i < EC212_SHOT_SLOTS; ++i) {
    if (!_ec_shot[i]) continue;
    // The pointer is only compared: the shell may have ended.
    TlTask* t = Search(_ec_shotId[i], nullptr);
    if (t == static_cast<TlTask*>(_ec_shot[i])) {
      ++_ec_tamaCount;
    } else if (!t) {
      // Pointer and id are cleared together because GetFreeShotIdx takes a slot only when both are
      // empty.
      _ec_shot[i] = nullptr;
      _ec_shotId[i] = 0;
    } else {
      KdLogPrint("Bullet Error!\n");
    }
  }
}

int CEc212::GetFreeShotIdx() {
  // The refresh comes first so that slots of ended shells can be handed out again. The result is
  // -1 when all are in use.
  CheckBullet();
  for (int i = 0; i < EC212_SHOT_SLOTS; ++i) {
    if (!_ec_shot[i] && _ec_shotId[i] == 0) return i;
  }
  return -1;
}

int CEc212::CheckEnableShotFire() {
  if (_ec_attackState != kStateAim || _ec_stop || _ec_dead) return 0;
  // The slot search must stay in front of the count test, as it brings _ec_tamaCount up to date.
  if (GetFreeShotIdx() < 0 || _ec_tamaCount > _ec_tamaExistMax) return 0;
  // A range below 1 has no multiples but frame 0.
  const s32 range = _ec_tamaShotTimeRange;
  if (range > 0 ? _ec_frameCount % range != 0 : _ec_frameCount != 0) return 0;
  // A negative cone switches the angle test off. A cone of 5 lets the charge start with the player
  // up to 910 units to either side of the barrel.
  const s32 cone = Word(kWordFireCone);
  return cone < 0 || std::abs(_ec_playerOffset.y) <= Units(static_cast<f32>(cone));
}

// Starts the charge and its effect only; the shell itself is made by CheckShotFire when the delay
// has run down.
void CEc212::ExeShotFire() {
  if (_ec_stop || _ec_dead || _ec_shotDelay > 0 || _ec_recoilCount >= 1) return;
  if (_ec_attackState == kStateSweepUp || _ec_attackState == kStateSweepDown) return;
  _ec_shotDelay = kChargeFrames;
  _ec_fireEffect = RequestEffect(this, kEffectCharge);
}

void CEc212::CheckShotFire() {
  // A delay of -1 means that no charge is running. Main calls this right after ExeShotFire, so a
  // delay of 93 already drops to 92 on its first frame and the shell leaves 92 frames after the
  // start.
  if (_ec_stop || _ec_dead || _ec_shotDelay == -1) return;
  if (_ec_shotDelay > 0) --_ec_shotDelay;
  if (_ec_shotDelay != 0) return;
  // Reset before anything can return, so a charge that finds no free slot also ends here and isn't
  // tried again on the next frame.
  _ec_shotDelay = -1;
  const KdPoint t = TurretLocal();
  alignas(16) f32 m[16];
  TurretFrame(m, _ec_houdai);
  KdVector muzzle{t.x + _ec_muzzle[0], t.y + _ec_muzzle[1], t.z + _ec_muzzle[2], 1.0f}, world;
  epApplyMatrix(&world, m, &muzzle);
  const KdPoint at{world.x, world.y, world.z, 1.0f};
  // Pitch and roll are zero, so the shell gets a level heading even if the tank stands on a slope.
  const KdRotation r{0, Wrap(static_cast<s64>(_ob_rotation.y) + _ec_houdai), 0};
  SoundRequestEnemy(&_Ec212SoundData[kSoundShot], this, 0);
  const int slot = GetFreeShotIdx();
  // Every slot taken since the charge began: the shell does not leave.
  if (slot < 0) return;
  auto* shell = new CEc212Shot(this, &at, &r, kShellSpeed * _ec_tamaSpeed, _ec_tamaLifeTime, slot);
  _ec_shot[slot] = shell;
  // The id is stored beside the pointer because the shell may end at any time; later code looks
  // the task up by id and doesn't follow the pointer blindly.
  _ec_shotId[slot] = shell->GetId();
  ++_ec_tamaCount;
  StartShotBack();
  camMngRequestSwingV(kFireShakeFrames, kFireShake, kShakeStep);
}

void CEc212::NoticeDeadToBullet() {
  for (int i = 0; i < EC212_SHOT_SLOTS; ++i) {
    if (!_ec_shot[i]) continue;
    // Only a shell still live under its own id is told; a vanished one frees its slot.
    TlTask* t = Search(_ec_shotId[i], nullptr);
    if (t == static_cast<TlTask*>(_ec_shot[i])) {
      _ec_shot[i]->ParentDead();
    } else if (!t) {
      _ec_shot[i] = nullptr;
      _ec_shotId[i] = 0;
    }
  }
}

void CEc212::StartShotBack() {
  _ec_recoilCount = kRecoilFrames;
  _ec_recoilAmplitude = kRecoilAmplitude;
  _ec_recoilPhase = 0;
  _ec_recoilStep = kRecoilStep;
  // The direction is fixed at the moment of firing, so the rocking keeps its line even if the
  // turret turns on meanwhile.
  _ec_recoilYaw = Wrap(_ec_houdai);
}

void CEc212::ExecuteShotBack() {
  if (_ec_stop || _ec_recoilCount < 1) return;
  // A rocking motion along the line of fire: 3640 units a frame is 20 degrees, so one swing takes
  // 18 of the 30 frames.
  const KdVector along{0.0f, 0.0f, _ec_recoilAmplitude * KdCos(_ec_recoilPhase), 0.0f};
  KdVector offset;
  uxRotateVectorByAngleY(&offset, &along, _ec_recoilYaw);
  VdObject3D* o = GetObject();
  if (VdMatrix16* m = o->GetNodeCalculateMatrix(kBodyNode, 1, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_MULTIPLY))
    KdMatrixTranslate(*m, &offset);
  if (VdMatrix16* m = o->GetNodeCalculateMatrix(kTurretNode, 1, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_MULTIPLY)) {
    KdMatrixTranslate(*m, &offset);
    KdMatrixRotateY(*m, _ec_houdai);
  }
  // Dividing by the frames left makes the fall even. From 0.4 with 30 left it loses 0.0133, from
  // 0.3867 with 29 left the same again, and the last frame brings it to zero.
  _ec_recoilAmplitude -= _ec_recoilAmplitude / static_cast<f32>(_ec_recoilCount);
  _ec_recoilPhase += _ec_recoilStep;
  if (--_ec_recoilCount == 0) _ec_recoilCount = -1;
}

// ---- damage and hits ----

int CEc212::CollisionCallDamage(SCollisionData* data) {
  // The tank's own sweep and shells are answered with no hit and never reach Damage. Other attacks
  // report back whatever Damage decided.
  if (IsMyAttack(data->attacker)) {
    data->Damage(this, 1, HIT_STATE_NONE);
    return 1;
  }
  const int answer = Damage(data->at, data->power);
  data->Damage(this, 1, static_cast<HitState>(answer));
  return 1;
}

int CEc212::CollisionCallHitObject(void*, unsigned int ownerType) { return ownerType != 2; }

void CEc212::_callFunctionHitEffect(SCollisionData* data) {
  const bool landed = data->hit == HIT_STATE_DAMAGE || data->hit == HIT_STATE_KILL;
  const bool sweeping = _ec_attackState == kStateSweepUp || _ec_attackState == kStateSweepDown;
  // Only a sweep that really hurt its victim shows the hit effect; a blocked hit or one from
  // another state shows none.
  if (!landed || !sweeping || !data->victim) return;
  KdPoint at;
  data->victim->GetHitPosition(&at);
  RequestEffectStay(this, kEffectSweepHit, &at, nullptr, nullptr);
}

void CEc212::_callFunctionDamageEffect(KdPoint*, SPowerData* power, AngleCross) {
  const u32 id = DamageEffectId(power->attribute, GetCharacterKind());
  CPlayer* player = GetStagePlayer();
  if (id == 0 || !player) return;
  KdPoint at;
  // The effect is placed at a point taken from the player; the hit point passed in isn't used.
  player->GetItemDrainPosition(&at);
  KdMatrixUnit(_ec_damageMatrix);
  KdMatrixTranslate(_ec_damageMatrix, &at);
  RequestEffectStay(id, _ec_damageMatrix);
}

// Tests the attack against the player and then the other enemies. For the enemies a null position
// or model is replaced by the tank's own, while the player's test receives the null as it is.
void CEc212::CheckHitToAll(int power, int link, KdPoint* at, VdObject3D* model) {
  CheckHitToPlayer(power, link, at, model);
  RequestCheckHitToEnemy(&_ob_position, &_ob_rotation, GetPowerData(power), GetCollisionAttackData(link),
                         at ? at : &_ob_position, this, model ? model : GetObject());
}

void CEc212::GetHitPosition(KdPoint* out) {
  CObjectBase::GetHitPosition(out);
  out->y += kHitRise;
}

void CEc212::DrawCallbackSameEnv() {
  for (CCatapiraParts* t : _ec_track) {
    if (t) t->Draw();
  }
}

void CEc212::StopFireEffect() { StopEffect0(&_ec_fireEffect); }

// ---- CEc212Animation ----

CEc212Animation::CEc212Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationBase(enemy, table), _ec_owner(static_cast<CEc212*>(enemy)) {}

SMotionData* CEc212Animation::_searchMotion(int id) {
  if (id == kNoMotion) {
    // The row is built on demand in a member and lives as long as the animation. Its loop flag
    // comes from _ec_stillLoop, which has to be set before the motion is requested.
    _ec_stillRow.Init();
    _ec_stillRow.id = kNoMotion;
    _ec_stillRow.loop = static_cast<u8>(_ec_stillLoop);
    return &_ec_stillRow;
  }
  SMotionData* row = CEnemyAnimationBase::_searchMotion(id);
  if (!_ec_wreck || id != _ec_owner->GetUseDeadMotionId()) return row;
  // The table row is copied before it is changed, so the wreck's model and texture affect only
  // this tank and not the table.
  _ec_wreckRow = *row;
  _ec_wreckRow.model = 1;
  _ec_wreckRow.texture = 1;
  _ec_wreckRow.loop = 0;
  return &_ec_wreckRow;
}

int CEc212Animation::IDLE(int, int) { return ANIM_RET_CONTINUE; }

int CEc212Animation::APPEAR(int message, int) {
  CEc212* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetConstantMaterialColorA(0.0f);
      // The tank appears as a thin, tall column and takes on its normal shape over the following
      // frames.
      e->GetScale()->Set(0.0f, 2.0f, 0.0f);
      if (e->GetAppearId() != 0) SoundRequestEnemy(110, e, 0);
      break;
    case ANIM_MSG_FRAME: {
      e->SetDraw(1);
      e->SetConstantMaterial(1);
      e->SetConstantMaterialAlpha(1);
      e->SetConstantMaterialRate(4);
      const f32 alpha = e->GetConstantMaterialColor()->a + 0.1f;
      e->SetConstantMaterialColorA(alpha);
      // In steps of 0.1 alpha goes up to 1 while the width grows from 0 to 1 and the height falls
      // from 2 to 1. Appear id 0 skips all this and is complete on its first frame.
      if (alpha <= 1.0f && e->GetAppearId() != 0) {
        KdScale* s = e->GetScale();
        s->x = std::min(s->x + 0.1f, 1.0f);
        s->z = std::min(s->z + 0.1f, 1.0f);
        s->y = std::max(s->y - 0.1f, 1.0f);
        return ANIM_RET_KEEP;
      }
      e->SetConstantMaterialColorA(1.0f);
      e->SetCollisionEnable(COL_DATA_ALL);
      e->GetScale()->Set(1.0f, 1.0f, 1.0f);
      e->SetConstantMaterial(0);
      return ANIM_RET_END;
    }
    case ANIM_MSG_LEAVE:
      e->SetActionStep(ENEMY_STEP_NORMAL);
      e->SetCollisionEnable(COL_DATA_ALL);
      e->SetLockOk(1);
      e->SetHitOk(1);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc212Animation::KNOCK_BACK(int message, int) {
  CEc212* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER: e->SetDamageOk(0); break;
    case ANIM_MSG_FRAME: {
      CPlayer* player = GetStagePlayer();
      // The tank stays held and can't be damaged until the player's animation is free to change.
      if (player && player->GetAnimation() && player->GetAnimation()->CheckChangeMotion()) {
        e->SetDamageOk(1);
        e->SetActionStep(ENEMY_STEP_NORMAL);
        RequestMotion(kNoMotion);
        return ANIM_RET_END;
      }
      break;
    }
    // Does the same restoring as the frame case, for when the state is left before the player is
    // free; otherwise the tank would stay immune to damage.
    case ANIM_MSG_LEAVE:
      e->SetDamageOk(1);
      e->SetActionStep(ENEMY_STEP_NORMAL);
      RequestMotion(kNoMotion);
      return ANIM_RET_REFUSE;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc212Animation::ESCAPE(int message, int) {
  CEc212* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetLockOk(0);
      e->SetHitOk(0);
      e->SetCollisionDisable(COL_DATA_ALL);
      break;
    case ANIM_MSG_FRAME: {
      e->SetStopFlg(1);
      e->SetConstantMaterial(1);
      e->SetConstantMaterialAlpha(1);
      e->SetConstantMaterialRate(4);
      KdScale* s = e->GetScale();
      // The reverse of APPEAR: the tank narrows and stretches as it fades. The alpha decides when
      // it ends, so the end of the motion is answered with KEEP.
      s->x = std::max(s->x - 0.1f, 0.0f);
      s->z = std::max(s->z - 0.1f, 0.0f);
      s->y += 0.1f;
      const f32 alpha = e->GetConstantMaterialColor()->a - 0.1f;
      if (alpha <= 0.0f) {
        e->SetConstantMaterialColorA(0.0f);
        return ANIM_RET_END;
      }
      e->SetConstantMaterialColorA(alpha);
      break;
    }
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE: e->Kill(); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// The three death states call this on every message, so neither movement nor a charge begun
// earlier can carry on during them.
void CEc212Animation::Dying() {
  _ec_owner->SetStopFlg(1);
  _ec_owner->SetShotDelayNone();
}

int CEc212Animation::DEAD_START(int message, int param) {
  CEc212* e = _ec_owner;
  Dying();
  e->SetCollisionEnableObject();
  if (message != ANIM_MSG_ENTER) return CEnemyAnimationBase::DEAD_START(message, param);
  e->SetDeadFlag();
  e->StopFireEffect();
  e->SetVel(0.0f, 0.0f, 0.0f);
  // The guard makes the colour change and the turn of the turret to the front happen once, even if
  // the state is entered again.
  if (!_ec_blackSet) {
    e->SetConstantMaterial(1);
    e->SetConstantMaterialColor(1.0f, 0.0f, 0.0f, 0.0f);
    e->SetHoudaiAngle(0);
    _ec_blackSet = 1;
  }
  // Cleared before the request, because _searchMotion copies it into the row. Without looping the
  // empty motion can end and let the death go on.
  _ec_stillLoop = 0;
  RequestMotion(kNoMotion);
  e->StopCatapiraSound();
  const u8 kind = e->GetAttackKilled();
  if (kind != 1 && kind != 2) {
    e->SetUseDeadMotionId(kDeadNone);
  } else {
    const s32 yaw = std::abs(e->GetRotationToPlayerDiff()->y);
    const s32 margin = Units(static_cast<f32>(e->PerformanceInt(4 * kWordSideKill)));
    // The player counts as being at the side when far enough from both front and back. A margin of
    // 45 degrees gives 8192 to 24576 units for kDeadSide; anything outside gets kDeadFront.
    e->SetUseDeadMotionId(yaw >= margin && yaw <= Units(180.0f) - margin ? kDeadSide : kDeadFront);
  }
  return ANIM_RET_CONTINUE;
}

int CEc212Animation::DEAD(int message, int param) {
  CEc212* e = _ec_owner;
  Dying();
  const int id = e->GetUseDeadMotionId();
  switch (message) {
    case ANIM_MSG_ENTER: {
      SoundRequestEnemy(134, e, 0);
      e->SetDeadFlag();
      e->SetCollisionDisable(COL_DATA_ALL);
      for (int s = 0; s < COL_DATA_NUM; ++s) {
        if (ColLinkData* l = e->GetCollisionLink(static_cast<_COL_DATA>(s))) l->flags &= ~COL_LINK_MOVING;
      }
      e->DeleteCatapira();
      RequestEffectStay(e, OB_CHARA_EFFECT_BASE + dead_eff[id >= 0 && id < 3 ? id : kDeadNone], e->GetPosition(),
                        e->GetRotation(), nullptr);
      SoundRequestEnemy(&_Ec212SoundData[kSoundWreck], e, 0);
      _ec_bomIndex = 0;
      _ec_boundIndex = 0;
      // Without a dying motion a timer of 70 frames sets the length of this state. Otherwise the
      // motion does, and _ec_wreck must be set before it is requested so that _searchMotion
      // returns the wreck row.
      if (id == kDeadNone) {
        e->SetWreckTimer(kWreckFrames);
      } else {
        e->SetWreckTimer(0);
        _ec_wreck = 1;
        RequestMotion(id);
      }
      break;
    }
    case ANIM_MSG_FRAME: {
      e->SetWreckTimer(e->GetWreckTimer() - 1);
      // This exit also protects the table below, which has no row for kDeadNone.
      if (id == kDeadNone) break;
      const f32 f = GetFrameMotion();
      // Explosions follow at motion frames 70, 80 and 90 after conversion. The index then rests on
      // the fourth entry, 100000, which keeps it inside the array and silent.
      if (f >= CalculateMotionFrame(dead_bom[_ec_bomIndex])) {
        SoundRequestEnemy(&_Ec212SoundData[kSoundWreck], e, 0);
        if (_ec_bomIndex < 3) ++_ec_bomIndex;
      }
      if (f >= dead_bound_snd[id][_ec_boundIndex]) {
        SoundRequestEnemy(&_Ec212SoundData[kSoundBounce], e, 0);
        if (_ec_boundIndex < 1) ++_ec_boundIndex;
      }
      break;
    }
    case ANIM_MSG_MOTION_END: return CEnemyAnimationBase::DEAD(message, param);
    case ANIM_MSG_LEAVE:
      e->NoticeDeadToBullet();
      // Leaving is refused until the timer has run out, which holds the tank here although its
      // empty motion has already ended.
      if (id == kDeadNone && e->GetWreckTimer() > 0) return ANIM_RET_KEEP;
      e->SetActionStep(ENEMY_STEP_DEAD_WAIT);
      // Looping is switched back on so that the fade in DEAD_WAIT isn't cut short by the end of
      // the empty motion.
      _ec_stillLoop = 1;
      RequestMotion(kNoMotion);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc212Animation::DEAD_WAIT(int message, int) {
  CEc212* e = _ec_owner;
  Dying();
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetDeadFlag();
      e->SetConstantMaterial(1);
      e->SetConstantMaterialAlpha(1);
      e->SetConstantMaterialRate(e->GetCharacterKind() == 3 ? 5 : 3);
      break;
    case ANIM_MSG_FRAME: {
      // Starting from an alpha of 1, the fade takes 34 frames: 33 steps leave 0.01 and the next
      // falls below zero.
      const f32 alpha = e->GetConstantMaterialColor()->a - 0.03f;
      if (alpha < 0.0f) {
        e->SetConstantMaterialColorA(0.0f);
        return ANIM_RET_END;
      }
      e->SetConstantMaterialColorA(alpha);
      break;
    }
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    // Hands over to Main, which creates the items and asks for removal when it sees this step.
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_KILLED); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- creator entry ----

TlTask* CreateEc212(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc212>(a); }
