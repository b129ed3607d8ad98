// Action-script compiler and resource cache: record splitting, labels, argument checks, failed
// compiles and their reports, and the cache's bounds.
#include <cstring>
#include <string>
#include <vector>

#include "ea_script_fixture.h"

namespace {

// One record in readable form: the wait before the command, the command number without the opcode
// base, and the arguments that follow it.
struct ExpectedCommand {
  f32 wait;
  s32 n;
  std::vector<f32> args;
};

// The bullet's script as its listing reads.
const ExpectedCommand kBlt320A[] = {
    {0, EA_COM_LAB, {4}},
    {0, EA_COM_SNEFC_RAD, {12}},
    {0, EA_COM_COL_HIT_LAB, {20, 20}},
    {0, EA_COM_COL_ATK_SET, {2, 0, 0, 1}},
    {0, EA_COM_COL_POSCHK_FLG, {0, 1}},
    {0, EA_COM_GREFC_ON, {0, 0, 0, -1, 0, 0, 0, 0, 1320301}},
    {0, EA_COM_HALT, {}},
    {0, EA_COM_LAB, {20}},
    {0, EA_COM_SPEED, {0}},
    {0, EA_COM_SNEFC_ON, {5, 0, 0, -1, 450}},
    {1, EA_COM_GREFC_ON, {1, 0, 0, -1, 0, 0, 0, 0, 1320302}},
    {0, EA_COM_COL_ATK_FLG, {2, 0}},
    {0, EA_COM_GREFC_OFF, {0}},
    {120, EA_COM_NOP, {0}},
    {0, EA_COM_TASK_KILL, {}},
    {0, EA_COM_HALT, {}},
    {0, EA_COM_END, {}},
};

TEST_F(EaScriptTest, BulletScriptCompilesToItsListingInPlace) {
  // Compiling fills seq with pointers into the script itself and copies no floats, so the script
  // has to outlive the compiled data.
  StEaAiSeqData seq;
  ASSERT_EQ(EaMa1ActAi_CompileAlloc(&seq, TbEaAiSeqBinSrc_Blt320A), 1);
  ASSERT_EQ(seq.count, 17);
  EXPECT_EQ(seq.highest_label, 20);
  // The table leads from a label to the index of its LAB command. Label 4 opens the script at 0,
  // label 20 is the eighth command at index 7, and the other entries must stay undefined.
  for (int l = 0; l < EA_LABEL_COUNT; ++l) {
    const u16 expected = l == 4 ? 0 : l == 20 ? 7 : EA_LABEL_UNDEFINED;
    EXPECT_EQ(seq.labels[l], expected) << "label " << l;
  }
  const f32* begin = TbEaAiSeqBinSrc_Blt320A;
  for (int i = 0; i < 17; ++i) {
    const StEaAiSeqCom& c = seq.commands[i];
    const ExpectedCommand& e = kBlt320A[i];
    ASSERT_GE(c.record, begin);
    // The script is 73 floats long: 17 records of a wait and an opcode make 34, and their
    // arguments add 39.
    ASSERT_LT(c.record, begin + 73);
    // A record holds its wait at 0, its opcode at 1 and its arguments from 2 on.
    EXPECT_EQ(c.record[0], e.wait) << "command " << i;
    EXPECT_EQ(EaActCommandOf(c.record[1]), e.n) << "command " << i;
    // An ASSERT because the loop below reads as many floats from the record as the listing has
    // arguments.
    ASSERT_EQ(c.arg_count, static_cast<s32>(e.args.size())) << "command " << i;
    for (std::size_t a = 0; a < e.args.size(); ++a) EXPECT_EQ(c.record[2 + a], e.args[a]) << "command " << i;
  }
  // The END record is the script's last two floats.
  EXPECT_EQ(seq.commands[16].record, begin + 71);
  EaMa1ActAi_CompileFree(&seq);
  // Freeing also resets the pointer, so a released sequence can be told from a live one.
  EXPECT_EQ(seq.commands, nullptr);
  EXPECT_EQ(HeapUse(), 0u);
}

// Record splitting on small scripts: each case gives the commands' numbers and argument counts.
struct SplitCase {
  const char* name;
  std::vector<f32> script;
  // Compared with EaActCommandOf, so these are command numbers and not the raw floats around
  // 2000000.
  std::vector<s32> commands;
  std::vector<s32> arg_counts;
  // Stays at -1 for a script without labels, since 0 is a valid label.
  s32 highest_label;
};

TEST_F(EaScriptTest, RecordsAreSplitAtOpcodes) {
  // The float just before an opcode is that record's wait and not an argument of the one before.
  // In {0, 2000005, 120, 0, 2000019} the 120 belongs to NOP and the second 0 is END's wait.
  // Opcodes are rounded to the nearest whole number here, so 2000000.4 is still an argument while
  // 2000000.5 is LAB.
  const SplitCase cases[] = {
      {"END alone", {0, 2000019}, {EA_COM_END}, {0}, -1},
      {"2000001.4 is LAB", {0, 2000001.4f, 5, 0, 2000019}, {EA_COM_LAB, EA_COM_END}, {1, 0}, 5},
      {"2000000.4 is an argument", {0, 2000005, 2000000.4f, 0, 2000019}, {EA_COM_NOP, EA_COM_END}, {1, 0}, -1},
      {"2000000.5 rounds to LAB", {0, 2000005, 0, 2000000.5f, 7, 0, 2000019}, {EA_COM_NOP, EA_COM_LAB, EA_COM_END}, {0, 1, 0}, 7},
      {"a wait straight after the opcode is no argument", {0, 2000004, 7, 2000019}, {EA_COM_HALT, EA_COM_END}, {0, 0}, -1},
      {"120 before a wait 0 is an argument", {0, 2000005, 120, 0, 2000019}, {EA_COM_NOP, EA_COM_END}, {1, 0}, -1},
      {"label 0 passes", {0, 2000001, 0, 0, 2000019}, {EA_COM_LAB, EA_COM_END}, {1, 0}, 0},
      {"opcode 2000101 is accepted", {0, 2000101, 1, 2, 0, 2000019}, {EA_COMMAND_MAX, EA_COM_END}, {2, 0}, -1},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    StEaAiSeqData seq;
    ASSERT_EQ(EaMa1ActAi_CompileAlloc(&seq, c.script.data()), 1) << complie_body.Failure();
    // The size must match before the loop, which indexes the expected lists by the compiled count.
    ASSERT_EQ(seq.count, static_cast<s32>(c.commands.size()));
    for (s32 i = 0; i < seq.count; ++i) {
      EXPECT_EQ(EaActCommandOf(seq.commands[i].record[1]), c.commands[i]);
      EXPECT_EQ(seq.commands[i].arg_count, c.arg_counts[i]);
    }
    EXPECT_EQ(seq.highest_label, c.highest_label);
    EaMa1ActAi_CompileFree(&seq);
  }
}

TEST_F(EaScriptTest, TheLargestScriptHas4096Records) {
  ScriptBuilder s;
  // END takes one of the 4096 places, which leaves 4095 for NOP.
  for (int i = 0; i < EA_MAX_COMMANDS - 1; ++i) s.R(0, EA_COM_NOP);
  s.End();
  StEaAiSeqData seq;
  ASSERT_EQ(EaMa1ActAi_CompileAlloc(&seq, s.data()), 1) << complie_body.Failure();
  EXPECT_EQ(seq.count, EA_MAX_COMMANDS);
  // One entry more than the count, the last one empty.
  EXPECT_EQ(seq.commands[EA_MAX_COMMANDS].record, nullptr);
  EaMa1ActAi_CompileFree(&seq);
}

// n counts the closing END too, so 4097 gives 4096 NOPs and one END, a single record over the
// limit.
ScriptBuilder RecordsOfNop(int n) {
  ScriptBuilder s;
  for (int i = 0; i < n - 1; ++i) s.R(0, EA_COM_NOP);
  return s.End();
}

// Scripts the compiler must refuse, each reported once by name and kept with no commands.
struct RefusedCase {
  const char* name;
  std::vector<f32> script;
  const char* reason;  // part of the report
};

// The script of the records given, closed by END.
std::vector<f32> Closed(ScriptBuilder s) { return s.End().f; }

TEST_F(EaScriptTest, RefusedScriptsAreReportedOnceAndKeptEmpty) {
  // The start of a script is judged more strictly than the rest: 2000000.9 is cut down to 2000000
  // and refused there, though it would round up to LAB further in. The argument cases sit just
  // outside what passes elsewhere, such as 15 and 17 for SHOT_TASK, which takes 16.
  const RefusedCase cases[] = {
      {"first float no opcode", {0, 5, 0, 2000019}, "no opcode at its start"},
      {"opcode truncating below the range", {0, 2000000.9f, 0, 2000019}, "no opcode at its start"},
      {"4,097 records", RecordsOfNop(EA_MAX_COMMANDS + 1).f, "more than 4096 commands"},
      {"label 512", Closed(ScriptBuilder().R(0, EA_COM_LAB, {512})), "label 512 out of range"},
      {"label -3", Closed(ScriptBuilder().R(0, EA_COM_LAB, {-3})), "label -3 out of range"},
      {"duplicate label", Closed(ScriptBuilder().R(0, EA_COM_LAB, {6}).R(0, EA_COM_LAB, {6})), "label 6 defined twice"},
      {"SHOT_TASK with 15 arguments",
       Closed(ScriptBuilder().R(0, EA_COM_SHOT_TASK, {0, 0, 0, 14, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0})),
       "SHOT_TASK with 15 arguments"},
      {"SHOT_TASK with 17 arguments",
       Closed(ScriptBuilder().R(0, EA_COM_SHOT_TASK, {0, 0, 0, 14, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2})),
       "SHOT_TASK with 17 arguments"},
      {"LAB without its label", Closed(ScriptBuilder().R(0, EA_COM_LAB)), "LAB with 0 arguments"},
      {"RCALL without labels", Closed(ScriptBuilder().R(0, EA_COM_RCALL)), "RCALL with 0 arguments"},
      {"TBND_SET with 4", Closed(ScriptBuilder().R(0, EA_COM_TBND_SET, {1, 0, 0, 0})), "TBND_SET with 4 arguments"},
      {"GREFC_ON with 8", Closed(ScriptBuilder().R(0, EA_COM_GREFC_ON, {0, 0, 0, -1, 0, 0, 0, 0})),
       "GREFC_ON with 8 arguments"},
      {"COL_ATK_SET with 3", Closed(ScriptBuilder().R(0, EA_COM_COL_ATK_SET, {2, 0, 0})), "COL_ATK_SET with 3 arguments"},
      {"SNEFC_ON with 4", Closed(ScriptBuilder().R(0, EA_COM_SNEFC_ON, {5, 0, 0, -1})), "SNEFC_ON with 4 arguments"},
      {"LOCKON_POS with 3", Closed(ScriptBuilder().R(0, EA_COM_LOCKON_POS, {1, 0, 0})), "LOCKON_POS with 3 arguments"},
      {"NODE_ACT with 5", Closed(ScriptBuilder().R(0, EA_COM_NODE_ACT, {0, 1, 1, 4, 5})), "NODE_ACT with 5 arguments"},
      {"ADX_ENEMY_ON mode 1 with one voice", Closed(ScriptBuilder().R(0, EA_COM_ADX_ENEMY_ON, {1, 1350813})),
       "ADX_ENEMY_ON with 2 arguments"},
      {"PCALL mode 1 with one label", Closed(ScriptBuilder().R(0, EA_COM_PCALL, {1, 200})), "PCALL with 2 arguments"},
      {"RWAIT with a negative bound", Closed(ScriptBuilder().R(0, EA_COM_RWAIT, {-5})),
       "command 0: RWAIT with the negative bound -5"},
      {"a bad record after a good one", Closed(ScriptBuilder().R(0, EA_COM_LAB, {4}).R(0, EA_COM_HALT, {1})),
       "command 1: HALT with 1 arguments"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so that the count of one report below covers this script alone.
    Printed().clear();
    // The list stores the address of this local, so it is good for this pass of the loop only. The
    // record has to be compiled, checked and freed before the pass ends.
    const StEaRscGenInf desc = {EA_RSC_KIND_OBJECT, TbEaColli_Blt320B, c.script.data()};
    TbEaRscGenList[3] = &desc;
    StEaActRsc* rsc = EaMa1ActRsc_CompileAlloc(3);
    // A refused script still yields a record. Its kind and collision list are kept, and the
    // sequence is left without commands.
    ASSERT_NE(rsc, nullptr);
    EXPECT_EQ(Occurrences(Printed(), "action script 3 not compiled"), 1) << Printed();
    EXPECT_NE(Printed().find(c.reason), std::string::npos) << Printed();
    EXPECT_EQ(rsc->kind, EA_RSC_KIND_OBJECT);
    EXPECT_EQ(rsc->colli, TbEaColli_Blt320B);
    EXPECT_EQ(rsc->seq.count, 0);
    EXPECT_EQ(rsc->seq.commands, nullptr);
    EXPECT_EQ(rsc->seq.highest_label, -1);
    // The label failures leave nothing behind here either, unlike a direct compile, which keeps
    // the labels found before the failure until it is freed.
    for (u16 l : rsc->seq.labels) ASSERT_EQ(l, EA_LABEL_UNDEFINED);
    // Asked again for the next object: the same record, no second compile or report.
    EXPECT_EQ(EaMa1ActRsc_CompileAlloc(3), rsc);
    EXPECT_EQ(Occurrences(Printed(), "not compiled"), 1);
    EaMa1ActRsc_CompileFree(3);
    EXPECT_EQ(TbEaMa1ActRscAdr[3], nullptr);
    // Nothing allocated for the failed compile may stay on the heap once the slot is freed.
    EXPECT_EQ(HeapUse(), 0u);
  }
}

// Some commands take a number of arguments that depends on the first one. PCALL passes with {5}
// alone, but in mode 1 it needs two labels, as in {1, 200, 210}. Keep these cases in step with the
// refused ones above.
TEST_F(EaScriptTest, AnInBoundsArgumentCountPassesEveryCheck) {
  // The largest forms of the checked commands.
  const std::vector<f32> script = Closed(ScriptBuilder()
                                              .R(0, EA_COM_SHOT_TASK, {0, 0, 0, 14, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})
                                              .R(0, EA_COM_GREFC_ON, {0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0})
                                              .R(0, EA_COM_NODE_ACT, {0, 1, 1, 4})
                                              .R(0, EA_COM_NODE_ACT, {0, 1, 0})
                                              .R(0, EA_COM_ADX_ENEMY_ON, {4})
                                              .R(0, EA_COM_ADX_ENEMY_ON, {2, 1, 2, 3})
                                              .R(0, EA_COM_PCALL, {1, 200, 210})
                                              .R(0, EA_COM_PCALL, {5})
                                              .R(0, EA_COM_MOT_DFLT)
                                              .R(0, EA_COM_NOP, {1, 2, 3, 4, 5, 6}));
  StEaAiSeqData seq;
  EXPECT_EQ(EaMa1ActAi_CompileAlloc(&seq, script.data()), 1) << complie_body.Failure();
  // Ten commands and the closing END.
  EXPECT_EQ(seq.count, 11);
  EaMa1ActAi_CompileFree(&seq);
}

TEST_F(EaScriptTest, ALabelFailureKeepsTheLabelsFoundSoFar) {
  const std::vector<f32> script =
      Closed(ScriptBuilder().R(0, EA_COM_LAB, {4}).R(0, EA_COM_LAB, {9}).R(0, EA_COM_LAB, {4}).R(0, EA_COM_LAB, {30}));
  StEaAiSeqData seq;
  // The third record repeats label 4 and ends the pass. Labels 4 and 9 are already entered at 0
  // and 1, while label 30 in the fourth record is not reached, so the highest stays 9.
  EXPECT_EQ(EaMa1ActAi_CompileAlloc(&seq, script.data()), 0);
  EXPECT_EQ(seq.labels[4], 0);
  EXPECT_EQ(seq.labels[9], 1);
  EXPECT_EQ(seq.labels[30], EA_LABEL_UNDEFINED);
  EXPECT_EQ(seq.highest_label, 9);
  EaMa1ActAi_CompileFree(&seq);
  // Freeing is valid after a failed compile as well, and null is accepted too.
  EXPECT_EQ(seq.count, 0);
  EaMa1ActAi_CompileFree(nullptr);
}

TEST_F(EaScriptTest, AResourceIsCompiledOnceAndShared) {
  // HeapGets counts the allocations made and HeapUse what is still held, so the first shows work
  // being repeated and the second shows leaks.
  const u32 before = HeapGets();
  StEaActRsc* rsc = EaMa1ActRsc_CompileAlloc(14);
  ASSERT_NE(rsc, nullptr);
  EXPECT_EQ(TbEaMa1ActRscAdr[14], rsc);
  EXPECT_EQ(rsc->kind, EA_RSC_KIND_OBJECT);
  EXPECT_EQ(rsc->colli, TbEaColli_Blt320A);
  EXPECT_EQ(rsc->seq.count, 17);
  const u32 after_first = HeapGets();
  EXPECT_EQ(after_first - before, 2u);  // the record and its command array
  // The second request is answered from the cache slot, with the same pointer and no new
  // allocation.
  EXPECT_EQ(EaMa1ActRsc_CompileAlloc(14), rsc);
  EXPECT_EQ(HeapGets(), after_first);
  EXPECT_TRUE(Printed().empty()) << Printed();
  // The resource was asked for twice, yet one exit call releases it: requests are not counted. A
  // pointer handed out earlier is no longer valid after this.
  EaMa1ActRsc_Exit();
  EXPECT_EQ(TbEaMa1ActRscAdr[14], nullptr);
  EXPECT_EQ(HeapUse(), 0u);
  // Freeing an empty slot or a number out of range does nothing.
  EaMa1ActRsc_CompileFree(14);
  EaMa1ActRsc_CompileFree(-1);
  EaMa1ActRsc_CompileFree(20);
}

TEST_F(EaScriptTest, EmptyAndOutOfRangeNumbersAnswerNull) {
  // Something in the words next to the cache's ends must not be read as a slot.
  for (int n : {0, 1, 2, 13, 20, 21, -1, -2, 1000}) {
    // Covers slots without a descriptor as well as numbers below and above the list, which all get
    // the same null.
    EXPECT_EQ(EaMa1ActRsc_CompileAlloc(n), nullptr) << "resource " << n;
  }
  // Entry 20 holds the end marker, which is not null, so a lookup that ran one too far would take
  // it for a descriptor.
  EXPECT_EQ(TbEaRscGenList[20], EaRscListEnd());
  // No record was allocated for these numbers, not even for a moment.
  EXPECT_EQ(HeapGets(), 0u);
}

TEST_F(EaScriptTest, ANumberWithADescriptorButNoScriptIsReported) {
  // A descriptor without a script differs from an empty slot: the caller gets a record with no
  // commands and one report, where the empty slot gives null and prints nothing.
  const StEaRscGenInf desc = {EA_RSC_KIND_ENEMY, nullptr, nullptr};
  TbEaRscGenList[5] = &desc;
  StEaActRsc* rsc = EaMa1ActRsc_CompileAlloc(5);
  ASSERT_NE(rsc, nullptr);
  EXPECT_EQ(rsc->seq.count, 0);
  EXPECT_EQ(Occurrences(Printed(), "action script 5 not compiled: no script."), 1) << Printed();
}

// The collision node lists, read as the owner reads them: up to the negative terminator.
struct ColliCase {
  const char* name;
  const StEaColliInf* list;
  std::vector<std::vector<u32>> entries;  // index, kind, slot
};

TEST(EaCollisionLists, ListTheirPartsUpToTheTerminator) {
  // The indexes are those of the enemy's collision volumes. The boss 350 test builds its package
  // to match, with kind 9 on its hit shape, 8 on attacks and 7 on bodies, so a change here must be
  // made there too.
  const ColliCase cases[] = {
      {"215", TbEaColli_215, {{4, 8, 0}, {5, 9, 5}, {6, 7, 8}}},
      {"320", TbEaColli_320, {{4, 8, 0}, {5, 8, 1}, {6, 9, 5}, {7, 7, 8}}},
      {"350", TbEaColli_350, {{4, 9, 5}, {22, 7, 8}}},
      {"353", TbEaColli_353, {{5, 7, 8}}},
      {"351", TbEaColli_351, {{6, 8, 0}, {7, 8, 1}, {8, 7, 8}}},
      {"352", TbEaColli_352, {{9, 8, 0}, {10, 8, 1}, {11, 7, 8}}},
      {"355", TbEaColli_355, {}},
      {"321", TbEaColli_321, {{10, 9, 5}}},
      {"Blt320A", TbEaColli_Blt320A, {{8, 8, 2}}},
      {"Blt320B", TbEaColli_Blt320B, {{9, 8, 0}}},
      {"Blt350A", TbEaColli_Blt350A, {{18, 8, 0}}},
      {"Blt350B", TbEaColli_Blt350B, {{19, 8, 0}}},
      {"Blt350C", TbEaColli_Blt350C, {{12, 8, 0}}},
      {"Blt350D", TbEaColli_Blt350D, {{21, 8, 0}}},
  };
  for (const ColliCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t i = 0;
    // i lives on after the loop because it then points at the terminator, which is checked as
    // well.
    for (; c.list[i].index >= 0; ++i) {
      // A list longer than expected stops here, before entries is read past its end. One that is
      // too short is caught by the count after the loop.
      ASSERT_LT(i, c.entries.size());
      EXPECT_EQ(static_cast<u32>(c.list[i].index), c.entries[i][0]);
      EXPECT_EQ(c.list[i].kind, c.entries[i][1]);
      EXPECT_EQ(c.list[i].slot, c.entries[i][2]);
      // The three padding bytes must be zero too, so the whole entry is fixed and not just its
      // named values.
      const u8 zero[3] = {};
      EXPECT_EQ(std::memcmp(c.list[i].pad, zero, 3), 0);
    }
    EXPECT_EQ(i, c.entries.size());
    // List 355 consists of this terminator alone, so for it the loop does not run and these checks
    // are the whole test.
    EXPECT_EQ(c.list[i].index, -1);
    EXPECT_EQ(c.list[i].kind, 0u);
  }
}

}  // namespace
