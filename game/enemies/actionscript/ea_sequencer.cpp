// The action-script sequencer: call stack, control operations, and the execution of records up
// to the next wait, stop or engine command.
#include "game/enemies/actionscript/ea_sequencer.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "game/enemies/actionscript/ea_math.h"
#include "kaldo/kd_math.h"

namespace {

// The wait of a record: frames, converted toward zero; a negative wait counts as 0.
s32 WaitOf(f32 v) {
  const s32 w = KdF32S32(v);
  return w > 0 ? w : 0;
}

bool IsLabel(u32 label) { return label >= EA_LABEL_MIN && label <= EA_LABEL_MAX; }

}  // namespace

void EaMa1ActAiStack::Clear() {
  for (EaMa1ActAiFrame& f : frames) f = EaMa1ActAiFrame{};
  depth = 0;
}

EaMa1ActAiFrame* EaMa1ActAiStack::Push() {
  ++depth;
  EaMa1ActAiFrame* f = &frames[depth];
  *f = EaMa1ActAiFrame{};
  f->target_id = -1;
  return f;
}

EaMa1ActAiFrame* EaMa1ActAiStack::Pop() {
  --depth;
  return &frames[depth];
}

void EaMa1ActAiSeq::SeqAdrSet(const StEaAiSeqData* s, EaMa2ATEngine* o) {
  script = s;
  owner = o;
  error_code = EA_SEQ_ERR_NONE;
  error_value = 0;
  SeqReset();
  TraceClear();
}

void EaMa1ActAiSeq::SeqReset() {
  running = 0;
  stack.Clear();
  frame = stack.CtrlAdrGet();
  frame->target_id = 0;
  frame->target_engine = owner;
  frame->target_seq = this;
}

void EaMa1ActAiSeq::SeqStepSet(u32 step) {
  if (script && step < static_cast<u32>(script->count)) {
    frame->step = static_cast<s32>(step);
  } else {
    ErrorSet(EA_SEQ_ERR_STEP, static_cast<s32>(step));
  }
}

void EaMa1ActAiSeq::SeqJmpSet(u32 label) {
  if (!script || !IsLabel(label) || script->labels[label] == EA_LABEL_UNDEFINED) {
    ErrorSet(EA_SEQ_ERR_JUMP, static_cast<s32>(label));
    return;
  }
  frame->step = script->labels[label];
  running = 1;
  frame->wait = 0;
}

void EaMa1ActAiSeq::SeqCallSet(u32 label) {
  if (!IsLabel(label)) {
    ErrorSet(EA_SEQ_ERR_LABEL, static_cast<s32>(label));
    return;
  }
  if (stack.depth >= EA_SEQ_FRAMES - 1) {
    ErrorSet(EA_SEQ_ERR_JUMP, static_cast<s32>(label));
    return;
  }
  frame = stack.Push();
  if (script && script->labels[label] != EA_LABEL_UNDEFINED) {
    frame->step = script->labels[label];
  } else {
    ErrorSet(EA_SEQ_ERR_JUMP, static_cast<s32>(label));  // the pushed frame stays current
  }
}

void EaMa1ActAiSeq::SeqRetSet() {
  if (stack.depth <= 0) {
    ErrorSet(EA_SEQ_ERR_RETURN, 0);
    return;
  }
  frame = stack.Pop();
}

void EaMa1ActAiSeq::SeqWaitInc() {
  if (frame->wait < INT_MAX) ++frame->wait;
}

void EaMa1ActAiSeq::SeqStepBack() {
  if (frame->wait == 0) frame->wait = 1;
  --frame->step;
}

void EaMa1ActAiSeq::ErrorSet(s32 code, s32 value) {
  if (error_code == EA_SEQ_ERR_NONE) {
    error_code = code;
    error_value = value;
  }
  SeqStop();
}

bool EaMa1ActAiSeq::SeqFrameServ() {
  if (!running) return false;
  if (frame->wait > 0) --frame->wait;
  return running != 0;
}

s32 EaMa1ActAiSeq::Arg(s32 i) const { return KdF32S32(args[i]); }

void EaMa1ActAiSeq::ComReset() {
  // The step after RESET is taken for a label.
  const s32 step = frame->step;
  SeqReset();
  SeqJmpSet(static_cast<u32>(step));
}

bool EaMa1ActAiSeq::SeqStepExec() {
  for (;;) {
    if (!running || frame->wait != 0) return false;
    const s32 step = frame->step;
    if (!script || step < 0 || step >= script->count) {
      ErrorSet(EA_SEQ_ERR_STEP, step);
      return false;
    }
    const StEaAiSeqCom& com = script->commands[step];
    frame->wait = WaitOf(com.record[0]);
    frame->step = step + 1;
    command = EaActCommandOf(com.record[1]);
    arg_count = com.arg_count;
    args = com.record + 2;
    if (command >= EA_COM_ENGINE_FIRST && command <= EA_COM_ENGINE_LAST) return true;
    switch (command) {
      case EA_COM_LAB: {
        const s32 label = Arg(0);
        if (IsLabel(static_cast<u32>(label))) {
          frame->label = label;
        } else {
          ErrorSet(EA_SEQ_ERR_LABEL, label);
        }
        TraceLabSet(label);
        break;
      }
      case EA_COM_JMP:
        SeqJmpSet(static_cast<u32>(Arg(0)));
        break;
      case EA_COM_HALT:
        // A called frame that has chosen no target stops nothing.
        if (frame->target_seq) frame->target_seq->SeqStop();
        break;
      case EA_COM_RET:
        SeqRetSet();
        break;
      case EA_COM_CALL:
        SeqCallSet(static_cast<u32>(Arg(0)));
        break;
      case EA_COM_RWAIT: {
        // A bound at or below 0 waits 0 (as RWAIT 0 does, drawing from the stream all the same);
        // taken as unsigned, a negative one would wait for millions of frames.
        const s32 bound = Arg(0);
        frame->wait = static_cast<s32>(EaAu1Random_MaxGet(static_cast<u32>(bound > 0 ? bound : 0)));
        break;
      }
      case EA_COM_RJMP:
        SeqJmpSet(static_cast<u32>(Arg(static_cast<s32>(EaAu1Random_MaxGet(static_cast<u32>(arg_count))))));
        break;
      case EA_COM_RCALL:
        SeqCallSet(static_cast<u32>(Arg(static_cast<s32>(EaAu1Random_MaxGet(static_cast<u32>(arg_count))))));
        break;
      case EA_COM_RESET:
        ComReset();
        break;
      case EA_COM_END:
        // Stays on END: starting again runs END again.
        SeqStop();
        --frame->step;
        break;
      default:  // NOP and the numbers without a command
        break;
    }
  }
}

void EaMa1ActAiSeq::TraceLabSet(s32 label) {
  char line[32];
  std::snprintf(line, sizeof line, "LAB -- %04d", label);
  TraceSet(line);
}

void EaMa1ActAiSeq::TraceSet(const char*) {}

void EaMa1ActAiSeq::TraceClear() {
  std::memset(trace, 0, sizeof trace);
  trace_count = 0;
}
