// The three-form boss's hair: the fan built once in the head's local space, waved and placed on the
// head node every frame, and drawn as eight textured strips that fade and blend with the boss.
#include "game/enemies/ec380_hair.h"

#include <cmath>

#include "game/game_system.h"
#include "game/objects/enemy_base.h"
#include "game/objects/object_fade.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_env.h"

namespace {

constexpr f32 kDegree = 0.017453292f;
constexpr f32 kPi = 3.14159265f;
// Radius of the fan and the height it is built at.
constexpr f32 kFanRadius = 3.0f;
constexpr f32 kFanHeight = 5.0f;
constexpr int kLastRing = CEc380Hair::RINGS - 1;
// Degrees one step of the wave moves both waves by; the waves' spread over the spokes and rings.
constexpr s64 kWaveStep = 4;
constexpr f32 kSpokeSpread = 720.0f;
constexpr f32 kRingSpread = 1440.0f;
// The height divisor at ring r is kTipDivisor + kRingDivisor x (14 - r): 50 at the root, 8 at the tips.
constexpr f32 kTipDivisor = 8.0f;
constexpr f32 kRingDivisor = 3.0f;
// The head frame on the node: turned about Y, then X, and moved along Y and Z.
constexpr int kHeadTurnY = 16384;
constexpr int kHeadTurnX = 16384;
constexpr f32 kHeadRaise = 0.8f;
constexpr f32 kHeadForward = -0.1f;
constexpr s16 kHairTexture = 1;
constexpr u16 kPointsHeapFlags = 2;
constexpr int kTextureFilter = 1;
constexpr int kBlendMode = 3;
constexpr unsigned kSortGroup = 131;

f32 SpokeAngle(int spoke) { return kPi * static_cast<f32>(spoke) / static_cast<f32>(CEc380Hair::STRIPS); }

// Texture coordinates of a spoke at a ring: u mirrored on the far half so it stays non-negative.
void SetUV(VdTextureVertex* v, int spoke, int ring) {
  const f32 a = SpokeAngle(spoke);
  const f32 reach = static_cast<f32>(ring) / static_cast<f32>(kLastRing);
  const f32 sign = spoke < CEc380Hair::STRIPS / 2 ? 1.0f : -1.0f;
  v->u = sign * reach * std::cos(a);
  v->v = reach * std::sin(a);
  v->col.SetARGB(255, 255, 255, 255);
}

}  // namespace

CEc380Hair::CEc380Hair(CEnemyBase* boss, TlMultiModelData* data) {
  owner = boss;
  texture = data ? data->GetTexture(kHairTexture) : nullptr;
  wave = 0;
  void* block = nullptr;
  if (GetHeap(&block, SPOKES * RINGS * sizeof(KdPoint), kPointsHeapFlags) == 1) points = static_cast<KdPoint*>(block);
  if (points) {
    for (int i = 0; i < SPOKES; ++i) {
      const f32 a = SpokeAngle(i);
      for (int r = 0; r < RINGS; ++r) {
        const f32 reach = kFanRadius * static_cast<f32>(r) / static_cast<f32>(kLastRing);
        points[i * RINGS + r] = KdPoint{reach * std::cos(a), kFanHeight, reach * std::sin(a), 1.0f};
      }
    }
  }
  for (int k = 0; k < STRIPS; ++k) {
    for (int r = 0; r < RINGS; ++r) {
      SetUV(&vertices[k][2 * r], k, r);
      SetUV(&vertices[k][2 * r + 1], k + 1, r);
    }
  }
}

CEc380Hair::~CEc380Hair() {
  if (points) FreeHeap(reinterpret_cast<void**>(&points));
}

const KdPoint* CEc380Hair::GetPoint(int spoke, int ring) const {
  if (!points || spoke < 0 || spoke >= SPOKES || ring < 0 || ring >= RINGS) return nullptr;
  return &points[spoke * RINGS + ring];
}

const VdTextureVertex* CEc380Hair::GetStrip(int strip) const {
  return strip >= 0 && strip < STRIPS ? vertices[strip] : nullptr;
}

void CEc380Hair::Main() {
  if (!points) return;
  // The phase taken round whole turns first, so that a long fight keeps the float angles exact.
  const f32 phase = static_cast<f32>(kWaveStep * wave % 360);
  f32 spokeWave[SPOKES];
  f32 ringWave[RINGS];
  for (int i = 0; i < SPOKES; ++i) {
    spokeWave[i] = std::cos((phase + kSpokeSpread * static_cast<f32>(i) / static_cast<f32>(STRIPS)) * kDegree);
  }
  for (int r = 0; r < RINGS; ++r) {
    ringWave[r] = std::cos((phase + kRingSpread * static_cast<f32>(r) / static_cast<f32>(kLastRing)) * kDegree);
  }
  for (int r = 0; r < RINGS; ++r) {
    const f32 divisor = kTipDivisor + kRingDivisor * static_cast<f32>(kLastRing - r);
    for (int i = 0; i < SPOKES; ++i) points[i * RINGS + r].y = (spokeWave[i] + ringWave[r]) / divisor;
  }
  --wave;

  // A model without the head node has nowhere to hang the fan: the strips stay where they were.
  alignas(16) f32 head[16];
  KdMatrixUnit(head);
  if (!owner || !owner->GetObject() || !owner->GetNodeConverted(head, HEAD_NODE)) return;
  KdMatrixRotateY(head, kHeadTurnY);
  KdMatrixRotateX(head, kHeadTurnX);
  KdMatrixTranslateY(head, kHeadRaise);
  KdMatrixTranslateZ(head, kHeadForward);
  // The local fan keeps its x and z: each point is placed into the strips, never back into the fan.
  for (int i = 0; i < SPOKES; ++i) {
    for (int r = 0; r < RINGS; ++r) {
      KdPoint at;
      KdMatrixCalcPoint(&at, head, &points[i * RINGS + r]);
      auto place = [&at](VdTextureVertex* v) {
        v->x = at.x;
        v->y = at.y;
        v->z = at.z;
      };
      if (i < STRIPS) place(&vertices[i][2 * r]);
      if (i > 0) place(&vertices[i - 1][2 * r + 1]);
    }
  }
  placed = 1;
}

void CEc380Hair::Draw() {
  VdEnv* env = VdEnvGet();
  if (!env || !placed) return;
  env->PushAttribute();
  env->SetTexture(texture, 0);
  env->SetTextureFilterMode(kTextureFilter);
  env->SetBlendMode(kBlendMode);
  env->SetSortGroup(kSortGroup);
  const u8 alpha = ConstantMaterialFade(env, owner);
  for (auto& strip : vertices) {
    for (VdTextureVertex& v : strip) v.col.a = alpha;
    VdPolygon3DDrawStrip(strip, STRIP_VERTICES, 1);
  }
  env->PopAttribute();
}
