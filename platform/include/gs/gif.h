// The GIF: the single entry through which the three paths feed the GS.
// Path 1 is XGKICK from VU1, path 2 is VIF DIRECT/DIRECTHL, path 3 is DMA channel 2.
#pragma once
#include "ee/types.h"

namespace gs {

using GifSink = void (*)(int path, const u128* qwords, u32 qwc, void* user);

// Sends qwc quadwords down a path, in stream order: first to the tap (if any), then to the GS.
void GifTransfer(int path, const u128* qwords, u32 qwc);

// The GS installs itself as the consumer of the GIF stream.
void SetGifConsumer(GifSink sink, void* user);
// A tap sees every stream before the GS does (tests record streams with it). Null removes it.
void SetGifTap(GifSink sink, void* user);

}  // namespace gs
