// The enemy factory: the table of type numbers with the class and variant argument of each, the
// creator entry of each class built (replaceable, for tests), and the script-driven types with their engine set-up and, for
// the three-headed boss, its five parts.
#include "game/enemies/enemy_factory.h"

#include <array>

#include "game/enemies/ec100.h"
#include "game/enemies/ec103.h"
#include "game/enemies/ec105.h"
#include "game/enemies/ec107.h"
#include "game/enemies/ec200.h"
#include "game/enemies/ec204.h"
#include "game/enemies/ec206.h"
#include "game/enemies/ec208.h"
#include "game/enemies/ec210.h"
#include "game/enemies/ec211.h"
#include "game/enemies/ec212.h"
#include "game/enemies/ec214.h"
#include "game/enemies/ec217.h"
#include "game/enemies/ec218.h"
#include "game/enemies/ec224.h"
#include "game/enemies/ec225.h"
#include "game/enemies/ec300.h"
#include "game/enemies/ec330.h"
#include "game/enemies/ec340.h"
#include "game/enemies/ec370.h"
#include "game/enemies/ec380.h"
#include "game/enemies/ec400.h"
#include "game/enemies/ec410.h"
#include "game/enemies/ec420.h"
#include "game/enemies/ec430.h"
#include "game/enemies/ec440.h"
#include "game/enemies/ec450.h"
#include "game/enemies/ec460.h"
#include "game/enemies/ec470.h"
#include "game/enemies/ec480.h"
#include "game/game_access.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_math.h"
#include "kaldo/kd_types.h"

namespace {

// The classes built so far and their creators.
struct CreatorRow {
  EnemyClass cls;
  EnemyCreator create;
};
// Row order does not matter, because BuiltCreators files each row under its class number.
// ENEMY_CLASS_SCRIPT has no row, as CreateEnemyTask sends those types to CreateScriptEnemy
// instead.
constexpr CreatorRow kBuiltClasses[] = {
    {ENEMY_CLASS_EC100, CreateEc100}, {ENEMY_CLASS_EC101, CreateEc101}, {ENEMY_CLASS_EC102, CreateEc102},
    {ENEMY_CLASS_EC104, CreateEc104}, {ENEMY_CLASS_EC200, CreateEc200},
    {ENEMY_CLASS_EC201, CreateEc201}, {ENEMY_CLASS_EC202, CreateEc202}, {ENEMY_CLASS_EC208, CreateEc208}, {ENEMY_CLASS_EC209, CreateEc209},
    {ENEMY_CLASS_EC103, CreateEc103}, {ENEMY_CLASS_EC105, CreateEc105}, {ENEMY_CLASS_EC107, CreateEc107},
    {ENEMY_CLASS_EC204, CreateEc204}, {ENEMY_CLASS_EC206, CreateEc206}, {ENEMY_CLASS_EC210, CreateEc210},
    {ENEMY_CLASS_EC211, CreateEc211}, {ENEMY_CLASS_EC212, CreateEc212}, {ENEMY_CLASS_EC214, CreateEc214},
    {ENEMY_CLASS_EC216, CreateEc216}, {ENEMY_CLASS_EC217, CreateEc217}, {ENEMY_CLASS_EC218, CreateEc218},
    {ENEMY_CLASS_EC219, CreateEc219}, {ENEMY_CLASS_EC220, CreateEc220}, {ENEMY_CLASS_EC221, CreateEc221},
    {ENEMY_CLASS_EC222, CreateEc222}, {ENEMY_CLASS_EC223, CreateEc223}, {ENEMY_CLASS_EC224, CreateEc224},
    {ENEMY_CLASS_EC225, CreateEc225}, {ENEMY_CLASS_EC300, CreateEc300}, {ENEMY_CLASS_EC330, CreateEc330},
    {ENEMY_CLASS_EC340, CreateEc340}, {ENEMY_CLASS_EC370, CreateEc370}, {ENEMY_CLASS_EC380, CreateEc380},
    {ENEMY_CLASS_EC400, CreateEc400},
    {ENEMY_CLASS_EC410, CreateEc410}, {ENEMY_CLASS_EC420, CreateEc420}, {ENEMY_CLASS_EC430, CreateEc430},
    {ENEMY_CLASS_EC440, CreateEc440}, {ENEMY_CLASS_EC450, CreateEc450}, {ENEMY_CLASS_EC460, CreateEc460},
    {ENEMY_CLASS_EC470, CreateEc470}, {ENEMY_CLASS_EC480, CreateEc480},
};

// The entries as the program starts: constant, so filled before any code can ask.
constexpr std::array<EnemyCreator, ENEMY_CLASS_NUM> BuiltCreators() {
  // The braces set every entry to null, so a class without a row above has no creator and
  // CreateEnemyTask returns null for it.
  std::array<EnemyCreator, ENEMY_CLASS_NUM> entries{};
  for (const CreatorRow& r : kBuiltClasses) entries[static_cast<size_t>(r.cls)] = r.create;
  return entries;
}
std::array<EnemyCreator, ENEMY_CLASS_NUM> gCreators = BuiltCreators();
// All hooks start out null, so types 215, 320 and 350 cannot be created until
// SetScriptEnemyCreator has supplied them.
ScriptEnemyCreator gScript{};

// Every type number the factory knows, in number order.
constexpr EnemyTypeRow kTypes[] = {
    {100, ENEMY_CLASS_EC100, 0},  {101, ENEMY_CLASS_EC101, 0},  {102, ENEMY_CLASS_EC102, 0},
    {103, ENEMY_CLASS_EC103, 0},  {104, ENEMY_CLASS_EC104, 0},  {105, ENEMY_CLASS_EC105, 0},
    {106, ENEMY_CLASS_EC105, 0},  {107, ENEMY_CLASS_EC107, 0},  {200, ENEMY_CLASS_EC200, 0},
    {201, ENEMY_CLASS_EC201, 0},  {202, ENEMY_CLASS_EC202, 0},  {203, ENEMY_CLASS_EC204, 1},
    {204, ENEMY_CLASS_EC204, 0},  {205, ENEMY_CLASS_EC204, 2},  {206, ENEMY_CLASS_EC206, 0},
    {207, ENEMY_CLASS_EC206, 0},  {208, ENEMY_CLASS_EC208, 0},  {209, ENEMY_CLASS_EC209, 0},
    {210, ENEMY_CLASS_EC210, 0},  {211, ENEMY_CLASS_EC211, 0},  {212, ENEMY_CLASS_EC212, 0},
    {213, ENEMY_CLASS_EC212, 0},  {214, ENEMY_CLASS_EC214, 0},  {215, ENEMY_CLASS_SCRIPT, 0},
    {216, ENEMY_CLASS_EC216, 0},  {217, ENEMY_CLASS_EC217, 0},  {218, ENEMY_CLASS_EC218, 0},
    {219, ENEMY_CLASS_EC219, 0},  {220, ENEMY_CLASS_EC220, 0},  {221, ENEMY_CLASS_EC221, 0},
    {222, ENEMY_CLASS_EC222, 0},  {223, ENEMY_CLASS_EC223, 0},  {224, ENEMY_CLASS_EC224, 0},
    {225, ENEMY_CLASS_EC225, 0},  {300, ENEMY_CLASS_EC300, 0},  {310, ENEMY_CLASS_EC400, 1},
    {320, ENEMY_CLASS_SCRIPT, 0}, {330, ENEMY_CLASS_EC330, 0},  {340, ENEMY_CLASS_EC340, 0},
    {350, ENEMY_CLASS_SCRIPT, 0}, {370, ENEMY_CLASS_EC370, 0},  {380, ENEMY_CLASS_EC380, 0},
    {400, ENEMY_CLASS_EC400, 0},  {410, ENEMY_CLASS_EC410, 0},  {420, ENEMY_CLASS_EC420, 0},
    {430, ENEMY_CLASS_EC430, 0},  {440, ENEMY_CLASS_EC440, 0},  {450, ENEMY_CLASS_EC450, 0},
    {460, ENEMY_CLASS_EC460, 0},  {470, ENEMY_CLASS_EC470, 0},  {480, ENEMY_CLASS_EC480, 0},
};
// The count must be changed together with the table, so a row added or dropped by accident stops
// the build.
static_assert(sizeof kTypes / sizeof kTypes[0] == 51);

// The script-driven types: engine id (0 takes a free one) and the fixed ids it needs from there
// on, task name, resource, boss gauge.
struct ScriptType {
  // This is the key CreateEnemyTask searches by, so each type with ENEMY_CLASS_SCRIPT in kTypes
  // needs a row here as well.
  s16 type;
  s32 engineId;
  s32 fixedIds;
  const char* name;
  s32 resource;
  bool bossGauge;
  // When set, CreateScriptEnemy builds kParts350 whatever the type is, so the flag only suits type
  // 350.
  bool parts;
};
constexpr ScriptType kScriptTypes[] = {
    {215, 0, 1, "215", 3, false, false},
    {320, 0, 1, "320", 4, true, false},
    {350, 3, 7, "350_Main", 5, true, true},  // the body 3, its parts 4 to 8, the debris of its death 9
};

// The five parts of type 350, made in this order under the enemy bullet root.
struct ScriptPart {
  // These ids must stay inside the run the main row claims: 7 ids from 3 on, which is 3 to 9.
  s32 engineId;
  const char* name;
  s32 resource;
  // The values go to allPosSet as they are, without the boss's own position being added here.
  f32 x, y, z;
};
constexpr ScriptPart kParts350[] = {
    {4, "353_Body", 6, 0.0f, 0.0f, 0.0f},    {5, "351U", 7, -29.0f, 43.0f, 35.5f}, {6, "351L", 8, -27.0f, 27.0f, 30.0f},
    {7, "352U", 9, 29.0f, 43.0f, 35.5f}, {8, "352L", 10, 27.0f, 27.0f, 30.0f},
};
// This must equal the engineId of the type 350 row in kScriptTypes, since the parts name their
// parent by it.
constexpr s32 kPartParentEngineId = 3;

// The hooks are all or nothing: even type 215, which has neither gauge nor parts, is refused while
// one of the six is null.
bool ScriptReady() {
  return gScript.enemy && gScript.part && gScript.engine && gScript.allPosSet && gScript.bossGaugeOn &&
         gScript.ownerObjectId;
}

TlTask* CreateScriptEnemy(const ScriptType& s, const EnemyCreateArgs& a) {
  if (!ScriptReady()) return nullptr;
  ScriptTaskArgs args;
  args.engineId = s.engineId;
  args.fixedIds = s.fixedIds;
  args.name = s.name;
  args.resource = s.resource;
  args.model = a.model;
  args.value1 = a.digit1;
  args.value2 = a.digit2;
  args.value3 = a.extra;
  TlTask* main = gScript.enemy(args);
  // The remaining hooks work on the engine of this task, so nothing further may run without it.
  if (!main) return nullptr;
  void* engine = gScript.engine(main);
  gScript.allPosSet(engine, a.position, a.rotation, 0.0f);
  if (s.bossGauge) gScript.bossGaugeOn(engine);
  if (!s.parts) return main;
  CStageChara* chara = GetStageCharaBase();
  // One argument record serves all five parts: the parent, model and object id are filled once,
  // and the loop changes only the engine id, name and resource. The tactic and appear values given
  // to the main task are not passed on.
  ScriptTaskArgs part;
  part.parentEngineId = kPartParentEngineId;
  part.model = a.model;
  part.parentEngine = engine;
  // Without a stage character object the parts are still requested, with a null parent task.
  part.parentTask = chara ? chara->GetEnemyBulletRoot() : nullptr;
  part.objectId = gScript.ownerObjectId(engine);
  const KdRotation none{0, 0, 0};
  for (const ScriptPart& p : kParts350) {
    part.engineId = p.engineId;
    part.name = p.name;
    part.resource = p.resource;
    TlTask* t = gScript.part(part);
    // A part that could not be made is passed over; the others are still tried and the boss is
    // returned without it.
    if (!t) continue;
    // This point and the zero rotation are locals, so the pointers are good only for the length of
    // the call.
    const KdPoint at{p.x, p.y, p.z, 1.0f};
    gScript.allPosSet(gScript.engine(t), &at, &none, 0.0f);
  }
  return main;
}

}  // namespace

// The class is tested against both ends before it is used as an index, so a value outside the
// enum's range gives null.
EnemyCreator GetEnemyCreator(EnemyClass c) { return c >= 0 && c < ENEMY_CLASS_NUM ? gCreators[c] : nullptr; }

// The previous creator is returned so that the caller can put it back later. A null result can
// mean either a class out of range or an entry that was empty. Passing null switches the class
// off, and an entry set for ENEMY_CLASS_SCRIPT is not consulted by CreateEnemyTask.
EnemyCreator SetEnemyCreator(EnemyClass c, EnemyCreator creator) {
  if (c < 0 || c >= ENEMY_CLASS_NUM) return nullptr;
  EnemyCreator old = gCreators[c];
  gCreators[c] = creator;
  return old;
}

// The reference is to the live record, so a caller who wants to restore the old hooks after
// SetScriptEnemyCreator must take a copy first.
const ScriptEnemyCreator& GetScriptEnemyCreator() { return gScript; }
void SetScriptEnemyCreator(const ScriptEnemyCreator& creator) { gScript = creator; }

// The row returned lies in a constant table and stays valid for the whole run. A number without a
// row, such as 360, gives null.
const EnemyTypeRow* FindEnemyType(s32 type) {
  for (const EnemyTypeRow& r : kTypes) {
    if (r.type == type) return &r;
  }
  return nullptr;
}

// The type number picks a class and a variant, so several numbers can share one class: 203, 204
// and 205 all reach CreateEc204, with variants 1, 0 and 2. Null comes back for an unknown type, a
// missing creator or a creator that declines, for instance when CreateEnemyOf finds its package
// check failing, so callers must be ready for it.
TlTask* CreateEnemyTask(s16 type, s16 digit1, s16 digit2, s16 extra, KdPoint* position, KdRotation* rotation,
                        TlMultiModelData* model) {
  const EnemyTypeRow* row = FindEnemyType(type);
  if (!row) return nullptr;
  EnemyCreateArgs args;
  args.position = position;
  args.rotation = rotation;
  args.model = model;
  args.digit1 = digit1;
  args.digit2 = digit2;
  args.extra = extra;
  args.variant = row->variant;
  if (row->cls == ENEMY_CLASS_SCRIPT) {
    for (const ScriptType& s : kScriptTypes) {
      if (s.type == type) return CreateScriptEnemy(s, args);
    }
    // Reached only if kTypes marks a type as script-driven and kScriptTypes has no row for it.
    return nullptr;
  }
  EnemyCreator create = gCreators[row->cls];
  return create ? create(args) : nullptr;
}
