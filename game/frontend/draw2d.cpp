// Screen-space rectangles, texture boards, parts layouts and the screen fade.
#include "game/frontend/draw2d.h"

#include "kaldo/kd_matrix.h"
#include "veldra/vd_attribute.h"
#include "veldra/vd_env.h"

namespace {

// Screen-space drawing with the sort group, blend and filter modes, texture clamp (0, 0).
void Begin2D(VdEnv* env, u8 sort, int blend, int filter) {
  // Saves the attributes that the setters below overwrite and leaves them saved on return, so a
  // caller must reach PopAttribute on each of its return paths, early ones included.
  env->PushAttribute();
  env->SetSortGroup(sort);
  env->SetIgnoreCamera();
  env->SetBlendMode(blend);
  env->SetTextureFilterMode(filter);
  env->SetTextureClampMode(0, 0);
}

// Alpha 255 with trans 0 gives 0, while alpha 254 or a non-zero trans gives 1. The strip draw
// takes the result as its flag, and EasyDrawPol2DZ also picks its blend mode from it.
int Flag(const VdColor& c, int trans) { return (c.a < 255 || trans != 0) ? 1 : 0; }

// The four strip corners (x, y), (x, y + h), (x + w, y), (x + w, y + h) at z 0.
template <class V>
void Corners(V* v, const VdPolygonVertex& corner, f32 w, f32 h) {
  // Left edge first, top before bottom. RectUV and the kWhole table list their UVs in this same
  // order and are matched to the corners by index, so a change to one order has to be made in all
  // three.
  const f32 xs[4] = {corner.x, corner.x, corner.x + w, corner.x + w};
  const f32 ys[4] = {corner.y, corner.y + h, corner.y, corner.y + h};
  for (int i = 0; i < 4; ++i) {
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].z = 0.0f;
    v[i].col = corner.col;
  }
}

template <class V>
void DrawStripAtZ(const V* v, f32 z, int flag) {
  // Corners writes z 0, so the depth comes in through the matrix. The push and pop keep it from
  // adding up over successive strips.
  VdMatrixPush();
  VdMatrixTranslateZ(z);
  VdPolygon2DDrawStrip(v, 4, flag);
  VdMatrixPop();
}

// (left, top), (left, bottom), (right, top), (right, bottom) of a texel rectangle.
void RectUV(TexUV* out, f32 tw, f32 th, f32 u, f32 v, f32 w, f32 h) {
  // Turns texels into fractions of the texture: a 640 by 480 rectangle at (0, 0) in a 1024 by 512
  // texture ends at r = 0.625 and b = 0.9375.
  const f32 l = u / tw, t = v / th, r = (u + w) / tw, b = (v + h) / th;
  out[0] = {l, t};
  out[1] = {l, b};
  out[2] = {r, t};
  out[3] = {r, b};
}

}  // namespace

void TexBoard::SetUV(TexUV* out) const { RectUV(out, tex_width, tex_height, u, v, width, height); }

// Fills in just u and v, which sit inside larger vertices, hence the detour through uv. Position
// and colour stay the caller's job.
void D2DJunkPart::SetUV(VdTextureVertex* four) const {
  TexUV uv[4];
  RectUV(uv, tex_width, tex_height, u, v, width, height);
  for (int i = 0; i < 4; ++i) {
    four[i].u = uv[i].u;
    four[i].v = uv[i].v;
  }
}

// Opaque white, but with trans 1, so Flag gives 1 even though the alpha is 255.
void D2DAttribute::Init() {
  color = {255, 255, 255, 255};
  filter = 1;
  blend = 3;
  trans = 1;
  sort = 129;
}

// The colour of the one corner goes to all four vertices. Its flag also chooses the blend mode: 3
// when the flag is set, 2 for an opaque colour with trans 0.
void EasyDrawPol2DZ(VdPolygonVertex* corner, f32 width, f32 height, u8 sort, int trans) {
  VdEnv* env = VdEnvGet();
  const int flag = Flag(corner->col, trans);
  Begin2D(env, sort, flag ? 3 : 2, 1);
  VdPolygonVertex v[4];
  Corners(v, *corner, width, height);
  DrawStripAtZ(v, corner->z, flag);
  env->PopAttribute();
}

// A null uv stretches the whole texture over the rectangle. A null texture skips the SetTexture
// call and leaves the texture state as it was.
void EasyDrawTexPol2DZ(VdPolygonVertex* corner, f32 width, f32 height, VdTexture* texture, u16 index, TexUV* uv,
                       int trans, int blend, u8 sort) {
  VdEnv* env = VdEnvGet();
  Begin2D(env, sort, blend, 1);
  if (texture != nullptr) env->SetTexture(texture, index);
  static constexpr TexUV kWhole[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  const TexUV* uvs = uv != nullptr ? uv : kWhole;
  VdTextureVertex v[4];
  Corners(v, *corner, width, height);
  for (int i = 0; i < 4; ++i) {
    v[i].u = uvs[i].u;
    v[i].v = uvs[i].v;
  }
  DrawStripAtZ(v, corner->z, Flag(corner->col, trans));
  env->PopAttribute();
}

// Passing trans 1 sets the flag and blend mode 3 even for a colour whose alpha is 255.
void DrawCoverScreen(VdColor* colour, f32 z, u8 sort) {
  VdPolygonVertex corner = {0.0f, 0.0f, z, *colour};
  EasyDrawPol2DZ(&corner, 640.0f, 480.0f, sort, 1);
}

// The board gives place, size, texture index and UVs; the packed colour is unpacked into the
// corner, from which it spreads to all four vertices.
void EasyDrawTexBoard(TexBoard* board, VdTexture* texture, u32 colour, f32 z, int trans, int blend, u8 sort) {
  TexUV uv[4];
  board->SetUV(uv);
  VdPolygonVertex corner = {static_cast<f32>(board->x), static_cast<f32>(board->y), z, {}};
  corner.col.SetARGB(colour);
  EasyDrawTexPol2DZ(&corner, board->width, board->height, texture, board->texture, uv, trans, blend, sort);
}

void DrawJunkParts2D(D2DJunkLayout* layout, D2DAttribute* attr, KdPoint* position, KdScale* scale,
                     KdRotation* rotation) {
  VdEnv* env = VdEnvGet();
  Begin2D(env, attr->sort, attr->blend, attr->filter);
  const int flag = Flag(attr->color, attr->trans);
  alignas(16) f32 m[16];
  // m is filled in under this test alone, and the point transform in the loop repeats the test, so
  // m is not read unset. Angles of 0 skip their multiplication.
  if (rotation != nullptr) {
    KdMatrixUnit(m);
    if (rotation->z != 0) KdMatrixRotateZ(m, rotation->z);
    if (rotation->x != 0) KdMatrixRotateX(m, rotation->x);
    if (rotation->y != 0) KdMatrixRotateY(m, rotation->y);
  }
  // Begin2D has already pushed the attributes, so an empty layout has to pop them before it
  // leaves.
  if (layout->count < 1) {
    env->PopAttribute();
    return;
  }
  VdTexture* texture = layout->texture;
  const D2DJunkPart* parts = layout->parts;
  const D2DJunkMap* map = layout->map;
  // Start value meaning that no texture is set yet. Later, neighbouring parts with the same
  // texture index share one SetTexture call.
  u32 current = 65535;
  for (s32 i = 0; i < layout->count; ++i) {
    const D2DJunkMap& place = map[i];
    // A negative index marks a place without a part and must be skipped before it is used to index
    // parts.
    if (place.part < 0) continue;
    const D2DJunkPart& part = parts[place.part];
    if (texture != nullptr && part.texture != current) {
      env->SetTexture(texture, part.texture);
      current = part.texture;
    }
    VdTextureVertex v[4];
    part.SetUV(v);
    // The scale acts on offset and size alike, so the layout grows about its own origin; rotation
    // follows and the position is added last. With place.x 10, width 20, scale 2, no rotation and
    // position 100, the part spans x 120 to 160.
    const f32 x0 = place.x * scale->x, y0 = place.y * scale->y;
    const f32 w = place.width * scale->x, h = place.height * scale->y;
    KdPoint p[4] = {{x0, y0, 0, 1}, {x0, y0 + h, 0, 1}, {x0 + w, y0, 0, 1}, {x0 + w, y0 + h, 0, 1}};
    if (rotation != nullptr) KdMatrixCalcPoints(p, m, 4, p);
    for (int k = 0; k < 4; ++k) {
      v[k].x = position->x + p[k].x;
      v[k].y = position->y + p[k].y;
      v[k].z = p[k].z;
      v[k].col = attr->color;
    }
    DrawStripAtZ(v, position->z + place.z * scale->z, flag);
  }
  env->PopAttribute();
}

ScreenFade::ScreenFade(TlTask* parent, u8 mode, s16 frames, VdColor* colour) : TlTask(parent), _mode(mode) {
  // A frame count of 0 becomes 60, which also keeps 0 out of the division for _step.
  _frames = frames == 0 ? 60 : frames;
  _alpha = mode == 0 ? 255.0f : 0.0f;  // any other mode fades out as 1
  _color = colour != nullptr ? *colour : VdColor{0, 0, 0, 0};
  _alpha_byte = static_cast<u8>(_alpha);
  // The start alpha replaces whatever alpha the caller's colour had. With 20 frames the step is
  // 12.75, made negative for mode 0, which starts opaque and clears.
  _color.a = _alpha_byte;
  _step = 255.0f / static_cast<f32>(_frames);
  if (mode == 0) _step = -_step;
}

void ScreenFade::Main() {
  _alpha += _step;
  _alpha_byte = static_cast<u8>(static_cast<s32>(_alpha));
  // The count is tested after the decrement: a fade of 20 frames reaches its end value on the 20th
  // call and kills itself on the 21st.
  if (--_frames < 0) Kill();
}

void ScreenFade::Draw() {
  _color.a = _alpha_byte;
  VdPolygonVertex corner = {0.0f, 0.0f, -1.02f, _color};
  EasyDrawPol2DZ(&corner, 640.0f, 480.0f, 250, 1);
}
