// Easy strip members as trait rows over the kit's batched strip engine: untextured and textured,
// each plain, Clip (near and behind-the-eye triangles culled), Fog and FogClip. A row gives the
// packet shape; the vertex functor writes the colour of the writer the strip flag picks (packed,
// ignore-specular or specular for textured strips; lit or packed for untextured ones). No member
// tests back faces. The Clip members hand a chunk to the near-plane cutting strips while near
// clipping is on, and the textured Clip member hands it to the FogClip member under fog.
#include "quova/qvCnkEasy.h"
#include "quova/qvContext.h"
#include "quova/qvView.h"
#include "quova/sy.h"
#include "qvCnkKit.h"

namespace easy {
u32 _ptex_time[4096] = {}, _ptex_called = 0;
u32 _ptexclip_time[1024] = {}, _ptexclip_called = 0;
namespace fog {
u32 _ptexclip_time[1024] = {}, _ptexclip_called = 0;
}  // namespace fog
}  // namespace easy

namespace {

struct StripRow {
  cnk::StripForm form;
  bool tex;
};

constexpr StripRow Row(bool tex, bool clip, bool fog) {
  cnk::StripForm f{};
  f.entry_words = tex ? 3 : 1;
  f.vertex_qwords = tex ? 3 : 2;
  f.fog = fog;
  f.depth_test = clip;
  f.context_block = tex;
  f.regs = tex ? (fog ? 0x412 : 0x512) : (fog ? 0x41 : 0x51);
  f.prim_or = (tex ? 0x14u : 0x04u) | (fog ? 0x20u : 0u);
  f.backface = false;
  f.open_depth = true;
  return StripRow{f, tex};
}

constexpr StripRow kPolygon = Row(false, false, false), kPolygonClip = Row(false, true, false),
                   kPolygonFog = Row(false, false, true), kPolygonFogClip = Row(false, true, true);
constexpr StripRow kTexture = Row(true, false, false), kTextureClip = Row(true, true, false),
                   kTextureFog = Row(true, false, true), kTextureFogClip = Row(true, true, true);

// Colour vector and specular record of the chunk: 128 x the light colour on textured strips,
// (255 r, 255 g, 255 b, 128 a) on untextured ones; the fog bound and factors in the specular
// record's y, z, w under fog, the plain textured strips clearing z and w.
void LoadColour(const StripRow& row) {
  const QVS_VU0_VEC& l = _qv_easy_lcolor_vec;
  QVS_VU0_VEC& c = _qv_easy_color128;
  QVS_VU0_VEC& s = _qv_easy_spec256;
  if (row.tex) {
    c = {128.0f * l.x, 128.0f * l.y, 128.0f * l.z, 128.0f * l.w};
    s.x = 255.0f * _qv_easy_lspec_vec.x;
  } else {
    c = {255.0f * l.x, 255.0f * l.y, 255.0f * l.z, 128.0f * l.w};
  }
  if (row.tex || row.form.fog) {
    s.y = 255.0f;
    s.z = row.form.fog ? _qv_fog_fa_ : 0.0f;
    s.w = row.form.fog ? _qv_fog_fb_ : 0.0f;
  }
  if (row.tex) {
    _qv_easy_uva_vec.z = _qv_screen_.dist;
    qvCnkSetEasyVu0LightColorSpecDistDiv(&c, &s, &_qv_easy_uva_vec, &_qv_easy_uvd_vec);
  } else if (row.form.fog) {
    qvCnkSetEasyVu0LightColorSpec(&c, &s);
  } else {
    qvCnkSetEasyVu0LightColor(&c);
  }
}

enum class Writer : u8 { kPacked, kIgnoreSpecular, kSpecular };

// Writes the ST (textured) and RGBAQ quadwords of one vertex; the f word is always 0.
struct Vertex {
  const QVS_CNK_EASY_VU0& e;
  bool tex;
  Writer writer;

  u32 operator()(u32* w, const QVS_EASY_VERTEX& v, const s16* entry, u32) const {
    u32* col = w;
    if (tex) {
      const f32 q = v.ooz * e.uva.z;
      w[0] = cnk::Bits(static_cast<f32>(entry[1]) * e.uvd.z * q);
      w[1] = cnk::Bits(static_cast<f32>(entry[2]) * e.uvd.z * q);
      w[2] = cnk::Bits(q);
      w[3] = 0;
      col = w + 4;
    }
    if (writer == Writer::kPacked) {
      cnk::ColourWords(col, cnk::Bits(v.inten), tex);
      return 0;
    }
    const f32 c = cnk::Clamp(v.inten, 0.0f, 1.0f);
    col[0] = u32(cnk::Ftoi(e.color.x * c));
    col[1] = u32(cnk::Ftoi(e.color.y * c));
    col[2] = u32(cnk::Ftoi(e.color.z * c));
    if (writer == Writer::kSpecular) {
      const f32 h = cnk::Clamp(std::max(v.inten, 0.0f) - 1.0f, 0.0f, 1.0f);
      col[3] = u32(cnk::Ftoi(h * e.spec.x));
    } else {
      col[3] = u32(cnk::Ftoi(e.color.w));
    }
    return 0;
  }
};

// The writer by the strip flag: packed colours without 0x10; untextured strips and textured ones
// with 0x02 or 0x08 ignore the specular term.
Writer Choose(bool tex) {
  const u32 f = _qv_easy_strip_flag;
  if (!(f & 0x10)) return Writer::kPacked;
  return (!tex || (f & 0x0A)) ? Writer::kIgnoreSpecular : Writer::kSpecular;
}

f32* Draw(const StripRow& row, s16* plist, QVS_EASY_VERTEX* vbuf, u32 j, f32 div) {
  if (row.tex) _qv_easy_uvd_vec.z = div;
  LoadColour(row);
  const QVS_CNK_EASY_VU0& e = _qv_easy_vu0_;
  const cnk::StripFrame fr = cnk::MakeFrame(e.depth, e.offset, e.scale.w, e.proj.w, e.spec.z, e.spec.w,
                                            _qv_easy_ps2_prim_flag_, _qv_easy_strip_flag, 1.0f,
                                            sizeof(QVS_EASY_VERTEX));
  cnk::DrawStripChunk(row.form, fr, plist, j, vbuf, Vertex{e, row.tex, Choose(row.tex)});
  return nullptr;
}

// Stores the microseconds since timer count t0 in a ring of `size` entries.
void Stamp(u32 t0, u32* ring, u32& called, u32 size) {
  ring[called] = syTmrCountToMicro(syTmrDiffCount(t0, syTmrGetCount()));
  called = (called + 1) & (size - 1);
}

}  // namespace

f32* qvCnkEasyPolygon(s16* p, QVS_EASY_VERTEX* v, u32 j) { return Draw(kPolygon, p, v, j, 0); }
f32* qvCnkEasyPolygonFog(s16* p, QVS_EASY_VERTEX* v, u32 j) { return Draw(kPolygonFog, p, v, j, 0); }
f32* qvCnkEasyPolygonFogClip(s16* p, QVS_EASY_VERTEX* v, u32 j) { return Draw(kPolygonFogClip, p, v, j, 0); }
f32* qvCnkEasyPolygonClip(s16* p, QVS_EASY_VERTEX* v, u32 j) {
  if (!(_qv_control_3d_flag_ & QV_CTL_OWN_NEAR_CLIP)) {
    return qvCnkEasyPolygonClip2(p, v, j);
  }
  return Draw(kPolygonClip, p, v, j, 0);
}

f32* qvCnkEasyTexture(s16* p, QVS_EASY_VERTEX* v, u32 j, f32 div) {
  const u32 t0 = syTmrGetCount();
  Draw(kTexture, p, v, j, div);
  Stamp(t0, easy::_ptex_time, easy::_ptex_called, 4096);
  return nullptr;
}
f32* qvCnkEasyTextureFog(s16* p, QVS_EASY_VERTEX* v, u32 j, f32 div) { return Draw(kTextureFog, p, v, j, div); }
f32* qvCnkEasyTextureFogClip(s16* p, QVS_EASY_VERTEX* v, u32 j, f32 div) {
  const u32 t0 = syTmrGetCount();
  Draw(kTextureFogClip, p, v, j, div);
  Stamp(t0, easy::fog::_ptexclip_time, easy::fog::_ptexclip_called, 1024);
  return nullptr;
}
f32* qvCnkEasyTextureClip(s16* p, QVS_EASY_VERTEX* v, u32 j, f32 div) {
  const u32 t0 = syTmrGetCount();
  if (_qv_control_3d_flag_ & QV_CTL_OWN_NEAR_CLIP) {
    if (qvIsFogEnable()) return qvCnkEasyTextureFogClip(p, v, j, div);
    Draw(kTextureClip, p, v, j, div);
  } else {
    qvCnkEasyTextureClip2(p, v, j, div);
  }
  Stamp(t0, easy::_ptexclip_time, easy::_ptexclip_called, 1024);
  return nullptr;
}
