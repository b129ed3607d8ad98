// Renderer motion images: a "VMOT" container holding a "GVMO" payload (motion record, nodes of ten
// channels, curves with their region and coefficient tables, node-flag bytes) followed by its
// "POF0" list naming every pointer field.
//
//   fixture::GvmoMotion m{.max_frame = 10};
//   m.nodes.resize(2);
//   m.nodes[1].channel[0] = {0, fixture::GvmoCurve::Sampled({0, 1, 2})};  // tx
//   fixture::EeImage img(fixture::BuildVmot(m));
#pragma once
#include <optional>
#include <vector>

#include "ee/types.h"
#include "support/formats/chunk_builder.h"

namespace fixture {

// A sampled curve (no regions: one value per frame) or polynomial pieces, each region
// `num_coef` coefficients (c0, c1, ...) ending at its frame in `regions`.
struct GvmoCurve {
  u32 num_coef = 0;
  std::vector<u16> regions;
  std::vector<f32> coef;
  static GvmoCurve Sampled(std::vector<f32> samples) {
    return {static_cast<u32>(samples.size()), {}, std::move(samples)};
  }
  static GvmoCurve Pieces(u32 num_coef, std::vector<u16> ends, std::vector<f32> coef) {
    return {num_coef, std::move(ends), std::move(coef)};
  }
};

struct GvmoChannel {
  f32 offset = 0;
  std::optional<GvmoCurve> curve;
};

// Channels tx, ty, tz, qx, qy, qz, qw, sx, sy, sz; by default the rest pose (qw and scale 1).
struct GvmoNode {
  GvmoChannel channel[10] = {{0, {}}, {0, {}}, {0, {}}, {0, {}}, {0, {}}, {0, {}}, {1, {}}, {1, {}}, {1, {}}, {1, {}}};
  u8 flag = 0;  // 0x40 no translation, 0x20 no rotation, 0x10 no scale
};

struct GvmoMotion {
  f32 max_frame = 0;
  std::vector<GvmoNode> nodes;
};

// The VMOT container: VMOT header, GVMO chunk (motion at GVMO + 16), POF0 chunk after the payload.
ByteVec BuildVmot(const GvmoMotion& motion);

}  // namespace fixture
