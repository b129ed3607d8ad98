// Breakable objects: PutDestroyObject shatters into piece models that fly apart, fade and blink;
// PutDestroyMotionObject swaps its intact model for a broken one that plays a break motion. Both
// react to blows with effects and sounds, may drop items and count their break in a linked element.
#pragma once
#include "game/gimmicks/gm_pieces.h"

// States of the breakable objects.
enum : s32 {
  GM_DESTROY_INTACT = 0,
  GM_DESTROY_BREAK = 1,
  GM_DESTROY_FLYING = 2,
  GM_DESTROY_REMAINS = 3,
  GM_DESTROY_HIT = 4,
  GM_DESTROY_KEPT = 5,  // a motion object whose broken model stays
  GM_DESTROY_FUSE = 6,  // a burst object's fuse burns
};
// The attack attribute that never breaks a motion object.
inline constexpr u8 GM_DESTROY_NO_BREAK_ATTRIBUTE = 4;
// How far below the position a motion object's destroy effect starts.
inline constexpr f32 GM_DESTROY_MOT_EFFECT_DROP = 20.0f;
inline constexpr s8 GM_DESTROY_SE_VOLUME = 127;

// The six settings from a parameter on: hit effect, destroy effect, hit sound, destroy sound, the
// count flag (above 0: the break counts in the linked element) and the linked element's id.
struct GmBreakSettings {
  unsigned hitEffect = 0, destroyEffect = 0, hitSound = 0, destroySound = 0;
  s32 count = 0;
  s32 link = 0;
  void Read(const MapElement* element, u32 first);
};

class PutDestroyObject : public GM_ObjectBase {
 public:
  PutDestroyObject(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~PutDestroyObject() override;
  void Main() override;
  void Draw() override;
  int CallDamage(SCollisionData* c) override;

  void NotDestroyedProcess();
  void DestroyedProcess();
  void EffectControl();
  void ToIncElem();

  s32 GetState() const { return _state; }
  s32 GetLife() const { return _life; }
  s32 GetBreakFrame() const { return _t; }
  f32 GetAlpha() const { return _colour.a; }
  const GmPieces& GetPieces() const { return _pieces; }
  MapElement* GetLinked() const { return _linked; }
  u32 GetIntactEffect() const { return _intactHandle; }

 private:
  GmPieces _pieces;
  s32 _state = GM_DESTROY_INTACT;
  s32 _frame = 0;
  s32 _loop = 0;
  s32 _hasMotion = 0;
  s32 _t = 0;
  s32 _noHit = 1;
  VdColorReal _colour{1, 1, 1, 1};
  f32 _fadeStep = 1.0f;
  alignas(16) f32 _matrix[16];
  s32 _life = 1;
  f32 _effectHeight = 0.0f;
  s32 _fadeFrames = 0;
  f32 _speed = 0.0f, _gravity = 0.0f, _growth = 0.0f;
  s32 _blink = 0, _blinkAfter = 0;
  s32 _itemKind = 0, _itemCount = 0;
  GmBreakSettings _fx;
  MapElement* _linked = nullptr;
  unsigned _intactEffect = 0;
  u32 _intactHandle = 0;
  s32 _noBrokenCol = 0;
};

class PutDestroyMotionObject : public CStageObject {
 public:
  PutDestroyMotionObject(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~PutDestroyMotionObject() override;
  void Main() override;
  void Draw() override;
  int CallDamage(SCollisionData* c) override;

  void ToIncElem();

  s32 GetState() const { return _state; }
  s32 GetLife() const { return _life; }
  s32 GetFrame() const { return _frame; }
  s32 GetBreakCount() const { return _counter; }
  f32 GetAlpha() const { return _colour.a; }
  s32 GetDrawCheck() const { return _drawCheck; }
  s32 GetVisible() const { return _visible; }

 private:
  VdObject3D* _intact = nullptr;
  VdObject3D* _broken = nullptr;
  KdPoint _position{0, 0, 0, 1};
  KdRotation _rotation{0, 0, 0};
  KdScale _scale{1, 1, 1};
  s32 _motionMode = 0;
  s32 _loop = 0;
  s32 _endMode = 0;
  s32 _fadeStart = 0;
  f32 _fadeStep = 1.0f;
  VdColorReal _colour{1, 1, 1, 1};
  s32 _frame = 0;
  s32 _counter = 0;
  s32 _state = GM_DESTROY_INTACT;
  s32 _noHit = 1;
  s32 _life = 1;
  GmBreakSettings _fx;
  MapElement* _linked = nullptr;
  s32 _drawCheck = 0;
  s32 _visible = 1;
  f32 _effectHeight = 0.0f;
  f32 _breakSpeed = 0.0f;
};

// One frame of an idle motion: the frame advances to the motion's last frame, then starts over
// when it loops or stays.
s32 gmIdleFrame(VdObject3D* object, s32 frame, s32 loop);
// The life from the data: values below 1 become 1.
s32 gmLife(s32 life);

PutDestroyObject* MG_PutDestroyObject(TlTask* parent, MapArrange* arrange, MapElement* element);
PutDestroyMotionObject* MG_PutDestoryMotObj(TlTask* parent, MapArrange* arrange, MapElement* element);
