// Scripts of boss 350 and what it is built of: the body drives its core (engine 4) and four arms
// (engines 5 to 8) by choosing them as command targets; the debris 355 and the four bullets.
#include <array>

#include "ea_script_ops.h"

using namespace ea_op;

namespace {

// Engine ids of the parts the body drives (the factory gives them): core, the two arms on the
// -x side (upper, lower), the two on the +x side (upper, lower); the debris made at death.
constexpr f32 kCore = 4, kArmLU = 5, kArmLL = 6, kArmRU = 7, kArmRL = 8, kDebris = 9;

// Motions of the parts in the shared package (chosen): core idle 44, flinch 45, death 46; arms
// idle 47, swing 48, raise 49, death 50; the debris' collapse 51.

// Boss 350's body. Power rows: 0 arm swings, 1 bullet C, 2 eruptions, 3 the large attack's
// bullets. It stands at the arena's origin facing +z and does not turn; its volumes are placed in
// arena coordinates.
const f32 TbEaAiSeqBinSrc_350[] = {
    // wait, opcode, arguments
    // Creation: on the map, not yet hittable; targets without turning.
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
    0, LOCKON_POS, 1, 0, 4, 0,          // lock-on node and lift chosen
    0, SNEFC_RAD, 40,
    0, MOT_LINK_FLG, 1,
    0, MOT_DFLT, 0, -4, -1,             // idle 0, its own knock-back at label 7
    0, HALT,

    // Appearance: body, core and arms pose together with a shake; then hittable, and the rounds.
    0, LAB, 6,
    0, MOT_START, 1, 1,
    0, BUSCHG, kCore,
    0, MOT_START, 45, 1,
    0, BUSCHG, 0,
    0, CALL, 160,
    0, CAM_MAGNI, 30, 30, 1.0f,
    0, MOT_END_WAIT,
    0, HIT_FLG, 1,
    0, DAMAGE_FLG, 1,
    0, LOCKON_FLG, 1,
    0, TGT_ON,
    // Twelve volumes around the arena.
    0, TBND_CLR,
    0, TBND_SET, 1, 0, 3, 40, 12,       // front, centre: swing of both upper arms
    0, TBND_SET, 2, -26, 3, 36, 10,     // front, -x arms: swing of the -x arms
    0, TBND_SET, 3, 26, 3, 36, 10,      // front, +x arms: swing of the +x arms
    0, TBND_SET, 4, 0, 3, 62, 14,       // front, far: bullet pair
    0, TBND_SET, 5, -36, 3, 58, 14,     // front, far -x: bullet pair
    0, TBND_SET, 6, 36, 3, 58, 14,      // front, far +x: bullet pair
    0, TBND_SET, 7, -50, 3, 20, 14,     // -x side: eruptions
    0, TBND_SET, 8, 50, 3, 20, 14,      // +x side: eruptions
    0, TBND_SET, 9, 0, 3, 84, 16,       // front, farthest: the large attack
    0, TBND_SET, 10, -50, 3, -20, 16,   // -x rear: eruptions
    0, TBND_SET, 11, 50, 3, -20, 16,    // +x rear: eruptions
    0, TBND_SET, 12, 0, 3, -30, 20,     // rear: the large attack
    // A round: a pause (40 frames chosen), the attack of the player's volume (outside them all,
    // the bullet pair), then the exposed pose.
    0, LAB, 100,
    40, NOP,
    0, TBND_SCALL, 130, 120, 121, 122, 130, 130, 130, 140, 140, 150, 140, 140, 150,
    0, CALL, 190,
    0, JMP, 100,

    // Knock-back: body and core flinch; a blow of rate class 2 also flashes every arm.
    0, LAB, 7,
    0, MOT_START, 24, 1,
    0, BUSCHG, kCore,
    0, MOT_START, 45, 1,
    0, BUSCHG, 0,
    0, PCALL, 6, 0, 0, 71,
    0, MOT_END_WAIT,
    0, RET,
    0, LAB, 71,
    0, BUSCHG, kArmLU,
    0, GREFC_ON, 2, 0, 30, -1, 0, 0, 0, 0, 1350700,
    0, BUSCHG, kArmLL,
    0, GREFC_ON, 2, 0, 30, -1, 0, 0, 0, 0, 1350700,
    0, BUSCHG, kArmRU,
    0, GREFC_ON, 2, 0, 30, -1, 0, 0, 0, 0, 1350700,
    0, BUSCHG, kArmRL,
    0, GREFC_ON, 2, 0, 30, -1, 0, 0, 0, 0, 1350700,
    0, BUSCHG, 0,
    0, MOT_END_WAIT,
    0, RET,

    // Death: each part plays its death motion tinted black and its script is stopped, the core's
    // spins stop, and the debris is made at the body's node 0.
    0, LAB, 14,
    0, BUSCHG, kCore,
    0, MOT_START, 46, -1,
    0, MATERIAL, 1,
    0, NODE_ACT, 0, 1, 0,
    0, NODE_ACT, 1, 2, 0,
    0, HALT,
    0, BUSCHG, kArmLU,
    0, MOT_START, 50, -1,
    0, MATERIAL, 1,
    0, HALT,
    0, BUSCHG, kArmLL,
    0, MOT_START, 50, -1,
    0, MATERIAL, 1,
    0, HALT,
    0, BUSCHG, kArmRU,
    0, MOT_START, 50, -1,
    0, MATERIAL, 1,
    0, HALT,
    0, BUSCHG, kArmRL,
    0, MOT_START, 50, -1,
    0, MATERIAL, 1,
    0, HALT,
    0, BUSCHG, 0,
    0, SHOT_TASK, 0, 0, kDebris, 11, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, HALT,
    0, LAB, 15,
    0, LOCKON_FLG, 0,
    0, HIT_FLG, 0,
    0, HALT,
    0, LAB, 16,
    0, HALT,
    // Dead: the body fades; 90 frames on the parts and the body go and the items drop.
    0, LAB, 17,
    90, MATERIAL, 2,
    0, LAB, 18,
    0, BUSCHG, kCore,
    0, TASK_KILL,
    0, BUSCHG, kArmLU,
    0, TASK_KILL,
    0, BUSCHG, kArmLL,
    0, TASK_KILL,
    0, BUSCHG, kArmRU,
    0, TASK_KILL,
    0, BUSCHG, kArmRL,
    0, TASK_KILL,
    0, BUSCHG, 0,
    0, ITEM_SHOT,
    0, TASK_KILL,
    0, HALT,
    // The player has died: the appearance pose again.
    0, LAB, 19,
    0, MOT_START, 1, 1,
    0, MOT_END_WAIT,
    0, HALT,

    // Arm swings with a shake: both upper arms, the -x pair or the +x pair; the lower arm of a
    // pair strikes 6 frames after the upper. Each arm's two slots are armed together, from frame
    // 20 of its swing for 30 frames with power row 0 (values chosen).
    0, LAB, 120,
    0, BUSCHG, kArmLU,
    0, MOT_START, 48, 1,
    0, COL_ATK_SET, 0, 20, 30, 0,
    0, COL_ATK_SET, 1, 20, 30, 0,
    0, BUSCHG, kArmRU,
    0, MOT_START, 48, 1,
    0, COL_ATK_SET, 0, 20, 30, 0,
    0, COL_ATK_SET, 1, 20, 30, 0,
    0, JMP, 125,
    0, LAB, 121,
    0, BUSCHG, kArmLU,
    0, MOT_START, 48, 1,
    0, COL_ATK_SET, 0, 20, 30, 0,
    0, COL_ATK_SET, 1, 20, 30, 0,
    0, BUSCHG, kArmLL,
    0, JMP, 124,
    0, LAB, 122,
    0, BUSCHG, kArmRU,
    0, MOT_START, 48, 1,
    0, COL_ATK_SET, 0, 20, 30, 0,
    0, COL_ATK_SET, 1, 20, 30, 0,
    0, BUSCHG, kArmRL,
    // The lower arm chosen: it swings 6 frames later.
    0, LAB, 124,
    6, NOP,
    0, MOT_START, 48, 1,
    0, COL_ATK_SET, 0, 20, 30, 0,
    0, COL_ATK_SET, 1, 20, 30, 0,
    0, LAB, 125,
    0, BUSCHG, 0,
    0, MOT_START, 6, 1,                 // the body's swing (chosen)
    0, CAM_MAGNI, 22, 12, 0.8f,
    0, MOT_END_WAIT,
    0, RET,

    // Bullet pair: two bullets C from node 1, 4 units to either side, aimed at the player when
    // they are made (20 frames on), living 150 frames at speed 1.2 (chosen).
    0, LAB, 130,
    0, MOT_START, 7, 1,                 // the body's shot (chosen)
    0, SHOT_TASK, 20, 150, 0, 18, -1, 1, 0, 1, -4, 0, 0, 1, 0, 0, 0, 1.2f,
    0, SHOT_TASK, 20, 150, 0, 18, -1, 1, 0, 1, 4, 0, 0, 1, 0, 0, 0, 1.2f,
    0, MOT_END_WAIT,
    0, RET,

    // Eruptions: three bullets D at the player's foot point and 18 units to either side along x,
    // made 64 frames after the command (their own script arms them later), with a rumble.
    0, LAB, 140,
    0, MOT_START, 8, 1,                 // the body's stamp (chosen)
    0, CAM_MAGNI, 10, 50, 0.3f,
    0, SHOT_TASK, 64, 140, 0, 19, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, SHOT_TASK, 64, 140, 0, 19, 31, 0, 0, 0, -18, 0, 0, 0, 0, 0, 0, 0,
    0, SHOT_TASK, 64, 140, 0, 19, 31, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0,
    0, MOT_END_WAIT,
    0, RET,

    // The large attack: every arm raised, a long shake, three slow bullets A fanned 30 degrees
    // apart and two slower bullets B between them, all aimed, from node 1 (values chosen).
    0, LAB, 150,
    0, MOT_START, 9, 1,                 // the body's large attack (chosen)
    0, CALL, 160,
    0, CAM_MAGNI, 40, 40, 1.5f,
    0, SHOT_TASK, 40, 300, 0, 16, -1, 1, 0, 1, 0, 4, 0, 1, 0, -30, 0, 0.4f,
    0, SHOT_TASK, 40, 300, 0, 16, -1, 1, 0, 1, 0, 4, 0, 1, 0, 0, 0, 0.4f,
    0, SHOT_TASK, 40, 300, 0, 16, -1, 1, 0, 1, 0, 4, 0, 1, 0, 30, 0, 0.4f,
    0, SHOT_TASK, 70, 300, 0, 17, -1, 1, 0, 1, 0, 4, 0, 1, 0, -15, 0, 0.3f,
    0, SHOT_TASK, 70, 300, 0, 17, -1, 1, 0, 1, 0, 4, 0, 1, 0, 15, 0, 0.3f,
    0, MOT_END_WAIT,
    0, RET,

    // Every arm raised (appearance and the large attack).
    0, LAB, 160,
    0, BUSCHG, kArmLU,
    0, MOT_START, 49, 1,
    0, BUSCHG, kArmLL,
    0, MOT_START, 49, 1,
    0, BUSCHG, kArmRU,
    0, MOT_START, 49, 1,
    0, BUSCHG, kArmRL,
    0, MOT_START, 49, 1,
    0, RET,
    // The exposed pose after each round: five times the damage for 90 frames (chosen), the core
    // flinching open.
    0, LAB, 190,
    0, PCALL, 7, 5.0f,
    0, MOT_START, 5, 1,                 // the body's exposed pose (chosen)
    0, BUSCHG, kCore,
    0, MOT_START, 45, 1,
    90, BUSCHG, 0,
    0, PCALL, 7, 1.0f,
    0, RET,
    0, END,
};

// The core (353): model 1, idle, its nodes 1 and 2 spinning 6 and -4 degrees a frame (chosen).
const f32 TbEaAiSeqBinSrc_353[] = {
    0, LAB, 4,
    0, MDL_SET, 1, 0,
    0, DRAW_FLG, 1,
    0, HIT_FLG, 0,
    0, COL_POSCHK_FLG, 1, 0,
    0, MOT_LINK_FLG, 1,
    0, MOT_DFLT, 44,
    0, MOT_START, 44, 0,
    0, NODE_ACT, 0, 1, 1, 6,
    0, NODE_ACT, 1, 2, 1, -4,
    0, HALT,
    0, END,
};

// An arm of the given model: idle; slot 0 hurts the player and enemies, slot 1 enemies only, both
// stored switched off until the body arms them.
constexpr std::array<f32, 51> Arm(f32 model) {
  return {0, LAB, 4,
          0, MDL_SET, model, 0,
          0, DRAW_FLG, 1,
          0, HIT_FLG, 0,
          0, COL_POSCHK_FLG, 1, 0,
          0, COL_ATK_MODE, 0, 3,
          0, COL_ATK_MODE, 1, 2,
          0, COL_ATK_SET, 0, -1, 0, 0,
          0, COL_ATK_SET, 1, -1, 0, 0,
          0, MOT_FRAME_LINK_FLG, 0,
          0, MOT_DFLT, 47,
          0, MOT_START, 47, 0,
          0, HALT,
          0, END};
}
// Models 2 to 5 (chosen).
constexpr std::array<f32, 51> TbEaAiSeqBinSrc_351U = Arm(2);
constexpr std::array<f32, 51> TbEaAiSeqBinSrc_351L = Arm(3);
constexpr std::array<f32, 51> TbEaAiSeqBinSrc_352U = Arm(4);
constexpr std::array<f32, 51> TbEaAiSeqBinSrc_352L = Arm(5);

// The debris (355): model 6 collapsing once (motion 51) in a cloud of dust, untouchable and off
// the map (values chosen); it stays until the area ends.
const f32 TbEaAiSeqBinSrc_355[] = {
    0, LAB, 4,
    0, MDL_SET, 6, 0,
    0, DRAW_FLG, 1,
    0, HIT_FLG, 0,
    0, COL_POSCHK_FLG, 0, 0,
    0, MOT_FRAME_LINK_FLG, 0,
    0, MOT_DFLT, 51,
    0, MOT_START, 51, -1,
    0, GREFC_ON, 0, 0, 90, -1, 0, 0, 0, 0, 1350800,
    0, HALT,
    0, END,
};

// Bullets A and B of the large attack, one script for both: armed at once with power row 3 until
// their life runs out.
const f32 TbEaAiSeqBinSrc_Blt350A[] = {
    0, LAB, 4,
    0, COL_ATK_SET, 0, 0, 0, 3,
    0, HALT,
    0, END,
};
constexpr const f32* TbEaAiSeqBinSrc_Blt350B = TbEaAiSeqBinSrc_Blt350A;

// Bullet C: bullet A of boss 320 without the collision switch, on its own attack slot 0 with
// power row 1: a trail (1350301) that bursts (1350302) on its first hit or map contact (effect
// ids chosen).
const f32 TbEaAiSeqBinSrc_Blt350C[] = {
    0, LAB, 4,
    0, SNEFC_RAD, 12,
    0, COL_HIT_LAB, 20, 20,
    0, COL_ATK_SET, 0, 0, 0, 1,
    0, GREFC_ON, 0, 0, 0, -1, 0, 0, 0, 0, 1350301,
    0, HALT,
    0, LAB, 20,
    0, SPEED, 0,
    0, SNEFC_ON, 5, 0, 0, -1, 450,
    1, GREFC_ON, 1, 0, 0, -1, 0, 0, 0, 0, 1350302,
    0, COL_ATK_FLG, 0, 0,
    0, GREFC_OFF, 0,
    120, NOP, 0,
    0, TASK_KILL,
    0, HALT,
    0, END,
};

// Bullet D, an eruption: the burst 78 frames after it is made, with its sound (effect 1350501 and
// sound 451 chosen), damaging with power row 2 from frame 78 for 55 frames.
const f32 TbEaAiSeqBinSrc_Blt350D[] = {
    0, LAB, 4,
    0, SNEFC_RAD, 20,
    0, COL_ATK_SET, 0, 78, 55, 2,
    0, GREFC_ON, 0, 78, 55, -1, 0, 0, 0, 0, 1350501,
    0, SNEFC_ON, 0, 78, 0, -1, 451,
    0, HALT,
    0, END,
};

}  // namespace

const StEaRscGenInf TbRscGenInf_350 = {EA_RSC_KIND_ENEMY, TbEaColli_350, TbEaAiSeqBinSrc_350};
const StEaRscGenInf TbRscGenInf_353 = {EA_RSC_KIND_OBJECT, TbEaColli_353, TbEaAiSeqBinSrc_353};
const StEaRscGenInf TbRscGenInf_351U = {EA_RSC_KIND_OBJECT, TbEaColli_351, TbEaAiSeqBinSrc_351U.data()};
const StEaRscGenInf TbRscGenInf_351L = {EA_RSC_KIND_OBJECT, TbEaColli_351, TbEaAiSeqBinSrc_351L.data()};
const StEaRscGenInf TbRscGenInf_352U = {EA_RSC_KIND_OBJECT, TbEaColli_352, TbEaAiSeqBinSrc_352U.data()};
const StEaRscGenInf TbRscGenInf_352L = {EA_RSC_KIND_OBJECT, TbEaColli_352, TbEaAiSeqBinSrc_352L.data()};
const StEaRscGenInf TbRscGenInf_355 = {EA_RSC_KIND_OBJECT, TbEaColli_355, TbEaAiSeqBinSrc_355};
const StEaRscGenInf TbRscGenInf_Blt350A = {EA_RSC_KIND_OBJECT, TbEaColli_Blt350A, TbEaAiSeqBinSrc_Blt350A};
const StEaRscGenInf TbRscGenInf_Blt350B = {EA_RSC_KIND_OBJECT, TbEaColli_Blt350B, TbEaAiSeqBinSrc_Blt350B};
const StEaRscGenInf TbRscGenInf_Blt350C = {EA_RSC_KIND_OBJECT, TbEaColli_Blt350C, TbEaAiSeqBinSrc_Blt350C};
const StEaRscGenInf TbRscGenInf_Blt350D = {EA_RSC_KIND_OBJECT, TbEaColli_Blt350D, TbEaAiSeqBinSrc_Blt350D};
