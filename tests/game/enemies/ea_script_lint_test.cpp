// The scripts built into the program, read as data: each compiles, starts with its set-up section,
// defines every label it or the system modes jump to, uses only the commands its object needs,
// and keeps every wait and argument clear of the opcode range.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "ea_script_fixture.h"

namespace {

using Commands = std::set<s32>;

// Commands of the sequencer every script may use.
const Commands kFlow{EA_COM_LAB, EA_COM_HALT, EA_COM_END};

// The base set is taken by value, so the named constant passed in stays unchanged. A command
// already in the set is simply kept once.
Commands Plus(Commands base, std::initializer_list<s32> more) {
  base.insert(more.begin(), more.end());
  return base;
}

// Works on a copy as well, and erasing a command that is not in the set does nothing.
Commands Minus(Commands base, std::initializer_list<s32> less) {
  for (s32 n : less) base.erase(n);
  return base;
}

// What the three enemy scripts all use.
const Commands kEnemy =
    Plus(kFlow, {EA_COM_JMP,         EA_COM_NOP,          EA_COM_CALL,         EA_COM_RET,
                 EA_COM_RCALL,       EA_COM_COL_ATK_SET,  EA_COM_COL_POSCHK_FLG, EA_COM_DAMAGE_FLG,
                 EA_COM_DRAW_FLG,    EA_COM_GRAVITY_FLG,  EA_COM_GREFC_ON,     EA_COM_HIT_FLG,
                 EA_COM_ITEM_SHOT,   EA_COM_KNOCK_FLY_FLG, EA_COM_LOCKON_FLG,  EA_COM_LOCKON_POS,
                 EA_COM_MATERIAL,    EA_COM_MOT_DFLT,     EA_COM_MOT_END_WAIT, EA_COM_MOT_LINK_FLG,
                 EA_COM_MOT_START,   EA_COM_PCALL,        EA_COM_SNEFC_ON,     EA_COM_TASK_KILL,
                 EA_COM_TGT_ON,      EA_COM_TO_OFF_TRN_CRNT});
// These sets are built from kEnemy and kFlow when the program starts. Constants of one source file
// are initialised in the order they are written, so each set must stay below the ones it is made
// from.
const Commands kAllowed215 =
    Plus(kEnemy, {EA_COM_RWAIT, EA_COM_RJMP, EA_COM_ADDVEC_MODE, EA_COM_ADDVEC_PARA, EA_COM_DFURIKO, EA_COM_SPEED,
                  EA_COM_TGT_OFF, EA_COM_TO_REVERSE_FLG, EA_COM_TO_ROLL_FLG, EA_COM_TO_ROLL_RAD_CRNT});
const Commands kAllowed320 =
    Plus(kEnemy, {EA_COM_ADX_ENEMY_ON, EA_COM_BUSCHG, EA_COM_CAM_MAGNI, EA_COM_COL_ATK_FLG, EA_COM_SHOT_DEG_MAX,
                  EA_COM_SHOT_TASK, EA_COM_SNEFC_RAD, EA_COM_TBND_CLR, EA_COM_TBND_SCALL, EA_COM_TBND_SET,
                  EA_COM_TGT_DIR_MODE});
// Derived from the 320 set: a command newly allowed there is allowed here too, unless it is added
// to the list taken away.
const Commands kAllowed350 = Plus(Minus(kAllowed320, {EA_COM_ADX_ENEMY_ON, EA_COM_SHOT_DEG_MAX}), {EA_COM_NODE_ACT});

// Shared by the four cases 351U, 351L, 352U and 352L, so a command added here is allowed in all of
// them.
const Commands kArm = Plus(kFlow, {EA_COM_COL_ATK_MODE, EA_COM_COL_ATK_SET, EA_COM_COL_POSCHK_FLG, EA_COM_DRAW_FLG,
                                   EA_COM_HIT_FLG, EA_COM_MDL_SET, EA_COM_MOT_DFLT, EA_COM_MOT_FRAME_LINK_FLG,
                                   EA_COM_MOT_START});
// The commands of the one full listing, bullet A of boss 320.
const Commands kBulletA =
    Plus(kFlow, {EA_COM_SNEFC_RAD, EA_COM_COL_HIT_LAB, EA_COM_COL_ATK_SET, EA_COM_COL_POSCHK_FLG, EA_COM_GREFC_ON,
                 EA_COM_SPEED, EA_COM_SNEFC_ON, EA_COM_COL_ATK_FLG, EA_COM_GREFC_OFF, EA_COM_NOP, EA_COM_TASK_KILL});

// What one script is held to. The resource number indexes TbEaRscGenList, and a command outside
// the allowed set fails the test even if it compiles.
struct LintCase {
  const char* name;
  int rsc;
  s32 kind;
  Commands allowed;
  std::set<s32> entries;  // labels the system modes and default values need
};

// The table is built on the first call and then kept, so both tests that walk it see the same
// cases. A script added to the resource table needs a row here and its number in the set that
// EveryResourceInUseHasItsScript expects.
const std::vector<LintCase>& Cases() {
  static const std::vector<LintCase> cases = {
      {"215", 3, EA_RSC_KIND_ENEMY, kAllowed215,
       {4, 6, 9, 14, 15, 16, 17, 18, 19}},
      {"320", 4, EA_RSC_KIND_ENEMY, kAllowed320, {4, 6, 8, 14, 15, 16, 17, 18, 19}},
      {"321", 12, EA_RSC_KIND_OBJECT,
       Plus(kFlow, {EA_COM_COL_POSCHK_FLG, EA_COM_DAMAGE_MODE, EA_COM_DRAW_FLG, EA_COM_HIT_FLG, EA_COM_MDL_SET,
                    EA_COM_MOT_WATCH}),
       {4}},
      {"Blt320A", 14, EA_RSC_KIND_OBJECT, kBulletA, {4}},
      {"Blt320B", 15, EA_RSC_KIND_OBJECT, Plus(kFlow, {EA_COM_COL_ATK_SET, EA_COM_COL_POSCHK_FLG, EA_COM_SNEFC_RAD}),
       {4}},
      {"350", 5, EA_RSC_KIND_ENEMY, kAllowed350, {4, 6, 7, 14, 15, 16, 17, 18, 19}},
      {"353", 6, EA_RSC_KIND_OBJECT,
       Plus(kFlow, {EA_COM_COL_POSCHK_FLG, EA_COM_DRAW_FLG, EA_COM_HIT_FLG, EA_COM_MDL_SET, EA_COM_MOT_DFLT,
                    EA_COM_MOT_LINK_FLG, EA_COM_MOT_START, EA_COM_NODE_ACT}),
       {4}},
      {"351U", 7, EA_RSC_KIND_OBJECT, kArm, {4}},
      {"351L", 8, EA_RSC_KIND_OBJECT, kArm, {4}},
      {"352U", 9, EA_RSC_KIND_OBJECT, kArm, {4}},
      {"352L", 10, EA_RSC_KIND_OBJECT, kArm, {4}},
      {"355", 11, EA_RSC_KIND_OBJECT,
       Plus(kFlow, {EA_COM_COL_POSCHK_FLG, EA_COM_DRAW_FLG, EA_COM_GREFC_ON, EA_COM_HIT_FLG, EA_COM_MDL_SET,
                    EA_COM_MOT_DFLT, EA_COM_MOT_FRAME_LINK_FLG, EA_COM_MOT_START}),
       {4}},
      {"Blt350A", 16, EA_RSC_KIND_OBJECT, Plus(kFlow, {EA_COM_COL_ATK_SET}), {4}},
      {"Blt350B", 17, EA_RSC_KIND_OBJECT, Plus(kFlow, {EA_COM_COL_ATK_SET}), {4}},
      {"Blt350C", 18, EA_RSC_KIND_OBJECT, Minus(kBulletA, {EA_COM_COL_POSCHK_FLG}), {4}},
      {"Blt350D", 19, EA_RSC_KIND_OBJECT,
       Plus(kFlow, {EA_COM_COL_ATK_SET, EA_COM_GREFC_ON, EA_COM_SNEFC_ON, EA_COM_SNEFC_RAD}), {4}},
  };
  return cases;
}

// Rounds to the nearest integer with halves away from zero, so 2.5 gives 3 and -2.5 gives -3. A
// plain cast would turn an opcode stored a hair below its integer into the one before it.
s32 Round(f32 v) { return static_cast<s32>(v >= 0 ? v + 0.5f : v - 0.5f); }
// Drops the fraction, so 4.9 gives 4; used for labels, modes and voice numbers.
s32 Int(f32 v) { return static_cast<s32>(v); }

// The labels a record sends the script to.
std::vector<s32> Targets(s32 n, const f32* a, s32 argc) {
  std::vector<s32> t;
  switch (n) {
    case EA_COM_JMP:
    case EA_COM_CALL:
    case EA_COM_RJMP:
    case EA_COM_RCALL:
    case EA_COM_TBND_SCALL:
    case EA_COM_COL_HIT_LAB:
      // Every argument is a label here, so a random jump over three labels yields three targets
      // and each must be defined.
      for (s32 i = 0; i < argc; ++i) t.push_back(Int(a[i]));
      break;
    case EA_COM_PCALL: {
      // The first argument picks the mode and is read without looking at argc, so a PCALL record
      // must carry at least one argument.
      const s32 mode = Int(a[0]);
      // Only in these modes are the remaining arguments taken as labels. For any other mode the
      // list stays empty and the arguments are not checked against the defined labels.
      if (mode == 1 || mode == 2 || mode == 3 || mode == 5 || mode == 6) {
        for (s32 i = 1; i < argc; ++i) t.push_back(Int(a[i]));
      }
      break;
    }
    default:
      break;
  }
  return t;
}

class ScriptLint : public EaScriptTest {};

// Compiles each script and checks the result against its row. ASSERT is used where later lines
// would read through a bad pointer or index, and it ends the whole test; EXPECT lets the remaining
// checks and scripts run.
TEST_F(ScriptLint, EveryScriptIsWellFormed) {
  for (const LintCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const StEaRscGenInf* desc = TbEaRscGenList[c.rsc];
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->kind, c.kind);
    StEaAiSeqData seq;
    ASSERT_EQ(EaMa1ActAi_CompileAlloc(&seq, desc->script), 1) << complie_body.Failure();
    // The shortest script that could pass has three records: LAB 4, HALT and END.
    ASSERT_GE(seq.count, 3);
    // A record is laid out as wait, opcode, arguments. Taking EA_OPCODE_BASE off the rounded
    // second float gives the command number, and the arguments start at the third float.
    auto cmd = [&seq](s32 i) { return Round(seq.commands[i].record[1]) - EA_OPCODE_BASE; };
    auto args = [&seq](s32 i) { return seq.commands[i].record + 2; };
    // LAB 4 first; its section ends in HALT before any other label.
    EXPECT_EQ(cmd(0), EA_COM_LAB);
    EXPECT_EQ(Int(args(0)[0]), 4);
    // Walks from the record after LAB 4 to the first HALT or LAB. Meeting a LAB first means that
    // the set-up section would run on into the next one.
    s32 i = 1;
    while (i < seq.count && cmd(i) != EA_COM_HALT && cmd(i) != EA_COM_LAB) ++i;
    EXPECT_LT(i, seq.count);
    // Without a HALT or LAB the walk ends at seq.count, where there is no command to read.
    if (i < seq.count) {
      EXPECT_EQ(cmd(i), EA_COM_HALT);
    }
    EXPECT_EQ(cmd(seq.count - 1), EA_COM_END);
    // Every label sent to is defined.
    std::set<s32> defined;
    // The compiled table is indexed by label number and holds the position of the label's LAB
    // record, or EA_LABEL_UNDEFINED.
    for (s32 l = 0; l < EA_LABEL_COUNT; ++l) {
      if (seq.labels[l] != EA_LABEL_UNDEFINED) defined.insert(l);
    }
    for (s32 k = 0; k < seq.count; ++k) {
      EXPECT_TRUE(c.allowed.count(cmd(k))) << "command " << k << ": " << EaActCommandName(cmd(k));
      for (s32 l : Targets(cmd(k), args(k), seq.commands[k].arg_count)) {
        // Zero is accepted as "no label" for these two commands only; a JMP or CALL to 0 still has
        // to find label 0 defined, and so fails if it is not.
        if (l == 0 && (cmd(k) == EA_COM_PCALL || cmd(k) == EA_COM_COL_HIT_LAB)) continue;  // no jump
        EXPECT_TRUE(defined.count(l)) << "command " << k << " sends to undefined label " << l;
      }
    }
    // These labels are entered from outside the script, so the walk over its own jumps would not
    // miss them.
    for (s32 l : c.entries) EXPECT_TRUE(defined.count(l)) << "entry label " << l;
    // Label 17 runs on into label 18: nothing between them stops or leaves.
    if (defined.count(17)) {
      const s32 from = seq.labels[17];
      const s32 to = seq.labels[18];
      ASSERT_GT(to, from);
      // Starts after the LAB of 17 and stops before the LAB of 18, so neither of the two counts as
      // a break. A third label between them does.
      for (s32 k = from + 1; k < to; ++k) {
        EXPECT_EQ(Commands({EA_COM_HALT, EA_COM_JMP, EA_COM_RET, EA_COM_END, EA_COM_LAB, EA_COM_TASK_KILL}).count(cmd(k)),
                  0u)
            << "command " << k;
      }
    }
    // Only the opcodes round into the opcode range: as many such floats as records.
    s32 in_range = 0;
    // END has no arguments, so its wait and opcode are the last two floats and this points just
    // past the script.
    const f32* end = seq.commands[seq.count - 1].record + 2;
    for (const f32* f = desc->script; f < end; ++f) {
      // Waits and arguments go through the same rounding as opcodes. One that fell in the range
      // would push the count above the number of records.
      const s32 r = Round(*f) - EA_OPCODE_BASE;
      if (r >= EA_COMMAND_MIN && r <= EA_COMMAND_MAX) ++in_range;
    }
    EXPECT_EQ(in_range, seq.count);
    EaMa1ActAi_CompileFree(&seq);
  }
}

// Comparing whole sets catches both a resource without a row and a row for an unexpected resource.
// The numbers left out, 0 to 2 and 13, must have no entry in the table.
TEST_F(ScriptLint, EveryResourceInUseHasItsScript) {
  std::set<int> linted;
  for (const LintCase& c : Cases()) linted.insert(c.rsc);
  EXPECT_EQ(linted, (std::set<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19}));
  for (int n : {0, 1, 2, 13}) EXPECT_EQ(TbEaRscGenList[n], nullptr) << n;
}

TEST_F(ScriptLint, BossVoicesComeFromItsRange) {
  StEaAiSeqData seq;
  ASSERT_EQ(EaMa1ActAi_CompileAlloc(&seq, TbEaRscGenList[4]->script), 1);
  int voices = 0;
  for (s32 k = 0; k < seq.count; ++k) {
    const f32* r = seq.commands[k].record;
    if (Round(r[1]) - EA_OPCODE_BASE != EA_COM_ADX_ENEMY_ON) continue;
    EXPECT_NE(Int(r[2]), 4);
    // Starts at 1 because the first argument, checked above, is not a voice; the voices are read
    // from r[3] on. Their values are small enough for a float to hold exactly.
    for (s32 a = 1; a < seq.commands[k].arg_count; ++a) {
      const s32 v = Int(r[2 + a]);
      if (v == 0) continue;  // plays nothing
      ++voices;
      EXPECT_GE(v, 1010300) << "command " << k;
      EXPECT_LE(v, 1010520) << "command " << k;
    }
  }
  // Guards against an empty pass: with no voice commands found, the range checks above would never
  // run.
  EXPECT_GT(voices, 5);
  EaMa1ActAi_CompileFree(&seq);
}

}  // namespace
