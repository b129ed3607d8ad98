// Ground, background and environment actions: the area's stage mesh entered into the collision
// world and switched passable or solid by the camera's floor, a model drawn without the camera's
// translation, and the fog and lights of the current area from an element's values.
#include "game/stage/stage_ground.h"

#include <cstring>

#include "game/collision/col_link.h"
#include "game/stage/stage_area.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"

// ---- ground ----

CActGround::CActGround(TlTask* parent, MapArrange* arrange, MapElement* element)
    : CStageObject(parent, arrange, element) {
  const void* image = GetEtc(0);
  if (!image) return;
  bool made = false;
  if (CreateCollision(image, 0)) {
    SyncColPosition(1);
    made = true;
  }
  if (CreateFloorCol(image, 0)) {
    SyncFloorPosition(1);
    made = true;
  }
  if (CreateWallCol(image, 0)) {
    SyncWallPosition(1);
    made = true;
  }
  if (CreateCeilingCol(image)) {
    SyncCeilingPosition(1);
    made = true;
  }
  // The area boxes: at the level of this element's key, else the effect ground.
  if (CreateSlot(SLOT_AREA, image, {{COL_KIND_AREA, _sa_key, 0, false}, {COL_KIND_EFFECT_GROUND, 0, 0, false}})) {
    SyncAreaPosition(1);
    made = true;
  }
  // Data that makes no collision of any kind is not the area's ground: the area cannot be walked.
  if (!made) StageAreaPackageRefused(parent);
}

CActGround::~CActGround() = default;

void CActGround::Main() {
  const u32 floor = stgAreaGetIdFloorSight();
  if (floor == 0) return;
  // Solid while the camera is over this very element; otherwise its pass bit decides.
  const u32 pass = floor != _sa_key && IsCollisionPass() ? 1 : 0;
  if (pass == _ag_pass) return;
  _ag_pass = pass;
  for (Slot s : {SLOT_BODY, SLOT_FLOOR, SLOT_WALL, SLOT_CEILING, SLOT_AREA}) {
    ColLinkData* link = _so_slot[s].link;
    if (!link) continue;
    if (pass) link->flags |= COL_LINK_DISABLE;
    else link->flags &= static_cast<u16>(~COL_LINK_DISABLE);
  }
}

void factGround(TlTask* parent, MapArrange* arrange, MapElement* element) { new CActGround(parent, arrange, element); }

// ---- background ----

CFbackGround::CFbackGround(TlTask* parent, MapArrange* arrange, MapElement* element)
    : CStageObject(parent, arrange, element) {}

CFbackGround::~CFbackGround() = default;

void CFbackGround::Draw() {
  VdEnv* env = VdEnvGet();
  if (!_so_object || !env) return;
  // Drawn whatever the element's sight and fog: the model stays around the camera.
  env->PushAttribute();
  VdIgnoreCameraTranslateSet();
  _so_object->Draw(&_so_position, &_so_rotation, &_so_scale);
  env->PopAttribute();
}

void fbackGround(TlTask* parent, MapArrange* arrange, MapElement* element) { new CFbackGround(parent, arrange, element); }

// ---- fog and lights ----

namespace {

constexpr u32 kFogValues = 7, kLightValues = 3;

// The element's values when it has at least `need` of them, else null.
const u32* Values(const MapElement* element, u32 need) {
  const Parameters* p = element ? element->params.get() : nullptr;
  return p && p->count >= need ? p->Values() : nullptr;
}

f32 Float(u32 bits) {
  f32 f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Opaque colour from the low bytes of values 0 to 2.
VdColor Colour(const u32* v) {
  return {255, static_cast<u8>(v[0]), static_cast<u8>(v[1]), static_cast<u8>(v[2])};
}

}  // namespace

void fenvFog(TlTask*, MapArrange*, MapElement* element) {
  const u32* v = Values(element, kFogValues);
  if (!v) return;
  const VdColor colour = Colour(v);
  stgAreaSetFogColor(&colour, 0);
  stgAreaSetFogParam(Float(v[3]), Float(v[4]), Float(v[5]), Float(v[6]), 0);
}

void fenvLightAmbient(TlTask*, MapArrange*, MapElement* element) {
  const u32* v = Values(element, kLightValues);
  if (!v) return;
  const VdColor c = Colour(v);
  const VdColorReal colour{c.a / 255.0f, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
  stgAreaSetLightAmbient(&colour, 1.0f, 0);
}

void fenvLightParallel(TlTask*, MapArrange*, MapElement* element) {
  const u32* v = Values(element, kLightValues);
  if (!v) return;
  const VdColor colour = Colour(v);
  KdRotation rotation;
  rotation.Set(element->rotation[0], element->rotation[1], element->rotation[2]);
  stgAreaSetLightParallel(&rotation, &colour, 0);
}
