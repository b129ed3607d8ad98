// Host glue for `--memcard DIR`: where the memory-card slots live.
#pragma once
#include <string>

// Sets up the memory-card folder: `dir` when given, else the user's data folder
// ($XDG_DATA_HOME/game-rebuild/memcard or ~/.local/share/game-rebuild/memcard). A new or empty
// folder gets a freshly formatted card in slot 1; an existing card is never reformatted, however
// its folder is spelled. False with a message when the folder is unusable or holds something
// else than memory cards; without a given folder and without a home, the slots are left empty
// (a note in *error).
bool SetUpMemoryCards(const std::string& dir, std::string* error);
