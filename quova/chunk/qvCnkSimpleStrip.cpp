// The Simple strip members' shared set-up (state vectors per row) and vertex conversion (texture
// coordinates and colour per row) over the kit's batched strip engine.
#include "qvCnkSimpleStrip.h"

#include "quova/qvContext.h"
#include "quova/qvView.h"

namespace simple {
namespace {

// Environment-scale vector of the packed-colour environment members.
QVS_VU0_VEC g_vf18 = {};

void LoadState(const StripRow& row, f32 amb, f32 div) {
  const bool fog = row.form.fog;
  const bool st = row.tex || row.env;
  if ((row.quirks & kZeroAmbientUnderFlag04) && (_qv_simple_strip_flag & 0x04)) amb = 0.0f;
  f32 uf = 0.5f, vf = 0.5f;
  if (_qv_control_3d_flag_ & QV_CTL_ENVMAP_SCROLL) {
    uf += _qv_uv_scroll_u_;
    vf += _qv_uv_scroll_v_;
  }
  if (st) {
    _qv_simple_uva_vec = {uf, vf, _qv_screen_.dist, row.lit ? amb : 0.0f};
  } else if (row.lit) {
    _qv_simple_uva_vec.w = amb;
  }
  if (row.tex) {
    _qv_simple_uvd_vec = _qv_simple_uvd_vec_default;
    _qv_simple_uvd_vec.z = div;
  } else if (row.env && !row.lit) {
    _qv_simple_uvd_vec = _qv_simple_uvd_vec_default;
  }
  const QVS_VU0_VEC& lc = _qv_simple_lcolor_vec;
  if (row.lit) {
    const f32 s = row.colour255 ? 255.0f : 128.0f;
    _qv_simple_color128 = {s * lc.x, s * lc.y, s * lc.z, 128.0f * lc.w};
  }
  const f32 ls = 255.0f * _qv_simple_lspec_vec.x;
  if (fog || (row.quirks & kFogSpecLayout)) {
    _qv_simple_spec256 = {ls, 255.0f, _qv_fog_fa_, _qv_fog_fb_};
  } else if (row.lit) {
    _qv_simple_spec256 = {ls, ls, ls, ls};
  }
  if (row.lit || fog) qvCnkSetSimpleVu0LightColorSpec(&_qv_simple_color128, &_qv_simple_spec256);
  qvCnkSetSimpleVu0UVAmbient(&_qv_simple_uva_vec, row.env ? &_qv_simple_uvd_vec_default : &_qv_simple_uvd_vec);
  if (row.env && !row.lit) {
    g_vf18.x = g_vf18.y = 0.5f;
    qvCnkSetSimpleVu0SetWork(&g_vf18);
  }
}

inline u32 Word(f32 f) { return cnk::Bits(f); }

// Writes the ST (when the row has it) and RGBAQ quadwords of one vertex; returns its plain f word.
struct Vertex {
  const StripRow& row;
  const QVS_CNK_SIMPLE_VU0& e;
  bool alpha_from_spec;

  u32 operator()(u32* w, const QVS_CNK_VBUF& v, const s16* entry, u32) const {
    u32* col = w;
    if (row.tex || row.env) {
      cnk::V4 st = row.env ? cnk::EnvSt(v.nx, v.ny, v.ooz, e.uva, row.lit ? e.uvd : e.envscale)
                           : cnk::EntrySt(entry, v.ooz, e.proj.z, e.uva.z, e.uvd.z);
      if (row.env && !row.lit) st.z = e.proj.z * st.z;
      cnk::PutSt(w, st, row.lit ? Word(v.spec) : 0u);
      col = w + 4;
    }
    const u32 c = Word(v.inten);
    if (row.lit) {
      const f32 i = cnk::Clamp(v.inten + e.uva.w, e.offset.w, 1.0f);
      const QVS_VU0_VEC& l = e.lcolor;
      if (row.colour255) {
        col[0] = u32(cnk::Ftoi(std::max(l.x * i, 0.0f)));
        col[1] = u32(cnk::Ftoi(std::max(l.y * i, 0.0f)));
        col[2] = u32(cnk::Ftoi(std::max(l.z * i, 0.0f)));
        col[3] = u32(cnk::Ftoi(l.w));
      } else {
        col[0] = u32(cnk::Ftoi(l.x * i));
        col[1] = u32(cnk::Ftoi(l.y * i));
        col[2] = u32(cnk::Ftoi(l.z * i));
        col[3] = u32(alpha_from_spec ? cnk::Ftoi(v.spec * e.spec.x) : cnk::Ftoi(l.w));
      }
    } else {
      cnk::ColourWords(col, c, row.tex || row.env);
    }
    return ((row.quirks & kIntensitySignInF) && (c & 0x80000000u)) ? 0x80000000u : 0u;
  }
};

}  // namespace

f32* DrawStrips(const StripRow& row, s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb, f32 div) {
  LoadState(row, amb, div);
  const QVS_CNK_SIMPLE_VU0& e = _qv_simple_vu0_;
  const cnk::StripFrame fr = cnk::MakeFrame(e.scale, e.offset, e.cliplim.w, e.proj.z, e.spec.z, e.spec.w,
                                            _qv_simple_ps2_prim_flag_, _qv_simple_strip_flag,
                                            (_qv_control_3d_flag_ & QV_CTL_INVERT_CULL) ? -1.0f : 1.0f,
                                            sizeof(QVS_CNK_VBUF));
  // Untextured intensity strips take their alpha from the material; the others from the specular
  // term unless the strip ignores specular or uses alpha.
  const bool spec_alpha = (row.tex || row.env) && !(_qv_simple_strip_flag & 0x0A);
  cnk::DrawStripChunk(row.form, fr, plist, j, vbuf, Vertex{row, e, spec_alpha});
  return SQ;
}

}  // namespace simple
