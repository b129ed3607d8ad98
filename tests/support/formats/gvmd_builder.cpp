// Renderer model images: VMDL/GVMD/POF0 byte writer.
#include "support/formats/gvmd_builder.h"

#include <cstring>
#include <utility>

namespace fixture {

namespace {

// Turns a model description into a pointer-linked image. Units gather quadwords, with floats kept
// as raw bit patterns, the packet functions frame each unit with transfer tags, and BuildVmdl lays
// the records out around them. Most pointer targets are written after the fields that name them,
// so those fields are reserved first and patched once the position is known. The same writer then
// yields the pointer list that follows the payload. The small unlit models at the end are
// ready-made input for this path.
u32 Bits(f32 f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  return v;
}

// These are OR-ed into a word that may already hold others, and all three share bit 0x8000.
constexpr u32 kNextBlock = 0x8800, kLastBlock = 0x9800, kEndStrip = 0xA000;

}  // namespace

u32 GvmdRecordQwords(u32 format, bool weighted) {
  // Must match what Vertices pushes: format 1 writes normal, position, colour and texture
  // quadwords, hence 4. A format outside 1 to 4 counts as 0 before the weight quadword is added.
  static constexpr u32 kPlain[5] = {0, 4, 3, 3, 2};
  return (format >= 1 && format <= 4 ? kPlain[format] : 0) + (weighted ? 1 : 0);
}

void GvmdUnit::MarkLast(u32 bits) {
  // The index is one-based, so 0 means that no block exists yet and there is nothing to mark.
  if (last_ != 0) q_[last_ - 1][3] |= bits;
}

GvmdUnit& GvmdUnit::Context(u32 id, Qword arg) { return Contexts({{id, arg}}); }

GvmdUnit& GvmdUnit::Contexts(const std::vector<std::pair<u32, Qword>>& pairs) {
  // A block learns that it has a successor only when the next one is begun; the final block is
  // left to Data().
  MarkLast(kNextBlock);
  // Taken before the push, so the one-based index names the header quadword about to be added.
  last_ = static_cast<u32>(q_.size()) + 1;
  vertex_last_ = false;
  Qword h = {0, 0, 0, 2};
  for (size_t i = 0; i < pairs.size() && i < 3; ++i) h[i] = pairs[i].first;
  q_.push_back(h);
  // Three argument quadwords are written whatever the number of pairs, so a context block is
  // always four quadwords long; pairs beyond the third are dropped.
  for (size_t i = 0; i < 3; ++i) q_.push_back(i < pairs.size() ? pairs[i].second : Qword{});
  return *this;
}

GvmdUnit& GvmdUnit::Vertices(u32 format, bool weighted, const std::vector<GvmdVertex>& strip,
                             bool integer_color_uv) {
  MarkLast(kNextBlock);
  vertex_last_ = true;
  const bool has_normal = format == 1 || format == 2;
  const bool has_color = format == 1 || format == 3;
  const u32 type = weighted ? 9 : 8;
  for (size_t i = 0; i < strip.size(); ++i) {
    const GvmdVertex& v = strip[i];
    // Points at the first quadword of the last vertex, before it is pushed, because that is where
    // the block marks go. An empty strip leaves the index on the block before.
    if (i + 1 == strip.size()) last_ = static_cast<u32>(q_.size()) + 1;
    // A final plain vertex without flags gets 0xA008; if its block also ends the unit, Data()
    // makes that 0xB808.
    const u32 word = type | v.flags | (i + 1 == strip.size() ? kEndStrip : 0);
    // The block word sits in the fourth word of the record's first quadword in either branch,
    // which MarkLast relies on. With a normal, the position's fourth word is free for the cache
    // value.
    if (has_normal) {
      q_.push_back({Bits(v.normal[0]), Bits(v.normal[1]), Bits(v.normal[2]), word});
      q_.push_back({Bits(v.pos[0]), Bits(v.pos[1]), Bits(v.pos[2]), v.cache});
    } else {
      q_.push_back({Bits(v.pos[0]), Bits(v.pos[1]), Bits(v.pos[2]), word});
    }
    if (weighted) q_.push_back({v.weights[0], v.weights[1], v.weights[2], 0});
    if (has_color) {
      if (integer_color_uv) {
        Qword c;
        // Adding 0.5 rounds to nearest: 0.5 becomes 128 and 0.25 becomes 64. Components must not
        // be negative, as the conversion is to an unsigned type.
        for (int k = 0; k < 4; ++k) c[k] = static_cast<u32>(v.color[k] * 255.0f + 0.5f);
        q_.push_back(c);
      } else {
        q_.push_back({Bits(v.color[0]), Bits(v.color[1]), Bits(v.color[2]), Bits(v.color[3])});
      }
    }
    if (integer_color_uv) {
      // Goes through a signed integer because converting a negative float straight to unsigned is
      // undefined; -0.5 becomes 0xFFFFF800.
      q_.push_back({static_cast<u32>(static_cast<s32>(v.uv[0] * 4096.0f)),
                    static_cast<u32>(static_cast<s32>(v.uv[1] * 4096.0f)), 0, 0});
    } else {
      q_.push_back({Bits(v.uv[0]), Bits(v.uv[1]), 0, 0});
    }
  }
  // The strip's last record carries the block marks in its first quadword's word.
  return *this;
}

std::vector<Qword> GvmdUnit::Data() const {
  // The final mark goes on a copy, so the unit can still be extended afterwards without an early
  // end mark inside it.
  std::vector<Qword> out = q_;
  if (last_ != 0) out[last_ - 1][3] |= kLastBlock;
  return out;
}

std::vector<Qword> GvmdPacket(const std::vector<GvmdUnit>& units) {
  std::vector<Qword> out;
  for (const GvmdUnit& u : units) {
    const std::vector<Qword> d = u.Data();
    const u32 n = static_cast<u32>(d.size());
    // The transfer count has only 8 bits: 256 quadwords encode as 0, which the VIF takes as 256,
    // so a unit must not be longer than that.
    out.push_back({0x10000000u | n, 0, 0x01000101u, 0x6C008000u | (n & 0xFF) << 16});
    out.insert(out.end(), d.begin(), d.end());
    out.push_back({0x10000000u, 0, 0, 0x17000000u});  // continue the program
  }
  out.push_back({0x60000000u, 0, 0, 0});
  return out;
}

std::vector<Qword> GvmdDirectPacket(const std::vector<GvmdUnit>& units) {
  std::vector<Qword> out;
  for (const GvmdUnit& u : units) {
    const std::vector<Qword> d = u.Data();
    const u32 n = static_cast<u32>(d.size());
    // Each unit lands on the same address, so the flush comes before the unpack; without it new
    // data could overwrite input the program is still reading.
    out.push_back({0x10000000u | n, 0, 0x10000000u, 0x6C000000u | (n & 0xFF) << 16 | 128});
    out.insert(out.end(), d.begin(), d.end());
    // The low bits repeat the unpack address 128, so the two must change together.
    out.push_back({0x10000000u, 0, 0x04000080u, 0});
    out.push_back({0x10000000u, 0, 0x17000000u, 0x10000000u});
  }
  out.push_back({0x60000000u, 0, 0, 0});
  return out;
}

namespace {

// Sixteen words per tree record; BuildVmdl computes links from this size, so it must equal what
// the node loop writes.
constexpr u32 kTreeSize = 64;

void Quads(ChunkWriter& w, const std::vector<Qword>& q) {
  for (const Qword& x : q)
    for (u32 v : x) w.U32(v);
}

// Writes a body's record, wrap points, clusters, stores and packets; returns the body offset.
u32 WriteBody(ChunkWriter& w, const GvmdBody& b) {
  w.Align(16);
  const u32 body = w.U32(static_cast<u32>(b.wrap_points.size()));
  const u32 wrap_field = w.Offset(0);
  w.U32(static_cast<u32>(b.clusters.size()));
  const u32 cluster_field = w.Offset(0);
  w.Align(16);
  if (!b.wrap_points.empty()) {
    w.PatchOffset(wrap_field, w.Size());
    for (const auto& p : b.wrap_points)
      for (f32 f : p) w.F32(f);
  } else {
    w.PatchOffset(wrap_field, 0);
  }
  const u32 clusters = w.Size();
  // Cluster records must lie next to each other, so their stores and packets are written in a
  // second pass and patched in through these fields.
  std::vector<std::pair<u32, u32>> fields;  // (store field, packet field)
  for (const GvmdCluster& c : b.clusters) {
    w.U32(static_cast<u32>(c.stores.size()));
    const u32 store = w.Offset(0);
    w.U16(static_cast<u16>(c.texture_id));
    w.U16(0);
    fields.push_back({store, w.Offset(0)});
  }
  w.PatchOffset(cluster_field, b.clusters.empty() ? 0 : clusters);
  for (size_t i = 0; i < b.clusters.size(); ++i) {
    const GvmdCluster& c = b.clusters[i];
    w.Align(4);
    w.PatchOffset(fields[i].first, c.stores.empty() ? 0 : w.Size());
    for (const auto& s : c.stores) {
      w.U16(s.first);
      w.U16(s.second);
    }
    // DMA transfers work on 16-byte units, so the packet must start on such a boundary.
    w.Align(16);
    w.PatchOffset(fields[i].second, w.Size());
    Quads(w, c.direct ? GvmdDirectPacket(c.units) : GvmdPacket(c.units));
  }
  return body;
}

}  // namespace

ByteVec BuildVmdl(const GvmdModel& m) {
  ChunkWriter w("GVMD");
  const u32 n = static_cast<u32>(m.nodes.size());
  // GvModel.
  w.U32(m.flag);
  const u32 tree_field = w.Offset(0);
  const u32 posture_field = w.Offset(0);
  w.U32(n);
  w.U32(m.num_matrix_work);
  w.U16(static_cast<u16>(m.texture_opaque.size()));
  w.U16(static_cast<u16>(m.texture_trans.size()));
  const u32 tex_op_field = w.Offset(0);
  const u32 tex_tr_field = w.Offset(0);
  w.U32(0);  // param
  w.U32(m.draw_type);
  w.F32(0);
  w.F32(0);
  w.Zeros(16);
  // Trees.
  const u32 trees = w.Size();
  w.PatchOffset(tree_field, n ? trees : 0);
  std::vector<u32> body_fields;
  // The fixed record size lets a link name a node whose record is not written yet.
  auto tree_at = [&](u32 i) { return trees + i * kTreeSize; };
  for (u32 i = 0; i < n; ++i) {
    const GvmdNode& t = m.nodes[i];
    w.U32(i);
    w.U32(t.system_flag);
    // Two entries per node, opaque before transparent; the body loop finds them again at 2 * i and
    // 2 * i + 1.
    body_fields.push_back(w.Offset(0));
    body_fields.push_back(w.Offset(0));
    // Links: parent, first child, next sibling (by parent_index; node 0 is the root).
    auto link = [&](int k) {
      if (k < 0) w.U32(0);
      else w.Offset(tree_at(static_cast<u32>(k)));
    };
    int child = -1, sibling = -1;
    // Starts at 1 because the root's own parent index is normally 0 and must not make it its own
    // child.
    for (u32 k = 1; k < n && child < 0; ++k)
      if (k != i && m.nodes[k].parent_index == i) child = static_cast<int>(k);
    // Looking only past i chains siblings in rising order without loops. With parents 0, 0, 1 for
    // nodes 1 to 3, the root's child is 1, whose sibling is 2 and whose child is 3.
    for (u32 k = i + 1; i != 0 && k < n && sibling < 0; ++k)
      if (m.nodes[k].parent_index == t.parent_index) sibling = static_cast<int>(k);
    // The root gets no parent link, since its parent index 0 would point back at itself.
    link(i == 0 ? -1 : static_cast<int>(t.parent_index));
    link(child);
    link(sibling);
    w.U32(t.parent_index);
    w.U32(0);
    w.U32(0);  // bone list
    w.U32(0);
    w.U32(0);  // bone stores
    w.U32(0);
    w.U32(0);
    w.U32(t.user_flag);
    w.U32(t.user_param);
  }
  w.PatchOffset(posture_field, n ? w.Size() : 0);
  for (const GvmdNode& t : m.nodes)
    for (f32 f : t.posture) w.F32(f);
  auto list = [&](u32 field, const std::vector<s16>& ids) {
    w.Align(4);
    w.PatchOffset(field, ids.empty() ? 0 : w.Size());
    for (s16 id : ids) w.U16(static_cast<u16>(id));
  };
  list(tex_op_field, m.texture_opaque);
  list(tex_tr_field, m.texture_trans);
  for (u32 i = 0; i < n; ++i) {
    const GvmdNode& t = m.nodes[i];
    w.PatchOffset(body_fields[2 * i], t.opaque ? WriteBody(w, *t.opaque) : 0);
    w.PatchOffset(body_fields[2 * i + 1], t.trans ? WriteBody(w, *t.trans) : 0);
  }
  w.Align(16);
  const ByteVec gvmd = w.Finish();
  ByteVec payload = gvmd;
  const ByteVec pof0 = Pof0ChunkFor(w);
  payload.insert(payload.end(), pof0.begin(), pof0.end());
  return Chunk("VMDL", payload);
}

namespace {

// Two nodes: a root without geometry and a child carrying one unlit strip at z 0 through the
// given (x, y) corners, coloured (1, 0.5, 0.25, 1), with the given context commands before it
// and matrix store 1 -> 0. With `back` a second cluster draws the strip facing the other way
// (each pair of corners swapped).
GvmdModel UnlitStripModel(const std::vector<std::array<f32, 2>>& corners,
                          const std::vector<std::pair<u32, Qword>>& contexts, bool back = false) {
  GvmdModel m;
  m.nodes.resize(2);
  m.nodes[1].parent_index = 0;
  m.nodes[1].system_flag = 3u << 24;
  std::vector<GvmdVertex> strip;
  std::vector<std::array<f32, 4>> wrap;
  for (const auto& [x, y] : corners) {
    GvmdVertex v;
    v.pos[0] = x, v.pos[1] = y;
    v.color[0] = 1.0f, v.color[1] = 0.5f, v.color[2] = 0.25f, v.color[3] = 1.0f;
    strip.push_back(v);
    wrap.push_back({x, y, 0, 1});
  }
  GvmdCluster c;
  c.stores = {{1, 0}};
  c.units.push_back(GvmdUnit().Contexts(contexts).Vertices(3, false, strip));
  m.nodes[1].opaque = GvmdBody{wrap, {c}};
  if (back) {
    // Swapping pairs turns corners 0, 1, 2, 3 into 1, 0, 3, 2, which reverses the winding of both
    // triangles while covering the same quad.
    for (size_t i = 0; i + 1 < strip.size(); i += 2) std::swap(strip[i], strip[i + 1]);
    GvmdCluster r;
    r.stores = {{1, 0}};
    r.units.push_back(GvmdUnit().Contexts(contexts).Vertices(3, false, strip));
    m.nodes[1].opaque->clusters.push_back(r);
  }
  return m;
}

constexpr u32 kOne = 0x3F800000;  // 1.0f

}  // namespace

GvmdModel UnlitQuadModel(bool white_diffuse, bool two_sided) {
  std::vector<std::pair<u32, Qword>> contexts = {{10, {1, 0, 0, 0}}};
  if (white_diffuse) contexts.push_back({14, {kOne, kOne, kOne, kOne}});
  // The zigzag order lets the strip form two triangles that share the edge from (2, -2) to (-2,
  // 2).
  return UnlitStripModel({{-2, -2}, {2, -2}, {-2, 2}, {2, 2}}, contexts, two_sided);
}

GvmdModel UnlitTriangleModel() {
  return UnlitStripModel({{-2, -2}, {2, -2}, {-2, 2}}, {{10, {1, 0, 0, 0}}, {14, {kOne, kOne, kOne, kOne}}});
}

}  // namespace fixture
