// The window mode: presentation of the displayed picture (as whole frames) through an SDL
// renderer and a streaming texture at every v-blank, v-blanks paced to the host clock, live
// controllers with rumble, and the end of the game asked for when the window closes.
#include "sdl_window.h"

#include <strings.h>

#include <vector>

#include "game/game_access.h"
#include "gs/gs.h"
#include "iop/libpad.h"
#include "whole_frame.h"

namespace host {

namespace {

struct KeyRow {
  SDL_Scancode code;
  u32 key;
};
// The default keyboard layout (also in the README).
constexpr KeyRow kKeyRows[] = {
    {SDL_SCANCODE_UP, kKeyUp},          {SDL_SCANCODE_DOWN, kKeyDown},
    {SDL_SCANCODE_LEFT, kKeyLeft},      {SDL_SCANCODE_RIGHT, kKeyRight},
    {SDL_SCANCODE_K, kKeyCross},        {SDL_SCANCODE_J, kKeySquare},
    {SDL_SCANCODE_I, kKeyTriangle},     {SDL_SCANCODE_L, kKeyCircle},
    {SDL_SCANCODE_Q, kKeyL1},           {SDL_SCANCODE_E, kKeyR1},
    {SDL_SCANCODE_Z, kKeyL2},           {SDL_SCANCODE_C, kKeyR2},
    {SDL_SCANCODE_X, kKeyL3},           {SDL_SCANCODE_V, kKeyR3},
    {SDL_SCANCODE_RETURN, kKeyStart},   {SDL_SCANCODE_BACKSPACE, kKeySelect},
    {SDL_SCANCODE_W, kKeyStickUp},      {SDL_SCANCODE_S, kKeyStickDown},
    {SDL_SCANCODE_A, kKeyStickLeft},    {SDL_SCANCODE_D, kKeyStickRight},
};

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
// Field rates in millihertz.
constexpr u64 kNtscMilliHz = 59940;
constexpr u64 kPalMilliHz = 50000;
// Behind by more than this many fields, the pacing starts again from now instead of hurrying.
constexpr u64 kMaxLagFields = 4;
// SDL's video drivers that show nothing: SDL falls back to them when no display can be reached.
constexpr const char* kUnseenDrivers[] = {"offscreen", "dummy", "evdev"};
// Each rumble lasts a little longer than a field, so it holds until the next v-blank renews it.
constexpr u32 kRumbleMs = 100;

struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  PictureStage stage;
  int vblank = 0;
  bool live = false;
  bool subsystems = false;
  FieldPacer pacer;
  FieldWeave weave;
  gs::Image picture;
  LiveInputSource source;
  LiveInputEvents events{&source};
};
Window* g_window = nullptr;
bool g_closed = false;  // the window asked the game to end

// SDL's performance counter (on Linux, nanoseconds of the monotonic clock since boot).
struct SdlClock final : HostClock {
  u64 Counter() override { return SDL_GetPerformanceCounter(); }
  u64 Frequency() override { return SDL_GetPerformanceFrequency(); }
  void Delay(u32 ms) override { SDL_Delay(ms); }
};

// True for an SDL video driver that shows nothing (null: none started).
bool ShowsNothing(const char* driver) {
  if (!driver) return true;
  for (const char* unseen : kUnseenDrivers)
    if (strcasecmp(driver, unseen) == 0) return true;
  return false;
}

void Present(Window& w) {
  const bool shown = ReadWholeFrame(&w.weave, &w.picture) && w.picture.width > 0 && w.picture.height > 0;
  PresentPicture(w.renderer, &w.stage, shown ? &w.picture : nullptr);
}

void Rumble(Window& w) {
  for (int port = 0; port < iop::kPadPorts; ++port) {
    SDL_GameController* pad = w.events.Controller(port);
    if (!pad || !SDL_GameControllerHasRumble(pad)) continue;
    const host::Rumble r = MapRumble(iop::PadActuators(port));
    SDL_GameControllerRumble(pad, r.low, r.high, kRumbleMs);
  }
}

void OnVBlank(void* arg) {
  Window& w = *static_cast<Window*>(arg);
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleHostEvent(w.events, e);
  Present(w);
  if (w.live) Rumble(w);
  SdlClock clock;
  w.pacer.Pace(clock, FieldNanos(ee::GetVideoMode()));
}

}  // namespace

u32 KeyForScancode(SDL_Scancode code) {
  for (const KeyRow& r : kKeyRows)
    if (r.code == code) return r.key;
  return 0;
}

SDL_Rect FitPicture(u32 pic_w, u32 pic_h, int win_w, int win_h) {
  if (pic_w == 0 || pic_h == 0 || win_w <= 0 || win_h <= 0) return {0, 0, 0, 0};
  // The wider of the two ratios decides which side fills the window.
  int w = win_w, h = win_h;
  if (static_cast<u64>(win_w) * pic_h > static_cast<u64>(win_h) * pic_w) {
    w = static_cast<int>(static_cast<u64>(win_h) * pic_w / pic_h);
  } else {
    h = static_cast<int>(static_cast<u64>(win_w) * pic_h / pic_w);
  }
  return {(win_w - w) / 2, (win_h - h) / 2, w, h};
}

u64 FieldNanos(ee::VideoMode mode) {
  const u64 milli_hz = mode == ee::VideoMode::kPal ? kPalMilliHz : kNtscMilliHz;
  return 1000000000000ull / milli_hz;
}

u64 CounterNanos(u64 counter, u64 frequency) {
  if (frequency == 0) return 0;
  // The product needs up to 94 bits: a 64-bit one wraps within 18.5 s of a nanosecond counter.
  return static_cast<u64>(static_cast<unsigned __int128>(counter) * 1000000000u / frequency);
}

void FieldPacer::Pace(HostClock& clock, u64 period) {
  const u64 frequency = clock.Frequency();
  const auto now = [&] { return CounterNanos(clock.Counter(), frequency); };
  const u64 start = now();
  if (!started_ || start > next_field_ + kMaxLagFields * period) next_field_ = start;
  started_ = true;
  for (u64 t = now(); t < next_field_; t = now()) {
    const u64 left = next_field_ - t;
    // Sleep to within a millisecond, then spin out the rest.
    if (left > 2000000) clock.Delay(static_cast<u32>(left / 1000000 - 1));
  }
  next_field_ += period;
}

int LiveInputEvents::Attach(SDL_JoystickID id, SDL_GameController* pad) {
  if (PortOf(id) >= 0) return PortOf(id);
  for (int port = 0; port < iop::kPadPorts; ++port) {
    if (pads_[port].used) continue;
    pads_[port] = {true, id, pad};
    InputSnapshot& s = source_->Snapshot(port);
    s.controller = true;
    s.buttons = 0;
    for (s16& a : s.axes) a = 0;
    return port;
  }
  return -1;
}

void LiveInputEvents::Detach(SDL_JoystickID id) {
  const int port = PortOf(id);
  if (port < 0) return;
  if (pads_[port].pad) SDL_GameControllerClose(pads_[port].pad);
  pads_[port] = Slot{};
  InputSnapshot& s = source_->Snapshot(port);
  s.controller = false;
  s.buttons = 0;
  for (s16& a : s.axes) a = 0;
}

int LiveInputEvents::PortOf(SDL_JoystickID id) const {
  for (int port = 0; port < iop::kPadPorts; ++port)
    if (pads_[port].used && pads_[port].id == id) return port;
  return -1;
}

bool LiveInputEvents::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      return true;
    case SDL_WINDOWEVENT:
      return e.window.event == SDL_WINDOWEVENT_CLOSE;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const u32 key = KeyForScancode(e.key.keysym.scancode);
      InputSnapshot& s = source_->Snapshot(0);
      if (e.type == SDL_KEYDOWN) s.keys |= key;
      else s.keys &= ~key;
      return false;
    }
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which);
      if (!pad) return false;
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
      if (Attach(id, pad) < 0) SDL_GameControllerClose(pad);
      return false;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
      Detach(e.cdevice.which);
      return false;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const int port = PortOf(e.cbutton.which);
      if (port < 0 || e.cbutton.button >= kHostButtonCount) return false;
      InputSnapshot& s = source_->Snapshot(port);
      const u32 bit = 1u << e.cbutton.button;
      if (e.type == SDL_CONTROLLERBUTTONDOWN) s.buttons |= bit;
      else s.buttons &= ~bit;
      return false;
    }
    case SDL_CONTROLLERAXISMOTION: {
      const int port = PortOf(e.caxis.which);
      if (port < 0 || e.caxis.axis >= kAxisCount) return false;
      source_->Snapshot(port).axes[e.caxis.axis] = e.caxis.value;
      return false;
    }
    default:
      return false;
  }
}

void PresentPicture(SDL_Renderer* renderer, PictureStage* stage, const gs::Image* picture) {
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  if (picture && picture->width > 0 && picture->height > 0 &&
      picture->rgba.size() >= static_cast<size_t>(picture->width) * picture->height * 4) {
    if (!stage->texture || stage->width != picture->width || stage->height != picture->height) {
      if (stage->texture) SDL_DestroyTexture(stage->texture);
      // RGBA bytes in memory order.
      stage->texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                         static_cast<int>(picture->width), static_cast<int>(picture->height));
      // The display's alpha is not coverage: the picture replaces what is there.
      if (stage->texture) SDL_SetTextureBlendMode(stage->texture, SDL_BLENDMODE_NONE);
      stage->width = stage->texture ? picture->width : 0;
      stage->height = stage->texture ? picture->height : 0;
    }
    if (stage->texture) {
      SDL_UpdateTexture(stage->texture, nullptr, picture->rgba.data(), static_cast<int>(picture->width * 4));
      int ww = 0, wh = 0;
      SDL_GetRendererOutputSize(renderer, &ww, &wh);
      const SDL_Rect dst = FitPicture(picture->width, picture->height, ww, wh);
      SDL_RenderCopy(renderer, stage->texture, nullptr, &dst);
    }
  }
  SDL_RenderPresent(renderer);
}

void HandleHostEvent(LiveInputEvents& events, const SDL_Event& e) {
  if (!events.Handle(e)) return;
  g_closed = true;
  ExitMainLoopFlag();
}

bool WindowClosed() { return g_closed; }

bool OpenGameWindow(bool live, std::string* error) {
  if (g_window) return true;
  g_closed = false;
  const u32 systems = SDL_INIT_VIDEO | (live ? SDL_INIT_GAMECONTROLLER : 0);
  if (SDL_InitSubSystem(systems) != 0) {
    *error = std::string("cannot start SDL video: ") + SDL_GetError();
    return false;
  }
  // A window nobody sees would run for ever with live controllers nobody can press.
  if (ShowsNothing(SDL_GetCurrentVideoDriver())) {
    *error = "no display could be reached (neither X11 nor Wayland): cannot show the window";
    SDL_QuitSubSystem(systems);
    return false;
  }
  Window* w = new Window;
  w->live = live;
  w->window = SDL_CreateWindow("game", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowWidth, kWindowHeight,
                               SDL_WINDOW_RESIZABLE);
  if (w->window) w->renderer = SDL_CreateRenderer(w->window, -1, 0);
  if (!w->window || !w->renderer) {
    *error = std::string("cannot open the window: ") + SDL_GetError();
    if (w->window) SDL_DestroyWindow(w->window);
    delete w;
    SDL_QuitSubSystem(systems);
    return false;
  }
  g_window = w;
  if (live) iop::SetInputSource(&w->source);
  w->vblank = ee::AddVBlankService(OnVBlank, w);
  return true;
}

void CloseGameWindow() {
  Window* w = g_window;
  if (!w) return;
  g_window = nullptr;
  ee::RemoveVBlankService(w->vblank);
  if (iop::GetInputSource() == &w->source) iop::SetInputSource(nullptr);
  for (int port = 0; port < iop::kPadPorts; ++port) {
    if (SDL_GameController* pad = w->events.Controller(port)) {
      SDL_GameControllerRumble(pad, 0, 0, 0);
      SDL_GameControllerClose(pad);
    }
  }
  if (w->stage.texture) SDL_DestroyTexture(w->stage.texture);
  SDL_DestroyRenderer(w->renderer);
  SDL_DestroyWindow(w->window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | (w->live ? SDL_INIT_GAMECONTROLLER : 0));
  delete w;
}

}  // namespace host
