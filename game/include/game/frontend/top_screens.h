// The front end's top-level screens that the main task creates one after another. Each kills
// itself when it is done.
#pragma once
#include "game/frontend/draw2d.h"
#include "game/seam_task.h"

class ScreenFade;
class TlMultiModelData;

// Frames each screen runs until its own task lands.
inline constexpr u32 kMainTitleFrames = 30;

// The boot set-up screen: its two captions and a debug-font line for 11 frames, or until OK.
inline constexpr s32 kSetUpFrames = 10;  // frames counted down before the last one
class SetUp : public TlTask {
 public:
  explicit SetUp(TlTask* parent);
  ~SetUp() override = default;
  void Main() override;
  void Draw() override;

  s32 GetCounter() const { return _counter; }

 private:
  s32 _mode = 0;
  s32 _counter = kSetUpFrames;
};

// The end-of-demo screen: a full-screen picture between fades, held 240 frames in its boot form
// (1, the rating notice "rating.tlx"), until a button in its end form (0, "demoend.tlx").
enum : s32 {
  DEMO_END_REQUEST = 0,
  DEMO_END_LOADING = 1,
  DEMO_END_SET_UP = 50,
  DEMO_END_FADE_OUT = 150,
  DEMO_END_FADE_IN = 200,
  DEMO_END_SHOW = 201,
  DEMO_END_KILL = 9999,
};
inline constexpr s32 kDemoEndHoldFrames = 240;
inline constexpr s16 kDemoEndFadeFrames = 30;
// The picture: texture 0 (1024 x 512) of the package, at the screen's top-left, 640 x 480.
extern TexBoard _demoend_board;

class DemoEnd : public TlTask {
 public:
  DemoEnd(TlTask* parent, u8 form);
  // Deletes the model package and frees the file's image.
  ~DemoEnd() override;
  void Main() override;
  void Draw() override;

  u8 GetForm() const { return _form; }
  s32 GetMode() const { return _mode; }
  s32 GetHold() const { return _hold; }
  TlMultiModelData* GetPackage() const { return _package; }

 private:
  // Kills a running fade, then fades in (mode 0) or out (mode 1) from or to black.
  void _CreateScreenFade(u8 mode, s16 frames);
  bool _CheckScreenFadeEnd();
  void _SetUp();
  const char* _FileName() const;

  s32 _mode = DEMO_END_REQUEST;
  s32 _hold = kDemoEndHoldFrames;
  [[maybe_unused]] TlTask* _parent;
  ScreenFade* _fade = nullptr;
  u32 _fade_id = 0;
  s32 _request = 0;
  void* _file = nullptr;
  u8 _form;
  TlMultiModelData* _package = nullptr;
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
