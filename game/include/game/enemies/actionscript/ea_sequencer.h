// The action-script sequencer: runs one compiled script for one scripted object. It counts down
// waits, executes labels, jumps, calls (16-frame call stack), random choices, halts and the end
// itself, and hands every engine command back to its engine for dispatch.
#pragma once
#include "game/enemies/actionscript/ea_resource.h"

class EaMa2ATEngine;
class EaMa1ActAiSeq;

// Error codes; a sequencer keeps the first.
enum : s32 {
  EA_SEQ_ERR_NONE = 0,
  EA_SEQ_ERR_STEP = 1,       // step not below the command count (value: the step)
  EA_SEQ_ERR_JUMP = 2,       // label undefined or out of range for a jump; call stack full
  EA_SEQ_ERR_LABEL = 3,      // CALL or LAB with a label outside 1 to 511
  EA_SEQ_ERR_RETURN = 4,     // RET with no call pending
  EA_SEQ_ERR_VOLUME = 5,     // TBND_SCALL: the volume found has no label argument
  EA_SEQ_ERR_NO_LABEL = 6,   // TBND_SCALL: no usable label
};

inline constexpr s32 EA_SEQ_FRAMES = 16;
inline constexpr s32 EA_LABEL_MIN = 1;
inline constexpr s32 EA_LABEL_MAX = 511;

// One frame of the call stack.
struct EaMa1ActAiFrame {
  s32 step;
  s32 label;
  s32 wait;
  s32 target_id;  // engine id chosen by BUSCHG: 0 own engine, -1 none chosen yet
  EaMa2ATEngine* target_engine;
  EaMa1ActAiSeq* target_seq;
};

class EaMa1ActAiStack {
 public:
  // All frames zero, depth 0.
  void Clear();
  EaMa1ActAiFrame* CtrlAdrGet() { return &frames[depth]; }
  // The next frame, cleared with no target chosen, becomes current.
  EaMa1ActAiFrame* Push();
  // The frame below becomes current.
  EaMa1ActAiFrame* Pop();

  EaMa1ActAiFrame frames[EA_SEQ_FRAMES] = {};
  s32 depth = 0;
};

inline constexpr int EA_SEQ_TRACE_SIZE = 1088;

class EaMa1ActAiSeq {
 public:
  EaMa1ActAiSeq() { SeqReset(); }
  // The current frame points into the sequencer's own stack.
  EaMa1ActAiSeq(const EaMa1ActAiSeq&) = delete;
  EaMa1ActAiSeq& operator=(const EaMa1ActAiSeq&) = delete;

  // Binds a compiled script and its engine; stopped, no error, empty stack and trace.
  void SeqAdrSet(const StEaAiSeqData* script, EaMa2ATEngine* owner);
  // Stopped, depth 0, frame 0 at step 0 with the own engine and this sequencer as targets.
  void SeqReset();
  void SeqStart() { running = 1; }
  void SeqStop() { running = 0; }
  s32 SeqCheck() const { return running; }
  void SeqStepSet(u32 step);
  s32 SeqStepGet() const { return frame->step; }
  // A defined label 1 to 511: its command next, running, no wait; otherwise error 2.
  void SeqJmpSet(u32 label);
  // Pushes a frame and goes to the label; does not start the sequencer.
  void SeqCallSet(u32 label);
  void SeqRetSet();
  // A negative wait counts as 0.
  void SeqWaitReq(s32 n) { frame->wait = n > 0 ? n : 0; }
  s32 SeqWaitChk() const { return frame->wait; }
  void SeqWaitInc();
  // Runs the current command again later: at least one frame's wait, step back by one.
  void SeqStepBack();
  // Keeps the first error only; always stops.
  void ErrorSet(s32 code, s32 value);

  // Once a frame: counts the wait down; whether the sequencer runs.
  bool SeqFrameServ();
  // Executes records until it must wait or stops (false), or meets an engine command (true,
  // with command, arg_count and args set).
  bool SeqStepExec();

  void TraceLabSet(s32 label);
  // The trace hook: lines are made and ignored.
  void TraceSet(const char* line);
  void TraceClear();

  const StEaAiSeqData* script = nullptr;
  EaMa2ATEngine* owner = nullptr;
  s32 running = 0;
  EaMa1ActAiFrame* frame = nullptr;  // the frame commands execute in
  EaMa1ActAiStack stack;
  s32 error_code = EA_SEQ_ERR_NONE;
  s32 error_value = 0;
  s32 command = 0;
  s32 arg_count = 0;
  const f32* args = nullptr;
  char trace[EA_SEQ_TRACE_SIZE] = {};
  s32 trace_count = 0;

 private:
  // The integer value of argument i, converted toward zero.
  s32 Arg(s32 i) const;
  void ComReset();
};
