// The stage camera control: the be-killed sequence's set-ups around the player, the cuts to the
// dying enemies and the return to the configured camera.
#include "game/stage/camera_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/collision/scol.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/object_sound.h"
#include "game/objects/player.h"
#include "game/objects/target_base.h"
#include "game/stage/stage_chara.h"

namespace {
// Runs the camera for the be-killed sequence. StartBeKilled saves the configured look-at and sets
// a random one around the player, ProcessBeKilled advances the frame count and cuts to dying
// enemies, and EndBeKilled puts the saved look-at back. Offsets pass through CheckCollisionToMap
// to stay inside the map, then SetBeKilledLookAt turns them into world points. StartBeKilled has
// to come first, because the later steps use the look-at and offsets it stored.
constexpr f32 kWallMargin = 1.0f;
constexpr u32 kEffectCutBase = 1000063;
constexpr int kSoundCut = 43, kSoundCutHigh = 44;
constexpr int kCutLevel = 3, kHighLevel = 4;
constexpr int kCuts = 3;
const KdPoint kZero{0, 0, 0, 1};
}  // namespace

CCameraControl::CCameraControl(TlTask* parent, const u8* data) : CCameraManage(parent), _cc_data(data) { SetSw(1); }

// Entries lie sizeof(KdPoint) apart but only x, y and z are read, so w is 1 whatever the data
// holds. Without data the offset is the origin.
KdPoint CCameraControl::TableOffset(u32 base, int k) const {
  KdPoint p{0, 0, 0, 1};
  if (_cc_data) std::memcpy(&p, _cc_data + base + sizeof(KdPoint) * static_cast<u32>(k), 3 * sizeof(f32));
  p.w = 1.0f;
  return p;
}

// The caller's array needs STAGE_KILL_LIST_NUM + 1 places, since the closing null follows a
// possibly full list.
int CCameraControl::BeKilledList(CTargetBase* list[]) const {
  int n = 0;
  if (CStageChara* chara = GetStageCharaBase()) {
    const StageKillEntry* e = chara->GetEnemyBeKilled();
    for (int i = 0; i < STAGE_KILL_LIST_NUM; ++i) {
      if (e[i].target && chara->CheckEnemyAliveTask(static_cast<int>(e[i].task_id))) list[n++] = e[i].target;
    }
  }
  list[n] = nullptr;
  return n;
}

int CCameraControl::SetBeKilledLookAt(const KdPoint* view, const KdPoint* watch, const KdPoint* base) {
  if (!_cc_active) return 0;
  KdPoint v = *view, w = *watch;
  if (base) {
    v = KdPoint{v.x + base->x, v.y + base->y, v.z + base->z, 1.0f};
    w = KdPoint{w.x + base->x, w.y + base->y, w.z + base->z, 1.0f};
  }
  // SetModeFix takes the watch point first, the reverse of this method's own parameters.
  GetCurrentWork()->SetModeFix(&w, &v);
  SetFirstDelay(0);
  return 1;
}

// Each enemy adds a vector of length 1, so distance gives no extra weight: enemies at (2,0,0) and
// (0,0,50) from the player sum to (1,0,1).
void CCameraControl::CalculateCenter(KdRotation* out, CTargetBase** list) {
  out->Init();
  CPlayer* player = GetStagePlayer();
  if (!player) return;
  KdPoint p;
  player->GetHitPosition(&p);
  KdVector sum{0, 0, 0, 0};
  for (CTargetBase** t = list; t && *t; ++t) {
    KdVector d;
    PointToVector(&d, (*t)->GetPosition(), &p);
    const f32 l = VectorToLength(&d);
    // An enemy exactly at the player's hit position has no direction and would divide by zero.
    if (l > 0.0f) {
      sum.x += d.x / l;
      sum.y += d.y / l;
      sum.z += d.z / l;
    }
  }
  CStageChara* chara = GetStageCharaBase();
  // A boss replaces the sum instead of joining it, so the camera faces the boss alone.
  if (CTargetBase* boss = chara ? chara->GetEnemyBeKilledBoss() : nullptr) PointToVector(&sum, boss->GetPosition(), &p);
  VectorToRotation(out, &sum);
}

// The result is again an offset from the start point, not a world position.
void CCameraControl::CheckCollisionToMap(KdPoint* out, const KdPoint* from, const KdPoint* offset) {
  const KdVector move{offset->x, offset->y, offset->z, 0.0f};
  KdPoint hit;
  if (!scolGetPlane(&hit, nullptr, &move, from)) {
    *out = *offset;
    return;
  }
  KdVector d;
  PointToVector(&d, &hit, from);
  const f32 l = VectorToLength(&d);
  // Stops one unit short of the wall: a hit at distance 5 gives k = 0.8 and a length of 4. At a
  // distance of 1 or less the offset reaches the hit itself, as k would otherwise be zero or
  // negative.
  const f32 k = l > kWallMargin ? (l - kWallMargin) / l : 1.0f;
  *out = KdPoint{d.x * k, d.y * k, d.z * k, 1.0f};
}

void CCameraControl::StartBeKilled(int level) {
  // Must be set before the look-at call below, which does nothing while inactive.
  _cc_active = 1;
  GetConfigLookAt(&_cc_savedView, &_cc_savedWatch);
  PushCamera();
  _cc_frame = 0;
  _cc_cut = 1;
  _cc_level = static_cast<u8>(level);
  const int k = Rd(0, CAMERA_SETUP_NUM - 1);
  CTargetBase* list[STAGE_KILL_LIST_NUM + 1];
  BeKilledList(list);
  KdRotation centre;
  CalculateCenter(&centre, list);
  centre.x = std::clamp(centre.x, -CAMERA_CENTER_PITCH_LIMIT, CAMERA_CENTER_PITCH_LIMIT);
  CPlayer* player = GetStagePlayer();
  const KdPoint at = player ? *player->GetPosition() : kZero;
  // The same k picks both entries, so watch and view stay a matching pair.
  const KdPoint watch = TableOffset(CAMERA_DATA_WATCH, k), view = TableOffset(CAMERA_DATA_VIEW, k);
  KdPoint w, v;
  MatrixApplyPoint(&w, &centre, &watch);
  MatrixApplyPoint(&v, &centre, &view);
  // Both offsets are kept relative to the player, because ProcessBeKilled reuses them at the
  // player's position of that moment.
  CheckCollisionToMap(&_cc_watchOffset, &at, &w);
  CheckCollisionToMap(&_cc_viewOffset, &at, &v);
  SetBeKilledLookAt(&_cc_viewOffset, &_cc_watchOffset, &at);
}

void CCameraControl::ProcessBeKilled() {
  if (!_cc_active) return;
  if (_cc_frame % CAMERA_CUT_FRAMES == 0 && _cc_cut && _cc_level >= kCutLevel) {
    const int n = _cc_frame / CAMERA_CUT_FRAMES;
    const f32 r = Rdf(2.0f, 6.0f);
    CTargetBase* list[STAGE_KILL_LIST_NUM + 1];
    // The list is rebuilt at each cut, so an enemy that has ended since the last one is left out.
    const int count = BeKilledList(list);
    CPlayer* player = GetStagePlayer();
    const bool high = player && player->GetBeKilledLevel() >= kHighLevel;
    if (n < kCuts && high) RequestEffect(player, kEffectCutBase + static_cast<u32>(Rd(0, 2)));
    // With two enemies, n = 0 and n = 1 cut to them and n = 2 goes back to the player.
    if (n < kCuts && n < count) {
      CTargetBase* t = list[n];
      KdPoint watch;
      t->GetHitPosition(&watch);
      KdRotation turn;
      turn.Set(Rd(-8192, 0), Rd(-32768, 32768), 0);
      const KdPoint out{0, 0, t->GetCollisionRadius() * r, 1};
      KdPoint offset, kept;
      MatrixApplyPoint(&offset, &turn, &out);
      CheckCollisionToMap(&kept, &watch, &offset);
      const KdPoint view{watch.x + kept.x, watch.y + kept.y, watch.z + kept.z, 1.0f};
      // Both points are already in world space, hence the zero base.
      SetBeKilledLookAt(&view, &watch, &kZero);
      if (player) player->SetMotionSpeed(0.0f);
      SoundRequestPlayer(_cc_level >= kHighLevel ? kSoundCutHigh : kSoundCut, 0.0f, 0);
    } else {
      const KdPoint at = player ? *player->GetPosition() : kZero;
      SetBeKilledLookAt(&_cc_viewOffset, &_cc_watchOffset, &at);
      if (player) player->SetMotionSpeed(1.0f);
      // Ends the cutting for this sequence; only the frame count goes on.
      _cc_cut = 0;
    }
  }
  ++_cc_frame;
}

void CCameraControl::EndBeKilled() {
  _cc_active = 0;
  // Calls SetModeFix directly, since SetBeKilledLookAt refuses once _cc_active is 0.
  GetCurrentWork()->SetModeFix(&_cc_savedWatch, &_cc_savedView);
  SetFirstDelay(0);
  MainOut();
  PopCamera(1);
}
