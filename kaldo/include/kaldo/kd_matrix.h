// System-library matrix routines over the graphics library's matrix operations. A matrix is 16
// floats, row-major, for row vectors (p' = p x M, translation in elements 12-14). Each routine
// names its destination; a non-null trailing source `ms` is first copied into it. Transforms
// multiply in front (M = Op x M), so the last one applied moves a point first.
#pragma once
#include "kaldo/kd_math.h"

extern const f32 KD_UNIT_MATRIX[16];

void KdMatrixUnit(f32* md);
void KdMatrixCopy(f32* md, const f32* ms);
// m = transpose of p: p lists the matrix column by column.
void KdMatrixSet(f32* m, const f32* p);
void KdMatrixTranslate(f32* md, const KdVector* v, const f32* ms = nullptr);
// Translates by the point's x, y, z divided by its w.
void KdMatrixTranslate(f32* md, const KdPoint* p, const f32* ms = nullptr);
void KdMatrixTranslateX(f32* md, f32 t, const f32* ms = nullptr);
void KdMatrixTranslateY(f32* md, f32 t, const f32* ms = nullptr);
void KdMatrixTranslateZ(f32* md, f32 t, const f32* ms = nullptr);
void KdMatrixRotate(f32* md, const KdRotation* r, const f32* ms = nullptr);
void KdMatrixRotateXYZ(f32* md, int rx, int ry, int rz, const f32* ms = nullptr);
void KdMatrixRotateZXY(f32* md, int rx, int ry, int rz, const f32* ms = nullptr);
void KdMatrixRotateX(f32* md, int a, const f32* ms = nullptr);
void KdMatrixRotateY(f32* md, int a, const f32* ms = nullptr);
void KdMatrixRotateZ(f32* md, int a, const f32* ms = nullptr);
// Rotates m in place about the axis (of unit length; a zero axis turns about Z) by the angle.
void KdRotate(f32* m, const KdVector* axis, int angle);
void KdMatrixScale(f32* md, const KdScale* s, const f32* ms = nullptr);
void KdMatrixScale(f32* md, const KdVector* v, const f32* ms = nullptr);
void KdMatrixScaleXYZ(f32* md, f32 sx, f32 sy, f32 sz, const f32* ms = nullptr);
// A singular matrix is filled with 3.4e38 as qvInvertMatrix does; no result is given.
void KdMatrixInvert(f32* md, const f32* ms = nullptr);
void KdMatrixUnitTranslate(f32* md, const f32* ms = nullptr);
void KdMatrixUnitRotate(f32* md, const f32* ms = nullptr);
// With ms2: md = ms2 x ms1 (ms2 acts first on a point); without: md = ms1 x md. md may be
// either source.
void KdMatrixMul(f32* md, const f32* ms1, const f32* ms2);
// A null source means the destination; a null m the graphics library's current matrix.
void KdMatrixCalcPoint(KdPoint* pd, const f32* m, const KdPoint* ps);
void KdMatrixCalcVector(KdVector* vd, const f32* m, const KdVector* vs);
void KdMatrixCalcPoints(KdPoint* pd, const f32* m, int n, const KdPoint* ps);
void KdMatrixCalcVectors(KdVector* vd, const f32* m, int n, const KdVector* vs);
void KdMatrixGetTranslate(KdVector* v, const f32* m);
void KdMatrixGetTranslate(KdPoint* p, const f32* m);
void KdMatrixSetTranslate(f32* m, const KdPoint* p);
void KdMatrixSetTranslate(f32* m, const f32* mr);
// Both copy the upper-left 3x3 from the second argument into the first.
void KdMatrixGetRotate(f32* mr, const f32* m);
void KdMatrixSetRotate(f32* m, const f32* mr);

void KdQuaternionQuaternionToMatrix(f32* m, const KdQuaternion* q);
