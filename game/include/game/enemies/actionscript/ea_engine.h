// The per-object script engine of the script-driven enemies, parts and bullets: its set-up, the
// dispatch and handlers of the engine commands, the per-frame servers and the system modes that
// turn the animation layer's reactions into script jumps. Also the engine table (engine ids), the
// own-attack exemption and the engine's globals.
#pragma once
#include "game/enemies/actionscript/ea_follow.h"
#include "game/enemies/actionscript/ea_sequencer.h"
#include "game/objects/object_sound.h"
#include "game/objects/power_data.h"

class TlTask;
class CObjectBase;
class CEnemyBase;
class DrawBossGauge;
class EaMa2ATEAnim;
class EaMa3ATaskEnemy;
struct ColLinkData;
struct KdPoint;
struct KdRotation;
class VdObject3D;

// A 32-byte task name (31 characters and a terminating zero).
inline constexpr int EA_NAME_SIZE = 32;

class EaEn2ClassHead {
 public:
  // The given name when not null, else the default.
  static const char* TaskNameGen(const char* dflt, const char* given) { return given ? given : dflt; }
  // Clears the 32 bytes and copies the name, cut to 31 characters.
  void TaskNameSet(const char* name);
  const char* TaskName() const { return task_name; }

  char task_name[EA_NAME_SIZE] = "ClassHead";
};

// Engine ids: 128 slots; 1 to 31 given by creators, 32 to 127 handed out free.
inline constexpr s32 EA_ENGINE_IDS = 128;
inline constexpr s32 EA_ENGINE_FREE_FIRST = 32;
inline constexpr int EA_SHOT_SLOTS = 8;
inline constexpr int EA_GREFC_SLOTS = 4;
inline constexpr int EA_SNEFC_SLOTS = 6;
inline constexpr int EA_ATTACK_SLOTS = 3;
inline constexpr int EA_NODE_ACT_SLOTS = 2;
inline constexpr int EA_VOLUMES = 14;
inline constexpr int EA_MOT_DEFAULTS = 4;
// Aim limit meaning no limit (65536 units a turn).
inline constexpr f32 EA_AIM_NO_LIMIT = 100231.9f;

// One queued shot.
struct StEaShotSlot {
  s32 engine_id = 0;
  s32 resource = 0;
  s32 delay = 0;
  s32 life = 0;
  s32 reference = 0;  // 0 absolute, -1 own object, 30 player, 31 player's foot point, else engine id
  s32 node = 0;
  s32 attach = 0;
  s32 turn_offset = 0;
  GStXyz offset;
  s32 aim = 0;  // 0 none, 1 all three angles, 2 yaw only
  s32 rotation[3] = {};
  f32 speed = 0.0f;
  s32 countdown = 0;  // 0: idle
};

// One graphic-effect slot.
struct StEaGrEfcMng {
  s32 slot = 0;
  s32 on = 0;
  s32 duration = 0;
  s32 reference = 0;
  s32 node = 0;
  GStXyz offset;
  s32 rotation_given = 0;
  s32 rotation2[3] = {};
  s32 effect_id = 0;
  s32 delay = 0;
  s32 remaining = 0;
  s32 rotation[3] = {};
  u32 handle = 0;
  alignas(16) f32 matrix[16] = {};
};

// The handle of a sound slot that plays nothing.
inline constexpr u32 EA_SOUND_NONE = 0xFFFFFFFFu;

// One sound slot.
struct StEaSnEfcMng {
  s32 channel = 0;
  s32 on = 0;
  s32 duration = 0;
  s32 ignored = 0;
  s32 sound_id = 0;
  s32 delay = 0;
  s32 remaining = 0;
  SSoundData sound{0, 0, 0, EA_SOUND_NONE, 0};

  // Stops the slot's sound when one has started; the slot keeps its other fields.
  void Stop();
};

// One attack slot.
struct StEaAtkSlot {
  s32 on = 0;
  s32 power_row = 0;
  s32 delay = 0;
  s32 duration = 0;  // -1 unlimited
  s32 mode = 1;      // bit 0 the player, bit 1 enemies
};

// One node spin.
struct StEaNodeAct {
  s32 node = 0;
  s32 mode = 0;
  f32 angle = 0.0f;
  f32 speed = 0.0f;
};

class EaMa2ATEngine : public EaEn2ClassHead {
 public:
  EaMa2ATEngine();
  ~EaMa2ATEngine();
  EaMa2ATEngine(const EaMa2ATEngine&) = delete;
  EaMa2ATEngine& operator=(const EaMa2ATEngine&) = delete;

  // Set-up.
  void TaskInit(int parent_id, int node, int engine_id, const char* name, int resource, EaMa2ATEngine* parent,
                TlTask* owner);
  void TaskActive();
  void TacticSet(int t1, int t2) {
    tactic1 = t1;
    tactic2 = t2;
  }
  void AllPosSet(const GStXyz* position, const GStXyz* direction, f32 speed);
  void AllPosSet(const KdPoint* position, const KdRotation* rotation, f32 speed);
  void RscSet(StEaActRsc* rsc);
  void ColliSet(const StEaColliInf* list);
  void BossGaugeOn();
  // True when the engine took an id and runs.
  bool Usable() const { return engine_id > 0; }

  // Script control.
  void AiInit();
  void AiReset() { seq.SeqReset(); }
  void AiStart() { seq.SeqStart(); }
  void AiStop() { seq.SeqStop(); }
  s32 AiCheck() const { return seq.SeqCheck(); }
  void AiWaitClr() { seq.SeqWaitReq(0); }
  void AiJmp(int label) { seq.SeqJmpSet(static_cast<u32>(label)); seq.SeqStart(); }
  void AiCall(int label) { seq.SeqCallSet(static_cast<u32>(label)); seq.SeqStart(); }

  // Queries and timers.
  void LockOnPosGet(KdPoint* out);
  void LifeTimerSet(int n) { life_timer = n < 0 ? 0 : n; }
  void DamageTimerSet(int n) { damage_timer = n < 0 ? 1 : n; }

  // The engine steps the owner calls around its own Main and MainOut.
  void CObjectMainPre();
  void CObjectMainPost();
  void CObjectMainOutPre();
  void CObjectMainOutPost();

  // Commands and dispatch.
  void AiServ();
  void Dispatch(s32 command, s32 argc, const f32* argv);
  void MotStart(int motion, int loops, int link, int frame_link);

  // Servers.
  void PosServ0();
  void PosServ1();
  void TgtServ();
  void PosTgtSet();
  void TgtRollServ();
  void MotPreProc();
  void MotSenseServ();
  void MotDfltServ();
  void ShotServ();
  void GrEfcServ();
  void GrEfcMatCalc(StEaGrEfcMng* g);
  void SnEfcServ();
  f32 LenHosei() const;
  void ColAtkServ();
  void ColAtkCheckHitToPlayer(int slot, int power_row, int mode);
  void ColBodyServ();
  int ColDamageServ(SCollisionData* data);
  void NodeActServ();
  void MaterialServ();
  void CamMagniServ();
  void SysModeServ();
  void SysWaitServReset();
  void KnockBackIn();
  void KnockBackOut();
  void KnockFlyIn();
  void ParalyzeIn();
  void ParalyzeOut();

  // The parent engine, looked up by id each time (null when it is gone or there is none).
  EaMa2ATEngine* ParentEngine() const;
  // The owner is asked to go: the script stops, the engine stops serving and the owner task is
  // killed. Used when the engine table goes away under a live object.
  void Orphan();
  // Stops the script and the sounds and effects (area teardown under a live object).
  bool Orphaned() const { return orphaned != 0; }

  // identity
  s32 parent_id = 0;
  s32 creator_id = 0;  // the engine that made this one (0: made by the factory); MOT_WATCH -1 watches it
  // The task ids of the objects carrying the parent and the creator when this engine was made (0: not
  // known). Engine ids are handed out again once freed: a later engine under the same id is not them.
  u32 parent_task_id = 0;
  u32 creator_task_id = 0;
  s32 node = 0;
  s32 engine_id = 0;
  // state
  s32 active = 0;
  s32 sys_mode = 0;
  s32 sys_request = 0;
  s32 death_state = 0;
  s32 resource = 0;
  s32 resource_kind = 0;
  StEaActRsc* rsc = nullptr;
  // owner
  TlTask* owner_task = nullptr;
  CObjectBase* owner_obj = nullptr;
  EaMa3ATaskEnemy* owner_enemy = nullptr;
  s32 life_at_creation = 0;
  SPowerData* power_table = nullptr;
  u32 power_rows = 0;
  // timers
  s32 life_timer = 0;
  SPowerData last_damage{};
  s32 damage_timer = 0;
  // lock-on
  s32 lockon_node = 0;
  GStXyz lockon_offset;
  f32 distance_to_player = 0.0f;
  // vertical push
  f32 push_table[4] = {};
  f32 push_chosen = 0.0f;
  s32 push_mode = 0;
  EaMa2ATEAnim* anim = nullptr;
  // bit 0 dead, bit 1 dying sequence run, bit 2 paralysed
  s32 sys_flags = 0;
  // looks
  s32 pending_model = -2;
  s32 pending_texture = -2;
  s32 material_mode = 0;
  StEaNodeAct* node_act[EA_NODE_ACT_SLOTS] = {};
  // motion
  s32 mot_current = 0;
  s32 mot_link_flag = 1;
  s32 mot_relink = 0;
  s32 mot_frame_link_default = 0;
  s32 mot_running = 0;
  s32 mot_ended = 0;
  s32 mot_pending = -1;
  s32 mot_pending_frame_link = 0;
  s32 mot_default[EA_MOT_DEFAULTS] = {-1, -1, -1, -1};
  s32 mot_loops = 0;
  s32 mot_loops_left = 0;
  s32 mot_wrapped = 0;
  s32 mot_watch_id = 0;
  u32 mot_watch_task_id = 0;  // the watched object's task id when it is the creator, else 0
  EaAu2Movement movement;
  // target
  s32 tgt_on = 0;
  s32 tgt_dir_mode = 1;
  CObjectBase* tgt_object = nullptr;
  GStXyz tgt_position;
  GStXyz tgt_rotation;
  GStXyz tgt_offset;
  s32 tgt_reverse = 0;
  s32 roll_mode = 0;
  s32 roll_mask = 0;
  f32 roll_radius = 8.0f;
  f32 roll_radius_target[2] = {};
  GStXyz roll_offset;
  GStXyz final_target;
  // volumes
  StEeAu2BndInf volumes[EA_VOLUMES];
  EaAu2BndMng bnd;
  // shots
  s32 shot_index = 0;
  StEaShotSlot shots[EA_SHOT_SLOTS];
  f32 aim_limit[2] = {EA_AIM_NO_LIMIT, EA_AIM_NO_LIMIT};
  StEaGrEfcMng grefc[EA_GREFC_SLOTS];
  StEaSnEfcMng snefc[EA_SNEFC_SLOTS];
  f32 sound_radius = 10.0f;
  s32 damage_mode = 0;
  StEaAtkSlot attacks[EA_ATTACK_SLOTS];
  // body events
  s32 hit_label = 0;
  s32 map_label = 0;
  s32 map_collision = 0;
  s32 hit_flag = 0;
  s32 hit_latch = 0;
  s32 map_flag = 0;
  s32 map_latch = 0;
  // camera shake
  s32 cam_on = 0;
  s32 cam_countdown = 0;
  s32 cam_duration = 0;
  f32 cam_amplitude = 0.0f;
  EaMa1ActAiSeq seq;
  DrawBossGauge* boss_gauge = nullptr;
  s32 tactic1 = 0;
  s32 tactic2 = 0;
  s32 orphaned = 0;

 private:
  EaMa2ATEngine* EngineOf(s32 id, const char* command) const;
  // The engine under the id, provided it is carried by the task of task_id (any, for 0).
  static EaMa2ATEngine* EngineHeldBy(s32 id, u32 task_id);
  void TargetRefresh();
  void ClearSlots();
  void ClearTarget();
  void ClearMotion();
  CObjectBase* ShotBase(const StEaShotSlot& s) const;
  bool MotionShown(s32* wrapped) const;
  void DeathReset(int label);

  // Command handlers (argument count, arguments).
#define EA_DECLARE_HANDLER(name) void COM_##name(s32 argc, const f32* argv);
#define EA_ENGINE_HANDLERS(X)                                                                                     \
  X(RESUME) X(COL_POSCHK_FLG) X(COL_HIT_LAB) X(DRAW_FLG) X(HIT_FLG) X(DAMAGE_FLG) X(GRAVITY_FLG) X(KNOCK_FLY_FLG)   \
  X(LOCKON_FLG) X(TASK_KILL) X(MDL_SET) X(MATERIAL) X(NODE_ACT) X(MOT_START) X(MOT_DFLT) X(MOT_END_WAIT)            \
  X(MOT_LINK_FLG) X(MOT_FRAME_LINK_FLG) X(MOT_WATCH) X(TGT_ON) X(TGT_OFF) X(TGT_DIR_MODE) X(TO_REVERSE_FLG)         \
  X(TO_OFF_TRN_CRNT) X(TO_ROLL_FLG) X(TO_ROLL_RAD_CRNT) X(TO_ROLL_RAD_TGT) X(LOCKON_POS) X(SPEED) X(DFURIKO)       \
  X(ADDVEC_PARA) X(ADDVEC_MODE) X(TBND_CLR) X(TBND_SET) X(TBND_SJMP) X(TBND_SCALL) X(DAMAGE_MODE) X(COL_ATK_FLG)  \
  X(COL_ATK_MODE) X(COL_ATK_SET) X(SHOT_TASK) X(SHOT_DEG_MAX) X(GREFC_OFF) X(GREFC_ON) X(SNEFC_ON) X(SNEFC_RAD)   \
  X(ADX_ENEMY_ON) X(CAM_MAGNI) X(BUSCHG) X(ITEM_SHOT) X(PCALL)
  EA_ENGINE_HANDLERS(EA_DECLARE_HANDLER)
#undef EA_DECLARE_HANDLER

  friend struct EaCommandTable;
};

// The engine table.
extern EaMa2ATEngine** Gb_pTbEaMa2ATEng1Mng;
void EaMa2ATEng1Mng_Init();
// Stored when 0 < id < 128.
void EaMa2ATEng1Mng_Add(int id, EaMa2ATEngine* engine);
// The lowest free id 32 to 127; 0 when none is free or there is no table.
int EaMa2ATEng1Mng_FreeGet();
// The engine of an id, null for none, an id outside 0 to 127 or no table.
EaMa2ATEngine* EaMa2ATEng1Mng_EngAdrGet(int id);
void EaMa2ATEng1Mng_Del(int id);
void EaMa2ATEng1Mng_Exit();
// Counts the tables made, so a table made anew (perhaps at the same address) is told apart.
u32 EaMa2ATEng1Mng_Generation();
// Engines registered now.
int EaMa2ATEng1Mng_Count();

// The object the own kind of attack against enemies must not hurt.
extern CObjectBase* pEaOwnAttackNoneDamageBase;
void EaOwnAttackNoneDamage_Init();
void EaOwnAttackNoneDamage_Add(CObjectBase* object);
void EaOwnAttackNoneDamage_Exit();

// Attacks against enemies (level 0) that skip the exempt object; the number of victims visited.
int scolAttackEx(ColLinkData* attack, SCollisionData* data);
int RequestCheckHitToEnemyEx(KdPoint* position, KdRotation* rotation, SPowerData* power, ColLinkData* link, KdPoint* at,
                             CObjectBase* attacker, VdObject3D* model);

extern s32 Gb_EaSysCount;
extern s32 Gb_EaDbgPause;
extern s32 Gb_EaDbgObjDrawDisable;
