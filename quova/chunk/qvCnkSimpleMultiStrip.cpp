// SimpleMulti strip members as trait rows over the kit's strip engine: a row says which group
// (untextured, environment-mapped untextured, textured, environment-mapped textured) and which
// mode (plain, Fog, Clip, FogClip) a member is, and whether it sends one packet per strip. The
// vertex colour is the light sum times the diffuse state vector plus the ambient state vector;
// no member tests the winding.
#include "quova/qvCnkSimpleMulti.h"
#include "quova/qvView.h"
#include "qvCnkKit.h"

namespace {

enum Group : u8 { kTex = 2, kEnv = 1 };  // group bits: slot = group x 8 + mode
enum Mode : u8 { kPlain = 0, kClip = 2, kFog = 6, kFogClip = 7 };
enum Packets : u8 { kBatched = 0, kPerStrip = 1 };

struct StripRow {
  cnk::StripForm form;
  bool tex;  // texture coordinates from the entries' u, v
  bool env;  // texture coordinates from the normal
};

constexpr StripRow Row(u8 group, u8 mode, u8 packets = kBatched) {
  const bool tex = group & kTex, env = group & kEnv;
  cnk::StripForm f = cnk::TableForm(tex, tex || env, mode);
  f.backface = false;
  f.open_depth = true;
  f.per_strip = packets == kPerStrip;
  return StripRow{f, tex && !env, env};
}

// Writes the ST (when the row has it) and RGBAQ quadwords of one vertex; the plain f word is 0.
struct Vertex {
  const StripRow& row;
  const QVS_CNK_SIMPLEMULTI_VU0& e;
  bool alpha_from_spec;

  u32 operator()(u32* w, const QVS_CNK_MULTI_VBUF& v, const s16* entry, u32) const {
    u32* col = w;
    if (row.tex || row.env) {
      const cnk::V4 st = row.env ? cnk::EnvSt(v.nx, v.ny, v.ooz, e.uva, e.uvd)
                                 : cnk::EntrySt(entry, v.ooz, e.proj.z, e.uva.z, e.uvd.z);
      cnk::PutSt(w, st, 0u);
      col = w + 4;
    }
    const QVS_VU0_VEC& d = e.diffuse;
    const QVS_VU0_VEC& a = e.ambient;
    const f32 hi = e.fog.y;
    col[0] = u32(cnk::Ftoi(cnk::Clamp(v.r * d.x + a.x, 0.0f, hi)));
    col[1] = u32(cnk::Ftoi(cnk::Clamp(v.g * d.y + a.y, 0.0f, hi)));
    col[2] = u32(cnk::Ftoi(cnk::Clamp(v.b * d.z + a.z, 0.0f, hi)));
    col[3] = u32(cnk::Ftoi(cnk::Clamp(alpha_from_spec ? 2.0f * v.spec * d.w : v.a * d.w, 0.0f, hi)));
    return 0;
  }
};

f32* DrawStrips(const StripRow& row, s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j) {
  const QVS_CNK_SIMPLEMULTI_VU0& e = _qv_simplemulti_vu0_;
  const cnk::StripFrame fr = cnk::MakeFrame(e.scale, e.offset, e.cliplim.w, e.proj.z, e.fog.z, e.fog.w,
                                            _qv_simplemulti_ps2_prim_flag_, _qv_simplemulti_strip_flag, 1.0f,
                                            sizeof(QVS_CNK_MULTI_VBUF));
  // Textured and environment-mapped strips take their alpha from the specular term unless the
  // strip ignores specular or uses alpha; untextured strips always from the vertex alpha.
  const bool spec_alpha = (row.tex || row.env) && !(_qv_simplemulti_strip_flag & 0x0A);
  cnk::DrawStripChunk(row.form, fr, plist, j, vbuf, Vertex{row, e, spec_alpha});
  return nullptr;
}

constexpr u8 kT = kTex, kE = kEnv;
constexpr StripRow rPolygon = Row(0, kPlain), rPolygonFog = Row(0, kFog),
                   rPolygonClip = Row(0, kClip, kPerStrip), rPolygonFogClip = Row(0, kFogClip, kPerStrip);
constexpr StripRow rPolygonEnv = Row(kE, kPlain), rPolygonEnvFog = Row(kE, kFog),
                   rPolygonEnvClip = Row(kE, kClip, kPerStrip), rPolygonEnvFogClip = Row(kE, kFogClip, kPerStrip);
constexpr StripRow rTexture = Row(kT, kPlain), rTextureFog = Row(kT, kFog), rTextureClip = Row(kT, kClip, kPerStrip),
                   rTextureFogClip = Row(kT, kFogClip);
constexpr StripRow rTextureEnv = Row(kT | kE, kPlain), rTextureEnvFog = Row(kT | kE, kFog),
                   rTextureEnvClip = Row(kT | kE, kClip), rTextureEnvFogClip = Row(kT | kE, kFogClip);

}  // namespace

using V = QVS_CNK_MULTI_VBUF;
f32* qvCnkSimpleMultiPolygon(s16* p, V* v, u32 j) { return DrawStrips(rPolygon, p, v, j); }
f32* qvCnkSimpleMultiPolygonFog(s16* p, V* v, u32 j) { return DrawStrips(rPolygonFog, p, v, j); }
f32* qvCnkSimpleMultiPolygonClip(s16* p, V* v, u32 j) { return DrawStrips(rPolygonClip, p, v, j); }
f32* qvCnkSimpleMultiPolygonFogClip(s16* p, V* v, u32 j) { return DrawStrips(rPolygonFogClip, p, v, j); }
f32* qvCnkSimpleMultiPolygonEnv(s16* p, V* v, u32 j) { return DrawStrips(rPolygonEnv, p, v, j); }
f32* qvCnkSimpleMultiPolygonEnvFog(s16* p, V* v, u32 j) { return DrawStrips(rPolygonEnvFog, p, v, j); }
f32* qvCnkSimpleMultiPolygonEnvClip(s16* p, V* v, u32 j) { return DrawStrips(rPolygonEnvClip, p, v, j); }
f32* qvCnkSimpleMultiPolygonEnvFogClip(s16* p, V* v, u32 j) { return DrawStrips(rPolygonEnvFogClip, p, v, j); }
// `div` is not read: the UV unit comes from the UV-scale state vector.
f32* qvCnkSimpleMultiTexture(s16* p, V* v, u32 j, f32) { return DrawStrips(rTexture, p, v, j); }
f32* qvCnkSimpleMultiTextureFog(s16* p, V* v, u32 j) { return DrawStrips(rTextureFog, p, v, j); }
f32* qvCnkSimpleMultiTextureClip(s16* p, V* v, u32 j, f32) { return DrawStrips(rTextureClip, p, v, j); }
f32* qvCnkSimpleMultiTextureFogClip(s16* p, V* v, u32 j) { return DrawStrips(rTextureFogClip, p, v, j); }
f32* qvCnkSimpleMultiTextureEnv(s16* p, V* v, u32 j) { return DrawStrips(rTextureEnv, p, v, j); }
f32* qvCnkSimpleMultiTextureEnvFog(s16* p, V* v, u32 j) { return DrawStrips(rTextureEnvFog, p, v, j); }
f32* qvCnkSimpleMultiTextureEnvClip(s16* p, V* v, u32 j) { return DrawStrips(rTextureEnvClip, p, v, j); }
f32* qvCnkSimpleMultiTextureEnvFogClip(s16* p, V* v, u32 j) { return DrawStrips(rTextureEnvFogClip, p, v, j); }
