// Collision image writer: shape blocks of 76-byte records, mesh chunks with object trees, models,
// strips and cell grids, and the POF0 chunks that follow them.
#include "support/formats/collision_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace fixture {

namespace {

void Require(bool ok, const char* what) {
  if (!ok) throw std::logic_error(what);
}

ColRecord Record(u32 type, s32 node0, std::optional<s32> node1) {
  ColRecord r;
  r.type = type;
  r.node0 = node0;
  r.node1 = node1;
  return r;
}

void Vec(Bytes& b, const Vec3& v) {
  for (f32 f : v) b.F32(f);
}

void Point(Bytes& b, const Vec3& v) {
  Vec(b, v);
  b.F32(1.0f);
}

// One 76-byte slot.
void Slot(Bytes& b, u32 tag, u32 more, const ColRecord& r, u32 nodes, u32 countdown, s32 node, const Vec3& p2) {
  b.U32(tag);
  b.U32(more);
  b.U32(r.type);
  b.U32(nodes);
  b.U32(countdown);
  b.U32(static_cast<u32>(node));
  b.U32(r.flags);
  Vec(b, r.p1);
  Vec(b, p2);
  Vec(b, r.p3);
  Vec(b, r.p4);
}

u32 TagWord(const char* t) {
  return static_cast<u32>(t[0]) | static_cast<u32>(t[1]) << 8 | static_cast<u32>(t[2]) << 16 |
         static_cast<u32>(t[3]) << 24;
}

// Writes a mesh body.
class MeshWriter {
 public:
  Bytes b;

  u32 Chain(const std::vector<ColObjectSpec>& chain) {
    std::vector<u32> at;
    for (size_t i = 0; i < chain.size(); ++i) at.push_back(b.Zeros(80));
    for (size_t i = 0; i < chain.size(); ++i) {
      const ColObjectSpec& o = chain[i];
      const u32 p = at[i];
      b.Patch32(p + 0, 6);
      b.Patch32(p + 8, static_cast<u16>(o.maxnode) | static_cast<u32>(static_cast<u16>(o.node)) << 16);
      Patch(p + 16, o.position);
      b.Patch32(p + 28, FloatBits(1.0f));
      Patch(p + 32, o.scale);
      for (int k = 0; k < 3; ++k) b.Patch32(p + 44 + 4 * k, static_cast<u32>(o.rotation[k]));
      u32 stripsAt = 0;
      std::vector<u32> stripHeads;
      if (o.model) b.PatchOffset(p + 12, Model(*o.model, &stripsAt, &stripHeads));
      if (o.grid) b.PatchOffset(p + 64, Grid(*o.grid, stripsAt, stripHeads, o.model ? &*o.model : nullptr));
      if (!o.children.empty()) b.PatchOffset(p + 56, Chain(o.children));
      if (i + 1 < chain.size()) b.PatchOffset(p + 60, at[i + 1]);
    }
    return at.empty() ? 0 : at[0];
  }

 private:
  static u32 FloatBits(f32 f) {
    u32 w;
    std::memcpy(&w, &f, 4);
    return w;
  }
  void Patch(u32 pos, const Vec3& v) {
    for (int k = 0; k < 3; ++k) b.Patch32(pos + 4 * k, FloatBits(v[k]));
  }

  u32 Model(const ColModelSpec& m, u32* stripsAt, std::vector<u32>* heads) {
    const u32 at = b.Zeros(80);
    b.Patch32(at + 16, static_cast<u32>(m.strips.size()) | static_cast<u32>(m.normals) << 16);
    b.Patch32(at + 20, static_cast<u32>(m.vertices.size()) | static_cast<u32>(m.centres.size()) << 16);
    Patch(at + 32, m.centre);
    b.Patch32(at + 44, FloatBits(1.0f));
    Patch(at + 48, m.centre);
    b.Patch32(at + 60, FloatBits(1.0f));
    b.Patch32(at + 64, FloatBits(m.radius));
    b.Patch32(at + 68, FloatBits(m.radius * m.radius));
    if (!m.vertices.empty()) {
      b.PatchOffset(at + 0, b.Size());
      for (const Vec3& v : m.vertices) Point(b, v);
    }
    if (!m.centres.empty()) {
      b.PatchOffset(at + 72, b.Size());
      for (const Vec3& v : m.centres) Point(b, v);
    }
    if (!m.strips.empty()) {
      *stripsAt = b.Size();
      b.PatchOffset(at + 4, b.Size());
      for (size_t s = 0; s < m.strips.size(); ++s) {
        const ColStripSpec& st = m.strips[s];
        heads->push_back(b.Size());
        b.U16(static_cast<u16>(st.entries.size()));
        b.U16(st.normal);
        b.F32(st.radius);
        b.U16(st.centre);
        b.U16(s + 1 < m.strips.size() ? static_cast<u16>(2 + 12 * st.entries.size()) : 0);
        for (const ColStripEntry& e : st.entries) {
          b.U16(e.vertex);
          b.U16(static_cast<u16>(e.centre | (e.reversed ? 0x8000 : 0)));
          b.F32(e.radius);
          b.U32(e.attribute);
        }
      }
    }
    return at;
  }

  u32 Grid(const ColGridSpec& g, u32 stripsAt, const std::vector<u32>& heads, const ColModelSpec* m) {
    Require(g.cells.size() == static_cast<size_t>(g.nx) * g.nz, "a grid needs nx * nz cells");
    const u32 at = b.Size();
    b.F32(g.x);
    b.F32(g.z);
    b.F32(g.size);
    b.U16(g.nx);
    b.U16(g.nz);
    const u32 tableField = b.Offset(0);
    const u32 table = b.Size();
    b.PatchOffset(tableField, table);
    for (size_t i = 0; i < g.cells.size(); ++i) {
      b.U32(static_cast<u32>(g.cells[i].triangles.size()));
      b.U32(0);
    }
    for (size_t i = 0; i < g.cells.size(); ++i) {
      if (g.cells[i].triangles.empty()) continue;
      b.PatchOffset(table + 8 * static_cast<u32>(i) + 4, b.Size());
      for (auto [s, k] : g.cells[i].triangles) {
        Require(m && s < m->strips.size() && k + 2 < m->strips[s].entries.size(), "cell names no triangle");
        b.U16(static_cast<u16>(heads[s] - stripsAt));
        b.U16(static_cast<u16>(heads[s] + 12 + 12 * k - stripsAt));
      }
    }
    b.Align(4);
    return at;
  }
};

}  // namespace

ColRecord ColLine(Vec3 a, Vec3 b, s32 node0, std::optional<s32> node1) {
  ColRecord r = Record(1, node0, node1);
  r.p1 = a;
  r.p2 = b;
  return r;
}

ColRecord ColCapsule(Vec3 c1, Vec3 c2, f32 radius, s32 node0, std::optional<s32> node1) {
  ColRecord r = Record(2, node0, node1);
  r.p1 = c1;
  r.p2 = c2;
  r.p3 = {radius, 0.0f, 0.0f};
  return r;
}

ColRecord ColSphere(Vec3 c, f32 radius, s32 node0) {
  ColRecord r = Record(3, node0, {});
  r.p1 = c;
  r.p2 = {radius, 0.0f, 0.0f};
  return r;
}

ColRecord ColBox(Vec3 p, Vec3 e0, Vec3 e1, Vec3 e2, s32 node0) {
  ColRecord r = Record(4, node0, {});
  r.p1 = p;
  r.p2 = e0;
  r.p3 = e1;
  r.p4 = e2;
  return r;
}

ByteVec ColBlockBytes(const ColBlock& block, bool more) {
  Bytes b;
  const u32 n = static_cast<u32>(block.records.size());
  for (u32 i = 0; i < n; ++i) {
    const ColRecord& r = block.records[i];
    const u32 countdown = n - 1 - i;
    const u32 nodes = r.node1 ? 2 : 1;
    // A two-node record's first slot keeps point 2 unused; the second slot carries node 1 and it.
    Slot(b, i == 0 ? TagWord(block.tag) : 0, i == 0 && more ? 1 : 0, r, nodes, countdown, r.node0,
         r.node1 ? Vec3{} : r.p2);
    if (r.node1) Slot(b, 0, 0, r, nodes, countdown, *r.node1, r.p2);
  }
  return b.Data();
}

ByteVec ColfChunk(const std::vector<ColBlock>& blocks) {
  ByteVec body;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const ByteVec bytes = ColBlockBytes(blocks[i], i + 1 < blocks.size());
    body.insert(body.end(), bytes.begin(), bytes.end());
  }
  return Chunk("COLF", body);
}

ByteVec ColPof0Payload(const std::vector<u32>& offsets) {
  ByteVec out;
  u32 at = 0;
  for (u32 off : offsets) {
    Require(off >= at && off % 4 == 0, "offsets must ascend in multiples of 4");
    const u32 d = (off - at) / 4;
    const ByteVec e = Pof0Entry(d, d < (1u << 6) ? 1 : d < (1u << 14) ? 2 : 4);
    out.insert(out.end(), e.begin(), e.end());
    at = off;
  }
  while (out.size() % 4 != 0) out.push_back(0);
  return out;
}

ColMesh ColMeshChunk(const char (&tag)[5], const std::vector<ColObjectSpec>& roots) {
  MeshWriter w;
  w.Chain(roots);
  std::vector<u32> offsets = w.b.PointerFields();
  std::sort(offsets.begin(), offsets.end());
  ColMesh mesh;
  mesh.chunk = Chunk(tag, w.b.Data());
  mesh.pof0 = Chunk("POF0", ColPof0Payload(offsets));
  mesh.pointers = offsets;
  return mesh;
}

ByteVec ColImage(const ByteVec& colf, const std::vector<ColMesh>& meshes) {
  ByteVec body = colf;
  for (const ColMesh& m : meshes) {
    body.insert(body.end(), m.chunk.begin(), m.chunk.end());
    body.insert(body.end(), m.pof0.begin(), m.pof0.end());
  }
  return Chunk("COLI", body);
}

ColModelSpec ColStripModel(const std::vector<std::vector<Vec3>>& strips, u32 attribute) {
  ColModelSpec m;
  auto mean = [](const std::vector<Vec3>& pts) {
    Vec3 c{};
    for (const Vec3& p : pts)
      for (int k = 0; k < 3; ++k) c[k] += p[k] / static_cast<f32>(pts.size());
    return c;
  };
  auto reach = [](const Vec3& c, const std::vector<Vec3>& pts) {
    f32 r = 0.0f;
    for (const Vec3& p : pts)
      r = std::max(r, std::sqrt((p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) +
                                (p[2] - c[2]) * (p[2] - c[2])));
    return r * 1.01f + 0.001f;
  };
  for (size_t s = 0; s < strips.size(); ++s) {
    const std::vector<Vec3>& v = strips[s];
    ColStripSpec st;
    st.normal = static_cast<u16>(s);
    const u16 base = static_cast<u16>(m.vertices.size());
    m.vertices.insert(m.vertices.end(), v.begin(), v.end());
    st.centre = static_cast<u16>(m.centres.size());
    m.centres.push_back(mean(v));
    st.radius = reach(m.centres.back(), v);
    for (size_t i = 0; i < v.size(); ++i) {
      ColStripEntry e{static_cast<u16>(base + i)};
      e.attribute = attribute;
      if (i >= 2) {
        const std::vector<Vec3> tri{v[i - 2], v[i - 1], v[i]};
        e.centre = static_cast<u16>(m.centres.size());
        m.centres.push_back(mean(tri));
        e.radius = reach(m.centres.back(), tri);
        // Strips alternate their winding; every second triangle is stored reversed.
        e.reversed = (i % 2) == 1;
      }
      st.entries.push_back(e);
    }
    m.strips.push_back(st);
  }
  m.normals = static_cast<u16>(std::max<size_t>(1, strips.size()));
  m.centre = mean(m.vertices);
  m.radius = reach(m.centre, m.vertices);
  return m;
}

}  // namespace fixture
