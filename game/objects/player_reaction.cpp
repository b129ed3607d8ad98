// The player's reaction states (damage, knock-back, knock-fly, paralysis, freeze), the dying
// states, the multi-kill pose and the spells with their three kinds.
#include <iterator>

#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/object_sound.h"
#include "game/objects/player_animation.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"

namespace {

// One reaction to a blow: its motion, effect, sound and vibration preset.
struct Reaction {
  int motion;
  u32 effect;
  int sound;
  u32 vib;
};
constexpr u32 kEffectBlow = 1500006;
constexpr Reaction kDamage = {63, kEffectBlow, 166, 9};
constexpr Reaction kKnockBack = {64, kEffectBlow, 167, 10};
constexpr Reaction kKnockFly = {68, kEffectBlow, 168, 11};
// Knock-back motions by the side of the blow (front, back, negative side, positive side).
constexpr int kKnockBackMotion[] = {64, 67, 65, 66};
// Knock-fly: flying, landing, hitting a wall behind.
constexpr int kMotionFly = 68, kMotionFlyLand = 69, kMotionFlyWall = 70;
constexpr int kBehindLimit = 3640;
constexpr int kSoundFlyWall = 169, kSoundFlyLand = 129;
constexpr u32 kVibFlyWall = 12, kVibFlyLand = 13;

// A status state: its effect and the tint of its constant material.
struct Status {
  u32 effect;
  AttackAttri tint;
};
constexpr Status kParalysis = {1000071, ATTACK_ATTRI_BLOW1};
constexpr Status kFreeze = {1000072, ATTACK_ATTRI_BLOW3};
constexpr u32 kEffectThaw = 1000073;
constexpr f32 kShiverLow = 0.99f, kShiverHigh = 1.01f;

// Dying by cause (1 blow, 2 sword drain, 3 fall, 4 water).
struct Dying {
  int motion;
  u32 effect;   // on the player; 0 none
  int sound;    // -1 none
  u32 voice;    // 0 none
  u32 vib;
};
// Rows stand in cause order starting at cause 1, so DEAD_START reads row cause - 1: cause 2 gives
// motion 81, sound 172 and preset 16. The range test there follows the table's size, so a new
// cause needs its row at the matching place.
constexpr Dying kDying[] = {
    {80, 1000076, -1, 1000200, 14},
    {81, 1000077, 172, 0, 16},
    {20, 0, 171, 0, 15},
    {20, 0, 171, 0, 15},
};
constexpr u32 kEffectDrown = 1500012;
constexpr int kDeadMinFrames = 60, kDeadMaxFrames = 600;

// Multi-kill poses 72 to 78 and their effects.
constexpr int kPoseFirst = 72;
// Indexed by pose - 72, and the ids aren't in running order: pose 76 takes entry 4, 1000095, while
// pose 78 takes the last, 1000092. Pose 79 lies past the end and gets no effect.
constexpr u32 kPoseEffect[] = {1000090, 1000091, 1000093, 1000094, 1000095, 1000096, 1000092};
constexpr int kPoseWallBack = 79, kPoseWallRight = 76, kPoseWallLeft = 77;
enum : u32 { kEffectBeKilled = 1000061, kEffectBeKilledEnd = 1000062, kEffectBeKilledTop = 1000500 };
constexpr int kSoundBeKilled = 20;
constexpr int kBeKilledTopLevel = 4;
// Voices of the pose by the last victim's kind.
constexpr u32 kVoiceKind3[] = {1000520, 1000050};
constexpr u32 kVoiceKind2[] = {1000320, 1000410, 1000420, 1000510};

// Spells: motions by call type (ground, left wall, right wall, back wall, air).
constexpr int kSpellMotion[] = {47, 49, 48, 51, 50};
// SPELL_MAIN indexes kSpellMotion with these and casts 1 to 3 straight to WallType, so the three
// wall values have to stay equal to that enum's left, right and back.
enum : int { kCallGround = 0, kCallWallL = 1, kCallWallR = 2, kCallWallBack = 3, kCallAir = 4 };
constexpr int kSoundSpell = 37;
constexpr u32 kVoiceSpell = 1000050;
constexpr s32 kSpellNoDamage = 30;
// The three spells: effect at the cast, sound at the release.
struct Spell {
  u32 castEffect;
  int sound;
};
constexpr Spell kBlast = {1000080, 38};
constexpr Spell kInvincible = {1000086, 39};
constexpr Spell kShockWave = {1000089, 40};
constexpr u32 kVibSpell = 7;
enum : u32 { kEffectBlast = 1000081, kEffectInvincible = 1000082, kEffectShockWave = 1000083 };
constexpr int kBlastPower = 13, kBlastSlot = 2;

void Sound(int n) { SoundRequestPlayer(n, 0.0f, 0); }

}  // namespace

// ---- reactions ----

namespace {

// Enter and leave of the three blow reactions.
int ReactionStep(CPlayerAnimation* a, CPlayer* p, int message, const Reaction& r, int motion) {
  // Enter takes away the damage and wall permissions, and leave gives both back. A state using
  // this step must therefore pass on its leave message as well as its enter; other messages change
  // nothing.
  if (message == ANIM_MSG_ENTER) {
    a->RequestMotion(motion);
    p->EffectOn(r.effect);
    Sound(r.sound);
    PadVibRequestPresetID(r.vib);
    p->SetDamageOk(0);
    p->SetWallOk(0);
  } else if (message == ANIM_MSG_LEAVE) {
    p->SetDamageOk(1);
    p->SetWallOk(1);
  }
  return ANIM_RET_CONTINUE;
}

}  // namespace

int CPlayerAnimation::DAMAGE(int message, int) { return ReactionStep(this, _pa_player, message, kDamage, kDamage.motion); }

// The blow's cross value picks the motion: 2 gives motion 65, while 4 or more falls back to 64. It
// is read again on later messages, but ReactionStep uses the motion on enter alone, so a change in
// mid-reaction has no effect.
int CPlayerAnimation::KNOCK_BACK(int message, int) {
  const u8 cross = _pa_player->GetDamageCross();
  const int motion = cross < std::size(kKnockBackMotion) ? kKnockBackMotion[cross] : kKnockBack.motion;
  return ReactionStep(this, _pa_player, message, kKnockBack, motion);
}

// Flying motion 68 is followed by landing 69 when it runs out, or by wall motion 70 when something
// is touched behind. Enter and leave go through ReactionStep, so the permissions are paired as in
// the other two blows.
int CPlayerAnimation::KNOCK_FLY(int message, int) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER:
      _pa_knockFlySound = 0;
      return ReactionStep(this, p, message, kKnockFly, kKnockFly.motion);
    case ANIM_MSG_FRAME:
      if (GetMotionId() == kMotionFly && CheckTuchBehindGroundState(p->GetGroundState(), p->GetRotation(), kBehindLimit)) {
        RequestMotion(kMotionFlyWall);
        Sound(kSoundFlyWall);
        PadVibRequestPresetID(kVibFlyWall);
      } else if (GetMotionId() == kMotionFlyLand && !_pa_knockFlySound && p->CheckLand() &&
                 GetFrameMotion() > GetMotionDataFrame(0)) {
        // The flag holds the landing sound to one per knock-fly, since the condition can stay true
        // for many frames; enter clears it.
        _pa_knockFlySound = 1;
        Sound(kSoundFlyLand);
        PadVibRequestPresetID(kVibFlyLand);
      }
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_MOTION_END:
      // The end of the flight is answered with KEEP because the state has to live on for the
      // landing motion; the end of 69 or 70 returns CONTINUE.
      if (GetMotionId() != kMotionFly) return ANIM_RET_CONTINUE;
      RequestMotion(kMotionFlyLand);
      return ANIM_RET_KEEP;
    default:
      return ReactionStep(this, p, message, kKnockFly, kKnockFly.motion);
  }
}

namespace {

// The common steps of paralysis and freeze; `counter` is the player's status counter.
int StatusStep(CPlayerAnimation* a, CPlayer* p, int message, const Status& s, s32* counter, u32* effect, f32* speed,
               f32* link, bool shiver) {
  switch (message) {
    case ANIM_MSG_ENTER:
      *speed = p->GetMotionSpeed();
      *link = p->GetLinkSpeed();
      // Both speeds are stored before they are zeroed. Paralysis and freeze share the two saved
      // fields, so the leave of one must run before the enter of the other; otherwise 0 would be
      // stored and later restored as the speed.
      p->SetMotionSpeed(0.0f);
      p->SetLinkSpeed(0.0f);
      *effect = p->EffectOn(s.effect);
      p->SetConstantMaterial(s.tint);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      // Counted down before the test: a counter of 3 goes to 2 and 1, then reaches 0 on the third
      // frame and ends the state. A counter of 1 or less ends it on the first.
      --*counter;
      if (shiver) p->GetScale()->Set(Rdf(kShiverLow, kShiverHigh), Rdf(kShiverLow, kShiverHigh), Rdf(kShiverLow, kShiverHigh));
      return *counter < 1 ? ANIM_RET_END : ANIM_RET_CONTINUE;
    case ANIM_MSG_MOTION_END:
      return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      // Leave undoes enter whether the counter ran out or another state cut in. Zeroing the
      // counter at the end drops any time that was left.
      p->ResetConstantMaterial();
      if (shiver) p->GetScale()->Init();
      p->SetMotionSpeed(*speed);
      p->SetLinkSpeed(*link);
      StopKeepEffect(effect);
      *counter = 0;
      return ANIM_RET_CONTINUE;
    default:
      (void)a;
      return ANIM_RET_CONTINUE;
  }
}

}  // namespace

int CPlayerAnimation::PARALYZE(int message, int) {
  return StatusStep(this, _pa_player, message, kParalysis, _pa_player->GetParalysisCounter(), &_pa_paralyzeEffect,
                    &_pa_savedMotionSpeed, &_pa_savedLinkSpeed, true);
}

int CPlayerAnimation::FREEZE(int message, int) {
  const int answer = StatusStep(this, _pa_player, message, kFreeze, _pa_player->GetFreezeCounter(), &_pa_freezeEffect,
                                &_pa_savedMotionSpeed, &_pa_savedLinkSpeed, false);
  if (message == ANIM_MSG_LEAVE) _pa_player->EffectOn(kEffectThaw);
  return answer;
}

// ---- dying ----

int CPlayerAnimation::DEAD_START(int message, int) {
  // Dying takes two states: this one starts the motion for the cause, and its leave asks for DEAD,
  // which waits and then sets the player dead.
  CPlayer* p = _pa_player;
  if (message == ANIM_MSG_LEAVE) {
    RequestAnimationUseList(ANIM_ID_DEAD);
    return ANIM_RET_CONTINUE;
  }
  if (message != ANIM_MSG_ENTER) return ANIM_RET_CONTINUE;
  p->PadDisable();
  p->SetHitOk(0);
  p->SetDeadStart(1);
  const u8 cause = p->GetDeathCause();
  // Cause 0, or one past the table, skips motion, effect, sound, voice and vibration, yet the pad,
  // hit and camera steps still apply.
  if (cause >= 1 && cause <= std::size(kDying)) {
    const Dying& d = kDying[cause - 1];
    RequestMotion(d.motion);
    if (d.effect) p->EffectOn(d.effect);
    if (d.sound >= 0) Sound(d.sound);
    if (d.voice) EnemyVoiceAdxRequest(d.voice, 0);
    PadVibRequestPresetID(d.vib);
  }
  camMngSetLock(1);
  if (cause == 4) RequestEffectStay(kEffectDrown, p->GetDrawMatrix());
  if (cause == 3 || cause == 4) p->SetCollision(0);
  return ANIM_RET_CONTINUE;
}

int CPlayerAnimation::DEAD(int message, int) {
  if (message == ANIM_MSG_FRAME) {
    const int n = GetAnimationCount();
    CStageChara* chara = GetStageCharaBase();
    // Below 60 nothing is decided. From 60 to 599 the stage must answer yes to
    // CheckEnemyEndWinAction, and with no stage object the wait goes on; at 600 the player is set
    // dead regardless.
    if ((n >= kDeadMinFrames && chara && chara->CheckEnemyEndWinAction()) || n >= kDeadMaxFrames) {
      _pa_player->SetDead(1);
    }
  }
  return ANIM_RET_KEEP;
}

// ---- the multi-kill pose ----

int CPlayerAnimation::BEKILLED(int message, int) {
  CPlayer* p = _pa_player;
  const int pose = p->GetBeKilledPose();
  switch (message) {
    case ANIM_MSG_ENTER:
      _pa_beKilled = 0;
      _pa_beKilledMark = 0;
      RequestMotion(pose);
      _pa_beKilledEffect[0] = p->EffectOn(kEffectBeKilled);
      p->SetGravity(0);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      // The pose effect and the voice hold back until the motion speed rises above 0; the flag
      // then makes this a single event per pose.
      if (!_pa_beKilled && p->GetMotionSpeed() > 0.0f) {
        _pa_beKilled = 1;
        const int i = pose - kPoseFirst;
        if (i >= 0 && i < static_cast<int>(std::size(kPoseEffect))) p->EffectOn(kPoseEffect[i]);
        if (!Rd2(p->GetPerformance()->Int(PPF_NO_VOICE_CHANCE))) {
          const s32 kind = p->GetKilledKind();
          if (kind == 3) EnemyVoiceAdxRequest(kVoiceKind3[Rd(0, 1)], 0);
          if (kind == 2) EnemyVoiceAdxRequest(kVoiceKind2[Rd(0, 3)], 0);
        }
      }
      // This mark depends on the motion passing its data frame 0, not on the step above. The
      // stage's StartEnemyBeKilledDead and the sound share the frame, and the flag keeps them from
      // repeating.
      if (!_pa_beKilledMark && GetFrameMotion() > GetMotionDataFrame(0)) {
        _pa_beKilledMark = 1;
        if (CStageChara* chara = GetStageCharaBase()) chara->StartEnemyBeKilledDead();
        Sound(kSoundBeKilled);
        if (p->GetBeKilledLevel() == kBeKilledTopLevel) _pa_beKilledEffect[1] = p->EffectAtPlayer(kEffectBeKilledTop);
      }
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_MOTION_END:
      return p->GetBeKilled() ? ANIM_RET_KEEP : ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      p->SetGravity(1);
      StopKeepEffect(&_pa_beKilledEffect[0]);
      StopKeepEffect(&_pa_beKilledEffect[1]);
      p->EffectOn(kEffectBeKilledEnd);
      // The wall poses hand over to the matching wall idle state; the other poses ask for no
      // follow-up here.
      if (pose == kPoseWallBack) RequestAnimationUseList(ANIM_ID_WALL_LOCKED_IDLE);
      if (pose == kPoseWallRight) RequestAnimationUseList(ANIM_ID_WALL_R_IDLE);
      if (pose == kPoseWallLeft) RequestAnimationUseList(ANIM_ID_WALL_L_IDLE);
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}

// ---- spells ----

int CPlayerAnimation::SPELL_MAIN(int message, int param, int callType) {
  // Wraps the chosen spell for the five ways of calling it. Stock, wall, gravity and permissions
  // are handled first, then the same message goes to SPELL00, SPELL01 or SPELL02, whose answer is
  // returned.
  CPlayer* p = _pa_player;
  if (message == ANIM_MSG_ENTER) {
    p->SetJustSpell();
    p->SetNowSpell(1);
    p->SetHitOk(0);
    // The type is fixed here for the whole cast, so enter and leave reach the same spell even if
    // the player's selected type changes in between.
    p->SetSpellTypeNow(p->GetSpellType());
    p->AddSpellStock(-1);
    p->SetVel(0.0f, 0.0f, 0.0f);
    if (callType >= kCallWallL && callType <= kCallWallBack) StartWall(static_cast<WallType>(callType));
    if (callType == kCallAir) p->SetGravity(0);
    RequestMotion(kSpellMotion[callType]);
    Sound(kSoundSpell);
    EnemyVoiceAdxRequest(kVoiceSpell, 0);
    CStageChara* chara = GetStageCharaBase();
    if (chara && chara->CheckBossAliveTask()) chara->EnableScoreHitToBoss();
  } else if (message == ANIM_MSG_LEAVE) {
    p->SetNowSpell(0);
    // Must precede the dispatch below: SPELL01 clears this permission again at its release, and
    // the other order would undo that.
    p->SetHitOk(1);
    p->SetNoDamageCount(kSpellNoDamage);
    if (callType >= kCallWallL && callType <= kCallWallBack) {
      EndWall();
      RequestAnimationUseList(callType == kCallWallBack ? ANIM_ID_WALL_LOCKED_IDLE
                              : callType == kCallWallR ? ANIM_ID_WALL_R_IDLE
                                                       : ANIM_ID_WALL_L_IDLE);
    }
    if (callType == kCallAir) p->SetGravity(1);
  }
  int answer = ANIM_RET_CONTINUE;
  switch (p->GetSpellTypeNow()) {
    case PST_BLAST:
      answer = SPELL00(message, param);
      break;
    case PST_INVINCIBLE:
      answer = SPELL01(message, param);
      break;
    case PST_SHOCKWAVE:
      answer = SPELL02(message, param);
      break;
    default:
      break;
  }
  // Cleared after the dispatch, because the release runs on the leave message and the switch needs
  // the type until then.
  if (message == ANIM_MSG_LEAVE) p->SetSpellTypeNow(PST_NONE);
  return answer;
}

int CPlayerAnimation::SPELL(int message, int param) { return SPELL_MAIN(message, param, kCallGround); }
int CPlayerAnimation::SPELL_WALL_L(int message, int param) { return SPELL_MAIN(message, param, kCallWallL); }
int CPlayerAnimation::SPELL_WALL_R(int message, int param) { return SPELL_MAIN(message, param, kCallWallR); }
int CPlayerAnimation::SPELL_WALL_LOCKED(int message, int param) { return SPELL_MAIN(message, param, kCallWallBack); }
int CPlayerAnimation::SPELL_JUMP(int message, int param) { return SPELL_MAIN(message, param, kCallAir); }

namespace {

// The cast and release common to the three spells; answers whether the release runs now.
bool SpellStep(CPlayer* p, int message, const Spell& s) {
  // The release hangs on the leave message, not on the motion's end, so the state's exit triggers
  // it whichever way it comes about.
  if (message == ANIM_MSG_ENTER) p->EffectAtPlayer(s.castEffect);
  if (message != ANIM_MSG_LEAVE) return false;
  Sound(s.sound);
  PadVibRequestPresetID(kVibSpell);
  return true;
}

}  // namespace

int CPlayerAnimation::SPELL00(int message, int) {
  CPlayer* p = _pa_player;
  if (SpellStep(p, message, kBlast)) {
    KdPoint at;
    p->GetHitPosition(&at);
    RequestEffectStay(p, kEffectBlast, &at, p->GetRotation(), nullptr);
    p->CheckHitToEnemy(kBlastPower, kBlastSlot, nullptr, nullptr);
  }
  return ANIM_RET_CONTINUE;
}

int CPlayerAnimation::SPELL01(int message, int) {
  CPlayer* p = _pa_player;
  if (SpellStep(p, message, kInvincible)) {
    p->SetInvincibleCount(p->GetPerformance()->Int(PPF_INVINCIBLE_FRAMES));
    // SPELL_MAIN has just set the hit permission to 1 on this same leave message; taking it back
    // here lets it stay off beyond the cast.
    p->SetHitOk(0);
    p->StartInvincibleEffect(kEffectInvincible);
  }
  return ANIM_RET_CONTINUE;
}

int CPlayerAnimation::SPELL02(int message, int) {
  CPlayer* p = _pa_player;
  if (SpellStep(p, message, kShockWave)) {
    p->SetShockWaveCharges(p->GetPerformance()->Int(PPF_SHOCKWAVE_CHARGES));
    p->StartShockWaveEffect(kEffectShockWave);
  }
  return ANIM_RET_CONTINUE;
}
