// The stage action table's rows of the breakable gimmicks, effect placements, barrier and spawner:
// an area makes each named element's gimmick, of its class and kind, under the area.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/gimmicks/gm_destroy.h"
#include "game/gimmicks/gm_destroy_base.h"
#include "game/gimmicks/gm_ec_generate.h"
#include "game/gimmicks/gm_effects.h"
#include "game/gimmicks/gm_kekkai.h"
#include "gimmick_breakable_fixture.h"

namespace {

using namespace gimmicktest;

struct Row {
  const char* name;
  // The gimmick is of the row's class and kind.
  std::function<bool(TlTask*)> is;
};

template <class G>
bool Exactly(TlTask* t) {
  return t && typeid(*t) == typeid(G);
}

// A destructible of the kind: 0 plain, 1 watching an enemy, 2 counting its 600 frames.
bool Kind(TlTask* t, int kind) {
  auto* d = Exactly<DestroyBase>(t) ? static_cast<DestroyBase*>(t) : nullptr;
  return d && d->GetByEnemy() == (kind == GM_DESBASE_BY_ENEMY ? 1 : 0) && d->GetByTime() == (kind == GM_DESBASE_BY_TIME ? 1 : 0);
}

const std::vector<Row> kRows = {
    {"MG_PutKekkaiObject", Exactly<PutKekkaiObject2>},
    {"MG_PutECGenerate", Exactly<ECGenerate>},
    {"MG_PutDestroyObject", Exactly<PutDestroyObject>},
    {"MG_PutDestoryMotObj", Exactly<PutDestroyMotionObject>},
    {"MG_PutDestroyObject2", [](TlTask* t) { return Kind(t, GM_DESBASE_PLAIN); }},
    {"MG_PutDestroyBurst", Exactly<DestroyBurstObject>},
    {"MG_EffectRead", Exactly<EffectRead>},
    {"MG_PutEffect", Exactly<PutEffect>},
    {"MG_PutEffectRandom", Exactly<PutEffectRandom>},
    {"MG_PutDesObjByEnemy", [](TlTask* t) { return Kind(t, GM_DESBASE_BY_ENEMY); }},
    {"MG_PutDesObjByTime", [](TlTask* t) { return Kind(t, GM_DESBASE_BY_TIME); }},
};

class BreakableRows : public BreakableStage {
 protected:
  void SetUp() override {
    std::vector<fixture::ArrElementSpec> elements;
    for (size_t i = 0; i < kRows.size(); ++i) {
      elements.push_back(Element(static_cast<u16>(kFirstTestElement + i), ParamsAt(kPiecesPackage, 40, {{8, 3}, {9, 3}}),
                                 {0, 0, 0}, kRows[i].name));
    }
    StartBreakables(elements);
  }
};

TEST_F(BreakableRows, EachNamedElementGetsItsGimmick) {
  for (size_t i = 0; i < kRows.size(); ++i) {
    SCOPED_TRACE(kRows[i].name);
    MapElement* e = ElementOf(static_cast<u16>(kFirstTestElement + i));
    int made = 0;
    for (TlTask* c = area_->GetChild(); c; c = c->GetNext()) {
      auto* a = dynamic_cast<CStageAction*>(c);
      if (!a || a->GetElement() != e) continue;
      ++made;
      EXPECT_TRUE(kRows[i].is(c)) << typeid(*c).name();
    }
    EXPECT_EQ(made, 1);
  }
}

}  // namespace
