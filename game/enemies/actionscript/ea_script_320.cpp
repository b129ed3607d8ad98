// Scripts of boss 320, its shield part 321 and its shock wave Blt320B. The boss never turns; it
// stands at the arena's origin facing +z and answers where the player stands, in two stances.
#include "ea_script_ops.h"

using namespace ea_op;

namespace {

// Boss 320. Power rows: 0 swipes, 1 bullet A, 2 slam, 3 shock wave. Its volumes are placed in
// arena coordinates around the origin the boss stands on.
const f32 TbEaAiSeqBinSrc_320[] = {
    // wait, opcode, arguments
    // Creation: visible, standing on the map, not yet hittable; targets without turning.
    0, LAB, 4,
    0, DRAW_FLG, 1,
    0, GRAVITY_FLG, 1,
    0, COL_POSCHK_FLG, 1, 1,
    0, HIT_FLG, 0,
    0, DAMAGE_FLG, 0,
    0, LOCKON_FLG, 0,
    0, KNOCK_FLY_FLG, 0,
    0, TGT_DIR_MODE, 0,
    0, TO_OFF_TRN_CRNT, 0, 3, 0,        // aims at the player's chest
    0, LOCKON_POS, 2, 0, 2, 0,          // lock-on node and lift chosen
    0, SNEFC_RAD, 30,
    0, SHOT_DEG_MAX, 75, 85,
    0, MOT_LINK_FLG, 1,
    0, MOT_DFLT, 0, -1, -1,             // stance A: idle 0, knock-back by the side hit
    0, HALT,

    // Appearance: a roar with a shake, then hittable and on to stance A.
    0, LAB, 6,
    0, ADX_ENEMY_ON, 0, 1010300,
    0, MOT_START, 1, 1,                // roar motion chosen
    0, CAM_MAGNI, 20, 30, 0.8f,
    0, MOT_END_WAIT,
    0, HIT_FLG, 1,
    0, DAMAGE_FLG, 1,
    0, LOCKON_FLG, 1,
    0, TGT_ON,
    0, JMP, 100,

    // Stance B's knock-back: a flinch (motion 42 chosen) with a voice.
    0, LAB, 8,
    0, ADX_ENEMY_ON, 0, 1010450,
    0, MOT_START, 42, 1,
    0, MOT_END_WAIT,
    0, RET,

    // Death: in stance A nothing more; in stance B (default motion not 0) back to stance A first.
    0, LAB, 14,
    0, ADX_ENEMY_ON, 0, 1010500,
    0, PCALL, 1, 145, 146,
    0, LAB, 145,
    0, HALT,
    0, LAB, 146,
    0, MOT_START, 21, 1,               // the return to stance A
    0, MOT_END_WAIT,
    0, MOT_DFLT, 0, -1, -1,
    0, HALT,
    0, LAB, 15,
    0, LOCKON_FLG, 0,
    0, HIT_FLG, 0,
    0, HALT,
    0, LAB, 16,
    0, HALT,
    // Dead: fades out over 90 frames, then drops its items and goes.
    0, LAB, 17,
    90, MATERIAL, 2,
    0, LAB, 18,
    0, ITEM_SHOT,
    0, TASK_KILL,
    0, HALT,
    // The player has died: a triumphant pose.
    0, LAB, 19,
    0, ADX_ENEMY_ON, 0, 1010520,
    0, MOT_START, 3, 1,
    0, MOT_END_WAIT,
    0, HALT,

    // Stance A: eleven volumes in front, at the sides and behind; three rounds, then stance B.
    0, LAB, 100,
    0, MOT_DFLT, 0, -1, -1,
    0, TBND_CLR,
    0, TBND_SET, 1, 0, 3, 14, 9,        // front, near: swipe with both claws
    0, TBND_SET, 2, 14, 3, 4, 9,        // +x side, near: swipe with claw 0
    0, TBND_SET, 3, -14, 3, 4, 9,       // -x side, near: swipe with claw 1
    0, TBND_SET, 4, 0, 3, -14, 9,       // rear, near: idle pose
    0, TBND_SET, 5, 0, 3, 34, 14,       // front, far: fan
    0, TBND_SET, 6, 30, 3, 18, 14,      // +x side, far: fan
    0, TBND_SET, 7, -30, 3, 18, 14,     // -x side, far: fan
    0, TBND_SET, 8, 24, 3, -20, 12,     // +x rear: idle pose
    0, TBND_SET, 9, -24, 3, -20, 12,    // -x rear: idle pose
    0, TBND_SET, 10, 0, 3, -36, 14,     // rear, far: idle pose
    0, TBND_SET, 11, 0, 3, 0, 70,       // the rest of the arena: fan
    0, LAB, 101,
    0, CALL, 110,
    0, CALL, 110,
    0, CALL, 110,
    0, JMP, 150,
    // One round of stance A: a pause (30 frames chosen), then the answer of the player's volume.
    0, LAB, 110,
    30, NOP,
    0, TBND_SCALL, 125, 121, 122, 123, 125, 124, 124, 124, 125, 125, 125, 124,
    0, RET,

    // Stance A swipes: both claws (motion 16), claw 0 (17) or claw 1 (18), each with a shout and
    // a shake.
    0, LAB, 121,
    0, MOT_START, 16, 1,
    0, COL_ATK_SET, 0, 18, 20, 0,
    0, COL_ATK_SET, 1, 18, 20, 0,
    0, JMP, 128,
    0, LAB, 122,
    0, MOT_START, 17, 1,
    0, COL_ATK_SET, 0, 15, 20, 0,
    0, JMP, 128,
    0, LAB, 123,
    0, MOT_START, 18, 1,
    0, COL_ATK_SET, 1, 15, 20, 0,
    0, LAB, 128,
    0, ADX_ENEMY_ON, 2, 1010310, 1010320, 1010330,
    0, CAM_MAGNI, 18, 12, 0.6f,
    0, MOT_END_WAIT,
    0, RET,
    // Stance A fan: the shooting motion (2 chosen) and five bullets; stance B's joins at 129.
    0, LAB, 124,
    0, MOT_START, 2, 1,
    0, LAB, 129,
    0, ADX_ENEMY_ON, 0, 1010340,
    0, CALL, 130,
    0, MOT_END_WAIT,
    0, RET,
    // Stance A idle poses (motions 3 and 4 chosen), the first twice as likely; at low life a
    // different voice.
    0, LAB, 125,
    0, RCALL, 126, 126, 127,
    0, RET,
    0, LAB, 126,
    0, ADX_ENEMY_ON, 3, 1010360, 1010350,
    0, MOT_START, 3, 1,
    0, MOT_END_WAIT,
    0, RET,
    0, LAB, 127,
    0, MOT_START, 4, 1,
    0, MOT_END_WAIT,
    0, RET,

    // Fan of five bullets A from node 4, aimed at the player and spread 10 degrees apart, 15
    // frames after the call (chosen), living 180 frames at speed 1.5 (chosen).
    0, LAB, 130,
    0, SHOT_TASK, 15, 180, 0, 14, -1, 4, 0, 0, 0, 0, 0, 1, 0, -20, 0, 1.5f,
    0, SHOT_TASK, 15, 180, 0, 14, -1, 4, 0, 0, 0, 0, 0, 1, 0, -10, 0, 1.5f,
    0, SHOT_TASK, 15, 180, 0, 14, -1, 4, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1.5f,
    0, SHOT_TASK, 15, 180, 0, 14, -1, 4, 0, 0, 0, 0, 0, 1, 0, 10, 0, 1.5f,
    0, SHOT_TASK, 15, 180, 0, 14, -1, 4, 0, 0, 0, 0, 0, 1, 0, 20, 0, 1.5f,
    0, RET,

    // Change to stance B (motion 20 chosen), taking five times the damage meanwhile.
    0, LAB, 150,
    0, PCALL, 7, 5.0f,
    0, ADX_ENEMY_ON, 0, 1010400,
    0, MOT_START, 20, 1,
    0, MOT_END_WAIT,
    0, PCALL, 7, 1.0f,
    0, MOT_DFLT, 40, -3, -1,            // stance B: idle 40, knock-back at label 8
    0, MOT_START, 40, 0,
    // Stance B: nine volumes; two rounds, then back to stance A.
    0, TBND_CLR,
    0, TBND_SET, 1, 0, 3, 14, 10,       // front, near: slam
    0, TBND_SET, 2, 14, 3, 4, 10,       // +x side, near: slam
    0, TBND_SET, 3, -14, 3, 4, 10,      // -x side, near: slam
    0, TBND_SET, 4, 0, 3, -14, 10,      // rear, near: idle
    0, TBND_SET, 5, 0, 3, 34, 14,       // front, far: fan
    0, TBND_SET, 6, 30, 3, 18, 14,      // +x side, far: fan
    0, TBND_SET, 7, -30, 3, 18, 14,     // -x side, far: fan
    0, TBND_SET, 8, 0, 3, -36, 16,      // rear, far: idle
    0, TBND_SET, 9, 0, 3, 0, 70,        // the rest of the arena: fan
    0, LAB, 160,
    0, CALL, 140,
    0, CALL, 140,
    // Back to stance A (motion 21 chosen), again taking five times the damage meanwhile.
    0, LAB, 155,
    0, PCALL, 7, 5.0f,
    0, ADX_ENEMY_ON, 0, 1010410,
    0, MOT_START, 21, 1,
    0, MOT_END_WAIT,
    0, PCALL, 7, 1.0f,
    0, JMP, 100,
    // One round of stance B.
    0, LAB, 140,
    30, NOP,
    0, TBND_SCALL, 143, 141, 141, 141, 143, 142, 142, 142, 143, 142,
    0, RET,
    // Slam (motion 41): both claws armed for 125 frames, a heavy shake and a short shock wave
    // along the ground toward the player.
    0, LAB, 141,
    0, ADX_ENEMY_ON, 2, 1010420, 1010430,
    0, MOT_START, 41, 1,
    0, COL_ATK_SET, 0, 10, 125, 2,
    0, COL_ATK_SET, 1, 10, 125, 2,
    0, CAM_MAGNI, 30, 20, 1.2f,
    0, SHOT_TASK, 30, 13, 0, 15, -1, 0, 0, 1, 0, 0, 8, 2, 0, 0, 0, 0.77f,
    0, MOT_END_WAIT,
    0, COL_ATK_FLG, 0, 0,
    0, COL_ATK_FLG, 1, 0,
    0, RET,
    // Stance B fan: its own shooting motion (43 chosen) and the same five bullets.
    0, LAB, 142,
    0, MOT_START, 43, 1,
    0, JMP, 129,
    // Stance B idle: stays in motion 40 (45 frames chosen), at low life with a voice.
    0, LAB, 143,
    45, ADX_ENEMY_ON, 3, 1010370, 0,
    0, RET,
    0, END,
};

// Shield 321: a hittable shape that deflects every blow and moves as the engine that made it moves
// (MOT_WATCH -1: its creator, whatever id the boss was given). Model 1 chosen.
const f32 TbEaAiSeqBinSrc_321[] = {
    0, LAB, 4,
    0, MDL_SET, 1, 0,
    0, DRAW_FLG, 1,
    0, HIT_FLG, 1,
    0, DAMAGE_MODE, 1,
    0, COL_POSCHK_FLG, 1, 0,
    0, MOT_WATCH, -1,
    0, HALT,
    0, END,
};

// Shock wave Blt320B: armed at once with power row 3 until its life runs out; its collision
// slots off and the map on.
const f32 TbEaAiSeqBinSrc_Blt320B[] = {
    0, LAB, 4,
    0, SNEFC_RAD, 12,
    0, COL_ATK_SET, 0, 0, 0, 3,
    0, COL_POSCHK_FLG, 0, 1,
    0, HALT,
    0, END,
};

}  // namespace

const StEaRscGenInf TbRscGenInf_320 = {EA_RSC_KIND_ENEMY, TbEaColli_320, TbEaAiSeqBinSrc_320};
const StEaRscGenInf TbRscGenInf_321 = {EA_RSC_KIND_OBJECT, TbEaColli_321, TbEaAiSeqBinSrc_321};
const StEaRscGenInf TbRscGenInf_Blt320B = {EA_RSC_KIND_OBJECT, TbEaColli_Blt320B, TbEaAiSeqBinSrc_Blt320B};
