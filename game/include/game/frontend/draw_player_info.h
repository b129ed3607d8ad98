// The player's HUD task: makes the HUD textures from the pack's images, creates the displays as its
// children, takes the player's values every frame, polls the stage for the rest, draws the
// hit-point base and shakes it on heavy hits.
#pragma once
#include "game/frontend/hud_polygon.h"

class VdTexture;
class CPlayer;
class DrawTateInfo;
class DrawHPInfo;
class DrawSLASHInfo;
class DrawMakimono;
class DrawKunaiInfo;
class DrawAshvelCoin;

class DrawPlayerInfo : public TlTask {
 public:
  DrawPlayerInfo(TlTask* parent, int hitPoints, int slashPoints);
  ~DrawPlayerInfo() override;
  void Main() override;
  void MainOut() override {}
  void Draw() override;
  void DrawOut() override;

  void SetHP(int hitPoints);
  void SetSLASHP(int slashPoints);
  void SetKunaiNum(short count);
  void SetKilledNum(short) {}
  // 1 while the player's be-killed sequence runs: the base is not drawn and every display stops.
  void SetDrawStop(int on) { _drawStop = on; }

  int GetHP() const { return _hp; }
  int GetSLASHP() const { return _slashp; }
  short GetKunaiNum() const { return static_cast<short>(_kunai); }
  int GetDrawStop() const { return _drawStop; }
  int GetShakeCount() const { return _shake; }
  int GetWarningCount() const { return _warning; }
  DrawTateInfo* GetTateInfo() const { return _tate; }
  DrawHPInfo* GetHPInfo() const { return _hpInfo; }
  DrawSLASHInfo* GetSlashInfo() const { return _slash; }
  DrawMakimono* GetMakimono() const { return _makimono; }
  DrawKunaiInfo* GetKunaiInfo() const { return _kunaiInfo; }
  DrawAshvelCoin* GetCoin() const { return _coin; }
  const VdTextureVertex* GetBaseQuad() const { return _baseQuad; }

 private:
  void CheckAshvelCoin();
  void SetLiveTateNum();
  void ShakeHPBase();
  void CheckRoll();

  VdTexture* _coinTex;
  VdTexture* _digitTex;
  VdTexture* _letterTex;
  VdTexture* _flameTex;
  VdTexture* _ballTex;
  VdTexture* _hpFireTex;
  VdTexture* _hpBaseTex;
  u8 _coinShown;
  KdPoint _coinAnchor{454, 370, 0, 1};
  DrawAshvelCoin* _coin = nullptr;
  u32 _coinId = 0;
  DrawTateInfo* _tate = nullptr;
  s16 _live = 0, _killed = 0;
  KdPoint _basePoint{12, 290, 0, 0};
  VdTextureVertex _baseQuad[4];
  int _hp, _prevHp;
  int _shake = 0;
  DrawHPInfo* _hpInfo = nullptr;
  DrawSLASHInfo* _slash = nullptr;
  int _slashp;
  int _warning = 0;
  DrawMakimono* _makimono = nullptr;
  s16 _spells = 0, _spellType = 0;
  DrawKunaiInfo* _kunaiInfo = nullptr;
  int _kunai = -1;
  int _drawStop = 0;
  f32 _shakeX = 0, _shakeY = 0;
  CPlayer* _player = nullptr;
};
