// The diving flyer CEc217 (type 217): a flying enemy that hovers above the player, strafes and
// closes in, and attacks with a shot (CEc217Bullet), a lunge and a dive in which it crashes into
// whatever it meets and destroys itself with a blast that hurts the player and every other target.
#pragma once
#include <array>

#include "game/enemies/fly_bullet.h"
#include "game/enemies/enemy_fly_base.h"
#include "game/objects/object_sound.h"

struct EnemyCreateArgs;
class TlTask;

// The flyer's own sounds: lunge, lunge second, crash, shot, lunge third.
inline constexpr int EC217_SOUND_NUM = 5;
extern std::array<SSoundData, EC217_SOUND_NUM> _Ec217SoundData;

class CEc217 : public CEnemyFlyBase {
 public:
  CEc217(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc217() override = default;

  void Main() override;
  void Draw() override { CEnemyBase::Draw(); }
  // Touching an object in a move marks the contact the dive crashes on.
  int CollisionCallHitObject(void* owner, unsigned int ownerType) override;
  int CollisionCallDamageObject(SColMvParam* param) override;
  // A landed blow: the lunge's spark ahead of and above the flyer.
  void _callFunctionHitEffect(SCollisionData* data) override;
  // The attacks start only facing the target at the hovering height.
  void SetActionStep(EnemyActionStep step) override;

  s32 GetContact() const { return _ec_contact; }
  void SetContact(s32 v) { _ec_contact = v; }

 private:
  s32 _ec_contact = 0;
};

class CEc217Animation : public CEnemyAnimationFlyBase {
 public:
  CEc217Animation(CEnemyBase* enemy, SMotionData* table);

  int ATTACK01(int message, int param) override;
  // The dive: aimed once inside its window, crashing on any contact.
  int ATTACK02(int message, int param) override;
  void _callAppearSoundStart() override {}
  void _callEscapeSoundStart() override;
  void MakeBullet(KdPoint* at, KdRotation* rotation, f32 speed, int life) override;

 private:
  // The blast of a crash: effect, sound, the hits on the player and every other target, the
  // flyer's removal without death or items, and the shake.
  void Crash();

  CEc217* _ec_owner;
};

class CEc217Bullet : public CFlyBulletBase {
 public:
  CEc217Bullet(CEnemyBase* enemy, const KdPoint* position, const KdRotation* rotation, f32 speed, int life);
};

TlTask* CreateEc217(const EnemyCreateArgs& args);
