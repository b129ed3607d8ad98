// The enemy-action engine's boot task and debug task: one boot task per stage area creates the
// compile cache and the engine table, draws the random stream once or twice a frame, and frees
// the table and the cache only after every scripted object of the area has gone.
#include "game/enemies/actionscript/ea_system_boot.h"

#include "game/enemies/actionscript/ea_math.h"
#include "game/enemies/actionscript/ea_resource.h"
#include "game/enemies/actionscript/ea_tasks.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_math.h"

EaTp1Debug::EaTp1Debug(TlTask* parent, const char* name) : TlTask(parent) {
  TaskNameSet(TaskNameGen("EaTp1Debug", name));
  Gb_EaDbgObjDrawDisable = 0;
}

EaTp2SystemBoot::EaTp2SystemBoot(TlTask* parent, const char* name, u8, u8, u8) : TlTask(parent) {
  TaskNameSet(TaskNameGen("EaTp2SystemBoot", name));
  EaMa1ActRsc_Init();
  EaMa2ATEng1Mng_Init();
  table_ = EaMa2ATEng1Mng_Generation();
  debug_ = new EaTp1Debug(this, nullptr);
  EaAu1Random_SeedCrntSet(0);
  EaInstallScriptCreators();
}

EaTp2SystemBoot::~EaTp2SystemBoot() {
  if (debug_) debug_->Kill();
  // A later boot task's table and scripts are its own to free.
  if (!OwnsTable()) return;
  // Objects still alive (a whole tree deleted at once) are told to go before what they read is freed.
  for (int id = 1; id < EA_ENGINE_IDS; ++id) {
    if (EaMa2ATEngine* e = EaMa2ATEng1Mng_EngAdrGet(id)) e->Orphan();
  }
  EaMa2ATEng1Mng_Exit();
  EaOwnAttackNoneDamage_Exit();
  EaMa1ActRsc_Exit();
}

void EaTp2SystemBoot::Main() {
  ++Gb_EaSysCount;
  EaAu1Random_Get();
  CPlayer* player = GetStagePlayer();
  if (!player) return;
  const KdPoint* p = player->GetPosition();
  if (KdF32S32((p->x + p->z) * 100.0f) & 1) EaAu1Random_Get();
}

int EaTp2SystemBoot::QueryDestroy() {
  if (!OwnsTable() || EaMa2ATEng1Mng_Count() == 0) return 1;
  for (int id = 1; id < EA_ENGINE_IDS; ++id) {
    EaMa2ATEngine* e = EaMa2ATEng1Mng_EngAdrGet(id);
    if (e && e->owner_task) e->owner_task->Kill();
  }
  // Only a task killed by itself waits: with an ancestor going, the whole tree is deleted at once
  // (the objects first) and nothing runs in between.
  return (GetCondition() & TL_TASK_KILLED) ? 0 : 1;
}
