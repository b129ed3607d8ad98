// The enemy scene harness.
#include "support/game/enemy_scene.h"

#include <cstdio>
#include <cstring>

#include "ee/rand.h"
#include "game/collision/col_link.h"
#include "game/collision/col_mesh.h"
#include "game/collision/scol.h"
#include "game/effect_cont.h"
#include "game/enemies/enemy_factory.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/junk_link.h"
#include "game/objects/object_effect.h"
#include "game/stage/cam_manage.h"
#include "game/stage/ec_generate.h"
#include "game/stage/enemy_set.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_cntl.h"
#include "support/formats/effect_sequence_builder.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/media_builder.h"
#include "support/formats/model_package_builder.h"
#include "tl/tl_model_data.h"

namespace gametest {
namespace {

constexpr u32 kEffectSource = 9;
constexpr u16 kEffectGroup = 0;
constexpr s32 kEffectFrames = 30;
constexpr int kAdxRate = 48000;
constexpr int kSamplesPerFrame = kAdxRate / 60;

// The stage of the scene: stage 1, area 2, local 0 of the default area files.
constexpr u16 kStage = 1, kArea = 2, kLocal = 0;

// A sequence under the id with one small effect of the one source, ending by itself.
fixture::ByteVec LastingSequence(u32 id) {
  fixture::EffectSequence s;
  s.id = id;
  fixture::SmallEffectRecord record;
  record.local_id = 1;
  record.info.birth_interval = 1;
  s.records = {record};
  fixture::EffectRecord effect;
  effect.tle_id = static_cast<s32>(kEffectSource);
  effect.sse_no = 1;
  s.lists.push_back(fixture::SequenceList::EndCount(kEffectFrames));
  s.lists.push_back(fixture::SequenceList::Effect(effect));
  return fixture::BuildEffectSequence(s);
}

fixture::ByteVec EffectSource() {
  fixture::GvmdModel m;
  m.nodes.resize(2);
  fixture::GraphicSource g;
  g.id = kEffectSource;
  g.models = std::vector<fixture::ByteVec>{fixture::BuildVmdl(m)};
  return fixture::BuildGraphicSource(g);
}

std::string VoiceFile(u32 id) {
  char name[32];
  std::snprintf(name, sizeof name, "j%06u.adx", id);
  return name;
}

// Reads the camera manager's shake as it stands.
struct SwingPeek : CCameraManage {
  static SceneSwing Of(const CCameraManage* c) {
    SceneSwing s;
    s.kind = c->*(&SwingPeek::_swingKind);
    s.frames = c->*(&SwingPeek::_swingFrames);
    s.amplitude = c->*(&SwingPeek::_swingAmplitude);
    return s;
  }
};

// The hook's task: the last child of the player root, so it runs right after the player.
class HookTask : public TlTask {
 public:
  HookTask(TlTask* parent, PlayerHook* hook, CPlayer* player) : TlTask(parent), hook_(hook), player_(player) {}
  void Main() override { hook_->Apply(player_); }

 private:
  PlayerHook* hook_;
  CPlayer* player_;
};

bool InTree(const TlTask* root, const TlTask* task) {
  for (TlTask* t = root ? root->GetChild() : nullptr; t; t = t->GetNext()) {
    if (t == task) return true;
  }
  return false;
}

}  // namespace

void PlayerHook::Apply(CPlayer* player) {
  if (!player) return;
  for (JustSetter s : just_) (player->*s)();
  just_.clear();
  if (place_) {
    *player->GetPosition() = place_->first;
    player->GetRotation()->y = place_->second;
    // Its shapes follow at once, so the enemies of this frame meet it where it now stands.
    player->UpdateCollisionPosition();
    place_.reset();
  }
  if (now_jump) player->SetNowJump(*now_jump);
  if (dead_start) player->SetDeadStart(*dead_start);
  if (dead) player->SetDead(*dead);
  if (now_slash) player->SetNowSlash(*now_slash);
  if (now_guard_break) player->SetNowGuardBreak(*now_guard_break);
}

void EnemyScene::SetUp() {
  const EnemySceneSpec spec = Spec();
  bootfix::BootDisc disc = StageDisc({fixture::StageAreaSpec{}});
  for (const auto& [id, frames] : spec.voices) {
    const int samples = static_cast<int>(frames) * kSamplesPerFrame;
    disc.volume_files.emplace_back(VoiceFile(id),
                                   mediafix::BuildAdx(mediafix::Tone(kAdxRate, 2, samples, 440.0, 8000), 2, kAdxRate));
  }
  for (const auto& [name, package] : spec.packages)
    disc.volume_files.emplace_back(name, fixture::BuildEnemyPackage(package));
  run_ = std::make_unique<StageRun>(disc);
  ASSERT_TRUE(run_->started());
  StageCntl* c = run_->Create(kStage, kArea, kLocal, STAGE_MODE_DEBUG, 0xC0000000u);
  ASSERT_TRUE(run_->RunUntilPlay(c));
  // The stage's start-up restores the default input: the held pad is put back.
  iop::SetInputSource(&pad_);
  ASSERT_NE(GetStageCharaBase(), nullptr);
  SetPlayingGameLevel(1);
  gameSystem->SetVoice(0);

  // The arena.
  const auto& lo = spec.floor_min;
  const auto& hi = spec.floor_max;
  AddQuad(COL_KIND_FLOOR, "CGFL", {{lo[0], 0, lo[1]}, {lo[0], 0, hi[1]}, {hi[0], 0, lo[1]}, {hi[0], 0, hi[1]}});
  for (const SceneWall& w : spec.walls) {
    AddQuad(COL_KIND_WALL, "CGWA",
            {{w.from[0], -1, w.from[1]}, {w.from[0], w.top, w.from[1]}, {w.to[0], -1, w.to[1]},
             {w.to[0], w.top, w.to[1]}});
  }
  for (const SceneFloor& f : spec.floors) {
    AddQuad(COL_KIND_FLOOR, "CGFL",
            {{f.min[0], f.y, f.min[1]}, {f.min[0], f.y, f.max[1]}, {f.max[0], f.y, f.min[1]}, {f.max[0], f.y, f.max[1]}});
  }

  // The stage camera, which takes the shakes.
  if (!camMngGetManager()) cameraManageSet(GetStageCharaBase()->GetCameraRoot());

  // The effects.
  if (!spec.effects.empty()) {
    std::vector<fixture::ByteVec> sequences;
    for (u32 id : spec.effects) sequences.push_back(LastingSequence(id));
    images_.push_back(std::make_unique<fixture::EeImage>(
        fixture::BuildEffectData(sequences, std::vector<fixture::ByteVec>{EffectSource()})));
    ASSERT_EQ(LoadEffectDataRun(images_.back()->Data(), images_.back()->Size(), kEffectGroup), 1);
  }

  // The player and its hook.
  if (spec.player) {
    images_.push_back(std::make_unique<fixture::EeImage>(fixture::BuildPlayerPackage(spec.player_package)));
    packages_.push_back(std::make_unique<TlMultiModelData>());
    ASSERT_EQ(packages_.back()->Load(images_.back()->Data()), 1);
    ASSERT_EQ(CPlayer::CheckPerformanceData(packages_.back().get()), 1);
    const KdRotation facing{0, spec.player_yaw, 0};
    KdPoint at = spec.player_at;
    player_ = new CPlayer(&at, &facing, 0, packages_.back().get());
    GetStageCharaBase()->SetPlayer(player_);
    hook_task_ = new HookTask(GetStageCharaBase()->GetPlayerRoot(), &hook_, player_);
  }
  ForgetSounds(_SoundData.data(), OBJECT_SOUND_NUM);
  ee::ResetRand();
}

void EnemyScene::TearDown() {
  for (auto& [link, data] : meshes_) scolDelete(&link, &data);
  meshes_.clear();
  pad_.buttons = 0;
  for (auto& [table, copy] : saved_sounds_) std::memcpy(table, copy.data(), copy.size() * sizeof(SSoundData));
  saved_sounds_.clear();
  packages_.clear();
  run_.reset();
  images_.clear();
  ee::ResetRand();
}

void EnemyScene::AddQuad(int kind, const char (&tag)[5], std::vector<fixture::Vec3> corners) {
  fixture::ColObjectSpec o;
  o.model = fixture::ColStripModel({corners}, 0);
  images_.push_back(std::make_unique<fixture::EeImage>(fixture::ColImage({}, {fixture::ColMeshChunk(tag, {o})})));
  ColLinkData* link = nullptr;
  ColData* data = nullptr;
  ASSERT_TRUE(scolCreate(&link, &data, images_.back()->Data(), kind, 0, 1));
  meshes_.push_back({link, data});
  const KdPoint origin{0, 0, 0, 1};
  const KdRotation none{0, 0, 0};
  scolSetGrdPosition(link, nullptr, &origin, &none, 1);
}

TlMultiModelData* EnemyScene::Package(const fixture::EnemyPackage& p) {
  images_.push_back(std::make_unique<fixture::EeImage>(fixture::BuildEnemyPackage(p)));
  packages_.push_back(std::make_unique<TlMultiModelData>());
  EXPECT_EQ(packages_.back()->Load(images_.back()->Data()), 1);
  return packages_.back().get();
}

TlTask* EnemyScene::Spawn(s16 type, TlMultiModelData* package, KdPoint at, s32 yaw, s16 tactic, s16 appear,
                          s16 wait) {
  KdRotation r{0, yaw, 0};
  return CreateEnemyTask(type, tactic, appear, wait, &at, &r, package);
}

bool EnemyScene::Alive(const TlTask* task) {
  CStageChara* c = GetStageCharaBase();
  return c && (InTree(c->GetEnemyRoot(), task) || InTree(c->GetEnemyBulletRoot(), task));
}

int EnemyScene::BulletCount() {
  CStageChara* c = GetStageCharaBase();
  int n = 0;
  for (TlTask* t = c ? c->GetEnemyBulletRoot()->GetChild() : nullptr; t; t = t->GetNext()) ++n;
  return n;
}

void EnemyScene::Observe() {
  // Effects: every handle listed now that was not listed at the last look, by its sequence id (one
  // still running after Forget is not reported again; handles are reused once ended).
  if (EffectCont* ec = gameSystem ? gameSystem->GetEffectCont(kEffectGroup) : nullptr) {
    std::set<std::pair<u32, u32>> live;
    for (JunkChain* n = ec->HandleList()->GetFirst(); n; n = n->GetNext()) {
      if (!n->CheckSubstance() || !n->GetExtraData()) continue;
      const u32 sequence = static_cast<const EffectHandleInfo*>(n->GetExtraData())->sequence_id;
      live.insert({n->GetID(), sequence});
      if (live_handles_.count({n->GetID(), sequence})) continue;
      effects_.insert(sequence);
    }
    live_handles_ = std::move(live);
  }
  // Shakes: the camera manager takes its shake step before the enemies move, so a request of
  // this frame stands as it was asked. A shake in progress loses a frame of its count each step;
  // a fresh request shows as a new shake, a higher count, or the same count with another size.
  if (CCameraManage* m = camMngGetManager()) {
    const SceneSwing s = SwingPeek::Of(m);
    const SceneSwing& l = last_swing_;
    if (s.kind != 0 && (l.kind == 0 || s.frames > l.frames || (s.frames == l.frames && s.amplitude != l.amplitude)))
      swings_.push_back(s);
    last_swing_ = s;
  }
}

bool EnemyScene::EffectRunning(u32 real_id) const {
  for (const auto& [handle, sequence] : live_handles_)
    if (sequence == real_id) return true;
  return false;
}

void EnemyScene::Frames(int n) {
  for (int i = 0; i < n; ++i) {
    run_->Frame();
    Observe();
  }
}

bool EnemyScene::RunUntil(const std::function<bool()>& done, int limit) {
  for (int i = 0; i < limit; ++i) {
    Frames(1);
    if (done()) return true;
  }
  return false;
}

void EnemyScene::Press(u32 buttons, int frames) {
  pad_.buttons = buttons;
  Frames(frames);
  pad_.buttons = 0;
  Frames(frames);
}

void EnemyScene::ForgetSounds(SSoundData* table, int rows) {
  bool saved = false;
  for (const auto& s : saved_sounds_) saved = saved || s.first == table;
  if (!saved) saved_sounds_.emplace_back(table, std::vector<SSoundData>(table, table + rows));
  for (int i = 0; i < rows; ++i) table[i].current = kUnplayed;
}

void EnemyScene::Forget() {
  effects_.clear();
  swings_.clear();
  for (auto& [table, copy] : saved_sounds_) ForgetSounds(table, static_cast<int>(copy.size()));
}

EcGenerate* EnemyScene::StartEnemySets(const fixture::EnemySetFile& file) {
  const fixture::ByteVec bytes = fixture::BuildEnemySetFile(file);
  void* block = nullptr;
  if (GetHeap(&block, static_cast<u32>(bytes.size()), 0) < 0 || !block) return nullptr;
  std::memcpy(block, bytes.data(), bytes.size());
  SetHeapImageSize(block, static_cast<u32>(bytes.size()));
  sets_ = new EnemySet(GetStageCntlRoot(), block, kStage, kArea, kLocal, -1);
  const bool playing =
      RunUntil([] { return gameSystem->GetEcGenerate() && gameSystem->GetEcGenerate()->GetPhase() >= ECGEN_PHASE_PLAY; },
               120);
  return playing ? gameSystem->GetEcGenerate() : nullptr;
}

fixture::EnemySetFile EnemyScene::SwitchSets(s32 number, std::array<f32, 3> at) {
  fixture::EnemySetFile f;
  f.area_enemies = {number};
  auto set = [&](s32 id, u32 kind) {
    fixture::EnemySetRecord s;
    s.id = id;
    s.kind = kind;
    s.max_active = 1;
    // A trigger box far from the arena: only the switches start these sets.
    s.corner = {1000, 1000, 1000};
    s.extent = {1, 1, 1};
    // The withdraw set names the same placement: the enemies it takes back.
    s.enemies.push_back(fixture::EnemyPlacement{.enemy = 0, .position = at});
    return s;
  };
  // Requests are answered only while the area counts an enemy still to come: set 1, a counted
  // set out of reach, stands for the boss's own.
  f.sets = {set(1, ENESET_KIND_SPAWN), set(2, ENESET_KIND_REQ_SPAWN), set(3, ENESET_KIND_REQ_WITHDRAW)};
  return f;
}

}  // namespace gametest
