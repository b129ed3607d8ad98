// Drawing of the player: the body with both hands inside its attributes, the search marker that
// points at the nearest enemy while a lock is asked for, the lock-on quad at the target, the
// debug print and the shadows on the ground and the wall.
#include <algorithm>

#include "game/game_access.h"
#include "game/objects/object_sound.h"
#include "game/objects/player.h"
#include "game/objects/player_muffler.h"
#include "game/objects/target_base.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_dprint.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"
#include "veldra/vd_primitive.h"

namespace {

// The search marker's spin, one angle for the whole program.
s32 gMarkerSpin = 0;

constexpr int kMarkerBlend = 4;
constexpr u32 kMarkerControl = 13;
constexpr f32 kMarkerAhead = 4.0f, kMarkerUp = 6.5f;
// These are alpha steps per draw: the marker reaches full strength after about 5 draws with an
// enemy found and fades out over about 10 without one.
constexpr f32 kMarkerIn = 0.2f, kMarkerOut = 0.1f;
constexpr int kLockSpin = 256;
constexpr u8 kLockAlphaLocked = 255, kLockAlphaAim = 32;
constexpr int kShadowNode1 = 3, kShadowNode2 = 7;
// CPU-meter marks around the scarf's drawing.
constexpr unsigned kMeterMufflerDrawStart = 0x00FFFF00u;
constexpr unsigned kMeterMufflerDrawEnd = 0x0000FF00u;

// The value-initialised z stays 0, so the quad lies flat in the plane of whatever matrix is set
// when it is drawn.
VdTextureVertex LockVertex(f32 x, f32 y, f32 u, f32 v, u8 alpha) {
  VdTextureVertex t{};
  t.x = x;
  t.y = y;
  t.u = u;
  t.v = v;
  t.col.SetARGB(alpha, 255, 255, 255);
  return t;
}

}  // namespace

// The marker's fade and spin advance inside this call, so they follow the number of draws and not
// the game step.
void CPlayer::Draw() {
  CObjectBase::Draw();
  DrawControlDebugPrint3D();
  DrawControlDebugStatus();
  DrawControlNearNpcMarker();
  DrawControlLockonMarker();
}

void CPlayer::DrawCallbackSameEnv() {
  DrawHandBoth();
  if (_pl_muffler) {
    VdDCpuMeterCheck(kMeterMufflerDrawStart);
    _pl_muffler->Draw();
    VdDCpuMeterCheck(kMeterMufflerDrawEnd);
  }
}

// The hand models follow the current motion row, so a change of motion can swap the hands. Nothing
// is drawn unless both hand objects exist.
void CPlayer::DrawHandBoth() {
  if (!_pl_handRight || !_pl_handLeft) return;
  TlMultiModelData* data = GetData();
  const SPlayerMotionData* row = GetMotionRow();
  struct Hand {
    VdObject3D* object;
    int model;
    u32 node;
  };
  // The row holds numbers relative to each hand's first model: a value of 1 means model 6 for the
  // right hand and model 3 for the left.
  const Hand hands[2] = {{_pl_handRight, row->handRight + 5, PPF_HAND_RIGHT_NODE},
                         {_pl_handLeft, row->handLeft + 2, PPF_HAND_LEFT_NODE}};
  for (const Hand& h : hands) {
    VdModel* model = data ? data->GetModel(static_cast<s16>(h.model)) : nullptr;
    // Model and texture change together and only when the model differs. Without data the model
    // becomes null, and the test before the draw then skips that hand.
    if (h.object->GetModel() != model) {
      h.object->SetModel(model);
      h.object->SetTexture(data ? data->GetTexture(static_cast<s16>(h.model)) : nullptr);
    }
    alignas(16) f32 m[16];
    KdMatrixUnit(m);
    GetNodeConverted(m, _pl_performance->Int(h.node));
    if (h.object->GetModel()) h.object->Draw(m);
  }
}

// The marker fades instead of switching: each draw raises or lowers one alpha kept in the player,
// whether or not anything ends up being drawn.
void CPlayer::DrawControlNearNpcMarker() {
  CTargetBase* near = nullptr;
  if (!_pl_locked && _pl_lockRequest) {
    if (CStageChara* chara = GetStageCharaBase()) near = chara->SearchNearestEnemy(65536, 100000.0f, nullptr, 0);
  }
  if (near) {
    // The rotation is stored only while an enemy is found, so during the fade-out the marker keeps
    // pointing where it last pointed.
    _pl_markerRotation = *near->GetRotationFromPlayer();
    _pl_markerAlpha += kMarkerIn;
  } else {
    _pl_markerAlpha -= kMarkerOut;
  }
  // A hidden player loses the marker at once instead of by fading, for example when StartDash
  // turns drawing off.
  if (!GetDraw()) _pl_markerAlpha = 0.0f;
  _pl_markerAlpha = std::clamp(_pl_markerAlpha, 0.0f, 1.0f);
  VdEnv* env = VdEnvGet();
  // This return has to stay ahead of PushAttribute, so that a push is never left without its pop.
  if (_pl_markerAlpha <= 0.0f || !_pl_marker || !env) return;
  env->PushAttribute();
  env->SetControl(0xFFFFFFFFu, kMarkerControl);
  const VdColorReal colour{_pl_markerAlpha, 1.0f, 1.0f, 1.0f};
  env->SetModelMaterial(&colour);
  env->SetBlendMode(kMarkerBlend);
  env->DisableFog();
  gMarkerSpin += 256;
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  // The order matters: turning about the player's position before moving 4 ahead carries the
  // marker around the player, while the spin comes last and so turns it about its own centre.
  KdMatrixTranslate(m, &_ob_position);
  KdMatrixRotateY(m, _pl_markerRotation.y);
  KdMatrixTranslateZ(m, kMarkerAhead);
  KdMatrixTranslateY(m, kMarkerUp);
  KdMatrixRotateZ(m, gMarkerSpin);
  _pl_marker->Draw(m);
  env->PopAttribute();
}

void CPlayer::DrawControlLockonMarker() {
  // A locked target gets the full-strength quad. Without one the automatic aim target is shown
  // faintly, with alpha 32 of 255.
  CTargetBase* target = _pl_target;
  u8 alpha = kLockAlphaLocked;
  if (!target) {
    target = GetReviseTarget();
    alpha = kLockAlphaAim;
  }
  VdEnv* env = VdEnvGet();
  if (!target || !env) return;
  KdPoint at;
  target->GetLockOnPosition(&at);
  // The corners are in strip order, two at the top and then two at the bottom, and make a square 6
  // units wide around the target's lock-on point.
  const VdTextureVertex quad[4] = {LockVertex(3, 3, 0, 0, alpha), LockVertex(-3, 3, 1, 0, alpha),
                                   LockVertex(3, -3, 0, 1, alpha), LockVertex(-3, -3, 1, 1, alpha)};
  env->PushAttribute();
  VdMatrixPush();
  env->SetTexture(GetData() ? GetData()->GetExtraTexture() : nullptr, 0);
  env->SetTextureFilterMode(1);
  env->SetBlendMode(kMarkerBlend);
  env->SetIgnoreCameraRotate();
  env->DisableFog();
  VdMatrixTranslate(&at);
  // The count restarts with each new target, so the quad's turn does too: after 10 locked steps it
  // stands at 2560.
  VdMatrixRotateZ(_pl_lockedCount * kLockSpin);
  VdPolygon3DDrawStrip(quad, 4, 1);
  VdMatrixPop();
  env->PopAttribute();
}

void CPlayer::DrawControlDebugPrint3D() {
  DPrint3D(&_ob_position, 1.0f, "BL %5d\n", _pl_bullets);
  if (_pl_animation && PlayerAnimationCheckCancelWindow(_pl_animation)) DPrint3D(&_ob_position, 1.0f, "NOW CANSEL\n");
}

void CPlayer::DrawShadow() {
  DrawShadowCenterOfNode(kShadowNode1, kShadowNode2, 0);
  // The ground shadow is always asked for, the wall shadow only while the player is at a wall.
  if (!CheckWall()) return;
  // The wall's direction is derived from the player's facing and the side that touches it: facing
  // 20000 with the wall on the right gives 3616.
  int angle = _ob_rotation.y;
  switch (_pl_wallType) {
    case WALLTYPE_BACK:
      angle += 32768;
      break;
    case WALLTYPE_RIGHT:
      angle -= 16384;
      break;
    case WALLTYPE_LEFT:
      angle += 16384;
      break;
    default:
      break;
  }
  CStageChara::DrawShadowWall(&_ob_position, angle, _ob_radius, _ob_shadowSize, _ob_shadowSize);
}
