// The files a stage cannot be played without that could not be used: its area's arrangement and
// model package and the player's package, missing (the file service gave them up and named them)
// or refused. A stage compares the count with the one when its loads began.
#pragma once
#include "ee/types.h"

// Counts one more such file.
void NoteFileFailure();
// The files counted since the program started.
u32 FileFailureCount();
