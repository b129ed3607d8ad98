// Building steps shared by model packages and effect graphic sources.
#pragma once
#include "ee/memory.h"
#include "kaldo/kd_chunk.h"
#include "tl/tl_texture_table.h"

class VdTexture;
class VdTextureSurface;

// One object per chunk of list `list` (count chunks), created from the chunk when it is present
// and holds at least the payload word by which the container layer tells its kind: nothing for a
// count of 0 or an array already built. Objects that fail stay in their failed state.
template <class T>
int TlBuildObjects(KdChunk* ca, s32 list, u16 count, T*** array) {
  if (count == 0 || *array || list < 0) return 0;
  *array = new T*[count];
  for (u16 i = 0; i < count; ++i) {
    (*array)[i] = new T;
    KdChunk* c = KdKDCA_GetCnk(ca, static_cast<u32>(list), i);
    if (c && c->size >= 4) (*array)[i]->Create(c);
  }
  return 1;
}

// One texture set per record of a checked texture list chunk, over the surfaces the FAT rows hold
// (row texaddr of each name entry); each record's name-entry offset becomes an address. The count
// comes from the chunk (0 answers 0); a set that cannot be created stops the step (answer 0), the
// slots after it staying null.
int TlBuildTextureSets(KdChunk* list, TlEffectTextureFatTable* fat, VdTexture*** array, u16* count);

// Deletes count objects of an array and the array.
template <class T>
void TlDeleteObjects(T** array, u32 count) {
  for (u32 i = 0; array && i < count; ++i) delete array[i];
  delete[] array;
}

// Everything the texture steps will read of an archive whose lists are numbered: with images, the
// FAT chunk and its rows (no more than the images, each image present) and the texture list chunk
// (when there is one) with records, names and row indices inside their chunk; these chunks and the
// header chunk overlap no other chunk.
bool TlCheckTextureSections(KdChunk* ca, KdChunk* header, s32 texture_list, s32 fat_list, s32 image_list);

// A new surface from the row's image chunk, stored in the row in its place.
VdTextureSurface* TlCreateRowSurface(TlEffectTextureFatTable* row);

// The first step of sharing a row through a link: the entries in use are walked from `top` (up to
// the first not in use); one that matches the row counts it and gives it its surface (1).
// Otherwise the row gets a surface of its own (0), for the link to enter.
template <class Entry>
int TlShareRowSurface(Entry* top, TlEffectTextureFatTable* row, int (Entry::*match)(const TlEffectTextureFatTable*) const) {
  for (Entry* e = top; e && e->CheckSubstance(); e = e->GetNextLink()) {
    if ((e->*match)(row)) {
      e->CountUp();
      row->texImageInfo = ee::Addr(e->GetPVdTexSurf());
      return 1;
    }
  }
  TlCreateRowSurface(row);
  return 0;
}

// Deletes a chain of entries from its first.
template <class Entry>
void TlDeleteChain(Entry* top) {
  while (top) {
    Entry* next = top->GetNextLink();
    delete top;
    top = next;
  }
}
