// Objects on a running rendering layer over a test GameSystem's heaps and an empty collision world:
// a task tree to hang them on, a small character package (an unlit quad model, a root motion that
// walks along x, a second renderer motion and a graphics-library motion, which objects take for a
// dummy) and helpers that add one-strip floor meshes.
// Screen: 640 x 448 in FRAME mode, projection distance 500 around (320, 224); a point at
// z = -100 lands at pixel x = 320 + 5 x and GS line 112 - 2.5 y.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../game_fixture.h"
#include "game/collision/col_mesh.h"
#include "game/collision/scol.h"
#include "game/objects/object_base.h"
#include "quova/qv_motion.h"
#include "support/formats/collision_builder.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/motion_builder.h"
#include "support/formats/parcel_builder.h"
#include "tl/tl_model_data.h"
#include "tl/tl_task.h"
#include "veldra/primitive_fixture.h"

namespace objtest {

inline constexpr u32 kBackground = 0x204060;
// The quad's own colour and red (R in the low byte).
inline constexpr u32 kQuadColour = 255 | 127 << 8 | 63 << 16;
inline constexpr u32 kRed = 255;

// Whether two pixels differ by at most 2 in each channel (objects draw with their fog on, which
// may take a step off a channel).
inline bool Near(u32 a, u32 b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -2 || d > 2) return false;
  }
  return true;
}
// Root x of motion 0 at each frame: 4 units a frame over frames 0 to 10.
inline constexpr f32 kWalkStep = 4.0f;
inline constexpr f32 kWalkFrames = 10.0f;

enum : int { kMotionWalk = 0, kMotionStill = 1, kMotionDummy = 2 };

inline fixture::ByteVec WalkMotion() {
  fixture::GvmoMotion m{kWalkFrames, {}};
  m.nodes.resize(2);
  std::vector<f32> x;
  for (int f = 0; f <= static_cast<int>(kWalkFrames); ++f) x.push_back(kWalkStep * static_cast<f32>(f));
  m.nodes[0].channel[0] = {0, fixture::GvmoCurve::Sampled(x)};
  return fixture::BuildVmot(m);
}

inline fixture::ByteVec StillMotion() {
  fixture::GvmoMotion m{30, {}};
  m.nodes.resize(2);
  return fixture::BuildVmot(m);
}

inline fixture::ByteVec GraphicsLibraryMotion() {
  fixture::MotionBuilder mb(QV_MOTION_POS, 1);
  auto* key = mb.Keys<QVS_KEY_F3>({{0, {1, 0, 0}}});
  for (int i = 0; i < 2; ++i) mb.Node({key}, {1});
  return fixture::BuildParcel("VMOT", {{"QMDM", mb.Image(10)}});
}

// A character record with the start values an object has without one, but for the given life,
// second value and scale.
inline SObjectData Record(s32 life, s32 second, f32 scale) {
  SObjectData d{};
  d.objectId = 1234;
  d.hitNode = 1;
  d.height = 6.0f;
  d.radius = 1.5f;
  d.gravity = 1.0f;
  d.airResist = 1.0f;
  d.drag = 0.2f;
  d.life = life;
  d.second = second;
  d.scale = scale;
  d.defence.Init();
  for (f32& r : d.classRate) r = 1.0f;
  d.materialAttribute = 1;
  d.characterKind = 0;
  d.motionBaseSpeed = 1.0f;
  return d;
}

class ObjectScene : public veldratest::PrimitiveScene {
 protected:
  void SetUp() override {
    PrimitiveScene::SetUp();
    gameSystem = new GameSystem;
    gameSystem->_InitHeap(0x40000, 0x4000);
    scolInitSystem();
    VdScreen* debug = _vdSystemGetDebugEnv()->GetScreen();
    debug->SetRect(0, 0, 640, 448);
    debug->_vd_distance = 500;
    fixture::ModelPackage p;
    p.models = {fixture::BuildVmdl(fixture::UnlitQuadModel(true))};
    p.motions = {WalkMotion(), StillMotion(), GraphicsLibraryMotion()};
    package_image_ = std::make_unique<fixture::EeImage>(fixture::BuildModelPackage(p));
    package_ = std::make_unique<TlMultiModelData>();
    ASSERT_EQ(package_->Load(package_image_->Data()), 1);
    tasks_ = std::make_unique<TlTaskSystem>();
    root_ = new TlTask(tasks_.get());
  }
  void TearDown() override {
    // Objects release their collisions and instances first, then the world and the heaps go.
    tasks_.reset();
    package_.reset();
    for (void* p : blocks_) FreeHeap(&p);
    blocks_.clear();
    scolEndSystem();
    colLinkInit();
    gameSystem->_ExitHeap();
    delete gameSystem;
    gameSystem = nullptr;
    PrimitiveScene::TearDown();
  }

  // A one-strip mesh of `kind` at level 0 placed at the origin, with matrices.
  ColLinkData* Mesh(const char (&tag)[5], u32 kind, const std::vector<fixture::Vec3>& strip, u32 attribute) {
    fixture::ColObjectSpec o;
    o.model = fixture::ColStripModel({strip}, attribute);
    images_.push_back(std::make_unique<fixture::EeImage>(fixture::ColImage({}, {fixture::ColMeshChunk(tag, {o})})));
    ColLinkData* link = nullptr;
    ColData* data = nullptr;
    if (!scolCreate(&link, &data, images_.back()->Data(), static_cast<int>(kind), 0, 1)) return nullptr;
    blocks_.push_back(data);
    const KdPoint origin{0, 0, 0, 1};
    const KdRotation none{0, 0, 0};
    scolSetGrdPosition(link, nullptr, &origin, &none, 1);
    return link;
  }
  // An upward floor at height y over x in [x0, x1], z in [-10, 10].
  ColLinkData* Floor(f32 y, f32 x0, f32 x1, u32 attribute = 0) {
    return Mesh("CGFL", COL_KIND_FLOOR, {{x0, y, -10}, {x0, y, 10}, {x1, y, -10}, {x1, y, 10}}, attribute);
  }

  // Draws the recorded frame over the background, the Z buffer cleared as each game frame does.
  void Show() { DrawFrame(kBackground, 1); }

  std::unique_ptr<fixture::EeImage> package_image_;
  std::unique_ptr<TlMultiModelData> package_;
  std::unique_ptr<TlTaskSystem> tasks_;
  TlTask* root_ = nullptr;
  std::vector<std::unique_ptr<fixture::EeImage>> images_;
  std::vector<void*> blocks_;
};

}  // namespace objtest
