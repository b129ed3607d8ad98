// Host glue for `--memcard DIR`: picks the memory-card folder (never inside the program's own
// tree by default) and hands it to the libmc stand-in.
#include "memcard_folder.h"

#include <cstdlib>

#include "iop/libmc.h"

namespace {

// The user's data folder for the game's memory cards, or "" when there is no home.
std::string DefaultFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/game-rebuild/memcard";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/game-rebuild/memcard";
  return std::string();
}

}  // namespace

bool SetUpMemoryCards(const std::string& dir, std::string* error) {
  std::string folder = dir.empty() ? DefaultFolder() : dir;
  if (folder.empty()) {
    iop::McSetRoot("");
    *error = "no home folder: running with empty memory-card slots";
    return true;
  }
  return iop::McPrepareRoot(folder, error);
}
