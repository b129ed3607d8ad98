// A vent that blasts a jet along one of four directions in a fixed rhythm (pause, warning, growth,
// hold, shrink), attacking with a capsule along the jet while it is out.
#pragma once
#include "game/collision/col_data.h"
#include "game/gimmicks/gm_object_base.h"
#include "kaldo/kd_collision.h"

inline constexpr s32 GM_JET_WARNING_FRAMES = 35;
inline constexpr s32 GM_JET_PLAYER_COOLDOWN = 90;

// The effects and loop sound of a jet kind.
struct GmJetKind {
  s32 kind;
  u32 startEffect;
  u32 stopEffect;
  unsigned loopSound;
};
// Jet kind 3 (parameter 14 of 0) and kind 1 (any other value).
extern const GmJetKind GM_JetKindTbl[2];

// A direction: the unit vector and the yaw of its effects.
struct GmJetDirection {
  KdVector vector;
  s32 yaw;
};
extern const GmJetDirection GM_JetDirectionTbl[4];

class PutJetDamage : public GM_ObjectBase {
 public:
  enum State : s32 { DELAY = 0, WARNING = 1, GROWING = 2, SHRINKING = 3, HELD = 4, PAUSE = 5 };

  PutJetDamage(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~PutJetDamage() override;
  void Main() override;
  void Draw() override {}
  int CallApproach(SCollisionData*) override { return 1; }
  void ExecJet();
  void CheckToHit();
  void UpDateCol();

  s32 GetState() const { return _state; }
  f32 GetLength() const { return _length; }
  f32 GetFullLength() const { return _full; }
  f32 GetStep() const { return _step; }
  s32 GetCooldown() const { return _cooldown; }
  u32 GetFrames() const { return _frame; }
  u32 GetTotalFrames() const { return _total; }
  const SPowerData& GetPower() const { return _power; }
  const GmJetKind& GetKind() const { return *_kind; }
  const KdCollisionCapsule& GetCapsule() const { return _capsule; }
  ColLinkData* GetAttackLink() const { return _link; }
  u32 GetEffect() const { return _effect; }

 private:
  // Withdraws the jet and starts the rhythm again from the start delay.
  void Restart();
  // The effect at the vent facing the jet; its handle.
  u32 JetEffect(u32 id);

  s32 _state = PAUSE;
  f32 _length = 0.0f;
  s32 _hold = 0, _pause = 0, _delay = 0;
  u32 _frame = 0, _total = 0;
  const GmJetKind* _kind = &GM_JetKindTbl[0];
  SPowerData _power{};
  KdVector _direction{0, 0, 0, 0};
  s32 _yaw = 0;
  f32 _full = 0.0f, _step = 0.0f;
  s32 _prevVisible = 1;
  s32 _cooldown = 0;
  ColDataFormat _format{};
  KdCollisionCapsule _capsule{};
  ColData* _data = nullptr;
  ColLinkData* _link = nullptr;
  u32 _effect = 0;
};

PutJetDamage* MG_PutJetDamage(TlTask* parent, MapArrange* arrange, MapElement* element);
