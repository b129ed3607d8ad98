// Sound areas: looping sound effects faded in and out as the player enters and leaves a shape or
// a box, and music streamed on track 1 while the player stays in a box.
#include "game/gimmicks/gm_sound_areas.h"

#include "game/collision/col_link.h"
#include "game/collision/col_mesh.h"
#include "game/collision/scol.h"
#include "game/game_access.h"
#include "game/stage/stage_chara.h"

// Turns the player's presence in an area into sound. Each Main acts on _inside by calling a
// request or a stop, and the playing flags make repeated calls do nothing, so a sound starts on
// entry and fades on exit. GmSoundArea carries the loop, GmBoxArea adds a box made from the
// parameters, and the music area also demands that a change of presence lasts some frames before
// it acts. This table is indexed by _se, which the loop areas use as a sound number instead.
const char GM_AdxAreaNames[GM_ADX_NAME_NUM][GM_ADX_NAME_SIZE] = {"bgm01_00_02e.adx", "bgm05_00_01e.adx"};

namespace {

// Parameters of the sound areas.
enum : u32 { P_SE = 8, P_VOLUME = 9, P_CORNER = 10, P_EDGE_X = 13, P_EDGE_Y = 14, P_EDGE_Z = 15 };

// Set by the first "MG_PutSE" of the run; never cleared.
int _PutSECreated = 0;

}  // namespace

// ---- the loop ----

GmSoundArea::GmSoundArea(TlTask* parent, MapArrange* arrange, MapElement* element)
    : GM_ObjectBase(parent, arrange, element) {
  _se = ParamI(P_SE);
  _inside = 0;
  // Cut to 8 bits: a parameter of 256 ends as 0, which LoopRequest and StreamRequest take as
  // nothing to play.
  _gm_loopVolume = static_cast<u8>(ParamI(P_VOLUME));
}

void GmSoundArea::LoopRequest() {
  if (_gm_loopPlaying || _gm_loopVolume == 0) return;
  const s32 voice = SoundRequest(static_cast<s16>(_se), 0, 1);
  // A failed start leaves the flag clear, so the next frame spent inside tries again.
  if (voice == -1) return;
  _gm_loopVoice = voice;
  _gm_loopPlaying = 1;
  _gm_loopBank = SEGetTltID(static_cast<s16>(_se));
  SetOneShotSETimeVol(static_cast<u32>(_gm_loopBank), static_cast<u32>(voice), GM_SE_AREA_FADE_MS, _gm_loopVolume);
}

void GmSoundArea::LoopStop() {
  if (!_gm_loopPlaying) return;
  // A loop marked playing before any voice was started has nothing to fade.
  if (_gm_loopVoice != -1) {
    SetOneShotSEFadeOut(this, static_cast<u32>(_gm_loopBank), static_cast<u32>(_gm_loopVoice), GM_SE_AREA_FADE_MS);
  }
  _gm_loopPlaying = 0;
}

// ---- PutSE ----

PutSE::PutSE(TlTask* parent, MapArrange* arrange, MapElement* element) : GmSoundArea(parent, arrange, element) {
  if (GetParameter(GM_PARAM_PACKAGE) != 0) Gm_CreateCollision(0);
  // No sound starts before a first frame outside the shape has cleared the flag.
  _gm_loopPlaying = 1;
}

void PutSE::Main() {
  GM_ObjectBase::Main();
  // The flag starts as 1, so a player who begins inside hears nothing: LoopRequest returns early
  // until the first LoopStop clears the flag.
  if (_inside) LoopRequest();
  else LoopStop();
}

void MG_PutSE(TlTask* parent, MapArrange* arrange, MapElement* element) {
  if (_PutSECreated) return;
  _PutSECreated = 1;
  new PutSE(parent, arrange, element);
}

// ---- boxes ----

GmBoxArea::GmBoxArea(TlTask* parent, MapArrange* arrange, MapElement* element) : GmSoundArea(parent, arrange, element) {
  _box.p.Set(ParamF(P_CORNER), ParamF(P_CORNER + 1), ParamF(P_CORNER + 2), 1.0f);
  _box.v[0] = KdVector{ParamF(P_EDGE_X), 0.0f, 0.0f, 0.0f};
  _box.v[1] = KdVector{0.0f, ParamF(P_EDGE_Y), 0.0f, 0.0f};
  _box.v[2] = KdVector{0.0f, 0.0f, ParamF(P_EDGE_Z), 0.0f};
  _format.type = COL_TYPE_BOX;
  _format.nodes = 1;
  _format.countdown = 0;
  _format.node = -1;
  _boxData = colDataCreate(&_format, &_format + 1);
  if (!_boxData) return;
  _boxLink = colLinkCreateData(COL_KIND_APPROACH, 0, _boxData);
  if (!_boxLink) {
    // Either failure leaves no link, so the users of the box need to test only _boxLink.
    scolDelete(nullptr, &_boxData);
    return;
  }
  scolSetColPosition(_boxLink, _gm_object, &_gm_position, &_gm_rotation, 1);
  colDataSetDirectBox(_boxData, &_box);
}

GmBoxArea::~GmBoxArea() { scolDelete(&_boxLink, &_boxData); }

PutSECreateArea::PutSECreateArea(TlTask* parent, MapArrange* arrange, MapElement* element)
    : GmBoxArea(parent, arrange, element) {}

void PutSECreateArea::Main() {
  GM_ObjectBase::Main();
  _inside = _boxLink && colLinkCheckKindLevel(COL_KIND_BODY, 1, _boxLink) ? 1 : 0;
  if (_inside) {
    // With a body inside but no stage player, the loop is neither started nor stopped.
    if (GetStagePlayer()) LoopRequest();
  } else {
    LoopStop();
  }
}

// ---- music ----

PutAdxCreateArea::PutAdxCreateArea(TlTask* parent, MapArrange* arrange, MapElement* element)
    : GmBoxArea(parent, arrange, element) {
  if (!_boxLink) return;
  _boxLink->ownerType = COL_OWNER_STAGE_OBJECT;
  _boxLink->owner = this;
  _boxLink->ownerWord = _sa_key;
}

void PutAdxCreateArea::StreamRequest() {
  if (_counter < GM_ADX_AREA_HOLD_FRAMES || !GetStagePlayer() || _playing) return;
  // The track is cleared before the volume and index are tested, so an area that plays nothing
  // still ends what was on it.
  if (!AdxIsFreeTrack(GM_ADX_AREA_TRACK)) AdxTrackDelete(GM_ADX_AREA_TRACK);
  // Only the two listed streams exist: another index plays nothing.
  if (_gm_loopVolume == 0 || _se < 0 || _se >= static_cast<s32>(GM_ADX_NAME_NUM)) return;
  _playing = AdxRequest(GM_AdxAreaNames[_se], 1, 1, GM_ADX_AREA_TRACK) != 0 ? 1 : 0;
}

void PutAdxCreateArea::StreamStop() {
  if (_counter < GM_ADX_AREA_HOLD_FRAMES || !_playing) return;
  AdxSetFadeOut(GM_ADX_AREA_TRACK, GM_ADX_AREA_FADE_FRAMES);
  _playing = 0;
}

void PutAdxCreateArea::Main() {
  GM_ObjectBase::Main();
  // Any change restarts the count, so stepping briefly over the edge neither starts nor stops
  // music: with a hold of 3 the count is 0 in the frame of the change and allows action 3 frames
  // later.
  if (_inside != _lastInside) _counter = 0;
  CStageChara* chara = GetStageCharaBase();
  _killed = chara && chara->GetNowBeKilled() ? 1 : 0;
  if (_killed && _playing) {
    // A kill cuts the stream at once, without the hold or the fade of StreamStop.
    AdxTrackDelete(GM_ADX_AREA_TRACK);
    _playing = 0;
  }
  if (_inside && !_killed) StreamRequest();
  else if (!_inside) StreamStop();
  _lastInside = _inside;
  // Presence has to be reported anew before each Main; without a report the next frame counts as
  // outside.
  _inside = 0;
  ++_counter;
}

PutSECreateArea* MG_PutSECreateArea(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new PutSECreateArea(parent, arrange, element);
}

PutAdxCreateArea* MG_PutAdxCreateArea(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new PutAdxCreateArea(parent, arrange, element);
}
