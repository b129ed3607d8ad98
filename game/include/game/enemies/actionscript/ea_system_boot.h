// The enemy-action engine's per-area services: the boot task that creates the compile cache and the
// engine table with each stage area and frees both last, and its debug task.
#pragma once
#include "game/enemies/actionscript/ea_engine.h"
#include "tl/tl_task.h"

class EaTp1Debug : public TlTask, public EaEn2ClassHead {
 public:
  EaTp1Debug(TlTask* parent, const char* name);
  void Main() override {}
  void Draw() override {}
};

class EaTp2SystemBoot : public TlTask, public EaEn2ClassHead {
 public:
  // The three bytes are not read.
  EaTp2SystemBoot(TlTask* parent, const char* name, u8 stage, u8 area, u8 local);
  ~EaTp2SystemBoot() override;
  // The frame counter and the random stream.
  void Main() override;
  void Draw() override {}
  // While scripted objects are registered they are killed and the task stays, so the table and
  // the compiled scripts they read are freed after them.
  int QueryDestroy() override;

  EaTp1Debug* Debug() const { return debug_; }
  // Whether the engine table now in use is the one this task made (a later boot task replaces it).
  bool OwnsTable() const { return Gb_pTbEaMa2ATEng1Mng && table_ == EaMa2ATEng1Mng_Generation(); }

 private:
  EaTp1Debug* debug_ = nullptr;
  u32 table_ = 0;
};
