// The HUD's screen-space quad drawers and the vanish tasks.
#include "game/frontend/hud_polygon.h"

#include <algorithm>

#include "veldra/vd_env.h"

namespace {

// Records the strips in screen space in front of the 3D scene, shifted by (dx, dy, z). A HUD image
// missing from the texture pack leaves its texture null: such quads are not drawn.
int DrawShifted(VdTextureVertex* vertices, VdTexture* texture, int count, int perStrip, unsigned char sortGroup,
                int blendMode, int listFlags, f32 dx, f32 dy, f32 z) {
  // Returns before any state is pushed, so the push and pop calls below stay paired.
  if (!texture) return 0;
  VdEnv* env = VdEnvGet();
  // The settings up to PopAttribute belong to this one draw; the pair keeps them from leaking into
  // whatever is drawn next.
  env->PushAttribute();
  env->SetSortGroup(sortGroup);
  env->ClearZBuffer(1);
  // Vertex positions are screen coordinates, so the camera of the 3D scene must not move them.
  env->SetIgnoreCamera();
  env->SetTexture(texture, 0);
  env->SetBlendMode(blendMode);
  env->SetTextureFilterMode(1);
  env->SetTextureClampMode(0, 0);
  VdMatrixPush();
  const KdPoint shift{dx, dy, z, 1.0f};
  // The shift adds to the z in the vertices: a SetHudQuad corner at -1.03 drawn through Draw2DPoly
  // comes to -2.04, a CentreQuad corner at 0 comes to -1.01.
  VdMatrixTranslate(&shift);
  VdPolygon2DDrawList(vertices, count, perStrip, listFlags);
  VdMatrixPop();
  return env->PopAttribute();
}

// One quad of width x height around the centre in the centre's colour at z 0; the corners are
// (uL, vT) and (uR, vB), the whole texture without them.
void CentreQuad(VdTextureVertex* q, const VdPolygonVertex& c, f32 width, f32 height, const TexUV* corners) {
  const TexUV tl = corners ? corners[0] : TexUV{0.0f, 0.0f};
  const TexUV br = corners ? corners[1] : TexUV{1.0f, 1.0f};
  const f32 hw = width / 2, hh = height / 2;
  // Corners go top left, bottom left, top right, bottom right, the zigzag a four-vertex strip
  // needs.
  q[0] = {c.x - hw, c.y - hh, 0.0f, tl.u, tl.v, c.col};
  q[1] = {c.x - hw, c.y + hh, 0.0f, tl.u, br.v, c.col};
  q[2] = {c.x + hw, c.y - hh, 0.0f, br.u, tl.v, c.col};
  q[3] = {c.x + hw, c.y + hh, 0.0f, br.u, br.v, c.col};
}

}  // namespace

int Draw2DPoly(VdTextureVertex* vertices, VdTexture* texture, int count, int perStrip, unsigned char sortGroup,
               int blendMode, int listFlags) {
  return DrawShifted(vertices, texture, count, perStrip, sortGroup, blendMode, listFlags, 0.0f, 0.0f, -1.01f);
}

// Differs from Draw2DPoly in the offset the caller gives and in lying slightly further along z, at
// -1.03 instead of -1.01.
int Draw2DPolyMatrix(VdTextureVertex* vertices, VdTexture* texture, int count, int perStrip, unsigned char sortGroup,
                     int blendMode, int listFlags, f32 dx, f32 dy) {
  return DrawShifted(vertices, texture, count, perStrip, sortGroup, blendMode, listFlags, dx, dy, -1.03f);
}

int Draw2DPolyCenter(VdPolygonVertex* centre, f32 width, f32 height, VdTexture* texture, TexUV* corners,
                     unsigned char sortGroup, int blendMode, int listFlags) {
  VdTextureVertex q[4];
  CentreQuad(q, *centre, width, height, corners);
  return Draw2DPoly(q, texture, 4, 4, sortGroup, blendMode, listFlags);
}

int Draw2DPolyCenterMatrix(VdPolygonVertex* centre, f32 width, f32 height, VdTexture* texture, TexUV* corners,
                           unsigned char sortGroup, int blendMode, int listFlags, f32 dx, f32 dy) {
  VdTextureVertex q[4];
  CentreQuad(q, *centre, width, height, corners);
  return Draw2DPolyMatrix(q, texture, 4, 4, sortGroup, blendMode, listFlags, dx, dy);
}

// Uses the same corner order as CentreQuad. Callers depend on it: 0 and 2 are the top edge, 1 and
// 3 the bottom edge.
void SetHudQuad(VdTextureVertex* q, f32 left, f32 top, f32 right, f32 bottom, TexUV tl, TexUV br, VdColor colour) {
  q[0] = {left, top, -1.03f, tl.u, tl.v, colour};
  q[1] = {left, bottom, -1.03f, tl.u, br.v, colour};
  q[2] = {right, top, -1.03f, br.u, tl.v, colour};
  q[3] = {right, bottom, -1.03f, br.u, br.v, colour};
}

// Cell 11 of the 8 by 2 sheet is column 3, row 1: u 0.375, v 0.5. Numbers from 16 up give a v of 1
// or more, so callers wrap at 16.
f32 RetU82(int n) { return static_cast<f32>(n % 8) * 0.125f; }
f32 RetV82(int n) { return static_cast<f32>(n / 8) * 0.5f; }

// Works on its own copy of the tag, which lets the caller refill one tag for the next effect.
VanishEffect::VanishEffect(TlTask* parent, VanishPolygon_Tag* tag) : TlTask(parent), _tag(*tag) {}

void VanishEffect::Main() {
  _tag.width += _tag.addWidth;
  _tag.height += _tag.addHeight;
  // Signed arithmetic is needed, since a u8 would wrap past zero and the quad would flash up
  // again. Alpha 255 with fade 30 is 15 after eight calls, and the ninth ends the task.
  const int a = static_cast<int>(_tag.color.a) - static_cast<int>(_tag.fade);
  if (a < 0) {
    Kill();
    return;
  }
  _tag.color.a = static_cast<u8>(a);
}

void VanishEffect::Draw() {
  VdPolygonVertex c{_tag.pos.x, _tag.pos.y, -1.03f, _tag.color};
  Draw2DPolyCenter(&c, _tag.width, _tag.height, _tag.texture, _tag.uv, static_cast<unsigned char>(_tag.sort),
                   _tag.blend, 1);
}

// All quads go out in one draw call, so texture, blend and sort come from the first tag and hold
// for the whole batch. A negative count is treated as zero.
VanishEffects::VanishEffects(TlTask* parent, VanishPolygon_Tag* tags, int count)
    : TlTask(parent), _count(std::max(count, 0)) {
  if (_count > 0) {
    _texture = tags[0].texture;
    _blend = tags[0].blend;
    _sort = tags[0].sort;
  }
  _vertices = new VdTextureVertex[4 * static_cast<size_t>(_count)];
  _halfGrowth = new f32[2 * static_cast<size_t>(_count)];
  _fade = new u8[static_cast<size_t>(_count)];
  for (int i = 0; i < _count; ++i) {
    const VanishPolygon_Tag& t = tags[i];
    // Main moves each edge outward by half the growth, which keeps the quad centred while its full
    // size changes by addWidth and addHeight.
    _halfGrowth[2 * i] = t.addWidth / 2;
    _halfGrowth[2 * i + 1] = t.addHeight / 2;
    _fade[i] = t.fade;
    const f32 hw = t.width / 2, hh = t.height / 2;
    SetHudQuad(_vertices + 4 * i, t.pos.x - hw, t.pos.y - hh, t.pos.x + hw, t.pos.y + hh, t.uv[0], t.uv[1], t.color);
  }
}

VanishEffects::~VanishEffects() {
  delete[] _vertices;
  delete[] _halfGrowth;
  delete[] _fade;
}

void VanishEffects::Main() {
  int finished = 0;
  for (int i = 0; i < _count; ++i) {
    VdTextureVertex* q = _vertices + 4 * i;
    int a = static_cast<int>(q[0].col.a) - static_cast<int>(_fade[i]);
    // A faded quad stays at alpha 0 and, with a nonzero fade, goes below zero again on each call,
    // so it is counted afresh every time.
    if (a < 0) {
      a = 0;
      ++finished;
    }
    const f32 hw = _halfGrowth[2 * i], hh = _halfGrowth[2 * i + 1];
    // The signs follow the corner order of SetHudQuad.
    const f32 dx[4] = {-hw, -hw, hw, hw};
    const f32 dy[4] = {-hh, hh, -hh, hh};
    for (int k = 0; k < 4; ++k) {
      q[k].col.a = static_cast<u8>(a);
      q[k].x += dx[k];
      q[k].y += dy[k];
    }
  }
  // The batch ends in the call where all quads are below zero together; an empty batch ends on its
  // first call.
  if (finished == _count) Kill();
}

void VanishEffects::Draw() {
  Draw2DPoly(_vertices, _texture, 4 * _count, 4, static_cast<unsigned char>(_sort), _blend, 1);
}
