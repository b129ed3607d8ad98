// Host glue for `--memcard DIR`: picks the memory-card folder (never inside the program's own
// tree by default) and hands it to the libmc stand-in.
#include "memcard_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "iop/libmc.h"

namespace {

// The user's data folder for the game's memory cards, or "" with the reason there is none. It is
// made only inside a base folder that exists ($XDG_DATA_HOME, else $HOME): the set-up never makes
// the user's home.
std::string DefaultFolder(std::string* why) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::string base, below, named;
  if (xdg && xdg[0] == '/') {
    base = xdg;
    below = "/game-rebuild/memcard";
    named = "XDG_DATA_HOME";
  } else if (home && home[0] == '/') {
    base = home;
    below = "/.local/share/game-rebuild/memcard";
    named = "home folder";
  } else {
    // A home that is not an absolute path would put the card below the working folder.
    *why = !home ? std::string("no home folder (HOME is not set)")
           : home[0] == '\0' ? std::string("no home folder (HOME is empty)")
                             : "no home folder (HOME " + std::string(home) + " is not an absolute path)";
    return std::string();
  }
  struct stat st;
  if (::stat(base.c_str(), &st) != 0) {
    *why = "cannot use the " + named + " " + base + ": " + std::strerror(errno);
    return std::string();
  }
  if (!S_ISDIR(st.st_mode)) {
    *why = "the " + named + " " + base + " is not a folder";
    return std::string();
  }
  return base + below;
}

}  // namespace

bool SetUpMemoryCards(const std::string& dir, std::string* error) {
  if (!dir.empty()) return iop::McPrepareRoot(dir, error);
  // The default folder is a convenience: a run that cannot have it goes on without a card.
  std::string why;
  const std::string folder = DefaultFolder(&why);
  if (!folder.empty() && iop::McPrepareRoot(folder, &why)) return true;
  iop::McSetRoot("");
  *error = why + "; the game runs with no memory card inserted";
  return true;
}
