// Action scripts: float bytecode built into the program, the resource table that lists each
// script with the collision parts of the object running it, the compiler that splits a script
// into command records and labels, and the per-area cache of compiled resources.
#pragma once
#include "kaldo/kd_types.h"

// A script record is [wait] [2000000 + N] [arguments...]; N is the command number 1 to 101.
inline constexpr s32 EA_OPCODE_BASE = 2000000;
inline constexpr s32 EA_COMMAND_MIN = 1;
inline constexpr s32 EA_COMMAND_MAX = 101;
inline constexpr s32 EA_MAX_COMMANDS = 4096;
inline constexpr s32 EA_LABEL_COUNT = 512;
inline constexpr u16 EA_LABEL_UNDEFINED = 0xFFFF;

// Command numbers (opcode minus 2000000). 1 to 19 run in the sequencer, 20 to 100 in the engine;
// numbers not listed are accepted and do nothing.
enum EaActCommand : s32 {
  EA_COM_LAB = 1,
  EA_COM_JMP = 3,
  EA_COM_HALT = 4,
  EA_COM_NOP = 5,
  EA_COM_RET = 9,
  EA_COM_CALL = 10,
  EA_COM_RWAIT = 11,
  EA_COM_RJMP = 12,
  EA_COM_RCALL = 13,
  EA_COM_RESET = 15,
  EA_COM_END = 19,
  EA_COM_ENGINE_FIRST = 20,
  EA_COM_RESUME = 21,
  EA_COM_COL_POSCHK_FLG = 23,
  EA_COM_COL_HIT_LAB = 24,
  EA_COM_DRAW_FLG = 25,
  EA_COM_HIT_FLG = 26,
  EA_COM_DAMAGE_FLG = 27,
  EA_COM_GRAVITY_FLG = 28,
  EA_COM_KNOCK_FLY_FLG = 29,
  EA_COM_LOCKON_FLG = 30,
  EA_COM_TASK_KILL = 31,
  EA_COM_MDL_SET = 32,
  EA_COM_MATERIAL = 33,
  EA_COM_NODE_ACT = 34,
  EA_COM_MOT_START = 37,
  EA_COM_MOT_DFLT = 38,
  EA_COM_MOT_END_WAIT = 39,
  EA_COM_MOT_LINK_FLG = 40,
  EA_COM_MOT_FRAME_LINK_FLG = 41,
  EA_COM_MOT_WATCH = 42,
  EA_COM_TGT_ON = 44,
  EA_COM_TGT_OFF = 45,
  EA_COM_TGT_DIR_MODE = 46,
  EA_COM_TO_REVERSE_FLG = 52,
  EA_COM_TO_OFF_TRN_CRNT = 53,
  EA_COM_TO_ROLL_FLG = 57,
  EA_COM_TO_ROLL_RAD_CRNT = 58,
  EA_COM_TO_ROLL_RAD_TGT = 59,
  EA_COM_LOCKON_POS = 60,
  EA_COM_SPEED = 62,
  EA_COM_DFURIKO = 63,
  EA_COM_ADDVEC_PARA = 64,
  EA_COM_ADDVEC_MODE = 65,
  EA_COM_TBND_CLR = 70,
  EA_COM_TBND_SET = 71,
  EA_COM_TBND_SJMP = 72,
  EA_COM_TBND_SCALL = 73,
  EA_COM_DAMAGE_MODE = 75,
  EA_COM_COL_ATK_FLG = 80,
  EA_COM_COL_ATK_MODE = 81,
  EA_COM_COL_ATK_SET = 82,
  EA_COM_SHOT_TASK = 83,
  EA_COM_SHOT_DEG_MAX = 84,
  EA_COM_GREFC_OFF = 85,
  EA_COM_GREFC_ON = 86,
  EA_COM_SNEFC_ON = 87,
  EA_COM_SNEFC_RAD = 88,
  EA_COM_ADX_ENEMY_ON = 89,
  EA_COM_CAM_MAGNI = 95,
  EA_COM_BUSCHG = 96,
  EA_COM_ITEM_SHOT = 97,
  EA_COM_PCALL = 98,
  EA_COM_ENGINE_LAST = 100,
};

// The command number of an opcode float: rounded half away from zero, minus 2000000. Values
// that are no opcode give numbers outside 1 to 101.
s32 EaActCommandOf(f32 opcode);
// The mnemonic of a command number ("LAB", "SHOT_TASK"); "" for numbers without one.
const char* EaActCommandName(s32 n);

// Collision node list entry; a list ends with an entry whose index is negative.
struct StEaColliInf {
  s32 index;  // collision image in the owner's model package (low 16 bits: extra-data index)
  u32 kind;   // 7 body, 8 attack, 9 hit
  u8 slot;    // collision slot of the owner, 0 to 8
  u8 pad[3];
};
static_assert(sizeof(StEaColliInf) == 12);

// Owner kinds of a resource.
enum : s32 { EA_RSC_KIND_TASK = 1, EA_RSC_KIND_OBJECT = 2, EA_RSC_KIND_ENEMY = 3 };

// A resource descriptor: the owner kind, its collision parts and its script.
struct StEaRscGenInf {
  s32 kind;
  const StEaColliInf* colli;  // may be null
  const f32* script;
};

// One command record: its first float (the wait) and its argument count.
struct StEaAiSeqCom {
  const f32* record;
  s32 arg_count;
};

// A compiled script. The command array has one entry more than the count.
struct StEaAiSeqData {
  s32 count;
  StEaAiSeqCom* commands;
  s32 highest_label;             // -1 when none is defined
  u16 labels[EA_LABEL_COUNT];    // command index of each label, 65535 undefined
};

// A compiled resource in the cache.
struct StEaActRsc {
  s32 kind;
  const StEaColliInf* colli;
  StEaAiSeqData seq;
};

// The compiler; one global instance, complie_body.
class EaMa1ActAiCompile {
 public:
  // Clears the target and compiles the script into it: 1, or 0 when it is refused.
  int CompileMain(StEaAiSeqData* target, const f32* script);
  // Splits the script into records and allocates the command array.
  int Phase_1();
  // Builds the label table.
  int Phase_2();
  // Why the last compile failed ("" after a success).
  const char* Failure() const { return _failure; }

 private:
  // Walks the records; fills `out` when given. The record count, or -1 (the reason noted).
  int SplitRecords(StEaAiSeqCom* out);
  void Fail(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  StEaAiSeqData* _target = nullptr;
  const f32* _script = nullptr;
  char _failure[96] = {};
};

extern EaMa1ActAiCompile complie_body;

int EaMa1ActAi_CompileAlloc(StEaAiSeqData* target, const f32* script);
// Frees the command array and clears its pointer; accepts null.
void EaMa1ActAi_CompileFree(StEaAiSeqData* target);

// The resource table: words 0 to 19 name descriptors (null when empty), word 20 ends it.
inline constexpr int EA_RSC_SLOTS = 20;
inline constexpr int EA_RSC_LIST_WORDS = 21;
extern const StEaRscGenInf* TbEaRscGenList[EA_RSC_LIST_WORDS];
// The value of the table's end word (-1).
const StEaRscGenInf* EaRscListEnd();
// The compiled resources by number, null when not compiled.
extern StEaActRsc* TbEaMa1ActRscAdr[EA_RSC_SLOTS];

void EaMa1ActRsc_Init();
// The compiled resource of number n, compiled on first use; null for a number outside 0 to 19,
// an empty one, or no memory. A script that fails to compile is reported once and kept with no
// commands, so its objects stop at their first step.
StEaActRsc* EaMa1ActRsc_CompileAlloc(int n);
void EaMa1ActRsc_CompileFree(int n);
void EaMa1ActRsc_Exit();

// Collision node lists of the scripted objects, each ended by (-1, 0, 0).
extern const StEaColliInf TbEaColli_215[];
extern const StEaColliInf TbEaColli_320[];
extern const StEaColliInf TbEaColli_350[];
extern const StEaColliInf TbEaColli_353[];
extern const StEaColliInf TbEaColli_351[];  // 351U and 351L
extern const StEaColliInf TbEaColli_352[];  // 352U and 352L
extern const StEaColliInf TbEaColli_355[];  // no entries
extern const StEaColliInf TbEaColli_321[];
extern const StEaColliInf TbEaColli_Blt320A[];
extern const StEaColliInf TbEaColli_Blt320B[];
extern const StEaColliInf TbEaColli_Blt350A[];
extern const StEaColliInf TbEaColli_Blt350B[];
extern const StEaColliInf TbEaColli_Blt350C[];
extern const StEaColliInf TbEaColli_Blt350D[];

// Descriptors and scripts.
extern const StEaRscGenInf TbRscGenInf_215;
extern const StEaRscGenInf TbRscGenInf_320;
extern const StEaRscGenInf TbRscGenInf_321;
extern const StEaRscGenInf TbRscGenInf_Blt320A;
extern const StEaRscGenInf TbRscGenInf_Blt320B;
extern const StEaRscGenInf TbRscGenInf_350;
extern const StEaRscGenInf TbRscGenInf_353;
extern const StEaRscGenInf TbRscGenInf_351U;
extern const StEaRscGenInf TbRscGenInf_351L;
extern const StEaRscGenInf TbRscGenInf_352U;
extern const StEaRscGenInf TbRscGenInf_352L;
extern const StEaRscGenInf TbRscGenInf_355;
extern const StEaRscGenInf TbRscGenInf_Blt350A;
extern const StEaRscGenInf TbRscGenInf_Blt350B;
extern const StEaRscGenInf TbRscGenInf_Blt350C;
extern const StEaRscGenInf TbRscGenInf_Blt350D;
extern const f32 TbEaAiSeqBinSrc_Blt320A[73];
