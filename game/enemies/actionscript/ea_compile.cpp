// The action-script compiler: splits a float script into command records (their boundaries are
// not stored, opcodes mark them), checks each record's argument count against what its command
// reads, and builds the label table.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/enemies/actionscript/ea_resource.h"
#include "game/game_system.h"
#include "kaldo/kd_math.h"

namespace {

constexpr s32 kAny = -1;

// A command's mnemonic and the argument counts its handler accepts (max -1: no limit).
struct EaComSpec {
  s32 n;
  const char* name;
  s32 min;
  s32 max;
};

// Commands not listed take any arguments and ignore them.
constexpr EaComSpec kCommandSpecs[] = {
    {EA_COM_LAB, "LAB", 1, 1},
    {EA_COM_JMP, "JMP", 1, 1},
    {EA_COM_HALT, "HALT", 0, 0},
    {EA_COM_NOP, "NOP", 0, kAny},
    {EA_COM_RET, "RET", 0, 0},
    {EA_COM_CALL, "CALL", 1, 1},
    {EA_COM_RWAIT, "RWAIT", 1, 1},
    {EA_COM_RJMP, "RJMP", 1, kAny},
    {EA_COM_RCALL, "RCALL", 1, kAny},
    {EA_COM_RESET, "RESET", 0, 0},
    {EA_COM_END, "END", 0, 0},
    {EA_COM_RESUME, "RESUME", 0, 0},
    {EA_COM_COL_POSCHK_FLG, "COL_POSCHK_FLG", 2, 2},
    {EA_COM_COL_HIT_LAB, "COL_HIT_LAB", 1, 2},
    {EA_COM_DRAW_FLG, "DRAW_FLG", 1, 1},
    {EA_COM_HIT_FLG, "HIT_FLG", 1, 1},
    {EA_COM_DAMAGE_FLG, "DAMAGE_FLG", 1, 1},
    {EA_COM_GRAVITY_FLG, "GRAVITY_FLG", 1, 1},
    {EA_COM_KNOCK_FLY_FLG, "KNOCK_FLY_FLG", 1, 1},
    {EA_COM_LOCKON_FLG, "LOCKON_FLG", 1, 1},
    {EA_COM_TASK_KILL, "TASK_KILL", 0, 0},
    {EA_COM_MDL_SET, "MDL_SET", 2, 2},
    {EA_COM_MATERIAL, "MATERIAL", 1, 1},
    {EA_COM_NODE_ACT, "NODE_ACT", 3, 4},
    {EA_COM_MOT_START, "MOT_START", 1, 4},
    {EA_COM_MOT_DFLT, "MOT_DFLT", 0, 4},
    {EA_COM_MOT_END_WAIT, "MOT_END_WAIT", 0, 1},
    {EA_COM_MOT_LINK_FLG, "MOT_LINK_FLG", 1, 1},
    {EA_COM_MOT_FRAME_LINK_FLG, "MOT_FRAME_LINK_FLG", 1, 1},
    {EA_COM_MOT_WATCH, "MOT_WATCH", 1, 1},
    {EA_COM_TGT_ON, "TGT_ON", 0, 0},
    {EA_COM_TGT_OFF, "TGT_OFF", 0, 0},
    {EA_COM_TGT_DIR_MODE, "TGT_DIR_MODE", 1, 1},
    {EA_COM_TO_REVERSE_FLG, "TO_REVERSE_FLG", 1, 1},
    {EA_COM_TO_OFF_TRN_CRNT, "TO_OFF_TRN_CRNT", 3, 3},
    {EA_COM_TO_ROLL_FLG, "TO_ROLL_FLG", 1, 2},
    {EA_COM_TO_ROLL_RAD_CRNT, "TO_ROLL_RAD_CRNT", 1, 1},
    {EA_COM_TO_ROLL_RAD_TGT, "TO_ROLL_RAD_TGT", 2, 2},
    {EA_COM_LOCKON_POS, "LOCKON_POS", 4, 4},
    {EA_COM_SPEED, "SPEED", 1, 2},
    {EA_COM_DFURIKO, "DFURIKO", 2, 2},
    {EA_COM_ADDVEC_PARA, "ADDVEC_PARA", 4, 4},
    {EA_COM_ADDVEC_MODE, "ADDVEC_MODE", 1, 1},
    {EA_COM_TBND_CLR, "TBND_CLR", 0, 0},
    {EA_COM_TBND_SET, "TBND_SET", 5, 5},
    {EA_COM_TBND_SJMP, "TBND_SJMP", 0, 0},
    {EA_COM_TBND_SCALL, "TBND_SCALL", 1, kAny},
    {EA_COM_DAMAGE_MODE, "DAMAGE_MODE", 1, 1},
    {EA_COM_COL_ATK_FLG, "COL_ATK_FLG", 2, 2},
    {EA_COM_COL_ATK_MODE, "COL_ATK_MODE", 2, 2},
    {EA_COM_COL_ATK_SET, "COL_ATK_SET", 4, 4},
    {EA_COM_SHOT_TASK, "SHOT_TASK", 16, 16},
    {EA_COM_SHOT_DEG_MAX, "SHOT_DEG_MAX", 2, 2},
    {EA_COM_GREFC_OFF, "GREFC_OFF", 1, 1},
    {EA_COM_GREFC_ON, "GREFC_ON", 9, 15},
    {EA_COM_SNEFC_ON, "SNEFC_ON", 5, 5},
    {EA_COM_SNEFC_RAD, "SNEFC_RAD", 1, 1},
    {EA_COM_ADX_ENEMY_ON, "ADX_ENEMY_ON", 1, kAny},
    {EA_COM_CAM_MAGNI, "CAM_MAGNI", 3, 3},
    {EA_COM_BUSCHG, "BUSCHG", 1, 1},
    {EA_COM_ITEM_SHOT, "ITEM_SHOT", 0, kAny},
    {EA_COM_PCALL, "PCALL", 1, kAny},
};

// Commands whose first argument picks a mode that reads further fixed arguments: the least
// argument count of each such mode.
struct EaModeSpec {
  s32 n;
  s32 mode;
  s32 min;
};

constexpr EaModeSpec kModeSpecs[] = {
    {EA_COM_ADX_ENEMY_ON, 0, 2},  // voice
    {EA_COM_ADX_ENEMY_ON, 1, 3},  // voice in the be-killed sequence, else voice
    {EA_COM_ADX_ENEMY_ON, 2, 2},  // one of the voices
    {EA_COM_ADX_ENEMY_ON, 3, 3},  // voice at low life, else voice
    {EA_COM_PCALL, 1, 3},         // label without, label with a default motion
    {EA_COM_PCALL, 7, 2},         // damage rate
};

const EaComSpec* SpecOf(s32 n) {
  for (const EaComSpec& s : kCommandSpecs) {
    if (s.n == n) return &s;
  }
  return nullptr;
}

bool IsCommand(s32 n) { return n >= EA_COMMAND_MIN && n <= EA_COMMAND_MAX; }

// The least argument count the record's command needs, given its arguments.
s32 LeastArguments(const EaComSpec& spec, const f32* args, s32 count) {
  s32 least = spec.min;
  if (count < 1) return least;
  const s32 mode = KdF32S32(args[0]);
  for (const EaModeSpec& m : kModeSpecs) {
    if (m.n == spec.n && m.mode == mode && m.min > least) least = m.min;
  }
  return least;
}

}  // namespace

s32 EaActCommandOf(f32 opcode) {
  const f32 rounded = opcode < 0.0f ? opcode - 0.5f : opcode + 0.5f;
  const s32 v = KdF32S32(rounded);
  // Far from the opcodes: keep the difference from overflowing.
  if (v < EA_OPCODE_BASE - 1 || v > EA_OPCODE_BASE + EA_COMMAND_MAX + 1) return 0;
  return v - EA_OPCODE_BASE;
}

const char* EaActCommandName(s32 n) {
  const EaComSpec* s = SpecOf(n);
  return s ? s->name : "";
}

EaMa1ActAiCompile complie_body;

void EaMa1ActAiCompile::Fail(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(_failure, sizeof _failure, fmt, ap);
  va_end(ap);
}

int EaMa1ActAiCompile::CompileMain(StEaAiSeqData* target, const f32* script) {
  _target = target;
  _script = script;
  _failure[0] = '\0';
  std::memset(static_cast<void*>(target), 0, sizeof *target);
  if (!script) {
    Fail("no script");
    return 0;
  }
  int result = Phase_1();
  if (result) result = Phase_2();
  return result;
}

int EaMa1ActAiCompile::SplitRecords(StEaAiSeqCom* out) {
  if (!IsCommand(KdF32S32(_script[1]) - EA_OPCODE_BASE)) {
    Fail("no opcode at its start");
    return -1;
  }
  int count = 0;
  const f32* start = nullptr;
  s32 args = 0;
  // Closes the open record: its arguments must be what its command reads.
  auto close_record = [&]() {
    const s32 n = EaActCommandOf(start[1]);
    const EaComSpec* spec = SpecOf(n);
    if (spec && (args < LeastArguments(*spec, start + 2, args) || (spec->max != kAny && args > spec->max))) {
      Fail("command %d: %s with %d arguments", count, spec->name, args);
      return false;
    }
    if (n == EA_COM_RWAIT && KdF32S32(start[2]) < 0) {
      Fail("command %d: RWAIT with the negative bound %d", count, KdF32S32(start[2]));
      return false;
    }
    if (out) out[count] = StEaAiSeqCom{start, args};
    ++count;
    return true;
  };
  for (const f32* v = _script + 1;; ++v) {
    const s32 n = EaActCommandOf(*v);
    if (IsCommand(n)) {
      if (start && !close_record()) return -1;
      if (count == EA_MAX_COMMANDS) {
        Fail("more than %d commands", EA_MAX_COMMANDS);
        return -1;
      }
      start = v - 1;
      args = 0;
      if (n == EA_COM_END) return close_record() ? count : -1;  // nothing follows END
      continue;
    }
    // A float just before an opcode is that record's wait, not an argument.
    if (!IsCommand(EaActCommandOf(v[1]))) ++args;
  }
}

int EaMa1ActAiCompile::Phase_1() {
  const int count = SplitRecords(nullptr);
  if (count < 0) return 0;
  void* block = nullptr;
  const u32 size = static_cast<u32>(count + 1) * sizeof(StEaAiSeqCom);
  if (GetHeap(&block, size, 0) != HEAP_RESULT_DONE || !block) {
    Fail("no memory for %d commands", count);
    return 0;
  }
  std::memset(block, 0, size);
  auto* commands = static_cast<StEaAiSeqCom*>(block);
  SplitRecords(commands);
  _target->commands = commands;
  _target->count = count;
  return 1;
}

int EaMa1ActAiCompile::Phase_2() {
  StEaAiSeqData* t = _target;
  for (u16& l : t->labels) l = EA_LABEL_UNDEFINED;
  t->highest_label = -1;
  for (s32 i = 0; i < t->count && t->commands[i].record; ++i) {
    const f32* record = t->commands[i].record;
    if (EaActCommandOf(record[1]) != EA_COM_LAB) continue;
    const s32 label = KdF32S32(record[2]);
    if (label < 0 || label >= EA_LABEL_COUNT) {
      Fail("command %d: label %d out of range", i, label);
      return 0;
    }
    if (t->labels[label] != EA_LABEL_UNDEFINED) {
      Fail("command %d: label %d defined twice", i, label);
      return 0;
    }
    t->labels[label] = static_cast<u16>(i);
    if (label > t->highest_label) t->highest_label = label;
  }
  return 1;
}

int EaMa1ActAi_CompileAlloc(StEaAiSeqData* target, const f32* script) {
  return complie_body.CompileMain(target, script);
}

void EaMa1ActAi_CompileFree(StEaAiSeqData* target) {
  if (!target) return;
  void* block = target->commands;
  if (block) FreeHeap(&block);
  target->commands = nullptr;
  target->count = 0;
}
