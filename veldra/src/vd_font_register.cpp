// Glyph cache: slot lookup, reuse by generation and the move of a used slot to its bucket's front.
#include "veldra/vd_font_register.h"

VdFontRegister::VdFontRegister() { InitFont(); }

VdFontRegister::~VdFontRegister() = default;

void VdFontRegister::InitFont() {
  for (int i = 0; i < VD_FONT_REGISTER_SLOTS; ++i) {
    fontUnit[i].fidx = static_cast<u16>(i);
    fontUnit[i].code = 0;
    fontUnit[i].attr = 0;
    fontUnit[i].next = nullptr;
  }
  constexpr int per_bucket = VD_FONT_REGISTER_SLOTS / VD_FONT_REGISTER_BUCKETS;
  for (int b = 0; b < VD_FONT_REGISTER_BUCKETS; ++b) {
    _vd_FontRegisterUnit* first = &fontUnit[per_bucket * b];
    for (int k = 0; k + 1 < per_bucket; ++k) first[k].next = &first[k + 1];
    fontHash[b] = {first, first, first};
  }
  changeFlag = 1;
}

void VdFontRegister::RefreshFontHash() {
  for (_vd_FontRegisterHash& h : fontHash) {
    h.free = h.last;
    h.last = h.curr;
  }
  changeFlag = 0;
}

int VdFontRegister::GetFont(u16 code, u16 attr) const {
  for (const _vd_FontRegisterUnit* u = fontHash[code & 31].curr; u; u = u->next) {
    if (u->code == code && u->attr == attr) return u->fidx;
  }
  return -1;
}

int VdFontRegister::SetFont(u16 code, u16 attr) {
  const int b = code & 31;
  _vd_FontRegisterHash* home = &fontHash[b];
  for (_vd_FontRegisterUnit* u = home->curr; u; u = u->next) {
    if (u->code == code && u->attr == attr) {
      MoveToFront(u, home, home);
      return u->fidx;
    }
  }
  int from = b;
  while (!fontHash[from].free) {
    from = (from + 1) % VD_FONT_REGISTER_BUCKETS;
    if (from == b) return -1;
  }
  _vd_FontRegisterUnit* unit = fontHash[from].free;
  if (!SetFontCg(unit->fidx, code, attr)) return -1;
  unit->code = code;
  unit->attr = attr;
  changeFlag = 1;
  MoveToFront(unit, &fontHash[from], home);
  return unit->fidx;
}

// Takes the unit out of its bucket's chain (moving that bucket's generation marks past it) and
// makes it the first unit of the current generation of `to`.
void VdFontRegister::MoveToFront(_vd_FontRegisterUnit* unit, _vd_FontRegisterHash* from, _vd_FontRegisterHash* to) {
  if (from->last == unit) from->last = unit->next;
  if (from->free == unit) from->free = unit->next;
  if (from->curr == unit) {
    from->curr = unit->next;
  } else {
    _vd_FontRegisterUnit* prev = from->curr;
    while (prev && prev->next != unit) prev = prev->next;
    if (prev) prev->next = unit->next;
  }
  unit->next = to->curr;
  to->curr = unit;
}
