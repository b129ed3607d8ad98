// Model packages and graphic sources on a running rendering layer with the texture system started:
// small containers for their sections and helpers to read words of an archive image.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/formats/chunk_builder.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/texture_container_builder.h"
#include "veldra/primitive_fixture.h"

namespace tltest {

using fixture::ByteVec;

// A renderer model container of two nodes.
inline ByteVec Model() {
  fixture::GvmdModel m;
  m.flag = 1;
  m.nodes.resize(2);
  return fixture::BuildVmdl(m);
}

// A renderer motion container of two nodes.
inline ByteVec Motion() {
  fixture::GvmoMotion m{10, {}};
  m.nodes.resize(2);
  return fixture::BuildVmot(m);
}

// A 16 x 16 8-bit surface chunk ("VTSF") whose texels all are `fill`.
inline ByteVec Image(u8 fill) {
  texfix::PvrFile f;
  f.type = 0x64;
  f.width = 16;
  f.height = 16;
  f.image.assign(256, fill);
  return texfix::VtsfChunk(f);
}

inline std::vector<ByteVec> Repeat(const ByteVec& b, size_t n) { return std::vector<ByteVec>(n, b); }

class EffectScene : public veldratest::PrimitiveScene {
 protected:
  _vdTextureSystem* Sys() { return _vdTextureSystemGetCurrent(); }
};

// The words of an image from byte `at` on.
inline u32 WordAt(const fixture::EeImage& img, u32 at) { return img.Word(at); }

// Bytes [at, at + n) of an image.
inline ByteVec Slice(const fixture::EeImage& img, u32 at, u32 n) { return ByteVec(img.Data() + at, img.Data() + at + n); }

}  // namespace tltest
