// System-library matrix routines: thin wrappers over the graphics library's matrix operations
// that name a destination and an optional source to start from.
#include <cstring>

#include "kaldo/kd_matrix.h"
#include "quova/qvMatrix.h"

// Builds, combines and applies 4x4 matrices stored as 16 floats, with the translation in elements
// 12 to 14 and points multiplied as row vectors from the left. The routines that take an optional
// source first copy it into the destination through From, then let the graphics library change the
// destination in place; a null source means the destination's present contents are the start.
// Transforms of points and vectors accept a null matrix, for which Current supplies the graphics
// library's current one.
alignas(16) const f32 KD_UNIT_MATRIX[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {

// Starts from the source when one is given (it may be the destination itself).
f32* From(f32* md, const f32* ms) {
  if (ms && ms != md) std::memmove(md, ms, 64);
  return md;
}

const f32* Current(const f32* m) { return m ? m : _qv_current_matrix_ptr_; }

}  // namespace

void KdMatrixUnit(f32* md) { std::memcpy(md, KD_UNIT_MATRIX, 64); }

void KdMatrixCopy(f32* md, const f32* ms) { std::memmove(md, ms, 64); }

// Transposes while copying, so a translation held in p[3], p[7] and p[11] lands in m[12], m[13]
// and m[14]. The temporary lets m and p be the same matrix.
void KdMatrixSet(f32* m, const f32* p) {
  f32 t[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) t[4 * j + i] = p[4 * i + j];
  std::memcpy(m, t, 64);
}

void KdMatrixTranslate(f32* md, const KdVector* v, const f32* ms) { qvTranslate(From(md, ms), v->x, v->y, v->z); }

void KdMatrixTranslate(f32* md, const KdPoint* p, const f32* ms) {
  // Divides by w, which must not be zero: the point (2, 4, 6, 2) translates by (1, 2, 3).
  qvTranslate(From(md, ms), p->x / p->w, p->y / p->w, p->z / p->w);
}

void KdMatrixTranslateX(f32* md, f32 t, const f32* ms) { qvTranslate(From(md, ms), t, 0.0f, 0.0f); }
void KdMatrixTranslateY(f32* md, f32 t, const f32* ms) { qvTranslate(From(md, ms), 0.0f, t, 0.0f); }
void KdMatrixTranslateZ(f32* md, f32 t, const f32* ms) { qvTranslate(From(md, ms), 0.0f, 0.0f, t); }

void KdMatrixRotate(f32* md, const KdRotation* r, const f32* ms) { qvRotateXYZ(From(md, ms), r->x, r->y, r->z); }
void KdMatrixRotateXYZ(f32* md, int rx, int ry, int rz, const f32* ms) { qvRotateXYZ(From(md, ms), rx, ry, rz); }
void KdMatrixRotateZXY(f32* md, int rx, int ry, int rz, const f32* ms) { qvRotateZXY(From(md, ms), rx, ry, rz); }
void KdMatrixRotateX(f32* md, int a, const f32* ms) { qvRotateX(From(md, ms), a); }
void KdMatrixRotateY(f32* md, int a, const f32* ms) { qvRotateY(From(md, ms), a); }
void KdMatrixRotateZ(f32* md, int a, const f32* ms) { qvRotateZ(From(md, ms), a); }
void KdRotate(f32* m, const KdVector* axis, int angle) {
  const QVS_POINT3 v{axis->x, axis->y, axis->z};
  qvRotate(m, &v, angle);
}

void KdMatrixScale(f32* md, const KdScale* s, const f32* ms) { qvScale(From(md, ms), s->x, s->y, s->z); }
void KdMatrixScale(f32* md, const KdVector* v, const f32* ms) { qvScale(From(md, ms), v->x, v->y, v->z); }
void KdMatrixScaleXYZ(f32* md, f32 sx, f32 sy, f32 sz, const f32* ms) { qvScale(From(md, ms), sx, sy, sz); }

void KdMatrixInvert(f32* md, const f32* ms) { qvInvertMatrix(From(md, ms)); }
void KdMatrixUnitTranslate(f32* md, const f32* ms) { qvUnitTransPortion(From(md, ms)); }
void KdMatrixUnitRotate(f32* md, const f32* ms) { qvUnitRotPortion(From(md, ms)); }

void KdMatrixMul(f32* md, const f32* ms1, const f32* ms2) {
  // md = a x b, the left factor acting first on a point: ms2 x ms1, or ms1 x md.
  const f32* a = ms2 ? ms2 : ms1;
  // With ms1 moving x by 5 and ms2 doubling it, x = 1 becomes 2 and then 7; swapping the two would
  // give 12.
  const f32* b = ms2 ? ms1 : md;
  f32 t[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      t[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] + a[4 * i + 3] * b[12 + j];
    }
  }
  // Stored only after the whole product is done, as md may also be one of the factors.
  std::memcpy(md, t, 64);
}

void KdMatrixCalcPoint(KdPoint* pd, const f32* m, const KdPoint* ps) {
  m = Current(m);
  const KdPoint s = ps ? *ps : *pd;
  pd->x = s.x * m[0] + s.y * m[4] + s.z * m[8] + m[12];
  pd->y = s.x * m[1] + s.y * m[5] + s.z * m[9] + m[13];
  pd->z = s.x * m[2] + s.y * m[6] + s.z * m[10] + m[14];
  // The input w is passed through and does not weight the translation, which is added in full.
  pd->w = s.w;
}

// Leaves out the translation row, so directions turn and scale but do not move; the length is not
// normalised.
void KdMatrixCalcVector(KdVector* vd, const f32* m, const KdVector* vs) {
  m = Current(m);
  const KdVector s = vs ? *vs : *vd;
  vd->x = s.x * m[0] + s.y * m[4] + s.z * m[8];
  vd->y = s.x * m[1] + s.y * m[5] + s.z * m[9];
  vd->z = s.x * m[2] + s.y * m[6] + s.z * m[10];
}

// A null ps transforms pd in place. Elements go in ascending order, so pd must not start partway
// into the ps range, or later sources would be overwritten before they are read.
void KdMatrixCalcPoints(KdPoint* pd, const f32* m, int n, const KdPoint* ps) {
  for (int i = 0; i < n; ++i) KdMatrixCalcPoint(&pd[i], m, ps ? &ps[i] : nullptr);
}

void KdMatrixCalcVectors(KdVector* vd, const f32* m, int n, const KdVector* vs) {
  for (int i = 0; i < n; ++i) KdMatrixCalcVector(&vd[i], m, vs ? &vs[i] : nullptr);
}

void KdMatrixGetTranslate(KdVector* v, const f32* m) { v->SetXYZ(m[12], m[13], m[14]); }

void KdMatrixGetTranslate(KdPoint* p, const f32* m) { p->Set(m[12], m[13], m[14], 1.0f); }

void KdMatrixSetTranslate(f32* m, const KdPoint* p) {
  m[12] = p->x;
  m[13] = p->y;
  m[14] = p->z;
  // w goes into m[15] as it is, with no division, so a point with w = 1 keeps the usual last
  // element.
  m[15] = p->w;
}

void KdMatrixSetTranslate(f32* m, const f32* mr) { std::memmove(m + 12, mr + 12, 16); }

namespace {

// Copies just the upper 3x3, including any scale in it. The other seven elements of d keep their
// values, so a fresh destination needs them set beforehand.
void CopyRotation(f32* d, const f32* s) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) d[4 * r + c] = s[4 * r + c];
}

}  // namespace

void KdMatrixGetRotate(f32* mr, const f32* m) { CopyRotation(mr, m); }
void KdMatrixSetRotate(f32* m, const f32* mr) { CopyRotation(m, mr); }
