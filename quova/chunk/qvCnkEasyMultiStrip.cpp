// EasyMulti strip members as trait rows over the kit's batched strip engine: untextured and
// textured, each plain, Clip (near and behind-the-eye triangles culled), Fog and FogClip. The
// vertex colour is clamp(light sum x colour scale + colour offset, 0, 255), the offset on r, g, b
// only. Textured strips without flag 0x02 or 0x08 write the specular alpha instead: 0 in the
// plain members, the material alpha truncated in the Clip members. No member tests back faces.
// The Clip members hand a chunk to the near-plane cutting entries while near clipping is on; the
// FogClip members never do.
#include "quova/qvCnkEasyMulti.h"
#include "quova/qvContext.h"
#include "qvCnkKit.h"

namespace {

enum Mode : u8 { kPlain = 0, kClip = 2, kFog = 6, kFogClip = 7 };

struct StripRow {
  cnk::StripForm form;
  bool tex;
  bool clip;  // near-triangle culling; the specular alpha is the material alpha truncated
};

constexpr StripRow Row(bool tex, u8 mode) {
  cnk::StripForm f = cnk::TableForm(tex, tex, mode);
  f.backface = false;
  f.open_depth = true;
  return StripRow{f, tex, mode == kClip || mode == kFogClip};
}

constexpr StripRow kPolygon = Row(false, kPlain), kPolygonClip = Row(false, kClip), kPolygonFog = Row(false, kFog),
                   kPolygonFogClip = Row(false, kFogClip);
constexpr StripRow kTexture = Row(true, kPlain), kTextureClip = Row(true, kClip), kTextureFog = Row(true, kFog),
                   kTextureFogClip = Row(true, kFogClip);

// Writes the ST (textured) and RGBAQ quadwords of one vertex; the f word of the first two is 0.
struct Vertex {
  const QVS_CNK_EASYMULTI_VU0& e;
  bool tex;
  bool specular;  // alpha from the specular writer
  bool clip;

  u32 operator()(u32* w, const QVS_EASYMULTI_VERTEX& v, const s16* entry, u32) const {
    u32* col = w;
    if (tex) {
      cnk::PutSt(w, cnk::EntrySt(entry, v.ooz, 1.0f, e.uva.z, e.uvd.z), 0u);
      col = w + 4;
    }
    const QVS_VU0_VEC& d = e.diffuse;
    const QVS_VU0_VEC& a = e.ambient;
    const f32 hi = e.fog.y;
    col[0] = u32(cnk::Ftoi(cnk::Clamp(v.r * d.x + a.x, 0.0f, hi)));
    col[1] = u32(cnk::Ftoi(cnk::Clamp(v.g * d.y + a.y, 0.0f, hi)));
    col[2] = u32(cnk::Ftoi(cnk::Clamp(v.b * d.z + a.z, 0.0f, hi)));
    if (specular && !clip) {
      col[3] = 0;
    } else {
      // The Clip members' specular writer takes 1/128 as the alpha input: the material alpha.
      const f32 in = specular ? e.offset.w : v.a;
      col[3] = u32(cnk::Ftoi(cnk::Clamp(in * d.w, 0.0f, hi)));
    }
    return 0;
  }
};

f32* Draw(const StripRow& row, s16* plist, QVS_EASYMULTI_VERTEX* vbuf, u32 j) {
  const QVS_CNK_EASYMULTI_VU0& e = _qv_easymulti_vu0_;
  const cnk::StripFrame fr = cnk::MakeFrame(e.depth, e.offset, e.proj.w, e.centre.z, e.fog.z, e.fog.w,
                                            _qv_easymulti_ps2_prim_flag_, _qv_easymulti_strip_flag, 1.0f,
                                            sizeof(QVS_EASYMULTI_VERTEX));
  const bool specular = row.tex && !(_qv_easymulti_strip_flag & 0x0A);
  cnk::DrawStripChunk(row.form, fr, plist, j, vbuf, Vertex{e, row.tex, specular, row.clip});
  return nullptr;
}

bool NearClipOn() { return !(_qv_control_3d_flag_ & QV_CTL_OWN_NEAR_CLIP); }

}  // namespace

using V = QVS_EASYMULTI_VERTEX;
f32* qvCnkEasyMultiPolygon(s16* p, V* v, u32 j) { return Draw(kPolygon, p, v, j); }
f32* qvCnkEasyMultiPolygonFog(s16* p, V* v, u32 j) { return Draw(kPolygonFog, p, v, j); }
f32* qvCnkEasyMultiPolygonFogClip(s16* p, V* v, u32 j) { return Draw(kPolygonFogClip, p, v, j); }
f32* qvCnkEasyMultiPolygonClip(s16* p, V* v, u32 j) {
  return NearClipOn() ? qvCnkEasyMultiPolygonClip2(p, v, j, nullptr) : Draw(kPolygonClip, p, v, j);
}
// The textured members' UV divisor is the one the polygon walk loaded into the environment.
f32* qvCnkEasyMultiTexture(s16* p, V* v, u32 j, f32) { return Draw(kTexture, p, v, j); }
f32* qvCnkEasyMultiTextureFog(s16* p, V* v, u32 j, f32) { return Draw(kTextureFog, p, v, j); }
f32* qvCnkEasyMultiTextureFogClip(s16* p, V* v, u32 j, f32) { return Draw(kTextureFogClip, p, v, j); }
f32* qvCnkEasyMultiTextureClip(s16* p, V* v, u32 j, f32) {
  return NearClipOn() ? qvCnkEasyMultiTextureClip2(p, v, j) : Draw(kTextureClip, p, v, j);
}
