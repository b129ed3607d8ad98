// System-library maths types, vector routines, scalar maths, casts and matrix wrappers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ee/rand.h"
#include "kaldo/kd_matrix.h"
#include "quova/qvMatrix.h"

namespace {

// Elements are compared in storage order. A tolerance of 0 demands equal values, as the in-place
// and wrapper checks below do; a NaN fails under any tolerance.
void ExpectMatrixNear(const f32* a, const f32* b, f32 tol = 1e-6f) {
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(a[k], b[k], tol) << "element " << k;
}

TEST(KdMathTypes, PointAndVectorMembers) {
  static_assert(sizeof(KdPoint) == 16 && alignof(KdPoint) == 16);
  static_assert(sizeof(KdVector) == 16 && alignof(KdVector) == 16);
  KdPoint p;
  p.Init();
  EXPECT_EQ(p.w, 1.0f);
  // Normal divides through by w, so (2, 4, 6, 2) becomes (1, 2, 3, 1).
  p.Set(2, 4, 6, 2);
  p.Normal();
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 2);
  EXPECT_EQ(p.z, 3);
  EXPECT_EQ(p.w, 1);
  KdPoint a = {4, 4, 4, 2}, b = {1, 2, 3, 4};
  a.SubH(&b);  // b brought to a's w: (0.5, 1, 1.5)
  EXPECT_FLOAT_EQ(a.x, 3.5f);
  EXPECT_FLOAT_EQ(a.z, 2.5f);
  EXPECT_EQ(a.w, 2.0f);
  // c.x is 2 only if b.x is still 1, so this also shows that SubH rescaled b without writing to
  // it.
  const KdPoint c = b + KdVector{1, 1, 1, 9};
  EXPECT_EQ(c.x, 2);
  EXPECT_EQ(c.w, 4) << "w of the left operand";
  // Converting a point to a vector drops its w: b.w is 4 here, asVec.w is 0.
  const KdVector asVec = b;
  EXPECT_EQ(asVec.w, 0);
  KdScale s;
  s.Init();
  s.x = 3;
  b *= s;
  EXPECT_EQ(b.x, 3);
  EXPECT_EQ(b.y, 2);
  b /= 2.0f;
  EXPECT_EQ(b.x, 1.5f);

  KdVector v = {1, 2, 3, 5}, w = {10, 20, 30, 7};
  EXPECT_EQ((v + w).w, 7) << "the sum takes w of the right operand";
  EXPECT_EQ((v - w).w, 5) << "the difference takes w of the left operand";
  EXPECT_EQ((v * 2.0f).z, 6);
  v.Init();
  EXPECT_EQ(std::memcmp(&v, &KD_ZERO_VECTOR, 16), 0);
}

TEST(KdMathTypes, RotationSumsAreNotReduced) {
  // A quarter turn is 0x4000, so a full turn is 65536; 120000 is past it and must still come back
  // whole.
  KdRotation r = {60000, -60000, 0x7FFFFFFF}, d = {60000, -60000, 1};
  const KdRotation sum = r + d;
  EXPECT_EQ(sum.x, 120000);
  EXPECT_EQ(sum.y, -120000);
  EXPECT_EQ(sum.z, static_cast<s32>(0x80000000u)) << "plain 32-bit wrap";
  r.Sub(1, 2, 3);
  EXPECT_EQ(r.x, 59999);
  r.Init();
  EXPECT_EQ(r.z, 0);
}

TEST(KdVectorRoutines, UnitAddSubAndProducts) {
  KdVector v = {3, 0, 4, 0}, u;
  KdVectorUnit(&u, &v);
  EXPECT_FLOAT_EQ(u.x, 0.6f);
  EXPECT_FLOAT_EQ(u.z, 0.8f);
  // The length comes from x, y and z alone: sqrt(9 + 16) = 5, hence w = 1 / 5. Counting w would
  // give about 0.196.
  v.w = 1;
  v.Unit();
  EXPECT_FLOAT_EQ(v.w, 0.2f) << "w is scaled with the rest";
  // A zero vector has no length to divide by; the result must not turn into NaN.
  KdVector z = {0, 0, 0, 0};
  KdVectorUnit(&z, nullptr);
  EXPECT_EQ(z.x, 0);
  EXPECT_FALSE(std::isnan(z.y) || std::isnan(z.w));

  KdVector a = {1, 2, 3, 4}, b = {10, 20, 30, 40}, d = {0, 0, 0, 9};
  KdVectorAdd(&d, &a, &b);
  EXPECT_EQ(d.y, 22);
  EXPECT_EQ(d.w, 40);
  d = {5, 5, 5, 9};
  // With a null third argument d is the other operand: x = 5 + 1 = 6, and d keeps its own w of 9
  // instead of taking 4 from a.
  KdVectorAdd(&d, &a, nullptr);
  EXPECT_EQ(d.x, 6);
  EXPECT_EQ(d.w, 9);
  KdVectorSub(&d, &a, &b);
  EXPECT_EQ(d.z, -27);
  EXPECT_EQ(d.w, 4);
  d = {5, 5, 5, 9};
  // The null form computes d - a, not a - d: z = 5 - 3 = 2.
  KdVectorSub(&d, &a, nullptr);
  EXPECT_EQ(d.z, 2);
  EXPECT_EQ(d.w, 9);
  // Only x, y and z are scaled; w is a's 4, not 8.
  KdVectorMul(&d, &a, 2);
  EXPECT_EQ(d.z, 6);
  EXPECT_EQ(d.w, 4);
  const KdVector x = {1, 0, 0, 5}, y = {0, 1, 0, 5};
  KdVectorOuterProduct(&d, &x, &y);
  EXPECT_EQ(d.z, 1);
  EXPECT_EQ(d.w, 0);
  // 10 + 40 + 90 = 140; including w would add 160.
  EXPECT_EQ(KdVectorInnerProduct(&a, &b), 140);
}

TEST(KdScalarMaths, AnglesRootsPowersAndRandom) {
  EXPECT_EQ(KdArcTan2(1, 0), 16384);
  // Half a turn comes back as +32768, not -32768, so the result needs more than 16 signed bits.
  EXPECT_EQ(KdArcTan2(0, -1), 32768);
  EXPECT_EQ(KdArcCos(0), 16384);
  EXPECT_EQ(KdArcTan(-1), -8192);
  EXPECT_EQ(KdSin(0x4000), 1.0f);
  EXPECT_EQ(KdCos(0), 1.0f);
  EXPECT_NEAR(KdTan(0x2000), 1.0f, 1e-5);
  EXPECT_EQ(KdHypot(3, 4), 5);
  EXPECT_EQ(KdSqrt(9), 3);
  EXPECT_EQ(KdAbs(-2.5f), 2.5f);
  // Rounding off cuts towards zero; a floor would give -3.
  EXPECT_EQ(KdRoundOff(-2.7f), -2);
  EXPECT_EQ(KdRoundUp(2.2f), 3);
  EXPECT_EQ(KdPow(2.0f, 10), 1024);
  EXPECT_EQ(KdPow(2.0f, -1), 0.5f);
  EXPECT_EQ(KdPow(3.0f, 5), 243);
  for (f32 x : {0.0f, -3.0f, 1e30f}) EXPECT_EQ(KdPow(x, 0), 1.0f);
  EXPECT_FLOAT_EQ(KdPow(4.0f, 0.5f), 2.0f);
  ee::ResetRand();
  for (int i = 0; i < 1000; ++i) {
    const f32 r = KdRandom();
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
  }
}

TEST(KdCasts, SaturationAndLargeUnsigned) {
  struct S {
    f32 in;
    s32 s;
    u32 u;
  } cases[] = {
      {-1.5f, -1, 0},          {1.9f, 1, 1},
      {3.0e9f, 0x7FFFFFFF, 0xFFFFFFFF}, {-3.0e9f, static_cast<s32>(0x80000000u), 0},
      {2147483520.0f, 2147483520, 2147483520u}, {NAN, 0, 0},
  };
  // Fractions are cut towards zero, out-of-range values saturate and NaN gives 0. The unsigned
  // cast turns negatives into 0 and already saturates at 3.0e9, although that would fit in 32
  // bits. 2147483520 is the largest f32 below 2^31 and passes unchanged.
  for (const S& c : cases) {
    EXPECT_EQ(KdF32S32(c.in), c.s) << c.in;
    EXPECT_EQ(KdF32U32(c.in), c.u) << c.in;
  }
  // An f32 holds 24 significant bits, so 0xFFFFFFFF rounds up to 2^32. The top bit must not be
  // read as a sign.
  EXPECT_EQ(KdU32F32(0xFFFFFFFFu), 4294967296.0f);
  EXPECT_EQ(KdU32F32(0x80000000u), 2147483648.0f);
  EXPECT_EQ(KdU32F32(12345u), 12345.0f);
  EXPECT_EQ(KdS32F32(-7), -7.0f);
}

TEST(KdMatrix, MulOrder) {
  alignas(16) f32 t[16], r[16], md[16];
  KdMatrixUnit(t);
  const KdVector by = {1, 2, 3, 0};
  KdMatrixTranslate(t, &by);
  KdMatrixRotateY(r, 0x2000, KD_UNIT_MATRIX);
  // A rotation leaves the origin in place, so t's offset arrives unchanged in elements 12 to 14.
  // In the other order the eighth turn would alter x and z.
  KdMatrixMul(md, t, r);  // r acts first, then t
  EXPECT_EQ(md[12], 1);
  EXPECT_EQ(md[13], 2);
  EXPECT_EQ(md[14], 3);
  EXPECT_EQ(md[15], 1);
  // Without ms2: md = ms1 x md, the same as with a copy of md as the first operand.
  alignas(16) f32 a[16], b[16], viaCopy[16];
  KdMatrixRotateXYZ(a, 0x1000, 0x2000, 0x3000, KD_UNIT_MATRIX);
  KdMatrixTranslateX(a, 4);
  // This scale and offset do not commute with a, so swapped operands would show in the
  // comparisons.
  KdMatrixScaleXYZ(md, 2, 3, 4, KD_UNIT_MATRIX);
  KdMatrixTranslateZ(md, -1);
  KdMatrixCopy(b, md);
  KdMatrixMul(viaCopy, b, a);
  KdMatrixMul(md, a, nullptr);
  ExpectMatrixNear(md, viaCopy, 0);
  // md may be either source.
  KdMatrixCopy(md, b);
  // Each result element needs several source elements, so overwriting md too early would corrupt
  // later ones.
  KdMatrixMul(md, md, a);
  ExpectMatrixNear(md, viaCopy, 0);
  KdMatrixCopy(md, a);
  KdMatrixMul(md, b, md);
  ExpectMatrixNear(md, viaCopy, 0);
}

TEST(KdMatrix, WrappersFollowTheGraphicsLibrary) {
  alignas(16) f32 m[16], q[16];
  const KdPoint p = {2, 4, 6, 2};
  // The point is divided by its w first: (2, 4, 6, 2) moves by (1, 2, 3).
  KdMatrixTranslate(m, &p, KD_UNIT_MATRIX);
  EXPECT_EQ(m[12], 1);
  EXPECT_EQ(m[13], 2);
  EXPECT_EQ(m[14], 3);
  KdMatrixRotateX(m, 16384, KD_UNIT_MATRIX);
  // From here q mirrors m: each wrapper call on m is repeated on q with the library call, so the
  // later comparisons depend on the earlier steps.
  std::memcpy(q, _qv_unit_matrix_, 64);
  qvRotateX(q, 0x4000);
  ExpectMatrixNear(m, q, 0);
  EXPECT_EQ(m[6], 1);
  EXPECT_EQ(m[9], -1);
  // In place from ms = md.
  const KdRotation rot = {0x100, 0x200, 0x300};
  KdMatrixRotate(m, &rot, m);
  qvRotateXYZ(q, 0x100, 0x200, 0x300);
  ExpectMatrixNear(m, q, 0);
  // Rotation about an axis in place: the quarter turn about Y takes (1, 0, 0) to (0, 0, -1).
  const KdVector y = {0, 1, 0, 0};
  KdRotate(m, &y, 0x4000);
  qvRotateY(q, 0x4000);
  ExpectMatrixNear(m, q, 0);
  alignas(16) f32 r[16];
  KdMatrixUnit(r);
  KdRotate(r, &y, 0x4000);
  const KdPoint x1 = {1, 0, 0, 1};
  KdPoint turned{};
  KdMatrixCalcPoint(&turned, r, &x1);
  EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
  EXPECT_NEAR(turned.z, -1.0f, 1e-6f);
  const KdScale s = {2, 3, 4};
  KdMatrixScale(m, &s);
  qvScale(q, 2, 3, 4);
  ExpectMatrixNear(m, q, 0);
  // Inversion wrapper.
  KdMatrixInvert(q, m);
  KdMatrixMul(q, q, m);
  ExpectMatrixNear(q, KD_UNIT_MATRIX, 1e-5f);

  f32 seq[16];
  for (int k = 0; k < 16; ++k) seq[k] = static_cast<f32>(k);
  // The source is transposed on the way in: seq[1] lands in m[4] and seq[4] in m[1].
  KdMatrixSet(m, seq);
  EXPECT_EQ(m[4], 1);
  EXPECT_EQ(m[1], 4);
}

TEST(KdMatrix, PointsVectorsAndPortions) {
  alignas(16) f32 m[16];
  KdMatrixRotateZ(m, 0x4000, KD_UNIT_MATRIX);
  // The offset is applied before the rotation already in m, so (0, 5, 0) is turned to (-5, 0, 0).
  KdMatrixTranslateY(m, 5);
  KdVector v = {1, 0, 0, 7};
  // A null source transforms v in place. The offset is not added to a vector, and w stays 7.
  KdMatrixCalcVector(&v, m, nullptr);
  EXPECT_NEAR(v.y, 1, 1e-6);
  EXPECT_EQ(v.w, 7);
  KdPoint pts[2] = {{1, 0, 0, 3}, {0, 0, 0, 1}}, out[2];
  // The source w of 3 is carried over but does not weight the offset: x is -5, not -15.
  KdMatrixCalcPoints(out, m, 2, pts);
  EXPECT_NEAR(out[0].y, 1, 1e-6);
  EXPECT_NEAR(out[0].x, -5, 1e-6);
  EXPECT_EQ(out[0].w, 3) << "w of the source";
  KdMatrixCalcPoints(out, m, 0, nullptr);
  EXPECT_EQ(out[0].w, 3);
  KdVector vs[2] = {{0, 1, 0, 1}, {0, 0, 1, 2}};
  KdMatrixCalcVectors(vs, m, 2, nullptr);
  EXPECT_NEAR(vs[0].x, -1, 1e-6);
  EXPECT_EQ(vs[1].z, 1);

  KdVector t = {0, 0, 0, 9};
  KdMatrixGetTranslate(&t, m);
  EXPECT_NEAR(t.x, -5, 1e-6);
  EXPECT_EQ(t.w, 9);
  KdPoint tp = {0, 0, 0, 9};
  // The point overload sets w to 1, where the vector overload above leaves the old 9.
  KdMatrixGetTranslate(&tp, m);
  EXPECT_EQ(tp.w, 1);
  alignas(16) f32 r[16];
  KdMatrixUnit(r);
  KdMatrixTranslateZ(r, 8);
  KdMatrixGetRotate(r, m);
  EXPECT_EQ(r[14], 8) << "the translation row stays";
  EXPECT_EQ(r[1], m[1]);
  const KdPoint at = {1, 2, 3, 4};
  // The point's w is stored in element 15, so KdMatrixUnitTranslate has to reset that element as
  // well as the offset.
  KdMatrixSetTranslate(r, &at);
  EXPECT_EQ(r[15], 4);
  KdMatrixUnitTranslate(r);
  EXPECT_EQ(r[12], 0);
  EXPECT_EQ(r[15], 1);
  KdMatrixUnitRotate(m, m);
  EXPECT_EQ(m[0], 1);
  EXPECT_NEAR(m[12], -5, 1e-6);
}

TEST(KdQuaternion, ToMatrixMatchesTheAxisRotation) {
  // A quaternion holds the sine and cosine of half the angle, both sqrt(0.5) for a quarter turn.
  // Element 6, for example, is 2 * h * h = 1, as in the X rotation.
  const f32 h = std::sqrt(0.5f);
  const KdQuaternion q = {h, 0, 0, h};  // a quarter turn about X
  alignas(16) f32 m[16];
  KdQuaternionQuaternionToMatrix(m, &q);
  alignas(16) f32 rx[16];
  KdMatrixRotateX(rx, 0x4000, KD_UNIT_MATRIX);
  ExpectMatrixNear(m, rx, 1e-6f);
}

}  // namespace
