// The sword boss CEc450: construction over its package tables, the frame's bookkeeping (gauge,
// facing, calls of switch 2, win and taunt timers), the counter check, the weighted attack choice,
// the guard windows of its motions and the helpers its animation states call.
#include "game/enemies/ec450.h"

#include <cmath>
#include <cstring>

#include "enemy_create.h"
#include "game/enemies/enemy_reaction.h"
#include "game/enemies/enemy_shared.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_chunk.h"
#include "tl/tl_model_data.h"

// Decides frame by frame what a boss enemy does, and carries out the hits, guards and effects its
// motions need. Main refreshes what is known about the player, then lets the counter check pick an
// action id, which SetActStep turns into an action step; the fall check and the win pose come
// later and so override it. The animation object built in the constructor copies the current
// motion and frame into the boss, and Damage looks these up in the defence table to set the guard.
// Weight and defence tables are read through bounds checks, and a row that does not fit gives no
// attack or no guard.
std::array<SSoundData, EC450_SOUND_NUM> _Ec450SoundData = {{
    {22600, 127, 0, 0, 0}, {22601, 127, 0, 0, 0}, {22602, 127, 0, 0, 0}, {22603, 127, 0, 0, 0},
    {22604, 127, 0, 0, 0}, {22605, 127, 0, 0, 0}, {22606, 127, 0, 0, 0}, {22607, 127, 0, 0, 0},
    {22608, 127, 0, 0, 0}, {22609, 127, 0, 0, 0}, {22610, 127, 0, 0, 0}, {22611, 127, 0, 0, 0},
    {22612, 127, 0, 0, 0}, {22613, 127, 0, 0, 0},
}};

namespace {

// Byte offsets of the class words in the performance record.
enum : u32 {
  kAvoidJustSlash = 80,
  kAvoidJustShot = 84,
  kSwingGuardBreak = 88,
  kRun2NowSlash = 92,
  kAvoidNowSlash = 96,
  kAttackNowSlash = 100,
  kSwingSlash = 104,
  kAttackShot = 108,
  kSwingJustGuardBreak = 112,
  kSwingDashEnd = 116,
  kLeapJump = 120,
  kSwingLanding = 124,
  kCrowdLimit = 136,
  kTauntDelay = 140,
  kCallInterval = 144,
  kCallLifeLoss = 148,
};

// Action steps of the action ids 0 to 15.
constexpr EnemyActionStep kActionSteps[] = {
    ENEMY_STEP_ATTACK00, ENEMY_STEP_ATTACK00, EnemyActionStep{16}, EnemyActionStep{16},
    EnemyActionStep{15}, EnemyActionStep{17}, ENEMY_STEP_NORMAL,   ENEMY_STEP_RUN,
    ENEMY_STEP_RUN2,     ENEMY_STEP_IDLE2,    ENEMY_STEP_AVOID,    ENEMY_STEP_AVOID,
    ENEMY_STEP_JUMP,     ENEMY_STEP_LANDING,  ENEMY_STEP_JUMP2,    ENEMY_STEP_LOST,
};
// Taken from the table itself, so the range check in SetActStep follows when a row is added. The
// row index is the action id, so the order of rows must not change.
constexpr int kActionIds = sizeof kActionSteps / sizeof kActionSteps[0];

// Character effects and their attack-effect slots.
struct EffectSlot {
  u32 id;
  int slot;
};
// 1000330 and 1000340 share slot 3, so requesting one stops the other if it still lives, and
// stopping by either id clears the slot.
constexpr EffectSlot kEffectSlots[] = {
    {1000300, 0}, {1000310, 1}, {1000320, 2}, {1000330, 3}, {1000340, 3}, {1000090, 4},
};
constexpr u32 kNoEffect = 0xFFFFFFFFu;

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_ATTACK, COL_DATA_ATTACK0}, {5, COL_KIND_ATTACK, COL_DATA_ATTACK1},
    {6, COL_KIND_ATTACK, COL_DATA_ATTACK2}, {7, COL_KIND_ATTACK, COL_DATA_ATTACK3},
    {8, COL_KIND_HIT, COL_DATA_WEAK},       {9, COL_KIND_BODY, COL_DATA_BODY},
};

constexpr s16 kShortChunk = 11, kMiddleChunk = 12, kDefenceChunk = 13;
constexpr int kShortEntries = 4, kMiddleEntries = 3;
// One guard window is three f32 words: guard bits, first frame, last frame. A motion has two
// windows in a row.
constexpr u32 kDefenceRowBytes = 12;
constexpr int kDifficulties = 4;
constexpr f32 kFallLimit = -50.0f;
constexpr s16 kCallSwitch = 2, kWithdrawSwitch = 3;
constexpr s8 kVoiceTrack = 2;

// Copies the bytes rather than casting the pointer, because a chunk payload need not be aligned
// for s32.
s32 ReadS32(const u8* p) {
  s32 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

// ---- construction ----

CEc450::TableChunk CEc450::ReadTable(TlMultiModelData* data, s16 chunk) {
  // A missing chunk would read as chunk 0: only chunks the package has count.
  if (!data || chunk >= data->GetExtDataNum()) return {};
  // The table keeps a pointer to the payload and does not copy it, so the package has to stay
  // loaded as long as the boss reads its tables.
  auto* c = static_cast<KdChunk*>(data->GetExtData(chunk));
  if (!c) return {};
  return {c->Payload(), c->size};
}

CEc450::CEc450(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  SetAnimation(new CEc450Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
  SetKnockFly(0);
  SetDead(1, 0, 0);
  peculiarity = EnemyRecordSection(this, EPF_BASE_SIZE);
  tauntDelay = PerformanceInt(kTauntDelay);
  callTimer = PerformanceInt(kCallInterval);
  arenaCentre.Set(PerformanceFloat(200), PerformanceFloat(204), PerformanceFloat(208), 1.0f);
  attackEffects.fill(kNoEffect);
  // Baseline for the lost-life call in Main. It moves down to the current life when such a call is
  // accepted.
  lifeAtLastCall = GetLife();
  // The full life is whatever the base has set up by now, and it must be stored before the gauge
  // is created with it.
  maxHp = GetLife();
  bossGauge = CreateBossGauge(this, maxHp, 0);
  shortAttackTable = ReadTable(data, kShortChunk);
  middleAttackTable = ReadTable(data, kMiddleChunk);
  defenceTable = ReadTable(data, kDefenceChunk);
}

CEc450::~CEc450() {
  delete _em_animation;
  // Cleared after the delete so that code running later in the destruction finds null and not a
  // dangling pointer.
  _em_animation = nullptr;
}

// ---- tables ----

const u8* CEc450::WeightRow(const TableChunk& t, int entries, int height) const {
  if (!t.payload || height < 0 || height >= EC450_HEIGHT_CLASSES) return nullptr;
  int level = GetPlayingGameLevel();
  // A level outside the four difficulties uses the last one's rows instead of reading outside the
  // table.
  if (level < 0 || level >= kDifficulties) level = kDifficulties - 1;
  const u32 rowBytes = 4u * static_cast<u32>(entries);
  // Rows are ordered by level, then by height class. With four entries a row is 16 bytes, so level
  // 0 with height 2 starts at byte 32.
  const u32 offset = static_cast<u32>(level * EC450_HEIGHT_CLASSES + height) * rowBytes;
  // The whole row has to fit into the chunk. On null AttackBranch returns 0 without choosing and
  // WeightParam gives 0.
  return offset + rowBytes <= t.size ? t.payload + offset : nullptr;
}

s32 CEc450::WeightParam(const TableChunk& t, int entries, int height, int i) const {
  const u8* row = WeightRow(t, entries, height);
  return row && i >= 0 && i < entries ? ReadS32(row + 4 * i) : 0;
}

s32 CEc450::GetShortAttackParam(int height, int i) const {
  return WeightParam(shortAttackTable, kShortEntries, height, i);
}

s32 CEc450::GetMiddleAttackParam(int height, int i) const {
  return WeightParam(middleAttackTable, kMiddleEntries, height, i);
}

// Finds window i (0 or 1) of a motion: motion 3, window 1 is row 3 * 2 + 1 = 7 and starts at byte
// 84. A negative motion or a row past the end gives null, which Damage skips.
const f32* CEc450::GetDefenseData(int motion, int i) const {
  if (!defenceTable.payload || motion < 0 || i < 0 || i > 1) return nullptr;
  const u32 offset = (static_cast<u32>(motion) * 2 + static_cast<u32>(i)) * kDefenceRowBytes;
  if (offset + kDefenceRowBytes > defenceTable.size) return nullptr;
  // Read in place; callers copy the words out, so an odd payload address does no harm.
  return reinterpret_cast<const f32*>(defenceTable.payload + offset);
}

// ---- the frame ----

void CEc450::Main() {
  // Runs first, so the gauge and the facts gathered below reflect the state after the base frame.
  CEnemyBase::Main();
  if (bossGauge) bossGauge->SetBossHP(GetLife());
  CStageChara* chara = GetStageCharaBase();
  liveEnemyCount = chara ? chara->GetEnemyCountLive() : 0;
  // Both facing flags have to be fresh before the switch, because CounterActionCheck reads them
  // there.
  playerInFront = AngleToCross(GetRotationToPlayerDiff()->y) == ANGLE_CROSS_FRONT;
  facedByPlayer = AngleToCross(GetRotationFromPlayerDiff()->y) == ANGLE_CROSS_FRONT;

  switch (GetActionStep()) {
    case ENEMY_STEP_KILLED:
      CreateAllItems();
      SetActionStep(ENEMY_STEP_REMOVE);
      break;
    case ENEMY_STEP_DEAD_START:
      AdxTrackDelete(kVoiceTrack);
      RequestEnesetCheckInWithdraw(kWithdrawSwitch);
      break;
    // Counters are considered just in these two steps, so an attack, avoid or knock-back under way
    // is not replaced by one.
    case ENEMY_STEP_NORMAL:
    case ENEMY_STEP_RUN: CounterActionCheck(); break;
    default: break;
  }
  // Stands after the counter check so that a fall overrides an action chosen in this frame.
  FallDownCheck();

  CPlayer* player = GetStagePlayer();
  // winState goes from 0 to 1 here, and from 1 to 2 when an animation state accepts through
  // _win_accept_check(1). At 2 the win pose is requested in every frame.
  if (winState == 0 && player && player->CheckDeadStart()) winState = 1;
  if (winState == 2) SetActionStep(ENEMY_STEP_WINPOSE);

  // Switch 2: after enough lost life, and on the timer; a refused call is tried again next frame.
  const s32 lossLimit = PerformanceInt(kCallLifeLoss);
  // A limit of 0 turns this call off. With a limit of 100 and 1000 life at the last call, 900 life
  // does not trigger it and 899 does.
  if (lossLimit > 0 && lifeAtLastCall - GetLife() > lossLimit) {
    if (RequestEnesetCheckIn(kCallSwitch, -1) > 0) lifeAtLastCall = GetLife();
  }
  if (callTimer > 0) {
    --callTimer;
  } else if (RequestEnesetCheckIn(kCallSwitch, -1) > 0) {
    callTimer = PerformanceInt(kCallInterval);
  }
  if (tauntDelay > 0) --tauntDelay;
  // The knock-back state clears this count and uses it to recognise blows that follow quickly.
  ++framesSinceKnock;
}

void CEc450::FallDownCheck() {
  // The come-back step is exempt: it begins below the limit and would otherwise be restarted in
  // each frame of its rise.
  if (GetPosition()->y >= kFallLimit || GetActionStep() == ENEMY_STEP_JUMP2) return;
  if (CAnimationBase* a = GetAnimation()) a->RequestAnimationKill();
  SetActStep(14, 0);
}

// Returns 1 when the action was taken. A chance of 0 takes it without a roll; otherwise Rd(0,
// chance) has to come out 0. An id outside the table is stored but leaves the action step
// unchanged.
int CEc450::SetActStep(int id, int chance) {
  if (chance > 0 && Rd(0, chance) != 0) return 0;
  SetActionId(id);
  if (id >= 0 && id < kActionIds) SetActionStep(kActionSteps[id]);
  return 1;
}

// Answers what the player is doing right now, provided the player is in front. An id picked here
// is applied at the end, while AttackBranch applies its own action at once; decided closes off the
// later choices, but a paralysed player can still change the id.
void CEc450::CounterActionCheck() {
  CPlayer* player = GetStagePlayer();
  if (!player || !playerInFront) return;
  auto roll = [this](u32 offset) { return Rd2(PerformanceInt(offset)) != 0; };
  int id = -1;
  bool decided = false;

  if (facedByPlayer) {
    // Rolled before the player's state is looked at. Moving it into the condition below would
    // change how often a roll is made.
    const bool slashRoll = roll(kAvoidJustSlash);
    if (roll(kAvoidJustShot) && player->GetJustShot() && player->GetTarget() == this) {
      id = 10;
      decided = true;
    } else if (slashRoll && player->GetJustSlash() && CheckRangeState(1)) {
      id = 10;
      decided = true;
    } else if (player->GetNowGuardBreak() && roll(kSwingGuardBreak)) {
      id = 0;
    }
  }
  // Replaces whatever was picked above: action 2 if range state 2 holds, else 0 in range state 1,
  // else 4.
  if (player->GetNowParalize()) id = CheckRangeState(2) ? 2 : CheckRangeState(1) ? 0 : 4;

  const int range = GetRange();
  if (range == 1 || range == 2) {
    if (!decided && player->GetNowSlash() && !player->GetJustSlash()) {
      if (roll(kAttackNowSlash)) {
        // When AttackBranch finds no usable row it returns 0, decided stays false and the block
        // below gets its turn.
        decided = AttackBranch() != 0;
      } else if (roll(kAvoidNowSlash)) {
        id = 10;
        decided = true;
      } else if (roll(kRun2NowSlash)) {
        id = 8;
        decided = true;
      }
    }
    if (!decided) {
      if (player->GetNowSlash() && roll(kSwingSlash)) {
        id = 0;
      } else if (player->GetJustShot() && roll(kAttackShot)) {
        // The branch has already set its action, so id is left alone; it is still -1 unless an
        // earlier test picked something.
        AttackBranch();
      } else if (player->GetJustGuardBreak() && roll(kSwingJustGuardBreak)) {
        id = 0;
      } else if (player->GetJustJump() && roll(kLeapJump)) {
        id = 4;
      } else if (player->GetJustLanding() && roll(kSwingLanding)) {
        id = 0;
      } else if (player->GetJustDashEnd() && roll(kSwingDashEnd)) {
        id = 0;
      }
    }
  }
  // Set last, so an id chosen early takes the place of an attack the branch set meanwhile.
  if (id >= 0) SetActStep(id, 0);
}

// Picks an attack by weight. The first word of a row is the upper bound of the roll, the others
// are rising thresholds: a short row of {100, 40, 70, 90} gives action 0 for a roll of 40, 1 for
// 41, 5 for 90 and 4 for 95. The request left by an avoid step is used up even when 0 is returned.
int CEc450::AttackBranch() {
  const int h = HighCheck();
  attackAfterAvoid = 0;
  int id;
  if (CheckRangeState(1)) {
    const u8* row = WeightRow(shortAttackTable, kShortEntries, h);
    if (!row) return 0;
    const int r = Rd(0, ReadS32(row));
    id = r <= ReadS32(row + 4) ? 0 : r <= ReadS32(row + 8) ? 1 : r <= ReadS32(row + 12) ? 5 : 4;
  } else if (CheckRangeState(2)) {
    const u8* row = WeightRow(middleAttackTable, kMiddleEntries, h);
    if (!row) return 0;
    const int r = Rd(0, ReadS32(row));
    id = r <= ReadS32(row + 4) ? 2 : r <= ReadS32(row + 8) ? 3 : 4;
  } else {
    return 0;
  }
  SetActStep(id, 0);
  return 1;
}

// Returns the 1-based index of the first range distance that holds the target, or 0 beyond the
// last. The record's distances have to rise for this to work.
int CEc450::GetRange() {
  const f32 d = GetTargetDistance();
  for (int i = 0; i < ENEMY_RANGE_NUM; ++i) {
    if (d <= PerformanceFloat(EPF_RANGE_DISTANCE + 4 * static_cast<u32>(i))) return i + 1;
  }
  return 0;
}

// Gives the height class that selects a weight row. A crowd at or over the limit yields 4 whatever
// the height; otherwise a difference of 12 still gives 2, and anything above it 3. Without a
// player the difference counts as 0.
int CEc450::HighCheck() {
  if (liveEnemyCount >= PerformanceInt(kCrowdLimit)) return 4;
  CPlayer* player = GetStagePlayer();
  const f32 d = player ? std::fabs(GetPosition()->y - player->GetPosition()->y) : 0.0f;
  if (d > 12.0f) return 3;
  if (d > 8.0f) return 2;
  if (d > 1.0f) return 1;
  return 0;
}

int CEc450::RunStop() {
  const int range = GetRange();
  // Ending the run is certain at range 1, and otherwise a roll against 30 at range 2 or 60
  // elsewhere.
  int answer = SetActStep(6, range == 2 ? 30 : range == 1 ? 0 : 60);
  const SColGroundState* g = GetGroundState();
  if (g->ground[SColGroundState::FRONT].found) {
    // A wall ahead replaces that choice: action 4 is tried first, and 12 follows without a roll if
    // it fails, so the run ends either way.
    answer = SetActStep(4, 2);
    if (!answer) answer = SetActStep(12, 0);
  } else if (g->ground[SColGroundState::SIDE_A].found || g->ground[SColGroundState::SIDE_B].found) {
    const int h = HighCheck();
    if (h != 0 && h != 4) answer = SetActStep(12, 3);
  }
  return answer;
}

// ---- hits and damage ----

int CEc450::CheckHitToPlayer2(int power, int link, int node) {
  KdPoint at = *GetPosition();
  // Node 0 means the boss's own position; another node is converted to the point of the blow.
  if (node != 0) GetNodeConverted(&at, node);
  const SMotionData* row = GetAnimation() ? GetAnimation()->GetMotion() : nullptr;
  // -1 takes the default power here, and for link the attack slot named by the current motion row.
  SPowerData* p = power == -1 ? GetPowerData() : GetPowerData(power);
  const int slot = link == -1 ? (row ? row->attack : 0) : link;
  ColLinkData* l = GetCollisionAttackData(slot);
  if (!p || !l) return 0;
  const int player = CheckHitToPlayer(p, l, &at, nullptr);
  SCollisionData record;
  record.Init(this, &at, p);
  // The same blow also goes through the collision link, and the two answers are merged bitwise.
  return player | obScolAttack(l, &record, this);
}

int CEc450::Damage(KdPoint* at, SPowerData* power) {
  if (!power) return HIT_STATE_NO_EFFECT;
  // A fall blow skips the base damage: the boss drops its animation and starts the come-back
  // action 14.
  if (power->attribute == ATTACK_ATTRI_FALL) {
    if (CAnimationBase* a = GetAnimation()) a->RequestAnimationKill();
    SetActStep(14, 0);
    return 0;
  }
  // The guard stands just for the base call below. It is cleared here, set if the current frame
  // lies inside a window, and cleared again afterwards.
  SetDefend(0);
  // The windows count in real frames: motion frame 30 at a base speed of 2 is frame 15.
  const f32 frame = GetRealFrame(motionFrame);
  for (int i = 0; i < 2; ++i) {
    const f32* w = GetDefenseData(motionId, i);
    if (!w) continue;
    f32 bits, first, last;
    std::memcpy(&bits, &w[0], sizeof bits);
    std::memcpy(&first, &w[1], sizeof first);
    std::memcpy(&last, &w[2], sizeof last);
    // Guard bits are a byte of side bits; anything else in the data guards nothing.
    if (!(bits >= 1.0f && bits < 256.0f)) continue;
    // Both ends belong to the window, and the first window that matches wins.
    if (frame >= first && frame <= last) {
      SetDefend(static_cast<DefendState>(static_cast<int>(bits)));
      break;
    }
  }
  const int answer = CEnemyBase::Damage(at, power);
  SetDefend(0);
  return answer;
}

void CEc450::DrawShadow() {
  switch (GetModelId()) {
    case 1: DrawShadowCenterOfNode(7, 12, 0); break;
    case 0: DrawShadowCenterOfNode(3, 24, 0); break;
    default: break;
  }
}

// ---- moves ----

f32 CEc450::GetRealFrame(f32 f) const { return f / GetMotionBaseSpeed(); }

void CEc450::TurnToPos(const KdPoint* p) {
  KdRotation r;
  VectorToRotation(&r, p, GetPosition());
  // Takes over the heading alone, so the boss does not tilt toward a higher or lower point.
  GetRotation()->y = r.y;
}

// Adds a change to each component but stops a slowing one at 0: 0.05 plus -0.08 gives 0, not
// -0.03. This keeps a decaying leap from turning backwards.
void CEc450::AddAccVector(KdVector* v, const KdVector* a) {
  auto add = [](f32& c, f32 d) {
    c += d;
    if (d < 0.0f && c < 0.0f) c = 0.0f;
  };
  add(v->x, a->x);
  add(v->y, a->y);
  add(v->z, a->z);
}

int CEc450::CheckUnderGrounds() {
  // The search starts at height 0 below or above the boss, not at its own height.
  const KdPoint p{GetPosition()->x, 0.0f, GetPosition()->z, 1.0f};
  KdPoint under;
  KdVector normal;
  return scolGetUnder(&under, &p, &normal) ? 1 : 0;
}

void CEc450::SetVelXZ(f32 x, f32 z) {
  // SetVel writes the three components together, so the vertical speed is saved and put back.
  const f32 y = GetVelocity()->y;
  SetVel(x, 0.0f, z);
  GetVelocity()->y = y;
}

void CEc450::SetVelY(f32 y) {
  const KdVector before = *GetVelocity();
  SetVel(0.0f, y, 0.0f);
  // Written back directly, since these are stored velocity components and not arguments for
  // SetVel.
  GetVelocity()->x = before.x;
  GetVelocity()->z = before.z;
}

// ---- attack effects ----

int CEc450::AttackEffectGetHandleNum(unsigned int id) {
  for (const EffectSlot& s : kEffectSlots) {
    if (s.id == id) return s.slot;
  }
  return -1;
}

int CEc450::AttackEffectRequest(unsigned int id) {
  const int slot = AttackEffectGetHandleNum(id);
  if (slot < 0) return 0;
  u32& h = attackEffects[static_cast<size_t>(slot)];
  // The effect may have ended by itself, so the old handle is checked before it is stopped.
  if (h != kNoEffect && CheckEffectLives(h)) StopEffect(h);
  h = RequestEffect(this, id, 0);
  return 1;
}

int CEc450::AttackEffectStop(unsigned int id) {
  const int slot = AttackEffectGetHandleNum(id);
  if (slot < 0) return 0;
  u32& h = attackEffects[static_cast<size_t>(slot)];
  if (h != kNoEffect && CheckEffectLives(h)) StopEffect(h);
  h = kNoEffect;
  return 1;
}

TlTask* CreateEc450(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc450>(a); }
