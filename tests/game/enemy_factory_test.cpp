// The enemy factory over recording creators: which class and variant each type number reaches,
// the numbers that make nothing, and the script-driven types with their engine set-up and parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/enemies/enemy_factory.h"
#include "kaldo/kd_math.h"

namespace {

// Stand-in tasks: the factory hands them back without touching them.
struct FakeTask {
  int n;
};
// Pointers into this array serve as task handles, so only addresses matter. Sixteen slots cover
// the recorded creators (0), the script tasks (from 1) and the model pointer (15).
FakeTask gTasks[16];
TlTask* Fake(int i) { return reinterpret_cast<TlTask*>(&gTasks[i]); }
// Inverse of Fake: pointer subtraction within gTasks gives the slot back, so the pointer must come
// from that array.
int FakeIndex(const void* p) { return static_cast<int>(static_cast<const FakeTask*>(p) - gTasks); }

struct Call {
  EnemyClass cls;
  EnemyCreateArgs args;
};
std::vector<Call> gCalls;

// Each class gets its own instantiation, so the recorded cls tells which registered creator the
// factory really called.
template <EnemyClass C>
TlTask* Record(const EnemyCreateArgs& a) {
  gCalls.push_back({C, a});
  return Fake(0);
}

// What the script engine was asked.
struct ScriptCall {
  std::string what;  // "enemy", "part", "pos", "gauge"
  ScriptTaskArgs args{};
  // Own copy of args.name, so the tests can compare text instead of pointers.
  std::string name;
  int task = -1;  // the task (or the engine's task) it concerns
  KdPoint at{};
};
std::vector<ScriptCall> gScript;
// Slot handed to the next script task. It starts at 1 because slot 0 is what Record returns.
int gNextTask = 1;
int gFailPart = 0;  // engine id of a part whose allocation fails

TlTask* ScriptEnemy(const ScriptTaskArgs& a) {
  // The slot is recorded before the increment on the next line, so the entry's task matches the
  // pointer returned.
  gScript.push_back({"enemy", a, a.name, gNextTask, {}});
  return Fake(gNextTask++);
}
TlTask* ScriptPart(const ScriptTaskArgs& a) {
  // Fails before anything is recorded or a slot is used up, so a failed part leaves no trace in
  // gScript. The reset value 0 matches none of the part ids 4 to 8.
  if (a.engineId == gFailPart) return nullptr;
  gScript.push_back({"part", a, a.name, gNextTask, {}});
  return Fake(gNextTask++);
}
// The engine of a stand-in task is the task itself.
void* Engine(TlTask* t) { return t; }
// The rotation is not recorded, so no test here checks it. The scale must be 0 on every call.
void AllPosSet(void* engine, const KdPoint* p, const KdRotation*, f32 scale) {
  EXPECT_EQ(scale, 0.0f);
  gScript.push_back({"pos", {}, "", FakeIndex(engine), *p});
}
void BossGaugeOn(void* engine) { gScript.push_back({"gauge", {}, "", FakeIndex(engine), {}}); }
// Derives the id from the slot, so a part's objectId shows whose engine was asked: slot 1 gives
// 7001.
u32 OwnerId(void* engine) { return 7000u + static_cast<u32>(FakeIndex(engine)); }

class Factory : public testing::Test {
 protected:
  void SetUp() override {
    // The creators are global state shared with other tests, so they are saved before being
    // cleared and put back in TearDown.
    for (int c = 0; c < ENEMY_CLASS_NUM; ++c) saved_[c] = GetEnemyCreator(static_cast<EnemyClass>(c));
    savedScript_ = GetScriptEnemyCreator();
    // With every slot cleared first, only the four classes registered below can produce a task
    // through a class creator.
    for (int c = 0; c < ENEMY_CLASS_NUM; ++c) SetEnemyCreator(static_cast<EnemyClass>(c), nullptr);
    SetEnemyCreator(ENEMY_CLASS_EC204, &Record<ENEMY_CLASS_EC204>);
    SetEnemyCreator(ENEMY_CLASS_EC400, &Record<ENEMY_CLASS_EC400>);
    SetEnemyCreator(ENEMY_CLASS_EC105, &Record<ENEMY_CLASS_EC105>);
    SetEnemyCreator(ENEMY_CLASS_EC100, &Record<ENEMY_CLASS_EC100>);
    ScriptEnemyCreator s;
    s.enemy = &ScriptEnemy;
    s.part = &ScriptPart;
    s.engine = &Engine;
    s.allPosSet = &AllPosSet;
    s.bossGaugeOn = &BossGaugeOn;
    s.ownerObjectId = &OwnerId;
    SetScriptEnemyCreator(s);
    gCalls.clear();
    gScript.clear();
    gNextTask = 1;
    gFailPart = 0;
  }
  void TearDown() override {
    for (int c = 0; c < ENEMY_CLASS_NUM; ++c) SetEnemyCreator(static_cast<EnemyClass>(c), saved_[c]);
    SetScriptEnemyCreator(savedScript_);
  }
  TlTask* Create(s16 type, s16 d1 = 0, s16 d2 = 0, s16 extra = 0) {
    return CreateEnemyTask(type, d1, d2, extra, &at_, &rot_, model_);
  }
  KdPoint at_{1, 2, 3, 1};
  KdRotation rot_{0, 100, 0};
  // Serves only as an address to compare. Slot 15 stays clear of the script tasks, which reach
  // slot 6 at most (one enemy and five parts).
  TlMultiModelData* model_ = reinterpret_cast<TlMultiModelData*>(&gTasks[15]);
  EnemyCreator saved_[ENEMY_CLASS_NUM] = {};
  ScriptEnemyCreator savedScript_{};
};

TEST_F(Factory, TypeNumbersReachTheirClassWithItsVariant) {
  struct Case {
    s16 type;
    EnemyClass cls;
    s32 variant;
  };
  const Case cases[] = {
      {203, ENEMY_CLASS_EC204, 1}, {204, ENEMY_CLASS_EC204, 0}, {205, ENEMY_CLASS_EC204, 2},
      {310, ENEMY_CLASS_EC400, 1}, {400, ENEMY_CLASS_EC400, 0}, {105, ENEMY_CLASS_EC105, 0},
      {106, ENEMY_CLASS_EC105, 0}, {100, ENEMY_CLASS_EC100, 0},
  };
  for (const Case& c : cases) {
    gCalls.clear();
    EXPECT_EQ(Create(c.type, 4, 5, 6), Fake(0)) << c.type;
    // Must stop the test on failure, since gCalls[0] is read next.
    ASSERT_EQ(gCalls.size(), 1u) << c.type;
    const Call& call = gCalls[0];
    EXPECT_EQ(call.cls, c.cls) << c.type;
    EXPECT_EQ(call.args.variant, c.variant) << c.type;
    EXPECT_EQ(call.args.digit1, 4);
    EXPECT_EQ(call.args.digit2, 5);
    EXPECT_EQ(call.args.extra, 6);
    // Compares addresses: the creator must receive the caller's own pointers, not copies.
    EXPECT_EQ(call.args.position, &at_);
    EXPECT_EQ(call.args.rotation, &rot_);
    EXPECT_EQ(call.args.model, model_);
  }
}

TEST_F(Factory, UnknownNumbersAndEmptyEntriesMakeNothing) {
  for (s16 type : {0, 108, 226, 390, 999, -100, 101, 480}) {
    EXPECT_EQ(Create(type), nullptr) << type;
  }
  EXPECT_TRUE(gCalls.empty());
  EXPECT_TRUE(gScript.empty());
  // The table holds 51 numbers.
  int known = 0;
  // Adds 1 for each number from -1 to 999 that has an entry, so adding or removing a type in that
  // range changes the total below.
  for (int t = -1; t < 1000; ++t) known += FindEnemyType(t) != nullptr;
  EXPECT_EQ(known, 51);
}

TEST_F(Factory, ScriptDrivenTypesSetUpTheirEngine) {
  struct Case {
    s16 type;
    s32 engineId;
    const char* name;
    s32 resource;
    bool gauge;
  };
  const Case cases[] = {{215, 0, "215", 3, false}, {320, 0, "320", 4, true}, {350, 3, "350_Main", 5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gScript.clear();
    // Restarting the slots makes the enemy of every case Fake(1), which the checks below rely on.
    gNextTask = 1;
    EXPECT_EQ(Create(c.type, 1, 2, 9), Fake(1));
    ASSERT_GE(gScript.size(), 2u);
    const ScriptCall& e = gScript[0];
    EXPECT_EQ(e.what, "enemy");
    EXPECT_EQ(e.args.parentEngineId, 0);
    EXPECT_EQ(e.args.node, 0);
    EXPECT_EQ(e.args.engineId, c.engineId);
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.args.resource, c.resource);
    EXPECT_EQ(e.args.model, model_);
    EXPECT_EQ(e.args.parentEngine, nullptr);
    EXPECT_EQ(e.args.value1, 1);
    EXPECT_EQ(e.args.value2, 2);
    EXPECT_EQ(e.args.value3, 9);
    EXPECT_EQ(gScript[1].what, "pos");
    EXPECT_EQ(gScript[1].task, 1);
    EXPECT_EQ(gScript[1].at.y, 2.0f);
    // The size test comes first so that gScript[2] is read only when it exists. Type 350 records
    // its parts after this entry.
    const bool gauge = gScript.size() > 2 && gScript[2].what == "gauge" && gScript[2].task == 1;
    EXPECT_EQ(gauge, c.gauge);
  }
}

TEST_F(Factory, ThreeHeadedBossAddsFivePartsAtTheirPlaces) {
  struct Part {
    s32 engineId;
    const char* name;
    s32 resource;
    KdPoint at;
  };
  const Part parts[] = {
      {4, "353_Body", 6, {0, 0, 0, 1}},     {5, "351U", 7, {-29, 43, 35.5f, 1}}, {6, "351L", 8, {-27, 27, 30, 1}},
      {7, "352U", 9, {29, 43, 35.5f, 1}}, {8, "352L", 10, {27, 27, 30, 1}},
  };
  ASSERT_EQ(Create(350), Fake(1));
  // enemy, its position, the gauge, then each part and its position.
  ASSERT_EQ(gScript.size(), 3u + 2 * 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(parts[i].name);
    // Entries 0 to 2 belong to the enemy, then each part takes two: for i = 2 the part is entry 7
    // and its position entry 8.
    const ScriptCall& p = gScript[3 + 2 * i];
    const ScriptCall& pos = gScript[4 + 2 * i];
    EXPECT_EQ(p.what, "part");
    EXPECT_EQ(p.args.parentEngineId, 3);
    EXPECT_EQ(p.args.node, 0);
    EXPECT_EQ(p.args.engineId, parts[i].engineId);
    EXPECT_EQ(p.name, parts[i].name);
    EXPECT_EQ(p.args.resource, parts[i].resource);
    EXPECT_EQ(p.args.parentEngine, static_cast<void*>(Fake(1)));
    // OwnerId applied to the enemy in slot 1: 7000 + 1.
    EXPECT_EQ(p.args.objectId, 7001u);
    EXPECT_EQ(pos.what, "pos");
    // The position must go to the part just made, not to the enemy or to another part.
    EXPECT_EQ(pos.task, p.task);
    EXPECT_EQ(pos.at.x, parts[i].at.x);
    EXPECT_EQ(pos.at.y, parts[i].at.y);
    EXPECT_EQ(pos.at.z, parts[i].at.z);
  }
}

TEST_F(Factory, APartThatCannotBeMadeIsSkippedAndTheNextIsStillMade) {
  // Engine id 6 is 351L, the third of the five parts, so parts exist both before and after the
  // failure.
  gFailPart = 6;
  ASSERT_EQ(Create(350), Fake(1));
  std::vector<std::string> names;
  for (const ScriptCall& c : gScript) {
    if (c.what == "part") names.push_back(c.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"353_Body", "351U", "352U", "352L"}));
  // Three entries for the enemy plus two for each of the four parts made: 11.
  EXPECT_EQ(gScript.size(), 3u + 2 * 4);  // no position for the missing part
}

TEST_F(Factory, ScriptTypesWithoutTheEngineMakeNothing) {
  // Replaces the recording functions from SetUp with a default-constructed set. TearDown restores
  // the saved one.
  SetScriptEnemyCreator(ScriptEnemyCreator{});
  EXPECT_EQ(Create(215), nullptr);
  EXPECT_EQ(Create(350), nullptr);
}

}  // namespace
