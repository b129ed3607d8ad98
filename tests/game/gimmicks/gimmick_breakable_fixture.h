// Breakable gimmicks in a running stage: a package of an intact quad, three piece quads, a
// two-model package whose models carry a 30-frame motion, blows of a given damage and attribute,
// and the pickups dropped under the stage's item root.
#pragma once
#include "game/gimmicks/gm_items.h"
#include "gimmick_fixture.h"

namespace gimmicktest {

inline constexpr u32 kPiecesPackage = 13;  // model 0 intact, models 1 .. 3 pieces; data 0 shapes, 1 a body
inline constexpr u32 kBrokenPackage = 14;  // models 0 and 1, a 30-frame motion; data 0 shapes
inline constexpr s32 kPieceCount = 3;

inline fixture::ByteVec BrokenBodyImage() {
  const fixture::ColRecord box = fixture::ColBox({-1, -1, -1}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2});
  return fixture::ColImage(fixture::ColfChunk({{"KBOD", {box}}}), {});
}

inline fixture::ByteVec PiecesPackage() {
  fixture::ModelPackage p;
  p.id = kPiecesPackage;
  p.models = std::vector<fixture::ByteVec>(1 + kPieceCount, fixture::BuildVmdl(fixture::UnlitQuadModel()));
  p.extra = std::vector<fixture::ByteVec>{AllShapesImage(), BrokenBodyImage()};
  return fixture::BuildModelPackage(p);
}

inline fixture::ByteVec BrokenPackage() {
  fixture::GvmoMotion m{static_cast<u32>(kMotionFrames), {}};
  m.nodes.resize(1);
  fixture::ModelPackage p;
  p.id = kBrokenPackage;
  p.models = std::vector<fixture::ByteVec>(2, fixture::BuildVmdl(fixture::UnlitQuadModel()));
  p.motions = std::vector<fixture::ByteVec>(2, fixture::BuildVmot(m));
  p.extra = std::vector<fixture::ByteVec>{AllShapesImage()};
  return fixture::BuildModelPackage(p);
}

// Parameters 8 .. with the values at the given indices (others 0).
inline std::vector<u32> ParamsAt(u32 package, u32 count, const std::vector<std::pair<u32, f32>>& set) {
  std::vector<f32> from8(count > 8 ? count - 8 : 0, 0.0f);
  for (const auto& [i, v] : set) from8.at(i - 8) = v;
  return Params(package, from8);
}

class BreakableStage : public GimmickStage {
 protected:
  void StartBreakables(std::vector<fixture::ArrElementSpec> elements) {
    Start(std::move(elements), {PiecesPackage(), BrokenPackage()});
  }
  // A blow of the damage and attack attribute on the gimmick.
  template <class G>
  static int Blow(G* g, s32 damage, u8 attribute = ATTACK_ATTRI_BLOW1) {
    SPowerData power{};
    power.Set(damage, attribute, 127, 0);
    KdPoint at{0, 0, 0, 1};
    SCollisionData c{};
    c.Init(nullptr, &at, &power);
    return g->CallDamage(&c);
  }
  // Pickups alive under the item root.
  static int Items() {
    TlTask* root = GetStageCharaBase() ? GetStageCharaBase()->GetItemRoot() : nullptr;
    int n = 0;
    for (TlTask* c = root ? root->GetChild() : nullptr; c; c = c->GetNext()) n += dynamic_cast<GM_Item*>(c) && !Killed(c);
    return n;
  }
};

}  // namespace gimmicktest
