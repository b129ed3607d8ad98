// Memory-card save and load: an accessor task that runs small card jobs one at a time (check the
// card, its space and the save, read, write, format, delete) and talks to the player through the
// system message window, and Autoload, the accessor that runs the start-up load flow and, when
// there is nothing to load, the flow that makes a new save.
#pragma once
#include "game/frontend/sys_msg_window.h"
#include "game/sys_data.h"
#include "kaldo/kd_memcard.h"

class CompFile;

// User status bits of an accessor.
enum : u16 {
  MCAC_BUSY = 0x0001,
  MCAC_QUESTION = 0x0002,
  MCAC_NOTICE = 0x0004,
  MCAC_JOB = 0x0008,
  MCAC_SLOT_POLL = 0x0020,
  MCAC_UNREADABLE = 0x0200,  // the save is there but the card cannot read it: it is kept
  MCAC_NO_CARD = 0x0400,
  MCAC_NO_FORMAT = 0x0800,
  MCAC_NO_DATA = 0x1000,
  MCAC_BROKEN = 0x2000,
  MCAC_NO_SPACE = 0x4000,
  MCAC_ACCESS_ERROR = 0x8000,
  MCAC_CARD_STATE = 0xFE00,  // every card-state bit
};

// Job results.
enum : int {
  MCAC_OK = 0,
  MCAC_ERR_ACCESS = 1,
  MCAC_ERR_FORMAT = 2,
  MCAC_ERR_CARD = 3,
  MCAC_ERR_IO = 4,
  MCAC_ERR_BROKEN = 5,
  MCAC_ERR_NO_DATA = 6,
  MCAC_ERR_NO_SPACE = 7,
};

// Jobs.
enum : u32 {
  MCAC_JOB_NONE = 0,
  MCAC_JOB_CHECK_SLOT = 1,
  MCAC_JOB_CHECK_FREE = 2,
  MCAC_JOB_CHECK_EXIST = 3,
  MCAC_JOB_CHECK_ID = 4,
  MCAC_JOB_CHECK_BROKEN = 5,
  MCAC_JOB_MAKE = 6,
  MCAC_JOB_LOAD = 7,
  MCAC_JOB_SAVE = 8,
  MCAC_JOB_CHECK_FORMAT = 9,
  MCAC_JOB_FORMAT = 10,
  MCAC_JOB_DELETE_BROKEN = 11,
};

// Main modes of Autoload.
enum : u32 {
  MCAC_MODE_LOAD = 0,
  MCAC_MODE_MAKE = 4096,
  MCAC_MODE_SOUND_END = 36864,
  MCAC_MODE_END = 37120,
};

// Free space a new save needs, in kilobytes.
inline constexpr s32 MCAC_NEED_FREE_KB = 370;
// Frames the loading note stays at least.
inline constexpr int MCAC_LOAD_NOTE_FRAMES = 70;
// Files of the save, in the card table's order: icon record, three icons, data.
inline constexpr int MCAC_FILE_NUM = 5;
inline constexpr int MCAC_NAME_SIZE = 13;

// The data file's (and the save folder's) name for a title mode.
const char* MemoryCardDataName(u8 title_mode);
// Fills the 964-byte icon record for a title mode.
void MakeMemoryCardIconSys(sceMcIconSys* icon, u8 title_mode);

class MemoryCardAccessor : public TlTask {
 public:
  explicit MemoryCardAccessor(TlTask* parent);
  ~MemoryCardAccessor() override;
  MemoryCardAccessor(const MemoryCardAccessor&) = delete;
  MemoryCardAccessor& operator=(const MemoryCardAccessor&) = delete;

  void Main() override;
  virtual void MainUser() {}

  void SetMainMode(u32 mode);
  void SetJob(u32 n);
  int GetResult() const { return _result; }
  void ClearResult() { _result = MCAC_OK; }
  u32 GetMainMode() const { return _main_mode; }
  u32 GetSubStep() const { return _sub_step; }
  void SetSubStep(u32 step) { _sub_step = step; }
  void IncrementSubStep() { ++_sub_step; }
  void SetUseHardLanguage();
  // The make flow; 0 once it has ended.
  int SubMode_DataMake();

  SysMsgWindow* GetWindow() const { return _window; }
  const sceMcIconSys& GetIconSys() const { return _icon; }
  const char* GetDataName() const { return _data_name; }

 protected:
  int _frame = 0;

 private:
  void _Initialize();
  void _Prepare();
  int _CheckSlotSys();
  void _CheckAccessError();
  // The save is on the card but cannot be read: said (its name once a run) and kept.
  void _Unreadable();
  int _RunJob();

  // Messages: a notice (opens 0x0004), a question (opens 0x0002), a progress note.
  void _Notice(u32 word);
  void _FailNotice(u32 word);
  // A failed card request: its notice, the slot watch held until the notice is confirmed, the
  // result; ends the job (0).
  int _JobFailed(u32 word, s32 result);
  void _Question(u32 word);
  void _Progress(u32 number);
  void _CloseMessage();
  // A card request issued: busy, or a failure the next poll reports.
  void _Issued(int r);
  // The pending request: 0 in progress, 1 done, -1 failed (busy cleared on an answer).
  int _Poll();
  // New check id, then the system data into the save buffer.
  void _PrepareWrite();

  int Job_CheckMemoryCardSlot();
  int Job_CheckFreeSize();
  int Job_CheckExistData();
  int Job_CheckDataId();
  int Job_CheckDataBroken();
  int Job_MakeData();
  int Job_LoadData();
  int Job_SaveData();
  int Job_CheckFormat();
  int Job_Format();
  int Job_DeleteBroken();

  int _prep_step = 0;
  u32 _main_mode = 0;
  u32 _sub_step = 0;
  int _result = 0;
  SysMsgWindow* _window = nullptr;
  void* _icon_image = nullptr;
  CompFile* _icon_reader = nullptr;
  void* _icons[3] = {};
  s32 _se_request = 0;
  void* _se_buffer = nullptr;
  int _slot_watch = 1;
  int _error_pending = 0;
  u16 _job = 0;
  u16 _job_step = 0;
  bool _issue_failed = false;
  bool _unreadable_said = false;

  KdMcInfo _memCard{};
  KdMcFileInfo _file_info[KD_MC_ROWS] = {};
  sceMcIconSys _icon{};
  char _data_name[MCAC_NAME_SIZE] = {};
  alignas(16) u8 _save_buffer[SYSDATA_SIZE] = {};
  alignas(16) u8 _read_buffer[SYSDATA_SIZE] = {};
};

// The start-up load flow and, when there is nothing to load, the make flow; ends itself four
// frames after the sound system has been released.
class Autoload : public MemoryCardAccessor {
 public:
  explicit Autoload(TlTask* parent);
  void MainUser() override;

 private:
  void _LoadFlow();
};
