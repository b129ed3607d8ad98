// Character shadows: textured quads of the definition package's extra texture list (texture 0 on
// the ground, texture 1 on walls), drawn translucent in their own sort group with the attributes
// and matrix pushed around the draw.
#include <algorithm>

#include "game/collision/scol.h"
#include "game/game_access.h"
#include "game/objects/object_base.h"
#include "game/objects/object_math.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_attribute.h"
#include "veldra/vd_env.h"
#include "veldra/vd_primitive.h"

namespace {

constexpr unsigned kShadowSortGroup = 117;
constexpr int kShadowBlendMode = 3;
constexpr int kGroundTexture = 0;
constexpr int kWallTexture = 1;
// The ground quad is lifted off its surface by this much along the normal.
constexpr f32 kGroundLift = 0.1f;
// Alpha falls with the height above the ground: divided by max(1, height x this).
constexpr f32 kFadePerUnit = 0.1f;

// The shadow textures; null until the stage's definition package is loaded.
VdTexture* ShadowTextures() {
  CStageChara* chara = GetStageCharaBase();
  TlMultiModelData* def = chara ? chara->GetData() : nullptr;
  return def ? def->GetExtraTexture() : nullptr;
}

// The vertex alpha byte of a shadow alpha: 128 is opaque; kept within a byte.
u8 AlphaByte(f32 alpha) { return static_cast<u8>(std::clamp(128.0f * alpha, 0.0f, 255.0f)); }

VdTextureVertex Vertex(f32 x, f32 y, f32 u, f32 v, u8 alpha) {
  VdTextureVertex t{};
  t.x = x;
  t.y = y;
  t.z = 0.0f;
  t.u = u;
  t.v = v;
  t.col.SetARGB(alpha, 255, 255, 255);
  return t;
}

// One strip of four vertices with texture n of the set, placed by translate, rotate and scale.
void DrawQuad(VdTexture* set, int n, const VdTextureVertex (&strip)[4], const KdPoint* at, const KdRotation* rotation,
              const KdScale* scale) {
  VdEnv* env = VdEnvGet();
  if (!env) return;
  env->PushAttribute();
  VdMatrixPush();
  env->SetBlendMode(kShadowBlendMode);
  env->SetSortGroup(kShadowSortGroup);
  env->SetTexture(set, n);
  VdMatrixTranslate(at);
  VdMatrixRotate(rotation);
  VdMatrixScale(scale);
  VdPolygon3DDrawStrip(strip, 4, 1);
  VdMatrixPop();
  env->PopAttribute();
}

f32 Fade(f32 alpha, f32 height) { return alpha / std::max(1.0f, kFadePerUnit * height); }

}  // namespace

void CStageChara::DrawShadow(const KdPoint* point, const KdVector* normal, f32 size, f32 alpha) {
  if (alpha <= 0.0f || size == 0.0f) return;
  VdTexture* set = ShadowTextures();
  if (!set) return;
  const u8 a = AlphaByte(alpha);
  const VdTextureVertex strip[4] = {Vertex(2.5f, 2.5f, 0, 0, a), Vertex(-2.5f, 2.5f, 1, 0, a),
                                    Vertex(2.5f, -2.5f, 0, 1, a), Vertex(-2.5f, -2.5f, 1, 1, a)};
  KdPoint at = *point;
  at.Add(normal->x * kGroundLift, normal->y * kGroundLift, normal->z * kGroundLift);
  at.w = 1.0f;
  KdRotation facing;
  VectorToRotation(&facing, normal);
  const KdScale scale{size, size, size};
  DrawQuad(set, kGroundTexture, strip, &at, &facing, &scale);
}

void CStageChara::DrawShadow(const KdPoint* point, f32 size, f32 alpha) {
  if (!ShadowTextures()) return;
  KdPoint ground;
  KdVector normal;
  if (!scolGetUnder(&ground, point, &normal)) return;
  DrawShadow(&ground, &normal, size, Fade(alpha, point->y - ground.y));
}

void CStageChara::DrawShadow(CObjectBase* object) {
  if (!object->CheckLandExistBelow()) return;
  const SColGround* land = object->GetLandColData();
  DrawShadow(&land->point, &land->normal, object->GetShadowSize(),
             Fade(object->GetShadowAlpha(), object->GetLandLength()));
}

void CStageChara::DrawShadowWall(const KdPoint* point, int angle, f32 distance, f32 width, f32 height) {
  if (width == 0.0f || height == 0.0f) return;
  VdTexture* set = ShadowTextures();
  if (!set) return;
  const u8 a = AlphaByte(1.0f);
  const VdTextureVertex strip[4] = {Vertex(2.5f, 2.5f, 0, 0, a), Vertex(-2.5f, 2.5f, 1, 0, a),
                                    Vertex(2.5f, -7.5f, 0, 1, a), Vertex(-2.5f, -7.5f, 1, 1, a)};
  const KdRotation turn{0, angle, 0};
  const KdVector ahead{0.0f, 0.0f, distance - 0.1f, 0.0f};
  KdVector offset;
  MatrixApplyVector(&offset, &turn, &ahead);
  KdPoint at = *point;
  at.Add(&offset);
  at.w = 1.0f;
  const KdScale scale{width, height, 1.0f};
  DrawQuad(set, kWallTexture, strip, &at, &turn, &scale);
}
