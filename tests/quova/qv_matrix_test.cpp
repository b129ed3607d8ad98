// Matrix stack, matrix, vector and quaternion operations of the graphics library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ee/memory.h"
#include "quova/qvMatrix.h"

namespace {

// buf is initialised before the constructor body runs, so qvInitMatrix gets 32 entries of 64 bytes
// plus 31 bytes for aligning the base to 32.
struct Stack {
  std::vector<u8> buf = std::vector<u8>(64 * 32 + 31);
  Stack() { qvInitMatrix(buf.data(), 32); }
};

// A tolerance of 0 asks for equal values yet lets -0.0f match 0.0f; where the bits matter, the
// tests use memcmp.
void ExpectMatrixNear(const f32* a, const f32* b, f32 tol = 1e-5f) {
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(a[k], b[k], tol) << "element " << k;
}

void Unit(f32* m) { std::memcpy(m, _qv_unit_matrix_, 64); }

TEST(QvMatrixStack, PushesUpToTheLimitAndNeverPopsTheBottom) {
  Stack s;
  EXPECT_EQ(ee::Addr(_qv_base_matrix_ptr_) % 32, 0u);
  EXPECT_EQ(_qv_stack_size_, 1);
  ExpectMatrixNear(_qv_current_matrix_ptr_, _qv_unit_matrix_, 0);
  EXPECT_EQ(qvPopMatrixEx(), 0);
  // The unit entry set up at the start takes one of the 32 places, leaving room for 31 pushes.
  for (int i = 0; i < 31; ++i) ASSERT_EQ(qvPushMatrixEx(), 1) << i;
  f32* top = _qv_current_matrix_ptr_;
  EXPECT_EQ(qvPushMatrixEx(), 0) << "the 32nd push is refused";
  EXPECT_EQ(qvPushMatrix(nullptr), 0);
  EXPECT_EQ(_qv_current_matrix_ptr_, top);
  EXPECT_EQ(_qv_stack_size_, 32);
  EXPECT_EQ(qvPopMatrixEx(), 1);
  EXPECT_EQ(qvPushMatrixEx(), 1);
  while (qvPopMatrixEx()) {
  }
  EXPECT_EQ(_qv_stack_size_, 1);
  EXPECT_EQ(_qv_current_matrix_ptr_, _qv_base_matrix_ptr_);
}

TEST(QvMatrixStack, PushCopiesTheGivenOrTheCurrentMatrix) {
  Stack s;
  qvTranslate(nullptr, 1, 2, 3);
  alignas(16) f32 before[16];
  qvGetMatrix(before);
  ASSERT_EQ(qvPushMatrix(nullptr), 1);
  ExpectMatrixNear(_qv_current_matrix_ptr_, before, 0);
  alignas(16) f32 m[16];
  Unit(m);
  qvScale(m, 2, 3, 4);
  ASSERT_EQ(qvPushMatrix(m), 1);
  ExpectMatrixNear(_qv_current_matrix_ptr_, m, 0);
  // Changes the top entry alone, so the pop must bring back the one below unaltered.
  qvRotateX(nullptr, 0x1234);
  qvPopMatrixEx();
  ExpectMatrixNear(_qv_current_matrix_ptr_, before, 0);
}

TEST(QvMatrix, QuarterTurnsAndTransformOrder) {
  alignas(16) f32 m[16];
  Unit(m);
  // Points are row vectors: y = 1 picks out the second row, (0, 0, 1). The quarter turn's sine and
  // cosine are exact table values, which permits the tolerance of 0.
  qvRotateX(m, 0x4000);
  const f32 rx[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
  ExpectMatrixNear(m, rx, 0);
  QVS_POINT3 p = {0, 1, 0}, q;
  qvCalcPoint(m, &p, &q);
  EXPECT_FLOAT_EQ(q.x, 0);
  EXPECT_FLOAT_EQ(q.y, 0);
  EXPECT_FLOAT_EQ(q.z, 1);

  // Translate, then rotate: the point is rotated first and translated afterwards.
  Unit(m);
  qvTranslate(m, 10, 0, 0);
  qvRotateY(m, 0x4000);
  p = {1, 0, 0};
  qvCalcPoint(m, &p, &q);
  EXPECT_NEAR(q.x, 10, 1e-6);
  EXPECT_NEAR(q.z, -1, 1e-6);
  // Vectors skip the translation row: x is 0 here where the point above got 10.
  qvCalcVector(m, &p, &q);
  EXPECT_NEAR(q.x, 0, 1e-6);
  EXPECT_NEAR(q.z, -1, 1e-6);

  Unit(m);
  qvRotateZ(m, 0x4000);
  p = {1, 0, 0};
  qvCalcPoint(m, &p, &q);
  EXPECT_NEAR(q.y, 1, 1e-6);
}

TEST(QvMatrix, ZeroAnglesAreSkippedBitForBit) {
  // The -0.0f is the probe: a rotation by 0 that was really computed would give -0 * 1 + 4 * 0 =
  // +0, which memcmp sees and == does not.
  alignas(16) f32 m[16] = {-0.0f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  alignas(16) f32 keep[16];
  std::memcpy(keep, m, 64);
  qvRotateXYZ(m, 0, 0, 0);
  qvRotateZXY(m, 0, 0, 0);
  EXPECT_EQ(std::memcmp(m, keep, 64), 0);
}

TEST(QvMatrix, RotationOrdersMatchTheirStepSequences) {
  alignas(16) f32 a[16], b[16];
  Unit(a);
  Unit(b);
  // Each call multiplies from the point's side, so the last one acts first: turning by X, then Y,
  // then Z takes the calls Z, Y, X. Both sides perform the same steps, hence exact equality.
  qvRotateXYZ(a, 0x1000, 0x2000, 0x3000);
  qvRotateZ(b, 0x3000);
  qvRotateY(b, 0x2000);
  qvRotateX(b, 0x1000);
  ExpectMatrixNear(a, b, 0);
  Unit(a);
  Unit(b);
  qvRotateZXY(a, 0x1000, 0x2000, 0x3000);
  qvRotateY(b, 0x2000);
  qvRotateX(b, 0x1000);
  qvRotateZ(b, 0x3000);
  ExpectMatrixNear(a, b, 0);
}

TEST(QvMatrix, ArbitraryAxisRotation) {
  struct Case {
    QVS_POINT3 axis;
    void (*ref)(f32*, int);
    int sign;
  } cases[] = {
      {{1, 0, 0}, qvRotateX, 1},  {{0, 1, 0}, qvRotateY, 1},  {{0, 0, 1}, qvRotateZ, 1},
      {{0, 0, 0}, qvRotateZ, 1},  {{-1, 0, 0}, qvRotateX, -1}, {{0, -1, 0}, qvRotateY, -1},
  };
  // A zero axis falls back to a turn about z, and a negated axis equals the opposite angle about
  // the positive one. The starting matrix is translated and turned so that a wrong multiplication
  // order would show.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.axis.x << "," << c.axis.y << "," << c.axis.z);
    alignas(16) f32 a[16], b[16];
    Unit(a);
    qvTranslate(a, 1, 2, 3);
    qvRotateY(a, 0x0777);
    std::memcpy(b, a, 64);
    qvRotate(a, &c.axis, 0x1555);
    c.ref(b, c.sign * 0x1555);
    ExpectMatrixNear(a, b, 1e-6f);
  }
  // A diagonal axis keeps itself and turns a perpendicular vector by the angle.
  const f32 k = 1.0f / std::sqrt(3.0f);
  QVS_POINT3 axis = {k, k, k}, out;
  alignas(16) f32 m[16];
  Unit(m);
  // 0x5555 is 21845, a third of a unit short of 65536 / 3, so x lands close to (0, 1, 0) rather
  // than exactly on it.
  qvRotate(m, &axis, 0x5555);  // a third of a turn permutes the axes
  QVS_POINT3 x = {1, 0, 0};
  qvCalcVector(m, &axis, &out);
  EXPECT_NEAR(out.x, k, 1e-4);
  EXPECT_NEAR(out.z, k, 1e-4);
  qvCalcVector(m, &x, &out);
  EXPECT_NEAR(out.x, 0, 1e-3);
  EXPECT_NEAR(out.y, 1, 1e-3);
  EXPECT_NEAR(out.z, 0, 1e-3);
}

// R x M with R the row-vector rotation by ang about the unit axis (x, y, z).
void AxisRotationReference(const QVS_POINT3& v, int ang, const f32* m, f32* out) {
  const f32 s = qvSin(ang), c = qvCos(ang), t = 1.0f - c, x = v.x, y = v.y, z = v.z;
  const f32 r[3][3] = {{t * x * x + c, t * x * y + s * z, t * x * z - s * y},
                       {t * x * y - s * z, t * y * y + c, t * y * z + s * x},
                       {t * x * z + s * y, t * y * z - s * x, t * z * z + c}};
  for (int k = 0; k < 4; ++k) {
    // out must not be the same array as m: row 0 of out is written before m[k] is read again for
    // row 1. Row 3, the translation, is copied because the rotation acts in local space.
    for (int i = 0; i < 3; ++i) out[4 * i + k] = r[i][0] * m[k] + r[i][1] * m[4 + k] + r[i][2] * m[8 + k];
    out[12 + k] = m[12 + k];
  }
}

TEST(QvMatrix, ArbitraryAxisRotationMatchesTheRotationMatrix) {
  struct Case {
    QVS_POINT3 axis;  // normalised below
    int ang;
  } cases[] = {
      {{1, 2, 3}, 0x1555},  {{-1, 2, -3}, 0x4000}, {{0, 3, -4}, 0x2345},  {{5, 0, -2}, -0x0F00},
      {{-2, -1, 0}, 0x7000}, {{0.1f, 0, 9}, 0xC123}, {{1, 1, 1}, 0x5555},
  };
  // Copied by value, because the axis is normalised in place: (0, 3, -4) has length 5 and becomes
  // (0, 0.6, -0.8).
  for (Case c : cases) {
    const f32 inv = 1.0f / std::sqrt(c.axis.x * c.axis.x + c.axis.y * c.axis.y + c.axis.z * c.axis.z);
    c.axis = {c.axis.x * inv, c.axis.y * inv, c.axis.z * inv};
    SCOPED_TRACE(testing::Message() << c.axis.x << "," << c.axis.y << "," << c.axis.z << " @" << c.ang);
    alignas(16) f32 m[16], want[16];
    Unit(m);
    qvTranslate(m, 1, -2, 3);
    qvRotateXYZ(m, 0x0321, 0x0777, 0x1000);
    qvScale(m, 1, 2, 0.5f);
    // Must come before qvRotate, which overwrites m. The uneven scale gives the rows different
    // lengths, so a wrong order of factors would be noticed.
    AxisRotationReference(c.axis, c.ang, m, want);
    qvRotate(m, &c.axis, c.ang);
    ExpectMatrixNear(m, want, 2e-6f);
  }
}

TEST(QvMatrix, ProductsTranslationAndPortions) {
  alignas(16) f32 t[16], r[16], md[16];
  Unit(t);
  qvTranslate(t, 5, 0, 0);
  Unit(r);
  qvRotateZ(r, 0x4000);
  std::memcpy(md, r, 64);
  // The origin goes to (5, 0, 0), and the quarter turn about z carries it to (0, 5, 0).
  qvMultiMatrix(md, t);  // md = t x r: translate first (in local space), then rotate
  QVS_POINT3 o = {0, 0, 0}, q;
  qvCalcPoint(md, &o, &q);
  EXPECT_NEAR(q.x, 0, 1e-6);
  EXPECT_NEAR(q.y, 5, 1e-6);
  std::memcpy(md, r, 64);
  qvPostMultiMatrix(md, t);  // md = r x t: rotate, then translate
  qvCalcPoint(md, &o, &q);
  EXPECT_NEAR(q.x, 5, 1e-6);
  QVS_POINT3 tr;
  qvGetTranslation(md, &tr);
  EXPECT_FLOAT_EQ(tr.x, 5);
  qvUnitTransPortion(md);
  ExpectMatrixNear(md, r, 0);
  qvUnitRotPortion(md);
  ExpectMatrixNear(md, _qv_unit_matrix_, 0);
}

TEST(QvMatrix, InversionAndDeterminant) {
  alignas(16) f32 m[16], inv[16], prod[16];
  Unit(m);
  qvTranslate(m, 1, -2, 3);
  qvRotateXYZ(m, 0x1234, 0x2345, 0x3456);
  qvScale(m, 2, 3, 4);
  // Rotation and translation contribute a factor of 1, leaving the scales 2 * 3 * 4 = 24.
  EXPECT_NEAR(qvDetMatrix(m), 24.0f, 1e-3);
  std::memcpy(inv, m, 64);
  ASSERT_EQ(qvInvertMatrix(inv), 1);
  std::memcpy(prod, m, 64);
  qvPostMultiMatrix(prod, inv);
  ExpectMatrixNear(prod, _qv_unit_matrix_, 1e-5f);
  // A projective matrix inverts too.
  f32 p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 2, 0};
  // The fourth column is (0, 0, 1, 0) and the determinant -2, so a full 4 x 4 inverse is needed;
  // treating the matrix as rotation plus translation would not pass.
  std::memcpy(inv, p, 64);
  ASSERT_EQ(qvInvertMatrix(inv), 1);
  qvPostMultiMatrix(p, inv);
  ExpectMatrixNear(p, _qv_unit_matrix_, 1e-6f);
  // A zero row: singular, filled with 3.4e38.
  f32 s[16] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(qvInvertMatrix(s), 0);
  for (f32 v : s) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    EXPECT_EQ(bits, 0x7F7FC99Eu);
  }
}

TEST(QvMatrix, UnitVectorAndInnerProduct) {
  QVS_POINT3 v = {3, 4, 0};
  EXPECT_FLOAT_EQ(qvUnitVector(&v), 5.0f);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.y, 0.8f);
  QVS_POINT3 z = {0, 0, 0};
  // A zero vector has no direction: length 0 is returned, and the components must not turn into
  // the NaN of 0 / 0.
  EXPECT_EQ(qvUnitVector(&z), 0.0f);
  EXPECT_EQ(z.x, 0.0f);
  EXPECT_FALSE(std::isnan(z.y));
  QVS_POINT3 a = {1, 2, 3}, b = {4, -5, 6};
  EXPECT_FLOAT_EQ(qvInnerProduct(&a, &b), 12.0f);
}

TEST(QvQuaternion, ConversionsAndInterpolation) {
  f32 q[4];
  const int half[3] = {0x8000, 0, 0};
  qvXYZAngleToQuaternion(half, q);
  // The real part comes first. Half a turn about x has a half-angle of 90 degrees: cosine 0, and
  // sine 1 on the x part.
  EXPECT_NEAR(q[0], 0, 1e-6);
  EXPECT_NEAR(q[1], 1, 1e-6);
  EXPECT_NEAR(q[2], 0, 1e-6);
  EXPECT_NEAR(q[3], 0, 1e-6);

  // The quaternion of an angle triple rotates like the matrix of the same order.
  struct Order {
    void (*toQua)(const int*, f32*);
    int lv;
  } orders[] = {{qvXYZAngleToQuaternion, 0}, {qvZXYAngleToQuaternion, 1}};
  const int ang[3] = {0x1200, 0x2400, 0x3600};
  for (const Order& o : orders) {
    SCOPED_TRACE(o.lv);
    Stack s;
    o.toQua(ang, q);
    qvQuaternionEx(q);
    alignas(16) f32 fromQ[16], fromA[16];
    qvGetMatrix(fromQ);
    // Both conversions work on the current matrix, so it is reset to unit between them.
    qvUnitMatrix(nullptr);
    qvRotateEx(ang, o.lv);
    qvGetMatrix(fromA);
    ExpectMatrixNear(fromQ, fromA, 2e-3f);
  }
  {
    Stack s;
    const f32 im[3] = {q[1], q[2], q[3]};
    qvQuaternionEx2(q[0], im);
    alignas(16) f32 viaEx2[16];
    qvGetMatrix(viaEx2);
    qvUnitMatrix(nullptr);
    qvQuaternionEx(q);
    ExpectMatrixNear(viaEx2, _qv_current_matrix_ptr_, 0);
  }

  // q and -q: the shortest path gives q, normalised, not a zero vector.
  const f32 a[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  const f32 na[4] = {-0.5f, -0.5f, -0.5f, -0.5f};
  qvInterpolateQuaternion(a, na, 0.5f, q);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(q[k], 0.5f, 1e-6);
  const f32 id[4] = {1, 0, 0, 0}, b[4] = {0.6f, 0, 0, 0.8f}, rz[4] = {0, 0, 0, 1};
  // The dot product is 0.6, so the inputs are blended as they are: (0.8, 0, 0, 0.4), whose squared
  // length 0.8 gives the divisor.
  qvInterpolateQuaternion(id, b, 0.5f, q);
  EXPECT_NEAR(q[0], 0.8f / std::sqrt(0.8f), 1e-6);
  EXPECT_NEAR(q[3], 0.4f / std::sqrt(0.8f), 1e-6);
  // A dot product of exactly 0 takes the subtracting branch.
  qvInterpolateQuaternion(id, rz, 0.5f, q);
  // 0.5 * id - 0.5 * rz = (0.5, 0, 0, -0.5), then scaled to unit length; adding instead would
  // leave q[3] positive.
  EXPECT_NEAR(q[0], std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(q[3], -std::sqrt(0.5f), 1e-6);
}

}  // namespace
