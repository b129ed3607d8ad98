// CPlayerAnimation: the player's animation table, the request step that scans it each frame, the
// controller conditions of its rows, the cancel window of the running motion row and the row search
// over the player's motion table.
#include "game/objects/player_animation.h"

#include <algorithm>
#include <cstdlib>

#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/objects/player.h"

namespace {

// Passes both sides of each test in CheckRowSituation, which compares locked and inAir with
// exactly 0 or 1 and asks whether wall and rooted are above 0; another negative value would do the
// same, a positive one would not.
constexpr s16 E = -1;  // either

// Masks of the sticks pushed past their key threshold.
constexpr u64 kStick1Pushed = 0xF00000000ull;
// Bits 36 to 39, directly above the first stick's bits 32 to 35, so the masks need a 64-bit type.
// One set bit out of the four is enough to count as pushed.
constexpr u64 kStick2Pushed = 0xF000000000ull;

}  // namespace

int PlayerRooted(const CPlayer* player) { return player->CheckNowRooted(); }

// The values fill SPlayerAnimationData by position, so the macro's argument order must stay that
// of the struct's fields.
#define ROW(id, priority, level, pad, locked, air, wall, rooted) \
  {static_cast<s16>(id), priority, level, pad, locked, air, wall, rooted}

// state, priority, level, pad condition, locked, in air, wall, rooted.
const SPlayerAnimationData Player_AnimationTable[PLAYER_ANIMATION_ROWS + 1] = {
    ROW(ANIM_ID_IDLE, 0, 0, PPT_ALWAYS, 0, 0, 0, E),
    ROW(ANIM_ID_LOCKED_IDLE, 0, 0, PPT_ALWAYS, 1, 0, 0, E),
    ROW(ANIM_ID_WALK, 1, 1, PPT_STICK1_WALK, 0, 0, 0, 0),
    ROW(ANIM_ID_WALK2, 1, 2, PPT_STICK1, 0, 0, 0, 1),
    ROW(ANIM_ID_LOCKED_WALK, 1, 1, PPT_STICK1, 1, 0, 0, E),
    ROW(ANIM_ID_RUN, 1, 2, PPT_STICK1_RUN, 0, 0, 0, 0),
    ROW(ANIM_ID_DASH, 3, 3, PPT_DASH, 0, 0, 0, E),
    ROW(ANIM_ID_LOCKED_DASH, 3, 3, PPT_DASH, 1, 0, 0, E),
    ROW(ANIM_ID_JUMP, 4, 5, PPT_JUMP, E, 0, 0, 0),
    ROW(ANIM_ID_SLASH00, 5, 5, PPT_ZAP, E, 0, 0, E),
    ROW(ANIM_ID_STAB_START, 2, 2, PPT_ZAP_CHARGE, 1, 0, 0, E),
    ROW(ANIM_ID_SHOT00, 5, 5, PPT_SHOOT, E, 0, 0, E),
    ROW(ANIM_ID_SPELL, 93, 93, PPT_MAGIC, E, 0, 0, E),
    ROW(ANIM_ID_DOUBLE_JUMP, 7, 6, PPT_JUMP, E, 1, 0, 0),
    ROW(ANIM_ID_DASH_JUMP, 7, 6, PPT_DASH, E, 1, 0, 0),
    ROW(ANIM_ID_SLASH_JUMP00, 7, 7, PPT_ZAP, E, 1, 0, 0),
    ROW(ANIM_ID_SHOT_JUMP00, 7, 7, PPT_SHOOT, E, 1, 0, 0),
    ROW(ANIM_ID_SHOT_JUMP01, 7, 7, PPT_LIST, E, 1, 0, 0),
    ROW(ANIM_ID_SPELL_JUMP, 93, 93, PPT_MAGIC, E, 1, 0, 0),
    ROW(ANIM_ID_WALL_L_IDLE, 6, 5, PPT_LIST, 0, E, 2, 0),
    ROW(ANIM_ID_WALL_R_IDLE, 6, 5, PPT_LIST, 0, E, 3, 0),
    ROW(ANIM_ID_WALL_L_RUN, 6, 5, PPT_LIST, 0, E, 2, 0),
    ROW(ANIM_ID_WALL_R_RUN, 6, 5, PPT_LIST, 0, E, 3, 0),
    ROW(ANIM_ID_WALL_L_OUT, 6, 6, PPT_LIST, 0, E, 2, 0),
    ROW(ANIM_ID_WALL_R_OUT, 6, 6, PPT_LIST, 0, E, 3, 0),
    ROW(ANIM_ID_WALL_L_LANDING, 6, 5, PPT_LIST, 0, E, 2, 0),
    ROW(ANIM_ID_WALL_R_LANDING, 6, 5, PPT_LIST, 0, E, 3, 0),
    ROW(ANIM_ID_WALL_L_SLASH, 6, 6, PPT_ZAP, 0, E, 2, 0),
    ROW(ANIM_ID_WALL_R_SLASH, 6, 6, PPT_ZAP, 0, E, 3, 0),
    ROW(ANIM_ID_WALL_L_SHOT, 6, 6, PPT_SHOOT, 0, E, 2, 0),
    ROW(ANIM_ID_WALL_R_SHOT, 6, 6, PPT_SHOOT, 0, E, 3, 0),
    ROW(ANIM_ID_WALL_L_DASH, 6, 5, PPT_DASH, 0, E, 2, 0),
    ROW(ANIM_ID_WALL_R_DASH, 6, 5, PPT_DASH, 0, E, 3, 0),
    ROW(ANIM_ID_DASH, 6, 5, PPT_DASH, 0, E, 1, 0),
    ROW(ANIM_ID_WALL_L_JUMP, 6, 5, PPT_JUMP, 0, E, 2, 0),
    ROW(ANIM_ID_WALL_R_JUMP, 6, 5, PPT_JUMP, 0, E, 3, 0),
    ROW(ANIM_ID_SPELL_WALL_L, 93, 93, PPT_MAGIC, 0, E, 2, 0),
    ROW(ANIM_ID_SPELL_WALL_R, 93, 93, PPT_MAGIC, 0, E, 3, 0),
    ROW(ANIM_ID_WALL_LOCKED_IDLE, 6, 5, PPT_LIST, 1, E, 4, 0),
    ROW(ANIM_ID_WALL_LOCKED_OUT, 6, 6, PPT_LIST, 1, E, 4, 0),
    ROW(ANIM_ID_WALL_LOCKED_JUMP, 6, 6, PPT_JUMP, 1, E, 4, 0),
    ROW(ANIM_ID_WALL_LOCKED_DASH, 6, 6, PPT_DASH, 1, E, 4, 0),
    ROW(ANIM_ID_WALL_LOCKED_SLASH00, 6, 6, PPT_ZAP, 1, E, 4, 0),
    ROW(ANIM_ID_WALL_LOCKED_SHOT00, 6, 6, PPT_SHOOT, 1, E, 4, 0),
    ROW(ANIM_ID_SPELL_WALL_LOCKED, 93, 93, PPT_MAGIC, 1, E, 4, 0),
    ROW(ANIM_ID_STANDING, 1, 0, PPT_LIST, 0, 0, 0, E),
    ROW(ANIM_ID_FALL_DOWN, 3, 5, PPT_LIST, E, 1, 0, E),
    ROW(ANIM_ID_LANDING, 5, 5, PPT_LIST, E, 0, 0, E),
    ROW(ANIM_ID_GUARDBREAK, 5, 5, PPT_LIST, E, 0, 0, E),
    ROW(ANIM_ID_STAB, 5, 5, PPT_LIST, E, 0, 0, E),
    ROW(ANIM_ID_SLASH_FLICK00, 90, 90, PPT_LIST, E, E, 0, E),
    ROW(ANIM_ID_PARALYZE, 91, 91, PPT_LIST, E, 0, 0, E),
    ROW(ANIM_ID_FREEZE, 91, 91, PPT_LIST, E, 0, 0, E),
    ROW(ANIM_ID_DAMAGE, 92, 91, PPT_LIST, E, 0, 0, E),
    ROW(ANIM_ID_KNOCK_BACK, 92, 91, PPT_LIST, E, 0, 0, E),
    ROW(ANIM_ID_KNOCK_FLY, 92, 92, PPT_LIST, E, 0, 0, E),
    ROW(ANIM_ID_DEAD_START, 98, 98, PPT_LIST, E, 0, 0, E),
    ROW(ANIM_ID_DEAD, 99, 99, PPT_LIST, E, 0, 0, E),
    ROW(ANIM_ID_BEKILLED, 95, 95, PPT_LIST, E, E, E, E),
    ROW(-1, 0, 0, 0, 0, 0, 0, 0),
};

#undef ROW

// ---- construction ----

CPlayerAnimation::CPlayerAnimation(CObjectBase* player, SPlayerMotionData* motionTable, u32 tableSize)
    : CAnimationBase(player, motionTable ? &motionTable->motion : nullptr, tableSize),
      _pa_player(static_cast<CPlayer*>(player)),
      _pa_table(Player_AnimationTable),
      _pa_jumpStart(0),
      _pa_groundTouch(0),
      _pa_footstep{},
      _pa_shotReleased(0),
      _pa_slashTurn(0),
      _pa_shockReleased(0),
      _pa_beKilled(0),
      _pa_beKilledMark(0),
      _pa_beKilledEffect{},
      _pa_wallLost(0),
      _pa_wallCount(0),
      _pa_dashOnGround(1),
      _pa_paralyzeEffect(0),
      _pa_freezeEffect(0),
      _pa_savedMotionSpeed(0.0f),
      _pa_savedLinkSpeed(0.0f),
      _pa_knockFlySound(0),
      _pa_airShotEffect(0),
      _pa_stabCharged(0),
      _pa_stabEffect(0),
      _pa_stabSound{},
      _pa_motionTable(motionTable),
      _pa_motionRows(motionTable ? tableSize / static_cast<u32>(sizeof(SPlayerMotionData)) : 0) {
  // _searchMotion later changes only the id of this fallback row; its other fields stay as Init
  // leaves them here.
  _pa_default.Init();
}

// ---- the player's hooks ----

CAnimationBase* CreatePlayerAnimation(CPlayer* player, SPlayerMotionData* table, u32 tableSize) {
  // tableSize is in bytes, not rows: the constructor divides it by the size of SPlayerMotionData,
  // so 320 bytes of 32-byte rows give 10 rows. A null table gives 0 rows, and every search then
  // ends at the fallback row.
  return new CPlayerAnimation(player, table, tableSize);
}

// The cast in this hook and the two below is unchecked, so the pointer must be non-null and come
// from the CreatePlayerAnimation above, which builds a CPlayerAnimation.
void PlayerAnimationSetGroundTouch(CAnimationBase* animation) {
  static_cast<CPlayerAnimation*>(animation)->SetGroundTouch(1);
}

int PlayerAnimationCheckCancelWindow(CAnimationBase* animation) {
  return static_cast<CPlayerAnimation*>(animation)->CheckCancelWindow();
}

int PlayerAnimationGetDashOnGround(CAnimationBase* animation) {
  return static_cast<CPlayerAnimation*>(animation)->GetDashOnGround();
}

// ---- rows ----

SMotionData* CPlayerAnimation::_searchMotion(int id) {
  // The search ends at the row count or at a row with id -1, whichever comes first. The count is
  // tested first so that a table without an end row is not read past its end.
  for (u32 i = 0; i < _pa_motionRows && _pa_motionTable[i].motion.id != -1; ++i) {
    if (_pa_motionTable[i].motion.id == id) return &_pa_motionTable[i].motion;
  }
  // A missing id still yields a usable row. There is one such row per object, so a later miss
  // rewrites the id seen through a pointer returned earlier.
  _pa_default.id = static_cast<s16>(id);
  return &_pa_default;
}

const SPlayerMotionData* CPlayerAnimation::GetMotionPlayer() const { return _pa_player->GetMotionRow(); }

// Returns the first row with the id. ANIM_ID_DASH is listed twice, so a search for it gives the
// ground row with priority 3 and level 3, not the wall row with 6 and 5.
const SPlayerAnimationData* CPlayerAnimation::SearchAnimation(int id) const {
  for (const SPlayerAnimationData* row = _pa_table; row->state != -1; ++row) {
    if (row->state == id) return row;
  }
  return nullptr;
}

// Requests a state with its listed priority and level but tests neither the situation nor the pad,
// so the caller must have decided that the state fits. An unlisted id requests nothing and returns
// 0.
int CPlayerAnimation::RequestAnimationUseList(int id) {
  const SPlayerAnimationData* row = SearchAnimation(id);
  if (!row) return 0;
  RequestAnimation(row->state, row->priority, row->level);
  return 1;
}

// ---- situation ----

int CPlayerAnimation::CheckFlying() const { return _pa_player->GetFlyCount() >= PLAYER_FLY_FRAMES ? 1 : 0; }

// A released wall counts as a wall even when the base class's check finds none, which keeps the
// wall rows open to the scan in that state.
int CPlayerAnimation::CheckWall() const {
  if (_pa_player->GetWallType() == WALLTYPE_RELEASED) return 1;
  return _pa_player->CObjectBase::CheckWall() ? 1 : 0;
}

int CPlayerAnimation::CheckPadType(const SPlayerAnimationData* row) const {
  if (!row) return 0;
  CPlayer* p = _pa_player;
  // Tested before the pad is checked, so the idle rows stay available while the player's pad is
  // disabled.
  if (row->pad == PPT_ALWAYS) return 1;
  if (!p->GetPadEnable()) return 0;
  const int port = p->GetPadId();
  const PlayerPerformanceData* perf = p->GetPerformance();
  const int walk = perf->Int(PPF_WALK_TILT);
  // Tilt is the larger of the two axis sizes, not the length of the vector: x -90 and y 40 give
  // 90.
  const int s = std::max(std::abs(PadGetAnalogX1(port)), std::abs(PadGetAnalogY1(port)));
  const int r = std::max(std::abs(PadGetAnalogX2(port)), std::abs(PadGetAnalogY2(port)));
  // Compared with 0 before it is stored, because the mask's bits lie above the range of a 32-bit
  // int.
  const int stick1 = PadGetPush(port, kStick1Pushed) != 0;
  const int stick2 = PadGetPush(port, kStick2Pushed) != 0;
  switch (row->pad) {
    case PPT_STICK1:
      return stick1;
    case PPT_STICK1_WALK:
      // Walk and run split at the same limit without overlap: with a limit of 60, a tilt of 60
      // walks and 61 runs.
      return stick1 && s <= walk;
    case PPT_STICK1_RUN:
      return stick1 && s > walk;
    case PPT_STICK2:
      return stick2;
    case PPT_STICK2_WALK:
      return stick2 && r <= walk;
    case PPT_STICK2_RUN:
      return stick2 && r > walk;
    case PPT_LOCKON:
      return p->GetPadPush(PPC_LOCKON) ? 1 : 0;
    case PPT_SHOOT:
      return p->GetPadPress(PPC_SHOOT) && p->GetBulletStock() >= 1;
    case PPT_ZAP:
      return p->GetPadPress(PPC_ZAP) ? 1 : 0;
    case PPT_ZAP_CHARGE:
      // The value must exceed the cost: with a cost of 20, 20 is refused and 21 passes.
      return p->GetPadPush(PPC_ZAP) && p->GetSecond() > perf->Int(PPF_STAB_COST);
    case PPT_JUMP:
      return p->GetPadPress(PPC_JUMP) ? 1 : 0;
    case PPT_DASH:
      return p->GetPadPress(PPC_DASH) ? 1 : 0;
    case PPT_MAGIC:
      return p->GetPadPress(PPC_MAGIC) && p->GetSpellStock() >= 1;
    default:  // 1 (listed rows only) and unknown conditions
      return 0;
  }
}

// Tells whether a row fits the player's state, leaving the pad to CheckPadType. Each of the four
// conditions can reject the row on its own.
int CPlayerAnimation::CheckRowSituation(const SPlayerAnimationData* row, int locked, int flying, int wall,
                                        int rooted, int wallType) const {
  if (locked ? row->locked == 0 : row->locked == 1) return 0;
  if (flying ? row->inAir == 0 : row->inAir == 1) return 0;
  if (wall) {
    if (row->wall == 0) return 0;
    // Row values 2, 3 and 4 ask for wall types 1, 2 and 3. A row value of 1 skips this test and so
    // accepts every wall type, as the second ANIM_ID_DASH row does.
    if (row->wall >= 2 && row->wall <= 4 && wallType != row->wall - 1) return 0;
  } else if (row->wall > 0) {
    return 0;
  }
  if (rooted ? row->rooted == 0 : row->rooted > 0) return 0;
  return 1;
}

// ---- the frame ----

void CPlayerAnimation::CreateRequestAnimation() {
  CPlayer* p = _pa_player;
  // The situation is read once before the scan, so all rows are judged against the same values.
  const int locked = p->CheckLocked() ? 1 : 0;
  const int flying = CheckFlying();
  const int wall = CheckWall();
  const int rooted = PlayerRooted(p) ? 1 : 0;
  const int wallType = p->GetWallType();
  const int idle = p->GetIdleCount();

  // Equality limits this request to the moment the idle count is exactly at the mark; a higher
  // count does not repeat it.
  if (idle == PLAYER_STANDING_IDLE) RequestAnimationUseList(ANIM_ID_STANDING);
  if (flying) RequestAnimationUseList(ANIM_ID_FALL_DOWN);
  if (p->GetBeKilled()) RequestAnimationUseList(ANIM_ID_BEKILLED);
  // The debug status holds back only this request; the be-killed request above is still made.
  if (!CheckStageInfoDebugStatus(PLAYER_DEBUG_NO_DEATH) && p->GetLife() <= 0) {
    RequestAnimationUseList(ANIM_ID_DEAD_START);
  }

  // The scan does not stop at a match, so one frame can request several states. Priority and level
  // go with each request, and listed-only rows never pass CheckPadType.
  for (const SPlayerAnimationData* row = _pa_table; row->state != -1; ++row) {
    if (!CheckRowSituation(row, locked, flying, wall, rooted, wallType)) continue;
    if (CheckPadType(row)) RequestAnimation(row->state, row->priority, row->level);
  }
}

// Both ends belong to the window: if the limits convert to 10 and 20, frames 10 and 20 count and
// 20.5 does not. The player's motion row must not be null.
int CPlayerAnimation::CheckCancelWindow() const {
  const SPlayerMotionData* row = GetMotionPlayer();
  const f32 frame = GetFrameMotion();
  return frame >= CalculateMotionFrame(row->cancelStart) && frame <= CalculateMotionFrame(row->cancelEnd) ? 1 : 0;
}

// Returns 0 for no cancel, or 1 to 4 for slash, shot, dash and jump. Each flag permits its own
// button, and nothing cancels outside the window.
int CPlayerAnimation::CheckMotionCancel(int slash, int shot, int dash, int jump) const {
  if (!CheckCancelWindow()) return 0;
  CPlayer* p = _pa_player;
  int answer = 0;
  // Later tests overwrite earlier ones, so slash and dash pressed together give 3 when both are
  // permitted.
  if (slash && p->GetPadPress(PPC_ZAP)) answer = 1;
  if (shot && p->GetPadPress(PPC_SHOOT)) answer = 2;
  if (dash && p->GetPadPress(PPC_DASH)) answer = 3;
  // A jump cancel is also refused once the player's double jump is set.
  if (jump && p->GetPadPress(PPC_JUMP) && !p->GetDoubleJump()) answer = 4;
  return answer;
}

int CPlayerAnimation::CheckNextAttack(int button) const {
  const PlayerPadConfig b = static_cast<PlayerPadConfig>(button);
  // The count must stay below the limit: with a limit of 10, 9 passes and 10 fails.
  return _pa_player->GetPadPushed(b) && _pa_player->GetPadCountFree(b) < _pa_player->GetPerformance()->Int(PPF_NEXT_ATTACK_FRAMES);
}

void CPlayerAnimation::Prosess() {
  const SPlayerMotionData* row = GetMotionPlayer();
  // Only whether the answer is nonzero matters here; which button it was is left to the row scan.
  if (CheckMotionCancel(row->cancelBySword, row->cancelByThrow, row->cancelByDash, row->cancelByJump)) {
    RequestAnimationKill();
  }
  ReleaseShockWave();
  // Runs last, so the kill request is already in place when the base class does its step.
  CAnimationBase::Prosess();
}
