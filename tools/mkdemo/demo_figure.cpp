// The demo's jointed figure: skeleton, boxes with normals and atlas coordinates, the atlas drawn in
// code, and motions sampled from poses.
#include "demo_figure.h"

#include <cmath>

namespace demo {
namespace {

using Vec3 = std::array<f32, 3>;

struct Bone {
  FigureNode parent;
  Vec3 offset;
};
// Offsets from the parent joint; the figure stands 6 high.
constexpr std::array<Bone, kFigureNodes> kBones = {{
    {kRoot, {0, 0, 0}},          {kRoot, {0, 3.1f, 0}},         {kHips, {0, 0.35f, 0}},
    {kChest, {0, 1.75f, 0}},     {kChest, {-1.05f, 1.5f, 0}},   {kShoulderR, {0, -1.2f, 0}},
    {kElbowR, {0, -1.1f, 0}},    {kChest, {1.05f, 1.5f, 0}},    {kShoulderL, {0, -1.2f, 0}},
    {kElbowL, {0, -1.1f, 0}},    {kHips, {-0.42f, -0.3f, 0}},   {kHipR, {0, -1.35f, 0}},
    {kKneeR, {0, -1.3f, 0}},     {kHips, {0.42f, -0.3f, 0}},    {kHipL, {0, -1.35f, 0}},
    {kKneeL, {0, -1.3f, 0}},     {kChest, {0, 0.8f, 0.9f}},
}};

// A box on a node: from y0 to y1, half widths (x, z) at the bottom and the top, shifted by `at`;
// its front face (+z) may take another cell than the rest.
struct Box {
  FigureNode node;
  f32 y0, y1;
  f32 bx, bz, tx, tz;
  Vec3 at;
  AtlasCell cell, front;
};
constexpr Box kBoxes[] = {
    {kHips, -0.45f, 0.35f, 0.78f, 0.5f, 0.75f, 0.5f, {0, 0, 0}, kCellTrousers, kCellTrousers},
    {kHips, 0.2f, 0.45f, 0.8f, 0.53f, 0.8f, 0.53f, {0, 0, 0}, kCellBelt, kCellBelt},
    {kChest, 0.0f, 1.75f, 0.72f, 0.48f, 1.0f, 0.55f, {0, 0, 0}, kCellTunic, kCellTunic},
    {kChest, 1.55f, 1.85f, 0.55f, 0.5f, 0.45f, 0.45f, {0, 0, 0}, kCellScarf, kCellScarf},
    {kNeck, 0.0f, 0.3f, 0.22f, 0.22f, 0.22f, 0.22f, {0, 0, 0}, kCellSkin, kCellSkin},
    {kNeck, 0.3f, 1.35f, 0.45f, 0.5f, 0.5f, 0.52f, {0, 0, 0.04f}, kCellHair, kCellFace},
    {kShoulderR, -1.25f, 0.15f, 0.24f, 0.24f, 0.33f, 0.33f, {0, 0, 0}, kCellTunic, kCellTunic},
    {kElbowR, -1.05f, 0.05f, 0.2f, 0.2f, 0.25f, 0.25f, {0, 0, 0}, kCellSkin, kCellSkin},
    {kShoulderL, -1.25f, 0.15f, 0.24f, 0.24f, 0.33f, 0.33f, {0, 0, 0}, kCellTunic, kCellTunic},
    {kElbowL, -1.05f, 0.05f, 0.2f, 0.2f, 0.25f, 0.25f, {0, 0, 0}, kCellSkin, kCellSkin},
    {kHipR, -1.4f, 0.1f, 0.3f, 0.32f, 0.38f, 0.38f, {0, 0, 0}, kCellTrousers, kCellTrousers},
    {kKneeR, -1.3f, 0.05f, 0.3f, 0.3f, 0.3f, 0.3f, {0, 0, 0}, kCellBoots, kCellBoots},
    {kAnkleR, -0.15f, 0.2f, 0.3f, 0.55f, 0.28f, 0.35f, {0, 0, 0.25f}, kCellBoots, kCellBoots},
    {kHipL, -1.4f, 0.1f, 0.3f, 0.32f, 0.38f, 0.38f, {0, 0, 0}, kCellTrousers, kCellTrousers},
    {kKneeL, -1.3f, 0.05f, 0.3f, 0.3f, 0.3f, 0.3f, {0, 0, 0}, kCellBoots, kCellBoots},
    {kAnkleL, -0.15f, 0.2f, 0.3f, 0.55f, 0.28f, 0.35f, {0, 0, 0.25f}, kCellBoots, kCellBoots},
};

constexpr u32 kAtlasSide = 64, kCellSide = 16, kCellsAcross = kAtlasSide / kCellSide;

// Atlas coordinates of a point (s, t in 0..1) of a cell, one texel inside its edges.
std::array<f32, 2> CellUv(AtlasCell cell, f32 s, f32 t) {
  const f32 u0 = static_cast<f32>(cell % kCellsAcross * kCellSide) + 1.0f;
  const f32 v0 = static_cast<f32>(cell / kCellsAcross * kCellSide) + 1.0f;
  const f32 span = static_cast<f32>(kCellSide) - 2.0f;
  return {(u0 + s * span) / kAtlasSide, (v0 + t * span) / kAtlasSide};
}

Vec3 Sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
Vec3 Unit(Vec3 a) {
  const f32 l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  return l > 0 ? Vec3{a[0] / l, a[1] / l, a[2] / l} : Vec3{0, 1, 0};
}

// One face as a strip of four corners (c0 c1 bottom, c2 c3 top, as seen from outside), its normal
// from the corners.
std::vector<fixture::GvmdVertex> Face(const std::array<Vec3, 4>& c, AtlasCell cell) {
  const Vec3 n = Unit(Cross(Sub(c[1], c[0]), Sub(c[2], c[0])));
  const f32 st[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  std::vector<fixture::GvmdVertex> strip;
  for (int i = 0; i < 4; ++i) {
    fixture::GvmdVertex v;
    for (int a = 0; a < 3; ++a) v.pos[a] = c[i][a], v.normal[a] = n[a];
    const auto uv = CellUv(cell, st[i][0], st[i][1]);
    v.uv[0] = uv[0], v.uv[1] = uv[1];
    strip.push_back(v);
  }
  return strip;
}

// A box as a unit of six faces, lit and textured.
struct BoxShape {
  f32 y0, y1, bx, bz, tx, tz;
  Vec3 at;
  AtlasCell cell, front;
};
fixture::GvmdUnit BoxUnit(const BoxShape& b, std::vector<std::array<f32, 4>>* wrap) {
  auto p = [&](f32 sx, f32 top, f32 sz) {
    const f32 hx = top ? b.tx : b.bx, hz = top ? b.tz : b.bz;
    return Vec3{b.at[0] + sx * hx, b.at[1] + (top ? b.y1 : b.y0), b.at[2] + sz * hz};
  };
  // Texture on, no culling (the boxes are closed), fog on like the hall around it.
  fixture::GvmdUnit u;
  u.Contexts({{2, {1, 0, 0, 0}}, {7, {0, 0, 0, 0}}, {8, {1, 0, 0, 0}}});
  const std::array<std::array<Vec3, 4>, 6> faces = {{
      {p(-1, 0, 1), p(1, 0, 1), p(-1, 1, 1), p(1, 1, 1)},      // front (+z)
      {p(1, 0, -1), p(-1, 0, -1), p(1, 1, -1), p(-1, 1, -1)},  // back
      {p(1, 0, 1), p(1, 0, -1), p(1, 1, 1), p(1, 1, -1)},      // +x
      {p(-1, 0, -1), p(-1, 0, 1), p(-1, 1, -1), p(-1, 1, 1)},  // -x
      {p(-1, 1, 1), p(1, 1, 1), p(-1, 1, -1), p(1, 1, -1)},    // top
      {p(-1, 0, -1), p(1, 0, -1), p(-1, 0, 1), p(1, 0, 1)},    // bottom
  }};
  for (size_t f = 0; f < faces.size(); ++f) u.Vertices(1, false, Face(faces[f], f == 0 ? b.front : b.cell));
  for (f32 sx : {-1.0f, 1.0f})
    for (f32 top : {0.0f, 1.0f})
      for (f32 sz : {-1.0f, 1.0f}) {
        const Vec3 c = p(sx, top, sz);
        wrap->push_back({c[0], c[1], c[2], 1});
      }
  return u;
}

constexpr u32 kFormatLit = 1u << 24;  // VNPCT: normals, colour, texture

// A node's geometry: one cluster per box, each with its node's matrix in slot 0.
void AddBox(fixture::GvmdNode& node, u16 index, const BoxShape& b) {
  if (!node.opaque) node.opaque = fixture::GvmdBody{};
  fixture::GvmdCluster c;
  c.stores = {{index, 0}};
  c.texture_id = 0;
  c.units.push_back(BoxUnit(b, &node.opaque->wrap_points));
  node.opaque->clusters.push_back(c);
  node.system_flag = kFormatLit;
}

// --- the atlas ---

// Palette: entry 0 black, then ramps of eight shades per material.
struct Ramp {
  texfix::Rgba dark, light;
};
constexpr Ramp kRamps[] = {
    {{0x70, 0x48, 0x30, 0x80}, {0xF0, 0xC0, 0x98, 0x80}},  // skin
    {{0x20, 0x14, 0x10, 0x80}, {0x60, 0x40, 0x28, 0x80}},  // hair
    {{0x10, 0x28, 0x60, 0x80}, {0x40, 0x70, 0xD0, 0x80}},  // tunic
    {{0x80, 0x70, 0x20, 0x80}, {0xF0, 0xD8, 0x60, 0x80}},  // gold: collar, buckle, hilt
    {{0x30, 0x1C, 0x0C, 0x80}, {0x78, 0x48, 0x20, 0x80}},  // leather: belt, boots
    {{0x20, 0x20, 0x28, 0x80}, {0x50, 0x50, 0x60, 0x80}},  // trousers
    {{0x70, 0x78, 0x88, 0x80}, {0xE8, 0xF0, 0xFF, 0x80}},  // steel
    {{0x70, 0x08, 0x08, 0x80}, {0xE0, 0x30, 0x20, 0x80}},  // scarf
    {{0x08, 0x08, 0x10, 0x80}, {0x30, 0x20, 0x20, 0x80}},  // eyes, mouth
};
enum RampId : u8 { kSkin, kHair, kTunic, kGold, kLeather, kCloth, kSteel, kRed, kDark };
constexpr u32 kShades = 8;

std::vector<texfix::Rgba> AtlasPalette(const Ramp* tunic = nullptr) {
  std::vector<texfix::Rgba> p = {{0, 0, 0, 0x80}};
  for (const Ramp& ramp : kRamps) {
    const Ramp& r = tunic && &ramp == &kRamps[kTunic] ? *tunic : ramp;
    for (u32 s = 0; s < kShades; ++s) {
      texfix::Rgba c;
      for (int k = 0; k < 3; ++k)
        c[k] = static_cast<u8>(r.dark[k] + (static_cast<s32>(r.light[k]) - r.dark[k]) * static_cast<s32>(s) / (kShades - 1));
      c[3] = 0x80;
      p.push_back(c);
    }
  }
  return p;
}
u8 Shade(RampId r, u32 s) { return static_cast<u8>(1 + r * kShades + std::min(s, kShades - 1)); }

// The texel (x, y) of a cell, both 0..15: each cell a material with a pattern of its own.
u8 CellTexel(AtlasCell cell, u32 x, u32 y) {
  const u32 grain = (x * 7 + y * 13 + x * y) % 3;  // a fixed grain, no random source
  switch (cell) {
    case kCellFace: {
      const bool eye = (y == 6 || y == 7) && (x == 4 || x == 5 || x == 10 || x == 11);
      const bool brow = y == 4 && ((x >= 3 && x <= 6) || (x >= 9 && x <= 12));
      const bool mouth = y == 12 && x >= 6 && x <= 9;
      if (y < 3) return Shade(kHair, 3 + grain);  // fringe
      if (eye || brow) return Shade(kDark, 1);
      if (mouth) return Shade(kRed, 2);
      return Shade(kSkin, 5 + (x == 7 || x == 8 ? 1 : 0));
    }
    case kCellHair: return Shade(kHair, 2 + (x + y / 3) % 4);
    case kCellSkin: return Shade(kSkin, 5 + grain / 2);
    case kCellTunic: return Shade(kTunic, (y % 8 == 0 ? 2 : 5) + grain);
    case kCellCollar: return Shade(kGold, 4 + grain);
    case kCellBelt: return (x >= 6 && x <= 9) ? Shade(kGold, (x == 6 || x == 9 || y < 3 || y > 12) ? 7 : 3)
                                              : Shade(kLeather, 3 + grain);
    case kCellTrousers: return Shade(kCloth, 3 + grain + (x % 5 == 0 ? 1 : 0));
    case kCellBoots: return Shade(kLeather, (y < 3 ? 6 : 2) + grain);
    case kCellBlade: return Shade(kSteel, x < 8 ? 4 + y % 2 : 7);
    case kCellHilt: return Shade(kGold, 3 + (y % 4 == 0 ? 3 : grain));
    case kCellGlove: return Shade(kLeather, 4 + grain);
    case kCellScarf: return Shade(kRed, 4 + grain + (y % 6 == 0 ? 2 : 0));
    default: return 0;
  }
}

RampId CellRamp(AtlasCell cell) {
  static constexpr RampId kCellRamps[kCellCount] = {kSkin,  kHair,  kTunic,   kGold,  kLeather, kCloth,
                                                    kLeather, kLeather, kSteel, kGold, kLeather, kRed};
  return kCellRamps[cell];
}

}  // namespace

fixture::ByteVec FigureAtlas() { return FigureAtlas(kRamps[kTunic].dark, kRamps[kTunic].light); }

fixture::ByteVec FigureAtlas(texfix::Rgba tunic_dark, texfix::Rgba tunic_light) {
  const Ramp tunic{tunic_dark, tunic_light};
  std::vector<u8> texels(kAtlasSide * kAtlasSide, 0);
  for (u32 y = 0; y < kAtlasSide; ++y) {
    for (u32 x = 0; x < kAtlasSide; ++x) {
      const u32 cell = y / kCellSide * kCellsAcross + x / kCellSide;
      if (cell < kCellCount) texels[y * kAtlasSide + x] = CellTexel(static_cast<AtlasCell>(cell), x % kCellSide, y % kCellSide);
    }
  }
  return texfix::VtexContainer({texfix::VtsfChunk(texfix::Native8(kAtlasSide, kAtlasSide, AtlasPalette(&tunic), texels))});
}

texfix::Rgba AtlasCellColour(AtlasCell cell) { return AtlasPalette()[Shade(CellRamp(cell), 5)]; }

fixture::GvmdModel FigureBody() {
  fixture::GvmdModel m;
  m.texture_opaque = {0};  // the atlas goes to the GS before the model draws
  m.nodes.resize(kFigureNodes);
  for (u32 n = 0; n < kFigureNodes; ++n) {
    m.nodes[n].parent_index = kBones[n].parent;
    for (int a = 0; a < 3; ++a) m.nodes[n].posture[a] = kBones[n].offset[a];
    m.nodes[n].system_flag = kFormatLit;
  }
  for (const Box& b : kBoxes)
    AddBox(m.nodes[b.node], static_cast<u16>(b.node), {b.y0, b.y1, b.bx, b.bz, b.tx, b.tz, b.at, b.cell, b.front});
  return m;
}

fixture::GvmdModel PedestalModel() {
  fixture::GvmdModel m;
  m.texture_opaque = {0};
  m.nodes.resize(2);
  m.nodes[1].parent_index = 0;
  // A steel plinth and shaft under a red cap, and an old sword standing upright in the cap: four
  // boxes, as a body holds at most 32 bounding points (eight a box).
  AddBox(m.nodes[1], 1, {0.0f, 1.0f, 1.6f, 1.6f, 1.5f, 1.5f, {0, 0, 0}, kCellBlade, kCellBlade});
  AddBox(m.nodes[1], 1, {1.0f, 4.0f, 1.0f, 1.0f, 0.9f, 0.9f, {0, 0, 0}, kCellBlade, kCellBlade});
  AddBox(m.nodes[1], 1, {4.0f, 4.6f, 1.3f, 1.3f, 1.3f, 1.3f, {0, 0, 0}, kCellScarf, kCellScarf});
  AddBox(m.nodes[1], 1, {4.6f, 8.0f, 0.14f, 0.05f, 0.06f, 0.03f, {0, 0, 0}, kCellBlade, kCellBlade});
  return m;
}

fixture::GvmdModel UrnModel() {
  fixture::GvmdModel m;
  m.texture_opaque = {0};
  m.nodes.resize(2);
  m.nodes[1].parent_index = 0;
  // A golden urn: foot, belly, neck and lip.
  AddBox(m.nodes[1], 1, {0.0f, 0.4f, 0.7f, 0.7f, 0.7f, 0.7f, {0, 0, 0}, kCellHilt, kCellHilt});
  AddBox(m.nodes[1], 1, {0.4f, 2.4f, 0.8f, 0.8f, 1.1f, 1.1f, {0, 0, 0}, kCellHilt, kCellHilt});
  AddBox(m.nodes[1], 1, {2.4f, 3.2f, 1.1f, 1.1f, 0.5f, 0.5f, {0, 0, 0}, kCellHilt, kCellHilt});
  AddBox(m.nodes[1], 1, {3.2f, 3.6f, 0.7f, 0.7f, 0.7f, 0.7f, {0, 0, 0}, kCellHilt, kCellHilt});
  return m;
}

fixture::GvmdModel UrnShard(u32 i) {
  fixture::GvmdModel m;
  m.texture_opaque = {0};
  m.nodes.resize(2);
  m.nodes[1].parent_index = 0;
  // Shards from the urn's belly, each from its own quarter and height.
  const f32 x = (i & 1) ? 0.5f : -0.5f, z = (i & 2) ? 0.5f : -0.5f, y = 0.6f + 0.5f * static_cast<f32>(i);
  AddBox(m.nodes[1], 1, {y, y + 0.8f, 0.45f, 0.3f, 0.35f, 0.25f, {x, 0, z}, kCellHilt, kCellHilt});
  return m;
}

fixture::GvmdModel FigureHand(bool fist, bool sword) {
  fixture::GvmdModel m;
  m.texture_opaque = {0};
  m.nodes.resize(2);
  m.nodes[1].parent_index = 0;
  if (fist) AddBox(m.nodes[1], 1, {-0.45f, 0.1f, 0.26f, 0.3f, 0.26f, 0.3f, {0, 0, 0.05f}, kCellGlove, kCellGlove});
  if (sword) {
    // Grip and guard in the fist, the blade forward along +z.
    AddBox(m.nodes[1], 1, {-0.3f, -0.1f, 0.12f, 0.6f, 0.12f, 0.6f, {0, 0, 0.2f}, kCellHilt, kCellHilt});
    AddBox(m.nodes[1], 1, {-0.5f, 0.1f, 0.65f, 0.12f, 0.65f, 0.12f, {0, 0, 0.85f}, kCellHilt, kCellHilt});
    AddBox(m.nodes[1], 1, {-0.28f, -0.12f, 0.08f, 2.4f, 0.08f, 2.4f, {0, 0, 3.3f}, kCellBlade, kCellBlade});
  }
  return m;
}

fixture::GvmoMotion FigureMotionFrom(const std::vector<Pose>& poses, f32 step) {
  fixture::GvmoMotion m;
  m.max_frame = static_cast<f32>(poses.size());
  m.nodes.resize(kFigureNodes);
  for (u32 n = 0; n < kFigureNodes; ++n) {
    for (int a = 0; a < 3; ++a) m.nodes[n].channel[a].offset = kBones[n].offset[a];
    bool turns = false;
    for (const Pose& p : poses) turns = turns || p.joint[n] != std::array<f32, 3>{};
    if (!turns) continue;
    // q = qy * qx * qz: roll first, then pitch, then yaw.
    std::array<std::vector<f32>, 4> q;
    for (const Pose& p : poses) {
      const f32 hx = p.joint[n][0] / 2, hy = p.joint[n][1] / 2, hz = p.joint[n][2] / 2;
      const f32 cx = std::cos(hx), sx = std::sin(hx), cy = std::cos(hy), sy = std::sin(hy), cz = std::cos(hz),
                sz = std::sin(hz);
      // qy * qx
      const f32 a[4] = {cy * sx, sy * cx, -sy * sx, cy * cx};
      // (qy * qx) * qz
      q[0].push_back(a[0] * cz + a[1] * sz);
      q[1].push_back(a[1] * cz - a[0] * sz);
      q[2].push_back(a[2] * cz + a[3] * sz);
      q[3].push_back(a[3] * cz - a[2] * sz);
    }
    for (int k = 0; k < 4; ++k) {
      m.nodes[n].channel[3 + k].offset = 0;
      m.nodes[n].channel[3 + k].curve = fixture::GvmoCurve::Sampled(q[k]);
    }
  }
  std::vector<f32> lift, z;
  for (size_t f = 0; f < poses.size(); ++f) {
    lift.push_back(poses[f].lift);
    z.push_back(step * static_cast<f32>(f));
  }
  m.nodes[kHips].channel[1].curve = fixture::GvmoCurve::Sampled(lift);
  if (step != 0.0f) m.nodes[kRoot].channel[2].curve = fixture::GvmoCurve::Sampled(z);
  return m;
}

}  // namespace demo
