// Texture manager, the parts that meet the render context: the current texture list and entry,
// palette banks of the current list, and the release of every texture at exit.
#include "quova/qvContext.h"
#include "quova/qv_texture.h"
#include "quova/xemal2.h"
#include "quova/xpsContext.h"

namespace {

// Manage entry of entry n of the current list, when n is in the list and the entry is linked to
// a manage entry in use.
QVS_TEXMANAGE* CurrentManage(u32 n) {
  const QVS_TEXLIST* list = _qv_current_ctx_->_TEXLIST;
  if (!list || !list->textures || n >= list->nbTexture) return nullptr;
  return qvLinkedTexManage(list->textures[n]);
}

}  // namespace

void qvReleaseTextureAll() {
  for (s32 i = 0; i < _qv_texsyssize; ++i) {
    QVS_TEXSYSTEM& s = _qv_texsys[i];
    if (s.globalIndex == QV_NO_INDEX) continue;
    tagXKSURFACEDESC desc = {};
    desc.pSurface = s.texsurface.pSurface;
    xkFreeTexture(&desc);
  }
  qvInitTexSystem();
  qvInitTexManage();
  _qv_tex_count = 0;
  _qv_current_ctx_->_TEX = QV_NO_INDEX;
}

void qvExitTexture() { qvReleaseTextureAll(); }

int qvSetTexture(QVS_TEXLIST* texlist) {
  _qv_current_ctx_->_TEXLIST = texlist;
  return 1;
}

int qvSetTextureNum(u32 n) {
  QVS_TEXMANAGE* m = CurrentManage(n);
  if (!m) return 0;  // no such entry, or not linked: nothing to select
  QVS_CONTEXT* ctx = _qv_current_ctx_;
  if (m->texsys->globalIndex == ctx->_TEX) return 1;  // the image is selected (whatever its bank)
  ctx->_TEX = m->texsys->globalIndex;
  ctx->_BANK = m->bank;
  ctx->_TCW = m->texparam;
  xpsSetTextureCxt(&m->texsys->texsurface, ctx->_TSP, ctx->_TCW, 0);
  return 1;
}

void qvSetPaletteBankNum(u32 n, u32 bank) { qvSetPaletteBankLN(CurrentManage(n), bank); }
