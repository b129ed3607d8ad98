// Lightning bolts between two end points (free, on two nodes, or carried in the small effect's
// frame), the glow sprite placed on a node, and the copy of a frame rectangle back onto the screen.
#pragma once
#include "tl/tl_effect_task.h"

class VdTexture;
class VdTextureSurface;
class TlEffectGraphicDataPacket;

// A bow factor between a and b: a when they are equal (no random draw), else uniform in [lo, hi).
f32 wRdf(f32 a, f32 b);

// The bolt both lightning tasks build: a bowed chain of `_dev_num` points from the second end point
// to the first, shaken and rebuilt every `_koma` frames, drawn as a ribbon facing the camera:
// three untextured bands (a core and a glow on each side) or one textured strip.
class TlBolt : public TlTask {
 public:
  ~TlBolt() override;
  void Draw() override;
  void SetCurveBase();
  void ResetPos();
  void SetPoly();

  KdPoint _sPos[2] = {};  // end points of the next rebuild (jittered)
  KdPoint _cPos[2] = {};  // end points before the jitter
  VdColor _sCol[3] = {};  // core, inner glow, outer glow
  s32 _dev_num = 0;
  f32 _outside = 0;
  s32 _koma = 1, _cnt = 0;
  s32 _replace_ok = 0;
  f32 _r = 0, _curve_min = 0, _curve_max = 0, _StartRadius = 0, _EndRadius = 0, _minRange = 0, _addRange = 0;
  s32 _get_a = 0, _dMode = 3;
  KdPoint _CamPos{};
  s32 _TexAnimOnOff = 0, _CurFrame = 0;
  s32 _seStay = 0;
  TlEffectGraphicDataPacket* _psource = nullptr;
  VdTexture* _hTex = nullptr;
  s32 _TexOnOff = 0;
  TlSmallEffect* _pSmallEffect;
  KdPoint* _Pos = nullptr;
  KdPoint *_p_left = nullptr, *_p_right = nullptr, *_p_out_right = nullptr, *_p_out_left = nullptr;
  VdPolygonVertex* _pVtx = nullptr;  // untextured: 3 x _p_num
  VdTextureVertex* _tVtx = nullptr;  // textured: _p_num
  s32 _p_num = 0;                    // 0 when the bolt has fewer than two points or no arrays

 protected:
  // Reads the twenty words from `first` (core width, glow, points, colours, form, interval, bow,
  // zig-zag, end radii, alpha) and allocates the arrays.
  TlBolt(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small, TlEffectSystem* system,
         u32 first);
  // Words `first` to first + 2: the jitter axes, the blend mode and the texture animation; the
  // texture set of the effect's graphic source.
  void _ReadTail(const TlMomentumInfo* info, u32 first);
  // _sPos = _cPos, each end jittered by its radius on the axes _seStay allows.
  void _JitterEnds();
  // The point moved by up to r / 2 either way on the axes _seStay allows, x, then y, then z.
  void _Jitter(KdPoint* p, f32 r) const;
  // The texture surface of the small effect's object when the animation is on.
  void _FollowSurface();
  // The ribbon in the current matrix.
  void _DrawRibbon();

 private:
  // The side direction of each point into _p_left; a zero one (the camera on the bolt's line)
  // takes its neighbour's.
  void _Sides();
};

// A bolt between two fixed positions (which may travel to targets) or between two nodes of the
// effect's coordinate object in world space.
class ThunderLine : public TlBolt {
 public:
  ThunderLine(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small, TlEffectSystem* system);
  void Main() override;
  void SetBasePosition();

  KdPoint _sOff[2] = {};
  f32 _size[2] = {0.5f, 0.5f};
  TlEffect* _pEffect;
  s32 _mode = 0;
  s32 _node[2] = {};
  KdPoint _ePos[2] = {};
  KdVector _addVec[2] = {};
  s32 _Time = 0, _addTime = 0;
};

// A bolt between two fixed points in the small effect's frame, optionally carried by a node.
class pqThunderLine : public TlBolt {
 public:
  pqThunderLine(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small,
                TlEffectSystem* system);
  void Main() override;
  void Draw() override;
  void SetBasePosition();

  f32 _size = 0.5f;
  s32 _node = -1;
  TlEffect* _pEF;
  TlSmallEffect* _pSE;
  TlMomentumInfo* _pMI;
};

// One textured sprite at the small effect's origin or a node, in the small effect's colour, with
// a sine pulse of its size, a cell of a 4 x 4 atlas and a pull towards the camera.
class PutParticle : public TlTask {
 public:
  PutParticle(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small, TlEffectSystem* system);
  void Main() override;
  void Draw() override;

  VdParticleVertex _pVtx{};
  VdTexture* _hTex = nullptr;
  TlEffectGraphicDataPacket* _psource = nullptr;
  f32 _width = 0, _height = 0, _rScale = 0;
  s32 _sRndType = 0;
  s32 _node_num = -1;
  KdPoint _off_pos{};
  s32 _rz = 0;
  s32 _TexAnimOnOff = 0;
  s32 _cur_frame = 0;
  s32 _change_num = 2;
  s32 _SinOnOff = 0;
  u32 _Cycle = 0;
  s32 _Start = 0;
  f32 _Mul = 0, _Offset = 0;
  f32 _r = 0;
  TlEffect* _pEF;
  TlSmallEffect* _pSE;
  TlMomentumInfo* _pMI;
  s32 _dMode = 4;

 private:
  KdPoint _Position();
  // The texture corners of the atlas cell (when the atlas is on).
  void _Cell(s32 n);
};

// Atlas cell n of 4 x 4: its first corner.
f32 RetU(int n);
f32 RetV(int n);

// Copies a rectangle of the frame being drawn onto a screen rectangle, tinted by the small
// effect's colour, while its momentum is in its window.
class TlMT_FrameTexRender : public TlTask {
 public:
  enum MODE : s8 { MODE_ERROR = -1, MODE_INIT = 0, MODE_MAIN = 1 };

  TlMT_FrameTexRender(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small,
                      TlEffectSystem* system);
  ~TlMT_FrameTexRender() override;
  void Main() override;
  void Draw() override;

  MODE _mode = MODE_INIT;
  VdTextureSurface* _texture = nullptr;
  TlMomentumInfo* _pMomentumInfo;
  TlSmallEffect* _pSmallEffect;
};

void relpellin_thunderline(TlSmallEffect* small);
void relpellin_pqThunderLine(TlSmallEffect* small);
void rel_putparticle(TlSmallEffect* small);
void _releaseFrameTexRender(TlSmallEffect* small);

TL_MOMENTUM_FUNCTION(TlMF_CreateThunderLine);
TL_MOMENTUM_FUNCTION(TlMF_CreatepqThunderLine);
TL_MOMENTUM_FUNCTION(TlMF_PutParticle);
TL_MOMENTUM_FUNCTION(TlMF_FrameTexRender);
