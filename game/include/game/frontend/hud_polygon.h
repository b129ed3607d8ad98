// Screen-space quads of the in-game HUD and the vanish tasks that grow and fade a quad away: the
// shared quad drawers, the 8 x 2 cell functions and the vanish record.
#pragma once
#include "game/frontend/draw2d.h"
#include "kaldo/kd_math.h"
#include "tl/tl_task.h"
#include "veldra/vd_attribute.h"
#include "veldra/vd_primitive.h"

class VdTexture;

int Draw2DPoly(VdTextureVertex* vertices, VdTexture* texture, int count, int perStrip, unsigned char sortGroup,
               int blendMode, int listFlags);
int Draw2DPolyMatrix(VdTextureVertex* vertices, VdTexture* texture, int count, int perStrip, unsigned char sortGroup,
                     int blendMode, int listFlags, f32 dx, f32 dy);
int Draw2DPolyCenter(VdPolygonVertex* centre, f32 width, f32 height, VdTexture* texture, TexUV* corners,
                     unsigned char sortGroup, int blendMode, int listFlags);
int Draw2DPolyCenterMatrix(VdPolygonVertex* centre, f32 width, f32 height, VdTexture* texture, TexUV* corners,
                           unsigned char sortGroup, int blendMode, int listFlags, f32 dx, f32 dy);

// Fills a quad from (left, top) to (right, bottom) with the texture corners tl and br, z -1.03.
void SetHudQuad(VdTextureVertex* q, f32 left, f32 top, f32 right, f32 bottom, TexUV tl, TexUV br, VdColor colour);

// Left u and top v of cell n (0 to 15, row by row) of a sheet of 8 columns by 2 rows.
f32 RetU82(int n);
f32 RetV82(int n);

// One quad about to vanish; the vanish tasks copy what they need.
struct VanishPolygon_Tag {
  VdTexture* texture;
  KdPoint pos;  // centre
  VdColor color;
  f32 width, height;
  f32 addWidth, addHeight;  // added to the whole width and height each frame
  TexUV uv[2];              // top-left, bottom-right
  int blend;
  int sort;  // low byte used
  u8 fade;   // alpha subtracted each frame
};

// Grows and fades one quad; ends in the first frame its alpha would go below 0.
class VanishEffect : public TlTask {
 public:
  VanishEffect(TlTask* parent, VanishPolygon_Tag* tag);
  void Main() override;
  void Draw() override;

 private:
  VanishPolygon_Tag _tag;
};

// Grows and fades a row of quads drawn with the first one's texture, blend mode and sort group;
// ends in the first frame every piece is at alpha 0.
class VanishEffects : public TlTask {
 public:
  VanishEffects(TlTask* parent, VanishPolygon_Tag* tags, int count);
  ~VanishEffects() override;
  void Main() override;
  void Draw() override;

 private:
  int _count;
  VdTexture* _texture = nullptr;
  int _blend = 0;
  int _sort = 0;
  VdTextureVertex* _vertices = nullptr;
  f32* _halfGrowth = nullptr;  // two per piece: width, height
  u8* _fade = nullptr;
};
