// The command table of the event scripts and the handlers of the flow and screen commands: the
// commands that do nothing, Playable, EventExit, the fades, captions and textured overlays.
#include <cstring>

#include "game/game_access.h"
#include "game/objects/player.h"
#include "game/sequence/event_action.h"
#include "event_command_args.h"
#include "game/sequence/translate.h"
#include "game/stage/stage_chara.h"
#include "veldra/vd_texture.h"

using eact::F32;
using eact::Elapsed;
using eact::ResetCounter;
using eact::S32;
using eact::U32;

namespace {

// A colour component of the file within 0..1 (a value outside would not convert to a byte when
// the cover is drawn; NaN counts as 0).
f32 Unit(f32 v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }


// Fades the event's cover from its present rate to `end`: colour words 0-2, duration 3, curve 4.
int FadeTo(EventAction* event, const u8* params, EactCommandWork* work, f32 end) {
  const u32 duration = U32(params, 3);
  if (work->step == 0) {
    // The colour is set once, at the start; later calls change only the rate.
    event->SetFadeColor(Unit(F32(params, 0)), Unit(F32(params, 1)), Unit(F32(params, 2)));
    // Starting from the present rate lets a fade take over a half-finished one without a jump: a
    // fade-out begun at 0.4 goes on from 0.4 to 1.
    work->start[0] = event->GetFadeRate();
    if (duration < 2) {
      event->SetFadeRate(end);
      return 0;
    }
    ResetCounter(work);
    work->step = 1;
    return 1;
  }
  _IncrementWorkCounter(work);
  // The final rate is set directly, so the cover ends at exactly 0 or 1 whatever the curve yields.
  if (work->counter >= duration) {
    event->SetFadeRate(end);
    return 0;
  }
  event->SetFadeRate(CalculateTranslateRate(static_cast<int>(U32(params, 4)), work->start[0], end,
                                            Elapsed(work, duration)));
  return 1;
}

// The fade-in, display and fade-out of a caption or overlay (frames in words 1, 2 and 3; the
// display ends counted from the start of the fade-in). Answers 0 when it has ended, else the
// ratio of this frame in `ratio`; a fade-in starts from `first`.
int ShowSteps(const u8* params, EactCommandWork* work, f32 first, f32* ratio) {
  // With 10, 40 and 10 frames the ratio rises until counter 10, stays at 1 until 40, then falls
  // over 10 more frames. The counter runs on from fade-in to display, so full display lasts 30
  // frames here, not 40.
  const u32 fadeIn = U32(params, 1), display = U32(params, 2), fadeOut = U32(params, 3);
  switch (work->step) {
    case 0:
      ResetCounter(work);
      // Without a fade-in the first frame is already shown in full, and even a display of 0 gives
      // that one frame.
      if (fadeIn < 2) {
        *ratio = 1.0f;
        work->step = 2;
      } else {
        *ratio = first;
        work->step = 1;
      }
      return 1;
    case 1:
      _IncrementWorkCounter(work);
      if (work->counter < fadeIn) {
        *ratio = Elapsed(work, fadeIn);
        return 1;
      }
      *ratio = 1.0f;
      // The counter is not reset here, as the display length includes the fade-in. A display of 2
      // or more that is shorter than the fade-in therefore ends on the next call.
      if (display >= 2) {
        work->step = 2;
        return 1;
      }
      if (fadeOut >= 2) {
        // The fade-out counts from its own start, so the counter begins again; the current frame
        // is still shown in full.
        ResetCounter(work);
        work->step = 3;
        return 1;
      }
      return 0;
    case 2:
      _IncrementWorkCounter(work);
      *ratio = 1.0f;
      if (work->counter < display) return 1;
      if (fadeOut >= 2) {
        ResetCounter(work);
        work->step = 3;
        return 1;
      }
      return 0;
    default:
      _IncrementWorkCounter(work);
      // The end is answered before a ratio is computed, so the callers draw nothing on that frame.
      // This step is entered only with a fade-out of 2 or more, so the division below never meets
      // zero.
      if (work->counter >= fadeOut) return 0;
      *ratio = 1.0f - Elapsed(work, fadeOut);
      return 1;
  }
}

}  // namespace

// Commands that do nothing: their ids still remove clashing commands when issued.
int EactInst_Nothing(EventAction*, u8*, EactCommandWork*) { return 0; }

// Gives the player's pad input back with 1 and takes it away with 0; any other value leaves it as
// it is. Without a stage character base or a player there is nothing to switch.
int EactInst_Playable(EventAction*, u8* params, EactCommandWork*) {
  CStageChara* chara = GetStageCharaBase();
  CPlayer* player = chara ? chara->GetPlayer() : nullptr;
  if (!player) return 0;
  const u32 on = U32(params, 0);
  if (on == 1) player->PadEnable();
  if (on == 0) player->PadDisable();
  return 0;
}

int EactInst_EventExit(EventAction* event, u8*, EactCommandWork*) {
  event->ExitEventExecute();
  return 0;
}

// The rate measures the cover, not the picture: fading in takes it down to 0, and fading out takes
// it up to 1.
int EactInst_FadeIn(EventAction* event, u8* params, EactCommandWork* work) { return FadeTo(event, params, work, 0.0f); }
int EactInst_FadeOut(EventAction* event, u8* params, EactCommandWork* work) { return FadeTo(event, params, work, 1.0f); }

// Hands the caption to the event again on each call while ShowSteps is running, with the step's
// ratio as its alpha. The first frame of a fade-in has alpha 0.
int EactInst_Message(EventAction* event, u8* params, EactCommandWork* work) {
  f32 alpha = 0.0f;
  if (!ShowSteps(params, work, 0.0f, &alpha)) return 0;
  // The script's flag is inverted here: 1 in word 6 clears subtitleOnly, and any other value sets
  // it.
  const s32 subtitleOnly = U32(params, 6) == 1 ? 0 : 1;
  event->SetDrawCaption(U32(params, 0), static_cast<f32>(S32(params, 4)), static_cast<f32>(S32(params, 5)), alpha,
                        subtitleOnly);
  return 1;
}

// Draws a rectangle of one surface of the event's external texture as an overlay, timed by
// ShowSteps. Texture and surface are checked on each call before use, so the command ends with an
// error line if either is not available.
int EactInst_DrawTex(EventAction* event, u8* params, EactCommandWork* work) {
  VdTexture* texture = event->GetExtTexture();
  if (!texture) {
    ERRLOG_POST(event, "DrawTex / not exist ext tex");
    return 0;
  }
  const u32 surface = U32(params, 0) & 0xFFFF;
  // A surface without texels has no UV space either: it counts as missing.
  if (static_cast<s32>(surface) >= texture->_vd_num_surface || !texture->_vd_tu[surface] ||
      texture->_vd_tu[surface]->_vd_texture_width == 0 || texture->_vd_tu[surface]->_vd_texture_height == 0) {
    ERRLOG_POST(event, "DrawTex / not exist tex id=%d", surface);
    return 0;
  }
  const u32 fadeIn = U32(params, 1);
  f32 ratio = 0.0f;
  // Unlike a caption, an overlay is faintly visible from its first frame: a fade-in of 20 starts
  // at 0.05, which becomes an alpha byte of 12.
  if (!ShowSteps(params, work, fadeIn >= 2 ? 1.0f / static_cast<f32>(fadeIn) : 1.0f, &ratio)) return 0;
  const auto* unit = texture->_vd_tu[surface];
  const f32 w = static_cast<f32>(unit->_vd_texture_width), h = static_cast<f32>(unit->_vd_texture_height);
  // The rectangle is given in texels and divided by the surface size. On a surface 256 wide, u 64
  // with width 128 runs from 0.25 to 0.75; a width or height of 0 reaches to the far edge.
  const u32 u = U32(params, 7), v = U32(params, 8), width = U32(params, 9), height = U32(params, 10);
  const f32 u0 = static_cast<f32>(u) / w, v0 = static_cast<f32>(v) / h;
  const f32 u1 = width ? static_cast<f32>(u + width) / w : 1.0f;
  const f32 v1 = height ? static_cast<f32>(v + height) / h : 1.0f;
  // The corners are listed in strip order: both at u0 first, then both at u1.
  const TexUV uv[4] = {{u0, v0}, {u0, v1}, {u1, v0}, {u1, v1}};
  VdPolygonVertex vertex = {F32(params, 5), F32(params, 6), F32(params, 4), {}};
  // The vertex colour stays white, so the ratio affects the alpha alone.
  vertex.col.SetARGB(static_cast<u8>(255.0f * ratio), 255, 255, 255);
  event->SetDrawTex(&vertex, texture, static_cast<u16>(surface), uv, 3);
  return 1;
}

// Maps command ids to their names and handlers. The ids are not in ascending order (0x03010003
// follows 0x03020002), so the table must be searched row by row, and a new row has to stand before
// EndOfCommand to be found. Rows with EactInst_Nothing keep a command known although it does no
// work.
const EactCommandEntry cmd[EACT_COMMAND_ROWS] = {
    {0, nullptr, nullptr},
    {0x00010001, "EventIn", EactInst_Nothing},
    {0x00020002, "EventOut", EactInst_Nothing},
    {0x00030003, "ReadTlx", EactInst_Nothing},
    {0x00040004, "FreeTlx", EactInst_Nothing},
    {0x00050005, "Playable", EactInst_Playable},
    {0x00060006, "EventExit", EactInst_EventExit},
    {0x01010001, "Show", EactInst_Show},
    {0x01010002, "Hide", EactInst_Hide},
    {0x01020003, "SetMotion", EactInst_SetMotion},
    {0x01030004, "SetPos", EactInst_SetPos},
    {0x01040005, "SetBlend", EactInst_SetBlend},
    {0x01050006, "SetShadow", EactInst_SetShadow},
    {0x01060007, "ResetMuffler", EactInst_ResetMuffler},
    {0x01070008, "SetWind", EactInst_SetWind},
    {0x02010001, "EffectOn", EactInst_EffectOn},
    {0x02020002, "EffectOff", EactInst_EffectOff},
    {0x02030003, "GimmickOn", EactInst_Nothing},
    {0x02040004, "GimmickOff", EactInst_Nothing},
    {0x02050005, "Vib_A_Set", EactInst_Vib_A_Set},
    {0x02060006, "Vib_B_Chain", EactInst_Vib_B_Chain},
    {0x02070007, "Vib_B_Accel", EactInst_Vib_B_Accel},
    {0x02080008, "Vib_A_Stop", EactInst_Vib_A_Stop},
    {0x02090009, "Vib_B_Stop", EactInst_Vib_B_Stop},
    {0x020A000A, "Vib_Stop", EactInst_Vib_Stop},
    {0x020B000B, "Vib_OneShot", EactInst_Vib_OneShot},
    {0x020C000C, "Vib_Preset", EactInst_Vib_Preset},
    {0x03000000, "FreeCamera", EactInst_Nothing},
    {0x03010001, "SetCamera", EactInst_SetCamera},
    {0x03020002, "SetCamPers", EactInst_SetCamPers},
    {0x03010003, "SetCamMot", EactInst_SetCamMot},
    {0x04010001, "PlaySE", EactInst_Nothing},
    {0x04020002, "PlayADX", EactInst_PlayADX},
    {0x04030003, "StopSE", EactInst_Nothing},
    {0x04040004, "StopADX", EactInst_StopADX},
    {0x04050005, "PlayMovie", EactInst_PlayMovie},
    {0x04050006, "StopMovie", EactInst_StopMovie},
    {0x05010001, "SystemDraw", EactInst_Nothing},
    {0x05020002, "FadeIn", EactInst_FadeIn},
    {0x05020003, "FadeOut", EactInst_FadeOut},
    {0x05030004, "SetFog", EactInst_SetFog},
    {0x05040005, "SetLight", EactInst_SetLight},
    {0x05050006, "Overlap", EactInst_Nothing},
    {0x05060007, "Message", EactInst_Message},
    {0x05070008, "MessageEx", EactInst_Nothing},
    {0x05080009, "DrawTex", EactInst_DrawTex},
    {0xFFFFFFFF, "EndOfCommand", nullptr},
};

const EactCommandEntry* EactSearchCommandEntry(u32 id) {
  // Id 0 would match the empty first row, which has no handler, so it is turned away before the
  // search.
  if (id == 0) return nullptr;
  for (const EactCommandEntry& row : cmd) {
    // The end row is tested before the comparison, so asking for 0xFFFFFFFF also gives null
    // instead of a row without a handler.
    if (row.id == 0xFFFFFFFFu) break;
    if (row.id == id) return &row;
  }
  return nullptr;
}
