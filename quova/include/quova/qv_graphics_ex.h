// Immediate-mode builders: 2D polygons and textured 2D polygons, thick 2D and 3D lines, and
// particle squares. Each builds its GIF packet in the scratchpad and sends it through the
// display-list sender.
#pragma once
#include "ee/types.h"
#include "quova/qvMath.h"

struct QVS_POLYGON_VTX {
  f32 x, y, z;
  u32 col;  // 0xAARRGGBB
};

struct QVS_TEXTURE_VTX {
  f32 x, y, z;  // z is also the perspective divisor Q
  f32 u, v;
  u32 col;
};

// 2D polygons (triangle strips).
void qvDrawPolygon2DExStart(int in_trans);
void qvDrawPolygon2DExSetData(QVS_POLYGON_VTX* in_polygon, int in_count);
void qvDrawPolygon2DExSetDataFog(QVS_POLYGON_VTX* in_polygon, int in_count);
void qvDrawPolygon2DExEnd();

// Textured 2D polygons with the current texture.
void qvDrawTexture2DExStart(int trans);
void qvDrawTexture2DExSetData(QVS_TEXTURE_VTX* p, int count);
void qvDrawTexture2DExSetDataFog(QVS_TEXTURE_VTX* p, int count);
void qvDrawTexture2DExEnd();

// Thick lines.
extern f32 _qv_line_r_;
extern u32 _qv_line_base_color_;
extern s32 _qv_line_trans_flg_;
extern u32 _qv_line_total_cnt_;
extern u128* _qv_line_gif_tag_;
extern u128* _qv_line_giflast_tag_;

void qvDrawLineExStart(float r, unsigned int BaseColor, int Trans);
void qvDrawLineExEnd();
void qvDrawLineExGiftagInit();
void qvDrawLine3DExSetStrip(QVS_POINT3* vtx, int Count);
void qvDrawLine3DExSetList(QVS_POINT3* vtx, int Count);
void qvDrawLine3DExSetStripFog(QVS_POINT3* vtx, int Count);
void qvDrawLine3DExSetListFog(QVS_POINT3* vtx, int Count);
void qvDrawLine2DExSetStrip(QVS_POINT2* vtx, float ooz, int Count);
// Projected point record of the 3D work buffer.
struct QVS_LINE_POINT {
  f32 sx, sy, z, w;
};
// Size in bytes of the 3D work buffer given to qvInit3D; the line builder projects no more points
// than it holds.
void qvSetLineVertexBufSize(u32 bytes);
int qvCalcPoint3DLine(QVS_POINT3* vtx, QVS_LINE_POINT* vbuf, int Count);
void qvCalcLine3D(QVS_LINE_POINT* P, int count, int LineType);
void qvCalcLine3DFog(QVS_LINE_POINT* P, int count, int LineType);
void qvCalcLine3DClip(QVS_LINE_POINT* P);
void qvCalcLine3DClipFog(QVS_LINE_POINT* P);
void qvCalcLine3DNearClip(QVS_LINE_POINT* P);
void qvCalcLine2D(QVS_POINT2* P, float w, int count, int LineType);
void qvCalcLine2DFog(QVS_POINT2* P, float w, int count, int LineType);

// Particles.
extern u32 PtclPolygonColor;
extern u32 gTotalCntPtcl;
extern u128* gpGifTagPtcl;
extern u128* gpGifLastTagPtcl;
extern s32 gPtclCntPtcl;
extern u128* gpGifTagPtcl_V;

void qvPtclPolygonStart(unsigned int col);
void qvPtclPolygonGiftagInit();
void qvPtclDrawPolygon(QVS_POINT3* p, int n, float h);
void qvPtclPolygonEnd();
