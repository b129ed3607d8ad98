// Recording stand-ins for the chunk renderers' light setters whose families are not built yet
// (Easy, EasyMulti, SimpleMulti, Toon, Direct). Linked only into these tests; each family's own
// setters replace them as they land.
#pragma once
#include "ee/types.h"

namespace veldratest {

struct FakeVec3 {
  f32 x, y, z;
};

struct FakeSingleLight {
  FakeVec3 direction;
  f32 intensity, ambient;
  FakeVec3 color;
};

struct FakeMultiSlot {
  FakeVec3 vector, point, color;
  f32 range_near, range_far;
  int on;
};

struct FakeMultiLight {
  int count;  // slots in use
  FakeVec3 ambient;
  FakeMultiSlot slot[7];  // 1..6
  int matrices_calls;
  f32 matrix[16];  // the graphics library's current matrix at the last matrices call
};

struct FakeChunkLights {
  FakeSingleLight easy, toon, direct;
  FakeMultiLight simple_multi, easy_multi;
  f32 toon_edge_rate;
  u32 toon_edge_color, toon_face, toon_shadow;
};

// The recorded state; reset before each test.
FakeChunkLights& ChunkLights();
void ResetChunkLights();

}  // namespace veldratest
