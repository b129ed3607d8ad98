// Graphics-library matrix stack and 4x4 matrix operations for row vectors (p' = p x M).
// Transforms multiply in front of the matrix they change, so they act on points first.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "ee/memory.h"
#include "quova/qvMatrix.h"

f32* _qv_base_matrix_ptr_ = nullptr;
f32* _qv_current_matrix_ptr_ = nullptr;
s32 _qv_stack_size_ = 0;
s32 _qv_max_stack_size_ = 0;
alignas(16) const f32 _qv_unit_matrix_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {

inline f32* Cur(f32* m) { return m ? m : _qv_current_matrix_ptr_; }
inline const f32* Cur(const f32* m) { return m ? m : _qv_current_matrix_ptr_; }

// c = a x b for row-major 4x4 matrices; c may alias neither.
void Mul(f32* c, const f32* a, const f32* b) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      c[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] + a[4 * i + 3] * b[12 + j];
    }
  }
}

}  // namespace

// One plane rotation of two rows in place: ri = c*ri + s*rj, rj = c*rj - s*ri (all four columns).
void qvRotateSub(f32* m, int i, int j, f32 c, f32 s) {
  f32* ri = m + 4 * i;
  f32* rj = m + 4 * j;
  for (int k = 0; k < 4; ++k) {
    const f32 a = ri[k], b = rj[k];
    ri[k] = c * a + s * b;
    rj[k] = c * b - s * a;
  }
}

void qvInitMatrix(void* pBuf, u32 nSize) {
  const u32 base = (ee::Addr(pBuf) + 31u) & ~31u;
  _qv_base_matrix_ptr_ = ee::Ptr<f32>(base);
  _qv_current_matrix_ptr_ = _qv_base_matrix_ptr_;
  _qv_stack_size_ = 1;
  _qv_max_stack_size_ = static_cast<s32>(nSize);
  qvUnitMatrix(_qv_current_matrix_ptr_);
}

int qvPushMatrix(const f32* m) {
  if (_qv_stack_size_ >= _qv_max_stack_size_) return 0;
  const f32* src = Cur(m);
  f32* next = _qv_current_matrix_ptr_ + 16;
  std::memmove(next, src, 64);
  _qv_current_matrix_ptr_ = next;
  ++_qv_stack_size_;
  return 1;
}

void qvCopyMatrixAsm(f32* dst, const f32* src) { std::memmove(dst, src, 64); }

void qvGetMatrix(f32* m) { qvCopyMatrixAsm(m, _qv_current_matrix_ptr_); }

void qvSetMatrix(f32* md, const f32* ms) { qvCopyMatrixAsm(Cur(md), Cur(ms)); }

void qvUnitMatrix(f32* m) { qvCopyMatrixAsm(Cur(m), _qv_unit_matrix_); }

void qvUnitRotPortion(f32* m) {
  m = Cur(m);
  m[0] = m[5] = m[10] = 1.0f;
  m[1] = m[2] = m[4] = m[6] = m[8] = m[9] = 0.0f;
}

void qvUnitTransPortion(f32* m) {
  m = Cur(m);
  m[12] = m[13] = m[14] = 0.0f;
  m[15] = 1.0f;
}

void qvGetTranslation(const f32* m, QVS_POINT3* p) {
  m = Cur(m);
  p->x = m[12];
  p->y = m[13];
  p->z = m[14];
}

void qvTranslate(f32* m, f32 x, f32 y, f32 z) {
  m = Cur(m);
  for (int k = 0; k < 4; ++k) m[12 + k] += x * m[k] + y * m[4 + k] + z * m[8 + k];
}

void qvTranslateV(f32* m, const QVS_POINT3* v) { qvTranslate(m, v->x, v->y, v->z); }

void qvScale(f32* m, f32 sx, f32 sy, f32 sz) {
  m = Cur(m);
  for (int k = 0; k < 4; ++k) {
    m[k] *= sx;
    m[4 + k] *= sy;
    m[8 + k] *= sz;
  }
}

void qvScaleV(f32* m, const QVS_POINT3* v) { qvScale(m, v->x, v->y, v->z); }

void qvRotateX(f32* m, int ang) { qvRotateSub(Cur(m), 1, 2, qvCos(ang), qvSin(ang)); }
void qvRotateY(f32* m, int ang) { qvRotateSub(Cur(m), 2, 0, qvCos(ang), qvSin(ang)); }
void qvRotateZ(f32* m, int ang) { qvRotateSub(Cur(m), 0, 1, qvCos(ang), qvSin(ang)); }

void qvRotateXYZ(f32* m, int angx, int angy, int angz) {
  m = Cur(m);
  if (angz) qvRotateZ(m, angz);
  if (angy) qvRotateY(m, angy);
  if (angx) qvRotateX(m, angx);
}

void qvRotateZXY(f32* m, int angx, int angy, int angz) {
  m = Cur(m);
  if (angy) qvRotateY(m, angy);
  if (angx) qvRotateX(m, angx);
  if (angz) qvRotateZ(m, angz);
}

namespace {

// A direction pair (c, s) = (a, b) / len, with the axis-aligned cases exact: (+-1, 0) by the sign
// of a when b is 0, (0, +-1) by the sign of b when a is 0, and (0, -1) when both are 0.
void _qvPair(f32 a, f32 b, f32 len, f32* c, f32* s) {
  if (b == 0.0f && a != 0.0f) {
    *c = a > 0.0f ? 1.0f : -1.0f;
    *s = 0.0f;
  } else if (a == 0.0f) {
    *c = 0.0f;
    *s = b > 0.0f ? 1.0f : -1.0f;
  } else {
    *c = a / len;
    *s = b / len;
  }
}

}  // namespace

void qvRotate(f32* m, const QVS_POINT3* v, int ang) {
  m = Cur(m);
  const f32 d = std::sqrt(v->y * v->y + v->z * v->z);
  // Axis frame: (c1, s1) turns the axis about X into the XY plane, (c2, s2) about Z onto X.
  // A zero axis gets (0, -1) twice, which makes the frame's axis Z.
  f32 c1, s1, c2, s2;
  _qvPair(v->y, v->z, d, &c1, &s1);
  _qvPair(v->x, d, 1.0f, &c2, &s2);
  // R = X(-phi) Z(-theta) X(ang) Z(theta) X(phi), each multiplied in front of M in turn.
  qvRotateSub(m, 1, 2, c1, s1);
  qvRotateSub(m, 0, 1, c2, s2);
  qvRotateSub(m, 1, 2, qvCos(ang), qvSin(ang));
  qvRotateSub(m, 0, 1, c2, -s2);
  qvRotateSub(m, 1, 2, c1, -s1);
}

void _qvMultiMatrix(f32* dst, const f32* src) {
  alignas(16) f32 t[16];
  Mul(t, src, dst);
  qvCopyMatrixAsm(dst, t);
}

void qvMultiMatrix(f32* md, const f32* ms) { _qvMultiMatrix(Cur(md), Cur(ms)); }

void qvPostMultiMatrix(f32* md, const f32* ms) {
  md = Cur(md);
  alignas(16) f32 t[16];
  Mul(t, md, Cur(ms));
  qvCopyMatrixAsm(md, t);
}

void qvCalcPoint(const f32* m, const QVS_POINT3* ps, QVS_POINT3* pd) {
  m = Cur(m);
  const f32 x = ps->x, y = ps->y, z = ps->z;
  pd->x = x * m[0] + y * m[4] + z * m[8] + m[12];
  pd->y = x * m[1] + y * m[5] + z * m[9] + m[13];
  pd->z = x * m[2] + y * m[6] + z * m[10] + m[14];
}

void qvCalcVector(const f32* m, const QVS_POINT3* vs, QVS_POINT3* vd) {
  m = Cur(m);
  const f32 x = vs->x, y = vs->y, z = vs->z;
  vd->x = x * m[0] + y * m[4] + z * m[8];
  vd->y = x * m[1] + y * m[5] + z * m[9];
  vd->z = x * m[2] + y * m[6] + z * m[10];
}

f32 qvInnerProduct(const QVS_POINT3* v1, const QVS_POINT3* v2) {
  return v1->x * v2->x + v1->y * v2->y + v1->z * v2->z;
}

f32 qvUnitVector(QVS_POINT3* v) {
  const f32 len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  // The vector unit answers the largest float for 1/0, so a zero vector stays zero.
  const f32 inv = len == 0.0f ? FLT_MAX : 1.0f / len;
  v->x *= inv;
  v->y *= inv;
  v->z *= inv;
  return len;
}

namespace {

// Cofactors of a 4x4 matrix through its 2x2 minors; out[4*i + j] = cofactor of element (j, i),
// i.e. the adjugate. Returns the determinant.
f32 Adjugate(const f32* a, f32* out) {
  const f32 s0 = a[0] * a[5] - a[4] * a[1];
  const f32 s1 = a[0] * a[6] - a[4] * a[2];
  const f32 s2 = a[0] * a[7] - a[4] * a[3];
  const f32 s3 = a[1] * a[6] - a[5] * a[2];
  const f32 s4 = a[1] * a[7] - a[5] * a[3];
  const f32 s5 = a[2] * a[7] - a[6] * a[3];
  const f32 c5 = a[10] * a[15] - a[14] * a[11];
  const f32 c4 = a[9] * a[15] - a[13] * a[11];
  const f32 c3 = a[9] * a[14] - a[13] * a[10];
  const f32 c2 = a[8] * a[15] - a[12] * a[11];
  const f32 c1 = a[8] * a[14] - a[12] * a[10];
  const f32 c0 = a[8] * a[13] - a[12] * a[9];
  if (out) {
    out[0] = a[5] * c5 - a[6] * c4 + a[7] * c3;
    out[1] = -a[1] * c5 + a[2] * c4 - a[3] * c3;
    out[2] = a[13] * s5 - a[14] * s4 + a[15] * s3;
    out[3] = -a[9] * s5 + a[10] * s4 - a[11] * s3;
    out[4] = -a[4] * c5 + a[6] * c2 - a[7] * c1;
    out[5] = a[0] * c5 - a[2] * c2 + a[3] * c1;
    out[6] = -a[12] * s5 + a[14] * s2 - a[15] * s1;
    out[7] = a[8] * s5 - a[10] * s2 + a[11] * s1;
    out[8] = a[4] * c4 - a[5] * c2 + a[7] * c0;
    out[9] = -a[0] * c4 + a[1] * c2 - a[3] * c0;
    out[10] = a[12] * s4 - a[13] * s2 + a[15] * s0;
    out[11] = -a[8] * s4 + a[9] * s2 - a[11] * s0;
    out[12] = -a[4] * c3 + a[5] * c1 - a[6] * c0;
    out[13] = a[0] * c3 - a[1] * c1 + a[2] * c0;
    out[14] = -a[12] * s3 + a[13] * s1 - a[14] * s0;
    out[15] = a[8] * s3 - a[9] * s1 + a[10] * s0;
  }
  return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

}  // namespace

f32 qvDetMatrix(const f32* m) { return Adjugate(Cur(m), nullptr); }

int qvInvertMatrix(f32* m) {
  m = Cur(m);
  alignas(16) f32 copy[16];
  alignas(16) f32 adj[16];
  qvCopyMatrixAsm(copy, m);
  const f32 det = Adjugate(copy, adj);
  if (det == 0.0f) {
    u32 bits = 0x7F7FC99Eu;  // 3.4e38
    for (int k = 0; k < 16; ++k) std::memcpy(&m[k], &bits, 4);
    return 0;
  }
  for (int k = 0; k < 16; ++k) m[k] = adj[k] / det;
  return 1;
}
