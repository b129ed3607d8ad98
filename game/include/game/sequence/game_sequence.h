// The game sequence: the task that plays a game block by block from a list of sequence sheets,
// starting event scenes, stage play, the save and the rating screen, and moving to the next block
// until the sheets, a stage or the player end the game.
#pragma once
#include "ee/types.h"
#include "game/sequence/seq_sheet.h"
#include "game/stage/stage_cntl.h"
#include "tl/tl_task.h"

class StageMain;

// Game status bit: the player left the game. (The stage-replay mark and the rating screen's
// answers are the rating screen's ESTIMATE_STATUS_* bits.)
inline constexpr u32 GAME_STATUS_QUIT = 0x00400000u;

// Modes of a sequence.
enum : u16 {
  GSEQ_MODE_NORMAL = 0,
  GSEQ_MODE_BLOCK_SELECT = 1,
  GSEQ_MODE_STAGE_REPLAY = 2,
  GSEQ_MODE_CONTINUE = 3,
};

// States.
enum : s32 {
  GSEQ_ENTRY = 0,
  GSEQ_FIND_SHEET = 1,
  GSEQ_BLOCK_SELECT = 2,
  GSEQ_STEP = 25,
  GSEQ_RATING = 250,
  GSEQ_EVENT = 350,
  GSEQ_STAGE = 400,
  GSEQ_GAME_OVER = 450,
  GSEQ_KILL = 999,
};

// Steps of the event phases.
enum : s32 {
  GSEQ_EV_BOOT = 0,
  GSEQ_EV_EXECUTE = 1,
  GSEQ_EV_LOADING = 2,
  GSEQ_EV_PLAYING = 50,
  GSEQ_EV_FINISH = 100,
  GSEQ_EV_PURGE = 102,
  GSEQ_EV_CLOSE = 103,
  GSEQ_EV_KEEP_STAGE = 104,
  GSEQ_EV_CANCELLED = 150,
};

// Block offsets of the second block set (a character other than the first).
inline constexpr s32 GSEQ_SECOND_SET_OFFSET = 20;
inline constexpr s32 GSEQ_SECOND_SET_REPLAY_OFFSET = 19;

class GameSequence : public TlTask {
 public:
  // A null list plays the built-in one.
  GameSequence(TlTask* parent, s16 firstBlock, u16 mode, SEQUENCESHEET** list);
  ~GameSequence() override;
  void Main() override;
  void Draw() override;

  s32 GetState() const { return _state; }
  s32 GetStep() const { return _step; }
  u16 GetMode() const { return _mode; }
  s32 GetCurrentBlock() const { return _crnt_block; }
  s32 GetPreviousBlock() const { return _prev_block; }
  s32 GetBlockOffset() const { return _block_offset; }
  s32 GetSetWord() const { return _set_word; }
  s32 GetEntryIndex() const { return _entry; }
  s16 GetSheetCount() const { return _sheet_num; }
  SEQUENCESHEET* GetCurrentSheet() const { return _crnt_sheet; }
  s32 IsStageReplay() const { return _replay; }
  u32 GetChildId() const { return _child_id; }
  s32 IsChildStarted() const { return _child_started; }
  s32 GetStageNo() const { return _stage; }
  s32 GetAreaNo() const { return _area; }
  s32 GetLastStageNo() const { return _last_stage; }
  s32 GetLastAreaNo() const { return _last_area; }
  s32 GetEventNo() const { return _event; }
  u32 GetEventFlags() const { return _event_flags; }
  u32 GetStageTaskId() const { return _stage_task_id; }
  s32 IsStagePresent() const { return _stage_present; }
  u16 GetEndCode() const { return _end_code; }

  // The stage task, while it lives.
  StageMain* GetStageTask();

 private:
  void _GetCrntBlock();
  void _BlockSelect();
  void _StepCrntBlock();
  // Creates the rating screen of the form (0 the block's results, 1 the totals); false when it
  // could not be made.
  bool _CreateEstimate(const SEQUENCESHEET* sheet, s8 form);
  void _WaitEstimate();
  // Whether the next event or stage entry plays the current stage area on a stage.
  bool _CheckNextStageResource() const;
  // Whether the stage task of the current stage area is there already.
  bool _CheckBeforeEventResource();
  void _CreateStageMain(s16 start_mode);
  void _RestartStageMain(s16 start_mode);
  // Restarts the stage task there, else creates one, in `same` or `other` by the next resource.
  void _PrepareStage(s16 same, s16 other);
  void _EntryEventMode(s32 stage, s32 area, s32 event, u32 flags);
  void _EntryStageMode(s32 stage, s32 area);
  void _EventPhase();
  // True when the phase has ended.
  bool _EventPhase_Stage();
  bool _EventPhase_Movie();
  // Steps 0 to 2, shared by both phases; `stage` waits for the stage and lets it go.
  void _EventBoot(bool stage);
  void _StagePhase();
  const SEQUENCESHEET& _Entry(s32 i) const { return _crnt_sheet[i]; }

  s32 _state = GSEQ_ENTRY;
  s32 _step = 0;
  u16 _mode = 0;
  s32 _prev_block = 0;
  s32 _block_offset = 0;
  s32 _crnt_block = 0;
  s32 _set_word = 0;
  s32 _entry = 0;
  SEQUENCESHEET** _list = nullptr;
  s16 _sheet_num = 0;
  SEQUENCESHEET* _crnt_sheet = nullptr;
  s32 _replay = 0;
  u32 _child_id = 0;
  s32 _child_started = 0;
  s32 _stage = 0, _area = 0;
  s32 _last_stage = -1, _last_area = -1;
  s32 _event = 0;
  u32 _event_flags = 0;
  StageMain* _stage_task = nullptr;
  u32 _stage_task_id = 0;
  u32 _msg_data[STAGE_MSG_DATA_NUM] = {};
  s32 _stage_present = 0;
  u16 _end_code = 0;
};
