// The stage character registry: its roots, the stage physics and the score card of the stage.
#include "game/stage/stage_chara.h"

#include <algorithm>

#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_cntl.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_texture.h"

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
  PadSystemTerm();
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

void CStageChara::SetPlayer(CPlayer* player) {
  _player = player;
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
