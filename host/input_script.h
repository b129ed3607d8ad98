// Host glue for `--input FILE`: the scripted controller source.
#pragma once
#include <string>

// Reads and parses the script and makes it libpad's input source. False with a message when
// the file cannot be read or a line is malformed.
bool LoadInputScript(const char* path, std::string* error);
