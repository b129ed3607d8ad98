// Frame dumps (--dump-frames DIR): the displayed GS picture written as numbered PNG files.
#pragma once
#include <string>

#include "ee/types.h"

namespace host {

// Selects (and creates) the dump folder; false with a message when it cannot be used.
bool SetFrameDumpDir(const std::string& dir, std::string* error);
bool FrameDumpEnabled();
// Writes DIR/frame_NNNNNN.png from the GS display read-out as a whole frame (whole_frame.h). A
// frame with both read circuits off shows nothing and is skipped. False with a message when the file cannot be written.
bool DumpFrame(u32 frame_number, std::string* error);

}  // namespace host
