// Host glue for `--memcard DIR`: where the memory-card slots live.
#pragma once
#include <string>

// Sets up the memory-card folder: `dir` when given, else the user's data folder
// ($XDG_DATA_HOME/game-rebuild/memcard or ~/.local/share/game-rebuild/memcard, made only inside
// an existing $XDG_DATA_HOME or home). A new or empty folder gets a freshly formatted card in
// slot 1; an existing card is never reformatted, however its folder is spelled. False with a
// message when the given folder is unusable or holds something else than memory cards. When the
// default folder cannot be had (no home, a home that does not exist or cannot be written), the
// slots are left empty and *error holds a one-line note saying why.
bool SetUpMemoryCards(const std::string& dir, std::string* error);
