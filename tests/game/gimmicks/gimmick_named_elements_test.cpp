// Elements named after the air, particle, jet, door and flood gimmicks are made by the area
// through the stage action table, each its own kind of gimmick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/gimmicks/gm_air.h"
#include "game/gimmicks/gm_door.h"
#include "game/gimmicks/gm_flood.h"
#include "game/gimmicks/gm_jet.h"
#include "game/gimmicks/gm_particles.h"
#include "gimmick_fixture.h"

namespace {

using namespace gimmicktest;

// Checks the way from an element's name to a living gimmick in two steps: the action table must
// hold a handler for each name, and an area started with such elements must have made one object
// of the matching class. This cast test is the yes-or-no question put to the area's children, used
// through a function pointer so that a table can pair names with classes.
template <class T>
bool Is(TlTask* t) {
  return dynamic_cast<T*>(t) != nullptr;
}

TEST(GimmickNamedElementsTable, EachNameHasItsHandler) {
  for (const char* name : {"MG_PutDoor", "MG_PutJetDamage", "MG_PutMist", "MG_PutKouzui", "MG_PutKouzuiC",
                           "MG_PutSpark", "MG_PutSAKURA", "MG_ChangeStageFog", "MG_PutSparkDelay", "MG_PutDoorByEnemy",
                           "MG_TexScreen"}) {
    const StageActionRow* row = actTblSearchAction(static_cast<int>(std::strlen(name)), name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_NE(row->handler, nullptr) << name;
  }
}

class GimmickNamedElements : public GimmickStage {};

TEST_F(GimmickNamedElements, TheAreaMakesEachNamedGimmick) {
  struct Case {
    const char* name;
    bool (*is)(TlTask*);
  };
  const Case cases[] = {
      {"MG_ChangeStageFog", Is<ChangeStageFog>}, {"MG_PutMist", Is<PutMist>},
      {"MG_PutSpark", Is<PutSpark>},             {"MG_PutSparkDelay", Is<PutSparkDelay>},
      {"MG_PutSAKURA", Is<PutSAKURA>},           {"MG_TexScreen", Is<TexScreen>},
      {"MG_PutJetDamage", Is<PutJetDamage>},     {"MG_PutKouzui", Is<PutKouzui>},
      {"MG_PutKouzuiC", Is<PutKouzuiC>},
  };
  std::vector<fixture::ArrElementSpec> elements;
  u16 id = kFirstTestElement;
  for (const Case& c : cases) elements.push_back(Element(id++, Params(kMotionPackage), {0, 0, 0}, c.name));
  // Both door names make a PutDoor, so the class cannot tell them apart. They are kept out of the
  // table and checked by their kind.
  elements.push_back(Element(id++, Params(kMotionPackage, {0, 1, 0, 0}), {0, 0, 0}, "MG_PutDoor"));
  elements.push_back(Element(id++, Params(kMotionPackage, {0, 1, 0, 0}), {0, 0, 0}, "MG_PutDoorByEnemy"));
  Start(std::move(elements));
  std::vector<TlTask*> children;
  for (TlTask* t = area_->GetChild(); t; t = t->GetNext()) children.push_back(t);
  for (const Case& c : cases) {
    int n = 0;
    for (TlTask* t : children) n += c.is(t) ? 1 : 0;
    // The cast also accepts derived classes. A count of 1 therefore shows too that PutKouzuiC does
    // not pass as a PutKouzui, nor PutSparkDelay as a PutSpark.
    EXPECT_EQ(n, 1) << c.name;
  }
  std::vector<s32> doorKinds;
  for (TlTask* t : children) {
    if (auto* d = dynamic_cast<PutDoor*>(t)) doorKinds.push_back(d->GetKind());
  }
  // Sorting frees the check from the order of the area's children. The expected list must then be
  // in ascending order of the kind values.
  std::sort(doorKinds.begin(), doorKinds.end());
  EXPECT_EQ(doorKinds, (std::vector<s32>{PutDoor::KIND_APPROACH, PutDoor::KIND_ENEMY}));
}

}  // namespace
