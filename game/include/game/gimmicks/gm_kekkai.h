// The magic barrier: a translucent model that blocks the way until enough linked objects are
// broken (a seal) or a list of enemies is killed, optionally hidden until the player walks into a
// trigger; it then breaks, fades out and removes itself.
#pragma once
#include "game/gimmicks/gm_pieces.h"

// Barrier types.
enum : s32 {
  GM_KEKKAI_SEAL = 0,
  GM_KEKKAI_ENEMIES = 1,
  GM_KEKKAI_APPEAR = 2,
  GM_KEKKAI_PERMANENT = 3,
  GM_KEKKAI_APPEAR_ENEMIES = 4,
};
// Barrier states.
enum : s32 {
  GM_KEKKAI_STANDING = 0,
  GM_KEKKAI_BREAKING = 1,
  GM_KEKKAI_FADING = 2,
  GM_KEKKAI_ENDING = 3,
  GM_KEKKAI_HIDDEN = 4,
  GM_KEKKAI_APPEARING = 5,
  GM_KEKKAI_NO_STATE = -1,  // a type outside 0 .. 4
};
inline constexpr f32 GM_KEKKAI_NEAR = 300.0f;
inline constexpr f32 GM_KEKKAI_FADE_STEP = 0.01f;
inline constexpr unsigned GM_KEKKAI_HIT_SE = 104;
inline constexpr unsigned GM_KEKKAI_BREAK_SE1 = 102;
inline constexpr unsigned GM_KEKKAI_BREAK_SE2 = 103;

class PutKekkaiObject2 : public GM_ObjectBase {
 public:
  PutKekkaiObject2(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~PutKekkaiObject2() override;
  void Main() override;
  void Draw() override;
  int CallDamage(SCollisionData* c) override;
  int CallApproach(SCollisionData*) override;

  void EffectControl();
  void FuinnCheck();
  void ZenmetuCheck();

  s32 GetType() const { return _type; }
  s32 GetState() const { return _state; }
  s32 GetNear() const { return _near; }
  f32 GetAlpha() const { return _colour.a; }
  s32 GetBoxFlag() const { return _boxFlag; }
  ColLinkData* GetBoxLink() const { return _box.GetLink(); }
  s32 GetEnemyCount() const { return _m; }
  s32 GetEnemy(s32 i) const { return _enemies[i]; }
  s32 GetKilled(s32 i) const { return _killed[i]; }
  u32 GetIntactHandle(int i) const { return _intact[i]; }

 private:
  void ReadEnemies(u32 from);
  void CreateShapes();

  s32 _type = 0;
  s32 _state = GM_KEKKAI_NO_STATE;
  s32 _seal = 0;
  s32 _m = 0;
  s32* _enemies = nullptr;
  s32* _killed = nullptr;
  unsigned _intactEffect = 0, _breakEffect1 = 0, _breakEffect2 = 0, _intactEffect2 = 0;
  u32 _intact[2] = {};
  u32 _break[2] = {};
  s32 _boxFlag = 0;
  KdCollisionParahexa _boxShape{};
  GmDirectShape _box;
  VdColorReal _colour{1, 1, 1, 1};
  f32 _fadeStep = GM_KEKKAI_FADE_STEP;
  s32 _near = 0;
};

PutKekkaiObject2* MG_PutKekkaiObject(TlTask* parent, MapArrange* arrange, MapElement* element);
