// The player HUD: its displays by character and stage, the setters, draw-stop, the coin, kill and
// roll checks, the base shake and the warning sound at 0 slash points.
#include "game/frontend/draw_player_info.h"

#include <new>

#include "game/frontend/hp_info.h"
#include "game/frontend/hud_texture_pack.h"
#include "game/frontend/kunai_coin.h"
#include "game/frontend/makimono.h"
#include "game/frontend/slash_info.h"
#include "game/frontend/tate_info.h"
#include "game/game_access.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_refusal.h"
#include "veldra/vd_texture.h"

namespace {

// Counted in calls of Main while the slash points are 0, so the sound repeats each time 120 such
// calls have passed.
constexpr int kWarningFrames = 120;
constexpr s16 kWarningSound = 7;

// A texture over a pack image; none when the image is missing or refused.
VdTexture* MakeTexture(void* image) {
  if (!image) return nullptr;
  // A failed allocation and a failed Create both end as a null texture, so the displays are built
  // even when an image is unusable.
  auto* t = new (std::nothrow) VdTexture;
  const KdRefusalFile file(kHudTexturePackFile);
  if (t && !t->Create(image, 0)) {
    delete t;
    t = nullptr;
  }
  return t;
}

}  // namespace

DrawPlayerInfo::DrawPlayerInfo(TlTask* parent, int hitPoints, int slashPoints)
    : TlTask(parent), _hp(hitPoints), _prevHp(hitPoints), _slashp(slashPoints) {
  // The textures come before the displays, because each display takes its texture pointers in its
  // constructor.
  const u8 pc = GetPlayingPCNo();
  _coinTex = MakeTexture(buff_ashvel);
  _digitTex = MakeTexture(buff_suuji);
  // Starts at the number already held, so CheckAshvelCoin opens its display for a later change and
  // not for coins carried into the stage.
  _coinShown = static_cast<u8>(GetSecretItemNum());
  _letterTex = MakeTexture(buff_moji);
  _flameTex = MakeTexture(buff_homura);
  _ballTex = MakeTexture(buff_tama);
  _tate = new DrawTateInfo(this, _letterTex, _flameTex, _ballTex);
  _hpFireTex = MakeTexture(buff_hpfire);
  _hpBaseTex = MakeTexture(buff_hpbase);
  SetHudQuad(_baseQuad, 12, 290, 120, 398, {0, 0}, {0.421875f, 0.421875f}, {255, 255, 255, 255});
  _hpInfo = new DrawHPInfo(this, &_basePoint, hitPoints, _hpFireTex, _hpBaseTex, slashPoints);
  // Without a player the two spell fields keep their initial values, and the makimono display is
  // built from those.
  if (const CPlayer* p = GetStagePlayer()) {
    _spells = static_cast<s16>(p->GetSpellStock());
    _spellType = static_cast<u8>(p->GetSpellType());
  }
  _makimono = new DrawMakimono(this, _hpBaseTex, &_basePoint, _spells, _spellType);
  s16 stage = 0, area = 0, local = 0;
  GetCrntStage(&stage, &area, &local);
  // Number 1 gets the slash display on each stage, number 0 on stages other than 1, and other
  // numbers get none. _slash may therefore stay null, and its users test for that; the same holds
  // for _kunaiInfo with number 2.
  if (pc == 1 || (pc == 0 && stage != 1)) _slash = new DrawSLASHInfo(this, _hpBaseTex, &_basePoint, slashPoints);
  if (pc != 2) _kunaiInfo = new DrawKunaiInfo(this, _hpBaseTex);
}

DrawPlayerInfo::~DrawPlayerInfo() {
  // The displays were given these pointers, but the textures are freed here. Deleting a null entry
  // does nothing.
  for (VdTexture* t : {_coinTex, _digitTex, _letterTex, _flameTex, _ballTex, _hpFireTex, _hpBaseTex}) delete t;
}

void DrawPlayerInfo::Main() {
  if (_slashp != 0) return;
  if (++_warning >= kWarningFrames) {
    SoundRequest(kWarningSound, 127, 0);
    _warning = 0;
  }
}

void DrawPlayerInfo::Draw() {
  // Puts the child displays to sleep and skips the base as well. DrawOut wakes the children once
  // _drawStop is 0 again.
  if (_drawStop == 1) {
    SleepChild();
    return;
  }
  Draw2DPolyMatrix(_baseQuad, _hpBaseTex, 4, 4, 133, 3, 1, _shakeX, _shakeY);
}

void DrawPlayerInfo::DrawOut() {
  // Cleared before ShakeHPBase runs, so the base returns to its place as soon as no shake is left.
  _shakeX = _shakeY = 0;
  if (_drawStop == 0) AwakeChild();
  // Fetched anew on each call, ahead of the slash updates and CheckRoll, which work from this
  // pointer.
  _player = GetStagePlayer();
  if (_slash) {
    _slash->SetTukiTame(_player ? _player->GetNowStabStart() : 0);
    _slash->SetTuki(_player ? _player->GetNowStab() : 0);
  }
  CheckAshvelCoin();
  SetLiveTateNum();
  ShakeHPBase();
  CheckRoll();
  CStageChara* stage = GetStageCharaBase();
  _tate->SetTateCount(stage ? stage->GetBeKilledRemoveCount() : 0);
}

void DrawPlayerInfo::CheckAshvelCoin() {
  const u8 n = static_cast<u8>(GetSecretItemNum());
  if (n == _coinShown) return;
  _coinShown = n;
  // The id is looked up among the children before the pointer is used, since the earlier display
  // may have ended by itself and left _coin dangling.
  if (_coin && Search(_coinId, this)) _coin->Kill();
  _coin = new (std::nothrow) DrawAshvelCoin(this, _coinTex, _digitTex, &_coinAnchor, n);
  // With no new display the id becomes 0, in step with the null pointer.
  _coinId = _coin ? _coin->GetId() : 0;
}

void DrawPlayerInfo::SetLiveTateNum() {
  CStageChara* stage = GetStageCharaBase();
  const s16 killed = static_cast<s16>(stage ? stage->GetEnemyKilledCount() : 0);
  const s16 live = static_cast<s16>(GetLiveEnemyNum());
  if (killed == _killed && live == _live) return;
  // Must be worked out before _live is overwritten, or the display would never be told that the
  // live count changed.
  const int liveChanged = live != _live;
  _killed = killed;
  _live = live;
  _tate->SetLiveTateNum(live, killed, liveChanged);
}

void DrawPlayerInfo::ShakeHPBase() {
  if (_shake > 0) {
    // Centred on a random value of 0.5: a value of 0.75 gives 4 * -0.25, a shift of -1.
    _shakeX = 4 * (0.5f - KdRandom());
    _shakeY = 4 * (0.5f - KdRandom());
    if (_slash) _slash->SetsPos(_shakeX, _shakeY);
    --_shake;
    return;
  }
  // Reached when no shake is running: rebuilds the quad from _basePoint, so the base follows that
  // point.
  SetHudQuad(_baseQuad, _basePoint.x, _basePoint.y, _basePoint.x + 112, _basePoint.y + 112, {0, 0},
             {0.421875f, 0.421875f}, {255, 255, 255, 255});
}

void DrawPlayerInfo::CheckRoll() {
  if (!_player) return;
  const s16 spells = static_cast<s16>(_player->GetSpellStock());
  if (spells != _spells) {
    _spells = spells;
    _makimono->SetRollNum(spells);
  }
  // Narrowed through u8 just as in the constructor, so the stored and the new type compare like
  // for like.
  const s16 type = static_cast<u8>(_player->GetSpellType());
  if (type != _spellType) {
    _spellType = type;
    _makimono->SetRollKind(type);
  }
}

void DrawPlayerInfo::SetHP(int hitPoints) {
  if (hitPoints == _hp) return;
  // A loss of 100 or more starts a shake of 16 calls, while a smaller loss stops one that is
  // running: 500 to 380 sets 16, then 380 to 350 sets 0. A gain leaves the shake alone.
  if (hitPoints < _hp) _shake = _hp - hitPoints >= 100 ? 16 : 0;
  _prevHp = _hp;
  _hp = hitPoints;
  _hpInfo->SetHP(hitPoints);
}

void DrawPlayerInfo::SetSLASHP(int slashPoints) {
  // Without a slash display the new value is not stored either, so _slashp keeps the value from
  // the constructor.
  if (!_slash || slashPoints == _slashp) return;
  _slashp = slashPoints;
  _slash->SetSLASH(slashPoints);
}

void DrawPlayerInfo::SetKunaiNum(short count) {
  if (!_kunaiInfo || count == _kunai) return;
  _kunaiInfo->SetKunaiNum(count);
  _kunai = count;
}
