// The effect texture link: surfaces shared by 64-bit texture id, counted, released one by one; the
// link never stands empty (an empty first entry takes the next texture).
#include "tl/tl_effect_texture.h"

#include <new>

#include "ee/memory.h"
#include "tl_build.h"
#include "veldra/vd_texture.h"

TlEffectTextureFat::TlEffectTextureFat() { _Init(); }

TlEffectTextureFat::TlEffectTextureFat(TlEffectTextureFatTable* row) {
  _Init();
  _Install(row);
}

// The entry owns the surface its row copy refers to, so deleting the entry deletes the surface.
// _ReleaseTexFat therefore keeps an entry while its count is above zero.
TlEffectTextureFat::~TlEffectTextureFat() { delete GetPVdTexSurf(); }

void TlEffectTextureFat::_Init() {
  _tl_texFat = {};
  _tl_useCount = 0;
  _tl_index = 0;
  _tl_subStance = 0;
  _tl_next = nullptr;
}

void TlEffectTextureFat::_Install(TlEffectTextureFatTable* row) {
  _tl_texFat = *row;
  // The count rises from the 0 set by _Init, so a newly constructed entry starts with one use.
  ++_tl_useCount;
  _tl_subStance = 1;
}

int TlEffectTextureFat::CheckMatchFatID(const TlEffectTextureFatTable* row) const {
  return _tl_texFat.texID_H == row->texID_H && _tl_texFat.texID_L == row->texID_L;
}

// Returns 0 and leaves the count alone when it is already 0, so it cannot drop below zero.
int TlEffectTextureFat::CountDown() {
  if (_tl_useCount == 0) return 0;
  --_tl_useCount;
  return 1;
}

VdTextureSurface* TlEffectTextureFat::GetPVdTexSurf() const { return ee::Ptr<VdTextureSurface>(_tl_texFat.texImageInfo); }

TlEffectTextureFatLink::TlEffectTextureFatLink() {
  SetTag('ETFL');
  Initial(0);
}

TlEffectTextureFatLink::~TlEffectTextureFatLink() { ReleaseAll(); }

void TlEffectTextureFatLink::Initial(u32 start_index) {
  // A second call keeps the existing chain and changes only the next index.
  if (!_tl_linkTop) _tl_linkTop = new (std::nothrow) TlEffectTextureFat;
  _tl_freeIndex = start_index;
}

void TlEffectTextureFatLink::ReleaseAll() {
  TlDeleteChain(_tl_linkTop);
  _tl_linkTop = nullptr;
  _tl_freeIndex = 0;
}

int TlEffectTextureFatLink::LoadTexFat(TlEffectTextureFatTable* rows, s16 count) {
  // A row that fails does not stop the others; the result is 0 if at least one failed.
  int all = 1;
  for (s16 i = 0; i < count; ++i) {
    if (!_LoadTexture(&rows[i])) all = 0;
  }
  return all;
}

int TlEffectTextureFatLink::ReleaseTexFat(TlEffectTextureFatTable* rows, s16 count) {
  int all = 1;
  for (s16 i = 0; i < count; ++i) {
    if (!_ReleaseTexFat(&rows[i])) all = 0;
  }
  return all;
}

int TlEffectTextureFatLink::_LoadTexture(TlEffectTextureFatTable* row) {
  if (TlShareRowSurface(_tl_linkTop, row, &TlEffectTextureFat::CheckMatchFatID)) return 1;
  if (!_AddLink(row)) return 0;
  ++_tl_freeIndex;
  return 1;
}

int TlEffectTextureFatLink::_AddLink(TlEffectTextureFatTable* row) {
  if (!row) return 0;
  TlEffectTextureFat* last = nullptr;
  for (TlEffectTextureFat* e = _tl_linkTop; e; e = e->GetNextLink()) {
    // A blank entry takes the row itself, so the first texture needs no new entry.
    if (!e->CheckSubstance()) {
      e->Install(row);
      return 1;
    }
    if (e->CheckMatchFatID(row)) {
      e->CountUp();
      return 1;
    }
    last = e;
  }
  auto* entry = new (std::nothrow) TlEffectTextureFat(row);
  if (!entry) return 0;
  // This is the index before _LoadTexture raises it: from start index 0 the blank entry takes the
  // first row, and the next different row gets index 1.
  entry->SetIndex(_tl_freeIndex);
  if (last) {
    last->SetNextLink(entry);
  } else {
    _tl_linkTop = entry;
  }
  return 1;
}

int TlEffectTextureFatLink::_ReleaseTexFat(TlEffectTextureFatTable* row) {
  TlEffectTextureFat* prev = nullptr;
  TlEffectTextureFat* e = _tl_linkTop;
  // Substance is tested first because a blank entry holds a zeroed row, which would otherwise
  // match an id of 0.
  while (e && !(e->CheckSubstance() && e->CheckMatchFatID(row))) {
    prev = e;
    e = e->GetNextLink();
  }
  if (!e) return 0;
  e->CountDown();
  if (e->GetUseCount() > 0) return 1;
  TlEffectTextureFat* next = e->GetNextLink();
  if (prev) {
    prev->SetNextLink(next);
  } else {
    // Removing the last entry puts a blank one in its place. If that allocation fails the top is
    // null, and _AddLink then makes its new entry the top.
    _tl_linkTop = next ? next : new (std::nothrow) TlEffectTextureFat;
  }
  delete e;
  return 1;
}
