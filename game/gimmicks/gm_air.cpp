// The air of an area: ChangeStageFog steps the area's fog colour and parameters toward targets,
// PutMist keeps thirty fading sprite particles around the ground below the player.
#include "game/gimmicks/gm_air.h"

#include "game/game_access.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/stage/stage_area.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_env.h"

// Runs two stage objects that change the air of an area a little on each Main call. The fog object
// reads the area's values once, works out an increment for each of seven channels, and from then
// on writes its own running copy. The mist object finds its emitter first and then steps each
// particle through fading in, holding, fading out and restarting, because a restart takes its
// place from the emitter. Random angles are whole degrees times 182, close to 65536 for a full
// turn, so 90 degrees gives 16380.
s32 gmRandomAngle() { return gmTruncate(360.0f * KdRandom() - 180.0f) * 182; }

// ---- ChangeStageFog ----

namespace {

enum FogParam : u32 {
  P_MODE = 8,
  P_START = 9,
  P_DURATION = 10,
  P_TARGET = 11,  // red, green, blue, near, far, minimum, maximum
};

// A float channel as the 8 bits the colour keeps: truncated, then its low byte.
u8 ColourByte(f32 v) { return static_cast<u8>(gmTruncate(v)); }

}  // namespace

ChangeStageFog::ChangeStageFog(TlTask* parent, MapArrange* arrange, MapElement* element)
    : CStageObject(parent, arrange, element) {
  _mode = gmParamI(_sa_element, P_MODE);
  if (_mode == MODE_ENEMY) {
    _enemy = gmParamI(_sa_element, P_START);
  } else if (_mode == MODE_TIME) {
    _start = static_cast<u32>(gmParamI(_sa_element, P_START));
  } else {
    // An unknown mode becomes a timed change with the default start. In enemy mode the same
    // parameter slot holds the enemy instead of a start time.
    _mode = MODE_TIME;
    _start = DEFAULT_START;
  }
  _duration = gmParamI(_sa_element, P_DURATION);
  for (u32 k = 0; k < 7; ++k) _target[k] = gmParamF(_sa_element, P_TARGET + k);
  VdColor colour{255, 0, 0, 0};
  stgAreaGetFogColor(&colour, 0);
  _current[0] = colour.r;
  _current[1] = colour.g;
  _current[2] = colour.b;
  stgAreaGetFogParam(&_current[3], &_current[4], &_current[5], &_current[6], 0);
  // A change of no steps never applies its increments.
  const f32 steps = _duration > 0 ? static_cast<f32>(_duration) : 0.0f;
  // Red going from 100 to 160 over 30 steps gets an increment of 2.
  for (int k = 0; k < 7; ++k) _step[k] = steps > 0.0f ? (_target[k] - _current[k]) / steps : 0.0f;
}

void ChangeStageFog::ChangeFog() {
  // The running values stay floats, so increments smaller than one still add up although the
  // colour is written as whole bytes.
  for (int k = 0; k < 7; ++k) _current[k] += _step[k];
  WriteFog();
}

void ChangeStageFog::WriteFog() {
  VdColor colour{255, 0, 0, 0};
  // The colour is read back first so that its alpha survives; only red, green and blue are
  // replaced.
  stgAreaGetFogColor(&colour, 0);
  colour.r = ColourByte(_current[0]);
  colour.g = ColourByte(_current[1]);
  colour.b = ColourByte(_current[2]);
  stgAreaSetFogColor(&colour, 0);
  stgAreaSetFogParam(_current[3], _current[4], _current[5], _current[6], 0);
}

void ChangeStageFog::Main() {
  if (_mode == MODE_TIME) {
    if (_start < _counter && _counter < _start + static_cast<u32>(_duration)) ChangeFog();
  } else {
    // The trigger latches: once the enemy has appeared, the change runs on whatever the status
    // says later.
    if (!_triggered && CheckEnemyGenrateStatus(_enemy, GM_ENEMY_APPEARED)) _triggered = 1;
    // The change ends after its duration's steps, put exactly on the targets by the last.
    if (_triggered && _steps < _duration) {
      if (++_steps < _duration) {
        ChangeFog();
      } else {
        for (int k = 0; k < 7; ++k) _current[k] = _target[k];
        WriteFog();
      }
    }
  }
  // Time counts only while there is a player, so a timed change waits during calls without one.
  if (GetStagePlayer()) ++_counter;
}

ChangeStageFog* MG_ChangeStageFog(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new ChangeStageFog(parent, arrange, element);
}

// ---- PutMist ----

PutMist::PutMist(TlTask* parent, MapArrange* arrange, MapElement* element) : CStageObject(parent, arrange, element) {
  const u32 id = GetParameter(GM_PARAM_PACKAGE);
  // Parameter 0 means no package, and Draw then sets a null texture.
  _package = id != 0 ? GetGimmickTlx(static_cast<int>(id)) : nullptr;
  _vertex = new VdParticleVertex[GM_MIST_NUM]();
  _velocity = new KdVector[GM_MIST_NUM]();
  _state = new s32[GM_MIST_NUM]();
  _hold = new s32[GM_MIST_NUM]();
  _alpha = new s32[GM_MIST_NUM]();
  _age = new s32[GM_MIST_NUM]();
  for (int i = 0; i < GM_MIST_NUM; ++i) {
    // ReSet does not touch the texture corners, rotation or texture number, so setting them once
    // here is enough.
    _vertex[i].u0 = 0.0f;
    _vertex[i].v0 = 0.0f;
    _vertex[i].u1 = 1.0f;
    _vertex[i].v1 = 1.0f;
    _vertex[i].rz = 0;
    _vertex[i].tex = 0;
    ReSet(i);
  }
}

PutMist::~PutMist() {
  delete[] _vertex;
  delete[] _velocity;
  delete[] _state;
  delete[] _hold;
  delete[] _alpha;
  delete[] _age;
}

namespace {

KdPoint CameraPosition() {
  KdPoint c{0, 0, 0, 1};
  if (VdCamera* camera = GetStageCntlCamera()) camera->GetPosition(&c);
  return c;
}

}  // namespace

void PutMist::ReSet(int i) {
  VdParticleVertex& v = _vertex[i];
  v.w = Rdf(20.0f, 30.0f);
  v.h = Rdf(10.0f, 20.0f);
  const KdPoint camera = CameraPosition();
  // Half the distance from camera to emitter is added again, moving the centre beyond the player
  // as seen from the camera: with the camera 200 away, by 100.
  const f32 dx = (_emitter.x - camera.x) / 2.0f;
  const f32 dz = (_emitter.z - camera.z) / 2.0f;
  const s32 a = gmRandomAngle();
  v.x = dx + _emitter.x + GM_MIST_RING * KdCos(a) * KdRandom();
  v.z = dz + _emitter.z + GM_MIST_RING * KdSin(a) * KdRandom();
  // Resting on the ground below the player: the sprite's centre half its height above it.
  v.y = _emitter.y + v.h / 2.0f;
  _velocity[i] = KdVector{0.0f * KdRandom(), 0.0f * KdRandom(), 0.1f * KdRandom(), 0.0f};
  // The first ten particles hold for a fixed 60 and the others for a random time from 120 up to
  // 240, which spreads out their restarts.
  _hold[i] = i < 10 ? 60 : gmTruncate(120.0f + 120.0f * KdRandom());
  _alpha[i] = 0;
  v.col = VdColor{0, 255, 255, 255};
  _state[i] = FADE_IN;
  _age[i] = 0;
}

void PutMist::ExecSpark(int i) {
  switch (_state[i]) {
    case FADE_IN:
      // Alpha changes only at even ages, so a fade takes two calls for each level.
      if (_age[i] % 2 == 0) ++_alpha[i];
      if (_alpha[i] > GM_MIST_FULL_ALPHA - 1) _state[i] = HOLD;
      break;
    case HOLD:
      if (--_hold[i] < 0) _state[i] = FADE_OUT;
      break;
    case FADE_OUT:
      if (_age[i] % 2 == 0) --_alpha[i];
      if (_alpha[i] < 1) _state[i] = RESTART;
      break;
    // The code below the switch still runs in this call, so the restarted particle gets its first
    // move and its alpha of 0 at once.
    case RESTART: ReSet(i); break;
    default: break;
  }
  VdParticleVertex& v = _vertex[i];
  const KdPoint camera = CameraPosition();
  const f32 cx = v.x - camera.x, cy = v.y - camera.y, cz = v.z - camera.z;
  const f32 d2 = cx * cx + cy * cy + cz * cz;
  v.x += _velocity[i].x;
  v.y += _velocity[i].y;
  v.z += _velocity[i].z;
  // Particles close to the camera thin out with the squared distance: at half the limit distance,
  // an alpha of 40 is drawn as 10. The stored alpha is not changed, so the fade itself is
  // unaffected.
  const s32 drawn = d2 < GM_MIST_NEAR2 ? gmTruncate(static_cast<f32>(_alpha[i]) * d2 / GM_MIST_NEAR2) : _alpha[i];
  v.col.a = static_cast<u8>(drawn);
  ++_age[i];
}

// Puts a particle in a given place and state and stops its drift. Its size, hold time and age stay
// as they were.
void PutMist::SetParticle(int i, const KdPoint& at, s32 alpha, s32 state) {
  _vertex[i].x = at.x;
  _vertex[i].y = at.y;
  _vertex[i].z = at.z;
  _velocity[i] = KdVector{0, 0, 0, 0};
  _alpha[i] = alpha;
  _state[i] = state;
}

void PutMist::Main() {
  if (CPlayer* player = GetStagePlayer()) {
    _emitter = *player->GetPosition();
    // The player's land length is subtracted from the height to bring the emitter down to the
    // ground.
    _emitter.y -= player->GetLandLength();
  } else {
    _emitter.Set(0.0f, -100.0f, 0.0f, 1.0f);
  }
  for (int i = 0; i < GM_MIST_NUM; ++i) ExecSpark(i);
}

void PutMist::Draw() {
  VdEnv* env = VdEnvGet();
  if (!env) return;
  // The push and the matching pop keep these drawing settings from reaching whatever is drawn
  // next.
  env->PushAttribute();
  env->SetSortGroup(GM_MIST_SORT);
  env->SetBlendMode(GM_PARTICLE_BLEND);
  env->SetTextureFilterMode(GM_PARTICLE_FILTER);
  env->SetTexture(_package ? _package->GetTexture(0) : nullptr);
  VdParticle3DDraw(_vertex, GM_MIST_NUM, 1);
  env->PopAttribute();
}

PutMist* MG_PutMist(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new PutMist(parent, arrange, element);
}
