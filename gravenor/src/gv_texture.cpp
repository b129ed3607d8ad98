// The renderer's texture selection. Models address the textures of their set by index, single
// primitives name one unit; the selection is read when a packet's texture block is built.
#include "gravenor/gv_texture.h"

#include "gravenor/gv_model.h"
#include "gravenor/gv_system.h"
#include "quova/qvTexMem.h"
#include "veldra/vd_texture.h"

namespace {

struct Selection {
  VdTexture* set = nullptr;
  s32 surface = -1;
  _vdTextureUnit* unit = nullptr;
};
Selection _gvTextureSelection;

// Store-buffer flags of the texture uploads: 2 the opaque list, 4 the translucent list.
constexpr unsigned kSendOpaque = 2;
constexpr unsigned kSendTrans = 4;

// GS TEX0 palette fields (CBP bits 37-50, CPSM bits 51-54) and TEX1 fields.
constexpr u64 kTex0PaletteMask = ((u64{1} << 18) - 1) << 37;
constexpr u32 kTex1Kept = 0x3FF;  // LCM, MXL, MMAG, MMIN, MTBA
constexpr u32 kTex1LShift = 19, kTex1LMask = 0x3;
constexpr u32 kTex1KShift = 32, kTex1KMask = 0xFFF;

// Unit `index` of a set; null outside the set.
_vdTextureUnit* SetUnit(const VdTexture* set, s64 index) {
  if (!set || !set->_vd_tu || index < 0 || index >= set->_vd_num_surface) return nullptr;
  return set->_vd_tu[index];
}

void Select(VdTexture* set, s32 surface, _vdTextureUnit* unit) { _gvTextureSelection = {set, surface, unit}; }

}  // namespace

void _gvTextureGetTextureUnitContext(GvTextureContext* ctx, const _vdTextureUnit* unit) {
  const _vdTextureContext& u = unit->_vd_texture_context;
  ctx->tex0 = u.gs_tex0;
  ctx->miptbp1 = u.gs_miptbp1;
  ctx->miptbp2 = u.gs_miptbp2;
  ctx->tex1 = (u.gs_tex1 & kTex1Kept) | u64{_gvSystemContext.mipmap_l & kTex1LMask} << kTex1LShift |
              u64{_gvSystemContext.mipmap_k & kTex1KMask} << kTex1KShift;
  if (unit->_vd_palette && unit->_vd_palette->_vd_palette_unit) {
    const u64 cbp = (qvGetPaletteAddr() / 256) & 0x3FFF;
    const u64 cpsm = unit->_vd_palette->_vd_palette_unit->_vd_gs_tex0_cpsm & 0xF;
    ctx->tex0 = (ctx->tex0 & ~kTex0PaletteMask) | cbp << 37 | cpsm << 51;
  }
}

void GvTextureSetPrimitive(VdTexture* set) { Select(set, -1, nullptr); }

void GvTextureSurfaceSet(VdTexture* set, int num) {
  if (_vdTextureUnit* unit = SetUnit(set, num)) unit->_setup(1);
  Select(set, num, nullptr);
}

void GvTextureForgetSet(const VdTexture* set) {
  if (set && _gvTextureSelection.set == set) Select(nullptr, -1, nullptr);
}

void GvTextureUnitSet(_vdTextureUnit* unit) {
  if (unit) unit->_setup(1);
  Select(nullptr, -1, unit);
}

void GvSetModelTexture(GvModel* model, VdTexture* set) {
  if (set) {
    set->_setup(0);
    unsigned opaque = kSendOpaque, trans = kSendTrans;
    // Forced blending moves bodies between the passes; their textures go with them.
    if (_gvSystemParameter.control_flag & GV_CONTROL_BLEND) {
      const u32 blend = _gvSystemParameter.control_blend;
      if (blend == 1) opaque = kSendTrans;
      else if (blend == 0 || blend == 2) trans = kSendOpaque;
    }
    if (model) {
      if (const s16* list = model->texture_list_opaque.get()) set->_sendVram(list, model->num_texture_list_opaque, opaque);
      if (const s16* list = model->texture_list_trans.get()) set->_sendVram(list, model->num_texture_list_trans, trans);
    }
  }
  Select(set, -1, nullptr);
}

void GvTextureGetContext(GvTextureContext* ctx, int texid) {
  const Selection& s = _gvTextureSelection;
  const _vdTextureUnit* unit = s.unit;
  if (!unit && s.set) {
    if (s.surface >= 0) unit = texid == 0 ? SetUnit(s.set, s.surface) : nullptr;
    else unit = SetUnit(s.set, texid);
  }
  if (unit) _gvTextureGetTextureUnitContext(ctx, unit);
  else *ctx = {};
}

void GvTextureGetContextPrimitive(GvTextureContext* ctx, unsigned tex_id, GvBufferMode mode) {
  const Selection& s = _gvTextureSelection;
  _vdTextureUnit* unit = s.set ? SetUnit(s.set, tex_id) : s.unit;
  if (unit && unit->_setup(0)) {
    unit->_sendVram(mode == GV_BUFFER_OPAQUE ? kSendOpaque : kSendTrans);
    _gvTextureGetTextureUnitContext(ctx, unit);
  } else {
    *ctx = {};
  }
}
