// System-library maths types (points, vectors, rotations, scales, quaternions), the vector
// routines, scalar maths in the integer angle unit (65536 = one turn) and float/integer casts.
#pragma once
#include "kaldo/kd_types.h"

struct KdScale;
struct KdVector;
struct KdPoint;

// Vector routines; a null second source means the destination.
void KdVectorUnit(KdVector* dst, const KdVector* src);
void KdVectorAdd(KdVector* dst, const KdVector* a, const KdVector* b);
void KdVectorSub(KdVector* dst, const KdVector* a, const KdVector* b);
void KdVectorMul(KdVector* dst, const KdVector* src, f32 f);
void KdVectorOuterProduct(KdVector* out, const KdVector* a, const KdVector* b);
f32 KdVectorInnerProduct(const KdVector* a, const KdVector* b);
void KdVectorCopy(KdVector* dst, const KdVector* src);
void KdPointCopy(KdPoint* dst, const KdPoint* src);

struct KdScale {
  f32 x, y, z;

  void Init() { Set(1.0f, 1.0f, 1.0f); }
  void Set(f32 ax, f32 ay, f32 az) { x = ax; y = ay; z = az; }
};

// A direction: w is 0 for ordinary directions; operations act on x, y, z.
struct alignas(16) KdVector {
  f32 x, y, z, w;

  inline void Init();
  void Set(f32 ax, f32 ay, f32 az, f32 aw) { x = ax; y = ay; z = az; w = aw; }
  void Set(const KdVector* v) { *this = *v; }
  void SetXYZ(f32 ax, f32 ay, f32 az) { x = ax; y = ay; z = az; }
  void Add(const KdVector* v) { Add(v->x, v->y, v->z); }
  void Add(f32 ax, f32 ay, f32 az) { x += ax; y += ay; z += az; }
  KdVector& operator+=(const KdVector& v) { Add(&v); return *this; }
  void Sub(const KdVector* v) { Sub(v->x, v->y, v->z); }
  void Sub(f32 ax, f32 ay, f32 az) { x -= ax; y -= ay; z -= az; }
  KdVector& operator-=(const KdVector& v) { Sub(&v); return *this; }
  void Mul(f32 f) { x *= f; y *= f; z *= f; }
  void Mul(f32 ax, f32 ay, f32 az) { x *= ax; y *= ay; z *= az; }
  KdVector& operator*=(f32 f) { Mul(f); return *this; }
  void Div(f32 f) { Mul(1.0f / f); }
  KdVector& operator/=(f32 f) { Div(f); return *this; }
  // x, y, z summed, w of b.
  KdVector operator+(const KdVector& b) const { KdVector r; KdVectorAdd(&r, this, &b); return r; }
  // x, y, z difference, w of the left operand.
  KdVector operator-(const KdVector& b) const { KdVector r; KdVectorSub(&r, this, &b); return r; }
  KdVector operator*(f32 f) const { KdVector r = *this; r.Mul(f); return r; }
  KdVector operator/(f32 f) const { KdVector r = *this; r.Div(f); return r; }
  void Unit() { KdVectorUnit(this, this); }
};

// A position: w is 1 for ordinary points; operations act on x, y, z unless w is named.
struct alignas(16) KdPoint {
  f32 x, y, z, w;

  inline void Init();
  void Set(f32 ax, f32 ay, f32 az, f32 aw) { x = ax; y = ay; z = az; w = aw; }
  void Set(const KdPoint* p) { *this = *p; }
  void SetXYZ(f32 ax, f32 ay, f32 az) { x = ax; y = ay; z = az; }
  void SetXYZ(const KdPoint* p) { SetXYZ(p->x, p->y, p->z); }
  void SetXY(f32 ax, f32 ay) { x = ax; y = ay; }
  void Add(const KdVector* v) { Add(v->x, v->y, v->z); }
  void Add(const KdPoint* p) { Add(p->x, p->y, p->z); }
  void Add(f32 ax, f32 ay, f32 az) { x += ax; y += ay; z += az; }
  KdPoint& operator+=(const KdVector& v) { Add(&v); return *this; }
  KdPoint& operator+=(const KdPoint& p) { Add(&p); return *this; }
  void Sub(const KdPoint* p) { Sub(p->x, p->y, p->z); }
  void Sub(f32 ax, f32 ay, f32 az) { x -= ax; y -= ay; z -= az; }
  KdPoint& operator-=(const KdPoint& p) { Sub(&p); return *this; }
  // Subtracts p brought to this point's w: xyz -= p.xyz * (w / p.w).
  void SubH(const KdPoint* p) {
    const f32 k = w / p->w;
    Sub(p->x * k, p->y * k, p->z * k);
  }
  void Mul(f32 f) { x *= f; y *= f; z *= f; }
  KdPoint& operator*=(f32 f) { Mul(f); return *this; }
  void Mul(const KdScale* s) { x *= s->x; y *= s->y; z *= s->z; }
  KdPoint& operator*=(const KdScale& s) { Mul(&s); return *this; }
  void Div(f32 f) { Mul(1.0f / f); }
  KdPoint& operator/=(f32 f) { Div(f); return *this; }
  KdPoint operator+(const KdVector& v) const { KdPoint r = *this; r.Add(&v); return r; }
  KdPoint operator+(const KdPoint& p) const { KdPoint r = *this; r.Add(&p); return r; }
  KdPoint operator-(const KdPoint& p) const { KdPoint r = *this; r.Sub(&p); return r; }
  // Divides x, y, z by w, then w = 1.
  void Normal() {
    Mul(1.0f / w);
    w = 1.0f;
  }
  operator KdVector() const { return {x, y, z, 0.0f}; }  // NOLINT: a point converts to its direction
};

// Rotation angles about the three axes; sums are plain 32-bit sums, not reduced to one turn.
struct KdRotation {
  s32 x, y, z;

  inline void Init();
  void Set(s32 ax, s32 ay, s32 az) { x = ax; y = ay; z = az; }
  void Set(const KdRotation* r) { *this = *r; }
  void Add(const KdRotation* r) { x = Wrap(x, r->x); y = Wrap(y, r->y); z = Wrap(z, r->z); }
  KdRotation& operator+=(const KdRotation& r) { Add(&r); return *this; }
  KdRotation operator+(const KdRotation& r) const { KdRotation t = *this; t.Add(&r); return t; }
  void Sub(const KdRotation* r) { Sub(r->x, r->y, r->z); }
  void Sub(s32 ax, s32 ay, s32 az) { x = Wrap(x, -static_cast<s64>(ax)); y = Wrap(y, -static_cast<s64>(ay)); z = Wrap(z, -static_cast<s64>(az)); }

 private:
  // The two's-complement 32-bit sum, as the console's integer add gives it.
  static s32 Wrap(s32 a, s64 b) { return static_cast<s32>(static_cast<u32>(a) + static_cast<u32>(b)); }
};

struct KdPointXY {
  f32 x, y;
};

// w is the scalar part.
struct KdQuaternion {
  f32 x, y, z, w;
};

extern const KdPoint KD_ZERO_POINT;
extern const KdVector KD_ZERO_VECTOR;
extern const KdRotation KD_ZERO_ROTATION;

inline void KdVector::Init() { *this = KD_ZERO_VECTOR; }
inline void KdPoint::Init() { *this = KD_ZERO_POINT; }
inline void KdRotation::Init() { *this = KD_ZERO_ROTATION; }

// Factors between radians and angle units.
inline constexpr f32 KD_RAD_TO_ANGLE = 10430.380859375f;
inline constexpr f32 KD_ANGLE_TO_RAD = 9.5873780e-5f;

f32 KdSin(int a);
f32 KdCos(int a);
f32 KdTan(int a);
int KdArcCos(f32 v);
int KdArcTan(f32 v);
int KdArcTan2(f32 y, f32 x);
f32 KdAbs(f32 v);
f32 KdHypot(f32 a, f32 b);
f32 KdSqrt(f32 v);
f32 KdRoundOff(f32 v);
f32 KdRoundUp(f32 v);
f32 KdPow(f32 x, f32 y);
f32 KdPow(f32 x, int n);
// A value in [0, 1).
f32 KdRandom();

// Truncation toward zero; out-of-range values (and NaN, which the console's FPU never makes)
// saturate to 0x7FFFFFFF / 0x80000000 (NaN gives 0).
s32 KdF32S32(f32 v);
// Negative values give 0, values of 2^31 or more 0xFFFFFFFF.
u32 KdF32U32(f32 v);
f32 KdS32F32(s32 v);
f32 KdU32F32(u32 v);
