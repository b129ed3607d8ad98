// CObjectBase: construction, model/texture/motion selection with link blending, the frame step
// with root motion, the movement step against the map, collision slots, base damage and
// healing, and drawing with object fog and constant material.
#include "game/objects/object_base.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "game/collision/col_mesh.h"
#include "game/game_access.h"
#include "game/objects/object_math.h"
#include "game/objects/object_sound.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_dprint.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"
#include "veldra/vd_parcel.h"

namespace {

// A motion whose type word is 1 is a dummy: the object then plays no motion.
constexpr u32 kDummyMotionType = 1;

// A null motion is not a dummy and answers 0; SetMotion ends up with null in both cases.
int _CheckMotionDataDummy(const VdMotion* motion) { return motion && motion->GetType() == kDummyMotionType; }

// CPU meter marks around the map movement.
constexpr unsigned kMeterMoveStart = 0x00FF8000u;
constexpr unsigned kMeterMoveEnd = 0x0000FF80u;

}  // namespace

// ---- construction ----

void CObjectBase::_initFields() {
  for (int i = 0; i < COL_DATA_NUM; ++i) {
    _ob_colLink[i] = nullptr;
    _ob_colData[i] = nullptr;
  }
  _ob_maxNodeLink = -1;
  _ob_groundState.Init();
  _ob_land.Init();
  _ob_landLength = OB_NO_LAND;
  _ob_initPosition.Init();
  _ob_initRotation.Init();
  // Starts as landed, so the first step may already snap to ground within _ob_groundSnap.
  _ob_landFlag = 1;
  _ob_draw = 1;
  _ob_gravity = 1;
  _ob_airResist = 1;
  _ob_drag = 1;
  _ob_nextMotionLink = 1;
  _ob_mapCollision = 1;
  _ob_hitOk = 1;
  _ob_damageOk = 1;
  _ob_wallOk = 1;
  _ob_addVel = 1;
  _ob_addMotionMoved = 1;
  _ob_wall = 0;
  _ob_data = nullptr;
  _ob_object = nullptr;
  // -1 marks nothing selected; starting at 0 would make the first SetModel(0) return early without
  // setting anything.
  _ob_model = -1;
  _ob_texture = -1;
  _ob_motion = -1;
  _ob_frame = 0.0f;
  _ob_motionBaseSpeed = 1.0f;
  _ob_motionSpeed = 1.0f;
  _ob_linkSpeed = 0.1f;
  _ob_linkRate = 1.0f;
  _ob_rootPrev.Init();
  _ob_motionMoved.Init();
  _ob_motionMovedScale = 1.0f;
  _ob_motionMovedBaseScale = 1.0f;
  _ob_adjustMoved.Init();
  _ob_objectId = 0;
  _ob_hitNode = 0;
  _ob_height = 0.0f;
  _ob_radius = 0.0f;
  _ob_gravityFactor = 1.0f;
  _ob_airResistFactor = 1.0f;
  _ob_dragFactor = 0.2f;
  _ob_life = 0;
  _ob_second = 0;
  _ob_shadowSize = 1.0f;
  _ob_shadowAlpha = 1.0f;
  _ob_defence.Init();
  for (f32& r : _ob_classRate) r = 1.0f;
  _ob_materialAttribute = 1;
  _ob_characterKind = 0;
  _ob_groundSnap = 2.0f;
  KdMatrixUnit(_ob_drawMatrix);
  _ob_position.Init();
  _ob_rotation.Init();
  _ob_scale.Init();
  _ob_velocity.Init();
  _ob_vector2.Init();
  _ob_objectFog = 1;
  _ob_fogColorMode = 0;
  _ob_fogColor.SetARGB(0, 0, 0, 0);
  _ob_constantMaterial = 0;
  _ob_constantMaterialAlpha = 0;
  _ob_constantMaterialRate = 3;
  _ob_constantMaterialColor.SetARGB(1.0f, 1.0f, 1.0f, 1.0f);
}

// Needs _ob_object and _ob_data set. The model goes first because SetModel clears
// _ob_nextMotionLink, which lets motion 0 start without a blend.
void CObjectBase::_selectFirst() {
  SetModel(0);
  SetTexture(0);
  SetMotion(0);
}

CObjectBase::CObjectBase(TlTask* parent) : TlTask(parent) {
  _initFields();
  _ob_object = new VdObject3D();
  UpdateMatrix();
}

CObjectBase::CObjectBase(TlTask* parent, TlMultiModelData* data) : TlTask(parent) {
  _initFields();
  // Owned: the destructor deletes it. The package in _ob_data is only borrowed and is not released
  // there.
  _ob_object = new VdObject3D();
  _ob_data = data;
  _selectFirst();
  UpdateMatrix();
}

CObjectBase::CObjectBase(TlTask* parent, const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data)
    : TlTask(parent) {
  _initFields();
  _ob_object = new VdObject3D();
  _ob_data = data;
  _selectFirst();
  // A null position or rotation leaves the initial values. The start pose is also kept apart in
  // the two init fields.
  if (position) {
    _ob_position = *position;
    _ob_initPosition = *position;
  }
  if (rotation) {
    _ob_rotation = *rotation;
    _ob_initRotation = *rotation;
  }
  UpdateMatrix();
}

CObjectBase::~CObjectBase() {
  for (int i = 0; i < COL_DATA_NUM; ++i) {
    if (_ob_colLink[i] || _ob_colData[i]) scolDelete(&_ob_colLink[i], &_ob_colData[i]);
  }
  delete _ob_object;
  _ob_object = nullptr;
}

// ---- model, texture, motion ----

int CObjectBase::SetModel(int n) {
  // Returns 0 for the model already set, so only a real change makes the next motion start without
  // a blend.
  if (n == _ob_model) return 0;
  _ob_model = n;
  _ob_object->SetModel(n >= 0 && _ob_data ? _ob_data->GetModel(static_cast<s16>(n)) : nullptr);
  // The first motion of a new model starts without blending.
  _ob_nextMotionLink = 0;
  return 1;
}

int CObjectBase::SetTexture(int n) {
  if (n == _ob_texture) return 0;
  _ob_texture = n;
  _ob_object->SetTexture(n >= 0 && _ob_data ? _ob_data->GetTexture(static_cast<s16>(n)) : nullptr);
  return 1;
}

int CObjectBase::SetMotion(int n) {
  // Asking for the running motion does not restart it; the frame count carries on.
  if (n == _ob_motion) return 0;
  _ob_motion = n;
  _ob_frame = 0.0f;
  VdMotion* motion = n >= 0 && _ob_data ? _ob_data->GetMotion(static_cast<s16>(n)) : nullptr;
  if (_CheckMotionDataDummy(motion)) motion = nullptr;
  _ob_object->SetMotion(motion);
  // The root offset belongs to the old motion; if kept, the first frame would move the object by
  // the gap between the two.
  ResetMotionMoved();
  // The mark skips one blend only: it is set back here, so the next change of motion starts at
  // rate 0 and Main raises it again.
  if (_ob_nextMotionLink) {
    _ob_linkRate = 0.0f;
  } else {
    _ob_nextMotionLink = 1;
  }
  return 1;
}

int CObjectBase::SetMotion(int n, f32 frame) {
  const int r = SetMotion(n);
  // Must follow SetMotion, which sets the frame to 0 on a change; the frame is applied even when
  // the motion stays the same.
  SetFrameMotion(frame);
  return r;
}

void CObjectBase::SetFrameMotion(f32 frame) {
  _ob_frame = frame;
  _ob_object->SetFrameMotion(frame);
}

f32 CObjectBase::GetFrameMotionMax() const { return _ob_object->GetFrameMotionMax(); }

// Null covers a dummy, a negative number and a missing package alike.
int CObjectBase::CheckNowMotionDummy() const { return _ob_object->GetMotion() == nullptr; }

void CObjectBase::SetObjectData(const SObjectData* d) {
  _ob_objectId = d->objectId;
  _ob_hitNode = d->hitNode;
  // Body size is stored already scaled: height 2 at scale 1.5 becomes 3. The map movement and the
  // text in Draw use it without applying _ob_scale again.
  _ob_height = d->height * d->scale;
  _ob_radius = d->radius * d->scale;
  _ob_gravityFactor = d->gravity;
  _ob_airResistFactor = d->airResist;
  _ob_dragFactor = d->drag;
  _ob_life = d->life;
  _ob_second = d->second;
  _ob_scale.Set(d->scale, d->scale, d->scale);
  _ob_defence = d->defence;
  for (int i = 0; i < 4; ++i) _ob_classRate[i] = d->classRate[i];
  _ob_materialAttribute = d->materialAttribute;
  _ob_characterKind = d->characterKind;
  _ob_motionBaseSpeed = d->motionBaseSpeed;
}

// ---- frame step and root motion ----

void CObjectBase::Main() {
  _ob_frame += _ob_motionSpeed;
  const f32 frames = _ob_object->GetFrameMotionMax();
  // With 30 frames, 29 is still kept and 30 wraps to 0; a remainder is carried over, so 30.5
  // becomes 0.5.
  if (_ob_frame > frames - 1.0f) {
    _ob_frame -= frames;
    // Without this the root's jump from the last frame back to the first would count as movement.
    ResetMotionMoved();
  }
  _ob_object->SetFrameMotion(_ob_frame);
  CalculateMotionMoved(nullptr, 0);
  // From 0 with the default step of 0.1 a blend takes about ten frames; at 1 or above the link is
  // left alone.
  if (_ob_linkRate < 1.0f) {
    _ob_linkRate += _ob_linkSpeed;
    _ob_object->SetLink(_ob_linkRate);
  }
}

void CObjectBase::ResetMotionMoved() {
  _ob_motionMoved.Init();
  _ob_rootPrev.Init();
}

void CObjectBase::CalculateMotionMoved(KdRotation* rotation, int zxy) {
  const VdMotion* motion = _ob_object->GetMotion();
  // Zeroed rather than left, as MainOut would otherwise go on adding the last step.
  if (!motion) {
    ResetMotionMoved();
    return;
  }
  const KdRotation* r = rotation ? rotation : &_ob_rotation;
  alignas(16) f32 local[16];
  KdMatrixUnit(local);
  motion->GetLocalMatrix(local, _ob_frame, 0);
  KdVector t;
  KdMatrixGetTranslate(&t, local);
  // The step is the change of the root since the last call: z going from 1.0 to 1.2 gives 0.2,
  // before the two scales.
  KdVector d{t.x - _ob_rootPrev.x, t.y - _ob_rootPrev.y, t.z - _ob_rootPrev.z, 0.0f};
  d.Mul(_ob_motionMovedScale * _ob_motionMovedBaseScale);
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  if (zxy) {
    KdMatrixRotateZXY(m, r->x, r->y, r->z);
  } else {
    KdMatrixRotate(m, r);
  }
  KdMatrixMul(m, local, nullptr);
  KdMatrixScale(m, &_ob_scale);
  KdMatrixCalcVector(&_ob_motionMoved, m, &d);
  _ob_motionMoved.w = 0.0f;
  // Stored in the motion's own space, before scale and rotation, so the next difference compares
  // like with like.
  _ob_rootPrev = KdVector{t.x, t.y, t.z, 0.0f};
}

// ---- movement ----

void CObjectBase::MainOut() {
  // Forces change the velocity before it is used for this frame's move. CheckLand still gives the
  // landing of the previous step here.
  if (CStageChara* chara = GetStageCharaBase()) {
    if (_ob_gravity) chara->AddGravity(&_ob_velocity, _ob_gravityFactor);
    if (_ob_airResist) chara->AddAirResist(&_ob_velocity, _ob_airResistFactor);
    // Ground drag is scaled by the gravity factor.
    if (CheckLand() && _ob_drag) chara->AddDragResist(&_ob_velocity, _ob_gravityFactor);
  }
  // Velocity and root motion are summed into one move, so the map check sees the whole path of the
  // frame.
  KdVector move{0.0f, 0.0f, 0.0f, 0.0f};
  if (_ob_addVel) move.Add(&_ob_velocity);
  if (_ob_addMotionMoved) move.Add(&_ob_motionMoved);
  // The order matters: the probe needs the position after the move and the earlier landing flag,
  // and may raise the flag that the floor damage tests.
  const int wasLand = _moveAgainstMap(&move);
  _probeGround(wasLand);
  if (_ob_landFlag) _floorDamage();
  UpdateMatrix();
  UpdateCollisionPosition();
}

int CObjectBase::_moveAgainstMap(KdVector* move) {
  VdDCpuMeterCheck(kMeterMoveStart);
  const int wasLand = _ob_landFlag;
  // result and start are both _ob_position, so an override must be done with start before it
  // writes result.
  _ob_landFlag = CheckCollisionToMap(&_ob_position, &_ob_position, move, &_ob_rotation);
  return wasLand;
}

void CObjectBase::_probeGround(int wasLand) {
  if (_ob_mapCollision) {
    if (scolGetUnder2(nullptr, &_ob_position, nullptr, &_ob_land)) {
      _ob_landLength = std::abs(_ob_land.point.y - _ob_position.y);
    } else {
      _ob_landLength = OB_NO_LAND;
    }
    // Walking off an edge: stay on the ground while it is still within the snap distance.
    if (!_ob_landFlag && wasLand && _ob_landLength <= _ob_groundSnap) _ob_landFlag = 1;
  }
  // Closes the mark opened in _moveAgainstMap, so the two functions belong together, in that
  // order.
  VdDCpuMeterCheck(kMeterMoveEnd);
}

void CObjectBase::_floorDamage() {
  // The kind sits in bits 8 to 11: attribute 0x0312 gives 3. Kinds other than 1, 3 and 6 do
  // nothing.
  const u32 kind = (_ob_land.attribute >> 8) & 0xF;
  if (kind != 1 && kind != 3 && kind != 6) return;
  CStageChara* chara = GetStageCharaBase();
  const SStageData* data = chara ? chara->GetPerformance() : nullptr;
  if (!data) return;
  SPowerData power;
  if (kind == 3) {
    // Burning floor.
    power.Set(data->floor_damage, ATTACK_ATTRI_BLOW4, 2, data->floor_status_frames3);
  } else {
    power.Set(0, 0, 4, data->floor_status_frames);
  }
  // The row is a local, so the pointer holds only during the call. The object's own position
  // stands in as the place of the blow.
  DamageFloor(&_ob_position, &power);
}

namespace {

// The model's node matrices up to the highest node a collision shape of the object is linked to,
// for placing shapes at a trial position.
class LinkedNodes {
 public:
  LinkedNodes(VdObject3D* object, s32 maxNode) {
    const VdModel* model = object->GetModel();
    // No model or no linked node leaves the list empty, and Get then answers null.
    if (!model || maxNode < 0) return;
    // Node numbers start at 0, so highest node 4 needs 5 matrices, cut to what the model has.
    const int count = std::min<int>(maxNode + 1, model->GetNodeCount());
    if (count <= 0) return;
    matrices_.resize(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) object->GetNodeInfomation(matrices_[n].m, n);
    // Reads the vector as a plain array of f32[16]. That holds because each Node is 64 bytes
    // without gaps and the vector is not resized afterwards.
    nodes_.matrices = reinterpret_cast<const f32(*)[16]>(matrices_.data());
    nodes_.count = count;
  }
  // Points into this object, so it is valid only while the LinkedNodes lives.
  const ColNodeMatrices* Get() const { return nodes_.count > 0 ? &nodes_ : nullptr; }

 private:
  struct alignas(16) Node {
    f32 m[16];
  };
  static_assert(sizeof(Node) == 64);
  std::vector<Node> matrices_;
  ColNodeMatrices nodes_{nullptr, 0};
};

}  // namespace

int CObjectBase::CheckCollisionToMap(KdPoint* result, KdPoint* start, KdVector* move, KdRotation* rotation) {
  if (!_ob_mapCollision) {
    *result = *start + *move;
    return 0;
  }
  // The body is placed where the move would take it; pushes between bodies start from there.
  const KdPoint target = *start + *move;
  const LinkedNodes nodes(_ob_object, _ob_maxNodeLink);
  colDataTempCalculate(_ob_colLink[COL_DATA_BODY], nodes.Get(), &target, &_ob_rotation, nullptr);
  SColMvParam param;
  const KdVector ahead{0.0f, 0.0f, 1.0f, 0.0f};
  MatrixApplyVector(&param.direction, rotation, &ahead);
  param.radius = _ob_radius;
  param.height = _ob_height;
  param.body = _ob_colLink[COL_DATA_BODY];
  param.owner = this;
  const SColGroundState* state = CheckCollisionToMapFunction(result, move, start, &param);
  // No state means no contact to ride on the next step, so the stored one is emptied.
  if (!state) {
    _ob_groundState.Init();
    return 0;
  }
  // Kept for the next step, when CheckCollisionToMapFunction carries the object along with these
  // contacts.
  _ob_groundState = *scolGetMoveState();
  if (!state->ground[SColGroundState::FLOOR].found) return 0;
  // Landing drops the vertical speed, so gravity does not pile up while the object stands.
  _ob_velocity.y = 0.0f;
  return 1;
}

SColGroundState* CObjectBase::CheckCollisionToMapFunction(KdPoint* result, const KdVector* move, const KdPoint* start,
                                                          SColMvParam* param) {
  _ob_adjustMoved.Init();
  // Ride what the last move touched: the first contact of floor, side A, side B and back.
  static constexpr int kRide[] = {SColGroundState::FLOOR, SColGroundState::SIDE_A, SColGroundState::SIDE_B,
                                  SColGroundState::BACK};
  for (int i : kRide) {
    SColGround* ground = &_ob_groundState.ground[i];
    if (!ground->found) continue;
    KdVector facing;
    const KdVector ahead{0.0f, 0.0f, 1.0f, 0.0f};
    MatrixApplyVector(&facing, &_ob_rotation, &ahead);
    KdVector carriedFacing;
    KdPoint carried;
    if (scolAdjust(&carriedFacing, &carried, &facing, &_ob_position, ground)) {
      // Only a carried object takes the facing back from the direction, so that a rotation at
      // rest keeps its exact angles.
      VectorToRotation(&_ob_rotation, &carriedFacing);
    }
    // Taken before _ob_position is overwritten; afterwards the difference would be 0.
    _ob_adjustMoved = KdVector{carried.x - _ob_position.x, carried.y - _ob_position.y, carried.z - _ob_position.z, 0.0f};
    _ob_position = carried;
    break;
  }
  // In the call from _moveAgainstMap start is _ob_position itself, so the copy already includes
  // the carry above, and it stays put while result, the same storage, is written.
  const KdPoint from = *start;
  return _ob_wall ? scolMoveWall(result, move, &from, param) : scolMoveFloor(result, move, &from, param);
}

// ---- velocity ----

void CObjectBase::AddVel(const KdVector* v) {
  KdVector world;
  // v is given in the object's own axes, with z ahead, and is turned by the rotation before it is
  // added.
  MatrixApplyVector(&world, &_ob_rotation, v);
  _ob_velocity.Add(&world);
}

void CObjectBase::AddVel(f32 x, f32 y, f32 z) {
  const KdVector v{x, y, z, 0.0f};
  AddVel(&v);
}

void CObjectBase::SetVel(const KdVector* v) {
  KdVector world;
  MatrixApplyVector(&world, &_ob_rotation, v);
  _ob_velocity.SetXYZ(world.x, world.y, world.z);
}

void CObjectBase::SetVel(f32 x, f32 y, f32 z) {
  const KdVector v{x, y, z, 0.0f};
  SetVel(&v);
}

// ---- collision slots ----

void CObjectBase::CalculateCollisionMaxNode() {
  s32 maxNode = -1;
  for (ColData* d : _ob_colData) {
    if (d) maxNode = std::max<s32>(maxNode, static_cast<s16>(colDataGetMaxNodeLink(d)));
  }
  // Stays -1 when no slot holds a collision. LinkedNodes gathers matrices only up to this number,
  // so it must be renewed after a shape is created.
  _ob_maxNodeLink = maxNode;
}

void CObjectBase::UpdateCollisionPosition() {
  // Relies on the enum order from COL_DATA_WEAK to COL_DATA_BODY; slots outside that range are not
  // placed here.
  for (int i = COL_DATA_WEAK; i <= COL_DATA_BODY; ++i) {
    if (_ob_colLink[i]) scolSetColPosition(_ob_colLink[i], _ob_object, &_ob_position, &_ob_rotation, 1);
  }
}

int CObjectBase::_createCollision(const void* image, unsigned int kind, _COL_DATA slot, int player) {
  if (slot >= COL_DATA_NUM) return 0;
  // A slot holds one collision: an earlier one is released rather than left in the world.
  if (_ob_colLink[slot] || _ob_colData[slot]) scolDelete(&_ob_colLink[slot], &_ob_colData[slot]);
  // The image is only read: shape records are copied into the new collision.
  void* img = const_cast<void*>(image);
  const int k = static_cast<int>(kind);
  // Neither the highest node nor the positions are refreshed here; ActionCollisionCreated does
  // both once the slots are filled.
  return player ? scolCreateCollisionPlayer(&_ob_colLink[slot], &_ob_colData[slot], this, img, k)
                : scolCreateCollisionAny(&_ob_colLink[slot], &_ob_colData[slot], this, img, k);
}

int CObjectBase::CreateCollision(const void* image, unsigned int kind, _COL_DATA slot) {
  return _createCollision(image, kind, slot, 0);
}

int CObjectBase::CreateCollisionPlayer(const void* image, unsigned int kind, _COL_DATA slot) {
  return _createCollision(image, kind, slot, 1);
}

void CObjectBase::ActionCollisionCreated() {
  CalculateCollisionMaxNode();
  UpdateCollisionPosition();
}

ColLinkData* CObjectBase::GetCollisionAttackData(int n) {
  // The attack slots are the first OB_ATTACK_SLOTS entries of the array, so n is the slot number
  // itself; outside them the answer is null.
  return n >= 0 && n < OB_ATTACK_SLOTS ? _ob_colLink[n] : nullptr;
}

namespace {

void SwitchLink(ColLinkData* link, int on) {
  if (!link) return;
  if (on) {
    // Only the disable bit changes; the other flags stay, and the collision remains in its slot.
    link->flags &= static_cast<u16>(~COL_LINK_DISABLE);
  } else {
    link->flags |= COL_LINK_DISABLE;
  }
}

}  // namespace

void CObjectBase::SetCollisionEnable(_COL_DATA slot) {
  if (slot == COL_DATA_ALL) {
    for (ColLinkData* l : _ob_colLink) SwitchLink(l, 1);
  } else if (slot < COL_DATA_NUM) {
    SwitchLink(_ob_colLink[slot], 1);
  }
}

void CObjectBase::SetCollisionDisable(_COL_DATA slot) {
  if (slot == COL_DATA_ALL) {
    for (ColLinkData* l : _ob_colLink) SwitchLink(l, 0);
  } else if (slot < COL_DATA_NUM) {
    SwitchLink(_ob_colLink[slot], 0);
  }
}

void CObjectBase::_switchKind(u32 kind, int on) {
  for (ColLinkData* l : _ob_colLink) {
    // Chosen by the kind of the link, not by slot, so one call can reach several slots.
    if (l && l->kind == kind) SwitchLink(l, on);
  }
}

void CObjectBase::SetCollisionEnableAttack() { _switchKind(COL_KIND_ATTACK, 1); }
void CObjectBase::SetCollisionEnableWeak() { _switchKind(COL_KIND_HIT, 1); }
void CObjectBase::SetCollisionEnableObject() { _switchKind(COL_KIND_BODY, 1); }
void CObjectBase::SetCollisionDisableAttack() { _switchKind(COL_KIND_ATTACK, 0); }
void CObjectBase::SetCollisionDisableWeak() { _switchKind(COL_KIND_HIT, 0); }
void CObjectBase::SetCollisionDisableObject() { _switchKind(COL_KIND_BODY, 0); }

void CObjectBase::SetHitOk(int on) {
  _ob_hitOk = on;
  if (on) {
    SetCollisionEnableWeak();
  } else {
    SetCollisionDisableWeak();
  }
}

void CObjectBase::SetCollision(int on) {
  _ob_mapCollision = on;
  if (!on) {
    // Old contacts must go, or the object would be carried by them when collision is switched on
    // again.
    _ob_groundState.Init();
    _ob_land.Init();
    _ob_landLength = OB_NO_LAND;
  }
}

void CObjectBase::SetStillPart(int model, int texture) {
  SetModel(model);
  SetTexture(texture);
  SetMotion(-1);
  // With velocity, root motion and map collision all off, MainOut leaves the part where it was
  // put.
  SetAddVel(0);
  SetAddVelMotion(0);
  SetGravity(0);
  SetAirResist(0);
  SetDrag(0);
  SetHitOk(0);
  SetCollision(0);
}

// ---- callbacks with their base answers ----

int CObjectBase::CollisionCallHit(SCollisionData*) { return 1; }
int CObjectBase::CollisionCallDamage(SCollisionData*) { return 1; }
int CObjectBase::CollisionCallHitObject(void*, unsigned int) { return 1; }
int CObjectBase::CollisionCallDamageObject(SColMvParam*) { return 1; }
int CObjectBase::CollisionCallGetAdjustType(void*, unsigned int) { return 0; }

// ---- positions ----

int CObjectBase::GetNodeConverted(f32 matrix[16], int node) {
  return _ob_object->GetNodeConverted(matrix, &_ob_position, &_ob_rotation, &_ob_scale, node);
}

int CObjectBase::GetNodeConverted(KdPoint* out, int node) {
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  const int r = GetNodeConverted(m, node);
  KdMatrixGetTranslate(out, m);
  out->w = 1.0f;
  return r;
}

void CObjectBase::GetHitPosition(KdPoint* out) { GetNodeConverted(out, _ob_hitNode); }
void CObjectBase::GetLockOnPosition(KdPoint* out) { GetHitPosition(out); }
// Same as the hit position here; astral items home in on this point rather than on GetHitPosition.
void CObjectBase::GetItemDrainPosition(KdPoint* out) { GetHitPosition(out); }

// ---- damage and healing ----

int CObjectBase::Damage(int life, int second) {
  // Life 30 less 50 stops at 0 and returns 4; while life remains the answer is 2.
  _ob_life = std::max(_ob_life - life, 0);
  _ob_second = std::max(_ob_second - second, 0);
  return _ob_life > 0 ? 2 : 4;
}

int CObjectBase::Damage(KdPoint*, SPowerData* power) {
  return power ? Damage(power->life, power->second) : HIT_STATE_NO_EFFECT;
}
int CObjectBase::DamageFloor(KdPoint* at, SPowerData* power) { return Damage(at, power); }

// Each value stops at 0 and, having no upper limit of its own, at the largest the word holds.
void CObjectBase::Healing(int life, int second) {
  // Added in 64 bits so that a large heal cannot wrap; a negative amount lowers the value, down to
  // 0.
  _ob_life = static_cast<s32>(std::clamp<s64>(s64{_ob_life} + life, 0, INT32_MAX));
  _ob_second = static_cast<s32>(std::clamp<s64>(s64{_ob_second} + second, 0, INT32_MAX));
}

// ---- state queries ----

int CObjectBase::CheckLand() { return _ob_landFlag; }
int CObjectBase::CheckLandExistBelow() { return _ob_landLength != OB_NO_LAND; }
int CObjectBase::CheckWall() { return _ob_wall; }

// ---- drawing ----

void CObjectBase::UpdateMatrix() {
  KdMatrixUnit(_ob_drawMatrix);
  KdMatrixTranslate(_ob_drawMatrix, &_ob_position);
  KdMatrixRotate(_ob_drawMatrix, &_ob_rotation);
  KdMatrixScale(_ob_drawMatrix, &_ob_scale);
}

void CObjectBase::SetConstantMaterial(AttackAttri attribute) {
  _ob_constantMaterial = 1;
  switch (attribute) {
    case ATTACK_ATTRI_BLOW1: _ob_constantMaterialColor.SetARGB(1.0f, 0.5f, 0.5f, 1.0f); break;
    case ATTACK_ATTRI_BLOW2: _ob_constantMaterialColor.SetARGB(1.0f, 1.0f, 0.0f, 0.0f); break;
    case ATTACK_ATTRI_BLOW3: _ob_constantMaterialColor.SetARGB(1.0f, 0.0f, 0.0f, 1.0f); break;
    case ATTACK_ATTRI_BLOW4: _ob_constantMaterialColor.SetARGB(1.0f, 0.0f, 1.0f, 0.0f); break;
    default: break;  // other attributes keep the colour as it is
  }
}

void CObjectBase::ResetConstantMaterial() {
  _ob_constantMaterial = 0;
  _ob_constantMaterialAlpha = 0;
  ResetConstantMaterialColor();
}

// Returns 1 only after pushing the attributes; the result must reach DrawControlEnvEnd so that
// each push is popped once.
int CObjectBase::DrawControlEnvStart() {
  if (!_ob_objectFog && !_ob_constantMaterial) return 0;
  VdEnv* env = VdEnvGet();
  if (!env) return 0;
  env->PushAttribute();
  if (_ob_objectFog) {
    env->EnableFog();
    if (_ob_fogColorMode) {
      // Turns the alpha byte into a value from 0 to 1 and uses it for both last fog values: 51
      // gives 0.2.
      const f32 k = static_cast<f32>(_ob_fogColor.a) / 255.0f;
      env->EnableFog();
      env->SetFogParam(-1.0f, -1.0f, k, k);
      env->SetFogColor(&_ob_fogColor);
    }
  }
  if (_ob_constantMaterial) {
    env->SetControl(0xFFFFFFFFu, VD_CONTROL_DIFFUSE_REPLACE);
    env->SetModelMaterial(&_ob_constantMaterialColor);
    if (_ob_constantMaterialAlpha) {
      env->SetControl(0xFFFFFFFFu, VD_CONTROL_FORCE_BLEND_PARAM | VD_CONTROL_BLEND_1);
      env->SetBlendMode(_ob_constantMaterialRate);
    }
  }
  return 1;
}

void CObjectBase::DrawCallbackSameEnv() {}

void CObjectBase::DrawControlEnvEnd(int pushed) {
  if (!pushed) return;
  if (VdEnv* env = VdEnvGet()) env->PopAttribute();
}

void CObjectBase::DrawShadow() {
  // With map collision off _ob_land is not kept up to date, so position, size and alpha are passed
  // directly.
  if (_ob_mapCollision) {
    CStageChara::DrawShadow(this);
  } else {
    CStageChara::DrawShadow(&_ob_position, _ob_shadowSize, _ob_shadowAlpha);
  }
}

void CObjectBase::Draw() {
  // Set before the early return, so it applies to hidden objects as well.
  _ob_object->SetNodeCalculateMatrixType(0, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_ERASE_TRANSLATE);
  if (!_ob_draw || !_ob_object->GetModel()) return;
  const int pushed = DrawControlEnvStart();
  DrawShadow();
  DrawCallbackSameEnv();
  _ob_object->Draw(_ob_drawMatrix);
  DrawControlEnvEnd(pushed);
  // Objects with shadow alpha 0, as enemy bullets are set up, show no text. at is a copy, so
  // raising it by the height leaves the object where it is.
  if (_ob_shadowAlpha > 0.0f) {
    KdPoint at = _ob_position;
    at.y += _ob_height;
    DPrint3D(&at, 0.5f, "HP %5d\nAP %5d", _ob_life, _ob_second);
  }
}

void CObjectBase::DrawShadowCenterOfNode(int node1, int node2, int) {
  KdPoint a, b;
  GetNodeConverted(&a, node1);
  GetNodeConverted(&b, node2);
  // Midpoint of the two nodes: x of 1 and 3 gives 2.
  const KdPoint centre{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, 1.0f};
  CStageChara::DrawShadow(&centre, _ob_shadowSize, _ob_shadowAlpha);
}
