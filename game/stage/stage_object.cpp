// Stage objects: the placed-object base (element placement and model, drawing with sight and area
// fog, seven collision slots owned by the object) and the multi-object that draws and manages all
// nameless static elements of an area in one task.
#include "game/stage/stage_object.h"

#include <cstring>

#include "game/collision/col_mesh.h"
#include "game/game_system.h"
#include "game/stage/stage_area.h"
#include "kaldo/kd_matrix.h"
#include "kaldo/kd_refusal.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"
#include "veldra/vd_parcel.h"

namespace {

// A fog density in 0..255 units scaled, as the environment takes it (0..1).
f32 ScaledDensity(f32 density, f32 scale) {
  // Only the top is capped; a negative product would come out negative. At scale 0.5 a density of
  // 102 gives 51 / 255 = 0.2; at scale 3 it gives 306, which is held at 1.
  const f32 v = density * scale;
  return v >= 255.0f ? 1.0f : v / 255.0f;
}

// The element's model through the direct path when the element asks for it.
void UseDirectPath(const VdModel* model, VdTexture* texture, const StageModelLook& look) {
  if (look.direct && model && model->GetType() == VD_MODEL_TYPE_QUOVA) {
    const_cast<VdModel*>(model)->UseDirect(texture, GetGameHeap(), 0);
  }
}

// The package file the arrangement's shapes come from: what their collision refuses is named by it.
const char* PackageFile(const MapArrange* arrange) {
  const TlMultiModelData* package = arrange ? static_cast<const TlMultiModelData*>(arrange->package) : nullptr;
  return package ? package->GetFileName() : nullptr;
}

}  // namespace

// Tries the kinds in the order listed and stops at the first one scolCreate accepts, so the list
// is an order of preference. A null image leaves the slot as it was.
int stgObjCreateSlot(StageColSlot* slot, const void* image, std::initializer_list<StageColTry> kinds) {
  if (!image) return 0;
  // The former shape goes before the tries start, so when all kinds refuse the new image there is
  // no old shape to fall back on.
  if (slot->link || slot->data) scolDelete(&slot->link, &slot->data);
  for (const StageColTry& t : kinds) {
    if (scolCreate(&slot->link, &slot->data, const_cast<void*>(image), static_cast<int>(t.kind),
                   static_cast<int>(t.level), t.matrices)) {
      if (t.moving && slot->link) slot->link->flags |= COL_LINK_MOVING;
      return 1;
    }
  }
  return 0;
}

// Parameter word 1 packs letters from its top byte down: 'D' for the direct path, 'B' for the back
// sort group, 'N' for no fog. 0x44424E00 sets all three. Fog is the default: any third byte but
// 'N' leaves it on.
StageModelLook stgObjReadLook(const MapElement* element) {
  StageModelLook look;
  const Parameters* p = element ? element->params.get() : nullptr;
  const u32 word = p ? p->GetData(1) : MAP_PARAM_NONE;
  look.direct = (word >> 24) == 'D';
  look.sortGroup = ((word >> 16) & 0xFF) == 'B' ? STGOBJ_SORT_BACK : STGOBJ_SORT_DEFAULT;
  if (((word >> 8) & 0xFF) != 'N') look.flags |= STGOBJ_FOG_ON;
  // The count is tested first because value 2 may be absent. The value holds the bits of a float,
  // so they are copied, not converted. It is a percentage: 50 gives a scale of 0.5, while 100,
  // zero, negatives and NaN leave the scale flag clear.
  if (p && p->count > 2) {
    f32 depth;
    std::memcpy(&depth, &p->Values()[2], 4);
    if (depth > 0.0f && depth != 100.0f) {
      look.fogScale = depth / 100.0f;
      look.flags |= STGOBJ_FOG_SCALE;
    }
  }
  return look;
}

// ---- CStageObject ----

CStageObject::CStageObject(TlTask* parent, MapArrange* arrange, MapElement* element)
    : CStageAction(parent, arrange, element) {
  _so_position.Set(0, 0, 0, 1);
  _so_rotation.Init();
  _so_scale.Init();
  if (!_sa_element) return;
  SetSourcePosition(&_so_position);
  _so_rotation.Set(_sa_element->rotation[0], _sa_element->rotation[1], _sa_element->rotation[2]);
  _so_scale.Set(_sa_element->scale[0], _sa_element->scale[1], _sa_element->scale[2]);
  const StageModelLook look = stgObjReadLook(_sa_element);
  // SetTextureModel has to succeed first, since it creates the _so_object that the direct path
  // reads. Without a model the drawing permission is withdrawn, but the object lives on and can
  // still carry collision.
  if (SetTextureModel(0)) {
    UseDirectPath(_so_object->GetModel(), _so_object->GetTexture(), look);
    _so_sortGroup = look.sortGroup;
    if (look.flags & STGOBJ_FOG_SCALE) SetFogDepthScale(look.fogScale);
  } else {
    SetPermitDrawOff();
  }
  if (look.flags & STGOBJ_FOG_ON) FogOn();
}

CStageObject::~CStageObject() {
  // Links filled by CreateSlot point back to this object, so they have to be deleted before it is
  // gone.
  for (int s = 0; s < SLOT_NUM; ++s) DeleteSlot(static_cast<Slot>(s));
  delete _so_object;
}

void CStageObject::DeleteSlot(Slot s) { scolDelete(&_so_slot[s].link, &_so_slot[s].data); }

int CStageObject::CreateSlot(Slot s, const void* image, std::initializer_list<StageColTry> kinds) {
  const KdRefusalFile file(PackageFile(GetArrange()));
  if (!stgObjCreateSlot(&_so_slot[s], image, kinds)) return 0;
  ColLinkData* link = _so_slot[s].link;
  link->ownerType = COL_OWNER_STAGE_OBJECT;
  link->owner = this;
  link->ownerWord = _sa_key;
  return 1;
}

int CStageObject::CreateCollision(const void* image, int moving) {
  const bool m = moving != 0;
  // The body try passes no matrices even for a moving object; only the ground fallback receives
  // the value of moving. With moving = 4 the tries carry 0 and 4 matrices, and whichever link
  // results is marked as moving.
  return CreateSlot(SLOT_BODY, image, {{COL_KIND_BODY, 0, 0, m}, {COL_KIND_GROUND, 0, moving, m}});
}

int CStageObject::CreateAttackCol(const void* image) { return CreateSlot(SLOT_ATTACK, image, {{COL_KIND_ATTACK, 0, 0, false}}); }

int CStageObject::CreateWeakCol(const void* image) { return CreateSlot(SLOT_WEAK, image, {{COL_KIND_HIT, 0, 0, false}}); }

int CStageObject::CreateAreaCol(const void* image, u32 level) {
  return CreateSlot(SLOT_AREA, image,
                    {{COL_KIND_APPROACH, 0, 0, false}, {COL_KIND_AREA, level, 0, false}, {COL_KIND_EFFECT_GROUND, 0, 0, false}});
}

int CStageObject::CreateFloorCol(const void* image, int moving) {
  return CreateSlot(SLOT_FLOOR, image, {{COL_KIND_FLOOR, 0, moving, moving != 0}});
}

int CStageObject::CreateWallCol(const void* image, int moving) {
  return CreateSlot(SLOT_WALL, image, {{COL_KIND_WALL, 0, moving, moving != 0}, {COL_KIND_CAMERA_WALL, 0, 0, false}});
}

int CStageObject::CreateCeilingCol(const void* image) {
  return CreateSlot(SLOT_CEILING, image, {{COL_KIND_CEILING, 0, 0, false}});
}

// With init set, force and ground are ignored. Otherwise ground picks the placement call: floor,
// wall and ceiling go through scolSetGrdPosition; body, attack, weak and area go through
// scolSetColPosition.
int CStageObject::PlaceSlot(Slot s, int force, int ground, int init) {
  ColLinkData* link = _so_slot[s].link;
  if (init) return scolInitColPosition(link, _so_object, &_so_position, &_so_rotation);
  return ground ? scolSetGrdPosition(link, _so_object, &_so_position, &_so_rotation, force)
                : scolSetColPosition(link, _so_object, &_so_position, &_so_rotation, force);
}

int CStageObject::InitColPosition() { return PlaceSlot(SLOT_BODY, 1, 0, 1); }
int CStageObject::InitFloorPosition() { return PlaceSlot(SLOT_FLOOR, 1, 0, 1); }
int CStageObject::InitWallPosition() { return PlaceSlot(SLOT_WALL, 1, 0, 1); }
int CStageObject::SyncColPosition(int force) { return PlaceSlot(SLOT_BODY, force, 0, 0); }
int CStageObject::SyncAttackPosition(int force) { return PlaceSlot(SLOT_ATTACK, force, 0, 0); }
int CStageObject::SyncWeakPosition(int force) { return PlaceSlot(SLOT_WEAK, force, 0, 0); }
int CStageObject::SyncAreaPosition(int force) { return PlaceSlot(SLOT_AREA, force, 0, 0); }
int CStageObject::SyncFloorPosition(int force) { return PlaceSlot(SLOT_FLOOR, force, 1, 0); }
int CStageObject::SyncWallPosition(int force) { return PlaceSlot(SLOT_WALL, force, 1, 0); }
int CStageObject::SyncCeilingPosition(int force) { return PlaceSlot(SLOT_CEILING, force, 1, 0); }

// Without a model nothing changes: the current one stays and 0 comes back. The drawing object is
// made once and reused, and a model that comes without a texture leaves the former texture set.
int CStageObject::SetTextureModel(int i) {
  const VdModel* model = nullptr;
  VdTexture* texture = GetTextureModel(&model, static_cast<u32>(i));
  if (!model) return 0;
  if (!_so_object) _so_object = new VdObject3D;
  _so_object->SetModel(model);
  if (texture) _so_object->SetTexture(texture);
  return 1;
}

int CStageObject::SetFogDepthScale(f32 scale) {
  _so_fogScale = scale;
  if (scale > 0.0f && scale != 1.0f) {
    _so_drawFlags |= STGOBJ_FOG_SCALE;
    return 1;
  }
  _so_drawFlags &= ~STGOBJ_FOG_SCALE;
  return 0;
}

int CStageObject::CheckDraw() const {
  // Once the decided bit is set, the drawn bit alone answers and the drawing permission is no
  // longer asked.
  if (_so_drawFlags & STGOBJ_DRAW_DECIDED) return (_so_drawFlags & STGOBJ_DRAWN) ? 1 : 0;
  return IsPermitDraw();
}

int CStageObject::BeforeDraw() {
  VdEnv* env = VdEnvGet();
  if (!env || !CheckDraw()) return 0;
  // The attributes are pushed only on the path that returns 1, so that result has to reach
  // AfterDraw; a pop without this push would unbalance the attribute stack.
  env->PushAttribute();
  if (_so_sortGroup != STGOBJ_SORT_DEFAULT) env->SetSortGroup(_so_sortGroup);
  if (_so_drawFlags & STGOBJ_FOG_ON) {
    env->EnableFog();
    f32 fnear, ffar, fmin, fmax;
    // The area's fog is asked for only when this object scales it. With no scale, or no fog values
    // from the area, the parameters already in the environment stay.
    if ((_so_drawFlags & STGOBJ_FOG_SCALE) && stgAreaGetFogParam(&fnear, &ffar, &fmin, &fmax, 0)) {
      env->SetFogParam(fnear, ffar, ScaledDensity(fmin, _so_fogScale), ScaledDensity(fmax, _so_fogScale));
    }
  } else {
    env->DisableFog();
  }
  return 1;
}

void CStageObject::AfterDraw(int drawn) {
  VdEnv* env = VdEnvGet();
  if (drawn && env) env->PopAttribute();
}

void CStageObject::Draw() {
  if (!_so_object) return;
  const int drawn = BeforeDraw();
  if (drawn) _so_object->Draw(&_so_position, &_so_rotation, &_so_scale);
  AfterDraw(drawn);
}

int CStageObject::CheckAreaObjectDraw(const KdPoint* point) {
  stgAreaGetAreaIdObjectDraw(&_so_areaKey, point);
  return CheckAreaObjectDraw(_so_areaKey);
}

int CStageObject::CheckAreaObjectDraw(u32 key) {
  // Key 0 counts as out of sight, even when the sight key is 0 too.
  if (key != 0 && key == stgAreaGetIdObjectSight()) {
    DrawOn();
    return 1;
  }
  DrawOff();
  return 0;
}

// ---- StageObjectInfo ----

int StageObjectInfo::_Init(MapArrange* a, MapElement* e) {
  // The records lie in a raw heap block and no constructor runs for them, so they are cleared
  // here. Without the zeros, stgObjCreateSlot would take garbage in a slot for an old shape and
  // delete it.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  key = e->Key();
  arrange = a;
  element = e;
  const KdPoint position{e->position[0], e->position[1], e->position[2], 1.0f};
  const KdRotation rotation{e->rotation[0], e->rotation[1], e->rotation[2]};
  const KdScale scale{e->scale[0], e->scale[1], e->scale[2]};
  KdMatrixUnit(matrix);
  KdMatrixTranslate(matrix, &position);
  KdMatrixRotate(matrix, &rotation);
  KdMatrixScale(matrix, &scale);

  const StageModelLook look = stgObjReadLook(e);
  const VdModel* model = nullptr;
  VdTexture* texture = a->GetTextureModel(&model, e, 0);
  if (model) {
    object = new VdObject3D(model, texture);
    UseDirectPath(model, texture, look);
  }
  sortGroup = look.sortGroup;
  drawFlags = look.flags;
  fogScale = look.fogScale;

  const void* image = a->GetEtc(e, 0);
  if (image) {
    const KdRefusalFile file(PackageFile(a));
    // The same image is offered to each of these slots, so one element can end up with several
    // shapes. The entries must stand in the order of the slot numbers, since the loop below pairs
    // shapes[s] with slot[s].
    const bool shapes[SLOT_NUM] = {
        stgObjCreateSlot(&slot[SLOT_BODY], image, {{COL_KIND_BODY, 0, 0, false}}) != 0,
        stgObjCreateSlot(&slot[SLOT_AREA], image, {{COL_KIND_AREA, key, 0, false}, {COL_KIND_EFFECT_GROUND, 0, 0, false}}) != 0,
        stgObjCreateSlot(&slot[SLOT_FLOOR], image, {{COL_KIND_FLOOR, 0, 0, false}}) != 0,
        stgObjCreateSlot(&slot[SLOT_WALL], image, {{COL_KIND_WALL, 0, 0, false}, {COL_KIND_CAMERA_WALL, 0, 0, false}}) != 0,
        stgObjCreateSlot(&slot[SLOT_CEILING], image, {{COL_KIND_CEILING, 0, 0, false}}) != 0,
    };
    for (int s = 0; s < SLOT_NUM; ++s) {
      if (!shapes[s]) continue;
      hasCollision = 1;
      slot[s].link->ownerWord = key;
      if (s == SLOT_BODY) scolSetColPosition(slot[s].link, nullptr, &position, &rotation, 1);
      else scolSetGrdPosition(slot[s].link, nullptr, &position, &rotation, 1);
    }
  }
  // An element with neither a model nor a shape is reported as 0, and Entry then drops the record.
  return object || hasCollision ? 1 : 0;
}

void StageObjectInfo::_Release() {
  for (StageColSlot& s : slot) scolDelete(&s.link, &s.data);
  delete object;
  object = nullptr;
}

// ---- CStageMultiObject ----

CStageMultiObject::CStageMultiObject(TlTask* parent, MapArrange* arrange, u32 capacity) : TlTask(parent) {
  _arrange = arrange;
  // A block size past 32 bits would wrap to a block too small for the records.
  if (!arrange || capacity == 0 || capacity > 0xFFFFFFFFu / sizeof(StageObjectInfo)) return;
  void* block = nullptr;
  if (GetHeap(&block, capacity * static_cast<u32>(sizeof(StageObjectInfo)), 0) && block) {
    _info = static_cast<StageObjectInfo*>(block);
    _capacity = capacity;
  }
}

CStageMultiObject::~CStageMultiObject() {
  for (u32 i = 0; i < _count; ++i) _info[i]._Release();
  if (_info) {
    void* block = _info;
    FreeHeap(&block);
  }
}

int CStageMultiObject::Entry(MapElement* element) {
  if (!element || _count >= _capacity) return 0;
  StageObjectInfo* info = &_info[_count];
  // A refused record leaves _count alone, so the next element reuses the same place and _Init
  // clears it again.
  if (!info->_Init(_arrange, element)) {
    info->_Release();
    return 0;
  }
  if (info->hasCollision) {
    if (_colTail) _colTail->nextCollision = info;
    else _colTop = info;
    _colTail = info;
  }
  ++_count;
  return 1;
}

void CStageMultiObject::Main() {
  const u32 key = stgAreaGetIdFloorSight();
  // Status bits are read again only when the floor-sight key changes. A status changed under the
  // same key, or a record entered after a rebuild, takes effect at the next key change.
  if (key == _lastFloorKey) return;
  constexpr u32 kShown = MAP_STATUS_ALWAYS_DRAW | MAP_STATUS_IN_SIGHT;
  StageObjectInfo** tail = &_drawTop;
  for (u32 i = 0; i < _count; ++i) {
    StageObjectInfo* info = &_info[i];
    info->nextDraw = nullptr;
    if (info->object && (info->element->status & kShown)) {
      *tail = info;
      tail = &info->nextDraw;
    }
  }
  *tail = nullptr;
  for (StageObjectInfo* info = _colTop; info; info = info->nextCollision) {
    const u32 status = info->element->status;
    // A record lets things through when it is marked passable, or when it has a model that is not
    // being shown. A shape without a model has no visibility to follow and stays solid unless
    // marked.
    const u32 passable = (status & MAP_STATUS_PASSABLE) || (info->object && !(status & kShown)) ? 1 : 0;
    if (passable == info->passable) continue;
    info->passable = passable;
    for (StageColSlot& s : info->slot) {
      if (!s.link) continue;
      if (passable) s.link->flags |= COL_LINK_DISABLE;
      else s.link->flags &= static_cast<u16>(~COL_LINK_DISABLE);
    }
  }
  _lastFloorKey = key;
}

void CStageMultiObject::Draw() {
  VdEnv* env = VdEnvGet();
  if (!_drawTop || !env) return;
  f32 fnear = 0, ffar = 0, fmin = 0, fmax = 0;
  const bool areaFog = stgAreaGetFogParam(&fnear, &ffar, &fmin, &fmax, 0) != 0;
  const f32 areaMin = fmin / 255.0f, areaMax = fmax / 255.0f;
  // This start assumes the environment already holds the area's densities, so unscaled records
  // send nothing until a scaled one has changed them. With an area minimum of 102, a record at
  // scale 0.5 sends 0.2 and the next unscaled one sends 0.4 again.
  f32 lastMin = areaMin, lastMax = areaMax;
  u16 group = STGOBJ_SORT_DEFAULT;
  int fog = -1;  // the first record always switches
  env->PushAttribute();
  for (StageObjectInfo* info = _drawTop; info; info = info->nextDraw) {
    if (info->sortGroup != group) {
      group = info->sortGroup;
      env->SetSortGroup(group);
    }
    const int on = (info->drawFlags & STGOBJ_FOG_ON) ? 1 : 0;
    if (on != fog) {
      fog = on;
      if (on) env->EnableFog();
      else env->DisableFog();
    }
    if (on && areaFog) {
      const bool scaled = (info->drawFlags & STGOBJ_FOG_SCALE) != 0;
      const f32 mn = scaled ? ScaledDensity(fmin, info->fogScale) : areaMin;
      const f32 mx = scaled ? ScaledDensity(fmax, info->fogScale) : areaMax;
      if (mn != lastMin || mx != lastMax) {
        env->SetFogParam(fnear, ffar, mn, mx);
        lastMin = mn;
        lastMax = mx;
      }
    }
    // The object needs no null test here, since Main links only records that have one.
    info->object->Draw(info->matrix);
  }
  env->PopAttribute();
}
