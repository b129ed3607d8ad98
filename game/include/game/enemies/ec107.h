// The agile foot soldier CEc107 (type 107): it runs, jumps, dodges and guards like the agile
// family, and attacks with two chaining strikes, a leaping strike, a shot (CEc107Bullet) and a
// ground blast, chosen by rolls of their chances.
#pragma once
#include "game/enemies/enemy_quova_base.h"
#include "game/objects/enemy_bullet.h"

struct EnemyCreateArgs;
class TlTask;

// Byte offsets of its performance record.
enum Ec107Offset : u32 {
  EC107_LOST = 132,
  EC107_DEFEND_ATTACK = 136,
  EC107_NEAR_DEFEND_IDLE = 140,
  EC107_NEAR_ATTACK = 144,
  EC107_NEAR_AVOID = 148,
  EC107_MIDDLE_DEFEND_IDLE = 152,
  EC107_MIDDLE_ATTACK = 156,
  EC107_MIDDLE_AVOID = 160,
  EC107_IDLE = 164,
  EC107_RUN = 168,
  EC107_AVOID = 172,
  EC107_FAR_ATTACK = 176,
  EC107_SHOT_SPEED = 212,
  EC107_SHOT_LIFE = 216,
  EC107_MIDDLE_SHOT = 244,    // percent, float
  EC107_MIDDLE_SECOND = 248,
  EC107_MIDDLE_LEAP = 252,
  EC107_MIDDLE_BLAST = 256,
  EC107_NEAR_SHOT = 260,
  EC107_NEAR_BLAST = 264,
  EC107_NEAR_FIRST = 268,
  EC107_JUMP_BLAST = 272,
  EC107_JUMP_LEAP = 276,
};

// The attack's motions: first and second strike, leaping strike, shot, ground blast.
enum : int { EC107_FIRST = 14, EC107_SECOND = 15, EC107_LEAP = 16, EC107_SHOT = 17, EC107_BLAST = 18 };

class CEc107 : public CEnemyQuovaBase {
 public:
  CEc107(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc107() override = default;

  void Main() override;
  void Draw() override { CEnemyBase::Draw(); }
  void DrawShadow() override;
};

class CEc107Animation : public CEnemyAnimationQuovaBase {
 public:
  CEc107Animation(CEnemyBase* enemy, SMotionData* table);

  int ATTACK00(int message, int param) override;

  // The motion the rolls choose on entering from the state `from`; -1 when every roll fails.
  int ChooseMotion(int from);
  const KdRotation* GetAim() const { return &_ec_aim; }

 private:
  // A row's strike, its effect and its swing sound.
  void _strike(int motion);

  CEc107* _ec_owner;
  KdRotation _ec_aim{};
  s32 _ec_fired = 0;
};

class CEc107Bullet : public CEnemyBulletBase {
 public:
  CEc107Bullet(CEc107* enemy, const KdPoint* position, const KdRotation* rotation, f32 speed, int life);
  ~CEc107Bullet() override;
  void _callObjectAndCollisionHit() override {}

 private:
  u32 _ec_effect = 0;
};

TlTask* CreateEc107(const EnemyCreateArgs& args);
