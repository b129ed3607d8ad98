// The SimpleMulti clip routines as rows over the kit's clip-routine skeleton (qvCnkClipKit.h): a
// row names its kind (near cut in view space, guard-square cut, near then guard-square cut), its
// data variant and whether its alpha comes from the specular term. qvCnkSimpleMultiClipSub holds
// the routine rows, qvCnkSimpleMultiClipStrip the clipping strip functions.
#pragma once
#include "quova/qvCnkSimpleMulti.h"
#include "qvCnkClipKit.h"

namespace simplemulti {

enum class ClipKind : u8 { kNear, kXY, kXYZ };
using cnk::clip::ClipData;

struct ClipRow {
  ClipKind kind;
  ClipData data;
  bool spec_alpha;  // alpha from the specular term (walk vertices) and S.w (cut vertices)
};

// Runs one routine row on one strip.
int ClipSub(const ClipRow& row, int bidx, QVS_CNK_MULTI_VBUF* vbuf, s16* p, int count, int flags,
            const QVS_CNK_CLIP_PLANE* plane);

}  // namespace simplemulti
