// Action-script sequencer: waits, jumps, calls and their stack, halts, the end, random choices and
// errors, run frame by frame under a test dispatcher standing in for the engine.
#include <climits>
#include <functional>
#include <vector>

#include "ea_script_fixture.h"
#include "game/enemies/actionscript/ea_math.h"
#include "game/enemies/actionscript/ea_sequencer.h"

namespace {

// DRAW_FLG stands for any engine command; its argument marks which record ran.
constexpr s32 kMark = EA_COM_DRAW_FLG;

// The frame counts from 0, the one run by Start. The defaulted comparison lets a whole list of
// marks be checked at once, order included.
struct Mark {
  s32 frame;
  s32 value;
  bool operator==(const Mark&) const = default;
};

// Runs one sequencer as its engine would, once a frame: the wait served, then records executed
// and engine commands dispatched. BUSCHG chooses the command target as the engine does (id 0 the
// own engine, other ids none here); MOT_END_WAIT steps back while the motion has not ended.
class SeqRunner {
 public:
  // The compiled commands point into the script's floats instead of copying them, so the script
  // must outlive the runner. Binding happens whatever the compiler returned; tests check ok before
  // they start.
  explicit SeqRunner(const f32* script) {
    ok = EaMa1ActAi_CompileAlloc(&data, script);
    seq.SeqAdrSet(&data, Owner());
  }
  ~SeqRunner() { EaMa1ActAi_CompileFree(&data); }
  // The address of a static int serves as a distinct, non-null engine pointer. It may only be
  // compared, never read through, and it is the same for every runner.
  static EaMa2ATEngine* Owner() {
    static int engine;
    return reinterpret_cast<EaMa2ATEngine*>(&engine);
  }
  // Runs the first frame at once, so a case with 4 frames has run 5 in all, numbered 0 to 4.
  void Start() {
    seq.SeqStart();
    Frame();
  }
  void Frame() {
    // Records run one after another until one leaves a wait or the sequencer stops, which is why
    // commands with a wait of 0 share a frame.
    if (seq.SeqFrameServ()) {
      while (seq.SeqStepExec()) Dispatch();
    }
    // Counts waiting and stopped frames too, so marks show the real distance between commands.
    ++frame;
  }
  void Dispatch() {
    const s32 arg0 = seq.arg_count > 0 ? KdF32S32(seq.args[0]) : 0;
    if (seq.command == kMark) marks.push_back({frame, arg0});
    if (seq.command == EA_COM_MOT_END_WAIT) {
      motion_checks.push_back(frame);
      // The test is made before the count goes down: starting from 2, the command steps back twice
      // and passes on the third check, at frames 0, 1 and 2. Stepping back leaves a wait of at
      // least one frame; otherwise the loop in Frame would repeat the command without end.
      if (motion_frames_left-- > 0) seq.SeqStepBack();
    }
    // The target belongs to the current stack frame. Frame 0 is bound to id 0, so BUSCHG 0 changes
    // nothing there, while a called frame starts at -1 and gets its engine and sequencer here.
    if (seq.command == EA_COM_BUSCHG && arg0 != seq.frame->target_id) {
      seq.frame->target_id = arg0;
      seq.frame->target_engine = arg0 == 0 ? Owner() : nullptr;
      seq.frame->target_seq = arg0 == 0 ? &seq : nullptr;
    }
  }

  StEaAiSeqData data{};
  int ok = 0;
  // The sequencer holds the address of data, and its frame pointer points into its own stack, so a
  // runner must not be copied or moved.
  EaMa1ActAiSeq seq;
  s32 frame = 0;
  std::vector<Mark> marks;
  std::vector<s32> motion_checks;
  s32 motion_frames_left = 0;
};

// Label k (1 to n-1) calls label k + 1 and returns; label n marks n and returns.
ScriptBuilder NestedCalls(int n) {
  // Builds a chain n calls deep. With 15, label 15 marks, the returns unwind and 99 is marked
  // last; with 16, the call made at label 15 is the 16th and fails, so nothing is marked and the
  // depth stays 15.
  ScriptBuilder s;
  s.R(0, EA_COM_CALL, {1}).R(0, kMark, {99}).R(0, EA_COM_HALT);
  // Runs to n - 1 because the last label marks instead of calling; for n of 1 it adds nothing.
  for (int k = 1; k < n; ++k) {
    s.R(0, EA_COM_LAB, {static_cast<f32>(k)}).R(0, EA_COM_CALL, {static_cast<f32>(k + 1)}).R(0, EA_COM_RET);
  }
  s.R(0, EA_COM_LAB, {static_cast<f32>(n)}).R(0, kMark, {static_cast<f32>(n)}).R(0, EA_COM_RET);
  return s.End();
}

// One script with the state expected after its frames: the marks, whether the sequencer still
// runs, its error and the stack depth.
struct SeqCase {
  const char* name;
  ScriptBuilder script;
  s32 frames;  // after the starting frame
  std::vector<Mark> marks;
  s32 running;
  s32 error_code;
  s32 error_value;
  s32 depth;
  // Runs after the common checks and may drive the runner further, as the cases that start a
  // stopped script again do.
  std::function<void(SeqRunner&)> then = nullptr;
  // How many times MOT_END_WAIT finds the motion still running.
  s32 motion_frames = 0;
};

TEST_F(EaScriptTest, SequencerEdgeCases) {
  // A record's wait is served after its command, not before: a mark with wait 2 at frame 0 puts
  // the next at frame 2. For a CALL the wait is held until the return: with wait 3, the called
  // label marks in frame 0 and the record after the CALL in frame 3.
  const SeqCase cases[] = {
      {"[2][A] [0][B]: B two frames after A", ScriptBuilder().R(2, kMark, {1}).R(0, kMark, {2}).R(0, EA_COM_HALT).End(), 4,
       {{0, 1}, {2, 2}}, 0, 0, 0, 0},
      {"[0][A] [0][B]: the same frame", ScriptBuilder().R(0, kMark, {1}).R(0, kMark, {2}).R(0, EA_COM_HALT).End(), 2,
       {{0, 1}, {0, 2}}, 0, 0, 0, 0},
      {"15 nested calls", NestedCalls(15), 1, {{0, 15}, {0, 99}}, 0, 0, 0, 0},
      {"the 16th call fails", NestedCalls(16), 1, {}, 0, EA_SEQ_ERR_JUMP, 16, 15},
      {"RET at depth 0", ScriptBuilder().R(0, EA_COM_RET).End(), 1, {}, 0, EA_SEQ_ERR_RETURN, 0, 0},
      {"JMP 0", ScriptBuilder().R(0, EA_COM_JMP, {0}).End(), 1, {}, 0, EA_SEQ_ERR_JUMP, 0, 0},
      {"JMP 512", ScriptBuilder().R(0, EA_COM_JMP, {512}).End(), 1, {}, 0, EA_SEQ_ERR_JUMP, 512, 0},
      {"JMP to an undefined label", ScriptBuilder().R(0, EA_COM_JMP, {7}).End(), 1, {}, 0, EA_SEQ_ERR_JUMP, 7, 0},
      {"CALL 0", ScriptBuilder().R(0, EA_COM_CALL, {0}).End(), 1, {}, 0, EA_SEQ_ERR_LABEL, 0, 0},
      {"CALL 512", ScriptBuilder().R(0, EA_COM_CALL, {512}).End(), 1, {}, 0, EA_SEQ_ERR_LABEL, 512, 0},
      {"CALL to an undefined label leaves the pushed frame", ScriptBuilder().R(0, EA_COM_CALL, {9}).End(), 1, {}, 0,
       EA_SEQ_ERR_JUMP, 9, 1},
      {"LAB 0", ScriptBuilder().R(0, EA_COM_LAB, {0}).R(0, kMark, {1}).End(), 1, {}, 0, EA_SEQ_ERR_LABEL, 0, 0},
      {"HALT in a called frame: nothing before BUSCHG 0, a stop after",
       ScriptBuilder()
           .R(0, EA_COM_CALL, {1})
           .R(0, kMark, {9})
           .R(0, EA_COM_HALT)
           .R(0, EA_COM_LAB, {1})
           .R(0, EA_COM_HALT)
           .R(0, kMark, {1})
           .R(0, EA_COM_BUSCHG, {0})
           .R(0, EA_COM_HALT)
           .R(0, kMark, {2})
           .R(0, EA_COM_RET)
           .End(),
       3, {{0, 1}}, 0, 0, 0, 1},
      {"END stays on END and runs again when started", ScriptBuilder().R(0, kMark, {1}).End(), 2, {{0, 1}}, 0, 0, 0, 0,
       [](SeqRunner& r) {
         // The mark is step 0 and END step 1; reaching END does not move the step past it.
         EXPECT_EQ(r.seq.SeqStepGet(), 1);
         // Starting again does not rewind, so END runs once more and no second mark appears.
         r.seq.SeqStart();
         r.Frame();
         EXPECT_EQ(r.seq.SeqCheck(), 0);
         EXPECT_EQ(r.seq.SeqStepGet(), 1);
         EXPECT_EQ(r.marks.size(), 1u);
         EXPECT_EQ(r.seq.error_code, 0);
       }},
      {"RWAIT 1 waits 0", ScriptBuilder().R(0, EA_COM_RWAIT, {1}).R(0, kMark, {1}).R(0, EA_COM_HALT).End(), 1, {{0, 1}}, 0,
       0, 0, 0},
      {"RWAIT 0 waits 0", ScriptBuilder().R(0, EA_COM_RWAIT, {0}).R(0, kMark, {1}).R(0, EA_COM_HALT).End(), 1, {{0, 1}}, 0,
       0, 0, 0},
      {"a second error keeps the first", ScriptBuilder().R(0, EA_COM_RET).R(0, EA_COM_JMP, {0}).End(), 1, {}, 0,
       EA_SEQ_ERR_RETURN, 0, 0,
       [](SeqRunner& r) {
         r.seq.SeqStart();
         r.Frame();  // JMP 0 fails too
         EXPECT_EQ(r.seq.SeqCheck(), 0);
         EXPECT_EQ(r.seq.error_code, EA_SEQ_ERR_RETURN);
         EXPECT_EQ(r.seq.error_value, 0);
       }},
      {"a negative wait counts as 0", ScriptBuilder().R(-5, kMark, {1}).R(0, kMark, {2}).R(0, EA_COM_HALT).End(), 2,
       {{0, 1}, {0, 2}}, 0, 0, 0, 0},
      {"a wait of 3e9 is the largest wait", ScriptBuilder().R(3e9f, kMark, {1}).R(0, kMark, {2}).End(), 0, {{0, 1}}, 1, 0, 0,
       0, [](SeqRunner& r) { EXPECT_EQ(r.seq.SeqWaitChk(), INT_MAX); }},
      {"a CALL's wait counts after the return",
       ScriptBuilder().R(3, EA_COM_CALL, {1}).R(0, kMark, {2}).R(0, EA_COM_HALT).R(0, EA_COM_LAB, {1}).R(0, kMark, {1})
           .R(0, EA_COM_RET).End(),
       5, {{0, 1}, {3, 2}}, 0, 0, 0, 0},
      {"a JMP clears its record's wait",
       ScriptBuilder().R(5, EA_COM_JMP, {1}).R(0, kMark, {9}).R(0, EA_COM_LAB, {1}).R(0, kMark, {1}).R(0, EA_COM_HALT).End(),
       1, {{0, 1}}, 0, 0, 0, 0},
      {"RESET empties the stack and takes the next step for a label",
       ScriptBuilder()
           .R(0, EA_COM_CALL, {1})
           .R(0, EA_COM_HALT)
           .R(0, EA_COM_LAB, {1})
           .R(0, EA_COM_RESET)
           .R(0, EA_COM_LAB, {4})
           .R(0, kMark, {4})
           .R(0, EA_COM_HALT)
           .End(),
       1, {{0, 4}}, 0, 0, 0, 0},
      {"a command stepped back runs again next frame",
       ScriptBuilder().R(0, EA_COM_MOT_END_WAIT).R(0, kMark, {1}).R(0, EA_COM_HALT).End(), 4, {{2, 1}}, 0, 0, 0, 0,
       [](SeqRunner& r) { EXPECT_EQ(r.motion_checks, (std::vector<s32>{0, 1, 2})); }, 2},
      {"a command stepped back with a wait runs again that much later",
       ScriptBuilder().R(3, EA_COM_MOT_END_WAIT).R(0, kMark, {1}).R(0, EA_COM_HALT).End(), 8, {{6, 1}}, 0, 0, 0, 0,
       [](SeqRunner& r) { EXPECT_EQ(r.motion_checks, (std::vector<s32>{0, 3})); }, 1},
  };
  for (const SeqCase& c : cases) {
    SCOPED_TRACE(c.name);
    SeqRunner r(c.script.data());
    ASSERT_EQ(r.ok, 1) << complie_body.Failure();
    // Must be set before Start, which may already dispatch a MOT_END_WAIT.
    r.motion_frames_left = c.motion_frames;
    r.Start();
    // Cases that stop in the starting frame still get further frames, which would show a command
    // that ran after the stop.
    for (s32 i = 0; i < c.frames; ++i) r.Frame();
    EXPECT_EQ(r.marks, c.marks);
    EXPECT_EQ(r.seq.SeqCheck(), c.running);
    EXPECT_EQ(r.seq.error_code, c.error_code);
    EXPECT_EQ(r.seq.error_value, c.error_value);
    EXPECT_EQ(r.seq.stack.depth, c.depth);
    // The frame pointer must follow the depth through calls, returns, resets and failed calls; a
    // mismatch would make the next command use another frame's step and target.
    EXPECT_EQ(r.seq.frame, &r.seq.stack.frames[r.seq.stack.depth]);
    if (c.then) c.then(r);
  }
}

// The wait of 1 on RCALL is served after the called label returns, so each frame makes one draw
// and one mark. Running as many frames as the table has entries uses each entry once.
TEST_F(EaScriptTest, RandomCallsFollowTheTable) {
  // Each frame calls one of 201, 201, 201, 202 and marks which.
  const ScriptBuilder s = ScriptBuilder()
                              .R(0, EA_COM_LAB, {4})
                              .R(1, EA_COM_RCALL, {201, 201, 201, 202})
                              .R(0, EA_COM_JMP, {4})
                              .R(0, EA_COM_LAB, {201})
                              .R(0, kMark, {201})
                              .R(0, EA_COM_RET)
                              .R(0, EA_COM_LAB, {202})
                              .R(0, kMark, {202})
                              .R(0, EA_COM_RET)
                              .End();
  EaAu1Random_SeedCrntSet(0);
  SeqRunner r(s.data());
  ASSERT_EQ(r.ok, 1);
  r.Start();
  // Start has already run one frame, hence the count from 1.
  for (u32 i = 1; i < EA_RAND_TB_SIZE; ++i) r.Frame();
  ASSERT_EQ(r.marks.size(), EA_RAND_TB_SIZE);
  u32 first = 0;
  u32 expected = 0;  // table values v with 4v / 2048 below 3
  for (u32 i = 0; i < EA_RAND_TB_SIZE; ++i) {
    first += r.marks[i].value == 201;
    // 4v / 2048 is below 3 exactly when v is below 3 x 2048 / 4 = 1536, which selects one of the
    // three entries that hold 201.
    expected += rand_tb[i] < 1536;
    EXPECT_EQ(r.marks[i].frame, static_cast<s32>(i));
  }
  EXPECT_EQ(first, expected);
  // Three of four entries are 201, so about 75 in 100 is expected. These bounds check the spread
  // of the table itself, which the exact count above does not.
  EXPECT_GT(first, EA_RAND_TB_SIZE * 70 / 100);
  EXPECT_LT(first, EA_RAND_TB_SIZE * 80 / 100);
  EXPECT_EQ(r.seq.error_code, 0);
  // The first draw is the table's first value, 1657: 4 x 1657 / 2048 = 3, label 202.
  EXPECT_EQ(r.marks[0].value, 202);
}

TEST_F(EaScriptTest, RandomJumpsAndWaitsDrawFromTheStream) {
  // Entry 1 is 1672: RJMP over 3 labels picks 3 x 1672 / 2048 = 2, the third.
  const ScriptBuilder s = ScriptBuilder()
                              .R(0, EA_COM_RJMP, {11, 12, 13})
                              .R(0, EA_COM_LAB, {11})
                              .R(0, kMark, {11})
                              .R(0, EA_COM_HALT)
                              .R(0, EA_COM_LAB, {12})
                              .R(0, kMark, {12})
                              .R(0, EA_COM_HALT)
                              .R(0, EA_COM_LAB, {13})
                              .R(7, EA_COM_RWAIT, {100})  // entry 2 is 1355: 100 x 1355 / 2048 = 66
                              .R(0, kMark, {13})
                              .R(0, EA_COM_HALT)
                              .End();
  // Starts at the table's second value, so the jump takes entry 1 and the wait entry 2, both
  // within the starting frame.
  EaAu1Random_SeedCrntSet(1);
  SeqRunner r(s.data());
  ASSERT_EQ(r.ok, 1);
  r.Start();
  // The drawn wait replaces the 7 written on the RWAIT record instead of adding to it.
  EXPECT_EQ(r.seq.SeqWaitChk(), 66);
  // The wait of 66 set in frame 0 runs out in frame 66, the last one run here.
  for (int i = 0; i < 66; ++i) r.Frame();
  EXPECT_EQ(r.marks, (std::vector<Mark>{{66, 13}}));
}

TEST_F(EaScriptTest, RwaitWithABoundAtOrBelowZeroWaitsZero) {
  // The compiler refuses a negative bound; a script changed after compiling can still hold one.
  for (f32 bound : {0.0f, -1.0f, -5.0f, -3e9f}) {
    SCOPED_TRACE(bound);
    ScriptBuilder s = ScriptBuilder().R(0, EA_COM_RWAIT, {1}).R(0, kMark, {1}).R(0, EA_COM_HALT).End();
    SeqRunner r(s.data());
    ASSERT_EQ(r.ok, 1);
    // Floats 0 and 1 are the wait and opcode of RWAIT, so 2 is its bound. The change reaches the
    // runner because the compiled commands refer to this same array, and assigning an element does
    // not move it.
    s.f[2] = bound;
    r.Start();
    // A mark in frame 0 shows that no wait was left, even for -3e9, which lies below what an s32
    // can hold.
    EXPECT_EQ(r.marks, (std::vector<Mark>{{0, 1}}));
    EXPECT_EQ(r.seq.SeqWaitChk(), 0);
  }
}

// Uses a bare sequencer, as there is no script to compile or free. The start itself is accepted;
// the fault shows only when step 0 is executed against a count of 0, and the step is kept as the
// error value.
TEST_F(EaScriptTest, AScriptWithNoCommandsStopsWithError1) {
  StEaAiSeqData empty{};
  // A label entry of zero would name command 0, so an empty table has to be filled with the
  // undefined value.
  for (u16& l : empty.labels) l = EA_LABEL_UNDEFINED;
  EaMa1ActAiSeq seq;
  seq.SeqAdrSet(&empty, SeqRunner::Owner());
  seq.SeqStart();
  EXPECT_TRUE(seq.SeqFrameServ());
  EXPECT_FALSE(seq.SeqStepExec());
  EXPECT_EQ(seq.error_code, EA_SEQ_ERR_STEP);
  EXPECT_EQ(seq.error_value, 0);
  EXPECT_EQ(seq.SeqCheck(), 0);
  // The error has stopped the sequencer, so the next frame is not served.
  EXPECT_FALSE(seq.SeqFrameServ());
}

// Calls the operations directly without running a frame. The steps are 0 for LAB 4, 1 for the
// mark, 2 for LAB 5 and 3 for END. Each block starts from the state the last one left, so their
// order matters.
TEST_F(EaScriptTest, ControlOperations) {
  const ScriptBuilder s = ScriptBuilder().R(0, EA_COM_LAB, {4}).R(0, kMark, {1}).R(0, EA_COM_LAB, {5}).End();
  SeqRunner r(s.data());
  ASSERT_EQ(r.ok, 1);
  EaMa1ActAiSeq& q = r.seq;
  // Bound: stopped, frame 0 aimed at the own engine and this sequencer.
  EXPECT_EQ(q.SeqCheck(), 0);
  EXPECT_EQ(q.frame->target_id, 0);
  EXPECT_EQ(q.frame->target_engine, SeqRunner::Owner());
  EXPECT_EQ(q.frame->target_seq, &q);
  // A jump starts the sequencer and clears the wait; a call does neither start nor clear it.
  q.SeqWaitReq(9);
  q.SeqJmpSet(5);
  EXPECT_EQ(q.SeqCheck(), 1);
  EXPECT_EQ(q.SeqStepGet(), 2);
  EXPECT_EQ(q.SeqWaitChk(), 0);
  // Stopped first, so that a call that started the sequencer would be noticed.
  q.SeqStop();
  q.SeqCallSet(4);
  EXPECT_EQ(q.SeqCheck(), 0);
  EXPECT_EQ(q.stack.depth, 1);
  EXPECT_EQ(q.SeqStepGet(), 0);
  // A called frame does not inherit its caller's target; it has none until a BUSCHG sets one.
  EXPECT_EQ(q.frame->target_id, -1);
  EXPECT_EQ(q.frame->target_engine, nullptr);
  EXPECT_EQ(q.frame->target_seq, nullptr);
  q.SeqRetSet();
  EXPECT_EQ(q.stack.depth, 0);
  // The caller's step comes back as it was before the call.
  EXPECT_EQ(q.SeqStepGet(), 2);
  // Waits: a negative request is 0; step back makes at least one frame.
  q.SeqWaitReq(-4);
  EXPECT_EQ(q.SeqWaitChk(), 0);
  q.SeqWaitInc();
  EXPECT_EQ(q.SeqWaitChk(), 1);
  // Adding one to the largest wait has to stay there instead of overflowing to a negative number.
  q.SeqWaitReq(INT_MAX);
  q.SeqWaitInc();
  EXPECT_EQ(q.SeqWaitChk(), INT_MAX);
  q.SeqWaitReq(0);
  q.SeqStepBack();
  EXPECT_EQ(q.SeqWaitChk(), 1);
  EXPECT_EQ(q.SeqStepGet(), 1);
  // Steps at or past the count are refused with error 1.
  q.SeqStepSet(3);
  EXPECT_EQ(q.SeqStepGet(), 3);
  q.SeqStepSet(4);
  EXPECT_EQ(q.error_code, EA_SEQ_ERR_STEP);
  EXPECT_EQ(q.error_value, 4);
  EXPECT_EQ(q.SeqStepGet(), 3);
  // Binding again clears the error.
  q.SeqAdrSet(&r.data, SeqRunner::Owner());
  EXPECT_EQ(q.error_code, 0);
  EXPECT_EQ(q.SeqStepGet(), 0);
}

}  // namespace
