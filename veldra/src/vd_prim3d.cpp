// 3D primitives: the recorders, which convert the caller's vertices at once (into the draw work
// for the graphics library's kinds, into a renderer packet for the renderer's) and record one
// entry; the kind-to-converter and kind-to-drawer tables with the entry draw function; the
// drawers of both back ends; wire spheres, single lines and arrows.
#include <cstring>

#include "gravenor/gv_prim.h"
#include "gravenor/gv_texture.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_heap.h"
#include "quova/qvMatrix.h"
#include "quova/qv_graphics_ex.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_env.h"
#include "veldra/vd_primitive.h"

namespace {

// ---- converters ----

void* EntryWork(unsigned size) {
  VdEnv* env = VdEnvGet();
  // Without an environment this gives null just as a failed allocation does, so callers have one
  // failure to test. Nothing in these functions frees the memory; it belongs to the environment.
  return env ? env->_getEntryWork(size) : nullptr;
}

}  // namespace

// Copies the points into entry work, so the caller's array need not survive until the entry is
// drawn. On failure *point is not written. Corner and transparency have no place in this layout
// and are ignored.
int _VdConvertVertexPoint_Quova(void** point, const void* vertices, int count, int, int) {
  auto* out = static_cast<QVS_POINT3*>(EntryWork(static_cast<unsigned>(count) * sizeof(QVS_POINT3)));
  if (!out) return 0;
  const auto* in = static_cast<const KdPoint*>(vertices);
  for (int i = 0; i < count; ++i) out[i] = {in[i].x, in[i].y, in[i].z};
  *point = out;
  return 1;
}

namespace {

// The graphics library's vertex records: position (and texture coordinates) with an ARGB word.
struct PolygonRecord {
  f32 x, y, z;
  u32 argb;
};
struct TextureRecord {
  f32 x, y, z, u, v;
  u32 argb;
};
// The drawers and the work size both rely on records without padding: three floats and a word make
// 16 bytes, five floats and a word make 24.
static_assert(sizeof(PolygonRecord) == 16 && sizeof(TextureRecord) == 24);

// Shared body of the two coloured converters. The callers name In and Out explicitly because the
// types cannot be deduced from a lambda; only then does it convert to the plain function pointer.
template <typename In, typename Out>
int ConvertQuova(void** point, const void* vertices, int count, void (*copy)(Out&, const In&)) {
  auto* out = static_cast<Out*>(EntryWork(static_cast<unsigned>(count) * sizeof(Out)));
  if (!out) return 0;
  const auto* in = static_cast<const In*>(vertices);
  for (int i = 0; i < count; ++i) copy(out[i], in[i]);
  *point = out;
  return 1;
}

// A renderer packet of the given type from the vertices; the handle is the converted data.
template <typename Append>
int ConvertGravenor(void** point, GvpDrawType type, int transparency, Append append) {
  // Vertices may only be appended between start and end, and the handle is published after the
  // end, so *point never refers to an open packet. If the start fails, append is not run.
  GvpDrawHandle* h = GvpStartDraw(type, transparency);
  if (!h) return 0;
  append(h);
  GvpEndDraw(h);
  *point = h;
  return 1;
}

}  // namespace

// Each vertex's colour object is flattened to an ARGB word here, which the outline drawers later
// pass straight to the line calls.
int _VdConvertVertexPolygon_Quova(void** point, const void* vertices, int count, int, int) {
  return ConvertQuova<VdPolygonVertex, PolygonRecord>(point, vertices, count, [](PolygonRecord& o, const VdPolygonVertex& v) {
    o = {v.x, v.y, v.z, v.col.GetARGB()};
  });
}

int _VdConvertVertexTexture_Quova(void** point, const void* vertices, int count, int, int) {
  return ConvertQuova<VdTextureVertex, TextureRecord>(point, vertices, count, [](TextureRecord& o, const VdTextureVertex& v) {
    o = {v.x, v.y, v.z, v.u, v.v, v.col.GetARGB()};
  });
}

// Transparency is fixed into the packet at this point; the renderer drawers do not read the
// payload's copy. Strip recorders pass the full count as corner, making the whole array one strip.
int _VdConvertVertexPolygon_Gravenor(void** point, const void* vertices, int count, int corner, int transparency) {
  return ConvertGravenor(point, GVP_PRIM_TYPE_POLYGON3D, transparency, [&](GvpDrawHandle* h) {
    GvpSetVdPolygonVertex(h, static_cast<const VdPolygonVertex*>(vertices), count, corner);
  });
}

int _VdConvertVertexTexture_Gravenor(void** point, const void* vertices, int count, int corner, int transparency) {
  return ConvertGravenor(point, GVP_PRIM_TYPE_TEXTURE3D, transparency, [&](GvpDrawHandle* h) {
    GvpSetVdTextureVertex(h, static_cast<const VdTextureVertex*>(vertices), count, corner);
  });
}

// Particles stand alone, so the corner count is not used.
int _VdConvertVertexParticle_Gravenor(void** point, const void* vertices, int count, int, int transparency) {
  return ConvertGravenor(point, GVP_PRIM_TYPE_PARTICLE, transparency, [&](GvpDrawHandle* h) {
    GvpSetVdParticleVertex(h, static_cast<const VdParticleVertex*>(vertices), count);
  });
}

// ---- drawers ----

namespace {

f32* CameraMatrix(_vdEnvEntry* entry) { return entry->_vd_matrix[1]; }

void SetQuovaMatrix(_vdEnvEntry* entry) { qvSetMatrix(nullptr, CameraMatrix(entry)); }

// One batch of thick lines: the graphics library's start, strips of `points`, end.
void LineBatch(f32 size, u32 colour, int trans, QVS_POINT3* points, int count) {
  // Size, colour and transparency are given once at the start, so everything in one batch shares
  // them.
  qvDrawLineExStart(size, colour, trans);
  qvDrawLine3DExSetStrip(points, count);
  qvDrawLineExEnd();
}

// Each consecutive vertex pair of `count` records as a two-point strip in the first vertex's colour.
template <typename Record>
void EdgePairs(const Record* r, int count, f32 size, int trans) {
  for (int i = 0; i + 1 < count; ++i) {
    QVS_POINT3 pair[2] = {{r[i].x, r[i].y, r[i].z}, {r[i + 1].x, r[i + 1].y, r[i + 1].z}};
    LineBatch(size, r[i].argb, trans, pair, 2);
  }
}

// Outlines of a list: every polygon's open chain of corner - 1 edges.
template <typename Record>
int OutlineList(_vdEnvEntry* entry, _vdEnvEntryPrimitive* prim, f32 size) {
  SetQuovaMatrix(entry);
  const auto* r = static_cast<const Record*>(prim->_vd_point);
  const int corner = prim->_vd_point_corner;
  // Guards the division below. The outline recorder does not check the corner, so zero can get
  // this far; it counts as drawn with no output.
  if (corner <= 0) return 1;
  // Rounds down, so leftover vertices are ignored: 10 vertices with corner 4 give two polygons and
  // the last two are unused. For a closed outline the caller must repeat the first vertex as the
  // last corner.
  const int polygons = static_cast<int>(prim->_vd_point_count) / corner;
  for (int p = 0; p < polygons; ++p) EdgePairs(r + p * corner, corner, size, prim->_vd_transparency);
  return 1;
}

// Treats all the records as one chain, so six vertices give five edges and the corner value plays
// no part.
template <typename Record>
int OutlineStrip(_vdEnvEntry* entry, _vdEnvEntryPrimitive* prim, f32 size) {
  SetQuovaMatrix(entry);
  EdgePairs(static_cast<const Record*>(prim->_vd_point), static_cast<int>(prim->_vd_point_count), size,
            prim->_vd_transparency);
  return 1;
}

// The payload's data must be a packet handle here, which holds only for kinds whose table row has
// a renderer converter.
void RendererDraw(_vdEnvEntry* entry, _vdEnvEntryPrimitive* prim) {
  GvpDraw(static_cast<GvpDrawHandle*>(prim->_vd_point), reinterpret_cast<const GvMatrix*>(CameraMatrix(entry)));
}

}  // namespace

int _VdDrawLineList_Quova(_vdEnvEntry* entry, _vdEnvEntryPrimitive* prim, VdEnv*, f32 size, u32 colour) {
  SetQuovaMatrix(entry);
  auto* points = static_cast<QVS_POINT3*>(prim->_vd_point);
  const int count = static_cast<int>(prim->_vd_point_count);
  const int corner = prim->_vd_point_corner;
  qvDrawLineExStart(size, colour, prim->_vd_transparency);
  // Two corners mean independent segments, which go to the library in one call. Any other positive
  // corner is cut into strips of that length, which is how the sphere's rings and meridians are
  // drawn.
  if (corner == 2) {
    qvDrawLine3DExSetList(points, count);
  } else if (corner > 0) {
    for (int s = 0; s < count / corner; ++s) qvDrawLine3DExSetStrip(points + s * corner, corner);
  }
  qvDrawLineExEnd();
  return 1;
}

int _VdDrawLineStrip_Quova(_vdEnvEntry* entry, _vdEnvEntryPrimitive* prim, VdEnv*, f32 size, u32 colour) {
  SetQuovaMatrix(entry);
  LineBatch(size, colour, prim->_vd_transparency, static_cast<QVS_POINT3*>(prim->_vd_point),
            static_cast<int>(prim->_vd_point_count));
  return 1;
}

// The library call takes no transparency, and the point particle recorder stores 0 for it.
int _VdDrawParticle_Quova(_vdEnvEntry* entry, _vdEnvEntryPrimitive* prim, VdEnv*, f32 size, u32 colour) {
  SetQuovaMatrix(entry);
  qvPtclPolygonStart(colour);
  qvPtclDrawPolygon(static_cast<QVS_POINT3*>(prim->_vd_point), static_cast<int>(prim->_vd_point_count), size);
  qvPtclPolygonEnd();
  return 1;
}

// The attribute's colour is ignored because the records carry their own; only the line size comes
// from the attribute.
int _VdDrawLinePolygonList_Quova(_vdEnvEntry* entry, _vdEnvEntryPrimitive* prim, VdEnv*, f32 size, u32) {
  return OutlineList<PolygonRecord>(entry, prim, size);
}
int _VdDrawLineTextureList_Quova(_vdEnvEntry* entry, _vdEnvEntryPrimitive* prim, VdEnv*, f32 size, u32) {
  return OutlineList<TextureRecord>(entry, prim, size);
}
int _VdDrawLinePolygonStrip_Quova(_vdEnvEntry* entry, _vdEnvEntryPrimitive* prim, VdEnv*, f32 size, u32) {
  return OutlineStrip<PolygonRecord>(entry, prim, size);
}
int _VdDrawLineTextureStrip_Quova(_vdEnvEntry* entry, _vdEnvEntryPrimitive* prim, VdEnv*, f32 size, u32) {
  return OutlineStrip<TextureRecord>(entry, prim, size);
}

int _VdDrawPolygon_Gravenor(_vdEnvEntry* entry, _vdEnvEntryPrimitive* prim, VdEnv*, f32, u32) {
  // Set even when null: untextured polygons are recorded with a null unit, which replaces whatever
  // unit an earlier draw left set.
  GvTextureUnitSet(prim->_vd_texture_unit);
  RendererDraw(entry, prim);
  return 1;
}

// The unit travels in the payload, so the textured draw needs no code of its own.
int _VdDrawTexture_Gravenor(_vdEnvEntry* entry, _vdEnvEntryPrimitive* prim, VdEnv* env, f32 size, u32 colour) {
  return _VdDrawPolygon_Gravenor(entry, prim, env, size, colour);
}

int _VdDrawParticleSprite_Gravenor(_vdEnvEntry* entry, _vdEnvEntryPrimitive* prim, VdEnv*, f32, u32) {
  GvTextureSetPrimitive(prim->_vd_texture_set);
  RendererDraw(entry, prim);
  return 1;
}

// ---- the kind tables and the entry draw function ----

namespace {

// A pair belongs together: the drawer casts the data to exactly the layout its converter wrote, so
// changing one side alone makes it read the wrong records.
struct KindRow {
  _vdConvertFunc convert;
  _vdPrimitiveDrawFunc draw;
};
// Indexed directly by kind, so the rows must stay in the order of the kind values. A row left out
// at the end would be filled with null functions instead of failing to compile.
constexpr KindRow kKinds[VD_PRIMITIVE_KINDS] = {
    {_VdConvertVertexPoint_Quova, _VdDrawLineList_Quova},                  // LINE_LIST
    {_VdConvertVertexPoint_Quova, _VdDrawLineStrip_Quova},                 // LINE_STRIP
    {_VdConvertVertexPolygon_Gravenor, _VdDrawPolygon_Gravenor},           // POLYGON_LIST
    {_VdConvertVertexPolygon_Gravenor, _VdDrawPolygon_Gravenor},           // POLYGON_STRIP
    {_VdConvertVertexTexture_Gravenor, _VdDrawTexture_Gravenor},           // TEXTURE_LIST
    {_VdConvertVertexTexture_Gravenor, _VdDrawTexture_Gravenor},           // TEXTURE_STRIP
    {_VdConvertVertexPoint_Quova, _VdDrawParticle_Quova},                  // PARTICLE
    {_VdConvertVertexParticle_Gravenor, _VdDrawParticleSprite_Gravenor},   // PARTICLE_SPRITE
    {_VdConvertVertexPolygon_Quova, _VdDrawLinePolygonList_Quova},         // LINE_POLYGON_LIST
    {_VdConvertVertexPolygon_Quova, _VdDrawLinePolygonStrip_Quova},        // LINE_POLYGON_STRIP
    {_VdConvertVertexTexture_Quova, _VdDrawLineTextureList_Quova},         // LINE_TEXTURE_LIST
    {_VdConvertVertexTexture_Quova, _VdDrawLineTextureStrip_Quova},        // LINE_TEXTURE_STRIP
};

// The table row of a kind (a converted kind uses its base kind's), or -1 for an unknown kind.
int _VdRealDrawPrimitiveGetFunctionId(int kind) {
  if (kind >= 0 && kind < VD_PRIMITIVE_KINDS) return kind;
  // Converted kinds follow the marker in the same order as the base kinds: marker + 1 maps to row
  // 0 and marker + 2 to row 1. The marker itself is not a kind and falls through to the error.
  if (kind > VD3D_PRIMITIVE3D_TYPE_ALREADY_CONVERTED && kind <= VD3D_PRIMITIVE3D_TYPE_LINE_TEXTURE_STRIP_CONVERTED)
    return kind - VD3D_PRIMITIVE3D_TYPE_ALREADY_CONVERTED - 1;
  KdErrorPrint("_VdRealDrawPrimitiveGetFunctionId() Error : unknown prim type %d\n", kind);
  return -1;
}

}  // namespace

// On an unknown kind *converted is left as the caller set it.
int _VdConvertVertex(void** converted, const void* data, int count, int corner, int transparency, int kind) {
  const int id = _VdRealDrawPrimitiveGetFunctionId(kind);
  if (id < 0) return 0;
  return kKinds[id].convert(converted, data, count, corner, transparency);
}

int _VdRealDrawPrimitive(_vdEnvEntry* entry, VdEnv* env) {
  auto* prim = static_cast<_vdEnvEntryPrimitive*>(entry->_vd_entry_work->_vd_data);
  if (!prim) return 0;
  // The attribute is applied before the drawer runs. Size and colour are read from the recorded
  // attribute too, not from the one current at draw time.
  env->_setupAttributePrimitive(prim->_vd_attribute);
  const f32 size = prim->_vd_attribute->_vd_prim_size;
  const u32 colour = prim->_vd_attribute->_vd_prim_color.GetARGB();
  // An unknown kind has data of no known layout: it is reported and nothing is drawn.
  const int id = _VdRealDrawPrimitiveGetFunctionId(prim->_vd_primitive_type);
  if (id < 0) return 0;
  return kKinds[id].draw(entry, prim, env, size, colour);
}

// ---- recorders ----

namespace {

struct Limits {
  int min_count;
  int min_corner;  // 0: the corner is not checked
};

// Validates, converts, then fills one draw entry. The texture is untyped because textured polygons
// pass a texture unit and sprites pass a texture set. A return of 0 means no entry was recorded.
int Record(int kind, const void* data, int count, int corner, int transparency, Limits lim, void* texture,
           int payload_transparency) {
  VdEnv* env = VdEnvGet();
  if (!env || !data || count < lim.min_count || (lim.min_corner && corner < lim.min_corner)) return 0;
  // Converted kinds keep this pointer as it is, with no copy, so their points must stay valid
  // until the entry has been drawn. Other kinds have it replaced by the converter's result.
  void* converted = const_cast<void*>(data);
  if (kind < VD3D_PRIMITIVE3D_TYPE_ALREADY_CONVERTED &&
      !_VdConvertVertex(&converted, data, count, corner, transparency, kind))
    return 0;
  auto* prim = static_cast<_vdEnvEntryPrimitive*>(env->_getEntryWork(sizeof(_vdEnvEntryPrimitive)));
  if (!prim) return 0;
  // The entry is taken last, after everything else that can fail. Once it exists it is filled in
  // completely, so no entry is left without its function and data.
  _vdEnvEntry* entry = env->_getEntryEx(VD_ENTRY_TYPE_DRAW);
  if (!entry) return 0;
  prim->_vd_attribute = env->_useAttribute();
  prim->_vd_primitive_type = static_cast<_vdPrimitiveType>(kind);
  prim->_vd_point = converted;
  prim->_vd_point_corner = corner;
  prim->_vd_point_count = static_cast<u32>(count);
  prim->_vd_texture_unit = static_cast<_vdTextureUnit*>(texture);
  // Separate from the value given to the converter, so that a recorder can store something else;
  // the point particles store 0.
  prim->_vd_transparency = payload_transparency;
  entry->_vd_entry_work->_vd_func = _VdRealDrawPrimitive;
  entry->_vd_entry_work->_vd_data = prim;
  return 1;
}

constexpr Limits kAny = {1, 0};

// Null without an environment is harmless here, as Record then refuses the draw itself.
_vdTextureUnit* CurrentUnit() { return VdEnvGet() ? VdEnvGet()->GetTextureUnit() : nullptr; }
VdTexture* CurrentSet() { return VdEnvGet() ? VdEnvGet()->GetTexture() : nullptr; }

}  // namespace

int VdLine3DDrawStrip(const KdPoint* points, int count, int t) {
  return Record(VD3D_PRIMITIVE3D_TYPE_LINE_STRIP, points, count, count, t, kAny, nullptr, t);
}

// Draws outlines, not filled polygons, with corner vertices to each polygon. The corner is not
// validated here; the drawer skips values below one.
int VdLine3DDrawList(const VdPolygonVertex* v, int count, int corner, int t) {
  return Record(VD3D_PRIMITIVE3D_TYPE_LINE_POLYGON_LIST, v, count, corner, t, kAny, nullptr, t);
}

int VdPolygon3DDrawList(const VdPolygonVertex* v, int count, int corner, int t) {
  // At least three vertices and three corners are needed. The count is not required to be a
  // multiple of the corner.
  return Record(VD3D_PRIMITIVE3D_TYPE_POLYGON_LIST, v, count, corner, t, {3, 3}, nullptr, t);
}

int VdPolygon3DDrawStrip(const VdPolygonVertex* v, int count, int t) {
  return Record(VD3D_PRIMITIVE3D_TYPE_POLYGON_STRIP, v, count, count, t, {3, 0}, nullptr, t);
}

int VdPolygon3DDrawStrip(const VdTextureVertex* v, int count, int t) {
  // The unit is looked up now, at recording, so a later change of the current texture does not
  // affect this strip.
  return Record(VD3D_PRIMITIVE3D_TYPE_TEXTURE_STRIP, v, count, count, t, {3, 0}, CurrentUnit(), t);
}

int VdParticle3DDraw(const KdPoint* points, int count, int t) {
  return Record(VD3D_PRIMITIVE3D_TYPE_PARTICLE, points, count, 1, t, kAny, nullptr, 0);
}

int VdParticle3DDraw(const VdParticleVertex* v, int count, int t) {
  return Record(VD3D_PRIMITIVE3D_TYPE_PARTICLE_SPRITE, v, count, 1, t, kAny, CurrentSet(), t);
}

// The points are used in place. The callers in this code pass entry work, which the environment
// owns.
int _VdLine3DDrawListConverted(const QVS_POINT3* points, int count, int corner, int t) {
  return Record(VD3D_PRIMITIVE3D_TYPE_LINE_LIST_CONVERTED, points, count, corner, t, kAny, nullptr, t);
}

int _VdLine3DDrawStripConverted(const QVS_POINT3* points, int count, int t) {
  return Record(VD3D_PRIMITIVE3D_TYPE_LINE_STRIP_CONVERTED, points, count, count, t, kAny, nullptr, t);
}

int VdLine3DDraw(const KdPoint* p0, const KdPoint* p1, int t) {
  // The two points go into entry work already in the library's layout, which lets them take the
  // converted path without a second copy. Both pointers must be non-null.
  auto* points = static_cast<QVS_POINT3*>(EntryWork(2 * sizeof(QVS_POINT3)));
  if (!points) return 0;
  points[0] = {p0->x, p0->y, p0->z};
  points[1] = {p1->x, p1->y, p1->z};
  return _VdLine3DDrawStripConverted(points, 2, t);
}

// ---- wire spheres ----

namespace {

// Sine and cosine of an angle (65536 = one turn) from the quarter table, without interpolation.
void TableSinCos(s32 angle, f32* s, f32* c) {
  // Wraps any angle into one turn, negative ones included: -16384 becomes 49152, the start of the
  // last quarter.
  const u32 a = static_cast<u32>(angle) & 0xFFFF;
  // A quarter is 16384 units in steps of 16, so i runs from 0 to 1023 and the mirrored index
  // reaches 1024; the table needs 1025 entries. Angle 20480 is 4096 into the second quarter: i is
  // 256, the sine is entry 768 and the cosine is minus entry 256.
  const u32 i = (a % 16384) / 16;
  const f32 t = qvSinCosTbl[i], u = qvSinCosTbl[1024 - i];
  switch (a / 16384) {
    case 0: *s = t, *c = u; break;
    case 1: *s = u, *c = -t; break;
    case 2: *s = -t, *c = -u; break;
    default: *s = -u, *c = t; break;
  }
}

}  // namespace

// Draws rows start to end - 1 of the div_l + 1 rows from pole to pole, as latitude rings and
// meridian lines, with add_z shifting the centre along z. The range must lie within 0 to div_l +
// 1.
int _VdLine3DDrawSphereSub(const VdSphereData* d, int t, int start, int end, f32 add_z) {
  VdEnv* env = VdEnvGet();
  if (!env || !d || d->div_l < 1 || d->div_s < 1) return 0;
  if (d->rad.x == 0.0f || d->rad.y == 0.0f || d->rad.z == 0.0f) return 0;
  // Changes the current colour and does not put it back, even when a later check returns 0;
  // VdLine3DDrawSphere saves and restores it around the call.
  env->SetPrimitiveColor(d->col);
  const int div_l = d->div_l, div_s = d->div_s;
  const int n = end - start;
  // Poles have no ring, so they are taken off the row count. A full sphere with div_l 8 has start
  // 0 and end 9: n is 9 and interior is 7.
  const int interior = n - (start == 0 ? 1 : 0) - (end == div_l + 1 ? 1 : 0);
  if (n < 1) return 0;
  // One line of n points for each of the div_s + 1 meridians. With div_s 7 and n 9 that is 72
  // points.
  auto* meridians = static_cast<QVS_POINT3*>(EntryWork(static_cast<unsigned>((div_s + 1) * n) * sizeof(QVS_POINT3)));
  if (!meridians) return 0;
  QVS_POINT3* rings = nullptr;
  if (interior > 0) {
    // Each ring needs one point more than there are meridians, to repeat its first point at the
    // end.
    rings = static_cast<QVS_POINT3*>(EntryWork(static_cast<unsigned>((div_s + 2) * interior) * sizeof(QVS_POINT3)));
    if (!rings) return 0;
  }
  // Half a turn divided over the bands: div_l 8 gives 4096. The division truncates, so the far
  // pole is not computed from this step but set exactly in the loop.
  const s32 band_step = 32768 / div_l;
  const s32 segment_step = 65536 / (div_s + 1);
  int ring = 0;
  for (int j = start; j < end; ++j) {
    const int row = j - start;
    // At a pole all the meridians meet in one point on the axis, so the same point is written to
    // each of them and no ring is started.
    if (j == 0 || j == div_l) {
      const f32 z = j == 0 ? add_z + d->rad.z : add_z - d->rad.z;
      for (int k = 0; k <= div_s; ++k) meridians[k * n + row] = {0.0f, 0.0f, z};
      continue;
    }
    f32 sa, ca;
    TableSinCos(j * band_step, &sa, &ca);
    QVS_POINT3* r = rings + ring * (div_s + 2);
    for (int k = 0; k <= div_s; ++k) {
      f32 sp, cp;
      TableSinCos(k * segment_step, &sp, &cp);
      const QVS_POINT3 p = {d->rad.x * sa * sp, d->rad.y * sa * cp, add_z + d->rad.z * ca};
      // Stored by meridian, not by row: point `row` of meridian k is at k * n + row, so each
      // meridian is contiguous and can be drawn as a strip of n.
      meridians[k * n + row] = p;
      r[k] = p;
    }
    // Closes the ring with a copy of its first point, which is exact even when the segment step
    // was truncated.
    r[div_s + 1] = r[0];
    ++ring;
  }
  int ok = 1;
  // The corner is the strip length, so one entry covers all the rings and another all the
  // meridians. If the rings fail the meridians are still tried, and the result is 0 if either
  // failed.
  if (ring > 0 && !_VdLine3DDrawListConverted(rings, (div_s + 2) * ring, div_s + 2, t)) ok = 0;
  if (!_VdLine3DDrawListConverted(meridians, (div_s + 1) * n, n, t)) ok = 0;
  return ok;
}

int VdLine3DDrawSphere(const VdSphereData* data, int t) {
  VdEnv* env = VdEnvGet();
  if (!env || !data) return 0;
  // A copy, not a reference, since the sphere call replaces the current colour. It is restored on
  // success and failure alike, and only if it really changed.
  const VdColor saved = env->GetAttribute()->_vd_prim_color;
  const int result = _VdLine3DDrawSphereSub(data, t, 0, data->div_l + 1, 0.0f);
  if (env->GetAttribute()->_vd_prim_color.GetARGB() != saved.GetARGB()) env->SetPrimitiveColor(saved);
  return result;
}

int VdLine3DDrawSphere(const KdVector* radii, int div_l, int div_s, int t) {
  VdEnv* env = VdEnvGet();
  if (!env || !radii) return 0;
  VdSphereData d;
  d.rad = *radii;
  // This overload has no colour argument, so the sphere takes the current one.
  d.col = env->GetAttribute()->_vd_prim_color;
  d.div_l = div_l;
  d.div_s = div_s;
  return VdLine3DDrawSphere(&d, t);
}

// ---- arrows ----

int VdLine3DDrawArrow(const KdPoint* p0, const KdPoint* p1, int t) {
  // The shaft is recorded first. If the head fails afterwards the result is 0, but the shaft's
  // entry remains.
  if (!VdLine3DDraw(p0, p1, t)) return 0;
  KdVector d;
  _VdPointToVector(&d, p1, p0);
  const f32 len = _VdVectorToLength(&d);
  KdRotation r;
  _VdVectorToRotation(&r, &d);
  auto* head = static_cast<VdPolygonVertex*>(EntryWork(10 * sizeof(VdPolygonVertex)));
  if (!head) return 0;
  // The environment needs no null test: the head's memory could only have come from one.
  const VdColor col = VdEnvGet()->GetAttribute()->_vd_prim_color;
  for (int k = 0; k < 4; ++k) {
    f32 s, c;
    TableSinCos(k * 16384, &s, &c);
    head[2 * k] = {0.0f, 0.0f, 0.0f, col};
    // The tip is the origin and the base corners lie behind it at quarter turns, scaled by the
    // shaft: length 10 gives a radius of 1.5 and a depth of 2.
    head[2 * k + 1] = {0.15f * len * s, 0.15f * len * c, -0.2f * len, col};
  }
  // Repeating the first pair closes the cone. Ten strip vertices make eight triangles: four
  // contain the tip twice and have no area, the other four are the sides.
  head[8] = head[0];
  head[9] = head[1];
  if (!VdMatrixPush()) return 0;
  VdMatrixTranslate(p1);
  VdMatrixRotate(&r);
  // Recorded while the head's matrix is on the stack. The result is kept so that the pop runs
  // whether or not recording succeeded.
  const int ok = VdPolygon3DDrawStrip(head, 10, t);
  VdMatrixPop();
  return ok;
}

int _VdPrim3dSystemInitialize() { return 1; }
int _VdPrim3dSystemTerminate() { return 1; }
