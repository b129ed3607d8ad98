// The script engine's command dispatch and its command handlers (numbers 20 to 100), with the
// motion start and the target choice of BUSCHG.
#include <algorithm>
#include <climits>
#include <cmath>

#include "game/enemies/actionscript/ea_engine.h"
#include "game/enemies/actionscript/ea_tasks.h"
#include "game/game_access.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_math.h"

namespace {

// Degrees to 65536 units a turn, converted toward zero.
s32 DegToUnits(f32 deg) { return KdF32S32(deg * 65536.0f / 360.0f); }

// Argument i of a record, converted toward zero; `dflt` when the record is shorter.
s32 IArg(s32 argc, const f32* argv, s32 i, s32 dflt = 0) { return i < argc ? KdF32S32(argv[i]) : dflt; }
// Like IArg but without conversion, so the fraction survives.
f32 FArg(s32 argc, const f32* argv, s32 i, f32 dflt = 0.0f) { return i < argc ? argv[i] : dflt; }

// A delay's countdown, delay + 1: a negative delay gives 0 as -1 does, the largest stays put.
s32 CountdownOf(s32 delay) { return delay < 0 ? 0 : delay == INT_MAX ? INT_MAX : delay + 1; }

}  // namespace

// One row per command number: its handler, the arguments it needs and whether it acts on the own
// engine rather than the frame's target.
struct EaCommandTable {
  using Handler = void (EaMa2ATEngine::*)(s32, const f32*);
  // A row without a handler marks a number that has no command; Dispatch passes over it silently.
  struct Row {
    Handler handler = nullptr;
    // Handlers index argv directly up to this count, so one that starts reading a further argument
    // without IArg or FArg needs its minimum raised as well.
    s32 min_args = 0;
    bool own = false;
  };
  Row rows[EA_COM_ENGINE_LAST + 1] = {};

  // n is the index itself and is not checked, so it must not exceed EA_COM_ENGINE_LAST.
  constexpr void Set(s32 n, Handler h, s32 min_args, bool own = false) { rows[n] = Row{h, min_args, own}; }
  constexpr EaCommandTable() {
    using E = EaMa2ATEngine;
    Set(EA_COM_RESUME, &E::COM_RESUME, 0);
    Set(EA_COM_COL_POSCHK_FLG, &E::COM_COL_POSCHK_FLG, 2);
    Set(EA_COM_COL_HIT_LAB, &E::COM_COL_HIT_LAB, 1);
    Set(EA_COM_DRAW_FLG, &E::COM_DRAW_FLG, 1);
    Set(EA_COM_HIT_FLG, &E::COM_HIT_FLG, 1);
    Set(EA_COM_DAMAGE_FLG, &E::COM_DAMAGE_FLG, 1);
    Set(EA_COM_GRAVITY_FLG, &E::COM_GRAVITY_FLG, 1);
    Set(EA_COM_KNOCK_FLY_FLG, &E::COM_KNOCK_FLY_FLG, 1);
    Set(EA_COM_LOCKON_FLG, &E::COM_LOCKON_FLG, 1);
    Set(EA_COM_TASK_KILL, &E::COM_TASK_KILL, 0);
    Set(EA_COM_MDL_SET, &E::COM_MDL_SET, 2);
    Set(EA_COM_MATERIAL, &E::COM_MATERIAL, 1);
    Set(EA_COM_NODE_ACT, &E::COM_NODE_ACT, 3);
    Set(EA_COM_MOT_START, &E::COM_MOT_START, 1);
    Set(EA_COM_MOT_DFLT, &E::COM_MOT_DFLT, 0);
    // Own, because the handler waits by stepping back the sequence it runs on, which has to be the
    // waiting script's and not the target's.
    Set(EA_COM_MOT_END_WAIT, &E::COM_MOT_END_WAIT, 0, true);
    Set(EA_COM_MOT_LINK_FLG, &E::COM_MOT_LINK_FLG, 1);
    Set(EA_COM_MOT_FRAME_LINK_FLG, &E::COM_MOT_FRAME_LINK_FLG, 1);
    Set(EA_COM_MOT_WATCH, &E::COM_MOT_WATCH, 1);
    Set(EA_COM_TGT_ON, &E::COM_TGT_ON, 0);
    Set(EA_COM_TGT_OFF, &E::COM_TGT_OFF, 0);
    Set(EA_COM_TGT_DIR_MODE, &E::COM_TGT_DIR_MODE, 1);
    Set(EA_COM_TO_REVERSE_FLG, &E::COM_TO_REVERSE_FLG, 1);
    Set(EA_COM_TO_OFF_TRN_CRNT, &E::COM_TO_OFF_TRN_CRNT, 3);
    Set(EA_COM_TO_ROLL_FLG, &E::COM_TO_ROLL_FLG, 1);
    Set(EA_COM_TO_ROLL_RAD_CRNT, &E::COM_TO_ROLL_RAD_CRNT, 1);
    Set(EA_COM_TO_ROLL_RAD_TGT, &E::COM_TO_ROLL_RAD_TGT, 2);
    Set(EA_COM_LOCKON_POS, &E::COM_LOCKON_POS, 4);
    Set(EA_COM_SPEED, &E::COM_SPEED, 1);
    Set(EA_COM_DFURIKO, &E::COM_DFURIKO, 2);
    Set(EA_COM_ADDVEC_PARA, &E::COM_ADDVEC_PARA, 4);
    Set(EA_COM_ADDVEC_MODE, &E::COM_ADDVEC_MODE, 1);
    Set(EA_COM_TBND_CLR, &E::COM_TBND_CLR, 0);
    Set(EA_COM_TBND_SET, &E::COM_TBND_SET, 5);
    Set(EA_COM_TBND_SJMP, &E::COM_TBND_SJMP, 0);
    Set(EA_COM_TBND_SCALL, &E::COM_TBND_SCALL, 1);
    Set(EA_COM_DAMAGE_MODE, &E::COM_DAMAGE_MODE, 1);
    Set(EA_COM_COL_ATK_FLG, &E::COM_COL_ATK_FLG, 2);
    Set(EA_COM_COL_ATK_MODE, &E::COM_COL_ATK_MODE, 2);
    Set(EA_COM_COL_ATK_SET, &E::COM_COL_ATK_SET, 4);
    // The handler reads up to argv[15] directly, hence sixteen.
    Set(EA_COM_SHOT_TASK, &E::COM_SHOT_TASK, 16);
    Set(EA_COM_SHOT_DEG_MAX, &E::COM_SHOT_DEG_MAX, 2);
    Set(EA_COM_GREFC_OFF, &E::COM_GREFC_OFF, 1);
    // Nine covers the arguments up to the effect id; the rotations that may follow are told from
    // argc.
    Set(EA_COM_GREFC_ON, &E::COM_GREFC_ON, 9);
    Set(EA_COM_SNEFC_ON, &E::COM_SNEFC_ON, 5);
    Set(EA_COM_SNEFC_RAD, &E::COM_SNEFC_RAD, 1);
    Set(EA_COM_ADX_ENEMY_ON, &E::COM_ADX_ENEMY_ON, 1);
    Set(EA_COM_CAM_MAGNI, &E::COM_CAM_MAGNI, 3);
    // Own, because it changes the target stored in the issuing script's frame; run on the target,
    // it would change the wrong one.
    Set(EA_COM_BUSCHG, &E::COM_BUSCHG, 1, true);
    Set(EA_COM_ITEM_SHOT, &E::COM_ITEM_SHOT, 0);
    Set(EA_COM_PCALL, &E::COM_PCALL, 1);
  }
};

namespace {
// The constexpr constructor lets the table be filled in at compile time, so it does not depend on
// the order of static constructors.
const EaCommandTable kCommands;
}  // namespace

// Null means either a bad id, which is reported, or a valid id with no engine, which is not. Some
// handlers check the range themselves and call this just for the message.
EaMa2ATEngine* EaMa2ATEngine::EngineOf(s32 id, const char* command) const {
  if (id < 0 || id >= EA_ENGINE_IDS) {
    KdErrorPrint("%s: %s engine id %d out of range.", task_name, command, id);
    return nullptr;
  }
  return EaMa2ATEng1Mng_EngAdrGet(id);
}

void EaMa2ATEngine::TargetRefresh() {
  // Targets chosen in earlier frames are looked up again: their objects may be gone.
  for (s32 i = 0; i <= seq.stack.depth && i < EA_SEQ_FRAMES; ++i) {
    EaMa1ActAiFrame& f = seq.stack.frames[i];
    // COM_BUSCHG stores 0 for the engine itself, which needs no lookup.
    if (f.target_id <= 0) continue;
    EaMa2ATEngine* e = EaMa2ATEng1Mng_EngAdrGet(f.target_id);
    // A target that is gone becomes null, and Dispatch then uses this engine until the id is found
    // again.
    f.target_engine = e;
    f.target_seq = e ? &e->seq : nullptr;
  }
}

// Runs the script for one service: the frame check, a fresh lookup of the targets, then commands
// until the sequence stops stepping. The refresh has to come before the first Dispatch, which uses
// the target pointers as they are.
void EaMa2ATEngine::AiServ() {
  if (!seq.SeqFrameServ()) return;
  TargetRefresh();
  while (seq.SeqStepExec()) Dispatch(seq.command, seq.arg_count, seq.args);
}

void EaMa2ATEngine::Dispatch(s32 command, s32 argc, const f32* argv) {
  // Other numbers pass without a message; the test also keeps the table index in range.
  if (command < EA_COM_ENGINE_FIRST || command > EA_COM_ENGINE_LAST) return;
  const EaCommandTable::Row& row = kCommands.rows[command];
  if (!row.handler) return;
  if (argc < row.min_args) {
    KdErrorPrint("%s: %s needs %d arguments, has %d.", task_name, EaActCommandName(command), row.min_args, argc);
    return;
  }
  EaMa2ATEngine* target = this;
  // The handler then runs as a member of the target, so seq, movement and the other fields it uses
  // are the target's. A jump or call made by such a command moves the target's script, not the one
  // that issued it.
  if (!row.own && seq.frame && seq.frame->target_engine) target = seq.frame->target_engine;
  (target->*row.handler)(argc, argv);
}

// Records a motion as current and pending and asks the animation for it. With link 0 the frame
// link is dropped and the owner is told not to blend into the next motion. A loop count of 3
// leaves 3 to go, while 0 or less leaves 0 and stays readable in mot_loops. mot_ended is not
// touched here; COM_MOT_START clears it.
void EaMa2ATEngine::MotStart(int motion, int loops, int link, int frame_link) {
  if (!owner_obj) return;
  mot_current = mot_pending = motion;
  mot_pending_frame_link = link ? frame_link : 0;
  if (anim) anim->RequestMotion(motion);
  if (link == 0) {
    owner_obj->SetNextMotionDontLink();
    mot_relink = 1;
  }
  mot_running = 1;
  mot_loops = loops;
  mot_loops_left = loops > 0 ? loops : 0;
  mot_wrapped = 0;
}

// ---- handlers ----

void EaMa2ATEngine::COM_RESUME(s32, const f32*) {}

void EaMa2ATEngine::COM_COL_POSCHK_FLG(s32 argc, const f32* argv) {
  if (!owner_obj) return;
  if (IArg(argc, argv, 0)) {
    owner_obj->SetCollisionEnable(COL_DATA_ALL);
  } else {
    owner_obj->SetCollisionDisable(COL_DATA_ALL);
  }
  // The second argument is also kept in the engine, and is passed on whichever way the first one
  // switched.
  map_collision = IArg(argc, argv, 1);
  owner_obj->SetCollision(map_collision);
}

void EaMa2ATEngine::COM_COL_HIT_LAB(s32 argc, const f32* argv) {
  hit_label = IArg(argc, argv, 0);
  // A record with one argument sets map_label to 0 instead of leaving it.
  map_label = IArg(argc, argv, 1);
}

void EaMa2ATEngine::COM_DRAW_FLG(s32 argc, const f32* argv) {
  if (owner_obj) owner_obj->SetDraw(IArg(argc, argv, 0));
}
void EaMa2ATEngine::COM_HIT_FLG(s32 argc, const f32* argv) {
  if (owner_obj) owner_obj->SetHitOk(IArg(argc, argv, 0));
}
void EaMa2ATEngine::COM_DAMAGE_FLG(s32 argc, const f32* argv) {
  if (owner_obj) owner_obj->SetDamageOk(IArg(argc, argv, 0));
}
void EaMa2ATEngine::COM_GRAVITY_FLG(s32 argc, const f32* argv) {
  if (owner_obj) owner_obj->SetGravity(IArg(argc, argv, 0));
}
void EaMa2ATEngine::COM_KNOCK_FLY_FLG(s32 argc, const f32* argv) {
  if (owner_enemy) owner_enemy->SetKnockFly(IArg(argc, argv, 0));
}
void EaMa2ATEngine::COM_LOCKON_FLG(s32 argc, const f32* argv) {
  if (owner_enemy) owner_enemy->SetLockOk(IArg(argc, argv, 0));
}
void EaMa2ATEngine::COM_TASK_KILL(s32, const f32*) {
  if (owner_task) owner_task->Kill();
}

// Just notes the wanted model and texture; nothing is switched in this handler.
void EaMa2ATEngine::COM_MDL_SET(s32 argc, const f32* argv) {
  pending_model = IArg(argc, argv, 0);
  pending_texture = IArg(argc, argv, 1);
}

void EaMa2ATEngine::COM_MATERIAL(s32 argc, const f32* argv) {
  material_mode = IArg(argc, argv, 0);
  // The material takes effect at once, unlike the model in COM_MDL_SET.
  MaterialServ();
}

void EaMa2ATEngine::COM_NODE_ACT(s32 argc, const f32* argv) {
  const s32 slot = IArg(argc, argv, 0);
  if (slot < 0 || slot >= EA_NODE_ACT_SLOTS) return;
  // The block is made when the slot is first used and then reused, so a mode other than 1 leaves
  // the earlier angle and speed in place.
  if (!node_act[slot]) node_act[slot] = new StEaNodeAct;
  StEaNodeAct* n = node_act[slot];
  n->node = IArg(argc, argv, 1);
  n->mode = IArg(argc, argv, 2);
  if (n->mode == 1) {
    n->angle = 0.0f;
    // Degrees to units of 65536 a turn, kept as a float so slow speeds are not lost to rounding:
    // 90 gives 16384.
    n->speed = FArg(argc, argv, 3) * 65536.0f / 360.0f;
  }
}

void EaMa2ATEngine::COM_MOT_START(s32 argc, const f32* argv) {
  // Missing link arguments fall back to the values set by COM_MOT_LINK_FLG and
  // COM_MOT_FRAME_LINK_FLG; a missing loop count is 0.
  MotStart(IArg(argc, argv, 0), IArg(argc, argv, 1), IArg(argc, argv, 2, mot_link_flag),
           IArg(argc, argv, 3, mot_frame_link_default));
  mot_ended = 0;
}

void EaMa2ATEngine::COM_MOT_DFLT(s32 argc, const f32* argv) {
  // Fills the whole table, so a short record sets the remaining entries to -1 and does not keep
  // their old values.
  for (s32 i = 0; i < EA_MOT_DEFAULTS; ++i) mot_default[i] = IArg(argc, argv, i, -1);
}

// Waits by putting the sequence back on this command, so it is tested again, until the watched
// motion has ended. Id 0, or no argument, watches this engine.
void EaMa2ATEngine::COM_MOT_END_WAIT(s32 argc, const f32* argv) {
  const s32 id = IArg(argc, argv, 0);
  const EaMa2ATEngine* e = this;
  if (id != 0) {
    if (id < 0 || id >= EA_ENGINE_IDS) {
      EngineOf(id, "MOT_END_WAIT");
      return;
    }
    e = EaMa2ATEng1Mng_EngAdrGet(id);
  }
  // A watched engine that is gone has nothing left to wait for.
  if (e && !e->mot_ended) seq.SeqStepBack();
}

void EaMa2ATEngine::COM_MOT_LINK_FLG(s32 argc, const f32* argv) { mot_link_flag = IArg(argc, argv, 0); }
void EaMa2ATEngine::COM_MOT_FRAME_LINK_FLG(s32 argc, const f32* argv) {
  mot_frame_link_default = IArg(argc, argv, 0);
}

void EaMa2ATEngine::COM_MOT_WATCH(s32 argc, const f32* argv) {
  const s32 id = IArg(argc, argv, 0);
  if (id == -1) {
    // The engine that made this one, whatever id it was given.
    mot_watch_id = creator_id;
    mot_watch_task_id = creator_task_id;
    return;
  }
  if (id < 0 || id >= EA_ENGINE_IDS) {
    EngineOf(id, "MOT_WATCH");
    return;
  }
  mot_watch_id = id;
  // A task id is recorded just for the creator case above; a watch by number stores 0.
  mot_watch_task_id = 0;
}

void EaMa2ATEngine::COM_TGT_ON(s32, const f32*) {
  tgt_on = 1;
  tgt_object = GetStagePlayer();
  // The target is worked out at once unless bit 0 or bit 2 of sys_flags is set (5 is 1 + 4).
  if (!(sys_flags & 5)) TgtServ();
}
void EaMa2ATEngine::COM_TGT_OFF(s32, const f32*) { tgt_on = 0; }
void EaMa2ATEngine::COM_TGT_DIR_MODE(s32 argc, const f32* argv) { tgt_dir_mode = IArg(argc, argv, 0); }
void EaMa2ATEngine::COM_TO_REVERSE_FLG(s32 argc, const f32* argv) { tgt_reverse = IArg(argc, argv, 0); }

void EaMa2ATEngine::COM_TO_OFF_TRN_CRNT(s32, const f32* argv) {
  tgt_offset = GStXyz{argv[0], argv[1], argv[2]};
  // Recomputed here so that commands later in the same service, such as COM_ADDVEC_MODE or
  // COM_TBND_SCALL, already see the new offset.
  final_target = GStXyz{tgt_position.x + tgt_offset.x, tgt_position.y + tgt_offset.y, tgt_position.z + tgt_offset.z};
}

void EaMa2ATEngine::COM_TO_ROLL_FLG(s32 argc, const f32* argv) {
  roll_mode = IArg(argc, argv, 0);
  roll_mask = IArg(argc, argv, 1);
}
void EaMa2ATEngine::COM_TO_ROLL_RAD_CRNT(s32, const f32* argv) { roll_radius = argv[0]; }
void EaMa2ATEngine::COM_TO_ROLL_RAD_TGT(s32, const f32* argv) {
  roll_radius_target[0] = argv[0];
  roll_radius_target[1] = argv[1];
}

void EaMa2ATEngine::COM_LOCKON_POS(s32 argc, const f32* argv) {
  lockon_node = IArg(argc, argv, 0);
  lockon_offset = GStXyz{argv[1], argv[2], argv[3]};
}

void EaMa2ATEngine::COM_SPEED(s32 argc, const f32* argv) {
  movement.HSpeedSet(argv[0]);
  // Without a second argument the vertical speed becomes 0; it does not keep its value.
  movement.VSpeedSet(FArg(argc, argv, 1));
}
void EaMa2ATEngine::COM_DFURIKO(s32, const f32* argv) { movement.DirFurikoSet(argv[0], argv[1]); }

void EaMa2ATEngine::COM_ADDVEC_PARA(s32, const f32* argv) {
  for (int i = 0; i < 4; ++i) push_table[i] = argv[i];
}

void EaMa2ATEngine::COM_ADDVEC_MODE(s32 argc, const f32* argv) {
  push_mode = IArg(argc, argv, 0);
  if (push_mode != 1) return;
  // Picks one of the four pushes by the height of the target above the engine, in steps of 10. A
  // height of 25 gives 2 and entry 3, anything between -10 and 10 gives 0 and entry 1, and -30 is
  // held at -1 for entry 0. The choice is made once, when the mode is set, so COM_ADDVEC_PARA has
  // to come first.
  const s32 k = std::clamp(KdF32S32((final_target.y - movement.position.y) / 10.0f), -1, 2);
  push_chosen = push_table[k + 1];
}

void EaMa2ATEngine::COM_TBND_CLR(s32, const f32*) { bnd.Clear(); }

void EaMa2ATEngine::COM_TBND_SET(s32 argc, const f32* argv) {
  const s32 index = IArg(argc, argv, 0);
  // A bad index is reported and leaves the volumes as they were.
  if (index < 0 || index >= EA_VOLUMES) {
    KdErrorPrint("%s: TBND_SET volume %d out of range.", task_name, index);
    return;
  }
  const GStXyz centre{argv[1], argv[2], argv[3]};
  bnd.BndSet(index, &centre, argv[4]);
}

// The result is dropped here; COM_TBND_SCALL is the command that turns it into a label.
void EaMa2ATEngine::COM_TBND_SJMP(s32, const f32*) { bnd.BndCheck(&final_target); }

// Calls the label whose argument number BndCheck returns, with argument 0 as the fallback. With
// arguments 100, 0, 300 a result of 2 calls 300, and 1 finds no label and calls 100. A result of 5
// records an error and also calls 100, as does a negative one without the error.
void EaMa2ATEngine::COM_TBND_SCALL(s32 argc, const f32* argv) {
  s32 k = bnd.BndCheck(&final_target);
  if (k >= argc) {
    seq.ErrorSet(EA_SEQ_ERR_VOLUME, k);
    k = 0;
  }
  s32 label = IArg(argc, argv, std::max(k, 0));
  if (label < 1) label = IArg(argc, argv, 0);
  if (label < 1) {
    seq.ErrorSet(EA_SEQ_ERR_NO_LABEL, label);
  } else {
    seq.SeqCallSet(static_cast<u32>(label));
  }
}

void EaMa2ATEngine::COM_DAMAGE_MODE(s32 argc, const f32* argv) { damage_mode = IArg(argc, argv, 0); }

void EaMa2ATEngine::COM_COL_ATK_FLG(s32 argc, const f32* argv) {
  const s32 slot = IArg(argc, argv, 0);
  // A slot out of range is ignored without a message, as in the other attack commands.
  if (slot >= 0 && slot < EA_ATTACK_SLOTS) attacks[slot].on = IArg(argc, argv, 1);
}

void EaMa2ATEngine::COM_COL_ATK_MODE(s32 argc, const f32* argv) {
  const s32 slot = IArg(argc, argv, 0);
  if (slot >= 0 && slot < EA_ATTACK_SLOTS) attacks[slot].mode = IArg(argc, argv, 1);
}

void EaMa2ATEngine::COM_COL_ATK_SET(s32 argc, const f32* argv) {
  const s32 slot = IArg(argc, argv, 0);
  if (slot < 0 || slot >= EA_ATTACK_SLOTS) return;
  StEaAtkSlot& a = attacks[slot];
  const s32 row = IArg(argc, argv, 3);
  // Tested before the slot's settings are written; the negative case comes first because the cast
  // would turn it into a large number.
  if (row < 0 || static_cast<u32>(row) >= power_rows) {
    // A row the owner's power table does not have arms nothing.
    KdErrorPrint("%s: COL_ATK_SET power row %d out of range.", task_name, row);
    a.on = 0;
    return;
  }
  a.power_row = row;
  a.delay = IArg(argc, argv, 1);
  const s32 duration = IArg(argc, argv, 2);
  // Any duration below 1 is stored as -1.
  a.duration = duration < 1 ? -1 : duration;
  // A negative delay still stores the settings but leaves the attack off, to be switched on by
  // COM_COL_ATK_FLG.
  a.on = a.delay >= 0;
}

void EaMa2ATEngine::COM_SHOT_TASK(s32 argc, const f32* argv) {
  const s32 id = IArg(argc, argv, 2);
  const s32 reference = IArg(argc, argv, 4);
  // The reference may be -1 but the engine id may not; a bad record is refused before it uses up a
  // slot.
  if (id < 0 || id >= EA_ENGINE_IDS || reference < -1 || reference >= EA_ENGINE_IDS) {
    KdErrorPrint("%s: SHOT_TASK engine id %d or reference %d out of range.", task_name, id, reference);
    return;
  }
  StEaShotSlot& s = shots[shot_index];
  s.delay = IArg(argc, argv, 0);
  s.life = IArg(argc, argv, 1);
  s.engine_id = id;
  s.resource = IArg(argc, argv, 3);
  s.reference = reference;
  s.node = IArg(argc, argv, 5);
  s.attach = IArg(argc, argv, 6);
  s.turn_offset = IArg(argc, argv, 7);
  s.offset = GStXyz{argv[8], argv[9], argv[10]};
  s.aim = IArg(argc, argv, 11);
  // Rotations come in degrees and are stored as whole units: 45 gives 8192.
  for (int i = 0; i < 3; ++i) s.rotation[i] = DegToUnits(argv[12 + i]);
  s.speed = argv[15];
  s.countdown = CountdownOf(s.delay);
  // The slots are used in a ring, so after EA_SHOT_SLOTS records the next one overwrites the
  // oldest, whether or not its countdown has run out.
  shot_index = (shot_index + 1) % EA_SHOT_SLOTS;
}

void EaMa2ATEngine::COM_SHOT_DEG_MAX(s32, const f32* argv) {
  // A limit is plus or minus the value: a negative one means its magnitude (the shot server's
  // clamp needs its low end below its high end).
  aim_limit[0] = std::fabs(argv[0]) * 65536.0f / 360.0f;
  aim_limit[1] = std::fabs(argv[1]) * 65536.0f / 360.0f;
}

void EaMa2ATEngine::COM_GREFC_OFF(s32 argc, const f32* argv) {
  const s32 slot = IArg(argc, argv, 0);
  if (slot < 0 || slot >= EA_GREFC_SLOTS) return;
  StEaGrEfcMng& g = grefc[slot];
  // A handle of 0 means no effect, and one that has already ended is not stopped a second time.
  if (g.handle && !CheckEffectEnd(g.handle)) StopEffectByHanle(g.handle, 0);
  g.handle = 0;
}

void EaMa2ATEngine::COM_GREFC_ON(s32 argc, const f32* argv) {
  const s32 slot = IArg(argc, argv, 0);
  if (slot < 0 || slot >= EA_GREFC_SLOTS) return;
  const s32 reference = IArg(argc, argv, 3);
  // Just the upper bound is checked; a negative reference is stored as given.
  if (reference >= EA_ENGINE_IDS) {
    EngineOf(reference, "GREFC_ON");
    return;
  }
  StEaGrEfcMng& g = grefc[slot];
  // The running effect must be stopped before the slot is wiped, or its handle would be lost and
  // nothing here could stop it.
  if (g.handle && !CheckEffectEnd(g.handle)) StopEffectByHanle(g.handle, 0);
  g = StEaGrEfcMng{};
  g.slot = slot;
  const s32 duration = IArg(argc, argv, 2);
  g.duration = duration < 1 ? 0 : duration;
  g.reference = reference;
  g.node = IArg(argc, argv, 4);
  g.offset = GStXyz{argv[5], argv[6], argv[7]};
  g.effect_id = IArg(argc, argv, 8);
  // The record's length tells which rotations it has: 9 to 11 arguments none, 12 to 14 the first,
  // 15 or more both. The first is given in degrees, the second is stored as a plain integer.
  g.rotation_given = argc >= 15 ? 2 : argc >= 12 ? 1 : 0;
  for (int i = 0; i < 3; ++i) {
    g.rotation[i] = g.rotation_given ? DegToUnits(argv[9 + i]) : 0;
    g.rotation2[i] = g.rotation_given == 2 ? IArg(argc, argv, 12 + i) : 0;
  }
  g.delay = CountdownOf(IArg(argc, argv, 1));
  g.on = 1;
}

void EaMa2ATEngine::COM_SNEFC_ON(s32 argc, const f32* argv) {
  const s32 channel = IArg(argc, argv, 0);
  if (channel < 0 || channel >= EA_SNEFC_SLOTS) return;
  StEaSnEfcMng& s = snefc[channel];
  // Stopped before the reset for the same reason as in COM_GREFC_ON: the slot is what knows the
  // running sound.
  s.Stop();
  s = StEaSnEfcMng{};
  s.channel = channel;
  const s32 duration = IArg(argc, argv, 2);
  s.duration = duration < 1 ? 0 : duration;
  s.ignored = IArg(argc, argv, 3);
  s.sound_id = IArg(argc, argv, 4);
  s.delay = CountdownOf(IArg(argc, argv, 1));
  s.on = 1;
}

void EaMa2ATEngine::COM_SNEFC_RAD(s32, const f32* argv) { sound_radius = argv[0]; }

// Argument 0 says how the voice is chosen from the rest: given outright, by whether the enemy has
// been killed, at random, or by remaining life. Mode 4 deletes a track and requests nothing.
void EaMa2ATEngine::COM_ADX_ENEMY_ON(s32 argc, const f32* argv) {
  s32 voice = 0;
  switch (IArg(argc, argv, 0)) {
    case 0:
      voice = IArg(argc, argv, 1);
      break;
    case 1:
      if (!owner_enemy) return;
      voice = IArg(argc, argv, owner_enemy->GetBeKilled() ? 1 : 2);
      break;
    case 2:
      // Without a voice to choose from, the random range would be 0.
      if (argc < 2) return;
      voice = IArg(argc, argv, 1 + static_cast<s32>(EaAu1Random_MaxGet(static_cast<u32>(argc - 1))));
      break;
    case 3:
      if (!owner_enemy) return;
      // An enemy created with 100 life uses argument 1 at 30 or less and argument 2 above that.
      voice = IArg(argc, argv, owner_enemy->GetLife() <= 0.3f * static_cast<f32>(life_at_creation) ? 1 : 2);
      break;
    case 4:
      AdxTrackDelete(2);
      return;
    default:
      return;
  }
  // A voice of 0 requests nothing, which is also what a missing argument gives.
  if (voice != 0) EnemyVoiceAdxRequest(static_cast<u32>(voice), 0);
}

void EaMa2ATEngine::COM_CAM_MAGNI(s32 argc, const f32* argv) {
  cam_on = 1;
  cam_countdown = CountdownOf(IArg(argc, argv, 0));
  cam_duration = IArg(argc, argv, 1);
  cam_amplitude = argv[2];
}

// Points the current frame at another engine, to which Dispatch then sends the commands not marked
// own.
void EaMa2ATEngine::COM_BUSCHG(s32 argc, const f32* argv) {
  const s32 id = IArg(argc, argv, 0);
  EaMa1ActAiFrame* f = seq.frame;
  // Naming the same target again does nothing; TargetRefresh keeps its pointers current.
  if (!f || id == f->target_id) return;
  if (id < 0 || id >= EA_ENGINE_IDS) {
    EngineOf(id, "BUSCHG");
    return;
  }
  f->target_id = id;
  if (id == 0) {
    f->target_engine = this;
    f->target_seq = &seq;
    return;
  }
  EaMa2ATEngine* e = EaMa2ATEng1Mng_EngAdrGet(id);
  // If the engine does not exist yet, commands go to this engine. The id is kept, so TargetRefresh
  // picks the target up once it appears.
  f->target_engine = e;
  f->target_seq = e ? &e->seq : nullptr;
}

void EaMa2ATEngine::COM_ITEM_SHOT(s32, const f32*) {
  if (owner_enemy) owner_enemy->CreateAllItems();
}

// Argument 0 selects a built-in choice and the arguments after it are the labels. Most cases jump
// to the chosen label; 5 calls it, and 7 takes a damage rate in place of labels.
void EaMa2ATEngine::COM_PCALL(s32 argc, const f32* argv) {
  // Choice i is argument i + 1 where that exists; 0 means no jump.
  auto choice = [argc, argv](s32 i) { return i >= 0 && i <= argc - 2 ? KdF32S32(argv[i + 1]) : 0; };
  auto jump = [this](s32 label) {
    if (label != 0) AiJmp(label);
  };
  switch (IArg(argc, argv, 0)) {
    case 1:
      // COM_MOT_DFLT with no arguments stores -1, which is not 0 and so selects argument 2.
      jump(IArg(argc, argv, mot_default[0] != 0 ? 2 : 1));
      break;
    case 2:
      jump(choice(tactic2));
      break;
    case 3:
      jump(choice(tactic1));
      break;
    case 5: {
      // Brings final_target up to date before the distance to it is measured.
      TgtServ();
      const f32 d = EaAu0Mc_LengthGet(&movement.served_position, &final_target);
      // Rounds the distance and sorts it into bands of 5: 12.3 becomes 12 and band 2, which is
      // argument 3. From 34.5 up it is band 7, argument 8.
      const s32 i = std::min(KdF32S32(d + 0.5f) / 5, 7);
      const s32 label = choice(i);
      if (label != 0) AiCall(label);
      break;
    }
    case 6:
      jump(choice(last_damage.rateClass));
      break;
    case 7:
      if (owner_enemy && argc >= 2) owner_enemy->SetDamageRate(argv[1]);
      break;
    default:
      break;
  }
}
