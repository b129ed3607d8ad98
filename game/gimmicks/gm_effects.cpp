// Effect placements: the effect kept running in sight, the effect fired after random pauses and
// the effect archive loader.
#include "game/gimmicks/gm_effects.h"

#include <cstring>

#include "game/game_access.h"
#include "game/gimmicks/gm_pieces.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_math.h"
#include "tl/tl_model_data.h"

namespace {

enum : u32 { PE_ID = 8, PE_CLIP = 9, PE_PERMANENT = 10 };
enum : u32 { PR_ID = 8, PR_LONGEST = 9, PR_CLIP = 10, PR_STOP = 11, PR_LINK = 12 };
enum : u32 { ER_COUNT = 8 };

}  // namespace

// ---- kept effect ----

PutEffect::PutEffect(TlTask* parent, MapArrange* arrange, MapElement* element) : GM_ObjectBase(parent, arrange, element) {
  _id = static_cast<unsigned>(ParamI(PE_ID));
  _gm_clip = ParamI(PE_CLIP);
  if (ParamCount() > PE_PERMANENT) _permanent = ParamI(PE_PERMANENT) != 0 ? 1 : 0;
  // A permanent effect is requested once here; Main then returns at once, so clipping does not
  // stop it and the destructor does.
  if (_permanent) _handle = CreateEffect(_id, nullptr, &_gm_position, &_gm_rotation, &_gm_scale);
}

PutEffect::~PutEffect() {
  if (_handle != 0) StopEffectByHanle(_handle, 0);
}

void PutEffect::Main() {
  if (_permanent) return;
  GM_ObjectBase::Main();
  // A handle of 0 means no effect is held. If the request gives 0, it is made again on the next
  // visible frame.
  if (_gm_visible && _handle == 0) {
    _handle = CreateEffect(_id, nullptr, &_gm_position, &_gm_rotation, &_gm_scale);
  } else if (!_gm_visible && _handle != 0) {
    StopEffectByHanle(_handle, 0);
    _handle = 0;
  }
}

// ---- random effect ----

PutEffectRandom::PutEffectRandom(TlTask* parent, MapArrange* arrange, MapElement* element)
    : GM_ObjectBase(parent, arrange, element) {
  _id = static_cast<unsigned>(ParamI(PR_ID));
  _longest = ParamI(PR_LONGEST);
  _gm_clip = ParamI(PR_CLIP);
  _stop = ParamI(PR_STOP);
  _state = GM_FXRAND_RESET;
  _handle = 0;
  _pause = gmTruncate(static_cast<f32>(_longest) * KdRandom());
  // A pause that truncates to 0 becomes the longest one: with a longest of 120, a random 0.25
  // gives 30 frames, while 0.005 gives 0.6, cut to 0, and so 120.
  if (_pause == 0) _pause = _longest;
  _counter = 0;
  const s32 link = ParamI(PR_LINK);
  if (link != 0) {
    _linked = gmSearchElement(_sa_arrange, link);
    _link = 1;
  }
}

PutEffectRandom::~PutEffectRandom() {
  if (_handle != 0) StopEffectByHanle(_handle, 0);
}

// Without the stop parameter the handle is dropped but the effect is left to play out; from then
// on neither EffectControl nor the destructor can stop it.
void PutEffectRandom::Reset() {
  if (_handle != 0 && _stop) StopEffectByHanle(_handle, 0);
  _handle = 0;
  _counter = 0;
  _pause = gmTruncate(static_cast<f32>(_longest) * KdRandom());
  if (_pause == 0) _pause = _longest;
}

// The state is left alone, so an effect cut off out of sight comes back only when the cycle
// reaches its next request.
void PutEffectRandom::EffectControl() {
  if (_gm_visible || _handle == 0) return;
  StopEffectByHanle(_handle, 0);
  _handle = 0;
}

// The cycle is reset, pause, request, turn and back to reset, one step a call. Both waits draw
// their own pause through Reset. The test comes before the increment, so a pause of 3 takes four
// calls, with the counter at 0, 1, 2 and 3.
void PutEffectRandom::ExecEffect() {
  switch (_state) {
    case GM_FXRAND_RESET:
      Reset();
      _state = GM_FXRAND_PAUSE;
      break;
    case GM_FXRAND_PAUSE:
      if (_counter == _pause) _state = GM_FXRAND_REQUEST;
      ++_counter;
      break;
    case GM_FXRAND_REQUEST:
      // Reset must come before the new effect is made: it clears the handle, and after the request
      // it would lose the new one.
      Reset();
      _handle = CreateEffect(_id, nullptr, &_gm_position, &_gm_rotation, &_gm_scale);
      _state = GM_FXRAND_TURN;
      break;
    case GM_FXRAND_TURN:
      if (_counter == _pause) _state = GM_FXRAND_RESET;
      ++_counter;
      break;
    default:
      break;
  }
}

void PutEffectRandom::Main() {
  GM_ObjectBase::Main();
  EffectControl();
  // A link without its element keeps the arranged height.
  if (_link && _linked) std::memcpy(&_gm_position.y, &_linked->link, sizeof(f32));
  // The linked height is copied above, so an effect requested in this call starts at it. Out of
  // sight the cycle stands still and later goes on from the same count.
  if (_gm_visible) ExecEffect();
}

// ---- effect archives ----

EffectRead::EffectRead(TlTask* parent, MapArrange* arrange, MapElement* element)
    : CStageObject(parent, arrange, element) {
  if (!_sa_element) return;
  TlMultiModelData* package = GetGimmickTlx(static_cast<int>(GetParameter(GM_PARAM_PACKAGE)));
  const s32 n = gmParamI(_sa_element, ER_COUNT);
  if (!package) return;
  // Bounded by both the placed count and what the package holds; a count of 0 or less loads
  // nothing.
  for (s32 i = 0; i < n && i < package->GetExtDataNum(); ++i) {
    auto* chunk = static_cast<KdChunk*>(package->GetExtData(static_cast<s16>(i)));
    if (chunk && LoadEffectData(chunk, GM_EFFECT_READ_ID, 0)) ++_loaded;
  }
}

PutEffect* MG_PutEffect(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new PutEffect(parent, arrange, element);
}

PutEffectRandom* MG_PutEffectRandom(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new PutEffectRandom(parent, arrange, element);
}

EffectRead* MG_EffectRead(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new EffectRead(parent, arrange, element);
}
