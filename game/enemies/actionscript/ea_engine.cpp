// The script engine's set-up, destruction and script control, the engine table, the own-attack
// exemption and the engine's globals.
#include "game/enemies/actionscript/ea_engine.h"

#include <cstring>

#include "game/enemies/actionscript/ea_tasks.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/objects/object_base.h"
#include "kaldo/kd_error.h"
#include "tl/tl_model_data.h"

// Keeps a table from engine ids to engines and sets up, starts and tears down the engines entered
// in it. TaskInit claims an id, obtains the resource, binds the owner according to the resource's
// kind and resets the state; TaskActive then starts the script. The table must exist before
// TaskInit asks for a free id, since without it the search yields 0 and set-up stops. Parents are
// held as an id plus a task id rather than a pointer, and both the destructor and Orphan give the
// id back.
s32 Gb_EaSysCount = 0;
s32 Gb_EaDbgPause = 0;
s32 Gb_EaDbgObjDrawDisable = 0;
EaMa2ATEngine** Gb_pTbEaMa2ATEng1Mng = nullptr;
CObjectBase* pEaOwnAttackNoneDamageBase = nullptr;

namespace {

// Goes up with each new table and is not reset by EaMa2ATEng1Mng_Exit, so a number kept from
// earlier shows whether the table has been rebuilt since.
u32 gTableGeneration = 0;

// The resource of the body of the three-headed boss: its own attacks against enemies spare it.
constexpr s32 kRscBoss350Body = 5;
constexpr char kEngineName[] = "EaMa2ATEngine";

// 0 stands for no engine or no owner task, and EngineHeldBy reads it as "do not check the task".
u32 TaskIdOf(const EaMa2ATEngine* e) { return e && e->owner_task ? e->owner_task->GetId() : 0; }

}  // namespace

void EaEn2ClassHead::TaskNameSet(const char* name) {
  std::memset(task_name, 0, sizeof task_name);
  if (name) std::strncpy(task_name, name, sizeof task_name - 1);
}

// ---- engine table ----

void EaMa2ATEng1Mng_Init() {
  // Frees the array of an earlier call before it is replaced. Only the pointers go; the engines
  // they point to are not deleted.
  EaMa2ATEng1Mng_Exit();
  // The trailing parentheses fill the array with nulls, which is how EaMa2ATEng1Mng_FreeGet
  // recognises a free id.
  Gb_pTbEaMa2ATEng1Mng = new EaMa2ATEngine*[EA_ENGINE_IDS]();
  ++gTableGeneration;
  EaOwnAttackNoneDamage_Init();
}

void EaMa2ATEng1Mng_Add(int id, EaMa2ATEngine* engine) {
  // Id 0 is refused because it means "no engine" to the callers. An occupied entry is overwritten
  // without a check.
  if (Gb_pTbEaMa2ATEng1Mng && id > 0 && id < EA_ENGINE_IDS) Gb_pTbEaMa2ATEng1Mng[id] = engine;
}

int EaMa2ATEng1Mng_FreeGet() {
  if (!Gb_pTbEaMa2ATEng1Mng) return 0;
  // Ids below EA_ENGINE_FREE_FIRST are never handed out here, so they go only to callers who name
  // them. The id found is not reserved: it must be entered with EaMa2ATEng1Mng_Add before the next
  // search, or the same one is returned again.
  for (int id = EA_ENGINE_FREE_FIRST; id < EA_ENGINE_IDS; ++id) {
    if (!Gb_pTbEaMa2ATEng1Mng[id]) return id;
  }
  return 0;
}

EaMa2ATEngine* EaMa2ATEng1Mng_EngAdrGet(int id) {
  if (!Gb_pTbEaMa2ATEng1Mng || id < 0 || id >= EA_ENGINE_IDS) return nullptr;
  return Gb_pTbEaMa2ATEng1Mng[id];
}

void EaMa2ATEng1Mng_Del(int id) {
  if (Gb_pTbEaMa2ATEng1Mng && id >= 0 && id < EA_ENGINE_IDS) Gb_pTbEaMa2ATEng1Mng[id] = nullptr;
}

void EaMa2ATEng1Mng_Exit() {
  delete[] Gb_pTbEaMa2ATEng1Mng;
  Gb_pTbEaMa2ATEng1Mng = nullptr;
}

u32 EaMa2ATEng1Mng_Generation() { return gTableGeneration; }

int EaMa2ATEng1Mng_Count() {
  int n = 0;
  for (int id = 1; Gb_pTbEaMa2ATEng1Mng && id < EA_ENGINE_IDS; ++id) n += Gb_pTbEaMa2ATEng1Mng[id] != nullptr;
  return n;
}

void EaOwnAttackNoneDamage_Init() { pEaOwnAttackNoneDamageBase = nullptr; }
// Only one object is held, so a later call replaces the earlier one.
void EaOwnAttackNoneDamage_Add(CObjectBase* object) { pEaOwnAttackNoneDamageBase = object; }
void EaOwnAttackNoneDamage_Exit() {}

void StEaSnEfcMng::Stop() {
  // A slot still counting its delay has not started its sound.
  if (sound.handle != EA_SOUND_NONE) SoundPlayStopTarget(&sound);
  sound.handle = EA_SOUND_NONE;
}

// ---- set-up ----

EaMa2ATEngine::EaMa2ATEngine() { TaskNameSet(kEngineName); }

EaMa2ATEngine::~EaMa2ATEngine() {
  for (StEaNodeAct*& n : node_act) {
    delete n;
    n = nullptr;
  }
  for (StEaSnEfcMng& s : snefc) {
    s.Stop();
  }
  for (StEaGrEfcMng& g : grefc) {
    // The handle is tested first, so slots that hold no effect are skipped, and an effect that has
    // already ended is not stopped again.
    if (g.handle && !CheckEffectEnd(g.handle)) StopEffectByHanle(g.handle, 0);
  }
  // Another engine may hold the id by now when the table was made anew under this one.
  if (engine_id > 0 && EaMa2ATEng1Mng_EngAdrGet(engine_id) == this) EaMa2ATEng1Mng_Del(engine_id);
  // The owner is going away with its engine, so the exemption must not keep pointing at it.
  if (pEaOwnAttackNoneDamageBase && pEaOwnAttackNoneDamageBase == owner_obj) EaOwnAttackNoneDamage_Init();
  // The animation belongs to the enemy, which deletes it.
  anim = nullptr;
}

// Forgets effect and sound handles without stopping what they refer to, so it suits set-up and not
// the shutdown of a running engine.
void EaMa2ATEngine::ClearSlots() {
  hit_label = map_label = map_collision = 0;
  hit_flag = hit_latch = map_flag = map_latch = 0;
  damage_mode = 0;
  for (StEaAtkSlot& a : attacks) a = StEaAtkSlot{};
  life_timer = 0;
  last_damage = SPowerData{};
  damage_timer = 0;
  for (int i = 0; i < EA_GREFC_SLOTS; ++i) {
    // The whole-slot reset also wipes the slot's own number, which is why it is written again
    // straight after.
    grefc[i] = StEaGrEfcMng{};
    grefc[i].slot = i;
  }
  for (int i = 0; i < EA_SNEFC_SLOTS; ++i) {
    snefc[i] = StEaSnEfcMng{};
    snefc[i].channel = i;
  }
  sound_radius = 10.0f;
  cam_on = cam_countdown = cam_duration = 0;
  cam_amplitude = 0.0f;
  shot_index = 0;
  for (StEaShotSlot& s : shots) s = StEaShotSlot{};
  aim_limit[0] = aim_limit[1] = EA_AIM_NO_LIMIT;
}

void EaMa2ATEngine::ClearTarget() {
  tgt_on = 0;
  tgt_dir_mode = 1;
  tgt_object = nullptr;
  tgt_position = tgt_rotation = tgt_offset = GStXyz{};
  tgt_reverse = roll_mode = roll_mask = 0;
  roll_radius = 8.0f;
  roll_radius_target[0] = roll_radius_target[1] = 0.0f;
  roll_offset = final_target = GStXyz{};
}

void EaMa2ATEngine::ClearMotion() {
  mot_current = 0;
  mot_link_flag = 1;
  mot_relink = 0;
  mot_frame_link_default = 0;
  mot_running = mot_ended = 0;
  mot_pending = -1;
  mot_pending_frame_link = 0;
  for (s32& d : mot_default) d = -1;
  mot_loops = mot_loops_left = mot_wrapped = 0;
  mot_watch_id = 0;
  mot_watch_task_id = 0;
}

void EaMa2ATEngine::TaskInit(int pid, int nd, int id, const char* name, int rsc_no, EaMa2ATEngine* parent,
                             TlTask* owner) {
  TaskNameSet(TaskNameGen(kEngineName, name));
  // A pid of -1 makes the given engine the parent. With a given engine of id 40, pid -1 yields
  // parent 40, while pid 7 yields parent 7; the creator is 40 in both cases.
  parent_id = pid == -1 ? (parent ? parent->engine_id : 0) : pid;
  creator_id = parent ? parent->engine_id : 0;
  // The given engine is tied to its task, so that an engine given its id later is not taken for it.
  creator_task_id = TaskIdOf(parent);
  // When the parent is named by another id, its task is not known here; the 0 then lets
  // ParentEngine accept whichever engine holds that id.
  parent_task_id = parent && parent_id > 0 && parent->engine_id == parent_id ? creator_task_id : 0;
  node = nd;
  // An id of 0 asks for a free one. A full table gives 0 again, which the range check below
  // catches.
  engine_id = id != 0 ? id : EaMa2ATEng1Mng_FreeGet();
  if (engine_id <= 0 || engine_id >= EA_ENGINE_IDS) {
    // No id: the engine stays uninitialised and its owner goes.
    KdErrorPrint("%s: no engine id.", task_name);
    engine_id = 0;
    return;
  }
  EaMa2ATEng1Mng_Add(engine_id, this);
  active = 0;
  sys_mode = 1;
  sys_request = 0;
  death_state = 0;
  resource = rsc_no;
  rsc = EaMa1ActRsc_CompileAlloc(rsc_no);
  resource_kind = rsc ? rsc->kind : 0;
  owner_task = owner;
  switch (resource_kind) {
    case EA_RSC_KIND_TASK:
      break;
    case EA_RSC_KIND_ENEMY:
      // Either cast gives null if the owner is not of that type, so the steps below test these
      // pointers and not the resource kind.
      owner_enemy = dynamic_cast<EaMa3ATaskEnemy*>(owner);
      owner_obj = dynamic_cast<CObjectBase*>(owner);
      if (owner_enemy) life_at_creation = owner_enemy->GetLife();
      break;
    case EA_RSC_KIND_OBJECT:
      owner_obj = dynamic_cast<CObjectBase*>(owner);
      break;
    default:
      return;
  }
  ClearSlots();
  if (owner_obj) {
    owner_obj->SetGravity(0);
    ClearTarget();
    bnd.Form(volumes, EA_VOLUMES);
    RscSet(rsc);
    pending_model = pending_texture = -2;
    material_mode = 0;
    for (StEaNodeAct*& n : node_act) n = nullptr;
    ClearMotion();
    lockon_node = 0;
    lockon_offset = GStXyz{};
  }
  if (owner_enemy) {
    anim = new EaMa2ATEAnim(owner_enemy, owner_enemy->GetMotionTable());
    owner_enemy->SetEngineAnimation(anim);
    // An enemy brings its own power table; an engine without one borrows its parent's pointer, so
    // the table passes down a chain of engines.
    power_table = owner_enemy->PowerTable();
    power_rows = owner_enemy->GetPowerDataNum();
    owner_enemy->SetDead(1, 0, 0);
  } else if (parent) {
    power_table = parent->power_table;
    power_rows = parent->power_rows;
  }
  if (resource == kRscBoss350Body && owner_obj) EaOwnAttackNoneDamage_Add(owner_obj);
  boss_gauge = nullptr;
  sys_flags = 0;
}

void EaMa2ATEngine::TaskActive() {
  if (!Usable()) return;
  active = 1;
  AiStart();
  AiServ();
}

// The collision list comes from the argument, but AiInit reads the member rsc, so that must be set
// beforehand, as TaskInit does.
void EaMa2ATEngine::RscSet(StEaActRsc* r) {
  if (!r) return;
  ColliSet(r->colli);
  AiInit();
}

void EaMa2ATEngine::AiInit() {
  if (rsc) seq.SeqAdrSet(&rsc->seq, this);
}

void EaMa2ATEngine::ColliSet(const StEaColliInf* list) {
  if (!owner_obj) return;
  TlMultiModelData* data = owner_obj->GetData();
  // A negative index ends the list, and a null list has no entries.
  for (const StEaColliInf* e = list; e && e->index >= 0; ++e) {
    // Only the low 16 bits of the index select the data: 0x10003 would fetch entry 3.
    const void* image = data ? data->GetExtData(static_cast<s16>(e->index & 0xFFFF)) : nullptr;
    // A part without data or with a slot out of range is reported and skipped; the rest of the
    // list is still created.
    if (!image || e->slot >= COL_DATA_NUM) {
      KdErrorPrint("%s: collision part %d missing.", task_name, e->index);
      continue;
    }
    owner_obj->CreateCollision(image, e->kind, static_cast<_COL_DATA>(e->slot));
  }
  owner_obj->ActionCollisionCreated();
}

void EaMa2ATEngine::AllPosSet(const GStXyz* position, const GStXyz* direction, f32 speed) {
  push_mode = 0;
  for (f32& p : push_table) p = 0.0f;
  push_chosen = 0.0f;
  movement.AllPosSet(position, direction, speed);
  PosServ1();
  if (owner_obj) owner_obj->UpdateMatrix();
}

void EaMa2ATEngine::AllPosSet(const KdPoint* position, const KdRotation* rotation, f32 speed) {
  const GStXyz p{position->x, position->y, position->z};
  const GStXyz r{static_cast<f32>(rotation->x), static_cast<f32>(rotation->y), static_cast<f32>(rotation->z)};
  AllPosSet(&p, &r, speed);
}

void EaMa2ATEngine::BossGaugeOn() {
  // A second call does nothing while a gauge is held, so the gauge keeps the life value read when
  // it was created.
  if (!owner_enemy || boss_gauge) return;
  boss_gauge = CreateBossGauge(owner_enemy, owner_enemy->GetLife(), 0);
}

void EaMa2ATEngine::LockOnPosGet(KdPoint* out) {
  if (!owner_obj) {
    *out = KdPoint{0.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  owner_obj->GetNodeConverted(out, lockon_node);
  // The offset is added along the axes of the converted position and is not turned with the node.
  out->x += lockon_offset.x;
  out->y += lockon_offset.y;
  out->z += lockon_offset.z;
  out->w = 1.0f;
}

// Ids are reused, so an id alone may lead to a stranger. If id 40 was stored with task 12 and its
// holder now belongs to task 15, the result is null; a stored task id of 0 skips this test.
EaMa2ATEngine* EaMa2ATEngine::EngineHeldBy(s32 id, u32 task_id) {
  EaMa2ATEngine* e = EaMa2ATEng1Mng_EngAdrGet(id);
  if (!e || task_id == 0) return e;
  return TaskIdOf(e) == task_id ? e : nullptr;
}

EaMa2ATEngine* EaMa2ATEngine::ParentEngine() const {
  return parent_id > 0 ? EngineHeldBy(parent_id, parent_task_id) : nullptr;
}

// The script is stopped before the pointers to it and to the resource are dropped; neither is
// freed here. The id is released at once instead of waiting for the destructor, whose own check
// then leaves alone any engine that has taken the id meanwhile.
void EaMa2ATEngine::Orphan() {
  orphaned = 1;
  active = 0;
  AiStop();
  seq.script = nullptr;
  rsc = nullptr;
  if (owner_task) owner_task->Kill();
  if (engine_id > 0 && EaMa2ATEng1Mng_EngAdrGet(engine_id) == this) EaMa2ATEng1Mng_Del(engine_id);
}
