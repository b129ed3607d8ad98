// The record the boss pair (types 410 and 420) shares: the step of their joint attack, each
// boss's life state, the position and facing the bigger boss publishes, and the flags of the
// abort, the win pose and the spin. There is one, for the program's length.
#pragma once
#include "game/objects/enemy_animation.h"
#include "game/objects/object_math.h"
#include "kaldo/kd_math.h"

class CEnemyBase;

// Life states of the pair's bosses.
enum Ec42010State : s8 {
  EC42010_NONE = 0,
  EC42010_ALIVE = 1,
  EC42010_DEAD = 2,
  EC42010_DEAD_BE_KILLED = 3,
  EC42010_FADE_WAIT = 4,
};

// The object ids of the pair: their weapons spare each other.
inline constexpr u32 EC410_OBJECT_ID = 1410000;
inline constexpr u32 EC420_OBJECT_ID = 1420000;

// Who of the pair a state belongs to: 0 the smaller boss (420), any other value the bigger (410).
inline constexpr s8 EC42010_WHO_420 = 0;
inline constexpr s8 EC42010_WHO_410 = 1;

class CEc42010 {
 public:
  void Init();
  void SetState(s8 who, s8 value) { (who == EC42010_WHO_420 ? state0 : state1) = value; }
  s8 GetState(s8 who) const { return who == EC42010_WHO_420 ? state0 : state1; }
  void SetReady(s8 v) { ready = v; }
  s8 GetReady() const { return ready; }
  void SetSPos(const KdPoint* p) { sPos = *p; }
  KdPoint* GetSPos() { return &sPos; }
  void SetSAng(const KdRotation* r) { sAng = *r; }
  KdRotation* GetSAng() { return &sAng; }
  void SetSDamage(s8 v) { sDamage = v; }
  s8 GetSDamage() const { return sDamage; }
  void SetSWin(s8 v) { sWin = v; }
  s8 GetSWin() const { return sWin; }
  void SetSSearch(s8 v) { sSearch = v; }
  s8 GetSSearch() const { return sSearch; }

 private:
  s8 ready = 0;
  s8 state0 = 0;
  s8 state1 = 0;
  KdPoint sPos{0.0f, 0.0f, 0.0f, 1.0f};
  KdRotation sAng{};
  s8 sDamage = 0;
  s8 sWin = 0;
  s8 sSearch = 0;
};

// The pair's one record.
CEc42010* GetASBossAddr();

// What the two bosses' state machines share: the landings of the death motion, the hold of the
// death for its voice, and the wait after death until the partner is waiting too (or was never
// there), then the fade out together.
class CEc42010Animation : public CEnemyAnimationBase {
 public:
  // The death: effect 1000920, motion 37, the appearance effect stopped, the boss's voice; the
  // body lands at marks 1 and 2 (sound 138); the last frame holds while the voice plays.
  int DEAD(int message, int param) override;
  int DEAD_WAIT(int message, int param) override;

 protected:
  // `who` is the boss's own side of the record.
  CEc42010Animation(CEnemyBase* boss, SMotionData* table, s8 who);
  s8 PartnerState() const;
  // The knock-back motion by the side of the blow: 26 from side 3, 25 from side 2, 27 from
  // behind, else 24.
  static int KnockBackMotion(AngleCross side);
  // The death voice, by how the boss died and the partner's state.
  virtual u32 DeadVoice() const = 0;

  CEnemyBase* _boss;
  u32 appearEffect = 0;
  s8 _who;
  s8 _landingMark = 1;
  s8 _landingsDone = 0;
  s8 _fading = 0;
};
