// The Simple renderer's clip routines and clipping strip functions as rows over the kit's
// clip-routine skeleton (qvCnkClipKit.h): a routine row names its kind (XY, XYZ, near cut, near
// drop with XY cut), its data variant and its colour variant; a strip-function row names its group
// and the routines it hands strips to. qvCnkSimpleClipSub holds the routine rows, qvCnkSimpleClipStrip
// the strip-function rows.
#pragma once
#include "quova/qvCnkSimple.h"
#include "qvCnkClipKit.h"

namespace simple {

enum class ClipKind : u8 { kXY, kXYZ, kNear, kNearXY };
using cnk::clip::ClipData;
enum class ClipColour : u8 { kPlain, kIS, kD8 };

struct ClipRow {
  ClipKind kind;
  ClipData data;
  ClipColour colour;
};

// Runs one routine row on one strip.
int ClipSub(const ClipRow& row, int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags,
            const QVS_CNK_CLIP_PLANE* plane, f32 sign);

}  // namespace simple
