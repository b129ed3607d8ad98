// Arrangement files (".est"): a "MAPA" chunk holding an area's placed elements, followed by the
// "POF0" list of its pointer words; linked in place and checked before any element is read.
#pragma once
#include "ee/memory.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_math.h"

class TlMultiModelData;
class VdModel;
class VdMotion;
class VdTexture;

// Element status bits (run time).
enum : u32 {
  MAP_STATUS_DRAW_OFF = 0x01,
  MAP_STATUS_ALWAYS_DRAW = 0x02,
  MAP_STATUS_IN_SIGHT = 0x04,
  MAP_STATUS_PASSABLE = 0x08,
};
// What a missing list entry answers.
inline constexpr u32 MAP_PARAM_NONE = 0x80000000u;
// The system flag of a "MAPA" chunk whose pointers are linked.
inline constexpr u16 MAP_ARRANGE_LINKED = 0x0100;

// A count followed by that many 32-bit values.
struct Parameters {
  u32 count;
  u32 GetData(u32 i) const { return i < count ? Values()[i] : MAP_PARAM_NONE; }
  u32* GetDataPtr(u32 i) { return i < count ? Values() + i : nullptr; }
  const u32* Values() const { return reinterpret_cast<const u32*>(this + 1); }
  u32* Values() { return reinterpret_cast<u32*>(this + 1); }
};

struct MapElement {
  u16 id;
  u16 globalId;  // the area id, written at link time
  u32 reserved0;
  u8 nameLength;  // 0: nameless
  char name[23];
  ee::Ptr32<Parameters> sight;    // elements shown while the camera is over this floor
  ee::Ptr32<Parameters> pass;     // elements that keep their collision then
  ee::Ptr32<Parameters> models;   // model and texture indices in the package
  u32 reserved1;
  ee::Ptr32<Parameters> motions;  // motion indices
  u32 reserved2;
  ee::Ptr32<Parameters> etc;      // extension-data indices
  ee::Ptr32<Parameters> params;   // action parameters
  f32 position[3];
  f32 scale[3];
  s32 rotation[3];
  u32 status;
  u32 reserved3[2];
  u32 link;  // the value gimmicks pass to one another
  u32 reserved4;

  // (global id << 16) | element id.
  u32 Key() const { return (u32{globalId} << 16) | id; }
  void OrStatus(u32 bits) { status |= bits; }
  void AndStatus(u32 mask) { status &= mask; }
};
static_assert(sizeof(MapElement) == 120);

struct MapArrange {
  u32 reserved[2];
  u32 areaId;
  u32 count;
  ee::Ptr32<TlMultiModelData> package;  // set when the area links its model package
  // The elements follow.
  MapElement* Elements() { return reinterpret_cast<MapElement*>(this + 1); }
  const MapElement* Elements() const { return reinterpret_cast<const MapElement*>(this + 1); }

  MapElement* SearchElement(u16 id);
  void AndStatusAll(u32 mask);
  void OrStatusAll(u32 bits);
  VdTexture* GetTextureModel(const VdModel** model, const MapElement* element, u32 i) const;
  VdMotion* GetMotion(const MapElement* element, u32 i) const;
  void* GetEtc(const MapElement* element, u32 i) const;
};
static_assert(sizeof(MapArrange) == 20);

MapArrange* mapArrCnkToMapArrange(void* image);
// Links the "POF0" list into the "MAPA" body; null when not "MAPA", already linked, without a
// "POF0" chunk, or refused by the checks (nothing is then changed).
void* mapArrFixAddress(void* image);
// Applies the "POF0" chunk after the "MAPA" chunk (once); the address after it, or null.
void* mapArrCnvPof0(void* image);
// The header of both chunks lies inside `size` bytes from `image`: what a loaded file must pass
// before the functions above read it.
int mapArrCheckImage(const void* image, u32 size);
// Whether the package holds every model, motion and extension data entry the elements name by
// index (an entry marked as none names nothing).
int mapArrPackageHolds(const MapArrange* arrange, const TlMultiModelData* package);
void mapArrResetGlobalId(MapArrange* arrange);
MapElement* mapArrSearchElement(MapArrange* arrange, u16 id);
