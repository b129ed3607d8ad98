// Refusals met at a draw, long after the load: a model, motion or texture set made from a file's
// data keeps its own copy of the file's name, so a refusal at its draw names that file once (the
// loader's name buffer long gone) and the repeats are counted in one line at the flush.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kaldo/kd_refusal.h"
#include "quova/qv_motion.h"
#include "support/error_lines.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/formats/motion_builder.h"
#include "support/formats/parcel_builder.h"
#include "support/formats/texture_container_builder.h"
#include "support/veldra/frame_runner.h"
#include "veldra/vd_model_draw.h"
#include "veldra/vd_parcel.h"
#include "veldra/vd_texture.h"
#include "env_fixture.h"

namespace {

using fixture::EeImage;
using testsupport::ErrorLines;

// Runs `make` in the scope of the file `name`, held in a buffer of the loader's that is overwritten
// and freed as soon as the scope ends.
void LoadNamed(const char* name, const std::function<void()>& make) {
  const std::size_t length = std::strlen(name);
  auto buffer = std::make_unique<char[]>(length + 1);
  std::memcpy(buffer.get(), name, length + 1);
  {
    const KdRefusalFile file(buffer.get());
    make();
  }
  std::memset(buffer.get(), 'x', length);
  buffer.reset();
}

constexpr int kDraws = 3;

class RefusalAtDraw : public veldratest::EnvTest {
 protected:
  void SetUp() override {
    EnvTest::SetUp();
    textures_ = std::make_unique<veldratest::TextureSystemRun>();
    ASSERT_TRUE(textures_->Ok());
    ASSERT_EQ(renderer_.Create(renderer_image_.Data()), 1);
    ASSERT_EQ(renderer_motion_.Create(renderer_motion_image_.Data()), 1);
  }
  void TearDown() override {
    _vdParcelDrawSetTexture(nullptr);
    renderer_.Destroy();
    renderer_motion_.Destroy();
    textures_.reset();
    EnvTest::TearDown();
  }
  static fixture::GvmdModel OneNode() {
    fixture::GvmdModel m;
    m.nodes.resize(1);
    return m;
  }
  static fixture::GvmoMotion Still() {
    fixture::GvmoMotion m{10, {}};
    m.nodes.resize(1);
    return m;
  }
  // A motion of graphics-library chunks: whole, but no renderer data.
  static fixture::ByteVec ChunkMotion() {
    fixture::MotionBuilder mb(QV_MOTION_POS, 1);
    auto* key = mb.Keys<QVS_KEY_F3>({{0, {1, 0, 0}}});
    mb.Node({key}, {1});
    return fixture::BuildParcel("VMOT", {{"QMDM", mb.Image(10)}});
  }
  VdMatrix16* Cur() { return &cur_; }

  std::unique_ptr<veldratest::TextureSystemRun> textures_;
  EeImage renderer_image_{fixture::BuildVmdl(OneNode())};
  VdModel renderer_;
  EeImage renderer_motion_image_{fixture::BuildVmot(Still())};
  VdMotion renderer_motion_;
  alignas(16) VdMatrix16 cur_ = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Each kind of object refused at a draw: made in its file's scope (refused there already, or made
// whole from data the renderer cannot use), drawn three times after the name buffer is gone.
TEST_F(RefusalAtDraw, TheRefusalNamesTheObjectsFileOnceAndItsRepeatsAreCountedAtTheFlush) {
  EeImage no_model(fixture::BuildParcel("VMDL", {}));
  EeImage no_motion(fixture::BuildParcel("VMOT", {}));
  EeImage chunk_motion(ChunkMotion());
  EeImage no_texture(texfix::VtexContainer({}));
  VdModel model;
  VdMotion motion;
  VdTexture set;
  struct Case {
    const char* what;
    const char* file;
    std::function<void()> make;
    std::function<void()> draw;
    const char* words;
  };
  const std::vector<Case> cases = {
      {"a model that failed to load, drawn with a motion shot", "EC101.TLD",
       [&] { EXPECT_EQ(model.Create(no_model.Data()), 0); },
       [&] { EXPECT_EQ(_vdParcelDrawMotionShot(Cur(), &model, nullptr), 0); }, "not GV-data"},
      {"a motion that failed to load", "EC102.TLD", [&] { EXPECT_EQ(motion.Create(no_motion.Data()), 0); },
       [&] { _vdParcelDrawMotion(Cur(), &renderer_, &motion, 0); }, "not GV-motion"},
      {"a chunk motion posing a renderer model", "PLAYER00.TLD",
       [&] { EXPECT_EQ(motion.Create(chunk_motion.Data()), 1); },
       [&] { _vdParcelDrawMotion(Cur(), &renderer_, &motion, 0); }, "not GV-motion"},
      {"the second motion of a link", "EC103.TLD", [&] { EXPECT_EQ(motion.Create(no_motion.Data()), 0); },
       [&] { _vdParcelDrawMotionLink(Cur(), &renderer_, &renderer_motion_, 0, &motion, 0, 0.5f); }, "not GV-motion"},
      {"a texture set that failed to load, set up for a model", "STAGE01.TLX",
       [&] { EXPECT_EQ(set.Create(no_texture.Data(), 0), 0); },
       [&] {
         _vdParcelDrawSetTexture(&set);
         _vdParcelDrawModel(Cur(), &renderer_);
       },
       "empty texture."},
      {"a texture set of no surfaces, set up for a model", "STAGE02.TLX",
       [&] { EXPECT_EQ(set.Create(static_cast<const VdTextureSurface* const*>(nullptr), 0), 0); },
       [&] {
         _vdParcelDrawSetTexture(&set);
         _vdParcelDrawModel(Cur(), &renderer_);
       },
       "empty texture."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KdRefusalReset();
    ErrorLines lines;
    LoadNamed(c.file, c.make);
    const std::string named = std::string(c.file) + ": " + c.words;
    for (int i = 0; i < kDraws; ++i) c.draw();
    EXPECT_EQ(lines.Count(named), 1);
    EXPECT_EQ(lines.Count(c.words), 0);
    KdRefusalFlush();
    EXPECT_EQ(lines.Count(named + " (3 times in all)."), 1);
  }
}

// The name is the one of the last make: an object made again in another file's scope names that
// file, one made outside any scope names none (a scope open at the draw then names it), and the
// object's own name wins over a scope open at the draw.
TEST_F(RefusalAtDraw, TheNameIsTheLastMakesAndTheObjectsOwnWinsAtTheDraw) {
  EeImage no_motion(fixture::BuildParcel("VMOT", {}));
  VdMotion motion;
  auto draw = [&] { _vdParcelDrawMotion(Cur(), &renderer_, &motion, 0); };
  ErrorLines lines;
  LoadNamed("EC101.TLD", [&] { motion.Create(no_motion.Data()); });
  LoadNamed("EC202.TLD", [&] { motion.Create(no_motion.Data()); });
  draw();
  {
    const KdRefusalFile other("AREA01.TLD");
    draw();
  }
  EXPECT_EQ(lines.Count("EC202.TLD: not GV-motion"), 1);
  EXPECT_EQ(lines.Count("EC101.TLD: not GV-motion"), 0);
  EXPECT_EQ(lines.Count("AREA01.TLD: not GV-motion"), 0);

  motion.Create(no_motion.Data());  // outside any scope
  draw();
  {
    const KdRefusalFile other("AREA01.TLD");
    draw();
  }
  EXPECT_EQ(lines.Count("not GV-motion"), 1);
  EXPECT_EQ(lines.Count("AREA01.TLD: not GV-motion"), 1);

  // No motion at all is no file's data: said unnamed.
  _vdParcelDrawMotion(Cur(), &renderer_, nullptr, 0);
  KdRefusalFlush();
  EXPECT_EQ(lines.Count("EC202.TLD: not GV-motion (2 times in all)."), 1);
  EXPECT_EQ(lines.Count("not GV-motion (2 times in all)."), 1);
  EXPECT_EQ(lines.Count("AREA01.TLD: not GV-motion (2 times in all)."), 0);
}

}  // namespace
