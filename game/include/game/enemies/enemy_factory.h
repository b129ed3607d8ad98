// The enemy factory: an enemy type number (an area enemy number / 100) to a live enemy task. One
// creator entry per enemy class; the factory's table names the creator of each class built, and an
// empty entry makes the factory answer null for the class's numbers, as for an unknown number.
#pragma once
#include "ee/types.h"

class TlTask;
class TlMultiModelData;
struct KdPoint;
struct KdRotation;

// The enemy classes the type numbers build.
enum EnemyClass : s16 {
  ENEMY_CLASS_EC100, ENEMY_CLASS_EC101, ENEMY_CLASS_EC102, ENEMY_CLASS_EC103, ENEMY_CLASS_EC104,
  ENEMY_CLASS_EC105, ENEMY_CLASS_EC107, ENEMY_CLASS_EC200, ENEMY_CLASS_EC201, ENEMY_CLASS_EC202,
  ENEMY_CLASS_EC204, ENEMY_CLASS_EC206, ENEMY_CLASS_EC208, ENEMY_CLASS_EC209, ENEMY_CLASS_EC210,
  ENEMY_CLASS_EC211, ENEMY_CLASS_EC212, ENEMY_CLASS_EC214, ENEMY_CLASS_EC216, ENEMY_CLASS_EC217,
  ENEMY_CLASS_EC218, ENEMY_CLASS_EC219, ENEMY_CLASS_EC220, ENEMY_CLASS_EC221, ENEMY_CLASS_EC222,
  ENEMY_CLASS_EC223, ENEMY_CLASS_EC224, ENEMY_CLASS_EC225, ENEMY_CLASS_EC300, ENEMY_CLASS_EC330,
  ENEMY_CLASS_EC340, ENEMY_CLASS_EC370, ENEMY_CLASS_EC380, ENEMY_CLASS_EC400, ENEMY_CLASS_EC410,
  ENEMY_CLASS_EC420, ENEMY_CLASS_EC430, ENEMY_CLASS_EC440, ENEMY_CLASS_EC450, ENEMY_CLASS_EC460,
  ENEMY_CLASS_EC470, ENEMY_CLASS_EC480,
  ENEMY_CLASS_SCRIPT,  // EaMa3ATaskEnemy, run by the enemy-action engine
  ENEMY_CLASS_NUM,
};

// What every enemy class constructor takes: position, rotation, model package, the two variant
// digits and the extra, and the class's own variant argument where the table gives one (0 else).
struct EnemyCreateArgs {
  KdPoint* position = nullptr;
  KdRotation* rotation = nullptr;
  TlMultiModelData* model = nullptr;
  s32 digit1 = 0;
  s32 digit2 = 0;
  s32 extra = 0;
  s32 variant = 0;
};
using EnemyCreator = TlTask* (*)(const EnemyCreateArgs& args);

// The constructor arguments of a script-driven enemy or part: (parent engine id, node, engine
// id, task name, resource number, model, parent engine, then three values: for the enemy the two
// digits and the extra; for a part the enemy bullet root, the owner's object id and two zeros).
struct ScriptTaskArgs {
  s32 parentEngineId = 0;
  s32 node = 0;
  s32 engineId = 0;
  // Fixed engine ids the object and what it makes need, from engineId on; all must be free.
  s32 fixedIds = 1;
  const char* name = nullptr;
  s32 resource = 0;
  TlMultiModelData* model = nullptr;
  void* parentEngine = nullptr;
  s32 value1 = 0, value2 = 0, value3 = 0;
  TlTask* parentTask = nullptr;  // parts only
  u32 objectId = 0;              // parts only
};

// The enemy-action engine's entry points the factory uses for the script-driven types.
struct ScriptEnemyCreator {
  TlTask* (*enemy)(const ScriptTaskArgs& args) = nullptr;  // EaMa3ATaskEnemy
  TlTask* (*part)(const ScriptTaskArgs& args) = nullptr;   // EaMa3ATaskBullet
  void* (*engine)(TlTask* task) = nullptr;                 // the task's embedded engine
  void (*allPosSet)(void* engine, const KdPoint* position, const KdRotation* rotation, f32 scale) = nullptr;
  void (*bossGaugeOn)(void* engine) = nullptr;
  u32 (*ownerObjectId)(void* engine) = nullptr;  // the object id of the engine's owner
};

// The creator entries (null: empty) and the script engine's entries (all needed, else empty).
EnemyCreator GetEnemyCreator(EnemyClass c);
EnemyCreator SetEnemyCreator(EnemyClass c, EnemyCreator creator);  // answers the previous entry
const ScriptEnemyCreator& GetScriptEnemyCreator();
void SetScriptEnemyCreator(const ScriptEnemyCreator& creator);

// One row of the type table.
struct EnemyTypeRow {
  s16 type;
  EnemyClass cls;
  s32 variant;  // the class's extra argument (CEc204, CEc400); 0 for the others
};
// The row of a type number; null for a number not in the table.
const EnemyTypeRow* FindEnemyType(s32 type);

// The new enemy task; null for a number not in the table, an empty entry or a failed creation.
TlTask* CreateEnemyTask(s16 type, s16 digit1, s16 digit2, s16 extra, KdPoint* position, KdRotation* rotation,
                        TlMultiModelData* model);
