// Script of bullet A of boss 320: a trail that bursts on its first hit or map contact.
#include "game/enemies/actionscript/ea_resource.h"

const f32 TbEaAiSeqBinSrc_Blt320A[73] = {
    // wait, opcode, arguments
    0, 2000001, 4,                                          // LAB 4: set-up
    0, 2000088, 12,                                         // SNEFC_RAD 12
    0, 2000024, 20, 20,                                     // COL_HIT_LAB 20 20
    0, 2000082, 2, 0, 0, 1,                                 // COL_ATK_SET 2 0 0 1
    0, 2000023, 0, 1,                                       // COL_POSCHK_FLG 0 1
    0, 2000086, 0, 0, 0, -1, 0, 0, 0, 0, 1320301,           // GREFC_ON: trail
    0, 2000004,                                             // HALT
    0, 2000001, 20,                                         // LAB 20: hit or map contact
    0, 2000062, 0,                                          // SPEED 0
    0, 2000087, 5, 0, 0, -1, 450,                           // SNEFC_ON: sound 450
    1, 2000086, 1, 0, 0, -1, 0, 0, 0, 0, 1320302,           // GREFC_ON: burst
    0, 2000080, 2, 0,                                       // COL_ATK_FLG 2 0
    0, 2000085, 0,                                          // GREFC_OFF 0
    120, 2000005, 0,                                        // NOP
    0, 2000031,                                             // TASK_KILL
    0, 2000004,                                             // HALT
    0, 2000019,                                             // END
};
