// The player: package check and creation, the controller, the per-frame control order, turning,
// moving, the neck, root motion, drawing of the hands and markers, the shadow and the stage
// hand-over of life and stocks.
#include "game/objects/player.h"

#include <algorithm>
#include <cstring>

#include "game/collision/scol.h"
#include "game/frontend/draw_player_info.h"
#include "game/frontend/hud_texture_pack.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/objects/item.h"
#include "game/objects/object_sound.h"
#include "game/objects/player_bullet.h"
#include "game/objects/player_muffler.h"
#include "game/sequence/score.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_heap.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "tl/tl_texture_table.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_dprint.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"

namespace {

// The default button of each PlayerPadConfig, and the key configuration slot it is read from.
struct PadButtonRow {
  u64 mask;
  u8 slot;
};
// Indexed by PlayerPadConfig, so the rows must keep the order of that enum. The masks serve from
// _initialize until _initButtanFromConfig replaces them with the configured buttons.
constexpr PadButtonRow kPadButtons[PPC_NUM] = {
    {0x800, 5},          // PPC_LOCKON: R1
    {0x100, 1},          // PPC_SHOOT: triangle
    {0x80, 0},           // PPC_ZAP: square
    {0x20, 3},           // PPC_JUMP: circle
    {0x10, 2},           // PPC_DASH: cross
    {0x400, 7},          // PPC_BACKCAMERA: L1
    {1ull << 41, 6},     // PPC_SELTARGET: R2
    {1ull << 40, 4},     // PPC_MAGIC: L2
};
// The order in which the configuration is read.
constexpr PlayerPadConfig kConfigOrder[PPC_NUM] = {PPC_LOCKON, PPC_SELTARGET, PPC_SHOOT,      PPC_ZAP,
                                                   PPC_JUMP,   PPC_DASH,      PPC_BACKCAMERA, PPC_MAGIC};

constexpr u32 kPlayerTag = 0x5343504C;  // "SCPL"
// CPU-meter marks around the scarf's step.
constexpr unsigned kMeterMufflerStart = 0x00FF00FFu;
constexpr unsigned kMeterMufflerEnd = 0x0000FF00u;
constexpr f32 kShadowSize = 1.3f;
constexpr u32 kSizeObjectData = sizeof(SObjectData);
constexpr u32 kMotionRowSize = sizeof(SPlayerMotionData);
constexpr u32 kPowerRowSize = sizeof(SPowerData);
// Extension chunks holding collision images.
constexpr s16 kCollisionChunks[] = {PLAYER_CHUNK_ATTACK0, PLAYER_CHUNK_ATTACK1, PLAYER_CHUNK_ATTACK2,
                                    PLAYER_CHUNK_ATTACK3, PLAYER_CHUNK_WEAK,    PLAYER_CHUNK_BODY,
                                    PLAYER_CHUNK_BULLET,  PLAYER_CHUNK_SHOCKWAVE};
// Motions whose root motion follows the stick: run, walk and slowed walk; the dash.
constexpr int kMotionRun = 6, kMotionWalk = 9, kMotionSlowWalk = 19, kMotionDash = 18;
// Animations that keep the sword combo running.
constexpr int kAnimDash = 6, kAnimLockedDash = 79, kAnimSlash00 = 36, kAnimGuardBreak = 89;

KdChunk* ExtChunk(TlMultiModelData* data, s16 n) { return static_cast<KdChunk*>(data->GetExtData(n)); }

// The payload of extension chunk n with at least `min` bytes, word aligned; null otherwise.
u8* ExtPayload(TlMultiModelData* data, s16 n, u32 min, u32* size) {
  return TlChunkData(ExtChunk(data, n), min, size);
}

// The number of rows before the -1 row; -1 when the chunk holds no -1 row.
s32 MotionRowsBeforeEnd(const u8* table, u32 size) {
  // A row is looked at only if it lies whole inside the chunk. Ids 3, 7, -1 give 2; a table that
  // starts with -1 gives 0, which is valid and differs from the -1 for a missing end row.
  for (u32 i = 0; (i + 1) * kMotionRowSize <= size; ++i) {
    s16 id;
    std::memcpy(&id, table + i * kMotionRowSize, sizeof id);
    if (id == -1) return static_cast<s32>(i);
  }
  return -1;
}

// Stand-ins used by a player whose package fails the check, so nothing reads outside data.
SObjectData gNoObjectData{};
// Zeroed, so each performance value reads as 0 or 0.0. The readers therefore have to cope with
// zeros, as the fade-in does with a frame count of 0.
alignas(4) u8 gNoPerformance[PPF_SIZE] = {};
SPowerData gNoPower[PLAYER_POWER_ROWS_MIN] = {};
// A single -1 row, which is an empty table that still has its end row.
SPlayerMotionData gNoMotionTable[1] = {{{-1, 0, 0, 0.0f, 0, 0, 0, 0, {}}, 0, 0, 0, 0, 0, 0, 0, 0}};
const SPlayerMotionData gNoHands{};

// Returns 0 so that each check can report its reason and fail in one statement.
int Fail(const char* why) {
  KdErrorPrint("player package: %s.\n", why);
  return 0;
}

}  // namespace

// ---- performance record ----

s32 PlayerPerformanceData::Int(u32 offset) const {
  s32 v = 0;
  // An offset whose four bytes do not fit in the record reads as 0. The copy also avoids any
  // demand on the alignment of the offset.
  if (offset + sizeof v <= PPF_SIZE) std::memcpy(&v, _bytes + offset, sizeof v);
  return v;
}

f32 PlayerPerformanceData::Float(u32 offset) const {
  f32 v = 0.0f;
  if (offset + sizeof v <= PPF_SIZE) std::memcpy(&v, _bytes + offset, sizeof v);
  return v;
}

// ---- package check ----

int CPlayer::CheckPerformanceData(TlMultiModelData* data) {
  // The order matters: the image is checked before its chunk count is read, and the count before
  // chunks are fetched by number. Later code takes the payloads without testing them again, so a
  // chunk it comes to rely on needs its check here.
  if (!data || !data->CheckChunkImage()) return Fail("no package");
  if (data->GetExtDataNum() < PLAYER_CHUNK_NUM) return Fail("fewer than 12 extension chunks");
  u32 size = 0;
  if (!ExtPayload(data, PLAYER_CHUNK_OBJECT, kSizeObjectData, &size)) return Fail("object record short");
  // No minimum size is asked for, because the search for the end row decides whether the table is
  // long enough.
  const u8* motion = ExtPayload(data, PLAYER_CHUNK_MOTION, 0, &size);
  if (!motion || MotionRowsBeforeEnd(motion, size) < 0) return Fail("motion table without its end row");
  if (!ExtPayload(data, PLAYER_CHUNK_POWER, PLAYER_POWER_ROWS_MIN * kPowerRowSize, &size))
    return Fail("power table short");
  if (!ExtPayload(data, PLAYER_CHUNK_PERFORMANCE, PPF_SIZE, &size)) return Fail("performance record short");
  // For these chunks only their presence is tested, not their contents.
  for (s16 n : kCollisionChunks) {
    if (!ExtChunk(data, n)) return Fail("collision image missing");
  }
  return 1;
}

// ---- creation ----

CPlayer::CPlayer(const KdPoint* position, const KdRotation* rotation, int pad, TlMultiModelData* data)
    : CObjectBase(GetStageCharaBase() ? GetStageCharaBase()->GetPlayerRoot() : nullptr, position, rotation, data) {
  // Has to come first: it resets the fields that the following lines fill, the pad number among
  // them. _setPerformanceData then replaces the neutral tables, and the bullets, spells and
  // animation below read from whichever tables are in place.
  _initialize();
  _setPerformanceData();
  _pl_pad = pad;
  _pl_bullets = _pl_performance->Int(PPF_BULLET_START);
  _pl_spells = _pl_performance->Int(PPF_SPELL_START);
  _ob_groundSnap = _pl_performance->Float(PPF_GROUND_SNAP);
  // The life and second gauge the object starts with become its maximums, so this must follow
  // _setPerformanceData, which hands over the object record.
  _pl_lifeMax = _ob_life;
  _pl_secondMax = _ob_second;
  _pl_animation = CreatePlayerAnimation(this, _pl_motionTable, _pl_motionTableSize);
  // With the debug status set, _pl_info stays null, which the destructor allows for.
  if (!CheckStageInfoDebugStatus(STAGE_DEBUG_NO_HUD)) _pl_info = new DrawPlayerInfo(this, _ob_life, _ob_second);
  _pl_handRight = new VdObject3D();
  _pl_handLeft = new VdObject3D();
  _pl_marker = new VdObject3D(data ? data->GetModel(PLAYER_MARKER_MODEL) : nullptr,
                              data ? data->GetTexture(PLAYER_MARKER_MODEL) : nullptr);
  _pl_muffler = new CPlayerMuffler(this);
  // Overwrites the default button masks, so it must run after _initialize.
  _initButtanFromConfig();
}

void CPlayer::_initialize() {
  SetTag(kPlayerTag);
  _pl_info = nullptr;
  _pl_handRight = _pl_handLeft = _pl_marker = nullptr;
  _pl_performance = reinterpret_cast<const PlayerPerformanceData*>(gNoPerformance);
  _pl_power = gNoPower;
  _pl_powerRows = PLAYER_POWER_ROWS_MIN;
  _pl_animation = nullptr;
  _pl_motionTable = gNoMotionTable;
  _pl_motionTableSize = sizeof gNoMotionTable;
  _pl_pad = 0;
  _pl_idleCount = 1;
  _pl_padEnable = 1;
  _pl_lockRequest = _pl_locked = _pl_lockedCount = 0;
  _pl_deadStart = _pl_dead = 0;
  _pl_deathCause = 0;
  _pl_nowDash = _pl_nowSlash = _pl_nowGuardBreak = _pl_nowShot = _pl_nowStabStart = _pl_nowStab = _pl_nowJump =
      _pl_nowSpell = 0;
  _pl_justDash = _pl_justSlash = _pl_justGuardBreak = _pl_justShot = _pl_justStabStart = _pl_justStab =
      _pl_justJump = _pl_justSpell = _pl_justLanding = _pl_justDashEnd = 0;
  _pl_airDash = _pl_doubleJump = 0;
  _pl_lockToggle = 0;
  _pl_lockMode = 0;
  std::fill(std::begin(_pl_skip), std::end(_pl_skip), nullptr);
  _pl_skipCount = 0;
  _pl_target = nullptr;
  _pl_targetId = 0;
  _pl_killedKind = 0;
  _pl_killFrames = 0;
  _pl_lifeMax = _pl_secondMax = 0;
  _pl_beKilled = 0;
  _pl_beKilledLevel = BeKilledLevel{0};
  _pl_beKilledCount = 0;
  _pl_savedVelocity.Init();
  _pl_beKilledPose = 0;
  _pl_swordLevel = 0;
  _pl_swordHandle = _pl_glowHandle = _pl_afterGlowHandle = 0;
  _pl_glowTimer = 0;
  // -1 stands for no slash motion, and MainControlAnimation returns to it when the combo breaks
  // off.
  _pl_slashMotion = -1;
  _pl_attackFactor = 1.0f;
  _pl_wallType = WALLTYPE_NONE;
  _pl_bullets = 0;
  _pl_spellType = PST_BLAST;
  _pl_spellTypeNow = PST_NONE;
  _pl_spells = 0;
  _pl_invincibleHandle = _pl_invincibleCloseHandle = 0;
  _pl_invincible = 0;
  _pl_shockHandle = 0;
  _pl_shockCharges = 0;
  _pl_neckAngle = 0;
  _pl_damageCross = ANGLE_CROSS_FRONT;
  _pl_noDamage = 0;
  _pl_stickRotation.Init();
  _pl_stickActive = 0;
  _pl_paralysis = _pl_freeze = _pl_burn = 0;
  _pl_burnHandle = 0;
  _pl_rooted = 0;
  _pl_hitPosition = KdPoint{0, 0, 0, 0};
  _pl_drainPosition = KdPoint{0, 0, 0, 0};
  _pl_fadeAlpha = 1.0f;
  _pl_markerAlpha = 0.0f;
  _pl_markerRotation.Init();
  _pl_muffler = nullptr;
  _pl_flyCount = 0;
  ResetLockedEnemy();
  for (int i = 0; i < PPC_NUM; ++i) _pl_mask[i] = kPadButtons[i].mask;
  ClearPadData();
  _ob_shadowSize = kShadowSize;
}

void CPlayer::_setPerformanceData() {
  TlMultiModelData* data = GetData();
  // A package that fails the check leaves the neutral tables set by _initialize.
  if (!CheckPerformanceData(data)) {
    SetObjectData(&gNoObjectData);
    return;
  }
  u32 size = 0;
  SObjectData object;
  // The object record is copied to a local, while the motion, power and performance tables are
  // used in place. Those pointers lead into the package, which must therefore stay loaded as long
  // as the player exists.
  std::memcpy(&object, ExtPayload(data, PLAYER_CHUNK_OBJECT, kSizeObjectData, &size), sizeof object);
  u8* motion = ExtPayload(data, PLAYER_CHUNK_MOTION, 0, &size);
  _pl_motionTable = reinterpret_cast<SPlayerMotionData*>(motion);
  // The end row is counted in, so that a reader can find it: 20 motions give 21 rows. Anything
  // behind it in the chunk is left out.
  _pl_motionTableSize = static_cast<u32>(MotionRowsBeforeEnd(motion, size) + 1) * kMotionRowSize;
  _pl_power = reinterpret_cast<SPowerData*>(ExtPayload(data, PLAYER_CHUNK_POWER, 0, &size));
  // Rounds down to whole rows, so a partial row at the end is never handed out by GetPowerData.
  _pl_powerRows = size / kPowerRowSize;
  _pl_performance = reinterpret_cast<const PlayerPerformanceData*>(ExtPayload(data, PLAYER_CHUNK_PERFORMANCE, 0, &size));
  SetObjectData(&object);
  struct Slot {
    s16 chunk;
    u32 kind;
    _COL_DATA slot;
  };
  static constexpr Slot kSlots[] = {
      {PLAYER_CHUNK_ATTACK0, COL_KIND_ATTACK, COL_DATA_ATTACK0}, {PLAYER_CHUNK_ATTACK1, COL_KIND_ATTACK, COL_DATA_ATTACK1},
      {PLAYER_CHUNK_ATTACK2, COL_KIND_ATTACK, COL_DATA_ATTACK2}, {PLAYER_CHUNK_ATTACK3, COL_KIND_ATTACK, COL_DATA_ATTACK3},
      {PLAYER_CHUNK_WEAK, COL_KIND_HIT, COL_DATA_WEAK},          {PLAYER_CHUNK_BODY, COL_KIND_BODY, COL_DATA_BODY},
  };
  // Six of the eight checked collision chunks get a slot here; the bullet and shockwave chunks do
  // not.
  for (const Slot& s : kSlots) CreateCollisionPlayer(ExtChunk(data, s.chunk), s.kind, s.slot);
  ActionCollisionCreated();
  SeparateTextureData(GetStationedData_HPInfo());
}

void CPlayer::_initButtanFromConfig() {
  const u8 mode = ::GetLockOnMode();
  // Any other mode keeps the 0 set by _initialize.
  if (mode == 0 || mode == 1) _pl_lockMode = mode;
  for (PlayerPadConfig b : kConfigOrder) _pl_mask[b] = ConvertButtanToPadKey(kPadButtons[b].slot);
}

CPlayer::~CPlayer() {
  // The stage must not go on handing out a player that is gone.
  if (GetStagePlayer() == this) SetPlayerToStage(nullptr);
  // Its bullets go with it: their collisions are in the world and their model is its package's.
  CPlayerBulletBase::KillThrownBy(GetId());
  StopAttachEffect(GetObject());
  delete _pl_handRight;
  delete _pl_handLeft;
  // The info display is asked to end through Kill, unlike the objects around it, which are owned
  // and deleted outright.
  if (_pl_info) _pl_info->Kill();
  delete _pl_marker;
  delete _pl_muffler;
  delete _pl_animation;
}

// ---- buttons and stick ----

int CPlayer::GetPadPress(PlayerPadConfig b) const { return PadGetPress(_pl_pad, _pl_mask[b]); }
int CPlayer::GetPadPush(PlayerPadConfig b) const { return PadGetPush(_pl_pad, _pl_mask[b]); }

// Forgets the latched presses and both counters, as if no button had been touched.
void CPlayer::ClearPadData() {
  std::fill(std::begin(_pl_pushed), std::end(_pl_pushed), 0);
  std::fill(std::begin(_pl_countPush), std::end(_pl_countPush), 0);
  std::fill(std::begin(_pl_countFree), std::end(_pl_countFree), 0);
}

void CPlayer::MainControlPadData() {
  int pressed = 0;
  for (int i = 0; i < PPC_NUM; ++i) {
    const auto b = static_cast<PlayerPadConfig>(i);
    // A press starts both counters afresh, and the push test below then counts the held frames.
    // With ten held frames followed by three free ones, countPush reads 10 and countFree 3: the
    // length of the last hold stays readable after release, until the next press.
    if (GetPadPress(b)) {
      pressed = 1;
      _pl_pushed[i] = 1;
      _pl_countPush[i] = 0;
      _pl_countFree[i] = 0;
    }
    if (GetPadPush(b)) {
      ++_pl_countPush[i];
    } else {
      ++_pl_countFree[i];
    }
  }
  // Counts frames without a new press while motion 0 plays; a press or another motion returns it
  // to 0.
  _pl_idleCount = !pressed && GetMotionId() == 0 ? _pl_idleCount + 1 : 0;
  // Cleared last, so a disabled pad leaves no counts for the later steps, while the idle count
  // above still sees the real buttons.
  if (!_pl_padEnable) ClearPadData();
}

void CPlayer::MainControlStick1Calculate() {
  const s16 x = PadGetAnalogX1(_pl_pad);
  const s16 y = PadGetAnalogY1(_pl_pad);
  _pl_stickActive = x != 0 || y != 0;
  // A centred stick keeps the last direction; every reader tests the active flag first.
  if (!_pl_stickActive) return;
  // Only the direction of this vector is used, so the factor 100 does not scale any speed. The
  // stick's y is negated to become z.
  const KdVector v{100.0f * x, 0.0f, -100.0f * y, 0.0f};
  KdRotation stick;
  VectorToRotation(&stick, &v);
  KdRotation camera{0, 0, 0};
  // Without a stage camera the yaw is 0 and the stick is taken in world directions.
  if (VdCamera* c = GetStageCntlCamera()) {
    const KdVector forward{0.0f, 0.0f, 100.0f, 0.0f};
    KdVector f;
    KdMatrixCalcVector(&f, c->GetMatrix(), &forward);
    VectorToRotation(&camera, &f);
  }
  _pl_stickRotation.x = 0;
  // The difference is not wrapped to a half turn: stick 30000 and camera -20000 store 50000, the
  // same direction as -15536. AngleCalculateDifference masks its inputs to 16 bits, so readers
  // that go through it get the right turn.
  _pl_stickRotation.y = std::clamp(stick.y - camera.y, -65536, 65536);
  _pl_stickRotation.z = 0;
}

// With a centred stick, out is left untouched and the result is 0, so the caller must test the
// result before using out.
int CPlayer::Stick1ToRotation(KdRotation* out) const {
  if (_pl_stickActive) *out = _pl_stickRotation;
  return _pl_stickActive;
}

StickDiff CPlayer::Stick1ToRotationDiff() const {
  if (!_pl_stickActive) return STICKDIFF_NONE;
  // The record holds the full width of the front and back sectors, and half of each lies on either
  // side. With both at 16384, front reaches 8192 and back begins at 24576; what lies between is a
  // side, told apart by sign.
  const int front = _pl_performance->Int(PPF_STICK_FRONT) / 2;
  const int back = (65536 - _pl_performance->Int(PPF_STICK_BACK)) / 2;
  const int d = AngleCalculateDifference(_pl_stickRotation.y, _ob_rotation.y, 65536);
  const int a = d < 0 ? -d : d;
  if (a <= front) return STICKDIFF_FRONT;
  if (a >= back) return STICKDIFF_BACK;
  return d < 0 ? STICKDIFF_SIDE_NEG : STICKDIFF_SIDE_POS;
}

// ---- turning and moving ----

void CPlayer::AngleControl(int snapToStick) {
  if (_pl_locked) {
    _angleControlLocked();
  } else {
    _angleControlFree(snapToStick);
  }
}

void CPlayer::_angleControlFree(int snapToStick) {
  if (!_pl_stickActive) return;
  // Snapping takes the stick's direction at once. Otherwise a share of the remaining difference is
  // turned: from 0 toward 16384 with factor 0.25, the first call turns 4096 and the next 3072, so
  // the turn slows as it closes in.
  if (snapToStick) {
    _ob_rotation.y = _pl_stickRotation.y;
  } else {
    int y = AngleAddWrapped(_ob_rotation.y, AngleCalculateDifferenceF(_pl_stickRotation.y, _ob_rotation.y,
                                                                     _pl_performance->Float(PPF_TURN_FACTOR)));
    while (y > 32768) y -= 65536;
    while (y < -32768) y += 65536;
    _ob_rotation.y = y;
  }
  _ob_rotation.x = 0;
  _ob_rotation.z = 0;
}

void CPlayer::MainMove(f32 speed) {
  const KdVector in{0.0f, 0.0f, speed, 0.0f};
  KdVector v;
  // While locked on, the player faces the target and moves along the stick; otherwise movement
  // follows the facing. The result is added to the velocity, so two calls in one frame add up.
  MatrixApplyVector(&v, _pl_locked ? &_pl_stickRotation : &_ob_rotation, &in);
  _ob_velocity.x += v.x;
  _ob_velocity.y += v.y;
  _ob_velocity.z += v.z;
}

void CPlayer::MainJump(f32 speed) {
  // The test keeps a locked-on jump from drifting along the last direction of a stick that is now
  // centred.
  if (_pl_stickActive) MainMove(speed);
}

void CPlayer::MainJumpJust(f32 up, f32 speed) {
  // The upward speed is assigned before MainJump, which adds to the velocity; the other order
  // would lose the added y.
  _ob_velocity.y = up;
  MainJump(speed);
}

void CPlayer::SetWall(int on, WallType type) {
  CObjectBase::SetWall(on);
  _pl_wallType = type;
}

SPowerData* CPlayer::GetPowerData(int n) const {
  return n >= 0 && static_cast<u32>(n) < _pl_powerRows ? &_pl_power[n] : &_pl_power[0];
}

const SPlayerMotionData* CPlayer::GetMotionRow() const {
  if (!_pl_animation) return &gNoHands;
  // Only a row of the table carries the player's eight bytes; the built-in row has none.
  const auto* row = reinterpret_cast<const u8*>(_pl_animation->GetMotion());
  const auto* first = reinterpret_cast<const u8*>(_pl_motionTable);
  // The motion must lie whole inside the table and start on a row boundary; otherwise the zeroed
  // row is returned, and the result is never null.
  if (row < first || row + kMotionRowSize > first + _pl_motionTableSize || (row - first) % kMotionRowSize != 0)
    return &gNoHands;
  return reinterpret_cast<const SPlayerMotionData*>(row);
}

// ---- frame step ----

void CPlayer::Main() {
  ++_pl_killFrames;
  if (_pl_noDamage > 0) --_pl_noDamage;
  ++_pl_flyCount;
  if (CheckLand()) _pl_flyCount = 0;
  // The order of these steps matters. The reset runs first, so that just-happened flags raised
  // later in the frame last until the next one. Pad and stick are read before the steps that act
  // on them, and the node positions are taken after the animation has been applied.
  MainControlResetStatus();
  MainControlAutoPlay();
  MainControlPadData();
  MainControlStick1Calculate();
  MainControlLockon();
  MainControlMeters();
  MainControlAnimation();
  MainControlNeck();
  MainControlUpdatePosition();
  MainControlSwordEffect();
  MainControlKeepEffect();
  MainControlSpellType();
  // Second-gauge pickups are drawn to a living player from wherever they lie.
  if (!CheckDead()) ItemDrain(ITEM_TYPE_ASTRAL);
}

void CPlayer::MainControlResetStatus() {
  _pl_justDash = _pl_justSlash = _pl_justGuardBreak = _pl_justShot = _pl_justStabStart = _pl_justStab =
      _pl_justJump = _pl_justSpell = _pl_justLanding = _pl_justDashEnd = 0;
  const int land = CheckLand();
  // Touching a wall gives back the air dash and double jump just as landing does, but only landing
  // also levels the x and z rotation.
  if (land || CheckWall()) {
    _pl_airDash = 0;
    _pl_doubleJump = 0;
    if (_pl_animation) PlayerAnimationSetGroundTouch(_pl_animation);
  }
  if (land) {
    _ob_rotation.x = 0;
    _ob_rotation.z = 0;
  }
  if (_pl_wallType == WALLTYPE_RELEASED) _pl_wallType = WALLTYPE_NONE;
}

void CPlayer::MainControlAnimation() {
  if (!_pl_animation) return;
  _pl_animation->Prosess();
  _pl_animation->ApplyToOwner();
  const int id = _pl_animation->GetAnimationId();
  // The combo memory survives just the four listed animations; any other one makes the next slash
  // start afresh.
  if (id != kAnimDash && id != kAnimLockedDash && id != kAnimSlash00 && id != kAnimGuardBreak) _pl_slashMotion = -1;
}

void CPlayer::MainControlUpdatePosition() {
  GetNodeConverted(&_pl_hitPosition, _ob_hitNode);
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  GetNodeConverted(m, _pl_performance->Int(PPF_DRAIN_NODE));
  // A point 2 units along the node's own z axis. The w of 1 marks it as a point, so the node's
  // translation applies.
  const KdPoint ahead{0.0f, 0.0f, 2.0f, 1.0f};
  KdMatrixCalcPoint(&_pl_drainPosition, m, &ahead);
}

void CPlayer::GetHitPosition(KdPoint* out) { *out = _pl_hitPosition; }
void CPlayer::GetItemDrainPosition(KdPoint* out) { *out = _pl_drainPosition; }

void CPlayer::CalculateMotionMoved(KdRotation* rotation, int zxy) {
  // A rotation given by the caller overrides the choices made below.
  if (rotation) {
    CObjectBase::CalculateMotionMoved(rotation, zxy);
    return;
  }
  const int motion = GetMotionId();
  KdRotation toward;
  // A locked-on dash that began in the air is steered toward the target until it ends, even once
  // it has touched the ground (which gives the air dash back).
  const bool air_dash = _pl_animation && !PlayerAnimationGetDashOnGround(_pl_animation);
  // _rotationTowardTarget comes last, so it is asked only during such a dash. If it gives no
  // direction, the dash falls through to the plain case.
  if (motion == kMotionDash && _pl_locked && air_dash && _rotationTowardTarget(&toward)) {
    CObjectBase::CalculateMotionMoved(&toward, zxy);
  } else if (motion == kMotionRun || motion == kMotionWalk || motion == kMotionSlowWalk) {
    CObjectBase::CalculateMotionMoved(&_pl_stickRotation, zxy);
  } else {
    CObjectBase::CalculateMotionMoved(nullptr, zxy);
  }
}

// ---- movement step ----

void CPlayer::MainOut() {
  // The base step runs first, so the wall, landing and scarf handling below work on its results.
  CObjectBase::MainOut();
  // The drag repeats on each step spent at the wall: a speed of 10 becomes 8, then 6.4.
  if (CheckWall() && GetDrag()) {
    _ob_velocity.x *= 0.8f;
    _ob_velocity.y *= 0.8f;
    _ob_velocity.z *= 0.8f;
  }
  MainOutControlFadeIn();
  MainOutControlLand();
  MainOutControlWall();
  if (_pl_muffler) {
    VdDCpuMeterCheck(kMeterMufflerStart);
    _pl_muffler->Main();
    VdDCpuMeterCheck(kMeterMufflerEnd);
  }
  if (!CheckDeadStart()) {
    SCollisionData approach;
    approach.Init(this, &_ob_position, nullptr);
    scolCheckApproach(&approach);
  }
}

void CPlayer::MainOutControlFadeIn() {
  // An undrawn player does not advance the fade, so it resumes once drawing is on again.
  if (_pl_fadeAlpha >= 1.0f || !GetDraw()) return;
  SetConstantMaterial(1);
  SetConstantMaterialAlpha(1);
  SetConstantMaterialRate(3);
  SetConstantMaterialColor(_pl_fadeAlpha, 0.0f, 0.0f, 0.0f);
  const s32 frames = _pl_performance->Int(PPF_FADE_IN_FRAMES);
  // With 4 frames and a start at 0, each call adds 0.25 and the fourth finishes. A count of 0 or
  // less finishes at once and avoids the division.
  _pl_fadeAlpha = frames > 0 ? _pl_fadeAlpha + 1.0f / static_cast<f32>(frames) : 1.0f;
  if (_pl_fadeAlpha >= 1.0f) {
    _pl_fadeAlpha = 1.0f;
    // Switched off once, at the end. Later calls return early, so they leave the constant material
    // free for other uses.
    SetConstantMaterial(0);
    SetConstantMaterialAlpha(0);
  }
}

void CPlayer::MainOutControlLand() {
  SetStageCntlAttr(GetLandColData()->attribute);
  SetStageCntlPos(&_ob_position);
}

// ---- character differences ----

int CPlayer::CheckSwordWake() {
  const u8 pc = GetPlayingPCNo();
  if (pc == 2) return 0;
  if (pc != 0) return 1;
  const u8 stage = scoreGetLastStageNo();
  return stage == 0 || stage == 1 ? 0 : 1;
}

// ---- stage hand-over ----

void CPlayer::SavePlayerConfig(SPlayerConfig* out) const {
  out->life = _ob_life;
  out->second = _ob_second;
  out->bullets = _pl_bullets;
  out->spellType = _pl_spellType;
  out->spells = _pl_spells;
}

// To be called on a constructed player, since the constructor sets these same fields from the
// package. The maximums keep the constructor's values, and the loaded life is not clamped to them.
void CPlayer::LoadPlayerConfig(const SPlayerConfig* in) {
  _ob_life = in->life;
  _ob_second = in->second;
  _pl_bullets = in->bullets;
  _pl_spellType = static_cast<PlayerSpellType>(in->spellType);
  _pl_spells = in->spells;
}
