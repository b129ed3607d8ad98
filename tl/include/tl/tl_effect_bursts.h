// Recycled bursts and streaks: a parent task gives birth to children at a fixed interval, restarts
// each when its life runs out and gathers the points of every live child into one draw call. The
// bursts draw sprites or the small effect's model at each point, the streaks short line trails.
#pragma once
#include "tl/tl_effect_task.h"

class VdTexture;

// Parameter words of a child's two colour ramps: start, end and frames of the first, the frame
// the second starts at, its end and frames.
struct TlRampWords {
  s32 start, end, time, start2, end2, time2;
};

// Parameter words of a child's launch: angles, spreads, first of the three radii, speed, speed
// scatter, velocity factor change and its stop, kind, and first of the three pull words.
struct TlMotionWords {
  s32 deg_x, deg_z, degb_x, degb_z, radii, speed, baratuki, a, aoption, type, pull;
};

// What a recycled child shares: the launch record, the velocity factor and pull, and the colour
// ramps (a second ramp from `_Col2StartFrame`, running from the colour then shown).
class TlRampChild : public TlTask {
 public:
  TlRampChild(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small, const TlRampWords& w);

  // The colour of the current frame; a streak also paints its trail with it.
  virtual void SetCol();
  VdColor RetColor() const { return _col; }

  VdColor _col{};
  VdColor _Col_S{}, _Col_E{}, _Col_E2{};
  s32 _time = 0, _StartFrame = 0, _time2 = 0, _Col2StartFrame = 0;
  s32 _FlagCol2 = 0;
  KdVector _gPower{};
  f32 _a = 0;
  s32 _aoption = 0;
  s32 _counter = 0;
  s32 _type = 0;
  TlMomentumInfo* _pMI;
  TlEffect* _pEF;
  TlSmallEffect* _pSE;
  Vzero _vzero{};

 protected:
  // The launch record, velocity factor, kind and pull from the row.
  void _ReadMotion(const TlMotionWords& w);
  // The ramps restarted from the row's first ramp, frame 0.
  void _RestartRamps();
  // The velocity factor at frame t.
  f32 _Factor(s32 t) const;
  // The ramp switch at frame t, then the colour of frame t.
  void _RampStep(s32 t);

 private:
  TlRampWords _words;
};

// The slots of a recycling parent: state 0 alive, 1 empty or dead, 2 waiting to restart.
template <class C>
class TlRecycleParent : public TlTask {
 public:
  TlRecycleParent(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small);
  ~TlRecycleParent() override;

  TlMomentumInfo* _pMI;
  TlEffect* _pEF;
  TlSmallEffect* _pSE;
  KdPoint _vPos{};
  s32 _node_num = -1;
  KdPoint _off_pos{};
  s32 _lifetime = 0, _koma = 1, _Suicide = -1;
  s32 _birth_num = 0;
  s32 _collect_num = 0;
  s32* _child_life = nullptr;
  s32* _child_state = nullptr;
  C** _Child_Ptr = nullptr;

 protected:
  // Allocates `slots` empty slots; false (and none) when an allocation fails.
  bool _AllocSlots(s32 slots);
  // The frame's emission point: the small effect's own matrix, or a node (in world space when asked).
  void _Position(bool world);
  // At a birth frame c, fills up to `group` empty slots in order with children born at _vPos. A
  // child that cannot be made leaves its slot empty, to be tried again at the next birth frame.
  void _Births(s32 c, s32 group);
  // One frame of slot i at the raw counter n: true when the slot is to be gathered. A slot whose
  // life ran out restarts its child, or waits first when `wait` and the life is shorter than the
  // birth interval, or ends for good once the counter reached _Suicide.
  bool _Exec(s32 i, s32 n, bool wait);
  // A new child at _vPos under this parent; null when it cannot be made.
  virtual C* _Bear();

  s32 _slots = 0;
};

class PVetexChild;

// Bursts of sprites (or, for momentum 516, of the small effect's model) recycled at a fixed interval.
class PVetexParent : public TlRecycleParent<PVetexChild> {
 public:
  PVetexParent(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small);
  ~PVetexParent() override;
  void Main() override;
  void Draw() override;
  void child_exec(int slot);
  void CollectChildInfo(int slot);

  s32 _dMode = 0;
  VdParticleVertex* _PVertex = nullptr;
  VdTexture* _hTex = nullptr;
  s32 _child_num = 0;   // slots
  s32 _child_pnum = 0;  // points a child
  s32 _ObjectOn = 0;
  KdRotation* _Rot = nullptr;
};

class PVetexChild : public TlRampChild {
 public:
  PVetexChild(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small, KdPoint start);
  ~PVetexChild() override;
  void Main() override;
  void AllInit(KdPoint p);
  void Reset(KdPoint p);
  void InitSpher(KdPoint p);
  void InitCone(KdPoint p);
  void InitSpherRot(KdPoint p);
  void InitSpherConst(KdPoint p);
  KdRotation CalcRot();
  void SetScale();
  KdPoint RetPoint(int n) const { return _vPos[n]; }
  KdScale RetScale() const { return _scl; }
  s32 RetRotate(int n) const { return _rz[n].z; }
  KdRotation RetRotation(int n) const { return _rz[n]; }

  s32 _num = 0;  // 0 when the arrays could not be allocated
  KdPoint* _vPos = nullptr;
  KdVector* _vVec = nullptr;
  KdRotation* _rz = nullptr;
  s32 _deg = 0;
  s32 _RotZ = 0;
  s32 _node_num = -1;
  KdVector _vec_standard{};
  KdScale _scl{};
  f32 _sAnim_x = 0, _sAnim_y = 0;
  s32 _sAnim_start = 0, _sAnim_end = 0;
  s32 _ObjectOn = 0;
  KdRotation _AddRot{};
  s32 _sclRandom = 0;

 private:
  // The rotation of point n at launch: random angles by the digits of _RotZ for a model, a random
  // roll up to _RotZ for a sprite.
  void _LaunchRotation(s32 n);
};

// The points a burst row's child carries: word 0, or the grid's for kinds 4 to 6 (none for a grid
// step of 0).
s32 TlET_BurstPoints(const TlMomentumInfo* info);

class LineChild;

// Streaks: groups of one-point children whose last positions are drawn as one line list.
class LineParent : public TlRecycleParent<LineChild> {
 public:
  LineParent(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small);
  ~LineParent() override;
  void Main() override;
  void Draw() override;
  void child_exec(int slot);
  void CollectChildInfo(int slot);

  s32 _group_num = 0;
  s32 _child_num = 0;   // children a birth
  s32 _child_pnum = 0;  // trail points, 1 to 10
  s32 _all_num = 0;
  s32 _all_point = 0;
  f32 _size = 0;
  VdPolygonVertex* _PVLine = nullptr;
};

class LineChild : public TlRampChild {
 public:
  LineChild(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small, KdPoint start);
  void Main() override;
  void Draw() override {}
  void AllInit(KdPoint p);
  void Reset(KdPoint p);
  void InitSpher(KdPoint p);
  void InitCone(KdPoint p);
  void SetCol() override;
  const VdPolygonVertex* RetPoint(int) const { return _PolyVertex; }

  s32 _num = 1;
  VdPolygonVertex _PolyVertex[10] = {};
  KdPoint _vPos{};
  KdVector _vVec{};

 private:
  void _Fill(const KdPoint& p);
};

// The trail length of a streak row: word 3 held to 1 to 10.
s32 TlET_StreakPoints(const TlMomentumInfo* info);

void relpellin_pv(TlSmallEffect* small);

TL_MOMENTUM_FUNCTION(TlMF_CreateParticleVertexParent);
TL_MOMENTUM_FUNCTION(TlMF_PutObject);
TL_MOMENTUM_FUNCTION(TlMF_CreatePQLine);

class TlEffectGraphicDataPacket;

// A textured quadrilateral in screen pixels, whatever the camera: corners that move in their own
// frame windows (by a step, or to end positions), fade between two colours or take the small
// effect's colour, a u/v scroll with wrap-around, and the texture surface the small effect's
// object shows.
class TlScreenQuad : public TlTask {
 public:
  // `max_blend` is the highest blend mode the row may ask for; any other becomes 3.
  TlScreenQuad(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small, TlEffectSystem* system,
               s32 max_blend);
  void Main() override;
  VdColor RetCol(int corner) const;

  s32 _mode = 0;
  KdPoint _sPos[4] = {};
  KdPoint _ePos[4] = {};
  KdVector _vec[4] = {};
  s32 _start[4] = {}, _end[4] = {};
  f32 _Z = 0;
  s32 _SortGroup = -1;
  VdTextureVertex _pTex[4] = {};
  VdTexture* _hTex = nullptr;
  s32 _frame = 0;
  f32 _u_speed = 0, _v_speed = 0;
  s32 _u_start = 0, _v_end = -1;
  TlSmallEffect* _pSmallEffect;
  TlMomentumInfo* _pMomentumInfo;
  s32 _dMode = 3;
  VdColor _Col_S[4] = {}, _Col_E[4] = {};
  s32 _time[4] = {};
  s32 _koma = 1;
  TlEffectGraphicDataPacket* _psource = nullptr;
  s32 _TakeColor = 0;

 protected:
  // Sort group, filter, clamp and texture surface of the quadrilateral.
  void _Surface(VdEnv* env) const;

 private:
  void _Scroll();
};

class Tl_TexScreen : public TlScreenQuad {
 public:
  Tl_TexScreen(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small, TlEffectSystem* system);
  void Draw() override;

  s32 _Force2D = 0;
};

// The screen quadrilateral drawn only inside its momentum's window, optionally with punch-through.
class Tl_TexScreenPT : public TlScreenQuad {
 public:
  Tl_TexScreenPT(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small, TlEffectSystem* system);
  void Draw() override;

  s32 _pt = 0;
};

void relpellin_screen_texture(TlSmallEffect* small);
void relpellin_screen_texture_pt(TlSmallEffect* small);

TL_MOMENTUM_FUNCTION(TlMF_TexScreenTask);
TL_MOMENTUM_FUNCTION(TlMF_TexScreenPTTask);
