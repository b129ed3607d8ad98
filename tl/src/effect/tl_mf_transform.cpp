// The transform momentum functions: rotate, scale and translate families that keep their state in
// the row's momentum matrix and multiply the small effect's inner matrix by it every call, so that
// the rows of a small effect compose in row order; the random flicker scales and the texture scroll.
#include <cmath>

#include "kaldo/kd_matrix.h"
#include "veldra/vd_object3d.h"
#include "tl/tl_momentum.h"
#include "tl/tl_momentum_functions.h"

namespace {

// Where each family keeps its state and its picked-once scratch values in the momentum matrix.
enum Family { kRotate, kScale, kTranslate };
struct FamilyWords {
  int state;    // first of three words: angles, scales or offsets
  int scratch;  // first of three words for the values picked once
  f32 rest;     // the state outside the window
};
constexpr FamilyWords kFamily[] = {{3, 0, 0.0f}, {6, 0, 1.0f}, {0, 6, 0.0f}};

f32* State(TlMomentumMatrix* mm, Family f) { return &mm->f32_[kFamily[f].state]; }
f32* Scratch(TlMomentumMatrix* mm, Family f) { return &mm->f32_[kFamily[f].scratch]; }

f32 Whole(f32 v) { return static_cast<f32>(KdF32S32(v)); }

void Apply(Family f, TlSmallEffect* small, TlMomentumMatrix* mm) {
  const f32* s = State(mm, f);
  switch (f) {
    case kRotate: {
      const KdRotation r{KdF32S32(s[0]), KdF32S32(s[1]), KdF32S32(s[2])};
      KdMatrixRotate(small->InnerMatrix, &r);
      break;
    }
    case kScale:
      KdMatrixScaleXYZ(small->InnerMatrix, s[0], s[1], s[2]);
      break;
    case kTranslate: {
      const KdVector v{s[0], s[1], s[2], 0.0f};
      KdMatrixTranslate(small->InnerMatrix, &v);
      break;
    }
  }
}

// Effect time: the effect's frame counted from the small effect's start time.
s32 EffectTime(const TlEffect* effect, const TlSmallEffect* small) { return effect->Counter - 1 - small->SEI.StartTime; }

// The effect-time functions do nothing at all before their row's start.
bool BeforeRowStart(const TlEffect* effect, const TlMomentumInfo* row) { return effect->Counter - 1 < row->StartTime; }

// The common frame: update in the window; outside it reset unless Flags bit 1 keeps the last
// state; then apply.
template <class Update>
int Frame(Family f, TlSmallEffect* small, TlMomentumInfo* row, TlMomentumMatrix* mm, Update update) {
  if (TlES_IsInCallingTime(small, row)) {
    update(State(mm, f));
  } else if (!(row->Flags & 2)) {
    for (int i = 0; i < 3; ++i) State(mm, f)[i] = kFamily[f].rest;
  }
  Apply(f, small, mm);
  return 1;
}

bool FirstFrame(const TlSmallEffect* small, const TlMomentumInfo* row) { return TlMB_MyCounterGet(small, row) == 0; }
s32 FrameNumber(const TlSmallEffect* small, const TlMomentumInfo* row) { return TlMB_MyCounterGet(small, row) + 1; }

// A random magnitude up to p with sign mode m: positive, negative, or a first draw picks the sign.
f32 RandomMagnitude(f32 p, s32 m) {
  if (m >= 1) return p * KdRandom();
  if (m < 0) return -(p * KdRandom());
  const f32 r1 = KdRandom();
  const f32 v = p * KdRandom();
  return r1 <= 0.5f ? -v : v;
}

f32 Pick(f32 max, f32 min) { return min + (max - min) * KdRandom(); }

// Accelerated value of base b and offset o at frame n, each family by its own rule.
f32 Accel(Family f, f32 b, f32 o, s32 n) {
  switch (f) {
    case kRotate:
      if (b >= 0.0f) return TlMF_Deg(o + KdPow(b, static_cast<int>(n)));
      return -std::fabs(TlMF_Deg(KdPow(b, static_cast<int>(n)))) + TlMF_Deg(o);
    case kScale: {
      const f32 r = o + KdPow(b, static_cast<f32>(n));
      return (b < 0.0f && r > 0.0f) ? -r : r;
    }
    case kTranslate:
      if (b >= 0.0f) return o + KdPow(b, static_cast<f32>(n));
      return o - std::fabs(KdPow(b, static_cast<f32>(n)));
  }
  return 0.0f;
}

// A float value as the family holds it: whole degrees turned to angle units, or as it is.
f32 FromDegreesOrValue(Family f, f32 v) { return f == kRotate ? TlMF_Deg(Whole(v)) : v; }

int Set(Family f, TlSmallEffect* small, TlMomentumInfo* row, TlMomentumMatrix* mm) {
  return Frame(f, small, row, mm, [&](f32* s) {
    for (u32 i = 0; i < 3; ++i) s[i] = FromDegreesOrValue(f, TlMB_ParamF32(row, i));
  });
}

int Add(Family f, TlSmallEffect* small, TlMomentumInfo* row, TlMomentumMatrix* mm) {
  return Frame(f, small, row, mm, [&](f32* s) {
    for (u32 i = 0; i < 3; ++i) s[i] += FromDegreesOrValue(f, TlMB_ParamF32(row, i));
  });
}

int AccelRow(Family f, TlSmallEffect* small, TlMomentumInfo* row, TlMomentumMatrix* mm, s32 n) {
  return Frame(f, small, row, mm, [&](f32* s) {
    for (u32 i = 0; i < 3; ++i) s[i] = Accel(f, TlMB_ParamF32(row, 2 * i), TlMB_ParamF32(row, 2 * i + 1), n);
  });
}

int Random(Family f, bool add, TlSmallEffect* small, TlMomentumInfo* row, TlMomentumMatrix* mm) {
  return Frame(f, small, row, mm, [&](f32* s) {
    const s32 m = TlMB_ParamS32(row, 3);
    for (u32 i = 0; i < 3; ++i) {
      const f32 v = FromDegreesOrValue(f, RandomMagnitude(TlMB_ParamF32(row, i), m));
      s[i] = add ? s[i] + v : v;
    }
  });
}

int RandomAccel(Family f, TlSmallEffect* small, TlMomentumInfo* row, TlMomentumMatrix* mm) {
  const bool first = FirstFrame(small, row);
  const s32 n = FrameNumber(small, row);
  return Frame(f, small, row, mm, [&](f32* s) {
    f32* base = Scratch(mm, f);
    for (u32 i = 0; i < 3; ++i) {
      if (first) base[i] = Pick(TlMB_ParamF32(row, 3 * i), TlMB_ParamF32(row, 3 * i + 1));
      s[i] = Accel(f, base[i], TlMB_ParamF32(row, 3 * i + 2), n);
    }
  });
}

int RandomAddOnce(Family f, TlSmallEffect* small, TlMomentumInfo* row, TlMomentumMatrix* mm) {
  const bool first = FirstFrame(small, row);
  return Frame(f, small, row, mm, [&](f32* s) {
    f32* speed = Scratch(mm, f);
    for (u32 i = 0; i < 3; ++i) {
      if (first) speed[i] = Pick(TlMB_ParamF32(row, 2 * i), TlMB_ParamF32(row, 2 * i + 1));
      s[i] += f == kRotate ? TlMF_Deg(speed[i]) : speed[i];
    }
  });
}

int Sin(Family f, TlSmallEffect* small, TlMomentumInfo* row, TlMomentumMatrix* mm) {
  return Frame(f, small, row, mm, [&](f32* s) {
    bool sel[3];
    TlMF_AxisDigits(TlMB_ParamS32(row, 0), sel);
    const int start = KdF32S32(TlMF_Deg(KdU32F32(TlMB_ParamU32(row, 2))));
    const f32 v = TlMB_SinValue(TlMB_ParamU32(row, 1), start, TlMB_ParamF32(row, 3), TlMB_ParamF32(row, 4),
                                static_cast<u32>(TlMB_MyCounterGet(small, row)));
    for (int i = 0; i < 3; ++i) {
      if (sel[i]) s[i] = f == kRotate ? TlMF_Deg(v) : v;
    }
  });
}

// The break move on the selected axes: from the full distance down to 0 at frame `frames`, the
// factors taken when c is 0 and kept in the scale words.
int Break(TlSmallEffect* small, TlMomentumInfo* row, TlMomentumMatrix* mm, s32 c) {
  return Frame(kTranslate, small, row, mm, [&](f32* s) {
    bool sel[3];
    TlMF_AxisDigits(TlMB_ParamS32(row, 0), sel);
    f32* k = Scratch(mm, kTranslate);
    for (u32 i = 0; i < 3; ++i) {
      const u32 frames = TlMB_ParamU32(row, 1 + 2 * i);
      const f32 ff = KdU32F32(frames);
      if (c == 0) k[i] = TlMB_ParamF32(row, 2 + 2 * i) / (ff * ff);
      if (!sel[i]) continue;
      s[i] = 0.0f;
      if (c < static_cast<s64>(frames)) {
        const f32 left = ff - static_cast<f32>(c);
        s[i] = k[i] * left * left;
      }
    }
  });
}

// Scale or offset = rate x effect time, nothing before the row's start.
int PerEffectFrame(Family f, TlEffect* effect, TlSmallEffect* small, TlMomentumInfo* row, TlMomentumMatrix* mm) {
  if (BeforeRowStart(effect, row)) return 1;
  const f32 t = KdS32F32(EffectTime(effect, small));
  return Frame(f, small, row, mm, [&](f32* s) {
    for (u32 i = 0; i < 3; ++i) s[i] = TlMB_ParamF32(row, i) * t;
  });
}

// A coin of the random scales: a draw of 0.5 or less subtracts.
bool CoinSubtracts() { return KdRandom() <= 0.5f; }

// 1 + a x r or 1 - a x r by the sign mode, the coin drawn before r.
f32 AroundOne(f32 a, s32 m) {
  const bool minus = m < 0 || (m == 0 && CoinSubtracts());
  const f32 d = a * KdRandom();
  return minus ? 1.0f - d : 1.0f + d;
}

// One step of a texture offset: at most one unit taken off or put on.
f32 Wrap(f32 x) {
  if (x >= 1.0f) x -= 1.0f;
  if (x < -1.0f) x += 1.0f;
  return x;
}

}  // namespace

f32 TlMF_Deg(f32 degrees) { return static_cast<f32>(KdF32S32(degrees * 182.04445f)); }

void TlMF_AxisDigits(s32 d, bool sel[3]) {
  sel[0] = d / 100 == 1;
  if (sel[0]) d -= 100;
  sel[1] = d / 10 == 1;
  if (sel[1]) d -= 10;
  sel[2] = d == 1;
}

TL_MOMENTUM_FUNCTION(TlMF_Rotate) {
  return Frame(kRotate, small, row, mm, [&](f32* s) {
    for (u32 i = 0; i < 3; ++i) s[i] = TlMF_Deg(KdS32F32(TlMB_ParamS32(row, i)));
  });
}
TL_MOMENTUM_FUNCTION(TlMF_RotateF) { return Set(kRotate, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_RotateAdd) {
  return Frame(kRotate, small, row, mm, [&](f32* s) {
    for (u32 i = 0; i < 3; ++i) s[i] += TlMF_Deg(KdS32F32(TlMB_ParamS32(row, i)));
  });
}
TL_MOMENTUM_FUNCTION(TlMF_RotateAddF) { return Add(kRotate, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_RotateGT) {
  if (BeforeRowStart(effect, row)) return 1;
  const s32 t = EffectTime(effect, small);
  return Frame(kRotate, small, row, mm, [&](f32* s) {
    for (u32 i = 0; i < 3; ++i) s[i] = TlMF_Deg(KdS32F32(TlMB_ParamS32(row, i) * t));
  });
}
TL_MOMENTUM_FUNCTION(TlMF_RotateGTF) {
  if (BeforeRowStart(effect, row)) return 1;
  const f32 t = KdS32F32(EffectTime(effect, small));
  return Frame(kRotate, small, row, mm, [&](f32* s) {
    for (u32 i = 0; i < 3; ++i) s[i] = TlMF_Deg(Whole(TlMB_ParamF32(row, i) * t));
  });
}
TL_MOMENTUM_FUNCTION(TlMF_RotateAccel) { return AccelRow(kRotate, small, row, mm, FrameNumber(small, row)); }
TL_MOMENTUM_FUNCTION(TlMF_RotateRandom) { return Random(kRotate, false, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_RotateRandomAdd) { return Random(kRotate, true, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_RotateRandomAccel) { return RandomAccel(kRotate, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_RotateRandomAddOnce) { return RandomAddOnce(kRotate, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_RotateSin) { return Sin(kRotate, small, row, mm); }

TL_MOMENTUM_FUNCTION(TlMF_RotateErase) {
  if (TlES_IsInCallingTime(small, row) && TlMB_ParamS32(row, 0) == 1) KdMatrixUnitRotate(small->InnerMatrix);
  return 1;
}

TL_MOMENTUM_FUNCTION(TlMF_Scale) { return Set(kScale, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_ScaleAdd) { return Add(kScale, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_ScaleGT) { return PerEffectFrame(kScale, effect, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_ScaleAccel) { return AccelRow(kScale, small, row, mm, FrameNumber(small, row)); }
TL_MOMENTUM_FUNCTION(TlMF_ScaleRandom) { return Random(kScale, false, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_ScaleRandomAdd) { return Random(kScale, true, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_ScaleRandomAccel) { return RandomAccel(kScale, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_ScaleRandomAddOnce) { return RandomAddOnce(kScale, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_ScaleSin) { return Sin(kScale, small, row, mm); }

TL_MOMENTUM_FUNCTION(TlMF_Translate) { return Set(kTranslate, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_TranslateAdd) { return Add(kTranslate, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_TranslateGT) { return PerEffectFrame(kTranslate, effect, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_TranslateAccel) { return AccelRow(kTranslate, small, row, mm, FrameNumber(small, row)); }
TL_MOMENTUM_FUNCTION(TlMF_TranslateGTAccel) {
  if (BeforeRowStart(effect, row)) return 1;
  return AccelRow(kTranslate, small, row, mm, effect->Counter - small->SEI.StartTime);
}
TL_MOMENTUM_FUNCTION(TlMF_TranslateRandom) { return Random(kTranslate, false, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_TranslateRandomAdd) { return Random(kTranslate, true, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_TranslateRandomAccel) { return RandomAccel(kTranslate, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_TranslateRandomAddOnce) { return RandomAddOnce(kTranslate, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_TranslateSin) { return Sin(kTranslate, small, row, mm); }
TL_MOMENTUM_FUNCTION(TlMF_TranslateBreak) { return Break(small, row, mm, TlMB_MyCounterGet(small, row)); }
TL_MOMENTUM_FUNCTION(TlMF_TranslateGTBreak) { return Break(small, row, mm, EffectTime(effect, small)); }

TL_MOMENTUM_FUNCTION(TlMF_TranslateGoal) {
  const bool first = FirstFrame(small, row);
  return Frame(kTranslate, small, row, mm, [&](f32* s) {
    f32& fraction = mm->AngX;
    if (first) fraction = 0.0f;
    alignas(16) f32 m[16];
    KdMatrixMul(m, small->CopiedMatrix, small->InnerMatrix);
    for (u32 i = 0; i < 3; ++i) s[i] = (TlMB_ParamF32(row, i) - m[12 + i]) * fraction;
    fraction += std::fmin((1.0f - fraction) * TlMB_ParamF32(row, 4), TlMB_ParamF32(row, 3));
  });
}

TL_MOMENTUM_FUNCTION(TlMF_TextureUVScroll) {
  VdObject3D* obj = TlMB_GetPtrObject(small);
  if (!obj) return 1;
  f32 u = 0.0f, v = 0.0f;
  if (TlES_IsInCallingTime(small, row)) {
    const s32 c = TlMB_MyCounterGet(small, row);
    obj->GetUvOffset(&u, &v);
    f32 f = 1.0f + TlMB_ParamF32(row, 2) * KdS32F32(c);
    if (TlMB_ParamS32(row, 3) == 1 && f <= 0.0f) f = 0.0f;
    v += TlMB_ParamF32(row, 1) * f;
    u += TlMB_ParamF32(row, 0) * f;
    u = Wrap(u);
    v = Wrap(v);
  }
  obj->SetUvOffset(u, v);
  return 1;
}

TL_MOMENTUM_FUNCTION(TlMF_ScaleRandomEquality) {
  return Frame(kScale, small, row, mm, [&](f32* s) {
    const f32 a = TlMB_ParamF32(row, 0);
    const s32 m = TlMB_ParamS32(row, 1);
    const f32 v = KdRandom() * a;
    for (int i = 0; i < 3; ++i) {
      const bool minus = m < 0 || (m == 0 && CoinSubtracts());
      s[i] = minus ? -v : v;
    }
  });
}

TL_MOMENTUM_FUNCTION(TlMF_ScaleRandomConstant) {
  return Frame(kScale, small, row, mm, [&](f32* s) {
    const s32 m = TlMB_ParamS32(row, 3);
    for (u32 i = 0; i < 3; ++i) s[i] = AroundOne(TlMB_ParamF32(row, i), m);
  });
}

TL_MOMENTUM_FUNCTION(TlMF_ScaleRandomConstantEquality) {
  const f32 r = KdRandom();  // drawn in every call, in the window or not
  return Frame(kScale, small, row, mm, [&](f32* s) {
    const s32 m = TlMB_ParamS32(row, 1);
    const bool minus = m < 0 || (m == 0 && CoinSubtracts());
    const f32 d = r * TlMB_ParamF32(row, 0);
    for (int i = 0; i < 3; ++i) s[i] = minus ? 1.0f - d : 1.0f + d;
  });
}

TL_MOMENTUM_FUNCTION(TlMF_ScaleGTOffSET) {
  if (BeforeRowStart(effect, row)) return 1;
  const f32 t = KdS32F32(EffectTime(effect, small));
  return Frame(kScale, small, row, mm, [&](f32* s) {
    for (u32 i = 0; i < 3; ++i) s[i] = 1.0f + TlMB_ParamF32(row, i) * t;
  });
}
