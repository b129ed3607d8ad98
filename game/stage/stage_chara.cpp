// The stage character registry: its roots, the stage physics and the score card of the stage.
#include "game/stage/stage_chara.h"

#include <algorithm>

#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/objects/object_base.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/objects/target_base.h"
#include "game/objects/power_data.h"
#include "game/stage/cam_manage.h"
#include "game/stage/camera_control.h"
#include "game/stage/stage_cntl.h"
#include "game/stage/stage_seams.h"
#include "game/file_access.h"
#include "game/file_failures.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_refusal.h"
#include "tl/tl_model_data.h"
#include "tl/tl_texture_table.h"
#include "veldra/vd_texture.h"

namespace {

constexpr const char* kStageDataFiles[] = {"STAGEDATA01.TLD", "STAGEDATA02.TLD", "STAGEDATA03.TLD",
                                           "STAGEDATA04.TLD", "STAGEDATA05.TLD", "STAGEDATA06.TLD",
                                           "STAGEDATA07.TLD", "STAGEDATA08.TLD"};
constexpr int kLastStageNumbers = 16;
constexpr f32 kStageColorAlpha = 0.7f;
constexpr f32 kStageColorAlphaDark = 0.9f;

// A package loaded from its image and reported; null without an image (the file service has named
// the file) or when the image does not hold the whole container or is no package (the file is
// named here, and the stage counts it as a file it could not load).
TlMultiModelData* LoadPackage(void* image, const char* name) {
  if (!image) return nullptr;
  auto* p = CheckContainerHeapImage(image) ? new TlMultiModelData : nullptr;
  if (p) {
    const KdRefusalFile file(name);
    if (!p->Load(image)) {
      delete p;
      p = nullptr;
    }
  }
  if (!p) {
    FileRefusedPrint(name);
    NoteFileFailure();
    return nullptr;
  }
  ActionCharacterLoaded(p);
  return p;
}

}  // namespace

const char* StageDataFileName(int last_stage) {
  if (last_stage < 0 || last_stage >= kLastStageNumbers) return kStageDataFiles[0];
  return kStageDataFiles[last_stage / 2];
}

VdColorReal StageColorFor(int last_stage) {
  const bool dark = last_stage == 10 || last_stage == 11 || last_stage < 0 || last_stage >= kLastStageNumbers;
  return {dark ? kStageColorAlphaDark : kStageColorAlpha, 0.0f, 0.0f, 0.0f};
}

CStageChara::CStageChara(TlTask* parent, int mode) : TlTask(parent), _mode(mode) {
  // The roots, in the order the passes visit them.
  _camera_root = new TlTask(this);
  _player_root = new TlTask(this);
  _bullet_root = new TlTask(this);
  _after_image_root = new TlTask(this);
  _item_root = new TlTask(this);
  _enemy_root = new TlTask(this);
  _enemy_bullet_root = new TlTask(this);
  PadSystemInit();
}

CStageChara::~CStageChara() {
  // The characters go while the registry they ask for (the player, the packages) is still whole.
  while (TlTask* child = GetChild()) delete child;
  PadSystemTerm();
  // The stage files still loading would be written into this task after it is gone.
  for (void** image : {&_def_image, &_data_image})
    if (AbortFileLoadRequest(image)) *image = nullptr;
  delete _def_package;
  _def_package = nullptr;
  if (_def_image) FreeHeap(&_def_image);
  delete _data_package;
  _data_package = nullptr;
  if (_data_image) FreeHeap(&_data_image);
  delete _owned_object;
  _owned_object = nullptr;
  delete _owned_surface;
  _owned_surface = nullptr;
  if (_boss_hits_off) _card.boss = 0;
  scoreSetCard(&_card, -1, -1, -1);
}

void CStageChara::Pre() { PadSystemProc(); }

void CStageChara::StageFileLoadRequest() {
  const int n = scoreGetLastStageNo();
  FileLoadRequest(STAGE_FILE_DIR, STAGE_DEF_FILE, &_def_image);
  FileLoadRequest(STAGE_FILE_DIR, StageDataFileName(n), &_data_image);
  _stage_color = StageColorFor(n);
}

void CStageChara::StageFileLoadEnd() {
  delete _def_package;
  delete _data_package;
  _def_package = LoadPackage(_def_image, STAGE_DEF_FILE);
  _data_package = LoadPackage(_data_image, StageDataFileName(scoreGetLastStageNo()));
  // The stage data is extension data 0 of the definition package, past its chunk header. Data
  // too short for the fields before the death heights is not taken: the defaults stay.
  _stage_data = StageDataOf(_def_package, &_stage_data_size);
  if (_stage_data) SetStageData(_stage_data);
  // A definition package that holds no stage data is a file of another kind: the defaults stay,
  // and the stage counts it as a file it could not load.
  if (_def_package && !_stage_data) {
    FileRefusedPrint(STAGE_DEF_FILE);
    NoteFileFailure();
  }
  // The stage's camera control, with the stage camera data when there is stage data.
  if (!_camera_task) {
    _camera_control = new CCameraControl(_camera_root, _stage_data ? _stage_data->camera : nullptr);
    _camera_task = _camera_control;
  }
}

bool CStageChara::GetDeathHeight(f32* out) const {
  return StageDeathHeightOf(_stage_data, _stage_data_size, scoreGetLastStageNo(), out);
}

SStageData* StageDataOf(TlMultiModelData* def, u32* size) {
  *size = 0;
  if (!def || def->GetExtDataNum() == 0) return nullptr;
  u32 bytes = 0;
  u8* body = TlChunkData(static_cast<KdChunk*>(def->GetExtData(0)), STAGE_DATA_MIN_SIZE, &bytes);
  if (!body) return nullptr;
  *size = bytes;
  return reinterpret_cast<SStageData*>(body);
}

bool StageDeathHeightOf(const SStageData* data, u32 size, int n, f32* out) {
  if (!data || n < 0 || n >= SCORE_STAGE_NUM) return false;
  const u64 end = STAGE_DATA_MIN_SIZE + sizeof(f32) * (static_cast<u64>(n) + 1);
  if (end > size) return false;
  *out = data->death_height[n];
  return true;
}

int CStageChara::CheckPlayerAlive() const { return _player && !StagePlayerIsDead(_player) ? 1 : 0; }

void CStageChara::Main() {
  ++_frame;
  MainKillWindow();
  f32 h = 0.0f;
  if (!GetDeathHeight(&h)) return;
  // Everything under the enemy root below the death height, then the player, takes a fall.
  KdPoint origin{0.0f, 0.0f, 0.0f, 1.0f};
  SPowerData fall;
  for (TlTask* t = _enemy_root->GetChild(); t; t = t->GetNext()) {
    auto* o = dynamic_cast<CObjectBase*>(t);
    if (!o || o->GetPosition()->y >= h) continue;
    fall.MakeDeathFall();
    o->Damage(&origin, &fall);
  }
  if (CObjectBase* p = StagePlayerObject(_player); p && p->GetPosition()->y < h) {
    fall.MakeDeathFall();
    p->Damage(&origin, &fall);
  }
}

namespace {
// What the camera reads of the stage's player: it only ever hands back the object `player` gave.
CPlayer* AsPlayer(CObjectBase* o) { return static_cast<CPlayer*>(o); }
const CamPlayerCalls kCamPlayerCalls = {
    []() -> CObjectBase* { return GetStagePlayer(); },
    [](CObjectBase* p) { return AsPlayer(p)->GetPadEnable(); },
    [](CObjectBase* p) { return AsPlayer(p)->GetPadId(); },
    [](CObjectBase* p, int entry) -> u64 {
      return entry >= 0 && entry < PPC_NUM ? AsPlayer(p)->GetPadMask(static_cast<PlayerPadConfig>(entry)) : 0;
    },
    [](CObjectBase* p) -> CObjectBase* { return AsPlayer(p)->GetLockedTarget(); },
    [](CObjectBase* p) { return static_cast<int>(AsPlayer(p)->GetWallType()); },
};
}  // namespace

void CStageChara::SetPlayer(CPlayer* player) {
  _player = player;
  // The camera follows the stage's player from now on.
  if (player) camMngSetPlayerCalls(&kCamPlayerCalls);
  camMngResetViewPos();
}

void CStageChara::SetStageData(const SStageData* data) {
  if (!data) return;
  _gravity = data->gravity;
  _air_resist = data->air_resist;
  _drag = data->drag;
  _sound_attenuation = data->sound_attenuation;
}

void CStageChara::AddGravity(KdVector* v, f32 t) const { v->y += _gravity * t; }

void CStageChara::AddAirResist(KdVector* v, f32 t) const {
  for (f32* c : {&v->x, &v->y, &v->z}) {
    if (KdAbs(*c) < STAGE_AIR_RESIST_REST) *c = 0.0f;
  }
  const f32 f = std::clamp(1.0f - t * _air_resist, 0.0f, 1.0f);
  v->Mul(f);
}

void CStageChara::AddDragResist(KdVector* v, f32 t) const {
  const f32 d = _drag * t;
  for (f32* c : {&v->x, &v->z}) {
    if (KdAbs(*c) - d < 0.0f) {
      *c = 0.0f;
    } else {
      *c += *c > 0.0f ? -d : d;
    }
  }
}

void CStageChara::KillAfterImageChild() {
  for (TlTask* t = _after_image_root->GetChild(); t; t = t->GetNext()) t->Kill();
}

CPlayer* GetStagePlayer() {
  CStageChara* chara = GetStageCharaBase();
  return chara ? chara->GetPlayer() : nullptr;
}
