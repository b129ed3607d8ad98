// The stage action table and the stage action base: element names to handlers, and the element's
// lists, parameters and status as its object reads them.
#include "game/stage/stage_action.h"

#include <cstring>

#include "game/game_access.h"
#include "game/gimmicks/gm_air.h"
#include "game/gimmicks/gm_destroy.h"
#include "game/gimmicks/gm_destroy_base.h"
#include "game/gimmicks/gm_door.h"
#include "game/gimmicks/gm_ec_generate.h"
#include "game/gimmicks/gm_effects.h"
#include "game/gimmicks/gm_flood.h"
#include "game/gimmicks/gm_floors.h"
#include "game/gimmicks/gm_items.h"
#include "game/gimmicks/gm_jet.h"
#include "game/gimmicks/gm_kekkai.h"
#include "game/gimmicks/gm_object_base.h"
#include "game/gimmicks/gm_particles.h"
#include "game/gimmicks/gm_simple.h"
#include "game/gimmicks/gm_sound_areas.h"
#include "game/sequence/event_actor.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_cntl.h"
#include "game/stage/stage_ground.h"

namespace {

// A factory that answers its object, as a handler.
template <auto Factory>
void Create(TlTask* parent, MapArrange* arrange, MapElement* element) {
  // The factory's answer is dropped, because a handler returns nothing. Each factory named in the
  // table gets its own instance of this template, so its address fits a row as a plain function
  // pointer.
  Factory(parent, arrange, element);
}

// N counts the terminating zero, so the stored length is N - 1: "MG_PutSE" gives N = 9 and length
// 8. A row written without a handler holds null, which _CallAction tests before it calls.
template <size_t N>
constexpr StageActionRow Row(const char (&name)[N], StageActionHandler handler = nullptr) {
  return {static_cast<u32>(N - 1), name, handler};
}

}  // namespace

// The null name in the closing row is what stops the search, so it must stay last. Names are
// matched byte for byte against the text in the arrangement files, so odd spellings have to stay
// as they are. With more rows than STAGE_ACTION_NUM + 1 the table does not compile.
const StageActionRow _StageActionTbl[STAGE_ACTION_NUM + 1] = {
    Row("factGround", factGround),
    Row("fenvFog", fenvFog),
    Row("fenvLightAmbient", fenvLightAmbient),
    Row("fenvLightParallel", fenvLightParallel),
    Row("fbackGround", fbackGround),
    Row("camCustomFollow", camCustomFollow),
    Row("GimmickTlxPool", GimmickTlxPool),
    Row("MG_PutKekkaiObject", Create<MG_PutKekkaiObject>),
    Row("MG_PutDoor", Create<MG_PutDoor>),
    Row("MG_PutECGenerate", Create<MG_PutECGenerate>),
    Row("MG_PutJetDamage", Create<MG_PutJetDamage>),
    Row("MG_PutDestroyObject", Create<MG_PutDestroyObject>),
    Row("MG_PutKadouYuka", MG_PutKadouYuka),
    Row("MG_PutRakkaYuka", MG_PutRakkaYuka),
    Row("MG_PutDestoryMotObj", Create<MG_PutDestoryMotObj>),
    Row("MG_PutDestroyObject2", Create<MG_PutDestroyObject2>),
    Row("MG_PutDestroyBurst", Create<MG_PutDestroyBurst>),
    Row("MG_PutVanishObject", Create<MG_PutVanishObject>),
    Row("MG_PutItem", MG_PutItem),
    Row("MG_EffectRead", Create<MG_EffectRead>),
    Row("MG_PutEffect", Create<MG_PutEffect>),
    Row("MG_PutEffectRandom", Create<MG_PutEffectRandom>),
    Row("MG_PutObject", Create<MG_PutObject>),
    Row("MG_PutMist", Create<MG_PutMist>),
    Row("MG_PutKouzui", Create<MG_PutKouzui>),
    Row("MG_PutKouzuiC", Create<MG_PutKouzuiC>),
    Row("MG_PutSpark", Create<MG_PutSpark>),
    Row("MG_DrawCollision", MG_DrawCollision),
    Row("MG_PutFollowObject", Create<MG_PutFollowObject>),
    Row("MG_PutDamageKabe", MG_PutDamageKabe),
    Row("MG_PutSpiderWeb", Create<MG_PutSpiderWeb>),
    Row("MG_PutSAKURA", Create<MG_PutSAKURA>),
    Row("MG_ChangeStageFog", Create<MG_ChangeStageFog>),
    Row("MG_PutSparkDelay", Create<MG_PutSparkDelay>),
    Row("MG_PutAreaAppearYuka", MG_PutAreaAppearYuka),
    Row("MG_PutWaterFall", Create<MG_PutWaterFall>),
    Row("MG_PutDesObjByEnemy", Create<MG_PutDesObjByEnemy>),
    Row("MG_PutDesObjByTime", Create<MG_PutDesObjByTime>),
    Row("MG_PutSE", MG_PutSE),
    Row("MG_PutDoorByEnemy", Create<MG_PutDoorByEnemy>),
    Row("MG_PutTazrelAppearYuka", MG_PutTazrelAppearYuka),
    Row("MG_PutItem2", Create<MG_PutItem2>),
    Row("MG_TexScreen", Create<MG_TexScreen>),
    Row("MG_PutAdxCreateArea", Create<MG_PutAdxCreateArea>),
    Row("MG_PutSECreateArea", Create<MG_PutSECreateArea>),
    Row("STGACT_SetStartPR", STGACT_SetStartPR),
    Row("TaskGen_ExitStage", TaskGen_ExitStage),
    Row("EventObject", EventObject),
    Row("EventCamMotion", EventCamMotion),
    Row("EventPlayer", EventPlayer),
    {0, nullptr, nullptr},
};

// The length is compared before the bytes, so the name needs no terminating zero and a prefix
// never matches: "MG_PutItem" with length 10 passes over "MG_PutItem2", whose length is 11. An
// unknown name gives null.
const StageActionRow* actTblSearchAction(int length, const char* name) {
  // Tested while the length is still signed; the cast below would turn a negative one into a huge
  // count.
  if (length < 1 || !name) return nullptr;
  for (const StageActionRow* r = _StageActionTbl; r->name; ++r) {
    if (r->length == static_cast<u32>(length) && std::memcmp(r->name, name, r->length) == 0) return r;
  }
  return nullptr;
}

// Arrangement and element are kept as a pair or both dropped. The accessors below can therefore
// test one of the two pointers and rely on the other.
CStageAction::CStageAction(TlTask* parent, MapArrange* arrange, MapElement* element)
    : TlTask(parent),
      _sa_key(arrange && element ? element->Key() : STAGE_ACTION_NO_KEY),
      _sa_arrange(arrange && element ? arrange : nullptr),
      _sa_element(arrange && element ? element : nullptr) {}

CStageAction::~CStageAction() = default;

void* CStageAction::GetEtc(u32 i) const { return _sa_arrange ? _sa_arrange->GetEtc(_sa_element, i) : nullptr; }

// Without an arrangement the model is cleared here, as MapArrange::GetTextureModel does for an
// index that names nothing, so the caller's pointer is written on both paths.
VdTexture* CStageAction::GetTextureModel(const VdModel** model, u32 i) const {
  if (_sa_arrange) return _sa_arrange->GetTextureModel(model, _sa_element, i);
  if (model) *model = nullptr;
  return nullptr;
}

VdMotion* CStageAction::GetMotion(u32 i) const { return _sa_arrange ? _sa_arrange->GetMotion(_sa_element, i) : nullptr; }

// A missing element or a missing list reads as MAP_PARAM_NONE, the same value that marks an unused
// entry in a package list.
u32 CStageAction::GetParameter(u32 i) const {
  const Parameters* p = _sa_element ? _sa_element->params.get() : nullptr;
  return p ? p->GetData(i) : MAP_PARAM_NONE;
}

// The pointer leads into the linked arrangement image, not to a copy: a write changes the loaded
// data, and the pointer dies with the area's image.
u32* CStageAction::GetParamPtr(u32 i) const {
  Parameters* p = _sa_element ? _sa_element->params.get() : nullptr;
  return p ? p->GetDataPtr(i) : nullptr;
}

f32* CStageAction::GetSourceScale() const { return _sa_element ? _sa_element->scale : nullptr; }

s32* CStageAction::GetSourceRotation() const { return _sa_element ? _sa_element->rotation : nullptr; }

// Without an element the output stays untouched, so the caller has to give it a value beforehand
// if it needs one.
void CStageAction::SetSourcePosition(KdPoint* out) const {
  if (!out || !_sa_element) return;
  out->Set(_sa_element->position[0], _sa_element->position[1], _sa_element->position[2], 1.0f);
}

// Zero for a missing element means that no status bit is set, so such an object is neither
// passable nor permitted to draw.
u32 CStageAction::GetElementStatus() const { return _sa_element ? _sa_element->status : 0; }

int CStageAction::IsCollisionPass() const { return (GetElementStatus() & MAP_STATUS_PASSABLE) ? 1 : 0; }

// The off bit wins over the other two: DRAW_OFF together with ALWAYS_DRAW gives 0. With it clear,
// either ALWAYS_DRAW or IN_SIGHT is enough.
int CStageAction::IsPermitDraw() const {
  const u32 s = GetElementStatus();
  return !(s & MAP_STATUS_DRAW_OFF) && (s & (MAP_STATUS_ALWAYS_DRAW | MAP_STATUS_IN_SIGHT)) ? 1 : 0;
}

void CStageAction::SetPermitDrawOff() {
  if (_sa_element) _sa_element->OrStatus(MAP_STATUS_DRAW_OFF);
}

// AndStatus takes the bits to keep, hence the complement; the sight and passable bits survive.
void CStageAction::ClrPermitDrawOff() {
  if (_sa_element) _sa_element->AndStatus(~MAP_STATUS_DRAW_OFF);
}

// Acts at once and creates no task, so nothing remains of it once the area's elements have been
// walked.
void STGACT_SetStartPR(TlTask*, MapArrange*, MapElement* element) {
  if (!element) return;
  const KdPoint pos{element->position[0], element->position[1], element->position[2], 1.0f};
  const KdRotation rot{element->rotation[0], element->rotation[1], element->rotation[2]};
  SetStageCntlOwnPos(&pos);
  SetStageCntlOwnRot(&rot);
}

// The new task is not stored here; it hangs under the parent, and an area deletes its children
// when it goes.
void TaskGen_ExitStage(TlTask* parent, MapArrange* arrange, MapElement* element) {
  new ExitStage(parent, arrange, element);
}

ExitStage::ExitStage(TlTask* parent, MapArrange* arrange, MapElement* element)
    : TlTask(parent), _arrange(arrange), _element(element) {}

ExitStage::~ExitStage() = default;

// Runs until the stage attribute shows the exit kind, then sends the fade message and sets the
// clear status a single time; _done blocks a repeat on later calls.
void ExitStage::Main() {
  if (_done) return;
  // The shift binds tighter than the mask, so the kind field is moved down first and then cut out.
  if ((GetStageCntlAttr() >> STAGE_ATTR_KIND_SHIFT & STAGE_ATTR_KIND_MASK) == STAGE_ATTR_KIND_EXIT) {
    SendMessageToStageCntl(STAGE_MSG_END_FADE, nullptr);
    SetGameStatus(GAME_STATUS_STAGE_CLEAR);
    _done = 1;
    return;
  }
  // Reported again on each call until the exit kind appears.
  SetStageCntlStatus(STAGE_CNTL_EXIT_PRESENT);
}
