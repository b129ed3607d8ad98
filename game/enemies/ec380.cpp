// The three-form boss: construction, the per-frame choices (phantoms, the form-2 attacks, guards
// and enemy-set timer, the win pose), the blows that only knock it back in forms 0 and 1, its
// shadow and hair, and the option of forms 1 and 2.
#include "game/enemies/ec380.h"

#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/enemies/ec380_bullet.h"
#include "game/enemies/ec380_hair.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/gimmicks/gm_particles.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/objects/power_data.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"

std::array<SSoundData, EC380_SOUND_NUM> _EC380SoundData = [] {
  std::array<SSoundData, EC380_SOUND_NUM> t{};
  for (int i = 0; i < EC380_SOUND_NUM; ++i) t[static_cast<size_t>(i)] = SSoundData{static_cast<s16>(22000 + i), 127, 0, 0, 0};
  return t;
}();

namespace {

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_ATTACK, COL_DATA_ATTACK0}, {5, COL_KIND_ATTACK, COL_DATA_ATTACK1},
    {8, COL_KIND_ATTACK, COL_DATA_ATTACK2}, {6, COL_KIND_HIT, COL_DATA_WEAK},
    {7, COL_KIND_BODY, COL_DATA_BODY},
};

constexpr int kMotionDead = 31;
constexpr s32 kEffectDead = 1000920;
constexpr s16 kCallSwitch = 2, kWithdrawSwitch = 3;
constexpr u16 kWinWait = 1800;
constexpr u32 kVoiceWinWeak = 1013400, kVoiceWin = 1013410;
constexpr f32 kWeakShare = 0.3f;
// The option turns by this much a frame.
constexpr s32 kOptionTurn = 182;
// Bodies of the shadow: model 0 and model 1.
constexpr int kShadowNodes[2][2] = {{4, 8}, {10, 14}};
// Phantom kinds by form: Rd(first, last).
constexpr int kPhantomKinds[3][2] = {{1, 2}, {3, 4}, {1, 4}};
// A blow of this rate class (a slash) only knocks the boss back in forms 0 and 1.
constexpr u8 kRateSlash = 0;
constexpr int kDamaged = 2;

}  // namespace

// ---- CEc380opt ----

CEc380opt::CEc380opt(TlTask* parent, TlMultiModelData* data, int model, int texture)
    : CObjectBase(parent, data), _parent(parent) {
  SetStillPart(model, texture);
}

// ---- CEc380 ----

CEc380::CEc380(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  SetAnimation(new CEc380Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
  ActionCollisionCreated();
  _maxLife = GetLife();
  _maxSecond = GetSecond();
  _petals = new PutSAKURA(this, &_ob_position);
  // Without its particle package the petal task ends at once: nothing is kept to point at it.
  if (_petals->GetCondition() & TL_TASK_KILLED) _petals = nullptr;
  _hair = new CEc380Hair(this, data);
}

CEc380::~CEc380() {
  delete _hair;
  _hair = nullptr;
  // The states stop the effects that follow this boss.
  delete GetAnimation();
  SetAnimation(nullptr);
}

void CEc380::MainOut() {
  CEnemyBase::MainOut();
  if (_hair) _hair->Main();
}

void CEc380::DrawCallbackSameEnv() {
  if (_hair) _hair->Draw();
}

void CEc380::DrawShadow() {
  const int model = GetModelId();
  if (model == 0 || model == 1) DrawShadowCenterOfNode(kShadowNodes[model][0], kShadowNodes[model][1], 0);
}

int CEc380::Damage(KdPoint* at, SPowerData* power) {
  if (_form < 2 && power && power->rateClass == kRateSlash) {
    SetActionStep(ENEMY_STEP_KNOCK_BACK);
    return kDamaged;
  }
  return CEnemyBase::Damage(at, power);
}

void CEc380::_launchPhantom() {
  const int* kinds = kPhantomKinds[_form >= 0 && _form <= 2 ? _form : 0];
  const int kind = Rd(kinds[0], kinds[1]);
  KdPoint at = _ob_position;
  KdRotation rot{};
  CalculateRotationToPlayerCenter(&rot, &at);
  rot.x = _ob_rotation.x;
  rot.z = _ob_rotation.z;
  SoundRequestEnemy(&_EC380SoundData[static_cast<size_t>(kind - 1)], this, 0);
  _phantom = new CEc380BulletPhantom(this, &at, &rot, kind);
  SetActionStep(EC380_STEP_ATTACK04);
}

void CEc380::Main() {
  const EnemyActionStep step = GetActionStep();
  if (GetAnimation()) _watch.Before(GetAnimation());
  CEnemyBase::Main();
  KdPoint base = _ob_position;
  base.y = 0.0f;
  if (_petals) _petals->SetBasePos(&base);

  if (_form != 0 && _option) {
    // The option stays on the boss, spins, and fades and hides with it.
    *_option->GetPosition() = _ob_position;
    _option->GetRotation()->y += kOptionTurn;
    _option->UpdateMatrix();
    _option->SetDraw(GetDraw());
    _option->SetConstantMaterial(GetConstantMaterial());
    _option->SetConstantMaterialAlpha(GetConstantMaterialAlpha());
    _option->SetConstantMaterialRate(GetConstantMaterialRate());
    _option->SetConstantMaterialColor(GetConstantMaterialColor());
  }
  if (_bossGauge) _bossGauge->SetBossHP(GetLife());

  if (step == ENEMY_STEP_DEAD_START) {
    SetDeadMotionId(kMotionDead);
    SetDeadEffectId(kEffectDead);
    if (_phantom) _phantom->Kill();
  }
  if (step == ENEMY_STEP_KILLED) {
    RequestEnesetCheckInWithdraw(kWithdrawSwitch);
    SetActionStep(ENEMY_STEP_REMOVE);
    return;
  }

  CPlayer* player = GetStagePlayer();
  // Only while the step can still change: a dying boss would repeat the voice every frame.
  if (step != ENEMY_STEP_IDLE2 && step != ENEMY_STEP_WINPOSE && step < ENEMY_STEP_STARTWAIT && player &&
      player->CheckDeadStart()) {
    _waitCounter = kWinWait;
    _nextStep = ENEMY_STEP_WINPOSE;
    SetActionStep(ENEMY_STEP_WINPOSE);
    SetEndWinAction(0);
    const bool weak = static_cast<f32>(GetLife()) <= kWeakShare * static_cast<f32>(_maxLife);
    EnemyVoiceAdxRequest(weak ? kVoiceWinWeak : kVoiceWin, 0);
  }

  if ((step == ENEMY_STEP_RUN || step == ENEMY_STEP_DEFEND) && !_phantom && Rd(0, PerformanceInt(EC380_PHANTOM_CHANCE)) == 0)
    _launchPhantom();

  if (_form != 2) return;
  if (!_onGround && !_phantom && step == ENEMY_STEP_RUN && Rd(0, PerformanceInt(EC380_ATTACK01_CHANCE)) == 0)
    SetActionStep(EC380_STEP_ATTACK01);
  if (_onGround && step == ENEMY_STEP_RUN && Rd(0, PerformanceInt(EC380_ATTACK02_CHANCE)) == 0) {
    if (CAnimationBase* a = GetAnimation()) a->RequestAnimationKill();
    _comboIndex = 0;
    SetActionStep(EC380_STEP_ATTACK02);
  }
  CStageChara* chara = GetStageCharaBase();
  if (chara && chara->GetEnemyCount(EC380_CALLED_ENEMY_ID) != EC380_CALLED_ENEMY_MAX) {
    ++_callCounter;
    if (static_cast<u32>(_callCounter) >= static_cast<u32>(PerformanceInt(EC380_CALL_INTERVAL))) {
      RequestEnesetCheckIn(kCallSwitch, -1);
      _callCounter = 0;
    }
  }
  if (_onGround && step == ENEMY_STEP_RUN && player && (player->GetJustSlash() || player->GetJustShot()) &&
      GetRangeState() <= 1) {
    SetDefend(15);
    SetActionStep(ENEMY_STEP_DEFEND);
  }
}

TlTask* CreateEc380(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc380>(a); }
