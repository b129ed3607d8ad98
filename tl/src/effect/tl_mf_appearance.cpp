// The appearance and placement momentum functions: the small effect's material colour, texture
// frame, draw type, master-matrix and camera-facing bits and life parameters, and the spreading of
// a birth batch over a fan of angles or along a line.
#include <cmath>
#include <cstring>

#include "kaldo/kd_matrix.h"
#include "tl/tl_effect_graphic.h"
#include "tl/tl_momentum.h"
#include "tl/tl_momentum_functions.h"
#include "veldra/vd_object3d.h"
#include "veldra/vd_texture.h"

namespace {

// Small-effect flags of the material and the camera-facing axes.
constexpr u32 kMaterial = 1u << 3;
constexpr u32 kMaterialMode1 = 1u << 4;  // colour in [0, 1]
constexpr u32 kMaterialMode2 = 1u << 5;  // colour in [-1, 1]
constexpr u32 kMaterialBits = kMaterial | kMaterialMode1 | kMaterialMode2;
constexpr u32 kFacingX = 1u << 6, kFacingY = 1u << 7, kFacingZ = 1u << 8;
constexpr u32 kFollowNoMaster = 1u << 0;

f32* Components(VdColorReal& c) { return &c.a; }

// Every colour function: the colour in the window with its material bits, the material dropped
// outside it unless the row's bit 1 keeps it.
template <class Colour>
int Material(TlSmallEffect* small, TlMomentumInfo* row, u32 bits, Colour colour) {
  if (TlES_IsInCallingTime(small, row)) {
    colour(Components(small->ARGB), TlMB_MyCounterGet(small, row));
    small->SEI.Flags |= bits;
  } else if (!(row->Flags & 2)) {
    small->SEI.Flags &= ~kMaterialBits;
  }
  return 1;
}

// Component i (a, r, g, b) of a move: from + (to - from) x c / frames, carried on past frames.
f32 Move(const TlMomentumInfo* row, u32 i, s32 c) {
  const f32 from = TlMB_ParamF32(row, 3 * i);
  const f32 to = TlMB_ParamF32(row, 3 * i + 1);
  const u32 frames = TlMB_ParamU32(row, 3 * i + 2);
  if (frames == 0) return to;
  return from + (to - from) * KdS32F32(c) / KdU32F32(frames);
}

int MoveSet(TlSmallEffect* small, TlMomentumInfo* row, u32 bits) {
  return Material(small, row, bits, [&](f32* argb, s32 c) {
    for (u32 i = 0; i < 4; ++i) argb[i] = Move(row, i, c);
  });
}

// The sine colours: the angle steps through the cycle from the start degrees; a cycle of 0 has no
// steps and holds the start angle.
int SinSet(TlSmallEffect* small, TlMomentumInfo* row, u32 bits) {
  return Material(small, row, bits, [&](f32* argb, s32 c) {
    const u32 cycle = TlMB_ParamU32(row, 0);
    u32 degrees = TlMB_ParamU32(row, 1);
    if (cycle != 0) degrees += (static_cast<u32>(c) % cycle) * 360u / cycle;
    const f32 wave = (1.0f + KdSin(KdF32S32(TlMF_Deg(KdU32F32(degrees))))) / 2.0f;
    for (u32 i = 0; i < 4; ++i) {
      const f32 low = TlMB_ParamF32(row, 2 + 2 * i);
      argb[i] = low + (TlMB_ParamF32(row, 3 + 2 * i) - low) * wave;
    }
  });
}

// The extra texture of the effect's graphic source, when the source is registered and the texture
// has surfaces.
VdTexture* ExtraTexture(TlEffectSystem* system, const TlEffect* effect) {
  TlEffectGraphicDataPacket* source = system->EffectSourceGet(effect->tleID);
  VdTexture* t = source ? source->GetExtraTexture() : nullptr;
  return t && t->_vd_num_surface > 0 ? t : nullptr;
}

// A list animation's state: a frame counter and an index into the list.
struct ListState {
  u32& counter;
  u32& index;
};

// The surface lists: entries of `stride` words from word `first`, `capacity` of them; an entry's
// first word is its surface (-1 ends the list), `frames` gives the frames it is shown.
struct SurfaceList {
  u32 first;      // word of entry index `base`
  u32 base;       // the first index: 1 for the plain lists, 0 for the pair lists
  u32 step;       // index step per entry
  u32 capacity;   // entries
  bool own_frames;  // each entry carries its frames in its second word

  bool Within(u32 index) const { return (index - base) / step < capacity; }
  s32 Surface(const TlMomentumInfo* row, u32 index) const { return TlMB_ParamS32(row, first + (index - base)); }
  u32 Frames(const TlMomentumInfo* row, u32 index) const {
    return own_frames ? TlMB_ParamU32(row, first + (index - base) + 1) : TlMB_ParamU32(row, 0);
  }
};

int ListAnimation(TlEffectSystem* system, TlEffect* effect, TlSmallEffect* small, TlMomentumInfo* row,
                  TlMomentumMatrix* mm, const SurfaceList& list) {
  VdObject3D* obj = TlMB_GetPtrObject(small);
  if (!obj) return 1;
  VdTexture* texture = ExtraTexture(system, effect);
  if (!texture) {
    obj->SetTextureSurfaceNumber(0);
    return 1;
  }
  ListState s{mm->u32_[0], mm->u32_[1]};
  if (TlES_IsInCallingTime(small, row)) {
    if (TlMB_MyCounterGet(small, row) == 0) {
      obj->SetTexture(texture);
      s.counter = 0;
      s.index = list.base;
    }
    if (s.counter >= list.Frames(row, s.index)) {
      s.counter = 0;
      s.index += list.step;
      if (!list.Within(s.index) || list.Surface(row, s.index) == -1) s.index = list.base;
    }
    obj->SetTextureSurfaceNumber(list.Surface(row, s.index));
    ++s.counter;
    return 1;
  }
  if (!(row->Flags & 2)) {
    s.counter = 0;
    s.index = list.base;
  }
  if (!list.Within(s.index)) s.index = list.base;
  obj->SetTextureSurfaceNumber(list.Surface(row, s.index));
  return 1;
}

constexpr SurfaceList Plain(u32 capacity) { return {1, 1, 1, capacity, false}; }
constexpr SurfaceList Pairs(u32 capacity) { return {0, 0, 2, capacity, true}; }

}  // namespace

TL_MOMENTUM_FUNCTION(TlMF_MaterialMoveConstant) { return MoveSet(small, row, kMaterial | kMaterialMode1); }
TL_MOMENTUM_FUNCTION(TlMF_MaterialMoveOffset) { return MoveSet(small, row, kMaterial | kMaterialMode2); }
TL_MOMENTUM_FUNCTION(TlMF_MaterialMoveMultiple) {
  return Material(small, row, kMaterial | kMaterialMode1, [&](f32* argb, s32 c) {
    for (u32 i = 0; i < 4; ++i) argb[i] *= Move(row, i, c);
  });
}
TL_MOMENTUM_FUNCTION(TlMF_MaterialSinConstant) { return SinSet(small, row, kMaterial | kMaterialMode1); }
TL_MOMENTUM_FUNCTION(TlMF_MaterialSinOffset) { return SinSet(small, row, kMaterial | kMaterialMode2); }

TL_MOMENTUM_FUNCTION(TlMF_TextureAnimation) {
  VdObject3D* obj = TlMB_GetPtrObject(small);
  if (!obj) return 1;
  // Without frames per surface or surfaces to show, surface 0 stays and the texture is not changed.
  VdTexture* texture = ExtraTexture(system, effect);
  const u32 frames = TlMB_ParamU32(row, 0);
  if (!texture || frames == 0) {
    obj->SetTextureSurfaceNumber(0);
    return 1;
  }
  u32& surface = mm->u32_[0];
  if (TlES_IsInCallingTime(small, row)) {
    const u32 c = static_cast<u32>(TlMB_MyCounterGet(small, row));
    if (c == 0) obj->SetTexture(texture);
    surface = ((c / frames) % static_cast<u32>(texture->_vd_num_surface)) & 0xFFFFu;
  } else if (!(row->Flags & 2)) {
    surface = 0;
  }
  obj->SetTextureSurfaceNumber(static_cast<int>(surface));
  return 1;
}

TL_MOMENTUM_FUNCTION(TlMF_TextureAnimationP08) { return ListAnimation(system, effect, small, row, mm, Plain(8)); }
TL_MOMENTUM_FUNCTION(TlMF_TextureAnimationP16) { return ListAnimation(system, effect, small, row, mm, Plain(16)); }
TL_MOMENTUM_FUNCTION(TlMF_TextureAnimationP32) { return ListAnimation(system, effect, small, row, mm, Plain(32)); }
TL_MOMENTUM_FUNCTION(TlMF_TextureAnimationP64) { return ListAnimation(system, effect, small, row, mm, Plain(64)); }
TL_MOMENTUM_FUNCTION(TlMF_TextureAnimationP08WF) { return ListAnimation(system, effect, small, row, mm, Pairs(8)); }
TL_MOMENTUM_FUNCTION(TlMF_TextureAnimationP16WF) { return ListAnimation(system, effect, small, row, mm, Pairs(16)); }
TL_MOMENTUM_FUNCTION(TlMF_TextureAnimationP32WF) { return ListAnimation(system, effect, small, row, mm, Pairs(32)); }
TL_MOMENTUM_FUNCTION(TlMF_TextureAnimationP64WF) { return ListAnimation(system, effect, small, row, mm, Pairs(64)); }

TL_MOMENTUM_FUNCTION(TlMF_SetSmallEffectParameter) {
  // StartTime to LifeTolerVector: the ten words before Flags, each as its record stores it.
  u32 words[10];
  for (u32 i = 0; i < 10; ++i) words[i] = TlMB_ParamU32(row, i);
  static_assert(offsetof(TlSmallEffectInfo, Flags) == sizeof words);
  std::memcpy(&small->SEI, words, sizeof words);
  return 1;
}

TL_MOMENTUM_FUNCTION(TlMF_DrawTypeSet) {
  if (TlES_IsInCallingTime(small, row)) effect->DrawMode = static_cast<VdObject3DDrawType>(TlMB_ParamU32(row, 0) & 0xFFu);
  return 1;
}

TL_MOMENTUM_FUNCTION(TlMF_IgnoreMasterMatrix) {
  if (TlES_IsInCallingTime(small, row)) {
    small->SEI.Flags |= kFollowNoMaster;
  } else {
    small->SEI.Flags &= ~kFollowNoMaster;
  }
  return 1;
}

TL_MOMENTUM_FUNCTION(TlMF_CameraRotateErase) {
  constexpr u32 kFacing[3] = {kFacingX, kFacingY, kFacingZ};
  if (TlES_IsInCallingTime(small, row)) {
    const s32 digits = TlMB_ParamS32(row, 0);
    if (digits == 0) small->SEI.Flags &= ~(kFacingX | kFacingY | kFacingZ);
    bool sel[3];
    TlMF_AxisDigits(digits, sel);
    for (int i = 0; i < 3; ++i) {
      if (sel[i]) small->SEI.Flags |= kFacing[i];
    }
  } else if (!(row->Flags & 2)) {
    small->SEI.Flags &= ~(kFacingX | kFacingY | kFacingZ);
  }
  return 1;
}

TL_MOMENTUM_FUNCTION(TlMF_PutFanUp) {
  const s32 axis = TlMB_ParamS32(row, 0);
  if (axis < 0 || axis > 2) return 0;
  const s32 n = small->SEI.NumBirth;
  if (!TlES_IsInCallingTime(small, row) || n < 1) return 1;
  const f32 start = TlMB_ParamF32(row, 1);
  const f32 end = TlMB_ParamF32(row, 2);
  const bool round = start == end;
  const f32 span = round ? 360.0f : end - start;
  const s32 steps = round ? n : n - 1;
  const f32 turned = steps == 0 ? 0.0f : TlMF_Deg(span * KdS32F32(small->SIID) / KdS32F32(steps));
  const int a = KdF32S32(turned + TlMF_Deg(start));
  using Rotate = void (*)(f32*, int, const f32*);
  constexpr Rotate kRotate[3] = {KdMatrixRotateX, KdMatrixRotateY, KdMatrixRotateZ};
  kRotate[axis](small->InnerMatrix, a, nullptr);
  return 1;
}

TL_MOMENTUM_FUNCTION(TlMF_PutLineUp) {
  const s32 n = small->SEI.NumBirth;
  if (!TlES_IsInCallingTime(small, row) || n < 2) return 1;
  const KdVector a{TlMB_ParamF32(row, 0), TlMB_ParamF32(row, 1), TlMB_ParamF32(row, 2), 0.0f};
  const KdVector d{TlMB_ParamF32(row, 3) - a.x, TlMB_ParamF32(row, 4) - a.y, TlMB_ParamF32(row, 5) - a.z, 0.0f};
  const f32 distance = KdSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // Points A and B the same: the whole batch stands at A (a zero direction has no unit).
  const f32 unit = distance > 0.0f ? 1.0f / distance : 0.0f;
  const f32 along = distance * KdS32F32(small->SIID) / KdS32F32(n - 1);
  const KdVector at{a.x + d.x * unit * along, a.y + d.y * unit * along, a.z + d.z * unit * along, 0.0f};
  KdMatrixTranslate(small->InnerMatrix, &at);
  return 1;
}
