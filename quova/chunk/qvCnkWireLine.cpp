// Wire line routines: sixteen members (four pairings x plain, Clip, Fog, ClipFog) as rows of one
// segment writer. Each strip (each triangle of a triangle list) is one packet in a scratchpad
// half (0x2000 while the strips left are odd, else 0): DMA tag, head GIF tag, RGBAQ with alpha
// halved, then per segment a tag of four XYZ2 (XYZF2) corners A + n, B + n, A - n, B - n, n the
// perpendicular of the fixed half-width. The Clip forms cut one endpoint behind the near plane to
// depth 1 and test the corners against the screen bound; the plain forms test the endpoints.
#include <cstring>

#include "ee/memory.h"
#include "quova/qvContext.h"
#include "quova/qvStoreBuffer.h"
#include "qvCnkWireEnv.h"

namespace {

using wire::g_env;

enum class Family : u8 { kEdges, kSecond, kNormals, kTriangles };

enum Member : int {
  kWire, kWireClip, kWireFog, kWireClipFog,
  kWire2, kWireClip2, kWire2Fog, kWire2ClipFog,
  kWireEx, kWireClipEx, kWireExFog, kWireClipExFog,
  kWireP3, kWireP3Clip, kWireP3Fog, kWireP3ClipFog,
  kMembers
};

struct LineRow {
  Family family;
  bool clip;
  bool fog;
  void (*setup)();
  int fog_form;        // member taking over when fog is enabled, -1 none
  bool normal_colour;  // _qv_normalcolor_, else _qv_basecolor_
  bool tip_first;      // normal display: the first endpoint is the normal tip
  bool times_r;        // half-width of the environment times the width factor
};

constexpr LineRow kRows[kMembers] = {
    {Family::kEdges, false, false, qvCnkSetWireEnvVu0, kWireFog, false, false, false},
    {Family::kEdges, true, false, qvCnkSetWireClipEnvVu0, kWireClipFog, false, false, false},
    {Family::kEdges, false, true, qvCnkSetWireFogEnvVu0, -1, false, false, false},
    {Family::kEdges, true, true, qvCnkSetWireClipFogEnvVu0, -1, false, false, false},
    {Family::kSecond, false, false, qvCnkSetWireEnvVu0, kWire2Fog, false, false, false},
    {Family::kSecond, true, false, qvCnkSetWireClipEnvVu0, kWire2ClipFog, false, false, false},
    {Family::kSecond, false, true, qvCnkSetWireFogEnvVu0, -1, false, false, false},
    {Family::kSecond, true, true, qvCnkSetWireClipFogEnvVu0, -1, false, false, false},
    {Family::kNormals, false, false, qvCnkSetWireExEnvVu0, kWireExFog, true, true, true},
    {Family::kNormals, true, false, qvCnkSetWireClipEnvVu0, kWireClipExFog, true, false, false},
    {Family::kNormals, false, true, qvCnkSetWireExFogEnvVu0, -1, true, true, true},
    {Family::kNormals, true, true, qvCnkSetWireClipFogEnvVu0, -1, true, false, false},
    {Family::kTriangles, false, false, qvCnkSetWireEnvVu0, kWireP3Fog, false, false, false},
    {Family::kTriangles, true, false, qvCnkSetWireClipEnvVu0, kWireP3ClipFog, false, false, false},
    {Family::kTriangles, false, true, qvCnkSetWireFogEnvVu0, -1, false, false, false},
    {Family::kTriangles, true, true, qvCnkSetWireClipFogEnvVu0, -1, false, false, false},
};

constexpr u32 kMaxSegments = 101;
constexpr u64 kRegsRgbaq = 0x1;

// Packet state of one member: count of quadwords after the DMA tag, write position, last tag.
struct PacketState {
  u32 total;
  u128* pos;
  u128* last;
};
PacketState g_state[kMembers];

void Open(int m, unsigned int* addr) {
  const LineRow& row = kRows[m];
  PacketState& s = g_state[m];
  u128* q = reinterpret_cast<u128*>(addr);
  s.total = 2;
  q[0] = u128{};
  q[1] = cnk::WriteGifTag(1, false, row.fog ? wire::kPrimFog : wire::kPrimPlain, 1, kRegsRgbaq);
  const u32 c = row.normal_colour ? _qv_normalcolor_ : _qv_basecolor_;
  const u32 rgbaq[4] = {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, (c >> 24) >> 1};
  std::memcpy(&q[2], rgbaq, sizeof rgbaq);
  s.pos = q + 3;
}

void Close(int m, unsigned int* addr) {
  PacketState& s = g_state[m];
  if (s.total < 3) return;
  cnk::EndTag(addr, s.total);
  s.last->lo |= u64{1} << 15;
  qvSendDisplayList(addr, 0);
}

bool Outside(f32 x, f32 y) { return !(std::fabs(x) <= g_env.clipxy) || !(std::fabs(y) <= g_env.clipxy); }

// Cuts the endpoint behind the near plane to depth 1 and projects both again; false when both
// lie behind.
bool NearCut(QVS_WIRE_POINT& a, QVS_WIRE_POINT& b) {
  const bool ab = a.w < g_env.near_clip, bb = b.w < g_env.near_clip;
  if (ab && bb) return false;
  if (!ab && !bb) return true;
  f32 ax = (a.sx - g_env.cx) * g_env.ooxad * a.w, ay = (a.sy - g_env.cy) * g_env.ooyad * a.w;
  f32 bx = (b.sx - g_env.cx) * g_env.ooxad * b.w, by = (b.sy - g_env.cy) * g_env.ooyad * b.w;
  if (ab) {
    const f32 t = cnk::Vu0Div(g_env.near_clip - a.w, b.w - a.w);
    ax += t * (bx - ax);
    ay += t * (by - ay);
    a.q = g_env.near_read * g_env.near_clip;
  } else {
    const f32 t = cnk::Vu0Div(g_env.near_clip - b.w, a.w - b.w);
    bx += t * (ax - bx);
    by += t * (ay - by);
    b.q = g_env.near_read * g_env.near_clip;
  }
  a.sx = wire::Fin(ax * a.q * g_env.xad) + g_env.cx;
  a.sy = wire::Fin(ay * a.q * g_env.yad) + g_env.cy;
  b.sx = wire::Fin(bx * b.q * g_env.xad) + g_env.cx;
  b.sy = wire::Fin(by * b.q * g_env.yad) + g_env.cy;
  return true;
}

// Writes the segment from a to b, or nothing when it is dropped.
void Segment(int m, QVS_WIRE_POINT a, QVS_WIRE_POINT b) {
  const LineRow& row = kRows[m];
  PacketState& s = g_state[m];
  if (row.clip) {
    if (!NearCut(a, b)) return;
  } else if (Outside(a.sx, a.sy) || Outside(b.sx, b.sy)) {
    return;
  }
  const f32 w = row.times_r ? g_env.r : 1.0f;
  const f32 dx = b.sx - a.sx, dy = b.sy - a.sy;
  const f32 len = std::sqrt(dx * dx + dy * dy);
  f32 nx = 0.0f, ny = 0.0f;
  if (len > 0.0f) {
    nx = dy * g_env.hy * w / len;
    ny = -(dx * g_env.hx * w / len);
  }
  const QVS_WIRE_POINT* ends[4] = {&a, &b, &a, &b};
  const f32 sgn[4] = {1.0f, 1.0f, -1.0f, -1.0f};
  f32 cx[4], cy[4];
  for (int k = 0; k < 4; ++k) {
    cx[k] = ends[k]->sx + sgn[k] * nx;
    cy[k] = ends[k]->sy + sgn[k] * ny;
    if (row.clip && Outside(cx[k], cy[k])) return;
  }
  s.last = s.pos;
  *s.pos++ = g_env.seg_tag;
  const u32 f = row.fog ? u32(cnk::Ftoi4(cnk::Clamp(g_env.fa + g_env.fb * a.q, 0.0f, g_env.fog_max))) : 0;
  for (int k = 0; k < 4; ++k) {
    const f32 z = ends[k]->q * g_env.zmult + g_env.zbias;
    const u32 xyz[4] = {u32(cnk::Ftoi4(cx[k] + g_env.offx)), u32(cnk::Ftoi4(cy[k] + g_env.offy)),
                        u32(row.fog ? cnk::Ftoi4(z) : cnk::Ftoi(z)), row.fog ? f : cnk::Bits(g_env.adc)};
    std::memcpy(s.pos++, xyz, sizeof xyz);
  }
  s.total += 5;
}

const QVS_WIRE_POINT* Point(const f32* buf, s16 index, u32 entry_points, u32 which) {
  if (index < 0 || u32(index) >= cnk::VbufEntries(16 * entry_points)) return nullptr;
  return reinterpret_cast<const QVS_WIRE_POINT*>(buf) + u32(index) * entry_points + which;
}

void Join(int m, const f32* buf, s16 ia, u32 wa, s16 ib, u32 wb, u32 entry_points) {
  const QVS_WIRE_POINT* a = Point(buf, ia, entry_points, wa);
  const QVS_WIRE_POINT* b = Point(buf, ib, entry_points, wb);
  if (a != nullptr && b != nullptr) Segment(m, *a, *b);
}

// Appends the segments of the strip at p (entry_words halfwords per vertex, uoff user halfwords
// from the third vertex on); returns the next strip, or null when the strip runs past the chunk.
short* AppendStrip(int m, short* p, const f32* buf, u32 entry_words, u32 uoff) {
  const LineRow& row = kRows[m];
  cnk::StripCursor cur(p, _qv_cnk_strip_end_, 1 | (uoff << 14), entry_words, 0);
  cnk::Strip st;
  if (!cur.Next(st)) return nullptr;
  const u32 n = st.count;
  if (row.family == Family::kNormals) {
    const u32 tip = row.tip_first ? 0 : 1;
    for (u32 i = 0; i < std::min(n, kMaxSegments); ++i) {
      const s16 v = *cur.Entry(st.entries, i);
      Join(m, buf, v, 1 - tip, v, tip, 2);
    }
  } else {
    const u32 gap = row.family == Family::kSecond ? 2 : 1;
    const u32 pairs = n > gap ? std::min(n - gap, kMaxSegments) : 0;
    for (u32 i = 0; i < pairs; ++i) Join(m, buf, *cur.Entry(st.entries, i), 0, *cur.Entry(st.entries, i + gap), 0, 1);
  }
  return const_cast<short*>(cur.Position());
}

// Appends the two edges (first to second, second to third vertex) of the triangle at p.
short* AppendTriangle(int m, short* p, const f32* buf) {
  Join(m, buf, p[0], 0, p[1], 0, 1);
  Join(m, buf, p[1], 0, p[2], 0, 1);
  return p + 3;
}

unsigned int* Half(u32 left) {
  return reinterpret_cast<unsigned int*>(static_cast<u8*>(ee::Scratchpad()) + ((left & 1) ? cnk::kHalfBytes : 0));
}

float* StripEntry(int m, short* plist, float* vbuf, unsigned int j, float* SQ, int Skip) {
  const LineRow& row = kRows[m];
  if (row.fog_form >= 0 && qvIsFogEnable()) return StripEntry(row.fog_form, plist, vbuf, j, SQ, Skip);
  row.setup();
  const u32 entry_words = 1 + u32(std::max(Skip, 0)) / 2;
  short* p = plist;
  for (u32 left = j & 0x3FFF; left > 0 && p != nullptr; --left) {
    unsigned int* half = Half(left);
    Open(m, half);
    p = AppendStrip(m, p, vbuf, entry_words, (j >> 14) & 3);
    qvWaitDisplayList(0);
    Close(m, half);
  }
  qvWaitDisplayList(0);
  return SQ;
}

float* TriangleEntry(int m, short* plist, float* vbuf, unsigned int j, float* SQ) {
  const LineRow& row = kRows[m];
  qvCnkSetWireEnvVu0();
  if (row.fog_form >= 0 && qvIsFogEnable()) return TriangleEntry(row.fog_form, plist, vbuf, j, SQ);
  row.setup();
  short* p = plist;
  const s16* end = _qv_cnk_strip_end_;
  for (u32 left = j & 0xFFFF; left > 0; --left) {
    if (end != nullptr && end - p < 3) break;
    unsigned int* half = Half(left);
    Open(m, half);
    p = AppendTriangle(m, p, vbuf);
    qvWaitDisplayList(0);
    Close(m, half);
  }
  qvWaitDisplayList(0);
  return SQ;
}

}  // namespace

#define WIRE_STRIP(M, Entry, Init, StripFn, Trans)                                                               \
  float* Entry(short* plist, float* vbuf, unsigned int j, float* SQ, int Skip) {                             \
    return StripEntry(M, plist, vbuf, j, SQ, Skip);                                                           \
  }                                                                                                           \
  void Init(unsigned int* addr) { Open(M, addr); }                                                            \
  short* StripFn(short* p, float* buf, int Skip) { return AppendStrip(M, p, buf, 1 + u32(std::max(Skip, 0)), 0); } \
  void Trans(unsigned int* addr) { Close(M, addr); }
#define WIRE_TRI(M, Entry, Init, StripFn, Trans)                                                                         \
  float* Entry(short* plist, float* vbuf, unsigned int j, float* SQ) { return TriangleEntry(M, plist, vbuf, j, SQ); } \
  void Init(unsigned int* addr) { Open(M, addr); }                                                                    \
  short* StripFn(short* p, float* buf) { return AppendTriangle(M, p, buf); }                                          \
  void Trans(unsigned int* addr) { Close(M, addr); }

WIRE_STRIP(kWire, qvCnkWire, qvCnkWireGiftagInit, qvCnkWireVu0, qvCnkWireDataTrans)
WIRE_STRIP(kWireClip, qvCnkWireClip, qvCnkWireClipGiftagInit, qvCnkWireClipVu0, qvCnkWireClipDataTrans)
WIRE_STRIP(kWireFog, qvCnkWireFog, qvCnkWireFogGiftagInit, qvCnkWireFogVu0, qvCnkWireFogDataTrans)
WIRE_STRIP(kWireClipFog, qvCnkWireClipFog, qvCnkWireClipFogGiftagInit, qvCnkWireClipFogVu0, qvCnkWireClipFogDataTrans)
WIRE_STRIP(kWire2, qvCnkWire2, qvCnkWire2GiftagInit, qvCnkWire2Vu0, qvCnkWire2DataTrans)
WIRE_STRIP(kWireClip2, qvCnkWireClip2, qvCnkWireClip2GiftagInit, qvCnkWireClip2Vu0, qvCnkWireClip2DataTrans)
WIRE_STRIP(kWire2Fog, qvCnkWire2Fog, qvCnkWire2FogGiftagInit, qvCnkWire2FogVu0, qvCnkWire2FogDataTrans)
WIRE_STRIP(kWire2ClipFog, qvCnkWire2ClipFog, qvCnkWire2ClipGiftagInit, qvCnkWire2ClipFogVu0, qvCnkWire2ClipDataTrans)
WIRE_STRIP(kWireEx, qvCnkWireEx, qvCnkWireExGiftagInit, qvCnkWireExVu0, qvCnkWireExDataTrans)
WIRE_STRIP(kWireClipEx, qvCnkWireClipEx, qvCnkWireClipExGiftagInit, qvCnkWireExClipVu0, qvCnkWireClipExDataTrans)
WIRE_STRIP(kWireExFog, qvCnkWireExFog, qvCnkWireExFogGiftagInit, qvCnkSetWireExFogVu0, qvCnkWireExFogDataTrans)
WIRE_STRIP(kWireClipExFog, qvCnkWireClipExFog, qvCnkWireClipExFogGiftagInit, qvCnkWireExClipFogVu0,
           qvCnkWireClipExFogDataTrans)
WIRE_TRI(kWireP3, qvCnkWireP3, qvCnkWireP3GiftagInit, qvCnkWireP3Vu0, qvCnkWireP3DataTrans)
WIRE_TRI(kWireP3Clip, qvCnkWireP3Clip, qvCnkWireP3ClipGiftagInit, qvCnkWireP3ClipVu0, qvCnkWireP3ClipDataTrans)
WIRE_TRI(kWireP3Fog, qvCnkWireP3Fog, qvCnkWireP3FogGiftagInit, qvCnkWireP3FogVu0, qvCnkWireP3FogDataTrans)
WIRE_TRI(kWireP3ClipFog, qvCnkWireP3ClipFog, qvCnkWireP3ClipFogGiftagInit, qvCnkWireP3ClipFogVu0,
         qvCnkWireP3ClipFogDataTrans)
