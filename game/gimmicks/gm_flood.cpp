// PutKouzui: a flood cycling its water levels, with a wave on its effect ground, a splash when the
// player dashes under the surface and a streamed loop per movement; PutKouzuiC rides its height.
#include "game/gimmicks/gm_flood.h"

#include <algorithm>
#include <cstring>

#include "game/collision/col_link.h"
#include "game/collision/col_mesh.h"
#include "game/game_access.h"
#include "game/objects/player.h"
#include "game/stage/stage_area.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"
#include "veldra/vd_object3d.h"

const char GM_FloodLoopTbl[GM_FLOOD_LOOP_NUM][128] = {"bgm05_00_01e.adx", "bgm05_00_02e.adx", "bgm05_00_03e.adx"};

f32 gmLinkHeight(const MapElement* element) {
  f32 h = 0.0f;
  if (element) std::memcpy(&h, &element->link, sizeof h);
  return h;
}

namespace {

enum FloodParam : u32 {
  P_COUNT = 8,
  P_RISE = 9,
  P_OFFSET = 10,
  P_LEVELS = 11,  // value, hold frames of each level
};
enum RiderParam : u32 { P_FLOOD = 15 };

// The levels the element's parameter list holds: a count past them is damaged data.
s32 ListedLevels(const MapElement* e) {
  const u32 count = gmParamCount(e);
  return count > P_LEVELS ? static_cast<s32>((count - P_LEVELS) / 2) : 0;
}

// Height below the collision surface at which a dash throws a splash, and the splash's depth.
constexpr f32 kSplashDepth = 2.0f;
constexpr f32 kSplashDrop = 4.0f;

}  // namespace

PutKouzui::PutKouzui(TlTask* parent, MapArrange* arrange, MapElement* element) : GM_ObjectBase(parent, arrange, element) {
  _n = std::max(ParamI(P_COUNT), 0);
  if (_n > ListedLevels(_sa_element)) _n = 0;  // refused by the factory; made directly, no levels
  if (_n > 0) {
    _level = new Level[static_cast<u32>(_n)];
    for (s32 j = 0; j < _n; ++j) {
      _level[j].value = ParamI(P_LEVELS + 2 * static_cast<u32>(j));
      _level[j].hold = ParamI(P_LEVELS + 2 * static_cast<u32>(j) + 1);
    }
  }
  _offset = ParamF(P_OFFSET);
  _index = 0;
  _timer = _n > 0 ? _level[0].hold : 0;
  // A move over no frames (or fewer) takes one.
  _rise = std::max(ParamI(P_RISE), 1);
  _state = HOLDING;
  void* image = const_cast<void*>(PackageExtData(0));
  if (image && scolCreate(&_link, &_data, image, COL_KIND_EFFECT_GROUND, 0, 0) && _link) {
    _link->ownerType = COL_OWNER_STAGE_OBJECT;
    _link->owner = this;
    _link->ownerWord = _sa_key;
  }
  scolSetGrdPosition(_link, nullptr, &_so_position, &_so_rotation, 1);
  _height = _n > 0 ? GM_FLOOD_LEVEL_UNITS * static_cast<f32>(_level[0].value) : _so_position.y;
  _so_position.y = _height;
  _gm_position.y = _height;
  _colHeight = _height;
  _wave = 0;
  _playing = LOOP_NONE;
  KdMatrixUnit(_splashMatrix);
}

PutKouzui::~PutKouzui() {
  delete[] _level;
  scolDelete(&_link, &_data);
}

void PutKouzui::Main() {
  CStageChara* chara = GetStageCharaBase();
  _beKilled = chara ? chara->GetNowBeKilled() : 0;
  // The flood freezes, silent, while the player is being killed.
  if (_beKilled) {
    LoopSoundStopNow();
    return;
  }
  _player = GetStagePlayer();
  if (_n > 0) {
    switch (_state) {
      case HOLDING:
        if (--_timer == 0) {
          const s32 next = (_index + 1) % _n;
          _speed = GM_FLOOD_LEVEL_UNITS * static_cast<f32>(_level[next].value - _level[_index].value) /
                   static_cast<f32>(_rise);
          _index = next;
          _state = MOVING;
          _timer = _rise;
          _loop = _speed > 0.0f ? LOOP_RISE : LOOP_FALL;
        }
        break;
      case MOVING:
        --_timer;
        _height += _speed;
        if (_timer == 0) {
          _state = HOLDING;
          _timer = _level[_index].hold;
          _height = GM_FLOOD_LEVEL_UNITS * static_cast<f32>(_level[_index].value);
          _loop = LOOP_HOLD;
        }
        break;
      default: break;
    }
  }
  _so_position.y = _height;
  _gm_position.y = _height;
  _colHeight = _height + GM_FLOOD_WAVE * KdSin(_wave) + _offset;
  _wave = (_wave + GM_FLOOD_WAVE_STEP) & 0xFFFF;
  if (!_player || _player->GetLife() != 0) {
    if (_sa_element) std::memcpy(&_sa_element->link, &_colHeight, sizeof _colHeight);
  } else if (_splash && !CheckEffectEnd(_splash)) {
    StopEffectByHanle(_splash, 0);
  }
  if (_player) {
    const KdPoint* p = _player->GetPosition();
    const KdPoint at{p->x, _colHeight - kSplashDrop, p->z, 1.0f};
    KdMatrixUnit(_splashMatrix);
    KdMatrixTranslate(_splashMatrix, &at);
    if (p->y < _colHeight - kSplashDepth && _player->GetJustDash()) {
      _splash = RequestEffect(GM_FLOOD_SPLASH, 0, _player->GetObject(), reinterpret_cast<f32(*)[16]>(_splashMatrix));
    }
    const KdPoint ground{p->x, _colHeight, p->z, 1.0f};
    scolSetGrdPosition(_link, nullptr, &ground, &_so_rotation, 1);
  }
  RequestADX(_loop);
}

void PutKouzui::RequestADX(s8 index) {
  if (!_player) return;
  if (!AdxIsFreeTrack(GM_FLOOD_TRACK) && !_loopStarted) return;
  _loopStarted = 1;
  if (index == _playing || index < 0 || index >= GM_FLOOD_LOOP_NUM) return;
  AdxRequest(GM_FloodLoopTbl[index], 1, 1, GM_FLOOD_TRACK);
  _playing = index;
}

void PutKouzui::LoopSoundStopNow() {
  if (_playing == LOOP_NONE) return;
  AdxTrackDelete(GM_FLOOD_TRACK);
  _playing = LOOP_NONE;
}

PutKouzui* MG_PutKouzui(TlTask* parent, MapArrange* arrange, MapElement* element) {
  if (gmParamI(element, P_COUNT) > ListedLevels(element)) {
    StageAreaElementRefused(parent);
    return nullptr;
  }
  return new PutKouzui(parent, arrange, element);
}

// ---- PutKouzuiC ----

PutKouzuiC::PutKouzuiC(TlTask* parent, MapArrange* arrange, MapElement* element) : PutObject(parent, arrange, element) {
  _gm_fog = 1.0f;
  if (_sa_arrange) _flood = _sa_arrange->SearchElement(static_cast<u16>(ParamI(P_FLOOD) & 0xFFFF));
}

void PutKouzuiC::Main() {
  PutObject::Main();
  // Without its flood the object keeps its own height.
  if (_flood) _gm_position.y = gmLinkHeight(_flood);
}

PutKouzuiC* MG_PutKouzuiC(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new PutKouzuiC(parent, arrange, element);
}
