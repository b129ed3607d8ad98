// Frame dumps (--dump-frames DIR): the displayed GS picture written as numbered PNG files.
#pragma once
#include <string>

#include "ee/types.h"

namespace host {

// Selects (and creates) the dump folder; false with a message when it cannot be used or no file
// can be made in it (the folders it made for it then removed again).
bool SetFrameDumpDir(const std::string& dir, std::string* error);
// A run that never started: the folders SetFrameDumpDir made are removed again, the deepest first,
// each only when empty (what the run made in them removed before); a folder that was there stays.
// No dump folder is set from then on.
void RemoveMadeFrameDumpDir();
bool FrameDumpEnabled();
// Writes only every n-th frame (frame numbers divisible by n; 0 and 1: every frame).
void SetFrameDumpEvery(u32 n);
// Writes DIR/frame_NNNNNN.png from the GS display read-out as a whole frame (whole_frame.h). A
// frame with both read circuits off shows nothing and is skipped, as is one
// that SetFrameDumpEvery leaves out. False with a message when the file cannot be written.
bool DumpFrame(u32 frame_number, std::string* error);

}  // namespace host
