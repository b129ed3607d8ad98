// Files that could not be used: every request the file service gave up on (it names the file), and
// the files a stage cannot be played without (its area's arrangement and model package, the
// player's package) refused as damaged. A stage compares the count with the one when its loads
// began.
#pragma once
#include "ee/types.h"

// Counts one more such file.
void NoteFileFailure();
// The files counted since the program started.
u32 FileFailureCount();
