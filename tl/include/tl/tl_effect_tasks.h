// The task effects a momentum row makes: the sword-trail blur, the spark lines, the point
// particles and the sprite particles with and without trails. Each lives as long as its small
// effect and allocates its arrays once, at construction.
#pragma once
#include "tl/tl_effect_task.h"

class TlEffectGraphicDataPacket;
class VdObject3D;
class VdTexture;

// A ribbon between two edge points fixed to a node, sampled every frame.
class BlurClass3 : public TlTask {
 public:
  BlurClass3(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small, TlEffectSystem* system);
  ~BlurClass3() override;
  void Main() override;
  void Draw() override;

  void SetInfo();
  void Buff_Kanri(KdPoint p1, KdPoint p2);
  void SetNormal();
  void SetDecrese();
  void SetBothDec();
  void SetOverLap();
  void NotSprine();
  void Spline2();

  TlMomentumInfo* pMomentumInfo;
  TlEffect* pEffect;
  TlSmallEffect* pSmallEffect;
  TlEffectSystem* pEffectSystem;
  KdPoint* _pos1 = nullptr;
  KdPoint* _pos2 = nullptr;
  KdPoint _sPoint1[12] = {};
  KdPoint _sPoint2[12] = {};
  KdVector _dec_vec{};
  KdPoint _off_pos1{}, _off_pos2{};
  s32 _node_num = 0;
  s32 _num = 12;
  s32 _dec_op = 0;
  VdTextureVertex* _tVtx = nullptr;
  VdPolygonVertex* _pVtx = nullptr;
  s32 _strip_num = 0;
  VdColor _pos1_col{}, _pos2_col{};
  s32 _max_arufa_pos1 = 0, _dec_arufa_pos1 = 0;
  s32 _max_arufa_pos2 = 0, _dec_arufa_pos2 = 0;
  s32 _draw_mode = 0;
  s32 _effe_cnt = 0;
  s32 _mo_cnt = 0;
  s32 _start = 0, _end = 0, _fadeout = 0;
  f32 _fade = 0;
  s32 _type = 0;
  s32 _dev_type = 0;
  s32 _pOnOff = 0;
  KdPoint* _dPoint = nullptr;
  TlEffectGraphicDataPacket* _psource = nullptr;
  VdTexture* _hTex = nullptr;
  s32 _TexOnOff = 0;
  s32 _frame = 0;
  s32 _MaxFrame = 0;
  s32 _changetime = 0;
  // Off for a row outside the parameter ranges or an allocation that failed: nothing is sampled
  // or drawn.
  bool _usable = false;

 private:
  void _shape(f32 divisor, f32 k1, f32 k2);
  void _alphas(int k);
};

// Spark lines: one child per spark, the root gathering and drawing every trail.
struct LineInfo {
  VdPolygonVertex pLine[10];
};

class ChildSparkLine;

class RootSparkLine : public TlTask {
 public:
  RootSparkLine(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small);
  ~RootSparkLine() override;
  void Main() override;
  void Draw() override;
  void DrawOut() override {}
  LineInfo GetLineInfo(int num) const;

  f32 prim_size = 0;
  f32 draw_mode = 0;
  s32 _keep_num = 1;
  VdPolygonVertex* Line = nullptr;
  void* ToPtr = nullptr;
  ChildSparkLine** Child_Ptr = nullptr;
  s32 line_num = 0;
  TlSmallEffect* _pSEffect;
  VdColor _col{};
  alignas(16) f32 _par_matrix[16];
};

class ChildSparkLine : public TlTask {
 public:
  ChildSparkLine(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small, KdPoint start);
  ~ChildSparkLine() override;
  void Main() override;
  void _SetInfo(TlMomentumInfo* info);
  void _InitSpher();
  void _InitCone();
  void MainSpark();
  void _DrawSpark();

  VdPolygonVertex* VdPol = nullptr;
  VdColor _col{};
  s32 counter = 0;
  s32 _type = 0;
  KdPoint _point{};
  KdVector _vec{};
  s32 _NodeFlag = 0, _NodeNum = 0;
  KdPoint _OffSetPos{};
  KdPoint _gPower{};
  s32 _keep = 0;  // 0 when the trail could not be allocated
  KdPoint* pre_point = nullptr;
  f32 _a = 0;
  s32 _aoption = 0;
  KdPoint _StartPos{};
  s32 _decArufa = 0;
  TlSmallEffect* _pSEffect;
  Vzero _vzero{};
};

// The trail length of a spark row: word 22 held to 1 to 10.
s32 TlET_SparkKeep(const TlMomentumInfo* info);

// Point particles launched from one start point.
class Tl_Particle : public TlTask {
 public:
  Tl_Particle(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small);
  ~Tl_Particle() override;
  void Main() override;
  void Draw() override;
  void _SetInfo(TlMomentumInfo* info, TlEffect* effect);
  void _InitSpher();
  void _InitCone();
  void _InitSpherConst();

  s32 counter = 0;
  s32 _deg = 0;
  s32 _rXYZ = 0;
  s32 _roll = 0;
  s32 _deg_speed = 0;
  VdObject3D* _model = nullptr;
  s32 _type = 0;
  KdPoint* point = nullptr;
  KdVector* vec = nullptr;
  s32 _num = 0;  // 0 for a row outside the ranges or a failed allocation
  KdVector _gPower{};
  f32 _a = 0;
  s32 _aoption = 0;
  f32 _scale = 0;
  KdPoint _NodePos{};
  KdPoint _StartPos{};
  s32 _NodeFlag = 0;
  s32 _NodeNum = 0;
  alignas(16) f32 _par_matrix[16];
  TlSmallEffect* _pSEffect;
  Vzero _vzero{};
  s32 _mode = 0;

 private:
  bool _alloc(s32 n);
};

// Sprite particles of Tl_Particle's launches, growing in a window of frames.
class Tl_ParticleVertex : public TlTask {
 public:
  Tl_ParticleVertex(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small);
  ~Tl_ParticleVertex() override;
  void Main() override;
  void Draw() override;
  void _SetInfo(TlMomentumInfo* info, TlEffect* effect);
  bool _InitHyVertex();
  void _InitSpher();
  void _InitCone();
  void _InitSpherConst();

  s32 counter = 0;
  s32 _type = 0;
  VdParticleVertex* PVertex = nullptr;
  VdTexture* exTex = nullptr;
  KdVector* vec = nullptr;
  s32 _num = 0;  // 0 for a row outside the ranges or a failed allocation
  KdVector _gPower{};
  f32 _a = 0;
  s32 _aoption = 0;
  f32 _scale_x = 0, _scale_y = 0;
  VdObject3D* _model = nullptr;
  KdPoint _NodePos{};
  KdPoint _StartPos{};
  s32 _NodeNum = 0;
  alignas(16) f32 _par_matrix[16];
  TlSmallEffect* _pSEffect;
  s32 _mode = 0;
  Vzero _vzero{};
  s32 _deg = 0;
  s32 _rXYZ = 0;
  s32 _deg_speed = 0;
  s32 _roll = 0;
  s32 _sAnim_start = 0, _sAnim_end = 0;
  f32 _sAnim_x = 0, _sAnim_y = 0;
};

// The parent of the trailing sprite particles: primitive size and blend mode around them.
class ParPVBkTask : public TlTask {
 public:
  ParPVBkTask(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small);
  void Main() override;
  void DrawOut() override;

  s32 _dMode = 0;
  f32 _pSize = 0;
  s32 _sdMode = -1;
};

// Texture rectangle of a sprite.
struct texUV {
  f32 u0, v0, u1, v1;
};

// One sprite particle leaving a fading trail, bouncing on y = 0 when asked.
class Tl_ParticleVertexBlur : public TlTask {
 public:
  Tl_ParticleVertexBlur(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small);
  ~Tl_ParticleVertexBlur() override;
  void Main() override;
  void Draw() override;
  void _SetInfo(TlMomentumInfo* info, TlEffect* effect);
  void _InitSpher();
  void _InitCone();

  s32 counter = 0;
  s32 _type = 0;
  VdParticleVertex* PVertex = nullptr;
  KdPoint point{};
  VdTexture* exTex = nullptr;
  texUV UV{};
  KdVector vec{};
  s32 _num = 0;  // 0 for a trail length below 1 or a failed allocation
  KdVector _gPower{};
  f32 _a = 0;
  s32 _aoption = 0;
  f32 _scale = 0;
  VdObject3D* _model = nullptr;
  KdPoint _NodePos{};
  KdPoint _StartPos{};
  s32 _NodeFlag = 0;
  s32 _NodeNum = 0;
  alignas(16) f32 _par_matrix[16];
  TlSmallEffect* _pSEffect;
  Vzero _vzero{};
  s32 _mode = 0;
  s32 _collision = 0;
  f32 _hane_x = 0, _hane_y = 0, _hane_z = 0;
  s32 _rXYZ = 0;
  s32 _roll = 0;
  s32 _deg_speed = 0;
};
