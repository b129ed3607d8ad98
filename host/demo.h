// The headless run of the built-in demo scene: the engine's display set-up and frame loop.
#pragma once
#include <string>

namespace host {

// Runs `frames` frames; false (with a message) when a frame cannot be dumped.
bool RunDemo(long frames, std::string* error);

}  // namespace host
