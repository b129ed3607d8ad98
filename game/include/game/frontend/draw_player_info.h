// The player's HUD task. Until the HUD's displays land the task keeps the values it is given and
// the draw-stop flag and draws nothing.
#pragma once
#include "tl/tl_task.h"

class DrawPlayerInfo : public TlTask {
 public:
  DrawPlayerInfo(TlTask* parent, int life, int second);

  void SetHP(int life) { _hp = life; }
  void SetSLASHP(int second) { _slashp = second; }
  void SetKunaiNum(short n) { _kunai = n; }
  void SetKilledNum(short) {}
  // 1 hides the HUD, 0 shows it.
  void SetDrawStop(int on) { _drawStop = on; }

  int GetHP() const { return _hp; }
  int GetSLASHP() const { return _slashp; }
  short GetKunaiNum() const { return _kunai; }
  int GetDrawStop() const { return _drawStop; }

 private:
  int _hp;
  int _slashp;
  short _kunai = 0;
  int _drawStop = 0;
};
