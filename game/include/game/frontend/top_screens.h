// The front end's top-level screens that the main task creates one after another. Each kills
// itself when it is done.
#pragma once
#include "game/seam_task.h"

// Frames each screen runs until its own task lands.
inline constexpr u32 kSetUpFrames = 10;
inline constexpr u32 kDemoEndFrames = 10;
inline constexpr u32 kMainTitleFrames = 30;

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

class movieTask;

// The title movie: one of four movies chosen from the game status, played by a movie task
// under a square screen aspect.
class TitleMovie : public TlTask {
 public:
  explicit TitleMovie(TlTask* parent);
  ~TitleMovie() override;
  void Main() override;
  void Draw() override {}

  s32 GetState() const { return _state; }
  u32 GetMovieId() const { return _movie_id; }

 private:
  s32 _state = 0;
  movieTask* _movie = nullptr;
  f32 _aspect[2] = {1.0f, 1.0f};
  u32 _movie_id = 0;
  s32 _startup = 600;
};
