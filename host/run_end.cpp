// The host's closing line and its stop signals.
#include "run_end.h"

#include <SDL2/SDL_hints.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace host {
namespace {

std::atomic<int> g_signal{0};
std::atomic<int> g_caught{0};
// A pipe the handler writes a byte to: a wait that polls its reading end wakes on a signal caught
// at any time, before the wait began or during it.
int g_wake[2] = {-1, -1};

void OnStopSignal(int sig) {
  if (g_caught.fetch_add(1) != 0) {
    // Asked twice: no more waiting for the frame to end.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  g_signal.store(sig);
  const int saved = errno;
  if (g_wake[1] >= 0) (void)!::write(g_wake[1], "", 1);
  errno = saved;
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
  }
}

}  // namespace

std::string EndLine(RunEnd end, u32 frames, int signal) {
  std::string head;
  switch (end) {
    case RunEnd::kByItself: head = "the run ended by itself"; break;
    case RunEnd::kFramesCap: head = "stopped by the --frames cap"; break;
    case RunEnd::kSignal: head = std::string("stopped by ") + SignalName(signal); break;
    case RunEnd::kWindowClosed: head = "the window was closed"; break;
    case RunEnd::kWriteError: head = "stopped by a write error"; break;
  }
  return "game: " + head + " after " + std::to_string(frames) + (frames == 1 ? " frame" : " frames");
}

void CatchStopSignals() {
  // SDL would otherwise turn them into a quit event when its video or audio starts.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    struct sigaction old {};
    sigaction(sig, &action, &old);
    // A signal the program was started to ignore (a background job's SIGINT) stays ignored.
    if (old.sa_handler == SIG_IGN) sigaction(sig, &old, nullptr);
  }
}

int StopSignal() { return g_signal.load(); }

bool WaitUnlessStopped(int fd, short events, int timeout_ms) {
  pollfd fds[2] = {{g_wake[0], POLLIN, 0}, {fd, events, 0}};
  // Without the wake pipe (none could be made) the signal still cuts the poll short, as it is
  // never restarted; only one caught just before the poll would wait for its end.
  while (StopSignal() == 0) {
    if (::poll(fds, 2, timeout_ms) >= 0 || errno != EINTR) return StopSignal() == 0;
  }
  return false;
}

void IgnoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

void IgnoreBrokenPipeSignal() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace host
