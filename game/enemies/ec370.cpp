// The swift swordsman boss: its tuning copy, the route data and selection tables, the close-combat
// and high-speed decision loops, the after-image lock, damage and evasion, the step setters and
// route handling, its animation states and its exploding throwing star.
#include "game/enemies/ec370.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/enemies/enemy_shared.h"
#include "game/enemies/enemy_motion_frame.h"
#include "game/enemies/hairpiece.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_chunk.h"
#include "tl/tl_model_data.h"

// Runs the boss from two sides. CEc370 decides once per frame which action step comes next, in a
// close-combat or a high-speed loop, while CEc370Animation answers the messages of the current
// step with motions, effects, sounds and hit windows, and sets the step that follows. They share
// the owner's fields: attack and star counts, the evade and damage flags, and the route point.
// Taking damage switches the boss to high speed, and a roll or a lack of route data switches it
// back. Thrown stars are separate objects that fly, burst and remove themselves.
const s32 ec370_dash_attack_motion_tbl[EC370_DASH_ATTACKS] = {14, 15, 16, 17};
// DashAttackSet reads this table and its three neighbours with one index, the number of dash
// attacks already done, so a change of order in one has to be made in the others.
const u32 ec370_dash_attack_effect_local_tbl[EC370_DASH_ATTACKS] = {1000300, 1000310, 1000320, 1000330};
const s32 ec370_dash_attack_sound_local_tbl[EC370_DASH_ATTACKS] = {10, 11, 12, 13};
const s32 ec370_dash_attack_sound_voice_tbl[EC370_DASH_ATTACKS] = {21905, 21905, 21909, 21907};
// Indexed by game level together with sel_ext_no_tbl: level 2 takes its positions from data 16 and
// its selection lists from data 17.
const s16 pos_ext_no_tbl[4] = {12, 14, 16, 18};
const s16 sel_ext_no_tbl[4] = {13, 15, 17, 19};

namespace {

// The words of the tuning copy in the order they are kept.
constexpr s8 kTuneWords[EC370_TUNING_WORDS] = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 58,
                                               34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48,
                                               49, 55, 56, 57, 59, 50, 51, 52, 53, 54, 70, 71, 72, 73};
// Words kept converted from float to integer.
bool Converted(int word) { return word >= 55 && word <= 59; }

constexpr KdRotation correct_ang{16384, 0, 15905};
constexpr int kHairModel = 1;
constexpr int kHairNode = 22;
constexpr s16 kCallInSet = 2;
constexpr s16 kWithdrawSet = 3;
constexpr int kShakeStep = 16384;

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_ATTACK, COL_DATA_ATTACK0}, {5, COL_KIND_ATTACK, COL_DATA_ATTACK1},
    {6, COL_KIND_ATTACK, COL_DATA_ATTACK2}, {7, COL_KIND_ATTACK, COL_DATA_ATTACK3},
    {21, COL_KIND_ATTACK, COL_DATA_ATTACK4}, {10, COL_KIND_HIT, COL_DATA_WEAK},
    {11, COL_KIND_BODY, COL_DATA_BODY},
};

// Motions.
enum : int {
  // The step handlers compare these numbers with GetMotionId() to tell which phase of a step is
  // running, so two phases of one step must not share a motion.
  kMotionIdle = 0,
  kMotionSummon = 1,
  kMotionRun = 4,
  kMotionRunLeft = 7,
  kMotionRunRight = 8,
  kMotionJump = 10,
  kMotionLanding = 11,
  kMotionCharged = 18,
  kMotionIdleOther = 36,
  kMotionRace = 37,
  kMotionDashRight = 41,
  kMotionDashLeft = 42,
  kMotionDashBack = 43,
  kMotionDashFore = 44,
  kMotionSecondJump = 47,
  kMotionStarFirst = 50,
  kMotionStarSecond = 51,
  kMotionWhirl = 52,
  kMotionJumpAttack = 53,
  kMotionDrop = 56,
  kMotionWinPose = 57,
  kMotionTaunt = 58,
  kMotionCharging = 59,
};

enum : u32 {
  kEffectAppear = 1000020,
  kEffectDashFore = 1000030,
  kEffectDashRight = 1000031,
  kEffectDashLeft = 1000032,
  kEffectDashBack = 1000033,
  kEffectVanish = 1000040,
  kEffectAura = 1000090,
  kEffectStar = 1000340,
  kEffectStarFirst = 1000341,
  kEffectStarSecond = 1000342,
  kEffectStarBurst = 1000345,
  kEffectCharge = 1000350,
  kEffectCharged = 1000351,
  kEffectChargedHit = 1000352,
  kEffectWhirl = 1000360,
  kEffectJumpAttack = 1000370,
  kEffectDrop = 1000380,
  kEffectTaunt = 1000600,
  kEffectWin = 1000700,
};

enum : u32 {
  kVoiceWhirl = 1002050,
  kVoiceDead = 1002200,
  kVoiceKilled = 1002220,
  kVoiceAppear = 1002300,
  kVoiceWin = 1002410,
  kVoiceWinLow = 1002420,
  kVoiceTauntLow = 1002500,
  kVoiceTauntLowest = 1002510,
  kVoiceTaunt = 1002520,
  kVoiceSummon = 1002530,
};

// Two number spaces meet here. The kEnemy values go through EnemySound or RequestSound, the
// kTarget values through uxSoundRequestTarget, and they can't be exchanged. kTargetStep is a base
// to which the run sound's own number is added.
enum : int {
  kEnemyJump = 5,
  kEnemySecondJump = 6,
  kEnemyLanding = 7,
  kEnemyDash = 9,
  kEnemyDrop = 22,
  kEnemyCharge = 34,
  kEnemyCharged = 35,
  kEnemyWhirl = 37,
  kEnemyWhirlSwing = 38,
  kTargetStep = 21910,
  kTargetStar = 21906,
  kTargetDrop = 21908,
  kTargetJumpAttack = 21909,
};

void EnemySound(CEc370* e, int n) { SoundRequestEnemy(n, e, 0); }
void Voice(u32 id) { EnemyVoiceAdxRequest(id, 0); }
void Shake() { camMngRequestSwingV(6, 0.5f, kShakeStep); }

// A route chunk's body when it lies whole inside the package.
const u8* RouteBody(TlMultiModelData* data, s16 n, u32* size) {
  *size = 0;
  // The size is set to 0 before this, so a caller that gets null also gets no bytes to count.
  if (!data || n >= data->GetExtDataNum()) return nullptr;
  auto* chunk = static_cast<KdChunk*>(data->GetExtData(n));
  const u64 room = data->GetExtDataRoom(n);
  // The order matters: the room must hold a whole header before headsize and the extent are read
  // from it. The extent test then keeps the payload from running past the package.
  if (!chunk || room < KD_CHUNK_HEADER_SIZE || chunk->headsize < KD_CHUNK_HEADER_SIZE || chunk->Extent() > room)
    return nullptr;
  *size = chunk->size;
  return chunk->Payload();
}

int TurnToward(int yaw, int target, int step) {
  return EnemyWrapAngle(yaw + AngleCalculateDifference(target, yaw, step));
}

}  // namespace

// ---- CEc370 ----

CEc370::CEc370(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  SetAnimation(new CEc370Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
  SetDead(1, 0, 0);
  _ec_gauge = CreateBossGauge(this, GetLife(), 0);
  new CHairpiece(this, kHairModel, kHairNode, &correct_ang);
  // Copies the tuning words in kTuneWords order. Words 55 to 59 are floats in the source and are
  // stored truncated to integers; the rest keep their raw 32 bits, whichever type they hold, and
  // TuneInt or TuneFloat gives them back.
  for (int i = 0; i < EC370_TUNING_WORDS; ++i) {
    const int w = kTuneWords[i];
    const u32 offset = 4u * static_cast<u32>(w);
    _ec_tune[i] = Converted(w) ? static_cast<s32>(PerformanceFloat(offset)) : PerformanceInt(offset);
  }
  _ec_fullHp = GetLife();
  // Comes after the tuning loop but doesn't depend on it. The route pointers it sets stay null
  // when the chunks are absent or too short, and high speed then falls back to close combat.
  LoadRoutes(data);
}

// The aura and the attack effect are held by handle and are stopped here, so that they don't
// outlast the boss they were requested for.
CEc370::~CEc370() {
  StopEffect0(&_ec_auraEffect);
  StopEffect0(&_ec_attackEffect);
}

// Points straight into the package instead of copying, so the package must outlive the boss. A
// level outside 0 to 3 leaves the routes unset. A position is three floats, 12 bytes, and the
// division drops an incomplete tail: 130 bytes give 10 positions.
void CEc370::LoadRoutes(TlMultiModelData* data) {
  const int level = GetGameLevel();
  if (level < 0 || level > 3) return;
  u32 posSize = 0, selSize = 0;
  const u8* pos = RouteBody(data, pos_ext_no_tbl[level], &posSize);
  const u8* sel = RouteBody(data, sel_ext_no_tbl[level], &selSize);
  if (pos) {
    _ec_positions = reinterpret_cast<const f32*>(pos);
    _ec_posCount = static_cast<s32>(posSize / 12);
  }
  if (sel) {
    _ec_tables = reinterpret_cast<const s32*>(sel);
    _ec_selWords = static_cast<s32>(selSize / 4);
  }
  _ec_selCount = getNbSelectTable(_ec_tables, _ec_selWords);
}

// Looks the word up in the private copy and falls back to the performance table, where a word's
// byte offset is four times its number. The fallback does no float conversion, so a new float word
// to be read as an integer needs an entry in kTuneWords and in Converted.
s32 CEc370::TuneInt(int word) const {
  for (int i = 0; i < EC370_TUNING_WORDS; ++i) {
    if (kTuneWords[i] == word) return _ec_tune[i];
  }
  return PerformanceInt(4u * static_cast<u32>(word));
}

// Reinterprets the stored bits as a float instead of converting the number. It must not be used
// for words 55 to 59, whose copies are already integers; read those with TuneInt.
f32 CEc370::TuneFloat(int word) const {
  const s32 bits = TuneInt(word);
  f32 f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The selection data is a run of lists, each closed by a negative word, so counting the negative
// words counts the lists. The words 3, 5, -1, 2, -1 hold two lists.
int CEc370::getNbSelectTable(const s32* words, int count) {
  if (!words || count < 1) return 0;
  int n = 0;
  for (int i = 0; i < count; ++i) n += words[i] < 0 ? 1 : 0;
  return n;
}

// Returns the index of the first word of the given list, counted from 0, by skipping that many end
// words. In 3, 5, -1, 2, -1, list 1 starts at index 3. List 0, a list number too high and an end
// word with nothing after it all give index 0.
int CEc370::getSelectTableNo(const s32* words, int count, int list) {
  if (!words || count < 1 || list < 1) return 0;
  int ends = 0;
  for (int i = 0; i < count; ++i) {
    if (words[i] >= 0 || ++ends < list) continue;
    return i + 1 < count ? i + 1 : 0;
  }
  return 0;
}

// While the after-image lock is on, the aim stays at the point where the boss stood when the dash
// began, so the player's lock doesn't follow the hidden boss.
void CEc370::GetLockOnPosition(KdPoint* out) {
  if (!out) return;
  if (_ec_afterimageLock) {
    *out = _ec_afterimagePosition;
  } else {
    GetHitPosition(out);
  }
}

int CEc370::Damage(KdPoint* at, SPowerData* power) {
  // Life has to be read before the base call, which applies the damage; the difference afterwards
  // is what this hit cost.
  const s32 hp = GetLife();
  const int answer = CEnemyBase::Damage(at, power);
  if (answer == HIT_STATE_DAMAGE) {
    _ec_damaged = 1;
    _ec_damageSum += std::max(hp - GetLife(), 0);
    // The sum is cleared when the roll succeeds, not when the threshold is reached. With a
    // threshold of 100, hits of 60 and 50 give 110 and a roll; if it fails, the next damaging hit
    // rolls again. A boss being knocked away keeps its sum for later.
    if (_ec_damageSum >= TuneInt(59) && GetActionStep() != ENEMY_STEP_KNOCK_FLY && Rd2(TuneInt(58))) {
      _ec_damageSum = 0;
      _ec_evade = 1;
    }
  }
  return answer;
}

void CEc370::_callFunctionDamageDeadEffect(KdPoint* at, SPowerData* power, AngleCross cross) {
  CEnemyBase::_callFunctionDamageDeadEffect(at, power, cross);
  Voice(GetBeKilled() ? kVoiceKilled : kVoiceDead);
}

// ---- decision tests ----

int CEc370::IsNear() { return GetDistanceToPlayer() <= PerformanceFloat(4 * 14); }

// A negative word 46 switches summoning off. Otherwise the counter, which Main raises each frame
// and SetInvokeStep clears, must reach that word before the roll is made.
int CEc370::IsToInvoke() { return TuneInt(46) >= 0 && _ec_summonCounter >= TuneInt(46) && Rd2(TuneInt(27)); }

int CEc370::IsToJumpAttack() {
  CPlayer* p = GetStagePlayer();
  return p && p->GetJustJump() && IsNear() && Rd2(TuneInt(35));
}

// True when the player is at most word 53 above the boss, and also when the player is below it,
// since the height difference is signed.
int CEc370::IsToJumpCancelAttack() {
  CPlayer* p = GetStagePlayer();
  return p && p->GetPosition()->y - GetPosition()->y <= TuneFloat(53);
}

// Answers a slash that starts this frame, when it is close enough and the boss lies within word 71
// of the player's facing on either side. The roll stands last, so it is made once the other tests
// have passed.
int CEc370::IsToAvoid() {
  CPlayer* p = GetStagePlayer();
  return p && p->GetJustSlash() && GetDistanceToPlayer() <= PerformanceFloat(4 * 13) &&
         std::abs(GetRotationFromPlayerDiff()->y) <= TuneInt(71) && Rd2(TuneInt(32));
}

int CEc370::IsToStealthDashTogether() {
  CPlayer* p = GetStagePlayer();
  return p && p->GetJustDash() && IsNear() && Rd2(TuneInt(34));
}

// Adds the velocity and the motion's own movement to the position, so the reach and route tests
// look one frame ahead and react before the boss overshoots.
void CEc370::NextPosition(KdPoint* out) {
  const KdPoint* at = GetPosition();
  const KdVector* v = GetVelocity();
  const KdVector* m = GetMotionMoved();
  *out = KdPoint{at->x + v->x + m->x, at->y + v->y + m->y, at->z + v->z + m->z, 1.0f};
}

int CEc370::IsDistanceToDashAttack() {
  CPlayer* p = GetStagePlayer();
  if (!p) return 0;
  KdPoint next;
  NextPosition(&next);
  return GetDistance(&next, p->GetPosition()) <= TuneFloat(52);
}

// Casts a line from the hit position, the given distance along the yaw, with forward being +z.
// Callers add 16384 for a quarter turn to one side, subtract it for the other, and add 32768 to
// look behind.
int CEc370::IsWall(f32 distance, int yaw) {
  KdPoint from;
  GetHitPosition(&from);
  const KdVector ahead{0.0f, 0.0f, distance, 0.0f};
  KdVector v;
  uxRotateVectorByAngleY(&v, &ahead, yaw);
  KdPoint hit;
  return scolGetPlane(&hit, nullptr, &v, &from) ? 1 : 0;
}

// The dot product of the route direction and the way still to go turns zero or negative once the
// next position crosses the plane through the point. Heading 10 along x to a point at x = 10, a
// next x of 11 gives 10 * (10 - 11) = -10, so it is passed. Missing the point sideways therefore
// still counts, and a start exactly on it passes at once.
int CEc370::IsPassed() {
  KdPoint next;
  NextPosition(&next);
  const KdVector& d = _ec_routeDirection;
  const f32 dot = d.x * (_ec_routePoint.x - next.x) + d.y * (_ec_routePoint.y - next.y) + d.z * (_ec_routePoint.z - next.z);
  return dot <= 0.0f;
}

int CEc370::DecideNbShuriken() { return Rd(TuneInt(48), TuneInt(49)); }

// Words 29 to 31 are weights out of 100 that are added up, and what they leave over goes to four
// attacks. With 40, 30 and 20 the limits are 40, 70 and 90, so a roll of 65 gives two attacks and
// 95 gives four.
int CEc370::DecideNbDashAttack() {
  const int r = Rd(1, 100);
  const int one = TuneInt(29), two = one + TuneInt(30), three = two + TuneInt(31);
  if (r <= one) return 1;
  if (r <= two) return 2;
  if (r <= three) return 3;
  return 4;
}

void CEc370::TurnToPlayerDuringAttack(int snap) {
  const int bearing = GetRotationToPlayer()->y;
  KdRotation* r = GetRotation();
  r->y = snap ? bearing : TurnToward(r->y, bearing, TuneInt(70));
}

// The height is left out, so the boss turns its heading and doesn't pitch toward points above or
// below. With snap it faces the point at once, otherwise it turns by a step taken from word 12.
void CEc370::TurnToPointDuringHighSpeedMove(int snap) {
  const KdVector toward{_ec_routePoint.x - GetPosition()->x, 0.0f, _ec_routePoint.z - GetPosition()->z, 0.0f};
  KdRotation dir;
  VectorToRotation(&dir, &toward);
  KdRotation* r = GetRotation();
  r->y = snap ? dir.y : TurnToward(r->y, dir.y, PerformanceInt(4 * 12));
}

// ---- step setters ----

void CEc370::SetTauntStep() {
  _ec_tauntCounter = 0;
  SetActionStep(ENEMY_STEP_TAUNT);
}

// Clearing the counter here starts a new wait, so a summon has to build up to word 46 again.
// SetTauntStep does the same for the taunt and word 47.
void CEc370::SetInvokeStep() {
  _ec_summonCounter = 0;
  SetActionStep(ENEMY_STEP_MAKE_CHILD);
}

void CEc370::SetShurikenStep() {
  _ec_starsThrown = 0;
  _ec_stars = DecideNbShuriken();
  SetActionStep(EnemyActionStep{ENEMY_STEP_ATTACK00 + 3});
}

// 0 asks for a random number of attacks; other values are clamped to the range of the attack
// tables. Both counters must be set before the step starts, since ATTACK00 picks its motion by the
// number done.
void CEc370::SetDashAttackStep(int n) {
  n = n == 0 ? DecideNbDashAttack() : std::clamp(n, 1, EC370_DASH_ATTACKS);
  _ec_dashAttacks = n;
  _ec_dashAttacksDone = 0;
  SetActionStep(ENEMY_STEP_ATTACK00);
}

// Answers the player's dash by its motion. With the player locked on, motion 17 is met with a
// forward dash, 15 and 16 with a side dash, the rest with an evasion. A missing player or
// animation gives motion -1, which ends in the evasion when locked and in the forward dash when
// not.
void CEc370::SetDashTogetherStep() {
  CPlayer* p = GetStagePlayer();
  const int motion = p && p->GetAnimation() ? p->GetAnimation()->GetMotionId() : -1;
  if (CheckLockedFromPlayer()) {
    if (motion == 17) {
      SetActionStep(ENEMY_STEP_DASH);
    } else if (motion == 15 || motion == 16) {
      SetActionStep(ENEMY_STEP_RUNR);
    } else {
      SetActionStep(ENEMY_STEP_AVOID);
    }
    return;
  }
  const bool facing = GetRotationFromPlayerDiff()->y <= TuneInt(73);
  SetActionStep(facing && (motion == 18 || motion == 14) ? ENEMY_STEP_AVOID : ENEMY_STEP_DASH);
}

// In high speed the boss goes to IDLE2, which waits for word 43 before the next decision, whereas
// NORMAL in that mode decides at once. This gives a pause after attacks.
void CEc370::SetActionStepAfterAttack() { SetActionStep(_ec_highSpeed ? ENEMY_STEP_IDLE2 : ENEMY_STEP_NORMAL); }

int CEc370::SetHighSpeedMoveStep() {
  if (!HighSpeedMoveSet()) return 0;
  SetActionStep(ENEMY_STEP_RUN2);
  return 1;
}

// ---- routes ----

int CEc370::IsProperHighSpeedMoveData() const {
  return _ec_positions && _ec_tables && _ec_posCount > 0 && _ec_selWords > 0;
}

int CEc370::IsProperPositionNo(int n) const { return n >= 0 && n < _ec_posCount; }

int CEc370::HighSpeedMoveSet() {
  if (!IsProperHighSpeedMoveData()) return 0;
  // The last list number is the count less one because both ends of the roll can be drawn. A
  // chosen list begins with its first position number, which HighSpeedMovePositionSet then loads.
  _ec_routeCursor = getSelectTableNo(_ec_tables, _ec_selWords, Rd(0, _ec_selCount - 1));
  return HighSpeedMovePositionSet();
}

int CEc370::HighSpeedMoveSetNext() {
  ++_ec_routeCursor;
  return HighSpeedMovePositionSet();
}

// Loads the point under the cursor and fixes the direction to it from where the boss stands now;
// IsPassed relies on that direction staying unchanged on the way. The negative word that closes a
// list fails the position test, so the 0 returned here is also how a route ends.
int CEc370::HighSpeedMovePositionSet() {
  if (!IsProperHighSpeedMoveData() || _ec_routeCursor < 0 || _ec_routeCursor >= _ec_selWords) return 0;
  const s32 n = _ec_tables[_ec_routeCursor];
  if (!IsProperPositionNo(n)) return 0;
  const f32* p = _ec_positions + 3 * n;
  _ec_routePoint = KdPoint{p[0], p[1], p[2], 1.0f};
  const KdPoint* at = GetPosition();
  _ec_routeDirection = KdVector{p[0] - at->x, p[1] - at->y, p[2] - at->z, 0.0f};
  return 1;
}

// ---- after-image lock ----

void CEc370::AfterimageLockSet(u32 handle) {
  _ec_afterimageLock = 1;
  GetHitPosition(&_ec_afterimagePosition);
  _ec_afterimageEffect = handle;
}

void CEc370::AfterimageLockEnd() {
  _ec_afterimageEffect = 0;
  _ec_afterimageLock = 0;
}

// The flag marks a release that AfterimageLock takes back on its next call, so the lock is refused
// for about one frame.
void CEc370::SetTmpLockOff(int off) {
  _ec_lockReleased = off;
  SetLockOk(!off);
}

// The order matters: clearing the temporary release also allows the lock again, so the refusal
// must come after it. With the flag cleared, AfterimageLock won't undo the refusal on the next
// frame. When turned back on during a temporary release, it leaves the lock off and lets
// AfterimageLock restore it.
void CEc370::SetPermLockOff(int off) {
  if (off) {
    SetTmpLockOff(0);
    SetLockOk(0);
  } else if (!_ec_lockReleased) {
    SetLockOk(1);
  }
}

// First takes back the release of the previous frame. The image then keeps the lock while the
// player stays locked and the dash effect lives; once either ends, the lock is dropped for a
// moment and the aim position returns to the boss itself.
void CEc370::AfterimageLock() {
  if (_ec_lockReleased) SetTmpLockOff(0);
  if (!_ec_afterimageLock) return;
  if (CheckLockedFromPlayer() && CheckEffectLives(_ec_afterimageEffect)) return;
  AfterimageLockEnd();
  SetTmpLockOff(1);
}

// ---- the star ----

void CEc370::ThrowShuriken(int firstHand) {
  const f32 speed = TuneFloat(54);
  CPlayer* player = GetStagePlayer();
  // A star without speed (or a speed word that is no number) would need an endless flight: none is
  // thrown.
  if (!(speed > 0.0f) || !player) return;
  // The star's power comes from the motion playing now, so the throwing motion must be requested
  // before this call, as ATTACK03 does. Without a motion row the power is -1.
  const SMotionData* row = GetAnimation() ? GetAnimation()->GetMotion() : nullptr;
  const int power = row ? row->power : -1;
  KdPoint start;
  GetNodeConverted(&start, TuneInt(firstHand ? 55 : 56));
  KdPoint aim;
  player->GetHitPosition(&aim);
  const KdVector v{aim.x - start.x, aim.y - start.y, aim.z - start.z, 0.0f};
  // At least one step: a life of 0 never runs out, and the star would never burst. A speed so small
  // that the flight outlasts every count flies for the longest count.
  const f32 steps = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) / speed;
  // The life is the number of steps to the player's present position, with the fraction cut off:
  // 100 units at speed 8 are 12.5 steps and give 12. The limit is the largest float below 2 to the
  // 31st, so the cast can't overflow.
  const int life = steps < 2147483520.0f ? std::max(1, static_cast<int>(steps)) : INT32_MAX;
  KdRotation dir;
  VectorToRotation(&dir, &v);
  new CEc370Shuriken(this, &start, &dir, speed, life, TuneInt(57), 8, 9, power);
}

// ---- per frame ----

void CEc370::Main() {
  CEnemyBase::Main();
  if (_ec_gauge) _ec_gauge->SetBossHP(GetLife());
  ++_ec_summonCounter;
  ++_ec_tauntCounter;
  AfterimageLock();
  // Set in Damage and cleared when AVOID starts. Until then hits are refused every frame, so the
  // boss can't be struck again while the evasion is waiting for its step.
  if (_ec_evade) SetHitOk(0);
  // The flag is consumed after the base Main. ATTACK01 and ATTACK02 test it on leaving to tell an
  // attack broken by damage from one that ended normally, so it must not be cleared earlier.
  if (_ec_damaged) {
    _ec_damaged = 0;
    _ec_highSpeed = 1;
  }
  if (_ec_highSpeed) {
    MainHighSpeedMode();
  } else {
    MainCloseCombatMode();
  }
  if (GetActionStep() == ENEMY_STEP_KILLED) SetActionStep(ENEMY_STEP_REMOVE);
  // Tested after the decision loops so that it sees the step they leave behind. The aura and the
  // after-image lock are dropped here, and the withdraw set is requested, as the boss begins to
  // die.
  if (GetActionStep() == ENEMY_STEP_DEAD_START) {
    StopEffect0(&_ec_auraEffect);
    AfterimageLockEnd();
    RequestEnesetCheckInWithdraw(kWithdrawSet);
  }
}

// Returns 1 once a step has been chosen. The win pose and the answers to the player's jump, slash
// and dash come before the limit and can interrupt at once; taunt, summon and the rolled attacks
// wait for it. A 0 can mean too early or that no roll succeeded.
int CEc370::MainCloseCombatModeCommon(int limit) {
  CPlayer* p = GetStagePlayer();
  if (p && p->CheckDeadStart()) {
    SetActionStep(ENEMY_STEP_WINPOSE);
    return 1;
  }
  if (IsToJumpAttack()) {
    SetActionStep(ENEMY_STEP_JUMP_ATTACK00);
    return 1;
  }
  if (IsToAvoid()) {
    SetActionStep(ENEMY_STEP_AVOID);
    return 1;
  }
  if (IsToStealthDashTogether()) {
    SetDashTogetherStep();
    return 1;
  }
  if (GetActionStepCount() < limit) return 0;
  if (_ec_tauntCounter >= TuneInt(47)) {
    SetTauntStep();
    return 1;
  }
  if (IsToInvoke()) {
    SetInvokeStep();
    return 1;
  }
  if (IsNear()) {
    if (Rd2(TuneInt(28))) {
      SetDashAttackStep(0);
      return 1;
    }
    if (Rd2(TuneInt(22))) {
      SetActionStep(ENEMY_STEP_RUNR);
      return 1;
    }
    return 0;
  }
  if (Rd2(TuneInt(39))) {
    SetShurikenStep();
    return 1;
  }
  if (Rd2(TuneInt(26))) {
    SetActionStep(ENEMY_STEP_DASH);
    return 1;
  }
  if (Rd2(TuneInt(25))) {
    SetActionStep(ENEMY_STEP_RUNR);
    return 1;
  }
  return 0;
}

void CEc370::MainCloseCombatMode() {
  switch (GetActionStep()) {
    case ENEMY_STEP_NORMAL:
    case ENEMY_STEP_IDLE2:
      // The count is tested again because a 0 doesn't tell the two cases apart. Resetting it after
      // a failed round spaces the rolls: with word 43 at 30, the next round comes 30 frames later
      // instead of on the next frame.
      if (!MainCloseCombatModeCommon(TuneInt(43)) && GetActionStepCount() >= TuneInt(43)) {
        _em_stepCount = 0;
        if (Rd2(TuneInt(IsNear() ? 21 : 24))) SetActionStep(ENEMY_STEP_RUN);
      }
      break;
    case ENEMY_STEP_RUN:
      if (!MainCloseCombatModeCommon(TuneInt(44)) && GetActionStepCount() >= TuneInt(44)) {
        _em_stepCount = 0;
        if (Rd2(TuneInt(20))) SetActionStep(ENEMY_STEP_NORMAL);
        if (CheckRangeState(1)) SetActionStep(ENEMY_STEP_NORMAL);
      }
      break;
    default: break;
  }
}

// Holds what must not wait for the pause of IDLE2: the win pose, and the evasion earned through
// damage.
int CEc370::SetHighSpeedModeNextStepForEveryTime() {
  CPlayer* p = GetStagePlayer();
  if (p && p->CheckDeadStart()) {
    SetActionStep(ENEMY_STEP_WINPOSE);
    return 1;
  }
  if (_ec_evade) {
    SetActionStep(ENEMY_STEP_AVOID);
    return 1;
  }
  return 0;
}

void CEc370::SetHighSpeedModeNextStep() {
  if (_ec_tauntCounter >= TuneInt(47)) {
    SetTauntStep();
  } else if (IsToInvoke()) {
    SetInvokeStep();
  } else if (IsNear()) {
    if (Rd2(TuneInt(41))) {
      // Leaving high speed changes no step, so the close-combat loop takes over from the present
      // idle step on the next frame.
      _ec_highSpeed = 0;
    } else if (Rd2(TuneInt(36))) {
      SetActionStep(EnemyActionStep{ENEMY_STEP_ATTACK00 + 1});
    } else if (Rd2(TuneInt(37))) {
      SetActionStep(EnemyActionStep{ENEMY_STEP_JUMP_ATTACK00 + 1});
    } else if (Rd2(TuneInt(38))) {
      SetActionStep(EnemyActionStep{ENEMY_STEP_ATTACK00 + 2});
    }
  } else if (Rd2(TuneInt(42))) {
    _ec_highSpeed = 0;
  } else if (Rd2(TuneInt(40))) {
    SetShurikenStep();
  }
  // If the rolls above left the boss idle in high speed, it starts a route. Without usable route
  // data that fails and the mode is switched off, which keeps the boss from idling here for good.
  const EnemyActionStep s = GetActionStep();
  if (_ec_highSpeed && (s == ENEMY_STEP_NORMAL || s == ENEMY_STEP_IDLE2) && !SetHighSpeedMoveStep()) _ec_highSpeed = 0;
}

void CEc370::MainHighSpeedMode() {
  switch (GetActionStep()) {
    case ENEMY_STEP_NORMAL:
      if (!SetHighSpeedModeNextStepForEveryTime()) SetHighSpeedModeNextStep();
      break;
    case ENEMY_STEP_IDLE2:
      if (!SetHighSpeedModeNextStepForEveryTime() && GetActionStepCount() >= TuneInt(43)) SetHighSpeedModeNextStep();
      break;
    // A route in progress is left for the win pose alone; a waiting evasion is taken up once the
    // route has ended and the step is NORMAL again.
    case ENEMY_STEP_RUN2: {
      CPlayer* p = GetStagePlayer();
      if (p && p->CheckDeadStart()) SetActionStep(ENEMY_STEP_WINPOSE);
      break;
    }
    default: break;
  }
}

// ---- CEc370Animation ----

CEc370Animation::CEc370Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationBase(enemy, table), _ec_owner(static_cast<CEc370*>(enemy)) {}

void CEc370Animation::SoundRequestRun(int, int n) { uxSoundRequestTarget(kTargetStep + n, _ec_owner); }

// Common start of the dashes: the boss is hidden and can't be hit until DashEnd, so a step that
// calls this must reach DashEnd on each way out. The effect is requested before the lock is
// handled because its handle times the after-image.
void CEc370Animation::DashSet(int motion, u32 effect) {
  CEc370* e = _ec_owner;
  RequestMotion(motion);
  const u32 handle = RequestEffectStay(e, effect, e->GetPosition(), e->GetRotation(), nullptr, 0);
  RequestEffect(e, kEffectVanish, 0);
  EnemySound(e, kEnemyDash);
  e->SetDraw(0);
  e->SetHitOk(0);
  // An image that already holds the lock is kept, so a second dash doesn't move the lock position.
  // Otherwise a locked player is left aiming at a new image, and an unlocked one can't lock on
  // until the dash ends.
  if (e->GetAfterimageLock()) return;
  if (e->CheckLockedFromPlayer()) {
    e->AfterimageLockSet(handle);
  } else {
    e->SetPermLockOff(1);
  }
}

void CEc370Animation::DashSetFore() { DashSet(kMotionDashFore, kEffectDashFore); }
void CEc370Animation::DashSetBack() { DashSet(kMotionDashBack, kEffectDashBack); }

void CEc370Animation::DashSetLR() {
  const int m = DashLRMotionDecision();
  DashSet(m, m == kMotionDashLeft ? kEffectDashLeft : kEffectDashRight);
}

// The side comes from the sign of the player's angle to the boss, and a wall within word 51 on
// that side turns the dash to the other. The other side isn't tested, so with walls on both it is
// still chosen.
int CEc370Animation::DashLRMotionDecision() {
  CEc370* e = _ec_owner;
  const int yaw = e->GetRotation()->y;
  const f32 d = e->TuneFloat(51);
  if (e->GetRotationFromPlayerDiff()->y <= 0) return e->IsWall(d, yaw + 16384) ? kMotionDashRight : kMotionDashLeft;
  return e->IsWall(d, yaw - 16384) ? kMotionDashLeft : kMotionDashRight;
}

// Half the time it runs straight. Otherwise it prefers a side by the sign of the player's angle,
// tries the other if a wall is near, and runs straight when both are blocked.
int CEc370Animation::RunMotionDecision() {
  CEc370* e = _ec_owner;
  if (Rd2(50)) return kMotionRun;
  const int yaw = e->GetRotation()->y;
  const f32 d = e->TuneFloat(51);
  const bool plusFree = !e->IsWall(d, yaw + 16384);
  if (e->GetRotationFromPlayerDiff()->y < 0) {
    if (plusFree) return kMotionRunRight;
    return !e->IsWall(d, yaw - 16384) ? kMotionRunLeft : kMotionRun;
  }
  if (!e->IsWall(d, yaw - 16384)) return kMotionRunLeft;
  return plusFree ? kMotionRunRight : kMotionRun;
}

void CEc370Animation::DashEnd() {
  CEc370* e = _ec_owner;
  e->SetDraw(1);
  e->SetHitOk(1);
  e->SetPermLockOff(0);
}

void CEc370Animation::DashAttackSet() {
  CEc370* e = _ec_owner;
  const int i = std::clamp(e->_ec_dashAttacksDone, 0, EC370_DASH_ATTACKS - 1);
  RequestMotion(ec370_dash_attack_motion_tbl[i]);
  RequestEffect(e, ec370_dash_attack_effect_local_tbl[i], 0);
  EnemySound(e, ec370_dash_attack_sound_local_tbl[i]);
  uxSoundRequestTarget(ec370_dash_attack_sound_voice_tbl[i], e);
}

void CEc370Animation::JumpAttackSet() {
  RequestMotion(kMotionJumpAttack);
  RequestEffect(_ec_owner, kEffectJumpAttack, 0);
  uxSoundRequestTarget(kTargetJumpAttack, _ec_owner);
}

void CEc370Animation::JumpAttackDashSet() {
  _ec_owner->SetGravity(0);
  _ec_owner->GetVelocity()->y = 0.0f;
  DashSetFore();
}

void CEc370Animation::JumpAttackDashEnd() {
  _ec_owner->SetGravity(1);
  DashEnd();
}

void CEc370Animation::JumpDashCancelAttackSet() {
  JumpAttackDashEnd();
  JumpAttackSet();
}

// The window is open after mark a and up to and including mark b, so two windows that share a mark
// don't overlap. A negative slot takes the attack shape named by the motion row.
void CEc370Animation::_window(int a, int b, int slot) {
  const f32 f = GetFrameMotion();
  if (f <= GetMotionDataFrame(a) || f > GetMotionDataFrame(b)) return;
  const SMotionData* row = GetMotion();
  _ec_owner->CheckHitToPlayer(row->power, slot < 0 ? row->attack : slot, nullptr, nullptr);
}

int CEc370Animation::IDLE(int message, int) {
  if (message == ANIM_MSG_ENTER) RequestMotion(Rd2(50) ? kMotionIdle : kMotionIdleOther);
  return ANIM_RET_CONTINUE;
}

int CEc370Animation::IDLE2(int message, int param) { return IDLE(message, param); }

int CEc370Animation::RUN(int message, int param) {
  CEc370* e = _ec_owner;
  const int answer = CEnemyAnimationBase::RUN(message, param);
  if (message == ANIM_MSG_ENTER) RequestMotion(RunMotionDecision());
  if (message == ANIM_MSG_FRAME && e->GetActionStep() == ENEMY_STEP_RUN) {
    const SColGroundState* g = e->GetGroundState();
    // The ground state shows contact in front or at the sides. Only the sideways runs give up on
    // it; a straight run goes on.
    const bool touched = g->ground[SColGroundState::FRONT].found || g->ground[SColGroundState::SIDE_A].found ||
                         g->ground[SColGroundState::SIDE_B].found;
    const int m = GetMotionId();
    if (touched && (m == kMotionRunLeft || m == kMotionRunRight)) e->SetActionStep(ENEMY_STEP_NORMAL);
  }
  return answer;
}

int CEc370Animation::RUN2(int message, int) {
  CEc370* e = _ec_owner;
  if (message == ANIM_MSG_ENTER) {
    StartRun();
    RequestMotion(kMotionRace);
  }
  if (message == ANIM_MSG_FRAME) {
    ProcessRun();
    e->TurnToPointDuringHighSpeedMove(0);
    // The next point is loaded when the present one is passed, and the end of the list returns the
    // boss to NORMAL, where the high-speed loop decides again.
    if (e->IsPassed() && !e->HighSpeedMoveSetNext()) e->SetActionStep(ENEMY_STEP_NORMAL);
  }
  return ANIM_RET_CONTINUE;
}

int CEc370Animation::RUNR(int message, int) {
  CEc370* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->TurnToPlayer(1);
      DashSetLR();
      break;
    // Facing the player on each frame bends the side dash around the player instead of letting it
    // run off in a straight line.
    case ANIM_MSG_FRAME: e->TurnToPlayer(1); break;
    case ANIM_MSG_LEAVE: DashEnd(); break;
    case ANIM_MSG_MOTION_END: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc370Animation::DASH(int message, int) {
  CEc370* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->TurnToPlayer(1);
      DashSetFore();
      break;
    case ANIM_MSG_FRAME:
      if (e->IsDistanceToDashAttack()) e->SetActionStep(ENEMY_STEP_NORMAL);
      break;
    case ANIM_MSG_LEAVE: DashEnd(); break;
    case ANIM_MSG_MOTION_END: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc370Animation::AVOID(int message, int) {
  CEc370* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->TurnToPlayer(1);
      // Dashes back when the boss is within word 72 of the player's facing and there is room
      // behind, otherwise to a side. The evade flag is cleared below, after which Main stops
      // refusing hits and DashEnd can allow them again.
      if (std::abs(e->GetRotationFromPlayerDiff()->y) > e->TuneInt(72) ||
          e->IsWall(e->TuneFloat(51), e->GetRotation()->y + 32768)) {
        DashSetLR();
      } else {
        DashSetBack();
      }
      e->_ec_evade = 0;
      break;
    case ANIM_MSG_FRAME: e->TurnToPlayer(1); break;
    case ANIM_MSG_LEAVE: DashEnd(); break;
    case ANIM_MSG_MOTION_END:
      // A side dash may lead straight into a single dash attack. A backward one returns to NORMAL.
      if (GetMotionId() != kMotionDashBack && Rd2(e->TuneInt(33))) {
        e->SetDashAttackStep(1);
      } else {
        e->SetActionStep(ENEMY_STEP_NORMAL);
      }
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc370Animation::LANDING(int message, int) {
  CEc370* e = _ec_owner;
  if (message == ANIM_MSG_ENTER) {
    RequestMotion(kMotionLanding);
    EnemySound(e, kEnemyLanding);
  }
  // The flag is set by the two jump attacks, so a landing that follows one of them picks the step
  // for the current mode. Other landings are left as they are.
  if (message == ANIM_MSG_LEAVE && e->_ec_landingPending) {
    e->_ec_landingPending = 0;
    e->SetActionStepAfterAttack();
  }
  return ANIM_RET_CONTINUE;
}

int CEc370Animation::APPEAR(int message, int param) {
  CEc370* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      if (e->_ec_appeared) break;
      e->_ec_appeared = 1;
      CEnemyAnimationBase::APPEAR(message, param);
      e->_ec_attackHit = 0;
      RequestEffect(e, kEffectAppear, 0);
      Voice(kVoiceAppear);
      break;
    case ANIM_MSG_FRAME: return CEnemyAnimationBase::APPEAR(message, param);
    case ANIM_MSG_LEAVE:
      // The aura waits for mark 1 and the collision for mark 0, counted in step frames. The
      // message is passed to the base only once both are done, so the handler copes with LEAVE
      // coming more than once.
      if (!_ec_appearAura && e->GetActionStepCount() >= GetMotionDataFrame(1)) {
        e->_ec_auraEffect = RequestEffect(e, kEffectAura, 0);
        _ec_appearAura = 1;
      }
      if (!_ec_appearCollision && e->GetActionStepCount() >= GetMotionDataFrame(0)) {
        e->SetCollisionEnable(COL_DATA_ALL);
        _ec_appearCollision = 1;
      }
      if (_ec_appearAura && _ec_appearCollision) return CEnemyAnimationBase::APPEAR(message, param);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc370Animation::ATTACK00(int message, int) {
  CEc370* e = _ec_owner;
  // Read before the switch, so it tells which phase the message found: the closing dash or an
  // attack. Neither phase has a step of its own.
  const bool closing = GetMotionId() == kMotionDashFore;
  switch (message) {
    case ANIM_MSG_ENTER:
      if (closing || e->IsDistanceToDashAttack()) {
        DashAttackSet();
      } else {
        e->TurnToPlayer(1);
        DashSetFore();
      }
      break;
    case ANIM_MSG_FRAME:
      if (closing) {
        if (e->IsDistanceToDashAttack()) {
          // The dash must be ended by hand here. After DashAttackSet the motion is no longer the
          // dash, so LEAVE wouldn't show the boss or allow hits again.
          DashEnd();
          DashAttackSet();
        }
      } else {
        e->TurnToPlayerDuringAttack(0);
        _window(0, 1);
      }
      break;
    case ANIM_MSG_LEAVE:
      if (closing) DashEnd();
      break;
    case ANIM_MSG_MOTION_END:
      // The count goes up before the comparison and also picks the next motion. With three
      // attacks, the motions are 14, 15 and 16 for counts 0, 1 and 2, and the step changes when
      // the count reaches 3.
      if (!closing && ++e->_ec_dashAttacksDone >= e->GetDashAttacks()) e->SetActionStepAfterAttack();
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc370Animation::ATTACK01(int message, int) {
  CEc370* e = _ec_owner;
  const int m = GetMotionId();
  switch (message) {
    case ANIM_MSG_ENTER:
      e->TurnToPlayer(1);
      if (m != kMotionCharging) {
        RequestMotion(kMotionCharging);
        e->_ec_attackEffect = RequestEffect(e, kEffectCharge, 0);
        e->RequestSound(kEnemyCharge, 0);
        // ENTER is handled in two phases. The first starts the charge; a later one, arriving while
        // the charging motion is on, releases the attack once the charge effect has run out. Until
        // then it does nothing but turn to the player.
        e->_ec_attackHit = 0;
      } else if (!CheckEffectLives(e->_ec_attackEffect)) {
        RequestMotion(kMotionCharged);
        e->_ec_attackEffect = RequestEffect(e, kEffectCharged, 0);
        EnemySound(e, kEnemyCharged);
      }
      break;
    case ANIM_MSG_FRAME:
      // The hit test runs on each charged frame, while the flag limits the hit effect to one per
      // attack.
      if (m == kMotionCharged && e->CheckHitToPlayer(nullptr, nullptr) && !e->_ec_attackHit) {
        e->_ec_attackHit = 1;
        CPlayer* p = GetStagePlayer();
        if (p) {
          KdPoint at;
          p->GetHitPosition(&at);
          RequestEffectStay(e, kEffectChargedHit, &at, p->GetRotation(), nullptr, 0);
        }
      }
      break;
    case ANIM_MSG_LEAVE:
      if (m == kMotionCharging && !CheckEffectLives(e->_ec_attackEffect)) e->StopSound(0);
      if (m == kMotionCharged) e->_ec_attackHit = 0;
      // An attack broken by damage drops its effect and sound here; otherwise both would go on
      // without the attack.
      if (e->_ec_damaged) {
        if (CheckEffectLives(e->_ec_attackEffect)) StopEffect0(&e->_ec_attackEffect);
        if (e->GetSoundNowPlay(0)) e->StopSound(0);
        e->_ec_attackHit = 0;
      }
      break;
    case ANIM_MSG_MOTION_END:
      if (m == kMotionCharged) e->SetActionStepAfterAttack();
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc370Animation::ATTACK02(int message, int) {
  CEc370* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      if (GetMotionId() == kMotionWhirl) break;
      RequestMotion(kMotionWhirl);
      e->_ec_attackEffect = RequestEffectStay(e, kEffectWhirl, e->GetPosition(), e->GetRotation(), nullptr, 0);
      EnemySound(e, kEnemyWhirl);
      Voice(kVoiceWhirl);
      e->_ec_swingDone = 0;
      break;
    case ANIM_MSG_FRAME:
      // The swing sound, the shake and the refusal of hits start once, at mark 2. The boss stays
      // unhittable until the step is really left.
      if (!e->_ec_swingDone && ReachedMark(2)) {
        EnemySound(e, kEnemyWhirlSwing);
        Shake();
        e->_ec_swingDone = 1;
        e->SetHitOk(0);
      }
      // The two windows follow each other with different shapes. With marks 2, 0 and 1 at 10, 20
      // and 30, frames 11 to 20 use attack shape 4 and frames 21 to 30 the shape of the motion
      // row.
      _window(2, 0, COL_DATA_ATTACK4);
      _window(0, 1);
      break;
    case ANIM_MSG_LEAVE:
      // A LEAVE while the step is still this attack is a repeat of the motion, so the refusal of
      // hits and the swing flag must survive it. MOTION_END lets the motion repeat in this way
      // until the step count has reached mark 1.
      if (e->GetActionStep() == EnemyActionStep{ENEMY_STEP_ATTACK00 + 2}) break;
      if (e->_ec_damaged && CheckEffectLives(e->_ec_attackEffect)) StopEffect0(&e->_ec_attackEffect);
      e->SetHitOk(1);
      e->_ec_swingDone = 0;
      break;
    case ANIM_MSG_MOTION_END:
      if (e->GetActionStepCount() >= GetMotionDataFrame(1)) e->SetActionStepAfterAttack();
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc370Animation::ATTACK03(int message, int) {
  CEc370* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      e->TurnToPlayer(1);
      // The hands alternate by the number thrown: stars 0 and 2 use the first motion and word 55's
      // node, star 1 the second motion and word 56's.
      const bool first = e->_ec_starsThrown % 2 == 0;
      RequestMotion(first ? kMotionStarFirst : kMotionStarSecond);
      RequestEffect(e, first ? kEffectStarFirst : kEffectStarSecond, 0);
      e->ThrowShuriken(first ? 1 : 0);
      uxSoundRequestTarget(kTargetStar, e);
      break;
    }
    case ANIM_MSG_MOTION_END:
      if (++e->_ec_starsThrown >= e->GetStars()) e->SetActionStepAfterAttack();
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc370Animation::JUMP_ATTACK00(int message, int) {
  CEc370* e = _ec_owner;
  const int m = GetMotionId();
  switch (message) {
    case ANIM_MSG_ENTER:
      // The jump starts only when none of this attack's motions is playing, so a repeated ENTER in
      // the air doesn't jump again. If the forward dash ran out before coming into reach, the
      // attack is made from there.
      if (m != kMotionJump && m != kMotionDashFore && m != kMotionJumpAttack) {
        RequestMotion(kMotionJump);
        e->TurnToPlayer(1);
        EnemySound(e, kEnemyJump);
        e->_ec_jumped = 0;
        e->_ec_landingPending = 1;
      } else if (m == kMotionDashFore) {
        JumpAttackSet();
      }
      break;
    case ANIM_MSG_FRAME:
      if (m == kMotionJumpAttack) {
        e->TurnToPlayerDuringAttack(0);
        _window(0, 1);
      } else if (m == kMotionDashFore) {
        CPlayer* p = GetStagePlayer();
        if (e->IsDistanceToDashAttack()) {
          // Clears the climb given by the dash, so that the attack doesn't carry it on once
          // gravity is back.
          e->GetVelocity()->y = 0.0f;
          JumpDashCancelAttackSet();
        } else if (p) {
          // The dash's height follows the player: the rise over the frames the distance takes.
          const KdPoint* b = e->GetPosition();
          const KdPoint* q = p->GetPosition();
          const f32 dx = q->x - b->x, dz = q->z - b->z;
          const KdVector* mv = e->GetMotionMoved();
          const f32 step = std::sqrt(mv->x * mv->x + mv->z * mv->z);
          const f32 distance = std::sqrt(dx * dx + dz * dz);
          // A player 6 higher and 30 away, with a motion that moves 3 per frame, gives 10 frames
          // and a rise of 0.6 per frame. Without horizontal movement or distance there is nothing
          // to divide by, and the old speed stays.
          if (step > 0.0f && distance > 0.0f) e->GetVelocity()->y = (q->y - b->y) / (distance / step);
        }
      } else if (m == kMotionJump) {
        if (ReachedMark(0) && !e->_ec_jumped) {
          e->GetVelocity()->y = e->TuneFloat(50);
          e->_ec_jumped = 1;
        } else if (GetFrameMotion() > GetMotionDataFrame(0)) {
          // After the takeoff mark the attack can follow directly if the player is in reach and
          // not too high. Otherwise the boss waits for the top of the jump, where the vertical
          // speed is no longer positive, and dashes from there without gravity.
          if (e->IsToJumpCancelAttack() && e->IsDistanceToDashAttack()) {
            JumpCancelAttackSet();
          } else if (e->GetVelocity()->y <= 0.0f) {
            JumpAttackDashSet();
          }
        }
      }
      break;
    case ANIM_MSG_LEAVE:
      if (m == kMotionDashFore) JumpAttackDashEnd();
      break;
    case ANIM_MSG_MOTION_END:
      // If the motion ends in the air, the step stays as it is, and landing is tested again at the
      // next end.
      if (m == kMotionJumpAttack && e->CheckLand()) e->SetActionStep(ENEMY_STEP_LANDING);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc370Animation::JUMP_ATTACK01(int message, int) {
  CEc370* e = _ec_owner;
  const int m = GetMotionId();
  switch (message) {
    case ANIM_MSG_ENTER:
      if (m != kMotionJump && m != kMotionSecondJump && m != kMotionDrop) {
        RequestMotion(kMotionJump);
        EnemySound(e, kEnemyJump);
        e->_ec_jumped = 0;
        e->_ec_landingPending = 1;
      }
      break;
    case ANIM_MSG_FRAME:
      if (m == kMotionDrop) {
        _window(0, 1);
      } else if (m == kMotionSecondJump) {
        // At the top of the second jump the drop begins. Gravity is switched off for it, so LEAVE
        // and MOTION_END both have to switch it on again.
        if (e->GetVelocity()->y <= 0.0f) {
          RequestMotion(kMotionDrop);
          RequestEffect(e, kEffectDrop, 0);
          EnemySound(e, kEnemyDrop);
          uxSoundRequestTarget(kTargetDrop, e);
          Shake();
          e->SetGravity(0);
        }
      } else if (m == kMotionJump) {
        if (GetFrameMotion() <= GetMotionDataFrame(0) && !e->_ec_jumped) {
          e->GetVelocity()->y = e->TuneFloat(50);
          e->_ec_jumped = 1;
        } else if (GetFrameMotion() > GetMotionDataFrame(0) && e->GetVelocity()->y <= 0.0f) {
          RequestMotion(kMotionSecondJump);
          EnemySound(e, kEnemySecondJump);
          e->GetVelocity()->y = e->TuneFloat(50);
        }
      }
      break;
    case ANIM_MSG_LEAVE: e->SetGravity(1); break;
    case ANIM_MSG_MOTION_END:
      e->SetGravity(1);
      if (m == kMotionDrop && e->CheckLand()) e->SetActionStep(ENEMY_STEP_LANDING);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc370Animation::MAKE_CHILD(int message, int) {
  CEc370* e = _ec_owner;
  if (message == ANIM_MSG_ENTER) {
    RequestMotion(kMotionSummon);
    RequestEnesetCheckIn(kCallInSet, static_cast<s16>(e->TuneInt(45)));
    Voice(kVoiceSummon);
  }
  if (message == ANIM_MSG_MOTION_END) e->SetActionStep(ENEMY_STEP_NORMAL);
  return ANIM_RET_CONTINUE;
}

int CEc370Animation::TAUNT(int message, int) {
  CEc370* e = _ec_owner;
  if (message == ANIM_MSG_ENTER) {
    const s32 hp = e->GetLife(), full = e->GetFullHitPoints();
    // With 300 full life, the normal voice is used from 100 up, the low one from 30 to 99 and the
    // lowest below 30. The divisions are in whole numbers.
    Voice(hp >= full / 3 ? kVoiceTaunt : (hp < full / 10 ? kVoiceTauntLowest : kVoiceTauntLow));
    RequestMotion(kMotionTaunt);
    RequestEffect(e, kEffectTaunt, 0);
  }
  if (message == ANIM_MSG_FRAME) e->TurnToPlayer(0);
  if (message == ANIM_MSG_MOTION_END) e->SetActionStep(ENEMY_STEP_NORMAL);
  return ANIM_RET_CONTINUE;
}

int CEc370Animation::WINPOSE(int message, int) {
  CEc370* e = _ec_owner;
  // The flag keeps the voice, motion and effect from starting again when ENTER is repeated. The
  // end marker is cleared here and set on LEAVE, which tells when the pose has been shown.
  if (message == ANIM_MSG_ENTER && !e->_ec_winPoseDone) {
    e->_ec_winPoseDone = 1;
    e->SetEndWinAction(0);
    Voice(e->GetLife() < e->GetFullHitPoints() / 3 ? kVoiceWinLow : kVoiceWin);
    RequestMotion(kMotionWinPose);
    RequestEffect(e, kEffectWin, 0);
  }
  if (message == ANIM_MSG_FRAME) e->TurnToPlayer(0);
  if (message == ANIM_MSG_LEAVE && !e->CheckEndWinAction()) e->SetEndWinAction(1);
  return ANIM_RET_CONTINUE;
}

// ---- CEc370Shuriken ----

CEc370Shuriken::CEc370Shuriken(CEnemyBase* owner, const KdPoint* at, const KdRotation* rotation, f32 speed, int life,
                               int burst, int flightShape, int burstShape, int power)
    : CEnemyBulletBase(owner, at, rotation, speed, life, flightShape, power), _es_burst(burst) {
  // The flight shape goes to the base and the burst shape is added afterwards, which is why
  // _callCheckHit uses index 0 in flight and 1 in the burst. A shape number outside the package
  // adds no burst shape.
  TlMultiModelData* data = owner->GetData();
  if (data && burstShape >= 0 && burstShape < data->GetExtDataNum())
    CreateCollision(data->GetExtData(static_cast<s16>(burstShape)), COL_KIND_ATTACK, COL_DATA_ATTACK1);
  _es_effect = RequestEffect(this, kEffectStar, 0);
}

CEc370Shuriken::~CEc370Shuriken() { StopEffect0(&_es_effect); }

// When the flight has run out, the star stops and shows its burst once, then counts frames before
// it may be removed. With a burst of 3, the end flag is set on the third frame after the one that
// starts it.
void CEc370Shuriken::Main() {
  CEnemyBulletBase::Main();
  if (!_eb_expired) return;
  if (!_es_burstStarted) {
    _es_burstStarted = 1;
    SetVel(0.0f, 0.0f, 0.0f);
    MakeBombEffect();
  } else if (++_es_burstCounter >= _es_burst) {
    _es_burstEnded = 1;
  }
}

void CEc370Shuriken::_callCheckHit() {
  ColLinkData* link = GetCollisionAttackData(_eb_expired ? 1 : 0);
  RequestCheckHitToPlayer(&_ob_position, &_ob_rotation, &_eb_power, link, &_ob_position, this, GetObject());
}

// A star that hits an object or the map is removed without the burst phase; one that reaches the
// end of its flight stays until the burst has been counted out.
void CEc370Shuriken::_callKillOrder() {
  if (_es_burstEnded || _eb_objectHit || _eb_mapHit) Kill();
}

void CEc370Shuriken::_callObjectAndCollisionHit() { MakeBombEffect(); }

// The effect is requested at the star's place and angle as one that stays there, and isn't kept by
// handle, so the destructor, which stops only the flight effect, leaves it to play out.
void CEc370Shuriken::MakeBombEffect() {
  RequestEffectStay(this, kEffectStarBurst, &_ob_position, &_ob_rotation, nullptr, 0);
  Shake();
}

// ---- creator entry ----

TlTask* CreateEc370(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc370>(a); }
