// Opcode floats of the action-script commands under their mnemonics, for writing the scripts as
// float tables: a record is [wait] [opcode] [arguments...].
#pragma once
#include "game/enemies/actionscript/ea_resource.h"

namespace ea_op {

// Adds the command number to EA_OPCODE_BASE as integers and converts the sum last. An f32 holds
// whole numbers up to 16777216 exactly, so an opcode such as 2000001 for LAB loses nothing, and
// the sequencer can turn record[1] back into the command number. Being constexpr, the results can
// stand in constant float tables.
constexpr f32 Op(EaActCommand n) { return static_cast<f32>(EA_OPCODE_BASE + n); }

inline constexpr f32 LAB = Op(EA_COM_LAB);
inline constexpr f32 JMP = Op(EA_COM_JMP);
// SeqStepExec moves the step past HALT before stopping the frame's target sequence, so the step is
// left on the record after HALT.
inline constexpr f32 HALT = Op(EA_COM_HALT);
// Has no effect beyond its wait. The wait of a record counts after its command has run: 120, NOP,
// 0 followed by TASK_KILL holds the script for 120 frames and then ends the task.
inline constexpr f32 NOP = Op(EA_COM_NOP);
inline constexpr f32 RET = Op(EA_COM_RET);
inline constexpr f32 CALL = Op(EA_COM_CALL);
// The number drawn replaces the wait written in the record, so the first float of an RWAIT record
// has no effect.
inline constexpr f32 RWAIT = Op(EA_COM_RWAIT);
// Takes its arguments as a list of labels and picks one by a drawn index, so a record needs at
// least one label.
inline constexpr f32 RJMP = Op(EA_COM_RJMP);
inline constexpr f32 RCALL = Op(EA_COM_RCALL);
// Unlike HALT, the step is put back onto this record, so a restarted script does not run on past
// the end of its table.
inline constexpr f32 END = Op(EA_COM_END);
inline constexpr f32 COL_POSCHK_FLG = Op(EA_COM_COL_POSCHK_FLG);
inline constexpr f32 COL_HIT_LAB = Op(EA_COM_COL_HIT_LAB);
inline constexpr f32 DRAW_FLG = Op(EA_COM_DRAW_FLG);
inline constexpr f32 HIT_FLG = Op(EA_COM_HIT_FLG);
inline constexpr f32 DAMAGE_FLG = Op(EA_COM_DAMAGE_FLG);
inline constexpr f32 GRAVITY_FLG = Op(EA_COM_GRAVITY_FLG);
inline constexpr f32 KNOCK_FLY_FLG = Op(EA_COM_KNOCK_FLY_FLG);
inline constexpr f32 LOCKON_FLG = Op(EA_COM_LOCKON_FLG);
inline constexpr f32 TASK_KILL = Op(EA_COM_TASK_KILL);
inline constexpr f32 MDL_SET = Op(EA_COM_MDL_SET);
inline constexpr f32 MATERIAL = Op(EA_COM_MATERIAL);
inline constexpr f32 NODE_ACT = Op(EA_COM_NODE_ACT);
inline constexpr f32 MOT_START = Op(EA_COM_MOT_START);
inline constexpr f32 MOT_DFLT = Op(EA_COM_MOT_DFLT);
inline constexpr f32 MOT_END_WAIT = Op(EA_COM_MOT_END_WAIT);
inline constexpr f32 MOT_LINK_FLG = Op(EA_COM_MOT_LINK_FLG);
inline constexpr f32 MOT_FRAME_LINK_FLG = Op(EA_COM_MOT_FRAME_LINK_FLG);
inline constexpr f32 MOT_WATCH = Op(EA_COM_MOT_WATCH);
inline constexpr f32 TGT_ON = Op(EA_COM_TGT_ON);
inline constexpr f32 TGT_OFF = Op(EA_COM_TGT_OFF);
inline constexpr f32 TGT_DIR_MODE = Op(EA_COM_TGT_DIR_MODE);
inline constexpr f32 TO_REVERSE_FLG = Op(EA_COM_TO_REVERSE_FLG);
inline constexpr f32 TO_OFF_TRN_CRNT = Op(EA_COM_TO_OFF_TRN_CRNT);
inline constexpr f32 TO_ROLL_FLG = Op(EA_COM_TO_ROLL_FLG);
inline constexpr f32 TO_ROLL_RAD_CRNT = Op(EA_COM_TO_ROLL_RAD_CRNT);
inline constexpr f32 LOCKON_POS = Op(EA_COM_LOCKON_POS);
inline constexpr f32 SPEED = Op(EA_COM_SPEED);
inline constexpr f32 DFURIKO = Op(EA_COM_DFURIKO);
inline constexpr f32 ADDVEC_PARA = Op(EA_COM_ADDVEC_PARA);
inline constexpr f32 ADDVEC_MODE = Op(EA_COM_ADDVEC_MODE);
inline constexpr f32 TBND_CLR = Op(EA_COM_TBND_CLR);
inline constexpr f32 TBND_SET = Op(EA_COM_TBND_SET);
inline constexpr f32 TBND_SCALL = Op(EA_COM_TBND_SCALL);
inline constexpr f32 DAMAGE_MODE = Op(EA_COM_DAMAGE_MODE);
inline constexpr f32 COL_ATK_FLG = Op(EA_COM_COL_ATK_FLG);
inline constexpr f32 COL_ATK_MODE = Op(EA_COM_COL_ATK_MODE);
inline constexpr f32 COL_ATK_SET = Op(EA_COM_COL_ATK_SET);
inline constexpr f32 SHOT_TASK = Op(EA_COM_SHOT_TASK);
inline constexpr f32 SHOT_DEG_MAX = Op(EA_COM_SHOT_DEG_MAX);
inline constexpr f32 GREFC_OFF = Op(EA_COM_GREFC_OFF);
inline constexpr f32 GREFC_ON = Op(EA_COM_GREFC_ON);
inline constexpr f32 SNEFC_ON = Op(EA_COM_SNEFC_ON);
inline constexpr f32 SNEFC_RAD = Op(EA_COM_SNEFC_RAD);
inline constexpr f32 ADX_ENEMY_ON = Op(EA_COM_ADX_ENEMY_ON);
inline constexpr f32 CAM_MAGNI = Op(EA_COM_CAM_MAGNI);
inline constexpr f32 BUSCHG = Op(EA_COM_BUSCHG);
inline constexpr f32 ITEM_SHOT = Op(EA_COM_ITEM_SHOT);
inline constexpr f32 PCALL = Op(EA_COM_PCALL);

}  // namespace ea_op
