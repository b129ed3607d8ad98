// The memory-card flows: the start-up load flow of Autoload and the make flow that writes a new
// save when there is nothing to load.
#include "game/frontend/memory_card.h"
#include "game/game_access.h"

namespace {
constexpr u32 kTag = 0x41544C44;  // "ATLD"
constexpr int kEndFrames = 4;

enum : u32 {
  kMsgMakeStart = 0x10034,
  kMsgMadeFirst = 0x1004A,
  kMsgMadeSecond = 0x1004B,
  kAskOverwrite = 0x60043,
  kAskMake = 0x60046,
  kAskGoOnWithout = 0x60051,
};

// Sub-steps of the make flow.
enum : u32 {
  kMakeNotice = 0,
  kMakeAsk = 1,
  kMakeAnswer = 2,
  kMakeLastAnswer = 3,
  kMakeCheckCard = 100,
  kMakeFormat = 101,
  kMakeCheckExist = 102,
  kMakeAskOverwrite = 103,
  kMakeCheckBroken = 104,
  kMakeDeleteBroken = 105,
  kMakeCheckFree = 106,
  kMakeWrite = 107,
  kMakeDone = 108,
  kMakeDoneSecond = 109,
  kMakeEnd = 110,
};
}  // namespace

int MemoryCardAccessor::SubMode_DataMake() {
  // Any failure or refusal ends in the last question: go on without a save, or start over.
  auto give_up = [this] {
    _Question(kAskGoOnWithout);
    _sub_step = kMakeLastAnswer;
  };
  // After a job: the next job and sub-step on success, else the last question.
  auto next_job = [this, &give_up](u32 job, u32 step) {
    if (_result != MCAC_OK) return give_up();
    SetJob(job);
    _sub_step = step;
  };
  switch (_sub_step) {
    case kMakeNotice:
      _Notice(kMsgMakeStart);
      _sub_step = kMakeAsk;
      break;
    case kMakeAsk:
      // A save that cannot be read is not written over: the card is left as it is.
      if ((CheckUserStatus(MCAC_ACCESS_ERROR) && !CheckUserStatus(MCAC_NO_CARD)) || CheckUserStatus(MCAC_UNREADABLE)) {
        give_up();
      } else {
        _Question(kAskMake);
        _sub_step = kMakeAnswer;
      }
      break;
    case kMakeAnswer:
      if (GetSysMsgResult() == SYSMSG_YES) {
        _sub_step = kMakeCheckCard;
      } else {
        give_up();
      }
      break;
    case kMakeLastAnswer:
      if (GetSysMsgResult() == SYSMSG_YES) {
        ResetMCExist();
        return 0;
      }
      SetMainMode(MCAC_MODE_LOAD);
      ResetUserStatus(MCAC_CARD_STATE);
      break;
    case kMakeCheckCard:
      ResetUserStatus(MCAC_CARD_STATE);
      SetJob(MCAC_JOB_CHECK_SLOT);
      _sub_step = kMakeFormat;
      break;
    case kMakeFormat: next_job(MCAC_JOB_FORMAT, kMakeCheckExist); break;
    case kMakeCheckExist: next_job(MCAC_JOB_CHECK_EXIST, kMakeAskOverwrite); break;
    case kMakeAskOverwrite:
      if (_result != MCAC_OK) {
        ClearResult();
        _sub_step = kMakeCheckFree;
      } else {
        _Question(kAskOverwrite);
        _sub_step = kMakeCheckBroken;
      }
      break;
    case kMakeCheckBroken:
      if (GetSysMsgResult() == SYSMSG_YES) {
        SetJob(MCAC_JOB_CHECK_BROKEN);
        _sub_step = kMakeDeleteBroken;
      } else {
        give_up();
      }
      break;
    case kMakeDeleteBroken:
      // Only a save that was read and found damaged is offered for deletion; one that could not
      // be read at all (or a card that went) ends in the last question.
      if (_result != MCAC_OK && !CheckUserStatus(MCAC_BROKEN)) {
        give_up();
        break;
      }
      if (_result != MCAC_OK) SetJob(MCAC_JOB_DELETE_BROKEN);
      _sub_step = kMakeCheckFree;
      break;
    case kMakeCheckFree: next_job(MCAC_JOB_CHECK_FREE, kMakeWrite); break;
    case kMakeWrite: next_job(MCAC_JOB_MAKE, kMakeDone); break;
    case kMakeDone:
      if (_result != MCAC_OK) {
        give_up();
      } else {
        _Notice(kMsgMadeFirst);
        _sub_step = kMakeDoneSecond;
      }
      break;
    case kMakeDoneSecond:
      _Notice(kMsgMadeSecond);
      _sub_step = kMakeEnd;
      break;
    default:
      return 0;
  }
  return 1;
}

Autoload::Autoload(TlTask* parent) : MemoryCardAccessor(parent) { SetTag(kTag); }

void Autoload::_LoadFlow() {
  // The job to run after each sub-step's check succeeded; any failure turns to the make flow.
  auto after = [this](u32 job) {
    if (GetResult() != MCAC_OK) return SetMainMode(MCAC_MODE_MAKE);
    SetJob(job);
    IncrementSubStep();
  };
  switch (GetSubStep()) {
    case 0:
      SetUseHardLanguage();
      SetJob(MCAC_JOB_CHECK_SLOT);
      IncrementSubStep();
      break;
    case 1: after(MCAC_JOB_CHECK_FORMAT); break;
    case 2: after(MCAC_JOB_CHECK_EXIST); break;
    case 3: after(MCAC_JOB_CHECK_BROKEN); break;
    case 4:
      // Only a save that was read and found damaged is offered for deletion.
      if (GetResult() != MCAC_OK && CheckUserStatus(MCAC_BROKEN)) SetJob(MCAC_JOB_DELETE_BROKEN);
      IncrementSubStep();
      break;
    case 5:
      if (GetResult() != MCAC_OK || CheckUserStatus(MCAC_NO_DATA)) return SetMainMode(MCAC_MODE_MAKE);
      SetJob(MCAC_JOB_LOAD);
      IncrementSubStep();
      break;
    default:
      if (GetResult() != MCAC_OK) return SetMainMode(MCAC_MODE_MAKE);
      SetMainMode(MCAC_MODE_SOUND_END);
      _frame = 0;
      break;
  }
}

void Autoload::MainUser() {
  switch (GetMainMode()) {
    case MCAC_MODE_LOAD: _LoadFlow(); break;
    case MCAC_MODE_MAKE:
      if (SubMode_DataMake() == 0) {
        SetMainMode(MCAC_MODE_SOUND_END);
        _frame = 0;
      }
      break;
    case MCAC_MODE_SOUND_END:
      if (SoundEnd() != 0) SetMainMode(MCAC_MODE_END);
      break;
    case MCAC_MODE_END:
      if (++_frame >= kEndFrames) Kill();
      break;
    default: break;
  }
}
