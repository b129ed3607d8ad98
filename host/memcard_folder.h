// Host glue for `--memcard DIR`: where the memory-card slots live.
#pragma once
#include <string>

// Sets up the memory-card folder: `dir` when given, else the user's data folder
// ($XDG_DATA_HOME/game-rebuild/memcard or ~/.local/share/game-rebuild/memcard). A new folder
// gets a freshly formatted card in slot 1. False with a message when the folder is unusable;
// without a given folder and without a home, the slots are left empty (a note in *error).
bool SetUpMemoryCards(const std::string& dir, std::string* error);
