// The window mode (`--window`): an SDL2 window that shows the displayed picture at every
// v-blank, paces the v-blanks to the host clock at the field rate, takes the keyboard and game
// controllers as the console's controllers (with rumble), and asks the game to end when it is
// closed. Headless runs never come here.
#pragma once
#include <SDL2/SDL.h>

#include <string>

#include "ee/kernel.h"
#include "gs/gs.h"
#include "live_input.h"

namespace host {

// The default layout's key for a keyboard scancode; 0 for a key the layout does not use.
u32 KeyForScancode(SDL_Scancode code);

// Where a picture of pic_w x pic_h goes in a window of win_w x win_h: as large as fits with its
// aspect kept, centred.
SDL_Rect FitPicture(u32 pic_w, u32 pic_h, int win_w, int win_h);

// The streaming texture a picture goes through, remade when the picture's size changes.
struct PictureStage {
  SDL_Texture* texture = nullptr;
  u32 width = 0, height = 0;
};
// Clears the renderer's target to black, draws the picture (null: none) placed by FitPicture
// and presents it.
void PresentPicture(SDL_Renderer* renderer, PictureStage* stage, const gs::Image* picture);

// Host nanoseconds of one field: 59.94 Hz, or 50 Hz in the 50 Hz mode.
u64 FieldNanos(ee::VideoMode mode);

// The host clock the window paces by: a tick counter with its ticks per second, and a sleep.
struct HostClock {
  virtual ~HostClock() = default;
  virtual u64 Counter() = 0;
  virtual u64 Frequency() = 0;
  virtual void Delay(u32 ms) = 0;
};
// Nanoseconds of `counter` ticks at `frequency` ticks per second, rounded down, for every
// counter value (0 for a zero frequency).
u64 CounterNanos(u64 counter, u64 frequency);

// Paces v-blanks to the host clock: each Pace waits until the end of the current field, and the
// next field ends one period later. Behind by more than a few fields, it starts again from now
// instead of hurrying.
class FieldPacer {
 public:
  void Pace(HostClock& clock, u64 period);

 private:
  bool started_ = false;
  u64 next_field_ = 0;  // host nanoseconds of the current field's end
};

// Host events into the live controllers: keys to port 0's keyboard keys, the first controller to
// port 0, a second one to port 1; a controller's arrival plugs its port, its removal unplugs it
// (the keyboard keeps port 0 plugged). The end is asked for by a quit or window-close event.
class LiveInputEvents {
 public:
  explicit LiveInputEvents(LiveInputSource* source) : source_(source) {}
  // Applies one event; true when it asks the game to end.
  bool Handle(const SDL_Event& e);
  // Gives a joystick instance the first free port (-1: none free).
  int Attach(SDL_JoystickID id, SDL_GameController* pad);
  void Detach(SDL_JoystickID id);
  int PortOf(SDL_JoystickID id) const;
  SDL_GameController* Controller(int port) const { return pads_[port].pad; }

 private:
  struct Slot {
    bool used = false;
    SDL_JoystickID id = -1;
    SDL_GameController* pad = nullptr;
  };
  LiveInputSource* source_;
  Slot pads_[iop::kPadPorts];
};

// One host event of the window's v-blank: to the live controllers, and a close asks the game to
// end (ExitMainLoopFlag), so the frame ends and the normal shut-down and the launcher's end run.
void HandleHostEvent(LiveInputEvents& events, const SDL_Event& e);
// True once a close event has asked the game to end (since the window was opened).
bool WindowClosed();

// Opens the window (and the game-controller subsystem when `live` is set: the live source
// becomes libpad's) and hooks the v-blank. False with the reason when SDL cannot give a window,
// or only one nobody sees (no display could be reached).
bool OpenGameWindow(bool live, std::string* error);
// Unhooks the v-blank, stops the rumble and closes the window.
void CloseGameWindow();

}  // namespace host
