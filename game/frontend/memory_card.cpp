// The memory-card accessor: preparation (icons, icon record, sound bank), the per-frame order of
// the window, the slot watch, the open messages and the jobs, and the card jobs themselves.
#include "game/frontend/memory_card.h"

#include <cstdio>
#include <cstring>

#include "game/comp_file.h"
#include "game/file_access.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "kaldo/kd_error.h"

namespace {
constexpr u32 kTag = 0x4D434143;  // "MCAC"
constexpr s16 kSeFail = 3;
constexpr s16 kSeSuccess = 16;
constexpr s16 kMenuVolume = 16383;
constexpr int kNewIdTries = 1000;  // draws of a new check id before giving up on a change
constexpr int kPort = 0;
constexpr int kSlot = 0;

// Message words.
enum : u32 {
  // The kMsg words go out through _Notice or _FailNotice and wait to be confirmed, the kAsk words
  // through _Question and wait for an answer. The kNote words go through _Progress, which sets no
  // status bit, so the job keeps running while they show.
  kMsgNoCard = 0x10032,
  kMsgNoSpace = 0x10033,
  kMsgNoFormat = 0x10035,
  kMsgFormatDone = 0x1003A,
  kMsgFormatFailed = 0x1003B,
  kMsgBroken = 0x1003C,
  kMsgDeleted = 0x10041,
  kMsgDeleteFailed = 0x10042,
  kMsgMakeFailed = 0x1004C,
  kMsgLoadFailed = 0x1004E,
  kMsgSaveFailed = 0x10050,
  kAskFormat = 0x20036,
  kAskDelete = 0x6003D,
  kAskOverwrite = 0x60043,
  kNoteFormat = 0x39,
  kNoteDelete = 0x40,
  kNoteMake = 0x49,
  kNoteLoad = 0x4D,
  kNoteSave = 0x4F,
};

// The names inside the archive; kIconFiles holds the names used on the card. Both lists must keep
// the same order, view, copy, delete, because _Prepare pairs them by index and
// MakeMemoryCardIconSys assigns them by position.
constexpr const char* kIconEntries[3] = {"icon_NOR.ico", "icon_COP.ico", "icon_DEL.ico"};
constexpr const char* kIconFiles[3] = {"icon_NOR", "icon_COP", "icon_DEL"};
constexpr const char* kDataNames[3] = {"BISLPS-48213", "BASLUS-48213", "BESLES-48213"};

// The title in Shift-JIS: the name and five full-width spaces (24 bytes), then the second line.
constexpr char kTitleJapanese[] =
    "\x82\x62\x82\x6E\x82\x71\x82\x75\x82\x60\x82\x6D\x82\x64"
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"
    "\x83\x66\x81\x5B\x83\x5E\x83\x74\x83\x40\x83\x43\x83\x8B";
constexpr char kTitleEnglish[] =
    "\x82\x62\x82\x6E\x82\x71\x82\x75\x82\x60\x82\x6D\x82\x64"
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"
    "\x82\x84\x82\x81\x82\x94\x82\x81\x81\x40\x82\x86\x82\x89\x82\x8C\x82\x85";
// A byte offset into the title: seven two-byte letters and five two-byte spaces, 14 + 10 = 24.
// Both titles open with the same bytes, so one value serves both; a change to that opening must
// change this too.
constexpr u16 kTitleLineBreak = 24;
constexpr u32 kTransRate = 96;
constexpr s32 kBgGrey = 128;
constexpr f32 kLightDir[3][4] = {{0.5f, 0.5f, 0.5f, 0.0f}, {0.0f, -0.4f, -0.1f, 0.0f}, {-0.5f, -0.5f, 0.5f, 0.0f}};
constexpr f32 kLightColor[3][4] = {{0.4f, 0.4f, 0.4f, 0.0f}, {0.4f, 0.4f, 0.4f, 0.0f}, {0.3f, 0.3f, 0.3f, 0.0f}};
constexpr f32 kAmbient[4] = {0.5f, 0.5f, 0.5f, 0.0f};

// Copies at most size - 1 bytes and does not write the last one, so the field must be zeroed
// beforehand to be sure of its terminator.
void CopyName(u8* field, size_t size, const char* text) { std::strncpy(reinterpret_cast<char*>(field), text, size - 1); }
}  // namespace

// Modes other than 1 and 2 take the first name, just as they take the Japanese title in
// MakeMemoryCardIconSys.
const char* MemoryCardDataName(u8 title_mode) { return kDataNames[title_mode == 1 || title_mode == 2 ? title_mode : 0]; }

void MakeMemoryCardIconSys(sceMcIconSys* icon, u8 title_mode) {
  // The clearing must come first: CopyName counts on it for the final zero of each field, and the
  // fourth component of each background corner is left at 0 by it.
  std::memset(icon, 0, sizeof *icon);
  std::memcpy(icon->Head, "PS2D", 4);
  icon->OffsLF = kTitleLineBreak;
  icon->TransRate = kTransRate;
  for (auto& corner : icon->BgColor) corner[0] = corner[1] = corner[2] = kBgGrey;
  std::memcpy(icon->LightDir, kLightDir, sizeof kLightDir);
  std::memcpy(icon->LightColor, kLightColor, sizeof kLightColor);
  std::memcpy(icon->Ambient, kAmbient, sizeof kAmbient);
  CopyName(icon->TitleName, sizeof icon->TitleName, title_mode == 1 || title_mode == 2 ? kTitleEnglish : kTitleJapanese);
  CopyName(icon->FnameView, sizeof icon->FnameView, kIconFiles[0]);
  CopyName(icon->FnameCopy, sizeof icon->FnameCopy, kIconFiles[1]);
  CopyName(icon->FnameDel, sizeof icon->FnameDel, kIconFiles[2]);
}

MemoryCardAccessor::MemoryCardAccessor(TlTask* parent) : TlTask(parent) {
  SetTag(kTag);
  _Initialize();
}

void MemoryCardAccessor::_Initialize() {
  _slot_watch = 1;
  ResetReady();
  // Starting out busy keeps the slot watch in Main from polling before the bit is cleared, as
  // _Poll does when a job's first request ends.
  SetUserStatus(MCAC_BUSY);
  _window = new SysMsgWindow(this);
}

MemoryCardAccessor::~MemoryCardAccessor() {
  // A request still running is carried to its end first (it reads and writes the buffers below):
  // left registered, it would answer every later card task "busy".
  if (_memCard.proc.cmd != KD_MC_CMD_NONE) KdMemcSync(&_memCard, 0);
  for (void*& icon : _icons) {
    if (icon) FreeHeap(&icon);
  }
  // The reader was opened on _icon_image, so it goes before the image is freed.
  delete _icon_reader;
  if (_icon_image) FreeHeap(&_icon_image);
  if (_se_buffer) FreeHeap(&_se_buffer);
}

// Also drops whatever job was running. The empty job that replaces it ends on its first call, so
// MainUser can start the new mode at sub-step 0 in the same frame.
void MemoryCardAccessor::SetMainMode(u32 mode) {
  _main_mode = mode;
  _sub_step = 0;
  SetJob(MCAC_JOB_NONE);
}

// Starts a job from step 0, replacing the current one. Main calls it once per frame until it
// returns 0, and the outcome is then in _result.
void MemoryCardAccessor::SetJob(u32 n) {
  SetUserStatus(MCAC_JOB);
  _job = static_cast<u16>(n);
  _job_step = 0;
}

void MemoryCardAccessor::SetUseHardLanguage() { _window->SetUseHardLanguage(); }

// ---- preparation ----

void MemoryCardAccessor::_Prepare() {
  // Each call does at most one step and leaves _prep_step alone while its condition is unmet, so
  // loading is spread over frames without blocking. Main runs nothing else until the last step
  // calls SetReady.
  switch (_prep_step) {
    case 0:
      if (!_window->CheckReady()) break;
      FileLoadRequest("/data", "saveicon.bda", &_icon_image);
      _prep_step = 1;
      break;
    case 1: {
      if (RemainFileLoadCheck() != 0) break;
      // Without the icon archive the icon rows have no data, and writing a save fails.
      if (_icon_image == nullptr) KdErrorPrint("memory card: no icon archive saveicon.bda.\n");
      if (_icon_image) _icon_reader = new CompFile(_icon_image, "saveicon.bda");
      const u8 mode = GetTitleMode();
      std::snprintf(_data_name, sizeof _data_name, "%s", MemoryCardDataName(mode));
      _file_info[KD_MC_ROW_ICON_SYS] = {"icon.sys", nullptr, 64};
      for (int i = 0; i < 3; ++i) {
        // An icon that cannot be read leaves its row with a null pointer and size 0, and
        // preparation still goes on, so reading a save does not depend on the icons.
        const u32 size = _icon_reader ? _icon_reader->GetFile(&_icons[i], kIconEntries[i], 1) : 0;
        if (size == 0 && _icon_reader) KdErrorPrint("memory card: no icon %s.\n", kIconEntries[i]);
        _file_info[KD_MC_ROW_ICON_FIRST + i] = {kIconFiles[i], size ? _icons[i] : nullptr, static_cast<s32>(size)};
      }
      // The data row points at _save_buffer, which is why _PrepareWrite has to fill that buffer
      // before a write is issued.
      _file_info[KD_MC_ROW_DATA] = {_data_name, _save_buffer, SYSDATA_SIZE};
      MakeMemoryCardIconSys(&_icon, mode);
      KdMemcSetInfo(&_memCard, kPort, kSlot, _file_info, &_icon);
      _prep_step = 2;
      break;
    }
    case 2:
      if (SoundStart() != 1) break;
      _se_request = FileLoadRequest("/data", "se_stat_sys.tlt", &_se_buffer);
      _prep_step = 3;
      break;
    case 3:
      if (!CheckFileLoadEnd(static_cast<u32>(_se_request))) break;
      if (_se_buffer) {
        EntrySoundBankFile(_se_buffer, "se_stat_sys.tlt", 1);
      } else {
        KdErrorPrint("memory card: no sound bank se_stat_sys.tlt.\n");
      }
      _prep_step = 4;
      break;
    default:
      if (!CheckSoundTransferEnd()) break;
      // The bank was handed over for transfer in the step before, so its buffer is kept until the
      // transfer reports its end.
      if (_se_buffer) FreeHeap(&_se_buffer);
      SetSoundMasterVolume(kMenuVolume);
      SetReady();
      break;
  }
}

// ---- the frame ----

void MemoryCardAccessor::Main() {
  if (!CheckReady()) {
    _Prepare();
    return;
  }
  if (_window->CheckFadeBusy()) return;
  // The watch and the jobs share _memCard. A poll is not begun while a job's request is running,
  // and while a poll is under way the 0 ends the frame here, so no job can issue a request over
  // it.
  if (_slot_watch == 1 && !CheckUserStatus(MCAC_BUSY) && _CheckSlotSys() == 0) return;
  if (CheckUserStatus(MCAC_QUESTION)) {
    // The answer clears the bit, but the job resumes a frame later and reads the same answer again
    // through GetSysMsgResult.
    if (GetSysMsgResult() != SYSMSG_NO_ANSWER) ResetUserStatus(MCAC_QUESTION);
    return;
  }
  if (CheckUserStatus(MCAC_NOTICE)) {
    // Unlike a question, a confirmed notice lets the job go on in the same frame. It also wakes
    // the slot watch that _JobFailed put to sleep with the value 2.
    if (GetSysMsgResult() == SYSMSG_CONFIRMED) {
      ResetUserStatus(MCAC_NOTICE);
      // A pending access error whose status bit has been cleared needs no confirmation any more,
      // so the notice stops holding up the job.
      if (_slot_watch == 2) _slot_watch = 1;
    } else if (_error_pending && !CheckUserStatus(MCAC_ACCESS_ERROR)) {
      ResetUserStatus(MCAC_NOTICE);
    } else {
      return;
    }
  }
  // A job returns 1 to be called again and 0 when it has ended.
  if (CheckUserStatus(MCAC_JOB) && _RunJob() == 0) ResetUserStatus(MCAC_JOB);
  // A job that ended on a notice or question has it answered before the flow goes on: a message
  // the flow opened now would replace it, and its open bit would never clear.
  if (!CheckUserStatus(MCAC_JOB | MCAC_NOTICE | MCAC_QUESTION)) MainUser();
}

// ---- messages and requests ----

void MemoryCardAccessor::_Notice(u32 word) {
  SetUserStatus(MCAC_NOTICE);
  _window->SetMessageRequest(word);
}

void MemoryCardAccessor::_FailNotice(u32 word) {
  SoundRequest(kSeFail, 127, 0);
  _Notice(word);
}

void MemoryCardAccessor::_Question(u32 word) {
  SetUserStatus(MCAC_QUESTION);
  _window->SetMessageRequest(word);
}

int MemoryCardAccessor::_JobFailed(u32 word, s32 result) {
  // Returning 0 lets a job fail in one statement: the notice, the result and the end of the job
  // together.
  _FailNotice(word);
  // The slot watch resumes once the notice is confirmed.
  _slot_watch = 2;
  _result = result;
  return 0;
}

void MemoryCardAccessor::_Progress(u32 number) { _window->SetMessageRequest(number); }

void MemoryCardAccessor::_CloseMessage() {
  // The bits must go with the window, or Main would keep waiting for an answer to a message that
  // is no longer shown.
  _window->HideMessageRequest(0);
  ResetUserStatus(MCAC_NOTICE | MCAC_QUESTION);
}

// Takes the return value of a card request, where nonzero means it was refused. Nothing is then
// running to wait for, so the refusal is kept for _Poll to report, with an error code of its own
// in place of the one left from an earlier request.
void MemoryCardAccessor::_Issued(int r) {
  SetUserStatus(MCAC_BUSY);
  _issue_failed = r != 0;
  if (_issue_failed) _memCard.error = KD_MC_ERR_SYNC;
}

// Returns 0 while the request runs, 1 when it is done and -1 when it failed, with the reason in
// _memCard.error. Jobs call it once per frame after _Issued; a refused request comes back as -1 on
// the first call.
int MemoryCardAccessor::_Poll() {
  int s;
  if (_issue_failed) {
    _issue_failed = false;
    s = -1;
  } else {
    // The layer answers 1 done and -1 failed; anything else is still in progress.
    s = KdMemcSync(&_memCard, 1);
    if (s != 1 && s != -1) return 0;
  }
  ResetUserStatus(MCAC_BUSY);
  return s;
}

void MemoryCardAccessor::_PrepareWrite() {
  // The id is drawn again until it differs from the old one, and that has to happen before the
  // copy: a block copied earlier could not carry the new id that Job_CheckDataId later compares.
  const u16 old = GetSystemDataCheckID();
  for (int i = 0; i < kNewIdTries && RenewSystemDataCheckID() == old; ++i) {
  }
  if (const SystemData* data = GetPointerToGameSys()) std::memcpy(_save_buffer, data, SYSDATA_SIZE);
}

// ---- the slot watch ----

int MemoryCardAccessor::_CheckSlotSys() {
  // The poll is spread over frames: one call issues it, later calls return 0 until it ends.
  // Finished polls return 1 and let the frame go on, even when the flow has just been sent back to
  // the load mode.
  if (!CheckUserStatus(MCAC_SLOT_POLL)) {
    KdMemcSetPort(&_memCard, kPort, kSlot);
    // A refused poll holds nothing up.
    if (KdMemcGetInfo(&_memCard) != 0) return 1;
    SetUserStatus(MCAC_SLOT_POLL);
    return 0;
  }
  const int s = KdMemcSync(&_memCard, 1);
  if (s != 1 && s != -1) return 0;
  ResetUserStatus(MCAC_SLOT_POLL);
  const s32 error = _memCard.error;
  if (s == -1) {
    // After an access error the slot now gives a definite answer, a wrong or unformatted card. The
    // open message is closed, the access error is swapped for the matching bit, and the flow
    // starts again in the load mode.
    if ((error == KD_MC_ERR_NOTPS2 || error == KD_MC_ERR_NOFORMAT) && CheckUserStatus(MCAC_ACCESS_ERROR) &&
        !CheckUserStatus(MCAC_NO_FORMAT | MCAC_NO_CARD)) {
      _CloseMessage();
      SetMainMode(MCAC_MODE_LOAD);
      ResetUserStatus(MCAC_ACCESS_ERROR);
      if (error == KD_MC_ERR_NOFORMAT) {
        _result = MCAC_ERR_FORMAT;
        SetUserStatus(MCAC_NO_FORMAT);
      } else {
        _result = MCAC_ERR_CARD;
        SetUserStatus(MCAC_NO_CARD);
      }
      // The error is settled, so no later step should treat it as still pending.
      _error_pending = 0;
    } else if (error == KD_MC_ERR_INFO && !CheckUserStatus(MCAC_ACCESS_ERROR)) {
      _CloseMessage();
      ResetUserStatus(MCAC_NO_FORMAT | MCAC_NO_CARD);
      SetMainMode(MCAC_MODE_LOAD);
      _result = MCAC_ERR_ACCESS;
      SetUserStatus(MCAC_ACCESS_ERROR);
    }
  } else if (CheckUserStatus(MCAC_ACCESS_ERROR)) {
    _CloseMessage();
    SetMainMode(MCAC_MODE_LOAD);
    _result = MCAC_OK;
    ResetUserStatus(MCAC_ACCESS_ERROR);
    _error_pending = 0;
  }
  return 1;
}

void MemoryCardAccessor::_CheckAccessError() {
  // A wrong card type counts as no card and replaces the access error; the remaining codes passed
  // here count as an access error. The player sees the same message for both, and the status bits
  // tell them apart.
  if (_memCard.error == KD_MC_ERR_NOTPS2) {
    _result = MCAC_ERR_CARD;
    ResetUserStatus(MCAC_ACCESS_ERROR | MCAC_BUSY);
    SetUserStatus(MCAC_NO_CARD);
    _FailNotice(kMsgNoCard);
    return;
  }
  _result = MCAC_ERR_ACCESS;
  ResetUserStatus(MCAC_BUSY);
  SetUserStatus(MCAC_ACCESS_ERROR);
  _FailNotice(kMsgNoCard);
  _job_step = 100;
  _error_pending = 1;
}

void MemoryCardAccessor::_Unreadable() {
  // The log line appears once per accessor, while the notice opens each time.
  if (!_unreadable_said) {
    KdErrorPrint("memory card: the save %s cannot be read; it is kept.\n", _data_name);
    _unreadable_said = true;
  }
  SetUserStatus(MCAC_UNREADABLE);
  _FailNotice(kMsgLoadFailed);
}

// ---- jobs ----

int MemoryCardAccessor::_RunJob() {
  using Job = int (MemoryCardAccessor::*)();
  // Indexed by _job, so the order must match the MCAC_JOB_ numbers, and a new job needs its entry
  // at its own number.
  static constexpr Job kJobs[] = {
      nullptr,
      &MemoryCardAccessor::Job_CheckMemoryCardSlot,
      &MemoryCardAccessor::Job_CheckFreeSize,
      &MemoryCardAccessor::Job_CheckExistData,
      &MemoryCardAccessor::Job_CheckDataId,
      &MemoryCardAccessor::Job_CheckDataBroken,
      &MemoryCardAccessor::Job_MakeData,
      &MemoryCardAccessor::Job_LoadData,
      &MemoryCardAccessor::Job_SaveData,
      &MemoryCardAccessor::Job_CheckFormat,
      &MemoryCardAccessor::Job_Format,
      &MemoryCardAccessor::Job_DeleteBroken,
  };
  // A number beyond the table, or the empty entry, ends at once and leaves _result as it was.
  if (_job >= sizeof kJobs / sizeof kJobs[0] || kJobs[_job] == nullptr) return 0;
  return (this->*kJobs[_job])();
}

int MemoryCardAccessor::Job_CheckMemoryCardSlot() {
  // Step 0 asks for the card, step 1 waits, step 2 checks its type. Step 100 falls to the default
  // branch and is reached after the access-error notice.
  switch (_job_step) {
    case 0:
      KdMemcSetPort(&_memCard, kPort, kSlot);
      _Issued(KdMemcGetInfo(&_memCard));
      _job_step = 1;
      return 1;
    case 1: {
      const int s = _Poll();
      if (s == 0) return 1;
      if (s == 1) {
        ResetUserStatus(MCAC_ACCESS_ERROR);
        _job_step = 2;
        return 1;
      }
      // An unformatted card still counts as present, so the result is MCAC_OK. The bit set here is
      // what Job_CheckFormat and Job_Format act on.
      if (_memCard.error == KD_MC_ERR_NOFORMAT) {
        _result = MCAC_OK;
        SetUserStatus(MCAC_NO_FORMAT);
        return 0;
      }
      if (_memCard.error == KD_MC_ERR_NOTPS2) {
        _result = MCAC_ERR_CARD;
        ResetUserStatus(MCAC_ACCESS_ERROR);
        SetUserStatus(MCAC_NO_CARD);
        _FailNotice(kMsgNoCard);
        return 0;
      }
      _result = MCAC_ERR_ACCESS;
      SetUserStatus(MCAC_ACCESS_ERROR);
      _FailNotice(kMsgNoCard);
      // Returning 1 keeps the job alive behind its notice. When Main lets it continue, the default
      // branch looks at the error bit again and reports MCAC_OK if it has been cleared meanwhile.
      _job_step = 100;
      _error_pending = 1;
      return 1;
    }
    case 2:
      if (_memCard.type == sceMcTypePS2) {
        ResetUserStatus(MCAC_NO_CARD);
        _result = MCAC_OK;
        return 0;
      }
      _result = MCAC_ERR_CARD;
      ResetUserStatus(MCAC_ACCESS_ERROR);
      SetUserStatus(MCAC_NO_CARD);
      _FailNotice(kMsgNoCard);
      return 0;
    default:
      _result = CheckUserStatus(MCAC_ACCESS_ERROR) ? MCAC_ERR_ACCESS : MCAC_OK;
      _error_pending = 0;
      return 0;
  }
}

int MemoryCardAccessor::Job_CheckFreeSize() {
  // The second call just ends the job, after Main has had the notice of the first one confirmed.
  if (_job_step != 0) return 0;
  _job_step = 1;
  // Free space counts only when there is no save yet. With a save in place it is enough that the
  // card is present, formatted and accessible, as the write goes over existing data.
  const bool ok = CheckUserStatus(MCAC_NO_DATA) ? _memCard.free >= MCAC_NEED_FREE_KB
                                                : !CheckUserStatus(MCAC_NO_CARD | MCAC_NO_FORMAT | MCAC_ACCESS_ERROR);
  if (ok) {
    ResetUserStatus(MCAC_NO_SPACE);
    _result = MCAC_OK;
  } else {
    SetUserStatus(MCAC_NO_SPACE);
    _result = MCAC_ERR_NO_SPACE;
    _FailNotice(kMsgNoSpace);
  }
  return 1;
}

int MemoryCardAccessor::Job_CheckExistData() {
  if (_job_step == 0) {
    _Issued(KdMemcCheckDir(&_memCard));
    _slot_watch = 1;
    _job_step = 1;
    return 1;
  }
  const int s = _Poll();
  if (s == 0) return 1;
  if (s == 1) {
    ResetUserStatus(MCAC_NO_DATA);
    _result = MCAC_OK;
  } else {
    // An unreadable save gets its own notice and bit on top of MCAC_NO_DATA, which this failure
    // shares with the others.
    if (_memCard.error == KD_MC_ERR_UNREADABLE) _Unreadable();
    SetUserStatus(MCAC_NO_DATA);
    _result = MCAC_ERR_NO_DATA;
  }
  return 0;
}

int MemoryCardAccessor::Job_CheckDataId() {
  if (_job_step == 0) {
    u16 id;
    // The id is the first two bytes of the block in _read_buffer, so Job_CheckDataBroken or
    // Job_LoadData must have read the save before. Equal ids mean no question is needed before
    // overwriting.
    std::memcpy(&id, _read_buffer, sizeof id);
    if (id == GetSystemDataCheckID()) {
      _result = MCAC_OK;
      return 0;
    }
    _Question(kAskOverwrite);
    _job_step = 1;
    return 1;
  }
  // Reached after the question is answered. Anything but yes gives MCAC_ERR_IO, which here stands
  // for a refusal and not for a card fault.
  _result = GetSysMsgResult() == SYSMSG_YES ? MCAC_OK : MCAC_ERR_IO;
  return 0;
}

int MemoryCardAccessor::Job_CheckDataBroken() {
  if (_job_step == 0) {
    _Issued(KdMemcRead(&_memCard, reinterpret_cast<char*>(_read_buffer), KD_MC_ROW_DATA));
    _job_step = 1;
    return 1;
  }
  const int s = _Poll();
  if (s == 0) return 1;
  SystemData block;
  std::memcpy(&block, _read_buffer, sizeof block);
  // A block that reads whole but is damaged is a broken save too; settings the load repairs
  // are no damage.
  if (s == 1 && CheckSystemDataBroken(block) == 0) {
    _result = MCAC_OK;
    ResetUserStatus(MCAC_BROKEN | MCAC_UNREADABLE);
    return 0;
  }
  // A complete read of a damaged block is given the code KD_MC_ERR_NOENTRY, so it takes the same
  // branch as a save with a missing entry: broken notice and MCAC_BROKEN.
  const s32 error = s == 1 ? KD_MC_ERR_NOENTRY : _memCard.error;
  if (error == KD_MC_ERR_NOENTRY || error == KD_MC_ERR_NOSPACE) {
    _FailNotice(kMsgBroken);
    SetUserStatus(MCAC_BROKEN);
  } else if (error == KD_MC_ERR_UNREADABLE) {
    _Unreadable();
  } else if (error == KD_MC_ERR_NOFORMAT) {
    // No notice here; Job_CheckFormat gives it from this bit.
    SetUserStatus(MCAC_NO_FORMAT);
  } else {
    _CheckAccessError();
  }
  _result = MCAC_ERR_IO;
  return 0;
}

int MemoryCardAccessor::Job_MakeData() {
  if (_job_step == 0) {
    _Progress(kNoteMake);
    // The buffer must be filled before the request is issued, as the card layer takes the data
    // from the row that points to it.
    _PrepareWrite();
    _Issued(KdMemcWrite(&_memCard, KD_MC_ROW_DATA, KD_MC_ROW_DATA, 0));
    _job_step = 1;
    return 1;
  }
  const int s = _Poll();
  if (s == 0) return 1;
  if (s == -1) {
    return _JobFailed(kMsgMakeFailed, MCAC_ERR_IO);
  }
  SoundRequest(kSeSuccess, 127, 0);
  // Marked only after a successful write; the failure path above returns before it.
  SetMCExist();
  _result = MCAC_OK;
  return 0;
}

int MemoryCardAccessor::Job_LoadData() {
  switch (_job_step) {
    case 0:
      _frame = 0;
      _Progress(kNoteLoad);
      _Issued(KdMemcRead(&_memCard, reinterpret_cast<char*>(_read_buffer), KD_MC_ROW_DATA));
      _job_step = 1;
      return 1;
    case 1: {
      // Frames spent reading count towards the time the note stays up, so a slow read adds little
      // or no waiting afterwards.
      ++_frame;
      const int s = _Poll();
      if (s == 0) return 1;
      SystemData block;
      std::memcpy(&block, _read_buffer, sizeof block);
      // A damaged block never replaces the game's; one whose only faults are settings loads
      // with those put back to their defaults.
      if (s == -1 || CheckSystemDataBroken(block) != 0) {
        return _JobFailed(kMsgLoadFailed, MCAC_ERR_IO);
      }
      // Repair works on the local copy, so the game's data changes in one go and only with a block
      // that has passed the check.
      RepairSystemData(block);
      if (SystemData* data = GetPointerToGameSys()) std::memcpy(data, &block, sizeof block);
      SetMCExist();
      _job_step = 2;
      return 1;
    }
    default:
      // The note stays until _frame reaches MCAC_LOAD_NOTE_FRAMES + 1, so that a quick read does
      // not make it flash by. If reading alone took longer, the first call here ends the job.
      if (++_frame < MCAC_LOAD_NOTE_FRAMES + 1) return 1;
      SoundRequest(kSeSuccess, 127, 0);
      _window->HideMessageRequest(1);
      _result = MCAC_OK;
      return 0;
  }
}

int MemoryCardAccessor::Job_SaveData() {
  switch (_job_step) {
    case 0:
      _Progress(kNoteSave);
      _PrepareWrite();
      _Issued(KdMemcWrite(&_memCard, KD_MC_ROW_DATA, KD_MC_ROW_DATA, 0));
      _job_step = 1;
      return 1;
    case 1: {
      const int s = _Poll();
      if (s == 0) return 1;
      if (s == -1) {
        return _JobFailed(kMsgSaveFailed, MCAC_ERR_IO);
      }
      SetMCExist();
      // The success sound and the end of the job come one frame after the write is done, unlike
      // Job_MakeData, which finishes in the same call.
      _job_step = 2;
      return 1;
    }
    default:
      ResetUserStatus(MCAC_BUSY);
      SoundRequest(kSeSuccess, 127, 0);
      _result = MCAC_OK;
      return 0;
  }
}

int MemoryCardAccessor::Job_CheckFormat() {
  // Makes no card request: it reports what an earlier check found. The job ends with its notice
  // open, and Main holds MainUser back until that is confirmed.
  if (CheckUserStatus(MCAC_NO_FORMAT)) {
    _FailNotice(kMsgNoFormat);
    _result = MCAC_ERR_FORMAT;
  } else {
    _result = MCAC_OK;
  }
  return 0;
}

int MemoryCardAccessor::Job_Format() {
  // Tested on each call, not just the first: clearing MCAC_NO_FORMAT while the job runs would end
  // it early with MCAC_OK.
  if (!CheckUserStatus(MCAC_NO_FORMAT)) {
    _result = MCAC_OK;
    return 0;
  }
  switch (_job_step) {
    case 0:
      _Question(kAskFormat);
      _job_step = 1;
      return 1;
    case 1:
      // Declining leaves the card untouched, and MCAC_ERR_FORMAT tells the flow that it is still
      // unformatted.
      if (GetSysMsgResult() != SYSMSG_YES) {
        _result = MCAC_ERR_FORMAT;
        return 0;
      }
      _Progress(kNoteFormat);
      _Issued(KdMemcFormat(&_memCard));
      _job_step = 2;
      return 1;
    default: {
      const int s = _Poll();
      if (s == 0) return 1;
      if (s == -1) {
        return _JobFailed(kMsgFormatFailed, MCAC_ERR_FORMAT);
      }
      SoundRequest(kSeSuccess, 127, 0);
      _Notice(kMsgFormatDone);
      _result = MCAC_OK;
      return 0;
    }
  }
}

int MemoryCardAccessor::Job_DeleteBroken() {
  switch (_job_step) {
    case 0:
      _Question(kAskDelete);
      _job_step = 1;
      return 1;
    case 1:
      if (GetSysMsgResult() != SYSMSG_YES) {
        _result = MCAC_ERR_BROKEN;
        return 0;
      }
      _Progress(kNoteDelete);
      // The directory row is passed, so the request covers the save as a whole and not just its
      // data file.
      _Issued(KdMemcDelete(&_memCard, KD_MC_ROW_DIRECTORY));
      _job_step = 2;
      return 1;
    default: {
      const int s = _Poll();
      if (s == 0) return 1;
      if (s == -1) {
        return _JobFailed(kMsgDeleteFailed, MCAC_ERR_BROKEN);
      }
      SoundRequest(kSeSuccess, 127, 0);
      _Notice(kMsgDeleted);
      // The broken save is now a missing one. With MCAC_NO_DATA set, Job_CheckFreeSize goes by
      // free space again, as for a first save.
      ResetUserStatus(MCAC_BROKEN);
      SetUserStatus(MCAC_NO_DATA);
      _result = MCAC_OK;
      return 0;
    }
  }
}
