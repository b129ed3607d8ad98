// CObjectBase: the task every moving, drawn actor derives from. It joins a model instance chosen
// from a model package, simple physics with root motion moved against the stage collision, nine
// collision slots through which it hits and is hit, its character record and the draw-time colour
// controls (object fog, constant material).
#pragma once
#include "game/collision/scol.h"
#include "game/objects/power_data.h"
#include "tl/tl_task.h"
#include "veldra/vd_attribute.h"

class TlMultiModelData;
class VdObject3D;
struct SCollisionData;

// Selector of a collision slot.
enum _COL_DATA : u8 {
  COL_DATA_ATTACK0 = 0,  // 0 to 4: attack shapes (kind 8)
  COL_DATA_ATTACK1 = 1,
  COL_DATA_ATTACK2 = 2,
  COL_DATA_ATTACK3 = 3,
  COL_DATA_ATTACK4 = 4,
  COL_DATA_WEAK = 5,  // the shape through which the object is hurt (kind 9)
  COL_DATA_FREE6 = 6,
  COL_DATA_FREE7 = 7,
  COL_DATA_BODY = 8,  // map movement and body contact (kind 7)
  COL_DATA_NUM = 9,
  COL_DATA_ALL = 10,  // SetCollisionEnable/Disable: every slot
};

inline constexpr int OB_ATTACK_SLOTS = 5;
// Land length meaning that no ground was found below.
inline constexpr f32 OB_NO_LAND = 65535.0f;

// The 84-byte character record at the start of a character's package data.
struct SObjectData {
  s32 objectId;  // character number; its 100000s digit marks bosses
  s32 hitNode;   // model node of the hit and lock-on position
  f32 height;    // collision height, times scale
  f32 radius;    // collision radius, times scale
  f32 gravity;
  f32 airResist;
  f32 drag;
  s32 life;
  s32 second;
  f32 scale;
  SDefenceData defence;
  f32 classRate[4];  // factors for blows of rate class 1 to 4
  s32 materialAttribute;
  s32 characterKind;
  f32 motionBaseSpeed;
};
static_assert(sizeof(SObjectData) == 84);

class CObjectBase : public TlTask {
 public:
  explicit CObjectBase(TlTask* parent);
  CObjectBase(TlTask* parent, TlMultiModelData* data);
  CObjectBase(TlTask* parent, const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data);
  ~CObjectBase() override;
  CObjectBase(const CObjectBase&) = delete;
  CObjectBase& operator=(const CObjectBase&) = delete;

  // Frame step: motion frame, root motion and link blend.
  void Main() override;
  // Movement step: physics, map movement, land probe, floor damage, matrices.
  void MainOut() override;
  void Draw() override;

  // Virtual operations in slot order.
  virtual void UpdateMatrix();
  virtual int DrawControlEnvStart();
  virtual void DrawCallbackSameEnv();
  virtual void DrawControlEnvEnd(int pushed);
  virtual int CollisionCallHit(SCollisionData* data);
  virtual int CollisionCallDamage(SCollisionData* data);
  virtual int CollisionCallHitObject(void* owner, unsigned int ownerType);
  virtual int CollisionCallDamageObject(SColMvParam* param);
  virtual int CollisionCallGetAdjustType(void* owner, unsigned int ownerType);
  virtual int CheckCollisionToMap(KdPoint* result, KdPoint* start, KdVector* move, KdRotation* rotation);
  virtual SColGroundState* CheckCollisionToMapFunction(KdPoint* result, const KdVector* move, const KdPoint* start,
                                                       SColMvParam* param);
  virtual void CalculateCollisionMaxNode();
  virtual void UpdateCollisionPosition();
  virtual int CreateCollision(const void* image, unsigned int kind, _COL_DATA slot);
  virtual int CreateCollisionPlayer(const void* image, unsigned int kind, _COL_DATA slot);
  virtual void ActionCollisionCreated();
  virtual ColLinkData* GetCollisionAttackData(int n);
  virtual void SetCollisionEnable(_COL_DATA slot);
  virtual void SetCollisionDisable(_COL_DATA slot);
  virtual void SetCollisionEnableAttack();
  virtual void SetCollisionEnableWeak();
  virtual void SetCollisionEnableObject();
  virtual void SetCollisionDisableAttack();
  virtual void SetCollisionDisableWeak();
  virtual void SetCollisionDisableObject();
  virtual void GetHitPosition(KdPoint* out);
  virtual void GetLockOnPosition(KdPoint* out);
  virtual int Damage(int life, int second);
  virtual int Damage(KdPoint* at, SPowerData* power);
  virtual int DamageFloor(KdPoint* at, SPowerData* power);
  virtual void GetItemDrainPosition(KdPoint* out);
  virtual void Healing(int life, int second);
  virtual int CheckLand();
  virtual int CheckLandExistBelow();
  virtual int CheckWall();
  virtual void DrawShadow();
  virtual void CalculateMotionMoved(KdRotation* rotation, int zxy);

  // Model data and instance.
  void SetData(TlMultiModelData* data) { _ob_data = data; }
  TlMultiModelData* GetData() const { return _ob_data; }
  VdObject3D* GetObject() const { return _ob_object; }
  f32* GetDrawMatrix() { return _ob_drawMatrix; }
  int SetModel(int n);
  int SetTexture(int n);
  int SetMotion(int n);
  int SetMotion(int n, f32 frame);
  void SetFrameMotion(f32 frame);
  void SetObjectData(const SObjectData* data);

  // Flags and factors.
  void SetDraw(int on) { _ob_draw = on; }
  void SetDamageOk(int on) { _ob_damageOk = on; }
  void SetGravity(int on) { _ob_gravity = on; }
  void SetAirResist(int on) { _ob_airResist = on; }
  void SetDrag(int on) { _ob_drag = on; }
  void SetCollision(int on);
  // A part drawn with the model and texture that never moves by itself: no motion, velocity or
  // root movement, no gravity, air resistance or drag, no hit and no collision.
  void SetStillPart(int model, int texture);
  void SetWallOk(int on) { _ob_wallOk = on; }
  void SetWall(int on) { _ob_wall = on; }
  void SetAddVel(int on) { _ob_addVel = on; }
  void SetAddVelMotion(int on) { _ob_addMotionMoved = on; }
  void SetMotionSpeed(f32 s) { _ob_motionSpeed = s; }
  void SetMotionBaseSpeed(f32 s) { _ob_motionBaseSpeed = s; }
  void SetLinkSpeed(f32 s) { _ob_linkSpeed = s; }
  void SetLinkRate(f32 r) { _ob_linkRate = r; }
  void SetMotionMovedScale(f32 s) { _ob_motionMovedScale = s; }
  void SetMotionMovedBaseScale(f32 s) { _ob_motionMovedBaseScale = s; }
  void SetNextMotionDontLink() { _ob_nextMotionLink = 0; }
  void SetHitOk(int on);

  int GetDraw() const { return _ob_draw; }
  int GetDamageOk() const { return _ob_damageOk; }
  int GetHitOk() const { return _ob_hitOk; }
  int GetGravity() const { return _ob_gravity; }
  int GetDrag() const { return _ob_drag; }
  int GetWallOk() const { return _ob_wallOk; }
  int GetCollision() const { return _ob_mapCollision; }
  f32 GetMotionSpeed() const { return _ob_motionSpeed; }
  f32 GetMotionBaseSpeed() const { return _ob_motionBaseSpeed; }
  f32 GetLinkSpeed() const { return _ob_linkSpeed; }
  f32 GetLinkRate() const { return _ob_linkRate; }
  f32 GetMotionMovedScale() const { return _ob_motionMovedScale; }
  f32 GetMotionMovedBaseScale() const { return _ob_motionMovedBaseScale; }
  f32 GetFrameMotion() const { return _ob_frame; }
  f32 GetFrameMotionMax() const;
  int GetModelId() const { return _ob_model; }
  int GetTextureId() const { return _ob_texture; }
  int GetMotionId() const { return _ob_motion; }
  int GetObjectId() const { return _ob_objectId; }
  u8 GetMaterialAttribute() const { return static_cast<u8>(_ob_materialAttribute); }
  u8 GetCharacterKind() const { return static_cast<u8>(_ob_characterKind); }
  KdVector* GetMotionMoved() { return &_ob_motionMoved; }
  KdVector* GetAdjustMoved() { return &_ob_adjustMoved; }
  SColGroundState* GetGroundState() { return &_ob_groundState; }
  SColGround* GetLandColData() { return &_ob_land; }
  f32 GetLandLength() const { return _ob_landLength; }
  int CheckNowMotionLink() const { return _ob_linkRate < 1.0f; }
  int CheckNowMotionDummy() const;

  // Collision slots.
  ColLinkData* GetCollisionLink(_COL_DATA slot) const { return _ob_colLink[slot]; }
  ColData* GetCollisionData(_COL_DATA slot) const { return _ob_colData[slot]; }
  int GetMaxNodeLink() const { return _ob_maxNodeLink; }

  // Model nodes in world space for the object's placement.
  int GetNodeConverted(KdPoint* out, int node);
  int GetNodeConverted(f32 matrix[16], int node);

  // Velocity given in the object's own frame.
  void AddVel(f32 x, f32 y, f32 z);
  void AddVel(const KdVector* v);
  void SetVel(f32 x, f32 y, f32 z);
  void SetVel(const KdVector* v);
  void ResetMotionMoved();

  // Constant material and fog colour.
  void SetConstantMaterial(AttackAttri attribute);
  void SetConstantMaterial(int on) { _ob_constantMaterial = on; }
  void SetConstantMaterialAlpha(int mode) { _ob_constantMaterialAlpha = mode; }
  void SetConstantMaterialRate(int rate) { _ob_constantMaterialRate = rate; }
  void SetConstantMaterialColor(const VdColorReal* c) { _ob_constantMaterialColor = *c; }
  void SetConstantMaterialColor(f32 a, f32 r, f32 g, f32 b) { _ob_constantMaterialColor.SetARGB(a, r, g, b); }
  void SetConstantMaterialColorA(f32 v) { _ob_constantMaterialColor.a = v; }
  void SetConstantMaterialColorR(f32 v) { _ob_constantMaterialColor.r = v; }
  void SetConstantMaterialColorG(f32 v) { _ob_constantMaterialColor.g = v; }
  void SetConstantMaterialColorB(f32 v) { _ob_constantMaterialColor.b = v; }
  void ResetConstantMaterial();
  void ResetConstantMaterialColor() { _ob_constantMaterialColor.SetARGB(1.0f, 1.0f, 1.0f, 1.0f); }
  int GetConstantMaterial() const { return _ob_constantMaterial; }
  int GetConstantMaterialAlpha() const { return _ob_constantMaterialAlpha; }
  int GetConstantMaterialRate() const { return _ob_constantMaterialRate; }
  const VdColorReal* GetConstantMaterialColor() const { return &_ob_constantMaterialColor; }
  void SetFogColor(int mode) { _ob_fogColorMode = mode; }
  void SetFogColor(u8 a, u8 r, u8 g, u8 b) { _ob_fogColor.SetARGB(a, r, g, b); }

  // The round shadow under the midpoint of two nodes (the third argument is not used).
  void DrawShadowCenterOfNode(int node1, int node2, int unused);

  // Placement and motion state, public as the console's subclasses and helpers reach them.
  KdPoint* GetPosition() { return &_ob_position; }
  KdRotation* GetRotation() { return &_ob_rotation; }
  KdScale* GetScale() { return &_ob_scale; }
  KdVector* GetVelocity() { return &_ob_velocity; }
  const KdPoint* GetInitPosition() const { return &_ob_initPosition; }
  const KdRotation* GetInitRotation() const { return &_ob_initRotation; }
  f32 GetShadowSize() const { return _ob_shadowSize; }
  f32 GetShadowAlpha() const { return _ob_shadowAlpha; }
  f32 GetCollisionHeight() const { return _ob_height; }
  f32 GetCollisionRadius() const { return _ob_radius; }
  s32 GetLife() const { return _ob_life; }
  s32 GetSecond() const { return _ob_second; }
  void SetLife(s32 v) { _ob_life = v; }
  void SetSecond(s32 v) { _ob_second = v; }

 protected:
  // The two halves of the movement step (the CPU-meter span opens in the first and closes in the
  // second), for classes that move otherwise between them. The move against the map into the
  // landed flag; answers the flag from before it.
  int _moveAgainstMap(KdVector* move);
  // The ground below the position into the land record (with map collision on), and an object
  // that stood on the ground before the move kept on it within its snap distance.
  void _probeGround(int wasLand);

  ColLinkData* _ob_colLink[COL_DATA_NUM];
  ColData* _ob_colData[COL_DATA_NUM];
  s32 _ob_maxNodeLink;
  SColGroundState _ob_groundState;
  SColGround _ob_land;
  f32 _ob_landLength;
  KdPoint _ob_initPosition;
  KdRotation _ob_initRotation;
  s32 _ob_landFlag;
  s32 _ob_draw;
  s32 _ob_gravity;
  s32 _ob_airResist;
  s32 _ob_drag;
  s32 _ob_nextMotionLink;
  s32 _ob_mapCollision;
  s32 _ob_hitOk;
  s32 _ob_damageOk;
  s32 _ob_wallOk;
  s32 _ob_addVel;
  s32 _ob_addMotionMoved;
  s32 _ob_wall;
  TlMultiModelData* _ob_data;
  VdObject3D* _ob_object;
  s32 _ob_model;
  s32 _ob_texture;
  s32 _ob_motion;
  f32 _ob_frame;
  f32 _ob_motionBaseSpeed;
  f32 _ob_motionSpeed;
  f32 _ob_linkSpeed;
  f32 _ob_linkRate;
  KdVector _ob_rootPrev;
  KdVector _ob_motionMoved;
  f32 _ob_motionMovedScale;
  f32 _ob_motionMovedBaseScale;
  KdVector _ob_adjustMoved;
  s32 _ob_objectId;
  s32 _ob_hitNode;
  f32 _ob_height;
  f32 _ob_radius;
  f32 _ob_gravityFactor;
  f32 _ob_airResistFactor;
  f32 _ob_dragFactor;
  s32 _ob_life;
  s32 _ob_second;
  f32 _ob_shadowSize;
  f32 _ob_shadowAlpha;
  SDefenceData _ob_defence;
  f32 _ob_classRate[4];
  s32 _ob_materialAttribute;
  s32 _ob_characterKind;
  f32 _ob_groundSnap;
  alignas(16) f32 _ob_drawMatrix[16];
  KdPoint _ob_position;
  KdRotation _ob_rotation;
  KdScale _ob_scale;
  KdVector _ob_velocity;
  KdVector _ob_vector2;
  s32 _ob_objectFog;
  s32 _ob_fogColorMode;
  VdColor _ob_fogColor;
  s32 _ob_constantMaterial;
  s32 _ob_constantMaterialAlpha;
  s32 _ob_constantMaterialRate;
  VdColorReal _ob_constantMaterialColor;

 private:
  void _initFields();
  void _selectFirst();
  int _createCollision(const void* image, unsigned int kind, _COL_DATA slot, int player);
  void _switchKind(u32 kind, int on);
  void _floorDamage();
};
