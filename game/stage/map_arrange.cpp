// Arrangement files: the "MAPA" body linked in place by its "POF0" list (steps from the body,
// 0x00 as filler, every word inside the body), then checked so that the element count and every
// parameter list lie inside the body before any element is read.
#include "game/stage/map_arrange.h"

#include "tl/tl_model_data.h"

namespace {

constexpr u32 kTagMapa = KdTag("MAPA");
constexpr u32 kTagPof0 = KdTag("POF0");
constexpr u32 kTagPof0Done = KdTag("Efop");

KdChunk* Mapa(void* image) {
  auto* c = static_cast<KdChunk*>(image);
  return c && c->tag == kTagMapa ? c : nullptr;
}

KdChunk* Pof0Of(KdChunk* mapa) { return reinterpret_cast<KdChunk*>(reinterpret_cast<u8*>(mapa) + mapa->Extent()); }

// The pointer fields of an element that name parameter lists.
constexpr ee::Ptr32<Parameters> MapElement::*kLists[] = {&MapElement::sight,   &MapElement::pass, &MapElement::models,
                                                        &MapElement::motions, &MapElement::etc,  &MapElement::params};

// A linked list pointer: null, or a whole list (count and values) inside the body after the
// elements, where the status words that sight and collision pass rewrite never reach it.
bool ListInside(const Parameters* p, const u8* body, u32 size, u64 elementsEnd) {
  if (!p) return true;
  const u64 off = static_cast<u64>(ee::Addr(p)) - ee::Addr(body);
  if (ee::Addr(p) < ee::Addr(body) || (off & 3) != 0 || off < elementsEnd || off + 4 > size) return false;
  return off + 4 + u64{p->count} * 4 <= size;
}

// The linked body: elements inside it, names not longer than their field, lists inside it.
bool BodyValid(MapArrange* a, u32 size) {
  if (size < sizeof(MapArrange) || u64{a->count} * sizeof(MapElement) + sizeof(MapArrange) > size) return false;
  const u8* body = reinterpret_cast<const u8*>(a);
  const u64 elementsEnd = sizeof(MapArrange) + u64{a->count} * sizeof(MapElement);
  for (u32 i = 0; i < a->count; ++i) {
    const MapElement& e = a->Elements()[i];
    if (e.nameLength > sizeof(e.name)) return false;
    for (auto field : kLists) {
      if (!ListInside((e.*field).get(), body, size, elementsEnd)) return false;
    }
  }
  return true;
}

// Index i of a package list, when it names something (bit 31 clear) that fits a package index.
bool PackageIndex(const Parameters* list, u32 i, s16* n) {
  const u32 v = list ? list->GetData(i) : MAP_PARAM_NONE;
  if ((v & MAP_PARAM_NONE) != 0 || v > 0x7FFF) return false;
  *n = static_cast<s16>(v);
  return true;
}

}  // namespace

MapArrange* mapArrCnkToMapArrange(void* image) {
  KdChunk* c = Mapa(image);
  return c ? reinterpret_cast<MapArrange*>(c->Payload()) : nullptr;
}

int mapArrCheckImage(const void* image, u32 size) {
  if (!image || (ee::Addr(image) & 3) != 0 || size < 2 * sizeof(KdChunk)) return 0;
  const auto* c = static_cast<const KdChunk*>(image);
  if (c->tag != kTagMapa || c->headsize < sizeof(KdChunk) || (c->headsize & 3) != 0 || (c->size & 3) != 0) return 0;
  const u64 pof0 = c->Extent();
  if (pof0 + sizeof(KdChunk) > size) return 0;
  const auto* p = reinterpret_cast<const KdChunk*>(static_cast<const u8*>(image) + pof0);
  if (p->headsize < sizeof(KdChunk) || pof0 + p->Extent() > size) return 0;
  return 1;
}

void* mapArrCnvPof0(void* image) {
  KdChunk* mapa = Mapa(image);
  if (!mapa) return nullptr;
  KdChunk* pof0 = Pof0Of(mapa);
  void* end = reinterpret_cast<u8*>(pof0) + pof0->Extent();
  u8* body = mapa->Payload();
  // An applied list leaves addresses behind, which must still lie inside the body: a file may
  // carry the applied tag itself, over words that are offsets.
  if (pof0->tag == kTagPof0Done) return BodyValid(reinterpret_cast<MapArrange*>(body), mapa->size) ? end : nullptr;
  if (pof0->tag != kTagPof0) return nullptr;
  if (!KdPOF0_Relocate(body, mapa->size, pof0->Payload(), pof0->size, KD_POF0_ZERO_FILLER, 1)) return nullptr;
  if (!BodyValid(reinterpret_cast<MapArrange*>(body), mapa->size)) {
    // Put the offsets back: the file stays as it was read.
    KdPOF0_Relocate(body, mapa->size, pof0->Payload(), pof0->size, KD_POF0_ZERO_FILLER, 0);
    return nullptr;
  }
  // The package word is the area's to set once it links its model package; whatever the file
  // holds there is not an address.
  reinterpret_cast<MapArrange*>(body)->package = nullptr;
  pof0->tag = kTagPof0Done;
  return end;
}

void* mapArrFixAddress(void* image) {
  KdChunk* mapa = Mapa(image);
  if (!mapa || (mapa->systemflag & MAP_ARRANGE_LINKED) != 0) return nullptr;
  void* end = mapArrCnvPof0(image);
  if (!end) return nullptr;
  // No area has set the package word of an image not yet linked.
  mapArrCnkToMapArrange(image)->package = nullptr;
  mapa->systemflag = MAP_ARRANGE_LINKED;
  return end;
}

int mapArrPackageHolds(const MapArrange* arrange, const TlMultiModelData* package) {
  if (!arrange || !package) return 0;
  auto holds = [](const Parameters* list, s32 count) {
    s16 n = 0;
    for (u32 i = 0; list && i < list->count; ++i)
      if (PackageIndex(list, i, &n) && n >= count) return false;
    return true;
  };
  for (u32 i = 0; i < arrange->count; ++i) {
    const MapElement& e = arrange->Elements()[i];
    if (!holds(e.models, package->GetModelNum()) || !holds(e.motions, package->GetMotionNum()) ||
        !holds(e.etc, package->GetExtDataNum()))
      return 0;
  }
  return 1;
}

void mapArrResetGlobalId(MapArrange* arrange) {
  if (!arrange) return;
  for (u32 i = 0; i < arrange->count; ++i) arrange->Elements()[i].globalId = static_cast<u16>(arrange->areaId);
}

MapElement* mapArrSearchElement(MapArrange* arrange, u16 id) {
  if (!arrange) return nullptr;
  for (u32 i = 0; i < arrange->count; ++i) {
    if (arrange->Elements()[i].id == id) return &arrange->Elements()[i];
  }
  return nullptr;
}

MapElement* MapArrange::SearchElement(u16 id) { return mapArrSearchElement(this, id); }

void MapArrange::AndStatusAll(u32 mask) {
  for (u32 i = 0; i < count; ++i) Elements()[i].AndStatus(mask);
}

void MapArrange::OrStatusAll(u32 bits) {
  for (u32 i = 0; i < count; ++i) Elements()[i].OrStatus(bits);
}

VdTexture* MapArrange::GetTextureModel(const VdModel** model, const MapElement* element, u32 i) const {
  s16 n = 0;
  const TlMultiModelData* p = package;
  const bool named = element && p && PackageIndex(element->models, i, &n);
  if (model) *model = named && n < p->GetModelNum() ? p->GetModel(n) : nullptr;
  return named && n < p->GetTextureListNum() ? p->GetTexture(n) : nullptr;
}

VdMotion* MapArrange::GetMotion(const MapElement* element, u32 i) const {
  s16 n = 0;
  const TlMultiModelData* p = package;
  return element && p && PackageIndex(element->motions, i, &n) && n < p->GetMotionNum() ? p->GetMotion(n) : nullptr;
}

void* MapArrange::GetEtc(const MapElement* element, u32 i) const {
  s16 n = 0;
  const TlMultiModelData* p = package;
  return element && p && PackageIndex(element->etc, i, &n) && n < p->GetExtDataNum() ? p->GetExtData(n) : nullptr;
}
