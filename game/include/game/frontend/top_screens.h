// The front end's top-level screens that the main task creates one after another. Each kills
// itself when it is done.
#pragma once
#include "game/seam_task.h"

// Frames each screen runs until its own task lands.
inline constexpr u32 kSetUpFrames = 10;
inline constexpr u32 kDemoEndFrames = 10;
inline constexpr u32 kMainTitleFrames = 30;
inline constexpr u32 kTitleMovieFrames = 10;

// Boot set-up with the memory-card check and automatic load.
class SetUp : public SeamTask {
 public:
  explicit SetUp(TlTask* parent);
};

// The end-of-demo screen: form 1 at boot, 0 at the end.
class DemoEnd : public SeamTask {
 public:
  DemoEnd(TlTask* parent, u8 form);
  u8 GetForm() const { return _form; }

 private:
  u8 _form;
};

// The title hub.
class MainTitle : public SeamTask {
 public:
  explicit MainTitle(TlTask* parent);
};

// The title movie.
class TitleMovie : public SeamTask {
 public:
  explicit TitleMovie(TlTask* parent);
};
