// The boss pair's shared record: one static instance, reset by each boss's constructor.
#include "game/enemies/ec42010.h"

namespace {
CEc42010 gPair;
}  // namespace

void CEc42010::Init() {
  ready = 0;
  state0 = EC42010_NONE;
  state1 = EC42010_NONE;
  sDamage = 0;
  sWin = 0;
  sSearch = 0;
  sPos = KdPoint{0.0f, 0.0f, 0.0f, 1.0f};
  sAng = KdRotation{0, 0, 0};
}

CEc42010* GetASBossAddr() { return &gPair; }
