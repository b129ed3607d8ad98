// Script of enemy 215, a small hopping creature: it emerges or slides in, then hops about the
// player, circles it and lunges, by one of three behaviour loops chosen by its first value.
#include "ea_script_ops.h"

using namespace ea_op;

namespace {

// A frame of a hop: the speed given again (it waits one frame); ten of them; thirty.
#define HOP_FRAME(v) 1, SPEED, v
#define HOP_FRAMES10(v) \
  HOP_FRAME(v), HOP_FRAME(v), HOP_FRAME(v), HOP_FRAME(v), HOP_FRAME(v), HOP_FRAME(v), HOP_FRAME(v), HOP_FRAME(v), \
      HOP_FRAME(v), HOP_FRAME(v)
#define HOP_FRAMES(v) HOP_FRAMES10(v), HOP_FRAMES10(v), HOP_FRAMES10(v)

// Power row 0: the lunge.
const f32 TbEaAiSeqBinSrc_215[] = {
    // wait, opcode, arguments
    // Creation: hidden, weightless, untouchable and collision off; a soft turning pendulum,
    // aiming 6 units above the player's feet.
    0, LAB, 4,
    0, DRAW_FLG, 0,
    0, GRAVITY_FLG, 0,
    0, DAMAGE_FLG, 0,
    0, HIT_FLG, 0,
    0, LOCKON_FLG, 0,
    0, COL_POSCHK_FLG, 0, 0,
    0, DFURIKO, 0.22f, 0.3f,
    0, TO_OFF_TRN_CRNT, 0, 6, 0,
    0, KNOCK_FLY_FLG, 1,
    0, MOT_LINK_FLG, 1,
    0, MOT_DFLT, 0, -1, -4,             // idle 0, knock-back by the side hit, knock-fly at label 9
    0, ADDVEC_PARA, -0.4f, 0.3f, 0.6f, 0.9f,  // the lunge's vertical push by height difference (chosen)
    0, HALT,

    // Appearance by the second value: 0 emerges from the ground, any other slides in.
    0, LAB, 6,
    0, PCALL, 2, 60,
    0, GREFC_ON, 0, 0, 60, -1, 0, 0, 0, 0, 1215021,
    0, DRAW_FLG, 1,
    0, MOT_START, 36, 1,
    0, SPEED, 0.666f,
    15, NOP,
    0, SPEED, 0,
    0, MOT_END_WAIT,
    0, JMP, 62,
    0, LAB, 60,
    0, GREFC_ON, 0, 0, 60, -1, 0, 0, 0, 0, 1215020,
    0, DRAW_FLG, 1,
    0, MOT_START, 2, 1,
    0, MOT_END_WAIT,
    // Then solid and vulnerable, a random pause, and the behaviour loop of the first value (a
    // value beyond 2 takes the first loop).
    0, LAB, 62,
    0, GRAVITY_FLG, 1,
    0, COL_POSCHK_FLG, 1, 1,
    0, DAMAGE_FLG, 1,
    0, HIT_FLG, 1,
    0, LOCKON_FLG, 1,
    0, LOCKON_POS, 1, 0, 0.5f, 0,
    0, RWAIT, 100,
    0, PCALL, 3, 200, 210, 220,
    0, JMP, 200,

    // Knocked flying: the flight (motion 28) and the landing (29).
    0, LAB, 9,
    0, MOT_START, 28, 1,
    0, MOT_END_WAIT,
    0, MOT_START, 29, 1,
    0, MOT_END_WAIT,
    0, RET,

    // Death: stops where it is and can no longer be locked on.
    0, LAB, 14,
    0, TGT_OFF,
    0, SPEED, 0,
    0, LOCKON_FLG, 0,
    0, HALT,
    0, LAB, 15,
    0, HIT_FLG, 0,
    0, HALT,
    0, LAB, 16,
    0, HALT,
    // Dead: fades out over 60 frames, then drops its items and goes.
    0, LAB, 17,
    60, MATERIAL, 2,
    0, LAB, 18,
    0, ITEM_SHOT,
    0, TASK_KILL,
    0, HALT,
    // The player has died: idles on the spot.
    0, LAB, 19,
    0, TGT_OFF,
    0, SPEED, 0,
    0, MOT_START, 0, 0,
    0, HALT,

    // Loop A: random moves; hops are likeliest (pauses under 40 frames, weights chosen).
    0, LAB, 200,
    0, TGT_ON,
    0, RWAIT, 40,
    0, RCALL, 300, 300, 310, 320, 330, 331, 332, 340,
    0, JMP, 200,
    // Loop B: by distance bands of 5 units (measured to the aim point 6 units up, so the first
    // band is never met): lunge when close, circle farther out, hop in from afar (pauses under
    // 30 frames).
    0, LAB, 210,
    0, TGT_ON,
    0, RWAIT, 30,
    0, PCALL, 5, 340, 340, 331, 332, 333, 310, 310, 300,
    0, JMP, 210,
    // Loop C: wary: backs off when close, circles wide at middle range, closes in from afar,
    // with a random lunge or hop at middle range (pauses under 60 frames).
    0, LAB, 220,
    0, TGT_ON,
    0, RWAIT, 60,
    0, PCALL, 5, 320, 320, 230, 333, 333, 310, 310, 310,
    0, JMP, 220,
    0, LAB, 230,
    0, RCALL, 340, 300, 332,
    0, RET,

    // Hop toward the player: once (motion 4 played once), or twice.
    0, LAB, 300,
    0, SNEFC_ON, 0, 0, 0, -1, 20800,
    0, MOT_START, 4, 1,
    0, CALL, 350,
    0, JMP, 359,
    0, LAB, 310,
    0, SNEFC_ON, 0, 0, 0, -1, 20801,
    0, MOT_START, 4, 2,
    0, CALL, 350,
    0, CALL, 350,
    0, JMP, 359,
    // Hop away from the player: it backs off, still facing it.
    0, LAB, 320,
    0, SNEFC_ON, 0, 0, 0, -1, 20802,
    0, MOT_START, 4, 1,
    0, CALL, 355,
    0, JMP, 359,
    // Circling hops at radius 6 and 14 facing the way they go, at 9 and 24 turned away and going
    // backward; the direction of circling changes every 1024 frames.
    0, LAB, 330,
    0, TO_ROLL_RAD_CRNT, 6,
    0, JMP, 335,
    0, LAB, 331,
    0, TO_ROLL_RAD_CRNT, 9,
    0, JMP, 336,
    0, LAB, 332,
    0, TO_ROLL_RAD_CRNT, 14,
    0, JMP, 335,
    0, LAB, 333,
    0, TO_ROLL_RAD_CRNT, 24,
    0, JMP, 336,
    0, LAB, 334,
    0, TO_ROLL_FLG, 3, 1024,
    0, SNEFC_ON, 0, 0, 0, -1, 20803,
    0, MOT_START, 4, 2,
    0, RET,
    0, LAB, 335,
    0, CALL, 334,
    0, CALL, 350,
    0, CALL, 350,
    0, JMP, 359,
    0, LAB, 336,
    0, TO_REVERSE_FLG, 1,
    0, CALL, 334,
    0, CALL, 355,
    0, CALL, 355,
    // The end of a hop: on at its last speed until the hop motion ends, then still again.
    0, LAB, 359,
    0, MOT_END_WAIT,
    0, SPEED, 0,
    0, TO_ROLL_FLG, 0,
    0, TO_REVERSE_FLG, 0,
    0, RET,
    // One play of the hop motion's movement, forward (350) or backward (355), at 0.5 a frame for
    // 30 frames (both chosen). The engine aims the velocity only when a speed is given, so the
    // speed is given again every frame: the hop follows the turn toward (or away from) its target.
    0, LAB, 350,
    HOP_FRAMES(0.5f),
    0, RET,
    0, LAB, 355,
    HOP_FRAMES(-0.5f),
    0, RET,

    // Lunge: a flash, the lunge motion, the bite armed from frame 30 for 60 frames with power
    // row 0; from frame 30 it springs forward (1.2 a frame, chosen) with a 20-frame push toward
    // the player's height.
    0, LAB, 340,
    0, GREFC_ON, 1, 0, 40, -1, 0, 0, 0, 0, 1215300,
    0, MOT_START, 14, 1,
    30, COL_ATK_SET, 0, 30, 60, 0,
    0, SPEED, 1.2f,
    20, ADDVEC_MODE, 1,
    0, ADDVEC_MODE, 0,
    0, SPEED, 0,
    0, MOT_END_WAIT,
    0, RET,
    0, END,
};

#undef HOP_FRAMES
#undef HOP_FRAMES10
#undef HOP_FRAME

}  // namespace

const StEaRscGenInf TbRscGenInf_215 = {EA_RSC_KIND_ENEMY, TbEaColli_215, TbEaAiSeqBinSrc_215};
