// The script engine's per-frame half: the engine steps around the owner's own steps and the
// servers that carry position, targeting, motion, shots, effects, sounds, attacks, body events,
// timers, node spins, material and camera shake forward.
#include <algorithm>
#include <cstdio>

#include "game/collision/col_link.h"
#include "game/enemies/actionscript/ea_engine.h"
#include "game/enemies/actionscript/ea_tasks.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"
#include "veldra/vd_model_draw.h"
#include "veldra/vd_object3d.h"

namespace {

// Player sounds of a deflected blow by its attack attribute.
struct DeflectSound {
  u8 attribute;
  s32 sound;
};
// Searched by ColDamageServ; a blow whose attribute has no row here is deflected without a sound.
constexpr DeflectSound kDeflectSounds[] = {{ATTACK_ATTRI_BLOW1, 122}, {ATTACK_ATTRI_BLOW2, 128}, {ATTACK_ATTRI_BLOW4, 125}};

constexpr s32 kSwingType = 16384;
// Alpha lost per frame by MaterialServ: from 1.0, 33 steps leave about 0.01 and the 34th goes
// below zero, which ends the fade.
constexpr f32 kFadeStep = 0.03f;
constexpr s32 kFadeRate = 5;

// Angles are kept as floats with 65536 to a full turn; the conversion to whole units drops the
// fraction.
KdRotation RotationOf(const GStXyz& r) { return KdRotation{KdF32S32(r.x), KdF32S32(r.y), KdF32S32(r.z)}; }
GStXyz XyzOf(const KdPoint& p) { return GStXyz{p.x, p.y, p.z}; }

}  // namespace

// ---- engine steps ----

void EaMa2ATEngine::CObjectMainPre() {
  // Contacts are collected afresh each frame: both flags start at 0 here and ColBodyServ reads
  // them in the last step of the frame.
  hit_flag = 0;
  map_flag = 0;
  // The value -2 means that no change is waiting, so -1 is still passed on as a real value. With
  // an animation layer present the object is not touched here.
  if (owner_obj && !anim) {
    if (pending_model != -2) owner_obj->SetModel(pending_model);
    if (pending_texture != -2) owner_obj->SetTexture(pending_texture);
  }
  // Cleared in both cases, so a change requested under an animation layer does not linger until a
  // later frame.
  pending_model = pending_texture = -2;
  MotPreProc();
}

// The order matters. Reactions come first and run even for an inactive engine. PosServ0 then
// refreshes the position and player distance that later servers use. Effects, sounds and shots
// follow AiServ, so one the script sets with a delay of 1 starts in the same frame, while attacks
// are checked before it and a new one waits for the next frame. PosServ1 comes last, to write out
// the movement after targeting has steered it.
void EaMa2ATEngine::CObjectMainPost() {
  if (boss_gauge && owner_enemy) boss_gauge->SetBossHP(owner_enemy->GetLife());
  SysModeServ();
  if (!active) return;
  PosServ0();
  ColAtkServ();
  MotSenseServ();
  AiServ();
  if (!(sys_flags & 1)) MotDfltServ();
  // A timer of 0 means no limit; a timer of 1 kills the task in this call.
  if (life_timer != 0 && --life_timer == 0 && owner_task) owner_task->Kill();
  if (damage_timer != 0) --damage_timer;
  NodeActServ();
  GrEfcServ();
  SnEfcServ();
  ShotServ();
  CamMagniServ();
  // The mask 5 joins the dead bit 1 and the paralysed bit 4: in either state the engine stops
  // following its target, while the dying bit 2 does not stop it.
  if (!(sys_flags & 5) && tgt_on) {
    TgtServ();
    PosTgtSet();
  }
  MaterialServ();
  PosServ1();
}

void EaMa2ATEngine::CObjectMainOutPre() {
  if (!active || !map_collision || !owner_obj) return;
  const KdVector* moved = owner_obj->GetMotionMoved();
  const KdVector* vel = owner_obj->GetVelocity();
  // Motion data and velocity can both move the object in one frame, so the map check gets their
  // sum.
  const KdVector v{moved->x + vel->x, moved->y + vel->y, moved->z + vel->z, 0.0f};
  scolCheckEffect(owner_obj->GetPosition(), &v, nullptr, owner_obj);
}

void EaMa2ATEngine::CObjectMainOutPost() {
  if (active) ColBodyServ();
}

// ---- position and targeting ----

void EaMa2ATEngine::PosServ0() {
  if (!owner_obj) return;
  // A free engine takes over the place its object really has, including shifts made by others
  // since the last frame. An attached engine keeps its position as an offset from the parent,
  // which world coordinates would destroy.
  if (parent_id == 0) movement.position = XyzOf(*owner_obj->GetPosition());
  // Without a player the last distance stays in use.
  CPlayer* player = GetStagePlayer();
  if (player) {
    const GStXyz pp = XyzOf(*player->GetPosition());
    const GStXyz op = XyzOf(*owner_obj->GetPosition());
    distance_to_player = EaAu0Mc_LengthGet(&pp, &op);
  }
}

void EaMa2ATEngine::PosServ1() {
  // Written every frame, so a push ends as soon as push_mode leaves 1.
  movement.extra_vertical = push_mode == 1 ? push_chosen : 0.0f;
  movement.Serv();
  if (!owner_obj) return;
  const GStXyz& d = movement.direction;
  if (parent_id == 0) {
    const GStXyz& p = movement.served_position;
    *owner_obj->GetPosition() = KdPoint{p.x, p.y, p.z, 1.0f};
    *owner_obj->GetRotation() = KdRotation{KdF32S32(d.x + movement.roll_offset), KdF32S32(d.y), KdF32S32(d.z)};
    return;
  }
  EaMa2ATEngine* parent = ParentEngine();
  alignas(16) f32 base[16];
  // The base is the parent's node matrix, or its draw matrix when node is 0. If the parent or its
  // object is gone, the unit matrix makes the offset count as world coordinates.
  if (node != 0 && parent && parent->owner_obj) {
    KdMatrixUnit(base);
    parent->owner_obj->GetNodeConverted(base, node);
  } else if (parent && parent->owner_obj) {
    KdMatrixCopy(base, parent->owner_obj->GetDrawMatrix());
  } else {
    KdMatrixUnit(base);
  }
  const KdPoint at{movement.served_position.x, movement.served_position.y, movement.served_position.z, 1.0f};
  const KdRotation r = RotationOf(d);
  KdMatrixTranslate(base, &at);
  KdMatrixRotate(base, &r);
  *owner_obj->GetPosition() = KdPoint{base[12], base[13], base[14], 1.0f};
  // The direction the base turns the forward axis to.
  const KdVector forward{0.0f, 0.0f, 1.0f, 0.0f};
  // The rotation is recovered from a direction vector, which cannot hold a turn about itself, so
  // an attached object does not take over the parent's roll.
  KdVector f;
  KdMatrixCalcVector(&f, base, &forward);
  const GStXyz fv{f.x, f.y, f.z};
  GStXyz a;
  EaAu0Mc_Vector2FAng(&fv, &a);
  *owner_obj->GetRotation() = RotationOf(a);
}

void EaMa2ATEngine::TgtServ() {
  tgt_object = GetStagePlayer();
  // If the player is missing, the last known position and rotation remain, and the final target is
  // still built from them.
  if (tgt_object) {
    tgt_position = XyzOf(*tgt_object->GetPosition());
    const KdRotation* r = tgt_object->GetRotation();
    tgt_rotation = GStXyz{static_cast<f32>(r->x), static_cast<f32>(r->y), static_cast<f32>(r->z)};
  }
  final_target = GStXyz{tgt_position.x + tgt_offset.x, tgt_position.y + tgt_offset.y, tgt_position.z + tgt_offset.z};
  if (roll_mode == 0) {
    roll_offset = GStXyz{};
    return;
  }
  // TgtRollServ reads final_target as the centre of the circle, so its offset may be added only
  // after the call.
  TgtRollServ();
  final_target.x += roll_offset.x;
  final_target.y += roll_offset.y;
  final_target.z += roll_offset.z;
}

void EaMa2ATEngine::PosTgtSet() {
  // In mode 0 the direction stays as the script or the movement left it, even while a target is
  // tracked.
  if (tgt_dir_mode != 0) movement.TgtDirTuibi(&final_target, tgt_reverse);
}

void EaMa2ATEngine::TgtRollServ() {
  const f32 r = roll_radius;
  // The step divides by the radius: no circling without one.
  if (!(r > 0.0f)) {
    roll_offset = GStXyz{};
    return;
  }
  GStXyz v;
  GStXyz a;
  EaAu0Mc_VectorGet(&movement.served_position, &final_target, &v);
  EaAu0Mc_Vector2FAng(&v, &a);
  // The angle that covers an arc of 3 units on a circle of radius r, with 65536 to a turn. For r =
  // 30 it is 196608 / 188.49, about 1043 units or 5.7 degrees; a smaller radius gives a larger
  // step.
  f32 step = static_cast<f32>(65536.0 * 3.0 / (2.0 * 3.1415 * static_cast<f64>(r)));
  // Mode 2 circles the other way; mode 3 changes sides with the system counter. With a roll_mask
  // of 64 the step is negative for counts 0 to 63 and positive for 64 to 127.
  if (roll_mode == 2 || (roll_mode == 3 && (Gb_EaSysCount & roll_mask) == 0)) step = -step;
  const GStXyz yaw{0.0f, a.y + step, 0.0f};
  EaAu0Mc_SpeedFangToVec(r, &yaw, &roll_offset);
}

// ---- motion ----

bool EaMa2ATEngine::MotionShown(s32* wrapped) const {
  // Returns whether the motion the engine started last is the one really playing, and reports
  // through wrapped whether it has run round. Without an object wrapped is left untouched, so
  // callers set it to 0 first.
  if (!owner_obj) return false;
  if (anim) {
    *wrapped = anim->GetMotionLooped();
    return anim->GetMotionId() == mot_current;
  }
  *wrapped = mot_wrapped;
  return owner_obj->GetMotionId() == mot_current;
}

void EaMa2ATEngine::MotPreProc() {
  if (!owner_obj) return;
  // A watching engine copies motion, frame and base speed from the other engine each frame. It
  // returns even when that engine is gone or not running, so its own pending motion stays queued
  // until the watch ends.
  if (mot_watch_id != 0) {
    const EaMa2ATEngine* w = EngineHeldBy(mot_watch_id, mot_watch_task_id);
    if (w && w != this && w->mot_running && w->owner_obj) {
      owner_obj->SetMotion(w->owner_obj->GetMotionId(), w->owner_obj->GetFrameMotion());
      owner_obj->SetMotionBaseSpeed(w->owner_obj->GetMotionBaseSpeed());
    }
    return;
  }
  if (mot_relink) {
    owner_obj->SetLinkRate(1.0f);
    mot_relink = 0;
  }
  // Without an animation layer the motion is set and the request cleared here. With one, the
  // request stays until MotSenseServ clears it later in the frame.
  if (mot_pending != -1) {
    if (!anim) {
      owner_obj->SetMotion(mot_pending);
      mot_pending = -1;
      owner_obj->SetMotionBaseSpeed(0.5f);
    }
    owner_obj->SetMotionSpeed(1.0f);
  }
}

void EaMa2ATEngine::MotSenseServ() {
  if (!owner_obj) return;
  if (owner_obj->GetMotionId() < 0) owner_obj->SetFrameMotion(0.0f);
  if (mot_pending != -1 && anim) {
    // The frame goes back to 0 unless the same motion is already playing and the request asked to
    // keep its frame.
    if (!(anim->GetMotionId() == mot_pending && mot_pending_frame_link)) owner_obj->SetFrameMotion(0.0f);
    mot_pending = -1;
  }
  s32 wrapped = 0;
  // The loop rules below apply just in a frame where the current motion has wrapped.
  if (!mot_running || !MotionShown(&wrapped) || !wrapped) return;
  const bool dead = (sys_flags & 1) != 0;
  // The value -1 plays once and clears mot_running, which also keeps MotDfltServ from starting the
  // default motion; 0 repeats without end.
  if (mot_loops == -1) {
    mot_ended = 1;
    mot_running = 0;
  } else if (mot_loops == 0) {
    // With 3 loops left, a wrap leaves 2 and restarts the motion with that count; with 1 left it
    // drops to 0 and counts as ended. A dead owner gets no restart.
    if (!dead) MotStart(mot_current, 0, 1, 0);
  } else if (--mot_loops_left <= 0) {
    mot_loops_left = 0;
    mot_ended = 1;
  } else if (!dead) {
    MotStart(mot_current, mot_loops_left, 0, 0);
  }
}

void EaMa2ATEngine::MotDfltServ() {
  s32 wrapped = 0;
  // Runs after the script, so a motion the script has just requested wins over the default one.
  if (!MotionShown(&wrapped) || !wrapped || !mot_running || mot_pending != -1 || !mot_ended || mot_loops_left != 0) {
    return;
  }
  if (mot_default[0] >= 0) MotStart(mot_default[0], 1, mot_link_flag, mot_frame_link_default);
}

// ---- shots ----

CObjectBase* EaMa2ATEngine::ShotBase(const StEaShotSlot& s) const {
  // Reference 0 means world coordinates, -1 the own object, 30 and 31 the player, and other values
  // an engine id. A null result leaves the slot's offset as the start position.
  switch (s.reference) {
    case 0:
      return nullptr;
    case -1:
      return owner_obj;
    case 30:
    case 31:
      return GetStagePlayer();
    default: {
      const EaMa2ATEngine* e = EaMa2ATEng1Mng_EngAdrGet(s.reference);
      return e ? e->owner_obj : nullptr;
    }
  }
}

void EaMa2ATEngine::ShotServ() {
  for (int i = 0; i < EA_SHOT_SLOTS; ++i) {
    StEaShotSlot& s = shots[i];
    // A countdown of 0 marks an idle slot, and 1 fires in this call. The slot is idle again
    // afterwards, so each request gives one shot.
    if (s.countdown == 0 || --s.countdown != 0) continue;
    char name[EA_NAME_SIZE];
    // A long engine name is cut to fit.
    if (std::snprintf(name, sizeof name, "%s_Blt%02d", task_name, i) < 0) name[0] = '\0';
    GStXyz start = s.offset;
    // An attached shot gets no base: its offset stays as written and the reference is handed to
    // the new task instead.
    CObjectBase* base = s.attach ? nullptr : ShotBase(s);
    if (base) {
      KdPoint p{0.0f, 0.0f, 0.0f, 1.0f};
      if (s.node >= 0) base->GetNodeConverted(&p, s.node);
      // Reference 31 differs from 30 in that the start is lowered by the player's landing length.
      if (s.reference == 31) p.y -= base->GetLandLength();
      KdVector off{s.offset.x, s.offset.y, s.offset.z, 0.0f};
      // Without this flag the offset lies along the world axes, whichever way the base faces.
      if (s.turn_offset) {
        alignas(16) f32 m[16];
        KdMatrixUnit(m);
        KdMatrixRotate(m, base->GetRotation());
        KdMatrixCalcVector(&off, m, &off);
      }
      start = GStXyz{p.x + off.x, p.y + off.y, p.z + off.z};
    }
    GStXyz rot{static_cast<f32>(s.rotation[0]), static_cast<f32>(s.rotation[1]), static_cast<f32>(s.rotation[2])};
    // Aim 1 takes pitch and yaw towards the target, aim 2 the yaw alone. Both are added to the
    // slot's own rotation, which then works as a deviation from the aim.
    if (s.aim == 1 || s.aim == 2) {
      GStXyz v;
      GStXyz a;
      EaAu0Mc_VectorGet(&final_target, &start, &v);
      EaAu0Mc_Vector2FAng(&v, &a);
      if (s.aim == 1) {
        rot.x += a.x;
        rot.z += a.z;
      }
      rot.y += a.y;
    }
    // Limits the sum of slot rotation and aim: with a limit of 8192, a pitch of 10000 becomes
    // 8192. The limits must not be negative, since std::clamp needs its lower bound at or below
    // its upper one.
    rot.x = std::clamp(rot.x, -aim_limit[0], aim_limit[0]);
    rot.y = std::clamp(rot.y, -aim_limit[1], aim_limit[1]);
    CStageChara* chara = GetStageCharaBase();
    TlTask* root = chara ? chara->GetEnemyBulletRoot() : nullptr;
    // The countdown has already run out, so a shot that finds no bullet root is dropped and not
    // tried again.
    if (!root || !owner_obj) continue;
    auto* shot = new EaMa3ATaskBullet(s.attach ? s.reference : 0, 0, s.engine_id, name, s.resource,
                                      owner_obj->GetData(), this, root, static_cast<u32>(owner_obj->GetObjectId()), 0, 0);
    EaMa2ATEngine* e = shot->Engine();
    if (!e->Usable()) continue;
    e->LifeTimerSet(s.life < 1 ? 0 : s.life);
    e->AllPosSet(&start, &rot, s.speed);
  }
}

// ---- graphic effects and sounds ----

void EaMa2ATEngine::GrEfcMatCalc(StEaGrEfcMng* g) {
  const CObjectBase* ref = nullptr;
  if (g->reference >= 1) {
    const EaMa2ATEngine* e = EaMa2ATEng1Mng_EngAdrGet(g->reference);
    ref = e ? e->owner_obj : nullptr;
  } else if (g->reference == -1) {
    ref = owner_obj;
  }
  // When the referenced engine no longer exists, the effect is placed by its rotation and offset
  // from the world origin.
  if (ref) {
    KdMatrixCopy(g->matrix, const_cast<CObjectBase*>(ref)->GetDrawMatrix());
  } else {
    KdMatrixUnit(g->matrix);
  }
  if (g->rotation_given) {
    const KdRotation r{g->rotation[0], g->rotation[1], g->rotation[2]};
    KdMatrixRotate(g->matrix, &r);
  }
  const KdVector off{g->offset.x, g->offset.y, g->offset.z, 0.0f};
  KdMatrixTranslate(g->matrix, &off);
}

void EaMa2ATEngine::GrEfcServ() {
  for (StEaGrEfcMng& g : grefc) {
    if (!g.on) continue;
    // An effect is requested when its delay counts down to 0, so a slot must be switched on with a
    // delay of at least 1.
    if (g.delay != 0) {
      if (--g.delay != 0) continue;
      g.remaining = g.duration;
      GrEfcMatCalc(&g);
      g.handle = RequestEffect(static_cast<u32>(g.effect_id), 0, owner_obj ? owner_obj->GetObject() : nullptr, &g.matrix);
      continue;
    }
    GrEfcMatCalc(&g);
    // A remaining count of 0 means no time limit. With a duration of 3 the effect is requested in
    // one frame and stopped in the third frame after it.
    if (g.remaining != 0 && --g.remaining == 0) {
      g.on = 0;
      if (g.handle && !CheckEffectEnd(g.handle)) StopEffectByHanle(g.handle, 0);
      g.handle = 0;
    }
  }
}

// Sounds fade from the edge of sound_radius: distance 20 with radius 12 gives 8, while distance 10
// would give -2 and is raised to 0.5.
f32 EaMa2ATEngine::LenHosei() const { return std::max(distance_to_player - sound_radius, 0.5f); }

void EaMa2ATEngine::SnEfcServ() {
  for (StEaSnEfcMng& s : snefc) {
    if (!s.on) continue;
    if (s.delay != 0) {
      if (--s.delay != 0) continue;
      s.remaining = s.duration;
      s.sound.se = static_cast<s16>(s.sound_id);
      s.sound.volume = 127;
      SoundRequestTarget(&s.sound, LenHosei(), s.duration == 0 ? 1 : 0);
      continue;
    }
    // The volume follows the player's distance while the slot is on, also for sounds without a
    // duration.
    SoundSetVolume(&s.sound, LenHosei());
    if (s.remaining != 0 && --s.remaining == 0) {
      s.Stop();
      s.on = 0;
    }
  }
}

// ---- attacks and collisions ----

void EaMa2ATEngine::ColAtkServ() {
  for (int i = 0; i < EA_ATTACK_SLOTS; ++i) {
    StEaAtkSlot& a = attacks[i];
    if (!a.on) continue;
    // The frame that brings the delay to 0 is still skipped: a delay of 2 means the first check
    // comes in the third frame.
    if (a.delay != 0) {
      --a.delay;
      continue;
    }
    // Duration 0 is spent, a negative one never runs out, and a positive one counts the frames
    // with a check.
    if (a.duration == 0) continue;
    ColAtkCheckHitToPlayer(i, a.power_row, a.mode);
    if (a.duration > 0) --a.duration;
  }
}

void EaMa2ATEngine::ColAtkCheckHitToPlayer(int slot, int row, int mode) {
  if (!owner_obj || !power_table || row < 0 || static_cast<u32>(row) >= power_rows) return;
  ColLinkData* link = owner_obj->GetCollisionAttackData(slot);
  if (!link) return;
  // A copy, so that changes made during the checks do not reach the shared power table.
  SPowerData power = power_table[row];
  VdObject3D* model = owner_obj->GetObject();
  KdPoint* at = owner_obj->GetPosition();
  KdRotation* rot = owner_obj->GetRotation();
  // The bits are independent: mode 3 checks the player first and then the enemies.
  if (mode & 1) RequestCheckHitToPlayer(at, rot, &power, link, at, owner_obj, model);
  if (mode & 2) RequestCheckHitToEnemyEx(at, rot, &power, link, at, owner_obj, model);
}

int scolAttackEx(ColLinkData* attack, SCollisionData* data) {
  if (!attack) return 0;
  int visited = 0;
  // The walk goes on while this returns 1. The victim is called before the attacker, whose answer
  // of 0 ends the walk after the current hit, which is already counted.
  scolWalkSearch({COL_KIND_HIT, 0, attack, nullptr}, [&](ColLinkData* hit) {
    // The exempt object is skipped and not counted.
    if (pEaOwnAttackNoneDamageBase && hit->owner == pEaOwnAttackNoneDamageBase) return 1;
    ++visited;
    scolCallVictim(hit, data);
    return scolCallAttacker(attack, data) != 0 ? 1 : 0;
  });
  return visited;
}

int RequestCheckHitToEnemyEx(KdPoint* position, KdRotation* rotation, SPowerData* power, ColLinkData* link, KdPoint* at,
                             CObjectBase* attacker, VdObject3D* model) {
  scolSetColPosition(link, model, position, rotation, 1);
  // The record lives on the stack for this one walk, so callbacks must not keep its address.
  SCollisionData record;
  record.Init(attacker, at, power);
  return scolAttackEx(link, &record);
}

void EaMa2ATEngine::ColBodyServ() {
  // The first contact of either kind blocks both, so a later one cannot throw the script back to
  // its reaction label.
  if (hit_latch || map_latch) return;
  // Label 0 means no reaction, yet the contact is latched below all the same. If both kinds arrive
  // in one frame, the map jump is made second.
  if (hit_flag && hit_label) AiJmp(hit_label);
  if (map_flag && map_label) AiJmp(map_label);
  hit_latch |= hit_flag;
  map_latch |= map_flag;
}

int EaMa2ATEngine::ColDamageServ(SCollisionData* data) {
  if (damage_mode != 1 || !data) return 1;
  data->Damage(owner_obj, 1, HIT_STATE_FLICK);
  if (data->power) {
    for (const DeflectSound& d : kDeflectSounds) {
      if (d.attribute == data->power->attribute) SoundRequestPlayer(d.sound, distance_to_player, 0);
    }
  }
  return 1;
}

// ---- node spins, material, camera shake ----

void EaMa2ATEngine::NodeActServ() {
  VdObject3D* model = owner_obj ? owner_obj->GetObject() : nullptr;
  for (StEaNodeAct* n : node_act) {
    if (!n || n->mode != 1) continue;
    // Without a model or node matrix the angle still advances, so the spin keeps its timing.
    if (model) {
      VdMatrix16* m = model->GetNodeCalculateMatrix(n->node, 1, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_MULTIPLY);
      if (m) KdMatrixRotateZ(*m, KdF32S32(n->angle));
    }
    n->angle += n->speed;
    // Takes off one turn at most, so 65000 + 1000 becomes 464. Speeds must stay below a full turn
    // per frame for the angle to remain in range.
    if (n->angle >= 65536.0f) {
      n->angle -= 65536.0f;
    } else if (n->angle <= -65536.0f) {
      n->angle += 65536.0f;
    }
  }
}

void EaMa2ATEngine::MaterialServ() {
  if (!owner_obj) return;
  // Mode 1 sets its colour once and returns to 0. Mode 2 prepares the fade and hands over to mode
  // 3, which lowers the alpha each frame until it reaches 0.
  switch (material_mode) {
    case 1:
      owner_obj->SetConstantMaterial(1);
      owner_obj->SetConstantMaterialAlpha(0);
      owner_obj->SetConstantMaterialColor(1.0f, 0.0f, 0.0f, 0.0f);
      material_mode = 0;
      break;
    case 2:
      owner_obj->SetConstantMaterial(1);
      owner_obj->SetConstantMaterialAlpha(1);
      owner_obj->SetConstantMaterialRate(kFadeRate);
      owner_obj->SetConstantMaterialColorA(1.0f);
      material_mode = 3;
      break;
    case 3: {
      f32 a = owner_obj->GetConstantMaterialColor()->a - kFadeStep;
      if (a < 0.0f) {
        a = 0.0f;
        material_mode = 0;
      }
      owner_obj->SetConstantMaterialColorA(a);
      break;
    }
    default:
      break;
  }
}

void EaMa2ATEngine::CamMagniServ() {
  if (!cam_on) return;
  if (--cam_countdown > 0) return;
  // Cleared before the request, so each order shakes the camera once; a countdown of 1 or less
  // does so in this call.
  cam_on = 0;
  camMngRequestSwingV(static_cast<s16>(cam_duration), cam_amplitude, kSwingType);
}
