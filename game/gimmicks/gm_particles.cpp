// Sparks (PutSpark and its delayed form), falling petals (PutSAKURA) and the screen quad
// (TexScreen): ambient effects without collision, born around the player or a given point.
#include "game/gimmicks/gm_particles.h"

#include <algorithm>
#include <cmath>

#include "game/game_access.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/stage/stage_area.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"

// ---- gusts ----

void GmGust::Step() {
  // Starts a gust at random or weakens the running one. A chance of 120 starts one when 120 times
  // the random number falls from 1 up to 2. The length check also keeps the division below from
  // meeting zero.
  if (!on) {
    if (length <= 0 || gmTruncate(static_cast<f32>(chance) * KdRandom()) != 1) return;
    on = 1;
    remaining = length;
    current = start;
    const f32 l = static_cast<f32>(length);
    decrement = KdVector{start.x / l, start.y / l, start.z / l, 0.0f};
    // Returning here leaves the first frame at full strength. A start of 8 over length 4 runs 8,
    // 6, 4, 2, and the next step reaches 0 and turns the gust off.
    return;
  }
  --remaining;
  current.x -= decrement.x;
  current.y -= decrement.y;
  current.z -= decrement.z;
  if (remaining <= 0) on = 0;
}

namespace {

// The package named by parameter 7, or null.
TlMultiModelData* PackageOf(const CStageAction& action) {
  const u32 id = action.GetParameter(GM_PARAM_PACKAGE);
  return id != 0 ? GetGimmickTlx(static_cast<int>(id)) : nullptr;
}

// Keeps the low eight bits. Negative colour steps rely on this: -2 is stored as 254, and 200 + 254
// wraps to 198.
u8 Byte(s32 v) { return static_cast<u8>(v); }

// The particle count of parameter `i`: 0 below 0, and 0 (no particles) past the bound, which the
// factories refuse before construction.
s32 ParticleCount(const MapElement* e, u32 i) {
  const s32 n = gmParamI(e, i);
  return n > 0 && n <= GM_PARTICLE_MAX ? n : 0;
}

// The factories' check: an element asking for more particles than the bound is refused (noted on
// its area, which names the file).
bool ParticleCountFits(TlTask* parent, const MapElement* e, u32 i) {
  // Counts of zero or less pass this check and later become no particles through ParticleCount.
  if (gmParamI(e, i) <= GM_PARTICLE_MAX) return true;
  StageAreaElementRefused(parent);
  return false;
}

}  // namespace

// ---- PutSpark ----

namespace {

// Entries marked as groups take several numbers in a row: the end colour fills 20 to 22 and the
// height size 26 and 27.
enum SparkParam : u32 {
  SP_COUNT = 8,
  SP_RADIUS = 9,
  SP_SPEED = 10,  // x, y, z
  SP_HOLD_RANDOM = 13,
  SP_SPLIT = 14,
  SP_HOLD_FIXED = 15,
  SP_HEIGHT = 16,
  SP_START_COLOUR = 17,  // red, green, blue
  SP_END_COLOUR = 20,
  SP_COLOUR_FRAMES = 23,
  SP_WIDTH = 24,  // fixed or from, to
  SP_HEIGHT_SIZE = 26,
  SP_ALPHA_STEP = 28,
  SP_FULL_ALPHA = 29,
  SP_HEIGHT_RANDOM = 30,
  SP_GUST_CHANCE = 31,
  SP_GUST_LENGTH = 32,
  SP_GUST = 33,  // x, y, z
  SP_FLICKER = 36,
  SP_DRAW_STEP = 37,
  SP_DELAY = 38,
};

}  // namespace

// Reads all settings before any particle is born, since ReSet depends on them and on the emitter.
PutSpark::PutSpark(TlTask* parent, MapArrange* arrange, MapElement* element) : CStageObject(parent, arrange, element) {
  const MapElement* e = _sa_element;
  _package = PackageOf(*this);
  _texture = _package ? _package->GetTexture(0) : nullptr;
  _n = ParticleCount(e, SP_COUNT);
  _radius = gmParamF(e, SP_RADIUS);
  _speed = KdVector{gmParamF(e, SP_SPEED), gmParamF(e, SP_SPEED + 1), gmParamF(e, SP_SPEED + 2), 0.0f};
  _holdRandom = gmParamI(e, SP_HOLD_RANDOM);
  _split = gmParamI(e, SP_SPLIT);
  _holdFixed = gmParamI(e, SP_HOLD_FIXED);
  _height = gmParamF(e, SP_HEIGHT);
  _colourFrames = gmParamI(e, SP_COLOUR_FRAMES);
  for (u32 k = 0; k < 3; ++k) {
    const s32 from = gmParamI(e, SP_START_COLOUR + k);
    _startColour[k] = Byte(from);
    // No colour change over no frames.
    _colourStep[k] = _colourFrames != 0 ? Byte((gmParamI(e, SP_END_COLOUR + k) - from) / _colourFrames) : 0;
  }
  _width[0] = gmParamF(e, SP_WIDTH);
  _width[1] = gmParamF(e, SP_WIDTH + 1);
  _tall[0] = gmParamF(e, SP_HEIGHT_SIZE);
  _tall[1] = gmParamF(e, SP_HEIGHT_SIZE + 1);
  _alphaStep = gmParamI(e, SP_ALPHA_STEP);
  _fullAlpha = gmParamI(e, SP_FULL_ALPHA);
  _heightRandom = gmParamF(e, SP_HEIGHT_RANDOM);
  _gust.chance = gmParamI(e, SP_GUST_CHANCE);
  _gust.length = gmParamI(e, SP_GUST_LENGTH);
  _gust.start = KdVector{gmParamF(e, SP_GUST), gmParamF(e, SP_GUST + 1), gmParamF(e, SP_GUST + 2), 0.0f};
  _flicker = gmParamI(e, SP_FLICKER);
  // The draw step is optional. An element too short to hold it shows every spark from the start.
  _drawStep = gmParamCount(e) > SP_DRAW_STEP ? gmParamF(e, SP_DRAW_STEP) : DRAW_ALL;
  _drawn = _drawStep == DRAW_ALL ? static_cast<f32>(_n) : 0.0f;
  if (CPlayer* player = GetStagePlayer()) _emitter = *player->GetPosition();
  _vertex = new VdParticleVertex[_n]();
  _velocity = new KdVector[_n]();
  _state = new s32[_n]();
  _hold = new s32[_n]();
  _age = new s32[_n]();
  for (int i = 0; i < _n; ++i) {
    // Texture corners and roll are set once here; ReSet does not touch them when a spark is born
    // again.
    _vertex[i].tex = 0;
    _vertex[i].u0 = 1.0f;
    _vertex[i].v0 = 1.0f;
    _vertex[i].u1 = 0.0f;
    _vertex[i].v1 = 0.0f;
    _vertex[i].rz = 0;
    ReSet(i);
  }
}

// Frees the arrays made here. The texture comes from the package and is not released.
PutSpark::~PutSpark() {
  delete[] _vertex;
  delete[] _velocity;
  delete[] _state;
  delete[] _hold;
  delete[] _age;
}

// Gives a spark a new birth around the emitter, with alpha 0 and the start colour. x and z take
// separate random factors, so births scatter inside the radius and do not sit on a ring. Indices
// below _split get the fixed hold, the rest a random one.
void PutSpark::ReSet(int i) {
  VdParticleVertex& v = _vertex[i];
  const s32 a = gmRandomAngle();
  v.x = _emitter.x + _radius * KdCos(a) * KdRandom();
  v.y = _emitter.y + _height + _heightRandom * KdRandom();
  v.z = _emitter.z + _radius * KdSin(a) * KdRandom();
  _velocity[i] = KdVector{_speed.x * KdRandom(), _speed.y * KdRandom(), _speed.z, 0.0f};
  _hold[i] = i < _split ? _holdFixed : gmTruncate(static_cast<f32>(_holdRandom) * KdRandom());
  v.col = VdColor{0, _startColour[0], _startColour[1], _startColour[2]};
  _state[i] = FADE_IN;
  _age[i] = 0;
}

// One frame of a spark: the state sets alpha, then movement, size and colour follow in every
// state. A restarted spark goes on through that same code, so its size and first movement are
// settled in the same call.
void PutSpark::ExecSpark(int i) {
  VdParticleVertex& v = _vertex[i];
  switch (_state[i]) {
    case FADE_IN:
      v.col.a = Byte(v.col.a + _alphaStep);
      // Stops before another step could pass the full alpha. With a full alpha of 200 and a step
      // of 30, 180 is above 170, so the spark holds at 180.
      if (v.col.a > _fullAlpha - _alphaStep) _state[i] = HOLD;
      break;
    case HOLD:
      // Counts to below zero, so a hold of 2 lasts three frames.
      if (--_hold[i] < 0) _state[i] = FADE_OUT;
      break;
    case FADE_OUT:
      v.col.a = Byte(v.col.a - _alphaStep);
      // Below one step, another subtraction would wrap the byte round to a bright value, so the
      // spark restarts instead.
      if (v.col.a < _alphaStep) _state[i] = RESTART;
      break;
    case RESTART: ReSet(i); break;
    default: break;
  }
  v.x += _velocity[i].x;
  v.y += _velocity[i].y;
  v.z += _velocity[i].z;
  // Gusts move just the sparks below _split.
  if (_gust.on && i < _split) {
    v.x += _gust.current.x;
    v.y += _gust.current.y;
    v.z += _gust.current.z;
  }
  if (_flicker > 0) {
    // Age 0 divides evenly, so a new spark gets its size in its first frame; after that it is
    // drawn anew every _flicker frames. Without flicker the first of each size pair is used.
    if (_age[i] % _flicker == 0) {
      v.w = Rdf(_width[0], _width[1]);
      v.h = Rdf(_tall[0], _tall[1]);
    }
  } else {
    v.w = _width[0];
    v.h = _tall[0];
  }
  // The colour changes for _colourFrames frames and then stays; more steps would carry it past the
  // end colour and wrap.
  if (_age[i] < _colourFrames) {
    v.col.r = Byte(v.col.r + _colourStep[0]);
    v.col.g = Byte(v.col.g + _colourStep[1]);
    v.col.b = Byte(v.col.b + _colourStep[2]);
  }
  ++_age[i];
}

// The emitter follows the player, but living sparks keep their own positions; the new place counts
// at their next birth. The gust steps first, so one that starts now already moves this frame's
// sparks.
void PutSpark::Main() {
  if (CPlayer* player = GetStagePlayer()) _emitter = *player->GetPosition();
  _gust.Step();
  for (int i = 0; i < _n; ++i) ExecSpark(i);
  // The shown count may grow by fractions: a step of 0.1 adds a spark about every ten frames.
  // Sparks not yet shown are moved all the same.
  if (_drawStep != DRAW_ALL) _drawn = std::min(_drawn + _drawStep, static_cast<f32>(_n));
}

void PutSpark::Draw() {
  VdEnv* env = VdEnvGet();
  if (!env) return;
  env->PushAttribute();
  env->SetSortGroup(GM_PARTICLE_SORT);
  env->SetBlendMode(GM_PARTICLE_BLEND);
  env->SetTextureFilterMode(GM_PARTICLE_FILTER);
  env->SetTexture(_texture);
  // Draws the first part of the array, with the fractional count cut to a whole number.
  VdParticle3DDraw(_vertex, gmTruncate(_drawn), 1);
  env->PopAttribute();
}

PutSpark* MG_PutSpark(TlTask* parent, MapArrange* arrange, MapElement* element) {
  // Refuses an oversized element before anything is built, so callers must expect null.
  if (!ParticleCountFits(parent, element, SP_COUNT)) return nullptr;
  return new PutSpark(parent, arrange, element);
}

// ---- PutSparkDelay ----

PutSparkDelay::PutSparkDelay(TlTask* parent, MapArrange* arrange, MapElement* element)
    : CStageObject(parent, arrange, element), _delay(gmParamI(_sa_element, SP_DELAY)) {}

void PutSparkDelay::Main() {
  // Makes the sparks once, on the frame the counter equals the delay, as a child task of this one.
  // It calls the constructor directly and so passes by the count check in MG_PutSpark.
  if (++_counter == _delay) new PutSpark(this, _sa_arrange, _sa_element);
}

PutSparkDelay* MG_PutSparkDelay(TlTask* parent, MapArrange* arrange, MapElement* element) {
  // Its sparks are made later from the same element: refused now, with the area.
  if (!ParticleCountFits(parent, element, SP_COUNT)) return nullptr;
  return new PutSparkDelay(parent, arrange, element);
}

// ---- PutSAKURA ----

namespace {

// Same idea as the spark parameters, but with numbers of its own from 11 on; the two lists cannot
// be swapped.
enum PetalParam : u32 {
  PT_COUNT = 8,
  PT_RADIUS = 9,
  PT_SPEED = 10,  // x, y, z
  PT_HEIGHT = 13,
  PT_SPLIT = 14,
  PT_GUST_CHANCE = 15,
  PT_GUST_LENGTH = 16,
  PT_GUST = 17,  // x, y, z
  PT_SCALE = 20,
  PT_START_DELAY = 21,
  PT_DRAW_STEP = 22,
  PT_ENEMY = 23,
};

// The preset's settings.
constexpr s32 kPresetCount = 100;
constexpr f32 kPresetRadius = 13.0f;
constexpr KdVector kPresetSpeed{0.0f, -0.2f, 0.0f, 0.0f};
constexpr f32 kPresetHeight = 60.0f;
constexpr s32 kPresetSplit = 30;
constexpr s32 kPresetGustChance = 120;
constexpr s32 kPresetGustLength = 120;
constexpr KdVector kPresetGust{0.05f, 0.0f, 0.0f, 0.0f};
constexpr f32 kPresetScale = 1.5f;
constexpr f32 kPresetDrawStep = 0.1f;
// Sway and spin of a petal per frame.
constexpr f32 kSway = 0.05f;
// Rotation has 180 units to a degree, so this is 8 degrees per frame and a full turn takes 45
// frames.
constexpr s32 kSpin = 1440;

}  // namespace

PutSAKURA::PutSAKURA(TlTask* parent, MapArrange* arrange, MapElement* element)
    : CStageObject(parent, arrange, element) {
  const MapElement* e = _sa_element;
  const u32 id = GetParameter(GM_PARAM_PACKAGE);
  _package = PackageOf(*this);
  _object = id != 0 ? ::GetObject3D(static_cast<int>(id), 0, 0, 0, VD3D_OBJECT3D_DRAW_TYPE_EASY) : nullptr;
  _n = ParticleCount(e, PT_COUNT);
  _radius = gmParamF(e, PT_RADIUS);
  _speed = KdVector{gmParamF(e, PT_SPEED), gmParamF(e, PT_SPEED + 1), gmParamF(e, PT_SPEED + 2), 0.0f};
  _height = gmParamF(e, PT_HEIGHT);
  _split = gmParamI(e, PT_SPLIT);
  _gust.chance = gmParamI(e, PT_GUST_CHANCE);
  _gust.length = gmParamI(e, PT_GUST_LENGTH);
  _gust.start = KdVector{gmParamF(e, PT_GUST), gmParamF(e, PT_GUST + 1), gmParamF(e, PT_GUST + 2), 0.0f};
  const f32 s = gmParamF(e, PT_SCALE);
  _scale.Set(s, s, s);
  _startDelay = gmParamI(e, PT_START_DELAY);
  _drawStep = gmParamF(e, PT_DRAW_STEP);
  // An enemy number of -1 means the petals wait for nobody; any other holds them back until that
  // enemy has appeared.
  _enemy = gmParamI(e, PT_ENEMY);
  Alloc();
}

// The preset form has no element, so its settings come from the constants above. Without the
// package it asks to be killed and sets up nothing more.
PutSAKURA::PutSAKURA(TlTask* parent, KdPoint* base) : CStageObject(parent, nullptr, nullptr) {
  _package = GetGimmickTlx(GM_SAKURA_PRESET_PACKAGE);
  if (!_package) {
    Kill();
    return;
  }
  _object = ::GetObject3D(GM_SAKURA_PRESET_PACKAGE, 0, 0, 0, VD3D_OBJECT3D_DRAW_TYPE_EASY);
  _n = kPresetCount;
  _radius = kPresetRadius;
  _speed = kPresetSpeed;
  _height = kPresetHeight;
  _split = kPresetSplit;
  _gust.chance = kPresetGustChance;
  _gust.length = kPresetGustLength;
  _gust.start = kPresetGust;
  _scale.Set(kPresetScale, kPresetScale, kPresetScale);
  _startDelay = 0;
  _drawStep = kPresetDrawStep;
  _enemy = -1;
  // Must be set before Alloc, which would otherwise replace the given point with the player's
  // position.
  _fixed = 1;
  if (base) _emitter = *base;
  Alloc();
}

// Shared end of both constructors. The settings, _fixed and, for the preset, the emitter have to
// be in place, because ReSet uses them for every petal.
void PutSAKURA::Alloc() {
  _started = _enemy == -1 ? 1 : 0;
  _drawn = _drawStep == DRAW_ALL ? static_cast<f32>(_n) : 0.0f;
  if (!_fixed) {
    if (CPlayer* player = GetStagePlayer()) _emitter = *player->GetPosition();
  }
  _petal = new Petal[_n]();
  _matrix = new f32[std::max(_n, 1)][16]();
  for (int i = 0; i < _n; ++i) ReSet(i);
}

PutSAKURA::~PutSAKURA() {
  delete _object;
  delete[] _petal;
  delete[] _matrix;
}

// Moves the point where later petals are born. It lasts for the fixed form alone, as Main
// otherwise overwrites the emitter whenever there is a player or a camera.
void PutSAKURA::SetBasePos(KdPoint* base) {
  if (base) _emitter = *base;
}

void PutSAKURA::ReSet(int i) {
  Petal& p = _petal[i];
  const s32 a = gmRandomAngle();
  p.position.x = _emitter.x + _radius * KdCos(a) * KdRandom();
  p.position.z = _emitter.z + _radius * KdSin(a) * KdRandom();
  if (!_fixed) {
    // Around the player, petals below _split start at two thirds of the height: 40 for a height of
    // 60, against 60 for the others.
    p.position.y = _emitter.y + (i < _split ? _height / 1.5f : _height);
  } else {
    // Around a fixed point the height is random too. With the preset's 60, petals below _split
    // start at 60 times the random number, the others at 50 plus 20 times it.
    p.position.y = _emitter.y + (i < _split ? _height * KdRandom() : (_height - 10.0f) + 20.0f * KdRandom());
  }
  p.position.w = 1.0f;
  p.velocity = KdVector{_speed.x * KdRandom(), _speed.y - kSway * KdRandom(), _speed.z, 0.0f};
  p.rotation.Set(0, 0, gmTruncate(180.0f * 360.0f * KdRandom()));
  // Keeps the emitter's height at birth as this petal's floor, so a player who climbs or drops
  // later does not cut its fall short or lengthen it.
  p.birth = _emitter.y;
}

void PutSAKURA::ExecSpark(int i) {
  Petal& p = _petal[i];
  // The sway follows the petal's own turning about x, so it swings back and forth once in 45
  // frames, by at most 0.05.
  const f32 s = kSway * KdSin(p.rotation.x);
  p.position.x += s + p.velocity.x;
  // Adding half the sway, made positive, slows the fall at both ends of the swing, by up to 0.025
  // per frame.
  p.position.y += p.velocity.y + std::fabs(s / 2.0f);
  p.position.z += s + p.velocity.z;
  if (_gust.on) {
    p.position.x += _gust.current.x;
    p.position.y += _gust.current.y;
    p.position.z += _gust.current.z;
  }
  p.rotation.x += kSpin;
  p.rotation.y += kSpin;
  if (p.position.y < p.birth) {
    ++_restarts;
    ReSet(i);
  }
}

void PutSAKURA::Main() {
  if (!_fixed) {
    if (CPlayer* player = GetStagePlayer()) {
      _emitter = *player->GetPosition();
    } else if (VdCamera* camera = GetStageCntlCamera()) {
      // With no player the camera takes its place; with neither, the last emitter stays.
      camera->GetPosition(&_emitter);
    }
  }
  _gust.Step();
  // Petals fall even before they are allowed to show, so they are already spread out when the
  // first ones are drawn.
  for (int i = 0; i < _n; ++i) ExecSpark(i);
  // Once set, _started is not cleared here, so the petals stay whatever the enemy's later status.
  if (_enemy != -1 && CheckEnemyGenrateStatus(_enemy, GM_ENEMY_APPEARED)) _started = 1;
  if (!_started) return;
  // The count is raised after this test, so even with a delay of 0 the first increase comes on the
  // second started frame.
  if (_frames > static_cast<u32>(_startDelay) && _drawStep != DRAW_ALL) {
    _drawn = std::min(_drawn + _drawStep, static_cast<f32>(_n));
  }
  ++_frames;
}

void PutSAKURA::Draw() {
  VdEnv* env = VdEnvGet();
  if (!env || !_started || !_object) return;
  env->PushAttribute();
  const VdColorReal white{1, 1, 1, 1};
  env->SetModelMaterial(&white);
  // The limit keeps the loop within the petal and matrix arrays, which are sized from _n.
  const int count = std::min(gmTruncate(_drawn), _n);
  for (int i = 0; i < count; ++i) {
    // Position, turn and scale are combined in this order; matrix products depend on order, so
    // swapping the calls would change where and how the petals appear.
    KdMatrixUnit(_matrix[i]);
    KdMatrixTranslate(_matrix[i], &_petal[i].position);
    KdMatrixRotate(_matrix[i], &_petal[i].rotation);
    KdMatrixScale(_matrix[i], &_scale);
  }
  // All petals share one model and go out in a single call with one matrix each.
  if (count > 0) _object->DrawMultitude(_matrix, count);
  env->PopAttribute();
}

PutSAKURA* MG_PutSAKURA(TlTask* parent, MapArrange* arrange, MapElement* element) {
  if (!ParticleCountFits(parent, element, PT_COUNT)) return nullptr;
  return new PutSAKURA(parent, arrange, element);
}

// ---- TexScreen ----

namespace {

// The groups are packed: four corners of two numbers fill 8 to 15, four colours of four fill 16 to
// 31. Corner 2 thus reads its place from 12 and 13 and its colour from 24 to 27.
enum ScreenParam : u32 {
  TS_CORNER = 8,   // x, y of corners 0 to 3
  TS_COLOUR = 16,  // alpha, red, green, blue of corners 0 to 3
  TS_BLEND = 32,   // blend mode minus 3
};

}  // namespace

TexScreen::TexScreen(TlTask* parent, MapArrange* arrange, MapElement* element) : CStageObject(parent, arrange, element) {
  const MapElement* e = _sa_element;
  for (u32 k = 0; k < 4; ++k) {
    VdPolygonVertex& v = _corner[k];
    // Read through gmParamI, so corner positions are cut to whole numbers.
    v.x = static_cast<f32>(gmParamI(e, TS_CORNER + 2 * k));
    v.y = static_cast<f32>(gmParamI(e, TS_CORNER + 2 * k + 1));
    v.z = 0.0f;
    const u32 c = TS_COLOUR + 4 * k;
    v.col = VdColor{Byte(gmParamI(e, c)), Byte(gmParamI(e, c + 1)), Byte(gmParamI(e, c + 2)), Byte(gmParamI(e, c + 3))};
  }
  // The parameter counts from 3: a stored 0 means blend mode 3.
  _blend = gmParamI(e, TS_BLEND) + 3;
}

// Draws the corners as a strip in their stored order, so they must run in zigzag and not around
// the edge. The matrix and attribute pushes each need their pop, or the shift in depth and the
// ignored camera would reach later drawing.
void TexScreen::Draw() {
  VdEnv* env = VdEnvGet();
  if (!env) return;
  env->PushAttribute();
  env->SetSortGroup(GM_SCREEN_SORT);
  env->SetIgnoreCamera();
  env->SetBlendMode(_blend);
  VdMatrixPush();
  VdMatrixTranslateZ(GM_SCREEN_DEPTH);
  VdPolygon2DDrawStrip(_corner, 4, 1);
  VdMatrixPop();
  env->PopAttribute();
}

TexScreen* MG_TexScreen(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new TexScreen(parent, arrange, element);
}
