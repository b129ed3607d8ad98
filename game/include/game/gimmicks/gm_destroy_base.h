// The common destructible of the later gimmicks: an intact model that breaks into pieces when its
// life is used up, when the player dashes into it, a time after its creation or a time after a
// watched enemy appeared; and the bursting destructible that burns a fuse and explodes.
#pragma once
#include "game/gimmicks/gm_destroy.h"
#include "game/objects/power_data.h"

// Kinds of DestroyBase.
enum : s32 { GM_DESBASE_PLAIN = 0, GM_DESBASE_BY_ENEMY = 1, GM_DESBASE_BY_TIME = 2 };
// Dash modes.
enum : s32 { GM_DASH_NONE = 0, GM_DASH_THROUGH = 1, GM_DASH_SOLID = 2 };
// Frames after which a kind-2 destructible breaks.
inline constexpr s32 GM_DESBASE_TIME = 600;
// The burst sphere's start and largest radius and its growth term.
inline constexpr f32 GM_BURST_RADIUS_START = 1.0f;
inline constexpr f32 GM_BURST_RADIUS_MAX = 20.0f;
inline constexpr f32 GM_BURST_GROWTH = 5.0f;
inline constexpr u8 GM_BURST_STATUS_FRAMES = 120;

class DestroyBase : public GM_ObjectBase {
 public:
  DestroyBase(TlTask* parent, MapArrange* arrange, MapElement* element, int kind);
  ~DestroyBase() override;
  void Main() override;
  void Draw() override;
  int CallDamage(SCollisionData* c) override;
  int CallBodyTouch(SColMvParam* p) override;
  virtual void NotDestroyedProcess();
  virtual void DestroyedProcess();

  void EffectControl();
  void ToIncElem();
  void ChceckEnemy();

  s32 GetState() const { return _state; }
  s32 GetLife() const { return _life; }
  s32 GetBreakFrame() const { return _t; }
  f32 GetAlpha() const { return _colour.a; }
  s32 GetDashFlag() const { return _dashFlag; }
  s32 GetByEnemy() const { return _byEnemy; }
  s32 GetByTime() const { return _byTime; }
  s32 GetDelayCounter() const { return _delayCounter; }
  const GmPieces& GetPieces() const { return _pieces; }
  MapElement* GetLinked() const { return _linked; }

 protected:
  // Breaks unless already broken (states 0, 4 and 6 are not).
  bool Intact() const { return _state == GM_DESTROY_INTACT || _state == GM_DESTROY_HIT || _state == GM_DESTROY_FUSE; }
  KdPoint Raised(f32 height) const;
  // The state a blow that uses up the life leads to.
  virtual s32 BrokenState() const { return GM_DESTROY_BREAK; }

  s32 _state = GM_DESTROY_INTACT;
  s32 _motion = 0;
  GmPieces _pieces;
  f32 _speed = 0.0f, _gravity = 0.0f, _growth = 0.0f, _fadeStep = 1.0f;
  s32 _life = 0;
  s32 _noHit = 1;
  s32 _t = 0;
  f32 _height = 0.0f;
  unsigned _hitEffect = 0, _breakEffect = 0, _intactEffect = 0;
  unsigned _hitSound = 0, _breakSound = 0;
  s32 _noBrokenCol = 0;
  s32 _itemKind = 0, _itemCount = 0;
  s32 _linkId = 0;
  s32 _breakFrames = 0;
  s32 _blink = 0;
  s32 _dashMode = GM_DASH_NONE;
  f32 _effectHeight = 0.0f;
  s32 _dashFlag = 0;
  alignas(16) f32 _matrix[16];
  u32 _intactHandle = 0;
  MapElement* _linked = nullptr;
  s32 _byEnemy = 0, _byTime = 0;
  s32 _enemy = 0;
  s32 _delay = 0, _delayCounter = 0;
  VdColorReal _colour{1, 1, 1, 1};
};

class DestroyBurstObject : public DestroyBase {
 public:
  DestroyBurstObject(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Main() override;
  int CallHit(SCollisionData*) override { return 1; }
  void DestroyedProcess() override;

  void CheckToHit();
  void CreateAtCol();
  void UpDateCol();

  s32 GetFuse() const { return _fuse; }
  f32 GetRadius() const { return _radius; }
  u32 GetFuseHandle() const { return _fuseHandle; }
  const SPowerData& GetPower() const { return _power; }
  ColLinkData* GetSphereLink() const { return _sphere.GetLink(); }

 protected:
  s32 BrokenState() const override { return GM_DESTROY_FUSE; }

 private:
  s32 _fuse = 0;
  s32 _fuseTime = 0;
  s32 _variant = 0;
  SPowerData _power{};
  unsigned _fuseEffect = 0;
  u32 _fuseHandle = 0;
  f32 _radius = GM_BURST_RADIUS_START;
  f32 _radiusGrowth = 0.0f;
  GmDirectShape _sphere;
};

// The factories' check of an element's break items: a break makes items only with a nonzero kind
// (parameter 23), and only then is their count (parameter 24) held to the bound; past it the
// element is refused with its area and false is answered.
bool DestroyBaseItemsFit(TlTask* parent, const MapElement* element);

DestroyBase* MG_PutDestroyObject2(TlTask* parent, MapArrange* arrange, MapElement* element);
DestroyBase* MG_PutDesObjByEnemy(TlTask* parent, MapArrange* arrange, MapElement* element);
DestroyBase* MG_PutDesObjByTime(TlTask* parent, MapArrange* arrange, MapElement* element);
DestroyBurstObject* MG_PutDestroyBurst(TlTask* parent, MapArrange* arrange, MapElement* element);
