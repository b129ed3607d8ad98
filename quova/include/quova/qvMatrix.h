// Graphics-library matrix stack and the 4x4 matrix, vector and quaternion operations.
// Matrices are 16 floats, row by row, for row vectors: p' = p x M, translation in elements 12-14.
// Every operation that adds a transform multiplies it in front (M = T x M, T acts first); a null
// matrix pointer means the current matrix, except for qvGetMatrix and qvCopyMatrixAsm.
#pragma once
#include "quova/qvMath.h"

using QVS_MATRIX = f32[16];

// Stack state: entries of 64 bytes from the 32-byte aligned base; the size counts the current
// entry (1 after qvInitMatrix).
extern f32* _qv_base_matrix_ptr_;
extern f32* _qv_current_matrix_ptr_;
extern s32 _qv_stack_size_;
extern s32 _qv_max_stack_size_;
extern const f32 _qv_unit_matrix_[16];

// Stack. pBuf holds at least 64 * nSize + 31 bytes.
void qvInitMatrix(void* pBuf, u32 nSize);
// 0 when the stack is full (nothing changes: later transforms then act on the top entry).
int qvPushMatrix(const f32* m);
int qvPushMatrixEx();
// 0 at the bottom entry, which is never popped.
int qvPopMatrixEx();
void qvCopyMatrixAsm(f32* dst, const f32* src);
void qvGetMatrix(f32* m);
void qvSetMatrix(f32* md, const f32* ms);
void qvUnitMatrix(f32* m);
void qvUnitRotPortion(f32* m);
void qvUnitTransPortion(f32* m);
void qvGetTranslation(const f32* m, QVS_POINT3* p);

// Transforms (angles: 65536 = one turn).
void qvTranslate(f32* m, f32 x, f32 y, f32 z);
void qvTranslateV(f32* m, const QVS_POINT3* v);
void qvTranslateEx(const QVS_POINT3* v);
void qvScale(f32* m, f32 sx, f32 sy, f32 sz);
void qvScaleV(f32* m, const QVS_POINT3* v);
void qvScaleEx(const QVS_POINT3* v);
void qvRotateX(f32* m, int ang);
void qvRotateY(f32* m, int ang);
void qvRotateZ(f32* m, int ang);
// Points turn about X, then Y, then Z.
void qvRotateXYZ(f32* m, int angx, int angy, int angz);
// Points turn about Z, then X, then Y.
void qvRotateZXY(f32* m, int angx, int angy, int angz);
// ang: x, y, z; lv non-zero: ZXY order, 0: XYZ order; on the current matrix.
void qvRotateEx(const int* ang, int lv);
// Rotation by ang about the unit axis v (a zero axis turns about Z).
void qvRotate(f32* m, const QVS_POINT3* v, int ang);
// One plane rotation of rows i and j (all four columns): ri = c*ri + s*rj, rj = c*rj - s*ri.
void qvRotateSub(f32* m, int i, int j, f32 c, f32 s);
// qua: w, x, y, z (not normalised here); current = R(q) x current.
void qvQuaternionEx(const f32* qua);
void qvQuaternionEx2(f32 re, const f32* im);

// Products and points.
void _qvMultiMatrix(f32* dst, const f32* src);  // dst = src x dst
void qvMultiMatrix(f32* md, const f32* ms);     // md = ms x md
void qvPostMultiMatrix(f32* md, const f32* ms);  // md = md x ms
void qvCalcPoint(const f32* m, const QVS_POINT3* ps, QVS_POINT3* pd);
void qvCalcVector(const f32* m, const QVS_POINT3* vs, QVS_POINT3* vd);
f32 qvInnerProduct(const QVS_POINT3* v1, const QVS_POINT3* v2);
// Returns the length and scales v to unit length; a zero vector stays zero and 0 is returned.
f32 qvUnitVector(QVS_POINT3* v);
f32 qvDetMatrix(const f32* m);
// 1 on success; 0 for a singular matrix, which is filled with 3.4e38.
int qvInvertMatrix(f32* m);

// Quaternions are w, x, y, z.
void qvInterpolateQuaternion(const f32* qua0, const f32* qua1, f32 rate, f32* qua);
void qvXYZAngleToQuaternion(const int* ang, f32* qua);
void qvZXYAngleToQuaternion(const int* ang, f32* qua);
