// Gimmicks in a running stage: an area whose "GimmickTlxPool" element holds two gimmick packages
// (a quad with one shape of every kind, and a quad with a 30-frame motion), elements for the
// gimmicks under test, and a player placed by hand. Gimmicks are stepped by the test (no frame
// loop runs after play starts), so the player's position and the order of steps are the test's.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "../sound_cont_fixture.h"
#include "game/collision/col_link.h"
#include "game/game_access.h"
#include "game/gimmicks/gm_object_base.h"
#include "game/objects/player.h"
#include "game/stage/stage_area.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_cntl.h"
#include "kaldo/kd_sound_port.h"
#include "support/formats/collision_builder.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/player_package_builder.h"
#include "support/game/stage_run.h"
#include "tl/tl_model_data.h"

namespace gimmicktest {

inline constexpr u32 kShapesPackage = 11;  // quad; shapes of every kind in extension data 0
inline constexpr u32 kMotionPackage = 12;  // quad with a 30-frame motion, no extension data
inline constexpr f32 kMotionFrames = 30.0f;
inline constexpr u16 kPoolElement = 1;
inline constexpr u16 kFirstTestElement = 10;

inline u32 Bits(f32 f) {
  u32 u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Parameters 0 to 6 zero, parameter 7 the package id, then the floats from parameter 8.
inline std::vector<u32> Params(u32 package, const std::vector<f32>& from8 = {}) {
  std::vector<u32> v(8 + from8.size(), 0);
  v[GM_PARAM_PACKAGE] = package;
  for (size_t i = 0; i < from8.size(); ++i) v[8 + i] = Bits(from8[i]);
  return v;
}

// Body, attack, weak and approach shapes (a box of 2 around the origin) and floor, wall and
// ceiling meshes of one quad each.
inline fixture::ByteVec AllShapesImage() {
  const fixture::ColRecord box = fixture::ColBox({-1, -1, -1}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2});
  auto quad = [](const char (&tag)[5], std::vector<fixture::Vec3> corners) {
    fixture::ColObjectSpec o;
    o.model = fixture::ColStripModel({corners}, 0x00020001);
    return fixture::ColMeshChunk(tag, {o});
  };
  return fixture::ColImage(fixture::ColfChunk({{"KBOD", {box}}, {"KATT", {box}}, {"KHIT", {box}}, {"KARE", {box}}}),
                           {quad("CGFL", {{-2, 0, -2}, {-2, 0, 2}, {2, 0, -2}, {2, 0, 2}}),
                            quad("CGWA", {{-2, 0, 2}, {-2, 2, 2}, {2, 0, 2}, {2, 2, 2}}),
                            quad("CGCE", {{-2, 2, 2}, {2, 2, 2}, {-2, 2, -2}, {2, 2, -2}})});
}

inline fixture::ByteVec ShapesPackage() {
  fixture::ModelPackage p;
  p.id = kShapesPackage;
  p.models = std::vector<fixture::ByteVec>{fixture::BuildVmdl(fixture::UnlitQuadModel())};
  p.extra = std::vector<fixture::ByteVec>{AllShapesImage()};
  return fixture::BuildModelPackage(p);
}

inline fixture::ByteVec MotionPackage() {
  fixture::GvmoMotion m{static_cast<u32>(kMotionFrames), {}};
  m.nodes.resize(1);
  fixture::ModelPackage p;
  p.id = kMotionPackage;
  p.models = std::vector<fixture::ByteVec>{fixture::BuildVmdl(fixture::UnlitQuadModel())};
  p.motions = std::vector<fixture::ByteVec>{fixture::BuildVmot(m)};
  return fixture::BuildModelPackage(p);
}

// An element for a gimmick: at the position, with the parameters.
inline fixture::ArrElementSpec Element(u16 id, std::vector<u32> params, std::array<f32, 3> at = {0, 0, 0},
                                       const char* name = "") {
  fixture::ArrElementSpec e{.id = id, .name = name, .params = std::move(params)};
  e.position = at;
  return e;
}

class GimmickStage : public testing::Test {
 protected:
  // The area: the pool element (the two packages, then the test's own), then the test's elements.
  void Start(std::vector<fixture::ArrElementSpec> elements, std::vector<fixture::ByteVec> packages = {}) {
    Boot(std::move(elements), std::move(packages));
    Play();
  }
  // Start in two steps: the game started over the area's disc, then the stage loaded and playing.
  void Boot(std::vector<fixture::ArrElementSpec> elements, std::vector<fixture::ByteVec> packages = {}) {
    fixture::StageAreaSpec area;
    area.collision = fixture::ColImage({}, {});
    area.extra = {ShapesPackage(), MotionPackage()};
    for (auto& p : packages) area.extra.push_back(std::move(p));
    std::vector<u32> pool;
    for (u32 i = 1; i <= area.extra.size(); ++i) pool.push_back(i);
    area.elements.push_back({.id = kPoolElement, .name = "GimmickTlxPool", .etc = pool});
    for (auto& e : elements) area.elements.push_back(std::move(e));
    bootfix::BootDisc disc = gametest::StageDisc({area});
    AddFiles(&disc);
    run_ = std::make_unique<gametest::StageRun>(disc);
    ASSERT_TRUE(run_->started());
  }
  void Play() {
    ASSERT_TRUE(run_ && run_->started());
    cntl_ = run_->Create(1, 2, 0, STAGE_MODE_DEBUG, 0xC0000000u);
    ASSERT_TRUE(run_->RunUntilPlay(cntl_));
    CStageChara* chara = GetStageCharaBase();
    ASSERT_NE(chara, nullptr);
    // Sounds fall with distance by a factor of 1.
    SStageData data{};
    data.gravity = chara->GetGravity();
    data.air_resist = chara->GetAirResist();
    data.drag = chara->GetDrag();
    data.sound_attenuation = 1.0f;
    chara->SetStageData(&data);
    area_ = cntl_->GetStageArea();
    ASSERT_NE(area_, nullptr);
    ASSERT_NE(area_->GetStageMap(), nullptr);
    map_ = area_->GetStageMap()->GetMap();
  }
  // Further files at the volume's root.
  virtual void AddFiles(bootfix::BootDisc*) {}
  void TearDown() override {
    // The player package's textures go back to the rendering layer before it ends with the game.
    packages_.clear();
    run_.reset();
    images_.clear();
    bank_.reset();
  }

  MapElement* ElementOf(u16 id) { return map_ ? map_->SearchElement(id) : nullptr; }
  // A gimmick of the class on the element, under the area task.
  template <class G>
  G* Make(u16 id) {
    MapElement* e = ElementOf(id);
    EXPECT_NE(e, nullptr);
    return new G(area_, map_, e);
  }

  // The stage's player at the point.
  CPlayer* MakePlayer(KdPoint at = {0, 0, 0, 1}) {
    images_.push_back(std::make_unique<fixture::EeImage>(fixture::BuildPlayerPackage(fixture::PlayerPackage{})));
    packages_.push_back(std::make_unique<TlMultiModelData>());
    EXPECT_EQ(packages_.back()->Load(images_.back()->Data()), 1);
    const KdRotation facing{0, 0, 0};
    GetStageCharaBase()->SetPlayer(nullptr);
    auto* player = new CPlayer(&at, &facing, 0, packages_.back().get());
    GetStageCharaBase()->SetPlayer(player);
    return player;
  }
  static void Place(CPlayer* player, KdPoint at) { *player->GetPosition() = at; }

  // The sound system started with an effect bank as id 0, where the built-in map's sounds play.
  void LoadEffectBank() {
    ASSERT_TRUE(run_->StartSound());
    bank_ = std::make_unique<fixture::EeImage>(
        fixture::TltFile({soundtest::Pattern(64, 1), soundtest::Pattern(256, 2), {}}), 64);
    TltInfo info{TLT_KIND_SE, 0, {}};
    ASSERT_EQ(EntrySoundTlt(reinterpret_cast<KdChunk*>(bank_->Data()), &info, 0), 1);
    kdsound_test::RunUntilTransferred();
    gameSystem->SoundControlService();
    ASSERT_EQ(CheckSoundTransferEnd(), 1);
    KdSoundSysServer();
  }
  // The voice commands (start, volume ramp, stop) the driver gets from the call.
  static std::vector<iop::SoundCommandRecord> VoiceCommands(const std::function<void()>& call) {
    const size_t base = kdsound_test::Drv().commands.size();
    call();
    KdSoundSysServer();
    std::vector<iop::SoundCommandRecord> v;
    for (const auto& r : kdsound_test::CommandsSince(base)) {
      if (r.code == KD_SOUND_CMD_SE_START || r.code == KD_SOUND_CMD_SE_TIME_VOLUME || r.code == KD_SOUND_CMD_SE_STOP)
        v.push_back(r);
    }
    return v;
  }
  // A volume ramp to the volume over the milliseconds.
  static bool Ramped(const iop::SoundCommandRecord& r, u8 volume, u32 ms) {
    u8 time[4];
    KdSoundMakeMessageID(ms, time);
    return r.code == KD_SOUND_CMD_SE_TIME_VOLUME && r.param[8] == volume && std::equal(time, time + 4, r.param + 4);
  }

  static bool Killed(TlTask* t) { return (t->GetCondition() & TL_TASK_KILLED) != 0; }
  static bool Disabled(const StageColSlot& s) { return s.link && (s.link->flags & COL_LINK_DISABLE); }

  std::unique_ptr<gametest::StageRun> run_;
  StageCntl* cntl_ = nullptr;
  CStageArea* area_ = nullptr;
  MapArrange* map_ = nullptr;
  std::vector<std::unique_ptr<fixture::EeImage>> images_;
  std::vector<std::unique_ptr<TlMultiModelData>> packages_;
  std::unique_ptr<fixture::EeImage> bank_;
};

}  // namespace gimmicktest
