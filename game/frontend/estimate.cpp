// The rating screen task.
#include "game/frontend/estimate.h"

Estimate::Estimate(TlTask* parent, const SEQUENCESHEET* sheet, signed char form)
    : TlTask(parent), _sheet(sheet), _form(form) {}

Estimate::~Estimate() = default;

// The first call ends the task; sheet and form are stored but not read.
void Estimate::Main() { Kill(); }
