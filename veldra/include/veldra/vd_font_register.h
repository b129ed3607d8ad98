// Glyph cache of a font too large for one texture: 256 glyph slots, each holding one character
// code with an attribute. Codes hash by their low 5 bits into 32 buckets; each bucket's chain is
// cut into three generations (used since the last refresh, used in the one before, reusable), so
// a slot is reused only when its glyph went unused for two refreshes. A miss asks the derived
// class to draw the glyph into the slot it takes.
#pragma once
#include "ee/types.h"
#include "kaldo/kd_base.h"

struct _vd_FontRegisterUnit {
  u16 fidx;  // slot number, fixed
  u16 code;
  u16 attr;
  _vd_FontRegisterUnit* next;
};

struct _vd_FontRegisterHash {
  _vd_FontRegisterUnit* curr;  // start of the chain: units used since the last refresh
  _vd_FontRegisterUnit* last;  // units used in the generation before
  _vd_FontRegisterUnit* free;  // reusable units to the end of the chain; null when none
};

inline constexpr int VD_FONT_REGISTER_SLOTS = 256;
inline constexpr int VD_FONT_REGISTER_BUCKETS = 32;

class VdFontRegister : public KdBase {
 public:
  VdFontRegister();
  virtual ~VdFontRegister();
  VdFontRegister(const VdFontRegister&) = delete;
  VdFontRegister& operator=(const VdFontRegister&) = delete;

  void InitFont();
  void RefreshFontHash();
  // Slot of the glyph, drawn into a reusable slot on a miss; -1 when none is free or the
  // drawing fails (the cache is then unchanged).
  int SetFont(u16 code, u16 attr);
  // Slot of the glyph if cached, else -1.
  int GetFont(u16 code, u16 attr) const;
  // Draws the glyph into the slot; nonzero on success.
  virtual int SetFontCg(u16 slot, u16 code, u16 attr) = 0;

  int GetChangeFlag() const { return changeFlag; }
  const _vd_FontRegisterUnit* GetUnit(int i) const { return &fontUnit[i]; }
  const _vd_FontRegisterHash* GetHash(int b) const { return &fontHash[b]; }

 private:
  void MoveToFront(_vd_FontRegisterUnit* unit, _vd_FontRegisterHash* from, _vd_FontRegisterHash* to);

  _vd_FontRegisterUnit fontUnit[VD_FONT_REGISTER_SLOTS];
  _vd_FontRegisterHash fontHash[VD_FONT_REGISTER_BUCKETS];
  s32 changeFlag;
};
