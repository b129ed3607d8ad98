// The program's spine: start-up inside the demo-disc launcher, the frame loop, shut-down, the
// v-blank handler and the two tasks at the top of the task tree.
#pragma once
#include "ee/types.h"
#include "tl/tl_task.h"

namespace game {
// The program entry: the program name and the launcher's arguments. Ends through the launcher's
// end function; answers 0 when that function comes back (a test's exit hook).
int main(int argc, char** argv);
}  // namespace game

// The launcher's results, filled by its start function; nothing else reads them.
extern u32 language, aspect, playmode, to_inactive, to_total, mediaType, masterVolumeScale,
    dataDirectorySectorNumber;

int GameInit(int argc, char** argv);
void GameExit();
int RootInit();
int RootExit();
int RootMain();
// One frame of the loop: the SE spool, the task passes and the scene, the sound, stream, file and
// decoder services, then the end of the frame.
void GameRunFrame();
// "cdrom0:\CORVANE<PATH>;1" with the path upper-cased, "/" turned into "\" and a leading "\"
// added when missing; one static buffer, overwritten by the next call. An over-long path is cut
// at 127 characters.
char* GetLocalFileName(const char* path);
// The v-blank handler: field parity, buffer swap of a finished frame, the stream's v-blank work.
int GameVblankIn(int cause);
// The display-list block RootInit took (null before and after).
void* GetDisplayListBlock();

// Called after each frame of the loop with the number of frames run (the host's frame dumps and
// its --frames limit); null removes it.
using GameFrameHook = void (*)(u32 frames_run);
void SetGameFrameHook(GameFrameHook hook);

// Start hook: when set, the root task makes the task it answers (a child of the root task) in
// place of the main task, and keeps it as the main task; a host uses it to start one screen
// directly. Null (the default) keeps the normal start-up.
using RootStartHook = TlTask* (*)(TlTask* root);
void SetRootStartHook(RootStartHook hook);

// The first root-level task: makes the main task (or the start hook's task) in its first Main pass.
class MainTask;
class RootTask : public TlTask {
 public:
  explicit RootTask(TlTaskSystem* system);
  void Main() override;
  MainTask* GetMainTask() const { return _main_task; }

 private:
  u32 _made = 0;
  MainTask* _main_task = nullptr;
};

// Top-level modes of the main task.
enum : s32 {
  MAIN_MODE_AUTOLOAD = 0,
  MAIN_MODE_LOGO = 1,
  MAIN_MODE_TITLE = 2,
  MAIN_MODE_TITLE_MOVIE = 3,
  MAIN_MODE_SETUP_5 = 5,
  MAIN_MODE_SETUP = 6,
  MAIN_MODE_DEMO_END = 7,
  MAIN_MODE_EXIT = 8,
  MAIN_MODE_DEMO_NOTICE = 9,
  MAIN_MODE_WAIT = 9999,
};

// The mode machine: one screen after another below it, then the end of the loop.
class MainTask : public TlTask {
 public:
  explicit MainTask(TlTask* parent);
  ~MainTask() override;
  void Pre() override;
  void Main() override;
  void Draw() override {}
  void _SubModeEntry(TlTask* sub);
  s32 GetMode() const { return _mode; }
  // Starts a mode on the next Main in place of the current one (the fixed order never reaches
  // the auto-load mode, which is started this way).
  void SetMode(s32 mode) {
    _mode = mode;
    _sub_active = 0;
  }
  s32 GetReturnMode() const { return _return_mode; }
  u32 GetSubTaskId() const { return _sub_id; }

 private:
  void _CreateMode();
  void _WaitMode();

  s32 _mode = MAIN_MODE_SETUP;
  s32 _return_mode = MAIN_MODE_SETUP;
  s32 _sub_active = 0;
  u32 _sub_id = 0;
};
