// A linked texture list for tests that select textures: six entries over two images and three
// manage entries (entry 4 never linked). The manage entries are the library's table while the
// fixture lives.
#pragma once
#include "ee/memory.h"
#include "quova/qvContext.h"
#include "quova/qv_texture.h"

namespace quovatest {

struct TextureFixture {
  QVS_TEXSYSTEM sys[2] = {};
  QVS_TEXMANAGE mng[3] = {};
  QVS_TEXNAME names[6] = {};
  QVS_TEXLIST list = {};

  TextureFixture() {
    for (u32 i = 0; i < 2; ++i) {
      sys[i].globalIndex = 100 + i;
      sys[i].texsurface.Type = (0x6400u + i * 0x200) << 16 | 2;  // 0x6400, 0x6600
      sys[i].texsurface.BitDepth = 0x13;
      sys[i].texsurface.nWidth = 64;
      sys[i].texsurface.nHeight = 64;
      sys[i].texsurface.lWidth = 6;
      sys[i].texsurface.lHeight = 6;
      sys[i].texsurface.nSize = 1;
      sys[i].texsurface.pSurface = 0x2000 + i * 0x100;
    }
    const u32 manage_of[6] = {0, 1, 2, 0, 0, 2};
    const u32 sys_of[3] = {0, 0, 1};
    for (u32 m = 0; m < 3; ++m) {
      mng[m].tspparam = 0x1B + m;  // width code 3, height code 3 (+m)
      mng[m].texparam = 0xABC00 + m;
      mng[m].bank = m;
      mng[m].texsys = &sys[sys_of[m]];
    }
    for (u32 n = 0; n < 6; ++n) {
      if (n == 4) continue;
      names[n].attr = QV_TEXATTR_LINKED;
      names[n].texaddr = ee::Addr(&mng[manage_of[n]]);
    }
    list.textures = names;
    list.nbTexture = 6;
    // The manage entries are the library's table while the fixture lives.
    saved_manage = _qv_texmanage;
    saved_manage_size = _qv_texmanagesize;
    _qv_texmanage = mng;
    _qv_texmanagesize = 3;
  }
  ~TextureFixture() {
    _qv_texmanage = saved_manage;
    _qv_texmanagesize = saved_manage_size;
  }
  QVS_TEXMANAGE* saved_manage = nullptr;
  s32 saved_manage_size = 0;
};

}  // namespace quovatest
