// The script engine's system modes: the animation layer's reactions (appearance, knock-back,
// knock-fly, paralysis, death, win pose) turned into script jumps, and the reactions themselves.
#include "game/enemies/actionscript/ea_engine.h"
#include "game/enemies/actionscript/ea_tasks.h"
#include "game/game_access.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"

namespace {

// System modes.
enum : s32 {
  // The animation layer's request is compared with these numbers directly, so they cannot be
  // changed on this side alone. Most reactions have an IN mode that sets them up once and a second
  // mode that waits for their end.
  SYS_SETUP = 1,
  SYS_APPEAR = 2,
  SYS_NORMAL = 3,
  SYS_KNOCK_BACK_IN = 5,
  SYS_KNOCK_BACK = 6,
  SYS_REACTION_END = 7,
  SYS_KNOCK_FLY_IN = 8,
  SYS_KNOCK_FLY = 9,
  SYS_DEAD_TRIGGER = 12,
  SYS_DEATH_SCRIPT = 13,
  SYS_DEAD_START_IN = 15,
  SYS_DEAD_START = 16,
  SYS_DEAD_START_END = 17,
  SYS_DEAD_IN = 23,
  SYS_DEAD = 24,
  SYS_DEAD_END = 25,
  SYS_DEAD_WAIT_IN = 26,
  SYS_DEAD_WAIT = 27,
  SYS_DEAD_WAIT_END = 28,
  SYS_WINPOSE_IN = 29,
  SYS_WINPOSE = 30,
  SYS_PARALYZE_IN = 32,
  SYS_PARALYZE = 33,
  SYS_PARALYZE_OUT = 34,
  SYS_FINAL = 44,
};

// Script labels of the system modes.
enum : int {
  // Scripts define their reactions under these numbers, so a change here must be made in the
  // script tables too. SeqJmpSet stops a script that is sent to a label it does not define.
  LAB_APPEAR = 6,
  LAB_KNOCK_BACK_A = 7,
  LAB_KNOCK_BACK_B = 8,
  LAB_KNOCK_FLY = 9,
  LAB_DEATH = 14,
  LAB_DEAD_START = 15,
  LAB_DEAD = 16,
  LAB_DEAD_WAIT = 17,
  LAB_WINPOSE = 19,
};

// Bits of sys_flags; the per-frame servers test the same bits as plain numbers, 1 and 5.
constexpr s32 kFlagDead = 1, kFlagDying = 2, kFlagParalysed = 4;
// The bosses (320 and 350) react to the player's death.
constexpr s32 kRscBoss320 = 4, kRscBoss350 = 5;
constexpr s32 kBossDeadMotion = 33;
constexpr s32 kBossDeadEffect = 1000920;
constexpr s32 kParalyzeSound = 424;
constexpr s32 kNoStep = -1;

// Knock-back motions by the side hit (front, back, side, other side).
constexpr s32 kKnockBackMotion[4] = {24, 27, 25, 26};

}  // namespace

void EaMa2ATEngine::DeathReset(int label) {
  // The reset comes first so that the death script does not start inside a reaction or subroutine
  // call that was still open.
  AiReset();
  AiJmp(label);
}

// Works in two halves: a waiting request runs the exit action of the old mode and becomes the new
// mode, then the switch acts on the mode. Setting sys_request therefore takes effect in the next
// call, setting sys_mode at once and without an exit action. A knock-back runs as 5, then 6 until
// the motion ends, then 7, then back to 3.
void EaMa2ATEngine::SysModeServ() {
  // A new request from the animation layer replaces a follow-up mode still waiting here, and is
  // cleared so that it counts once.
  if (anim && anim->request != 0) {
    sys_request = anim->request;
    anim->request = 0;
  }
  const bool boss = resource == kRscBoss320 || resource == kRscBoss350;
  // The death_state test makes a boss ask for its win pose once and not in each frame of the
  // player's death.
  if (death_state == 0 && owner_enemy && boss) {
    CPlayer* player = GetStagePlayer();
    if (player && player->CheckDeadStart()) {
      owner_enemy->SetActionStep(ENEMY_STEP_WINPOSE);
      death_state = 1;
    }
  }
  const bool dead = (sys_flags & kFlagDead) != 0;
  if (sys_request != 0 && sys_request != sys_mode) {
    switch (sys_mode) {
      case SYS_WINPOSE:
        if (owner_enemy) owner_enemy->SetEndWin(1);
        break;
      case SYS_DEATH_SCRIPT:
        // Also releases the death when another request cuts the death script short, not just when
        // the script runs to its end.
        if (anim) {
          anim->dead_allowed = 1;
          anim->dead_triggered = 0;
        }
        break;
      case SYS_PARALYZE:
        if (!dead) ParalyzeOut();
        break;
      case SYS_KNOCK_FLY:
        KnockBackOut();
        break;
      case SYS_KNOCK_BACK:
        if (!dead) KnockBackOut();
        break;
      default:
        break;
    }
    // A dead owner drops the end of a paralysis, since that would lead it back to the normal mode.
    if (!(sys_request == SYS_PARALYZE_OUT && dead)) sys_mode = sys_request;
    sys_request = 0;
  }
  switch (sys_mode) {
    case SYS_APPEAR:
      AiJmp(LAB_APPEAR);
      if (owner_enemy) owner_enemy->SetActionStep(static_cast<EnemyActionStep>(kNoStep));
      // Leaves this mode after one call; otherwise the script would be thrown back to its
      // appearance label each frame.
      sys_request = SYS_NORMAL;
      break;
    case SYS_KNOCK_BACK_IN:
      seq.TraceSet("== KNOCK_BACK_IN ==");
      SysWaitServReset();
      KnockBackIn();
      sys_request = SYS_KNOCK_BACK;
      break;
    case SYS_KNOCK_BACK:
    case SYS_KNOCK_FLY:
      if (mot_ended) sys_request = SYS_REACTION_END;
      break;
    case SYS_REACTION_END:
    case SYS_PARALYZE_OUT:
      sys_request = SYS_NORMAL;
      break;
    case SYS_KNOCK_FLY_IN:
      SysWaitServReset();
      KnockFlyIn();
      sys_request = SYS_KNOCK_FLY;
      break;
    case SYS_DEAD_TRIGGER:
      // An assignment, not an OR: paralysed and dying are dropped along with the rest.
      sys_flags = kFlagDead;
      SysWaitServReset();
      seq.TraceSet("== DEAD_TRG0_IN ==");
      mot_link_flag = 0;
      if (owner_obj) owner_obj->SetLinkRate(1.0f);
      DeathReset(LAB_DEATH);
      sys_mode = SYS_DEATH_SCRIPT;
      if (owner_obj) owner_obj->SetNextMotionDontLink();
      break;
    case SYS_DEATH_SCRIPT:
      // The animation layer may go on with the death once the script has stopped.
      if (!AiCheck()) {
        if (anim) {
          anim->dead_allowed = 1;
          anim->dead_triggered = 0;
        }
        sys_mode = SYS_FINAL;
      }
      break;
    case SYS_DEAD_START_IN:
      if (owner_enemy && boss) {
        owner_enemy->SetDeadMotionId(kBossDeadMotion);
        owner_enemy->SetDeadEffectId(kBossDeadEffect);
      }
      death_state = 2;
      SysWaitServReset();
      mot_link_flag = 0;
      if (owner_obj) owner_obj->SetLinkRate(1.0f);
      DeathReset(LAB_DEAD_START);
      if (owner_enemy) owner_enemy->SetActionStep(static_cast<EnemyActionStep>(kNoStep));
      sys_flags |= kFlagDying;
      if (owner_obj) owner_obj->SetNextMotionDontLink();
      sys_mode = SYS_DEAD_START;
      break;
    case SYS_DEAD_START_END:
    case SYS_DEAD_END:
      sys_mode = SYS_FINAL;
      break;
    case SYS_DEAD_IN:
      DeathReset(LAB_DEAD);
      sys_mode = SYS_DEAD;
      break;
    case SYS_DEAD_WAIT_IN:
      DeathReset(LAB_DEAD_WAIT);
      sys_request = SYS_DEAD_WAIT;
      break;
    case SYS_DEAD_WAIT_END:
      sys_request = SYS_FINAL;
      break;
    case SYS_WINPOSE_IN:
      DeathReset(LAB_WINPOSE);
      sys_request = SYS_WINPOSE;
      death_state = 1;
      if (owner_enemy) owner_enemy->SetEndWin(0);
      break;
    case SYS_WINPOSE:
      // The win pose lasts as long as its script runs, and its end is then reported to the owner.
      if (!AiCheck()) {
        sys_request = SYS_FINAL;
        if (owner_enemy) owner_enemy->SetEndWin(1);
      }
      break;
    case SYS_PARALYZE_IN:
      seq.TraceSet("== PARALYZE_IN ==");
      // Must come before ParalyzeIn, because it switches off each sound slot, including the one
      // ParalyzeIn fills.
      SysWaitServReset();
      ParalyzeIn();
      sys_request = SYS_PARALYZE;
      break;
    default:  // 1, 3, 16, 24, 27, 33, 44 and modes no reaction reaches
      break;
  }
}

// Cancels the timed work of the interrupted script, so that no attack, effect, sound, shot or
// shake it had ordered comes due during the reaction. Node spins and the material are left alone.
void EaMa2ATEngine::SysWaitServReset() {
  for (StEaAtkSlot& a : attacks) a.on = 0;
  for (StEaGrEfcMng& g : grefc) {
    // An effect that has already finished by itself is not stopped again.
    if (g.handle && !CheckEffectEnd(g.handle)) StopEffectByHanle(g.handle, 0);
    g.handle = 0;
    g.on = 0;
  }
  for (StEaSnEfcMng& s : snefc) {
    s.Stop();
    s.on = 0;
  }
  for (StEaShotSlot& s : shots) s.countdown = 0;
  cam_on = 0;
}

void EaMa2ATEngine::KnockBackIn() {
  auto damage_off = [this] {
    if (owner_obj) owner_obj->SetDamageOk(0);
    if (owner_enemy) owner_enemy->SetActionStep(static_cast<EnemyActionStep>(kNoStep));
  };
  damage_off();
  // Codes of the knock-back setting: -4 and -3 call a script label, -1 picks the motion by the
  // side hit, 0 and above is a motion id, and other negative values give motion 0.
  const s32 value = mot_default[1];
  if (value == -4 || value == -3) {
    // The script's own reaction, ending with RET.
    AiCall(value == -4 ? LAB_KNOCK_BACK_A : LAB_KNOCK_BACK_B);
    return;
  }
  damage_off();
  s32 motion = 0;
  if (value == -1) {
    // Side 1 gives motion 27; a missing owner or a side outside 0 to 3 gives motion 0.
    const s32 cross = owner_enemy ? static_cast<s32>(owner_enemy->GetDamageCross()) : -1;
    motion = cross >= 0 && cross < 4 ? kKnockBackMotion[cross] : 0;
  } else if (value >= 0) {
    motion = value;
  }
  MotStart(motion, 1, 1, 0);
  // The script stands still during the motion until KnockBackOut starts it again. With its wait
  // cleared, it then goes on without serving the rest of the old wait.
  AiWaitClr();
  AiStop();
}

void EaMa2ATEngine::KnockBackOut() {
  if (owner_obj) owner_obj->SetDamageOk(1);
  AiStart();
  mot_ended = 1;
}

void EaMa2ATEngine::KnockFlyIn() {
  if (owner_obj) owner_obj->SetDamageOk(0);
  if (owner_enemy) {
    owner_enemy->SetActionStep(static_cast<EnemyActionStep>(kNoStep));
    // Takes the owner's present place and rotation into the movement, so the flight starts from
    // there.
    AllPosSet(owner_enemy->GetPosition(), owner_enemy->GetRotation(), 0.01f);
  }
  // With another setting the script is neither called nor stopped and carries on during the
  // flight.
  if (mot_default[2] == -4) AiCall(LAB_KNOCK_FLY);
}

void EaMa2ATEngine::ParalyzeIn() {
  StEaSnEfcMng& s = snefc[0];
  // Stopped before the slot is overwritten, since the fresh record no longer knows the sound that
  // was playing.
  s.Stop();
  s = StEaSnEfcMng{};
  s.sound_id = kParalyzeSound;
  // SnEfcServ starts a sound when its delay counts down to 0, so 1 is the shortest delay that
  // works.
  s.delay = 1;
  s.on = 1;
  AiStop();
  sys_flags |= kFlagParalysed;
}

void EaMa2ATEngine::ParalyzeOut() {
  if (owner_enemy) owner_enemy->SetActionStep(static_cast<EnemyActionStep>(kNoStep));
  StEaSnEfcMng& s = snefc[0];
  s.Stop();
  // Frees slot 0 for the script again; a sound it held before the paralysis is not brought back.
  s.on = 0;
  AiStart();
  mot_ended = 1;
  sys_flags &= ~kFlagParalysed;
}
