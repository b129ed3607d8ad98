// Screen-space 2D drawing of the front end and the HUD: rectangles in screen pixels (origin at the
// top-left, y downwards, full-screen covers 640 x 480) put into the current render environment, the
// fixed texture rectangles of screen layouts, parts layouts and the whole-screen fade task.
#pragma once
#include "ee/memory.h"
#include "kaldo/kd_math.h"
#include "tl/tl_task.h"
#include "veldra/vd_primitive.h"

class VdTexture;

struct TexUV {
  f32 u, v;
};

// One fixed rectangle of a texture.
struct TexBoard {
  u16 plate_texture;  // texture index of title plates and decide bars
  u16 reserved0;
  u16 texture;  // texture index of EasyDrawTexBoard
  u16 tex_width;
  u16 tex_height;
  u16 reserved1;
  u16 x, y;  // screen position
  u16 u, v;  // texel of the top-left corner
  u16 width, height;

  // The four UVs in strip order: top-left, bottom-left, top-right, bottom-right.
  void SetUV(TexUV* out) const;
};
static_assert(sizeof(TexBoard) == 24);

// Drawing settings of a parts layout.
struct D2DAttribute {
  VdColor color;
  int filter;
  int blend;
  u8 trans;
  u8 sort;

  void Init();
};

struct D2DJunkPart {
  u16 texture;
  u16 tex_width, tex_height;
  u16 u, v;
  s16 width, height;

  // The part's UVs into four consecutive strip vertices.
  void SetUV(VdTextureVertex* four) const;
};
static_assert(sizeof(D2DJunkPart) == 14);

// One placement of a layout; a negative part index draws nothing.
struct D2DJunkMap {
  s16 part;
  s16 x, y, z;
  s16 width, height;
};
static_assert(sizeof(D2DJunkMap) == 12);

struct D2DJunkLayout {
  ee::Ptr32<D2DJunkPart> parts;
  ee::Ptr32<D2DJunkMap> map;
  ee::Ptr32<VdTexture> texture;  // set at run time from a loaded model package
  s32 count;

  void SetTexture(VdTexture* t) { texture = t; }
};
static_assert(sizeof(D2DJunkLayout) == 16);

void DrawCoverScreen(VdColor* colour, f32 z, u8 sort);
void EasyDrawPol2DZ(VdPolygonVertex* corner, f32 width, f32 height, u8 sort, int trans);
void EasyDrawTexPol2DZ(VdPolygonVertex* corner, f32 width, f32 height, VdTexture* texture, u16 index, TexUV* uv,
                       int trans, int blend, u8 sort);
void EasyDrawTexBoard(TexBoard* board, VdTexture* texture, u32 colour, f32 z, int trans, int blend, u8 sort);
void DrawJunkParts2D(D2DJunkLayout* layout, D2DAttribute* attr, KdPoint* position, KdScale* scale,
                     KdRotation* rotation);

// Fades the whole screen: mode 0 from the colour to clear, mode 1 from clear to the colour. Lives
// frames + 1 Main calls, then kills itself.
class ScreenFade : public TlTask {
 public:
  ScreenFade(TlTask* parent, u8 mode, s16 frames, VdColor* colour);
  ~ScreenFade() override = default;
  void Main() override;
  void Draw() override;
  // True when fewer than 3 frames are left.
  bool GetOut() const { return _frames < 3; }

  u8 GetAlpha() const { return _alpha_byte; }

 private:
  VdColor _color;
  f32 _step;
  f32 _alpha;
  s16 _frames;
  u8 _alpha_byte;
  [[maybe_unused]] u8 _mode;
};
