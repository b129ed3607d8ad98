// TEMPORARY scaffolding for the boss's own tests until the bullets and phantoms lands; removed then.
#include "game/enemies/ec380.h"
#include "game/enemies/ec380_bullet.h"
#include "game/objects/enemy_base.h"
// The collision chunk follows from the kind, 8 for kind 1 up to 15 for kind 8, while the power row
// stays 1 whatever the kind.
CEc380Bullet::CEc380Bullet(CEnemyBase* boss, const KdPoint* pos, const KdRotation* rot, f32 speed, int life, int k)
    : CEnemyBulletBase(boss, pos, rot, speed, life, 8 + k - 1, 1), kind(k) {}
CEc380Bullet::~CEc380Bullet() = default;
void CEc380Bullet::Main() { CEnemyBulletBase::Main(); }
// Kinds below 4 take the base's kill order; from 4 up a hit or the map does not end the bullet,
// only a life that has run out.
void CEc380Bullet::_callKillOrder() { if (kind < 4) CEnemyBulletBase::_callKillOrder(); else if (_eb_expired) Kill(); }
void CEc380Bullet::_callObjectAndCollisionHit() {}
void CEc380Bullet::_callObjectHit(SCollisionData*) {}
void CEc380Bullet::_callCollisionHit(KdPoint*) {}
namespace { CEnemyBase* gBoss; }
// Lives 600 frames with its hit check off.
CEc380BulletPhantom::CEc380BulletPhantom(CEnemyBase* boss, const KdPoint* pos, const KdRotation* rot, int k)
    : CEnemyBulletBase(boss, pos, rot, 0.0f, 600, 0, 0), kind(k) { gBoss = boss; _eb_checkHit = 0; _eb_mapHit = 1; }
CEc380BulletPhantom::~CEc380BulletPhantom() { if (gBoss) static_cast<CEc380*>(gBoss)->SetPhantom(nullptr); }
void CEc380BulletPhantom::Main() { CEnemyBulletBase::Main(); ++frameCounter; }
void CEc380BulletPhantom::_callKillOrder() { if (_eb_expired) Kill(); }
