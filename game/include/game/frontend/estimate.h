// The rating screen: the stage-clear results of a block with its go-on / quit menu, or the total
// results of the game; it reports the player's choice to the game sequence through status bits.
#pragma once
#include "game/sequence/seq_sheet.h"
#include "tl/tl_task.h"

class Estimate : public TlTask {
 public:
  // form 0: stage-clear results of the sheet's block; form 1: total results (sheet null).
  Estimate(TlTask* parent, const SEQUENCESHEET* sheet, signed char form);
  ~Estimate() override;
  void Main() override;

 private:
  const SEQUENCESHEET* _sheet;
  s8 _form;
};
