// The tasks that carry a script engine (the script-driven enemy and the part or bullet), the
// enemy's animation states that feed the engine's system modes, and the factory's entry points.
#include "game/enemies/actionscript/ea_tasks.h"

#include "game/enemies/enemy_factory.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_matrix.h"
#include "veldra/vd_object3d.h"

namespace {

// System-mode requests of the animation states.
enum : s32 {
  // An animation state only stores one of these values in request, and no script is started from
  // here. The field holds a single value, so a later state change replaces a request that has not
  // been read yet.
  REQ_APPEAR = 2,
  REQ_KNOCK_BACK = 5,
  REQ_KNOCK_FLY = 8,
  REQ_DEAD_TRIGGER = 12,
  REQ_DEAD_START = 15,
  REQ_DEAD_START_END = 17,
  REQ_DEAD = 23,
  REQ_DEAD_WAIT = 26,
  REQ_DEAD_WAIT_END = 28,
  REQ_WINPOSE = 29,
  REQ_PARALYZE = 32,
  REQ_PARALYZE_OUT = 34,
};

// The voice track the death voice plays on, and its playing status.
constexpr s8 kVoiceTrack = 2;
constexpr int kTrackPlaying = 3;
constexpr s32 kDamageTimer = 10;


const KdPoint kOrigin{0.0f, 0.0f, 0.0f, 1.0f};
const KdRotation kNoTurn{0, 0, 0};

}  // namespace

// ---- animation ----

int EaMa2ATEAnim::APPEAR(int message, int) {
  // The base class's APPEAR is not called, and the same goes for KNOCK_BACK, KNOCK_FLY, DEAD_WAIT
  // and WINPOSE below: whatever the base would do there is left out. PARALYZE, DEAD_START and DEAD
  // do call their base and add a request to it.
  if (message == ANIM_MSG_ENTER) request = REQ_APPEAR;
  return ANIM_RET_CONTINUE;
}

int EaMa2ATEAnim::KNOCK_BACK(int message, int) {
  if (message == ANIM_MSG_ENTER) request = REQ_KNOCK_BACK;
  return ANIM_RET_CONTINUE;
}

int EaMa2ATEAnim::KNOCK_FLY(int message, int) {
  if (message == ANIM_MSG_ENTER) request = REQ_KNOCK_FLY;
  return ANIM_RET_CONTINUE;
}

int EaMa2ATEAnim::PARALYZE(int message, int param) {
  const int answer = CEnemyAnimationBase::PARALYZE(message, param);
  if (message == ANIM_MSG_ENTER) request = REQ_PARALYZE;
  if (message == ANIM_MSG_LEAVE) request = REQ_PARALYZE_OUT;
  return answer;
}

int EaMa2ATEAnim::DEAD_START(int message, int param) {
  // On the first try request becomes 12 and the state is refused; later tries are refused without
  // a new request, because dead_triggered is set. Once dead_allowed is set, the base runs and the
  // enter message posts 15, the motion end 17.
  if (!dead_allowed) {
    // The death script runs first; the state is refused until it has halted.
    if (!dead_triggered) {
      request = REQ_DEAD_TRIGGER;
      dead_triggered = 1;
    }
    return ANIM_RET_REFUSE;
  }
  const int answer = CEnemyAnimationBase::DEAD_START(message, param);
  if (message == ANIM_MSG_ENTER) request = REQ_DEAD_START;
  if (message == ANIM_MSG_MOTION_END) request = REQ_DEAD_START_END;
  return answer;
}

int EaMa2ATEAnim::DEAD(int message, int param) {
  // The end of the motion is held back from the base while the voice still plays, so the state
  // outlasts a motion shorter than the voice. The test reads the track's status, not whose voice
  // is on it.
  if (message == ANIM_MSG_MOTION_END && GetAdxTrackStatus(kVoiceTrack) == kTrackPlaying) return ANIM_RET_KEEP;
  const int answer = CEnemyAnimationBase::DEAD(message, param);
  if (message == ANIM_MSG_ENTER) request = REQ_DEAD;
  return answer;
}

int EaMa2ATEAnim::DEAD_WAIT(int message, int) {
  // dead_wait_done lets the wait request go out once, even if the state is entered again. The
  // motion-end request has no such latch and is posted each time.
  if (message == ANIM_MSG_ENTER && !dead_wait_done) {
    request = REQ_DEAD_WAIT;
    dead_wait_done = 1;
  }
  if (message == ANIM_MSG_MOTION_END) request = REQ_DEAD_WAIT_END;
  return ANIM_RET_CONTINUE;
}

int EaMa2ATEAnim::WINPOSE(int message, int) {
  if (message == ANIM_MSG_ENTER && !winpose_done) {
    request = REQ_WINPOSE;
    winpose_done = 1;
  }
  return ANIM_RET_CONTINUE;
}

// ---- the script-driven enemy ----

EaMa3ATaskEnemy::EaMa3ATaskEnemy(int parent_id, int node, int engine_id, const char* name, int resource,
                                 TlMultiModelData* data, EaMa2ATEngine* parent, int value1, int value2, int value3)
    : CEnemyBase(&kOrigin, &kNoTurn, data, value1, value2, value3) {
  // The base is built at the origin without a turn; AllPosSetOf below is how the factory places
  // the enemy. Usable() can only be asked after TaskInit. If it fails, the object still exists
  // after Kill(), which is why Main and MainOut ask again and EngineOf answers null for it.
  engine_.TaskInit(parent_id, node, engine_id, name, resource, parent, this);
  if (!engine_.Usable()) {
    Kill();
    return;
  }
  engine_.TaskActive();
  engine_.TacticSet(value1, value2);
}

EaMa3ATaskEnemy::~EaMa3ATaskEnemy() = default;

namespace {
// A part or enemy whose parent engine has gone goes too.
bool ParentLost(TlTask* task, const EaMa2ATEngine& e) {
  // A parent_id of 0 or less means there never was a parent, so such a task is never lost. Callers
  // must return at once on a true answer, since the task has just been killed.
  if (e.parent_id <= 0 || e.ParentEngine()) return false;
  task->Kill();
  return true;
}
}  // namespace

void EaMa3ATaskEnemy::Main() {
  // The order matters: under the debug pause nothing is examined, not even the parent, and an
  // engine that failed to start is never asked for its parent.
  if (Gb_EaDbgPause || !engine_.Usable() || ParentLost(this, engine_)) return;
  engine_.CObjectMainPre();
  CEnemyBase::Main();
  // The step moves on to removal in the same call, so the engine's post step already sees it. No
  // items are created here, unlike in CEc100::Main.
  if (GetActionStep() == ENEMY_STEP_KILLED) SetActionStep(ENEMY_STEP_REMOVE);
  engine_.CObjectMainPost();
}

void EaMa3ATaskEnemy::MainOut() {
  if (Gb_EaDbgPause || !engine_.Usable()) return;
  engine_.CObjectMainOutPre();
  CTargetBase::MainOut();
  engine_.CObjectMainOutPost();
}

void EaMa3ATaskEnemy::Draw() {
  if (!Gb_EaDbgObjDrawDisable) CEnemyBase::Draw();
}

void EaMa3ATaskEnemy::UpdateMatrix() {
  // With a living parent that has an object, position, rotation and scale are relative to the
  // parent's draw matrix: under an unturned, unscaled parent at x = 100, an own x of 5 is drawn at
  // 105. Otherwise they are relative to the world.
  const EaMa2ATEngine* parent = engine_.parent_id != 0 ? engine_.ParentEngine() : nullptr;
  if (parent && parent->owner_obj) {
    KdMatrixCopy(_ob_drawMatrix, parent->owner_obj->GetDrawMatrix());
  } else {
    KdMatrixUnit(_ob_drawMatrix);
  }
  KdMatrixTranslate(_ob_drawMatrix, &_ob_position);
  KdMatrixRotate(_ob_drawMatrix, &_ob_rotation);
  KdMatrixScale(_ob_drawMatrix, &_ob_scale);
}

int EaMa3ATaskEnemy::CollisionCallHit(SCollisionData* data) { return CEnemyBase::CollisionCallHit(data); }

int EaMa3ATaskEnemy::CollisionCallDamage(SCollisionData* data) {
  // push_mode is cleared on each damage contact, before damage_mode decides whether the engine or
  // the base class handles it.
  engine_.push_mode = 0;
  return engine_.damage_mode ? engine_.ColDamageServ(data) : CEnemyBase::CollisionCallDamage(data);
}

int EaMa3ATaskEnemy::CheckCollisionToMap(KdPoint* result, KdPoint* start, KdVector* move, KdRotation* rotation) {
  // With map_collision off the whole move is granted and 0 is returned, so the enemy passes
  // through floors and walls.
  if (engine_.map_collision) return CObjectBase::CheckCollisionToMap(result, start, move, rotation);
  *result = *start + *move;
  return 0;
}

void EaMa3ATaskEnemy::GetHitPosition(KdPoint* out) { engine_.LockOnPosGet(out); }

int EaMa3ATaskEnemy::Damage(KdPoint* at, SPowerData* power) {
  // While the timer runs, a hit never reaches the base, so it can take no health. Only a hit
  // answered with HIT_STATE_DAMAGE starts the timer and replaces last_damage; a refused hit leaves
  // both as they were.
  if (engine_.damage_timer != 0) return HIT_STATE_NO_EFFECT;
  const int answer = CEnemyBase::Damage(at, power);
  if (answer == HIT_STATE_DAMAGE && power) {
    engine_.DamageTimerSet(kDamageTimer);
    engine_.last_damage = *power;
  }
  return answer;
}

void EaMa3ATaskEnemy::_callFunctionDamageEffect(KdPoint*, SPowerData* power, AngleCross) {
  if (!power) return;
  const u32 id = DamageEffectId(power->attribute, GetCharacterKind());
  CPlayer* player = GetStagePlayer();
  // An id of 0 means this attribute and character have no effect. The effect is placed at the
  // player's item drain position, not at the point of the hit, and its matrix carries no rotation.
  if (id == 0 || !player) return;
  KdPoint drain{0.0f, 0.0f, 0.0f, 1.0f};
  player->GetItemDrainPosition(&drain);
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  KdMatrixTranslate(m, &drain);
  RequestEffectFixMatrix(id, 0, &m);
}

// ---- the script-driven part or bullet ----

EaMa3ATaskBullet::EaMa3ATaskBullet(int parent_id, int node, int engine_id, const char* name, int resource,
                                   TlMultiModelData* data, EaMa2ATEngine* parent, TlTask* parent_task, u32, int, int)
    : CObjectBase(parent_task, &kOrigin, &kNoTurn, data) {
  // The defaults come before TaskInit and TaskActive, so they cannot overwrite anything the engine
  // sets while it starts.
  _initialize();
  engine_.TaskInit(parent_id, node, engine_id, name, resource, parent, this);
  if (!engine_.Usable()) {
    Kill();
    return;
  }
  engine_.TaskActive();
  engine_.TacticSet(0, 0);
  landed_ = 0;
}

EaMa3ATaskBullet::~EaMa3ATaskBullet() = default;

void EaMa3ATaskBullet::_initialize() {
  SetTag(EA_BULLET_TAG);
  _ob_model = _ob_motion = _ob_texture = -1;
  SetConstantMaterialAlpha(0);
  SetAirResist(0);
  SetGravity(0);
  SetDrag(0);
  SetCollision(0);
}

void EaMa3ATaskBullet::Main() {
  if (Gb_EaDbgPause || !engine_.Usable() || ParentLost(this, engine_)) return;
  engine_.CObjectMainPre();
  // PatchMain stands in for CObjectBase::Main, which is not called: it advances the motion and the
  // blend and nothing else.
  PatchMain();
  engine_.CObjectMainPost();
}

void EaMa3ATaskBullet::PatchMain() {
  VdObject3D* model = GetObject();
  if (!model) return;
  if (engine_.mot_running) {
    _ob_frame += 1.0f * _ob_motionBaseSpeed;
    const f32 last = model->GetFrameMotionMax();
    // The last playable frame is one below the motion's length. With length 30 and speed 1, frame
    // 28.5 becomes 29.5, which is past 29: a looping motion goes on from 0.5, keeping the
    // remainder, while a negative mot_loops holds it at 29. A held motion passes the limit again
    // on the next frame, so mot_wrapped is set again each time.
    if (_ob_frame > last - 1.0f) {
      if (engine_.mot_loops >= 0) {
        _ob_frame -= last - 1.0f;
        ResetMotionMoved();
      } else {
        _ob_frame = last - 1.0f;
      }
      engine_.mot_wrapped = 1;
    }
    model->SetFrameMotion(_ob_frame);
  }
  // The link is reset every frame and set again only while the rate is below 1, so no blend is
  // left once it is complete. With rate 0.75 and speed 0.25, this frame sets 1.0 and the next sets
  // none.
  model->ResetLink();
  CalculateMotionMoved(nullptr, 0);
  if (_ob_linkRate < 1.0f) {
    _ob_linkRate += _ob_linkSpeed;
    model->SetLink(_ob_linkRate);
  }
}

void EaMa3ATaskBullet::MainOut() {
  if (Gb_EaDbgPause || !engine_.Usable()) return;
  engine_.CObjectMainOutPre();
  CObjectBase::MainOut();
  engine_.CObjectMainOutPost();
}

void EaMa3ATaskBullet::Draw() {
  if (!Gb_EaDbgObjDrawDisable) CObjectBase::Draw();
}

void EaMa3ATaskBullet::UpdateMatrix() {
  KdMatrixUnit(_ob_drawMatrix);
  KdMatrixTranslate(_ob_drawMatrix, &_ob_position);
  KdMatrixRotate(_ob_drawMatrix, &_ob_rotation);
  KdMatrixScale(_ob_drawMatrix, &_ob_scale);
}

int EaMa3ATaskBullet::CollisionCallHit(SCollisionData* data) {
  const int answer = CObjectBase::CollisionCallHit(data);
  engine_.hit_flag = 1;
  return answer;
}

int EaMa3ATaskBullet::CollisionCallDamage(SCollisionData* data) {
  engine_.push_mode = 0;
  return engine_.damage_mode ? engine_.ColDamageServ(data) : CObjectBase::CollisionCallDamage(data);
}

int EaMa3ATaskBullet::CheckCollisionToMap(KdPoint* result, KdPoint* start, KdVector* move, KdRotation*) {
  // The object is never held back; the first floor or wall on its way is noted once.
  *result = *start + *move;
  if (landed_) return 0;
  // The probe starts from the position after the move and follows the engine's velocity rather
  // than the move passed in. landed_ then ends further probing, so map_flag is raised once.
  const GStXyz& v = engine_.movement.velocity;
  const KdVector along{v.x, v.y, v.z, 0.0f};
  SColGround ground;
  ground.Init();
  if (scolGetFloorWall(&ground, &along, result)) {
    landed_ = 1;
    engine_.map_flag = 1;
  }
  return 0;
}

void EaMa3ATaskBullet::GetHitPosition(KdPoint* out) { engine_.LockOnPosGet(out); }

// ---- the factory's entry points ----

namespace {

TlTask* CreateEnemy(const ScriptTaskArgs& a) {
  if (!a.model || !CEnemyBase::CheckPerformanceData(a.model, a.value1)) return nullptr;
  // Fixed ids are registered over whatever holds them: a second boss of the same kind in one
  // area would take over the first's table entries, so it is refused while any is taken.
  for (s32 id = a.engineId; a.engineId > 0 && id < a.engineId + a.fixedIds; ++id) {
    if (EaMa2ATEng1Mng_EngAdrGet(id)) {
      KdErrorPrint("enemy %s not created: engine id %d is taken.", a.name ? a.name : "", id);
      return nullptr;
    }
  }
  return new EaMa3ATaskEnemy(a.parentEngineId, a.node, a.engineId, a.name, a.resource, a.model,
                             static_cast<EaMa2ATEngine*>(a.parentEngine), a.value1, a.value2, a.value3);
}

TlTask* CreatePart(const ScriptTaskArgs& a) {
  if (!a.parentTask) return nullptr;
  return new EaMa3ATaskBullet(a.parentEngineId, a.node, a.engineId, a.name, a.resource, a.model,
                              static_cast<EaMa2ATEngine*>(a.parentEngine), a.parentTask, a.objectId, 0, 0);
}

EaMa2ATEngine* EngineOfTask(TlTask* t) {
  if (auto* e = dynamic_cast<EaMa3ATaskEnemy*>(t)) return e->Engine();
  if (auto* b = dynamic_cast<EaMa3ATaskBullet*>(t)) return b->Engine();
  return nullptr;
}

// The factory holds engines as void*, and the functions below cast them back with static_cast, so
// only an EaMa2ATEngine pointer may be handed out here. A null task gives null, as dynamic_cast
// lets null through.
void* EngineOf(TlTask* t) {
  EaMa2ATEngine* e = EngineOfTask(t);
  return e && e->Usable() ? e : nullptr;
}

void AllPosSetOf(void* engine, const KdPoint* position, const KdRotation* rotation, f32 speed) {
  if (engine) static_cast<EaMa2ATEngine*>(engine)->AllPosSet(position, rotation, speed);
}

void BossGaugeOnOf(void* engine) {
  if (engine) static_cast<EaMa2ATEngine*>(engine)->BossGaugeOn();
}

u32 OwnerObjectIdOf(void* engine) {
  const auto* e = static_cast<EaMa2ATEngine*>(engine);
  return e && e->owner_obj ? static_cast<u32>(e->owner_obj->GetObjectId()) : 0;
}

}  // namespace

// The factory reaches the engine only through these pointers and needs none of its types.
// EaTp2SystemBoot calls this for each area; a repeated call installs the same functions.
void EaInstallScriptCreators() {
  ScriptEnemyCreator c;
  c.enemy = &CreateEnemy;
  c.part = &CreatePart;
  c.engine = &EngineOf;
  c.allPosSet = &AllPosSetOf;
  c.bossGaugeOn = &BossGaugeOnOf;
  c.ownerObjectId = &OwnerObjectIdOf;
  SetScriptEnemyCreator(c);
}
