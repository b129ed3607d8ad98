// Event commands for actors (show, hide, motion, position, blend, shadow, the player's scarf and
// wind) and for the stage camera (look-at, perspective, camera motions).
#include "event_command_args.h"
#include "game/game_access.h"
#include "game/sequence/event_actor.h"
#include "game/sequence/translate.h"
#include "game/stage/map_arrange.h"
#include "veldra/vd_camera.h"

using eact::F32;
using eact::Angle;
using eact::Elapsed;
using eact::ResetCounter;
using eact::U32;

namespace {

// Runs the script commands that act on event actors and on the stage camera. A timed handler uses
// step 0 to read its parameter words, apply whatever is immediate and store its starting values in
// the work record, then answers 1 to be called again. Later calls advance the work counter,
// compute the present value from it and answer 0 once the command has ended. Actors are looked up
// afresh on each call, so no actor pointer is held between frames and a command whose actor has
// gone simply ends. Durations below 2 are handled on the first call, which also keeps a zero
// duration out of the divisions.
constexpr u32 kStopMotion = 0xFFFFFFFFu;



// The work record keeps points as three consecutive floats without w, so reading one back restores
// w as 1. Keep is the counterpart; its caller must leave three free slots from the pointer on.
KdPoint PointAt(const f32* v) { return {v[0], v[1], v[2], 1.0f}; }
void Keep(f32* v, const KdPoint& p) {
  v[0] = p.x;
  v[1] = p.y;
  v[2] = p.z;
}

// The two status bits are opposites and are changed together, here and in ForbidDraw, so that
// neither function leaves an element marked both as switched off and as always drawn.
void PermitDraw(MapElement* e) {
  e->AndStatus(~MAP_STATUS_DRAW_OFF);
  e->OrStatus(MAP_STATUS_ALWAYS_DRAW);
}
void ForbidDraw(MapElement* e) {
  e->OrStatus(MAP_STATUS_DRAW_OFF);
  e->AndStatus(~MAP_STATUS_ALWAYS_DRAW);
}

// The event actor a command names in word 0, or null with the command's error line. Without an
// object manager (an event without an arrangement) there are no actors: null, silently.
EventAddObject* FindActor(EventAction* event, const u8* params, const char* name, bool player = false) {
  // The checks below get the whole id, while the object manager is asked with the low 16 bits
  // alone: 0x00010005 looks up task object 5.
  const u32 id = U32(params, 0);
  EventObjectManager* manager = event ? event->GetObjectManager() : nullptr;
  if (!manager) return nullptr;
  // This search tries the stage's own map before the event's arrangements, so an element that was
  // found may still not belong to the event. That is why the task or player check follows.
  MapElement* e = EactSearchElement(id);
  if (!e) {
    ERRLOG_POST(event, "%s / task %d nothing", name, id);
    return nullptr;
  }
  if (!(player ? _CheckEventPlayer(e, id) : _CheckEventTask(e, id))) {
    ERRLOG_POST(event, player ? "%s / %d not event player" : "%s / %d not event task", name, id);
    return nullptr;
  }
  auto* actor = dynamic_cast<EventAddObject*>(manager->GetTaskObject(id & 0xFFFF));
  if (!actor) ERRLOG_POST(event, "%s / task %d nothing", name, id);
  return actor;
}

// The lookup reports its own errors, but an actor that passes it and is not a cEventPlayer gives
// null without an error line.
cEventPlayer* FindPlayer(EventAction* event, const u8* params, const char* name) {
  return dynamic_cast<cEventPlayer*>(FindActor(event, params, name, true));
}

}  // namespace

// Makes an element drawable and, for an event actor, raises its alpha from 0 to 1 over the frames
// in word 1. The draw flags change at the start, since the actor has to be drawn while it fades.
int EactInst_Show(EventAction* event, u8* params, EactCommandWork* work) {
  const u32 fade = U32(params, 1);
  if (work->step == 0) {
    MapElement* e = EactSearchElement(U32(params, 0));
    if (!e) {
      ERRLOG_POST(event, "Show / task %d nothing", U32(params, 0));
      return 0;
    }
    PermitDraw(e);
    // An element that is not an event task has no actor to fade: its flags are already switched,
    // so the command is finished whatever the fade length.
    if (!_CheckEventTask(e, U32(params, 0))) return 0;
    EventAddObject* actor = FindActor(event, params, "Show");
    if (!actor) return 0;
    if (fade < 2) {
      actor->SetAlpha(1.0f);
      return 0;
    }
    // This slot holds the alpha gained per frame: a fade of 20 stores 0.05.
    work->start[0] = 1.0f / static_cast<f32>(fade);
    actor->SetAlpha(0.0f);
    ResetCounter(work);
    work->step = 1;
    return 1;
  }
  EventAddObject* actor = FindActor(event, params, "Show");
  if (!actor) return 0;
  _IncrementWorkCounter(work);
  // The counter ends the fade even if the summed steps have not quite reached 1, and sets alpha to
  // exactly 1.
  if (work->counter >= fade) {
    actor->SetAlpha(1.0f);
    return 0;
  }
  // The step is scaled by the frame ratio, so a frame counted double adds twice as much: 0.05 at
  // ratio 2 takes alpha from 0.5 to 0.6.
  const f32 a = actor->GetAlpha() + work->start[0] * GetEventFrameRatio();
  actor->SetAlpha(a < 1.0f ? a : 1.0f);
  return a < 1.0f ? 1 : 0;
}

// The reverse of Show: alpha runs from 1 to 0 and drawing is forbidden only after it gets there,
// because forbidding it earlier would cut the fade short. An element that is no event task is
// hidden at once.
int EactInst_Hide(EventAction* event, u8* params, EactCommandWork* work) {
  const u32 fade = U32(params, 1);
  MapElement* e = EactSearchElement(U32(params, 0));
  if (work->step == 0) {
    if (!e) {
      ERRLOG_POST(event, "Hide / task %d nothing", U32(params, 0));
      return 0;
    }
    if (!_CheckEventTask(e, U32(params, 0))) {
      ForbidDraw(e);
      return 0;
    }
    EventAddObject* actor = FindActor(event, params, "Hide");
    if (!actor) return 0;
    if (fade < 2) {
      ForbidDraw(e);
      actor->SetAlpha(0.0f);
      return 0;
    }
    work->start[0] = 1.0f / static_cast<f32>(fade);
    actor->SetAlpha(1.0f);
    ResetCounter(work);
    work->step = 1;
    return 1;
  }
  EventAddObject* actor = FindActor(event, params, "Hide");
  // The element is needed as well as the actor, because the draw flags switched at the end belong
  // to it.
  if (!actor || !e) return 0;
  _IncrementWorkCounter(work);
  f32 a = actor->GetAlpha() - work->start[0] * GetEventFrameRatio();
  if (work->counter >= fade || a <= 0.0f) a = 0.0f;
  actor->SetAlpha(a);
  if (a > 0.0f) return 1;
  ForbidDraw(e);
  return 0;
}

// Starts or stops an actor's motion and, unless it loops freely, keeps the command alive until the
// motion ends or its duration is over. Words: 1 motion number, 2 speed, 3 blend frames, 4
// duration, 5 loop when equal to 1.
int EactInst_SetMotion(EventAction* event, u8* params, EactCommandWork* work) {
  EventAddObject* actor = FindActor(event, params, "SetMotion");
  if (!actor) return 0;
  const u32 duration = U32(params, 4);
  if (work->step == 0) {
    // Link speed is the share of the blend done per frame: 8 blend frames give 0.125, none gives
    // 1. It is set before the motion changes, so it is in place when SetMotion is called.
    const u32 blend = U32(params, 3);
    if (blend) {
      actor->SetMotionLinkSpeed(1.0f / static_cast<f32>(blend));
      actor->SetUserStatus(EACTOR_LINK);
    } else {
      actor->SetMotionLinkSpeed(1.0f);
      actor->ResetUserStatus(EACTOR_LINK);
    }
    const u32 number = U32(params, 1);
    // The all-ones number asks for a stop instead of a motion. It is tested before the signed
    // cast, which would turn it into -1.
    if (number == kStopMotion) {
      actor->StopMotion();
      return 0;
    }
    if (!actor->SetMotion(static_cast<s32>(number))) {
      ERRLOG_POST(event, "SetMotion / task %d mot %d nothing", U32(params, 0), number);
      return 0;
    }
    actor->SetMotionSpeed(F32(params, 2));
    if (U32(params, 5) == 1) {
      actor->SetUserStatus(EACTOR_LOOP);
      // A looping motion without a duration is left running and the command ends here; waiting for
      // its end could hold the command forever.
      if (duration == 0) return 0;
    } else {
      actor->ResetUserStatus(EACTOR_LOOP);
    }
    ResetCounter(work);
    work->step = 1;
    return 1;
  }
  // Without a duration the actor's own end-of-motion flag decides. With one, the counter decides
  // and the speed is then set to 0, which freezes the actor in the pose it has reached.
  if (duration == 0) return actor->CheckUserStatus(EACTOR_MOTION_END) ? 0 : 1;
  _IncrementWorkCounter(work);
  if (work->counter < duration) return 1;
  actor->SetMotionSpeed(0.0f);
  return 0;
}

// Turns the actor at once and moves it to words 1 to 3 over the duration in word 7, along the
// curve in word 8. Only the position is interpolated.
int EactInst_SetPos(EventAction* event, u8* params, EactCommandWork* work) {
  EventAddObject* actor = FindActor(event, params, "SetPos");
  if (!actor) return 0;
  const u32 duration = U32(params, 7);
  if (work->step == 0) {
    // The script gives degrees, while the actor takes integer angle units passed as floats: 90
    // degrees becomes 16384.
    actor->SetAngle(static_cast<f32>(Angle(F32(params, 4))), static_cast<f32>(Angle(F32(params, 5))),
                    static_cast<f32>(Angle(F32(params, 6))));
    if (duration < 2) {
      actor->SetPosition(F32(params, 1), F32(params, 2), F32(params, 3));
      return 0;
    }
    Keep(work->start, actor->GetPosition());
    ResetCounter(work);
    work->step = 1;
    return 1;
  }
  _IncrementWorkCounter(work);
  // The last call sets the script's own coordinates, so the end position does not depend on the
  // curve or on rounding.
  if (work->counter >= duration) {
    actor->SetPosition(F32(params, 1), F32(params, 2), F32(params, 3));
    return 0;
  }
  const KdPoint from = PointAt(work->start), to{F32(params, 1), F32(params, 2), F32(params, 3), 1.0f};
  KdPoint now = from;
  CalculateTranslateAdvance(&now, &from, &to, static_cast<int>(U32(params, 8)), Elapsed(work, duration));
  actor->SetPosition(now.x, now.y, now.z);
  return 1;
}

int EactInst_SetBlend(EventAction* event, u8* params, EactCommandWork*) {
  // Script values 0 to 3 map to blend modes 3 to 6; a larger value falls back to the first, mode
  // 3.
  static const s32 kModes[4] = {3, 4, 5, 6};
  EventAddObject* actor = FindActor(event, params, "SetBlend");
  const u32 blend = U32(params, 1);
  if (actor) actor->SetBlendMode(kModes[blend <= 3 ? blend : 0]);
  return 0;
}

int EactInst_SetShadow(EventAction* event, u8* params, EactCommandWork*) {
  // Only the value 1 turns the shadow on; any other value turns it off.
  if (EventAddObject* actor = FindActor(event, params, "SetShadow")) actor->SetShadowSwitch(U32(params, 1) == 1);
  return 0;
}

int EactInst_ResetMuffler(EventAction* event, u8* params, EactCommandWork*) {
  if (cEventPlayer* player = FindPlayer(event, params, "ResetMuffler")) {
    player->ResetMuffler(static_cast<s32>(U32(params, 1)));
  }
  return 0;
}

// Changes the player's wind for a limited time and then puts back the wind found at the start.
// With word 4 at 0 it begins at the given wind and dies down to the present one; otherwise it
// builds up from the present wind to the given one.
int EactInst_SetWind(EventAction* event, u8* params, EactCommandWork* work) {
  cEventPlayer* player = FindPlayer(event, params, "SetWind");
  if (!player) return 0;
  const u32 duration = U32(params, 5);
  if (work->step == 0) {
    // Since the old wind returns at the end, a change without length would leave nothing behind,
    // so it is skipped.
    if (duration < 2) return 0;
    KdPoint present{};
    player->GetWind(&present);
    const KdPoint given = {F32(params, 1), F32(params, 2), F32(params, 3), 1.0f};
    const bool gust = U32(params, 4) == 0;
    Keep(work->start, gust ? given : present);
    Keep(work->end, gust ? present : given);
    // The old wind gets its own slots after the end point, because in the build-up case neither
    // end of the interpolation can serve as the value to restore later.
    Keep(work->end + 3, present);
    const KdPoint start = PointAt(work->start);
    player->SetWind(&start);
    ResetCounter(work);
    work->step = 1;
    return 1;
  }
  _IncrementWorkCounter(work);
  if (work->counter >= duration) {
    const KdPoint before = PointAt(work->end + 3);
    player->SetWind(&before);
    return 0;
  }
  const KdPoint from = PointAt(work->start), to = PointAt(work->end);
  KdPoint now = from;
  CalculateTranslateAdvance(&now, &from, &to, static_cast<int>(U32(params, 6)), Elapsed(work, duration));
  player->SetWind(&now);
  return 1;
}

// Moves the camera's position and target together, on one curve and one elapsed time, towards
// words 0 to 2 and 3 to 5. A duration below 2 sets both at once.
int EactInst_SetCamera(EventAction*, u8* params, EactCommandWork* work) {
  // The camera is the running stage's: without a stage there is nothing to move.
  VdCamera* camera = GetStageCntlCamera();
  if (!camera) return 0;
  const u32 duration = U32(params, 6);
  const KdPoint pos{F32(params, 0), F32(params, 1), F32(params, 2), 1.0f};
  const KdPoint target{F32(params, 3), F32(params, 4), F32(params, 5), 1.0f};
  if (work->step == 0) {
    KdPoint presentPos, presentTarget;
    camera->GetPosition(&presentPos);
    camera->GetTarget(&presentTarget);
    const u32 mode = U32(params, 8);
    // Mode 2 starts with the position already at its goal, so only the target travels; mode 1 does
    // the same for the target. Other modes move both from where the camera is now.
    Keep(work->start, mode == 2 ? pos : presentPos);
    Keep(work->start + 3, mode == 1 ? target : presentTarget);
    if (duration < 2) {
      camera->SetLookAt(&pos, &target);
      return 0;
    }
    ResetCounter(work);
    work->step = 1;
    return 1;
  }
  _IncrementWorkCounter(work);
  if (work->counter >= duration) return 0;
  const int curve = static_cast<int>(U32(params, 7));
  const f32 t = Elapsed(work, duration);
  const KdPoint fromPos = PointAt(work->start), fromTarget = PointAt(work->start + 3);
  KdPoint nowPos = fromPos, nowTarget = fromTarget;
  CalculateTranslateAdvance(&nowTarget, &fromTarget, &target, curve, t);
  CalculateTranslateAdvance(&nowPos, &fromPos, &pos, curve, t);
  camera->SetLookAt(&nowPos, &nowTarget);
  return 1;
}

// Changes the view angle to word 0, given in degrees, over the duration in word 1. Start, end and
// interpolated values are all in integer angle units, so 45 degrees is handled as 8192.
int EactInst_SetCamPers(EventAction*, u8* params, EactCommandWork* work) {
  VdScreen* screen = GetStageCntlScreen();
  if (!screen) return 0;
  const u32 duration = U32(params, 1);
  const s32 end = Angle(F32(params, 0));
  if (work->step == 0) {
    if (duration < 2) {
      screen->SetPerspective(end);
      return 0;
    }
    work->start[0] = static_cast<f32>(screen->GetPerspective());
    ResetCounter(work);
    work->step = 1;
    return 1;
  }
  _IncrementWorkCounter(work);
  if (work->counter >= duration) {
    screen->SetPerspective(end);
    return 0;
  }
  const f32 v = CalculateTranslateRate(static_cast<int>(U32(params, 2)), work->start[0], static_cast<f32>(end),
                                       Elapsed(work, duration));
  screen->SetPerspective(static_cast<int>(v));
  return 1;
}

namespace {
// The camera motion's present look-at and view angle, moved by the command's offset.
void ApplyCameraMotion(const VdCameraMotion* motion, const u8* params) {
  VdCamera* camera = GetStageCntlCamera();
  VdScreen* screen = GetStageCntlScreen();
  KdPoint pos{0, 0, 0, 1}, target{0, 0, 0, 1};
  int roll = 0, angle = 0;
  // If the motion yields no values, the camera keeps its last look-at and angle instead of jumping
  // to the origin set above.
  if (!motion->GetCurrentParam(&pos, &target, &roll, &angle)) return;
  const f32 off[3] = {F32(params, 0), F32(params, 1), F32(params, 2)};
  // Position and target get the same offset, which shifts the whole shot without changing its
  // viewing direction or distance.
  pos.x += off[0];
  pos.y += off[1];
  pos.z += off[2];
  target.x += off[0];
  target.y += off[1];
  target.z += off[2];
  if (camera) camera->SetLookAt(&pos, &target, roll);
  if (screen) screen->SetPerspective(angle);
}
}  // namespace

// Plays a camera motion from the event's package, moved by the offset in words 0 to 2. The player
// object created at step 0 belongs to the work record and is deleted when the command ends.
int EactInst_SetCamMot(EventAction* event, u8* params, EactCommandWork* work) {
  if (work->step == 0) {
    EventObjectManager* manager = event ? event->GetObjectManager() : nullptr;
    if (!manager) {
      ERRLOG_POST(event, "SetCamMot / TLX not exist");
      return 0;
    }
    const u32 id = U32(params, 3) & 0xFFFF;
    VdMotion* motion = manager->GetCameraMotion(id);
    if (!motion) {
      ERRLOG_POST(event, "SetCamMot / cam mot %d nothing", id);
      return 0;
    }
    work->cameraMotion = new VdCameraMotion(motion);
    // The motion's length is kept as a whole frame number for the end test and the frame limit in
    // later calls.
    work->word[0] = static_cast<u32>(static_cast<s32>(work->cameraMotion->GetFrameMotionMax()));
    work->cameraMotion->SetFrame(0.0f);
    ApplyCameraMotion(work->cameraMotion, params);
    ResetCounter(work);
    work->step = 1;
    return 1;
  }
  _IncrementWorkCounter(work);
  const u32 duration = U32(params, 5);
  const s32 last = static_cast<s32>(work->word[0]);
  // A duration of 2 or more overrides the motion's own length. Otherwise a motion with a last
  // frame of 60 ends when the counter reaches 59.
  const bool done = duration >= 2 ? work->counter >= duration : static_cast<s32>(work->counter) >= last - 1;
  if (done || !work->cameraMotion) {
    delete work->cameraMotion;
    work->cameraMotion = nullptr;
    return 0;
  }
  // When the duration outlasts the motion, the frame is no longer advanced and the camera holds
  // the last one set. The fraction gives positions between whole frames.
  if (static_cast<s32>(work->counter) <= last) {
    work->cameraMotion->SetFrame(static_cast<f32>(work->counter) + work->fraction);
  }
  ApplyCameraMotion(work->cameraMotion, params);
  return 1;
}
