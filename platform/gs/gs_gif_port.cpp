// GIF port: routes the quadword streams of the three paths to an optional tap and to the GS.
#include "gs/gif.h"

namespace gs {
namespace {
GifSink g_consumer = nullptr;
void* g_consumer_user = nullptr;
GifSink g_tap = nullptr;
void* g_tap_user = nullptr;
}  // namespace

void GifTransfer(int path, const u128* qwords, u32 qwc) {
  if (g_tap) g_tap(path, qwords, qwc, g_tap_user);
  if (g_consumer) g_consumer(path, qwords, qwc, g_consumer_user);
}

void SetGifConsumer(GifSink sink, void* user) {
  g_consumer = sink;
  g_consumer_user = user;
}

void SetGifTap(GifSink sink, void* user) {
  g_tap = sink;
  g_tap_user = user;
}

}  // namespace gs
