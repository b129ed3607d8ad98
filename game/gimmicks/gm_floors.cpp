// Floors and walls that move: the falling floor that sinks under the player and comes back, the
// shuttling and turning moving floor, its two appear triggers, and the shuttling damage wall.
#include "game/gimmicks/gm_floors.h"

#include <cmath>

#include "game/collision/scol.h"
#include "game/game_access.h"
#include "game/objects/object_base.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"

// Raised by MG_StandTazrelYuka, polled by PutTazrelAppearYuka::Main and lowered by that trigger's
// destructor. It is global, so every live trigger of that type sees it.
s32 Tazrel_Flag = 0;

void MG_StandTazrelYuka() { Tazrel_Flag = 1; }

namespace {

// Parameters shared by the floors and the wall.
enum : u32 { P_END_X = 8, P_END_Y = 9, P_END_Z = 10, P_FRAMES = 11 };

f32 Length(const KdVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A frame count below 1 is taken as 1 (the whole way in one frame): a damaged count never makes an
// infinite step or a leg that never ends.
s32 FramesOf(s32 frames) { return frames < 1 ? 1 : frames; }

// (to - from) / frames.
KdVector StepOf(const KdPoint& from, const KdPoint& to, s32 frames) {
  const f32 n = static_cast<f32>(FramesOf(frames));
  return {(to.x - from.x) / n, (to.y - from.y) / n, (to.z - from.z) / n, 0.0f};
}

KdPoint EndOf(const MapElement* element) {
  return {gmParamF(element, P_END_X), gmParamF(element, P_END_Y), gmParamF(element, P_END_Z), 1.0f};
}

// The comparison is exact: an end that differs by the smallest fraction still counts as a move.
int Differs(const KdPoint& a, const KdPoint& b) { return a.x != b.x || a.y != b.y || a.z != b.z ? 1 : 0; }

int BeingKilled() {
  // Without a registry the answer is no, and the floors keep moving.
  CStageChara* chara = GetStageCharaBase();
  return chara && chara->GetNowBeKilled() ? 1 : 0;
}

void Add(KdPoint* p, const KdVector& v, f32 sign) {
  p->x += sign * v.x;
  p->y += sign * v.y;
  p->z += sign * v.z;
}

}  // namespace

// ---- GmShuttle ----

void GmShuttle::Init(const KdPoint& from, const KdPoint& to, s32 legFrames) {
  start = from;
  end = to;
  frames = FramesOf(legFrames);
  // The per-frame share of one leg: 0 to 100 in 50 frames gives 2. The return leg uses the same
  // step with its sign turned.
  step = StepOf(from, to, legFrames);
  state = GM_FLOOR_OUTBOUND;
  counter = 0;
}

void GmShuttle::Step(KdPoint* position) {
  if (state == GM_FLOOR_OUTBOUND) {
    if (counter == frames) {
      counter = 0;
      state = GM_FLOOR_RETURN;
      *position = end;
    }
    Add(position, step, 1.0f);
  } else if (state == GM_FLOOR_RETURN) {
    if (counter == frames) {
      counter = 0;
      state = GM_FLOOR_OUTBOUND;
      *position = start;
    }
    Add(position, step, -1.0f);
  } else {
    // Any other state leaves both position and counter untouched.
    return;
  }
  ++counter;
}

// ---- floors ----

GmFloorBase::GmFloorBase(TlTask* parent, MapArrange* arrange, MapElement* element)
    : GM_ObjectBase(parent, arrange, element) {
  _gm_skipCol = 0;
  const void* image = PackageExtData(0);
  // Without an image in the package's first extension data the floor gets no collision. Each kind
  // is placed only if it was created.
  if (image) {
    if (CreateCollision(image, 1)) InitColPosition();
    if (CreateFloorCol(image, 1)) InitFloorPosition();
    if (CreateWallCol(image, 1)) InitWallPosition();
    if (CreateCeilingCol(image)) SyncCeilingPosition(1);
  }
}

// Called after a move, so the collision follows the model. While clipped it is left where it was
// last put.
void GmFloorBase::UpDateCol() {
  if (!_gm_visible) return;
  SyncColPosition(1);
  SyncWallPosition(1);
  SyncFloorPosition(1);
  SyncCeilingPosition(1);
}

// ---- falling floor ----

PutRakkaYuka::PutRakkaYuka(TlTask* parent, MapArrange* arrange, MapElement* element)
    : GmFloorBase(parent, arrange, element) {
  // Kept apart because Main moves _so_position itself, and the way back needs the original place.
  _start = _so_position;
  _end = EndOf(element);
  _toEnd = ParamI(P_FRAMES);
  _wait = ParamI(12);
  _back = ParamI(13);
  _gm_clip = ParamI(14);
  // The parameter picks a pair of sounds, one shot and loop: 109 gives 109 with 107, and any other
  // value gives 108 with 106.
  if (ParamI(15) == 109) {
    _soundA = 109;
    _soundB = 107;
  } else {
    _soundA = 108;
    _soundB = 106;
  }
  _stepEnd = StepOf(_start, _end, _toEnd);
  // Sinking and coming back have their own frame counts: 60 units down in 30 frames is 2 a frame,
  // and back in 60 frames is 1.
  _stepBack = StepOf(_end, _start, _back);
  _moves = Differs(_start, _end);
}

void PutRakkaYuka::StartSounds() {
  if (!_moves) return;
  GM_SoundRequest(_soundA);
  GM_LoopSoundRequest(_soundB);
}

// Returns 1 on arrival. A rest no longer than one step is closed by snapping to the target, so the
// floor does not run past it: with 3 left and a step of 2 it moves, and with 1 left it snaps. It
// measures from the current place, so it also works after a turn halfway. If start and end are
// equal it arrives at once.
int PutRakkaYuka::MoveTowards(const KdPoint& target, const KdVector& step) {
  const KdVector rest{target.x - _so_position.x, target.y - _so_position.y, target.z - _so_position.z, 0.0f};
  if (Length(rest) <= Length(step)) {
    _so_position = target;
    return 1;
  }
  Add(&_so_position, step, 1.0f);
  return 0;
}

void PutRakkaYuka::Main() {
  if (BeingKilled()) {
    UpDateCol();
    return;
  }
  GM_ObjectBase::Main();
  // Restarting on each change of touch makes the counter measure how long the player has been on
  // or off without a break, which the waits below depend on.
  if (_touch != _lastTouch) {
    _lastTouch = _touch;
    _counter = 0;
  }
  switch (_state) {
    case GM_FLOOR_IDLE: GM_LoopSoundStop(); break;
    case GM_FLOOR_ARMED:
      // The player must stay on for the whole wait. With a wait of 3 the floor leaves on the
      // fourth touched call; stepping off restarts the count but leaves the floor armed.
      if (_counter == _wait && _touch) {
        _counter = 0;
        _state = GM_FLOOR_OUTBOUND;
        StartSounds();
      }
      ++_counter;
      break;
    case GM_FLOOR_OUTBOUND:
      // Being off must last GM_RAKKA_TURN_FRAMES before the floor turns, so a short hop does not
      // send it back. The return leg below asks the same of being on.
      if (_counter >= GM_RAKKA_TURN_FRAMES && !_touch) {
        _state = GM_FLOOR_RETURN;
        GM_LoopSoundStop();
        break;
      }
      if (MoveTowards(_end, _stepEnd)) {
        _state = GM_FLOOR_AT_END;
        _counter = 0;
      }
      ++_counter;
      break;
    case GM_FLOOR_AT_END:
      GM_LoopSoundStop();
      // At the end there is no such delay: the first untouched frame starts the return, which runs
      // without the loop sound.
      if (!_touch) _state = GM_FLOOR_RETURN;
      break;
    case GM_FLOOR_RETURN:
      if (_counter >= GM_RAKKA_TURN_FRAMES && _touch) {
        StartSounds();
        _state = GM_FLOOR_OUTBOUND;
        break;
      }
      if (MoveTowards(_start, _stepBack)) {
        // Back to idle, so the next touch has to arm the floor and sit through the wait again.
        _state = GM_FLOOR_IDLE;
        _counter = 0;
      }
      ++_counter;
      break;
    default: break;
  }
  UpDateCol();
  // Cleared last: CallUnderTouch must set it again before the next call, and a frame without that
  // counts as stepping off.
  _touch = 0;
}

int PutRakkaYuka::CallUnderTouch(SColMvParam* param) {
  CPlayer* player = GetStagePlayer();
  // Only the player arms or holds the floor; other objects standing on it are ignored.
  if (!param || !param->owner || !player || param->owner->GetObjectId() != player->GetObjectId()) return 1;
  if (_state == GM_FLOOR_IDLE) _state = GM_FLOOR_ARMED;
  _touch = 1;
  return 1;
}

// ---- moving floor ----

PutKadouYuka::PutKadouYuka(TlTask* parent, MapArrange* arrange, MapElement* element)
    : GmFloorBase(parent, arrange, element) {
  const KdPoint end = EndOf(element);
  _shuttle.Init(_so_position, end, ParamI(P_FRAMES));
  _moves = Differs(_so_position, end);
  _turn = ParamI(12);
  _gm_clip = ParamI(13);
  _loopSound = ParamI(14) == 107 ? 107 : 106;
}

void PutKadouYuka::Main() {
  if (BeingKilled()) {
    UpDateCol();
    return;
  }
  // The base works with the place reached on the last frame, as the shuttle steps after it.
  _gm_position = _so_position;
  GM_ObjectBase::Main();
  // A floor that only turns on the spot has no loop sound.
  if (_gm_visible && _moves) GM_LoopSoundRequest(_loopSound);
  else GM_LoopSoundStop();
  // Stepped even when clipped, so the floor keeps its timing out of sight.
  _shuttle.Step(&_so_position);
  UpDateCol();
  _so_rotation.y = AngleAddWrapped(_so_rotation.y, _turn);
  if (_frame % GM_KADOU_VOLUME_FRAMES == 0) GM_LoopSoundSetVolume();
  ++_frame;
}

// ---- appear triggers ----

PutAreaAppearYuka::PutAreaAppearYuka(TlTask* parent, MapArrange* arrange, MapElement* element)
    : GM_ObjectBase(parent, arrange, element), _arrange(arrange), _element(element) {
  const void* image = PackageExtData(0);
  if (image && CreateAreaCol(image, 0)) SyncAreaPosition(1);
}

int PutAreaAppearYuka::CallApproach(SCollisionData*) {
  if (_spawned) return 1;
  // The floor is built from this trigger's own placement, so it reads the same parameter list, and
  // it is made a child of the trigger.
  new PutKadouYuka(this, _arrange, _element);
  _spawned = 1;
  return 1;
}

PutTazrelAppearYuka::PutTazrelAppearYuka(TlTask* parent, MapArrange* arrange, MapElement* element)
    : GM_ObjectBase(parent, arrange, element), _arrange(arrange), _element(element) {}

// Without this a trigger made later would find the flag still up and spawn its floor at once.
PutTazrelAppearYuka::~PutTazrelAppearYuka() { Tazrel_Flag = 0; }

void PutTazrelAppearYuka::Main() {
  if (!Tazrel_Flag || _spawned) return;
  new PutKadouYuka(this, _arrange, _element);
  _spawned = 1;
}

// ---- damage wall ----

PutDamageKabe::PutDamageKabe(TlTask* parent, MapArrange* arrange, MapElement* element)
    : GM_ObjectBase(parent, arrange, element) {
  Gm_CreateCollision(0);
  InitAttackParam(&_power, ParamI(12), 1, 127);
  _shuttle.Init(_so_position, EndOf(element), ParamI(P_FRAMES));
  _gm_clip = ParamI(13);
}

void PutDamageKabe::Main() {
  GM_ObjectBase::Main();
  _shuttle.Step(&_so_position);
  // Synced after the step, so the zap below tests the wall where it now stands.
  SyncAttackPosition(1);
  if (_gm_visible && !_hit) {
    // InitAttackParam leaves this at 0, so it must be set before the zap.
    _power.hitAvoid = 1;
    if (gmZapPlayer(_so_slot[SLOT_ATTACK].link, &_so_position, &_power)) {
      wSoundRequest(static_cast<int>(GM_KABE_HIT_SE), _gm_distance);
      _hit = 1;
    }
  }
  // The hitting call is counted too: the wall can hit again GM_KABE_COOL_FRAMES calls after the
  // hit.
  if (_hit && ++_cool >= GM_KABE_COOL_FRAMES) {
    _hit = 0;
    _cool = 0;
  }
}

int PutDamageKabe::CallHit(SCollisionData* d) {
  if (!d) return 1;
  // The record gets pointers to this wall's own members, not copies, so it is good only while the
  // wall exists.
  d->at = &_gm_position;
  d->power = &_power;
  return 1;
}

void MG_PutRakkaYuka(TlTask* parent, MapArrange* arrange, MapElement* element) { new PutRakkaYuka(parent, arrange, element); }
void MG_PutKadouYuka(TlTask* parent, MapArrange* arrange, MapElement* element) { new PutKadouYuka(parent, arrange, element); }
void MG_PutAreaAppearYuka(TlTask* parent, MapArrange* arrange, MapElement* element) {
  new PutAreaAppearYuka(parent, arrange, element);
}
void MG_PutTazrelAppearYuka(TlTask* parent, MapArrange* arrange, MapElement* element) {
  new PutTazrelAppearYuka(parent, arrange, element);
}
void MG_PutDamageKabe(TlTask* parent, MapArrange* arrange, MapElement* element) { new PutDamageKabe(parent, arrange, element); }
