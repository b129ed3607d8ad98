// The memory-card layer's operations: card check, directory check, format, write of a save with
// its icon files, read of one file and delete, each a phase machine with one libmc call per phase
// and phase 9 waiting for the call to finish.
#include <cstdio>
#include <cstring>

#include "kaldo/kd_memcard.h"

namespace {

constexpr int kOpenReadOnly = SCE_RDONLY;
constexpr int kOpenReadWrite = SCE_RDWR;
constexpr int kOpenCreate = SCE_RDWR | SCE_CREAT;
constexpr int kOpenReplace = SCE_RDWR | SCE_TRUNC;
constexpr s32 kInfoRepeats = 3;  // extra asks of a card that reads as unformatted

s32 KBytes(s32 bytes) { return bytes <= 0 ? 0 : (bytes + 1023) / 1024; }

const KdMcFileInfo* Row(const KdMcInfo* info, int row) {
  if (!info->file_info || row < 0 || row > KD_MC_ROW_LAST_FILE) return nullptr;
  return &info->file_info[row];
}

// Ends the running operation with a failure. A file still open is closed first, and the close
// is waited for.
int Fail(KdMcInfo* info, s32 error) {
  KdMcProc& p = info->proc;
  if (p.handle >= 0) {
    int cmd = 0, res = 0;
    if (KdMcClose(p.handle) == 0) KdMcSync(0, &cmd, &res);
    p.handle = -1;
  }
  info->result = -1;
  info->error = error;
  p.cmd = KD_MC_CMD_NONE;
  p.cmd_sw = 0;
  return -1;
}

int Finish(KdMcInfo* info) {
  info->result = 1;
  info->error = KD_MC_ERR_NONE;
  info->proc.cmd = KD_MC_CMD_NONE;
  return 1;
}

// After a library call was issued: wait for it in phase 9, then go on at `next`.
int Issued(KdMcInfo* info, int r, s32 next) {
  if (r < 0) return Fail(info, r);
  KdMcProc& p = info->proc;
  p.old_phase = p.phase;
  p.next_phase = next;
  p.phase = KD_MC_PHASE_WAIT;
  return 0;
}

// Phase 9: 0 while the call runs, 1 with its result in *res, -1 when the completion query
// itself failed (the operation has then failed with -999).
int WaitCall(KdMcInfo* info, int mode, int* res) {
  int cmd = 0;
  int s = KdMcSync(mode, &cmd, res);
  if (s == sceMcExecRun) return 0;
  if (s == sceMcExecFinish) return 1;
  Fail(info, KD_MC_ERR_SYNC);
  return -1;
}

// The answer to a card-information request: 0 while it runs, else the outcome (1 or -1) in
// info->result. An unformatted card is asked again at once, up to kInfoRepeats times.
int InfoAnswer(KdMcInfo* info, int mode) {
  KdMcProc& p = info->proc;
  int cmd = 0, res = 0;
  int s = KdMcSync(mode, &cmd, &res);
  if (s == sceMcExecRun) return 0;
  for (;;) {
    if (s != sceMcExecFinish) {
      info->result = -1;
      info->error = KD_MC_ERR_SYNC;
      break;
    }
    if (res == -5) {
      info->result = -1;
      info->error = KD_MC_ERR_NOTPS2;
    } else if (res == -2) {
      info->result = -1;
      info->state = -1;
      info->error = KD_MC_ERR_NOFORMAT;
    } else if (res == -1) {
      info->result = 1;
      info->state = -1;
      info->error = KD_MC_ERR_NONE;
    } else if (res == 0) {
      info->state = 0;
      if (info->type != sceMcTypePS2) {
        info->result = -1;
        info->error = KD_MC_ERR_NOTPS2;
      } else if (!info->format) {
        if (p.cnt < kInfoRepeats) {
          ++p.cnt;
          int r = KdMcGetInfo(p.port, p.slot, &info->type, &info->free, &info->format);
          if (r < 0) {
            info->result = -1;
            info->error = (r <= -1 && r >= -99) ? KD_MC_ERR_ISSUE_210 : r;
            break;
          }
          s = KdMcSync(0, &cmd, &res);
          continue;
        }
        info->result = -1;
        info->error = KD_MC_ERR_NOFORMAT;
      } else if (info->size > 0 && info->free < KBytes(info->size)) {
        info->result = -1;
        info->error = KD_MC_ERR_NOSPACE;
      } else {
        info->result = 1;
        info->error = KD_MC_ERR_NONE;
      }
    } else {
      info->result = -1;
      info->error = KD_MC_ERR_INFO;
    }
    break;
  }
  p.cmd_sw = 0;
  return info->result;
}

// Phases 0 and 1 of every operation: issue the card check and wait for its answer. 0 while
// running (phase moved on to 2 once answered), -1 when the check could not be issued.
int CardCheckStep(KdMcInfo* info, int mode) {
  KdMcProc& p = info->proc;
  if (p.phase == 0) {
    int r = kdMemcGetInfoL(info, info->port, info->slot, 0);
    if (r == -2) return Fail(info, KD_MC_ERR_ISSUE_210);
    if (r < 0) return Fail(info, info->error);
    p.phase = 1;
    return 0;
  }
  if (InfoAnswer(info, mode) != 0) p.phase = 2;
  return 0;
}

// A directory or file was found missing: the data file must fit and creating must be allowed.
bool MissingAllowed(KdMcInfo* info) {
  const KdMcFileInfo* row = Row(info, info->file_no);
  s32 need = row ? KBytes(row->size) : 0;
  if (need > info->free) {
    Fail(info, KD_MC_ERR_NOSPACE);
    return false;
  }
  if (!(info->attr & KD_MC_ATTR_CREATE)) {
    Fail(info, KD_MC_ERR_NOENTRY);
    return false;
  }
  return true;
}

// Steps `step` once, or to the end when mode is 0 (blocking). 0 while running.
template <typename Step>
int Run(KdMcInfo* info, int mode, s32 cmd, Step step) {
  if (!info) return -1;
  if (info->proc.cmd != cmd) return 0;
  for (;;) {
    int r = step(info, mode);
    if (r != 0) return r;
    if (mode != 0) return 0;
  }
}

// ---- operations ----

int InfoStep(KdMcInfo* info, int mode) {
  int r = InfoAnswer(info, mode);
  if (r != 0) info->proc.cmd = KD_MC_CMD_NONE;
  return r;
}

constexpr int kNoSuchPhase = 2;  // an operation's issue hook does not know the phase
constexpr int kGoOn = 2;         // an operation's answer hook leaves the rest to the shared wait

// One operation's own part of the phase machine. The card check (phases 0 and 1), the move on
// after it (phase 2), the wait (phase 9), the end (phase 10) and the failure on an unknown phase
// are shared by all operations.
struct Operation {
  s32 cmd;
  s32 first_phase;                    // phase after an accepted card check
  int (*card)(KdMcInfo*);             // phase 2: 0 to go on, else the failure's result
  int (*issue)(KdMcInfo*);            // the operation's phases: issue a call, or kNoSuchPhase
  int (*answer)(KdMcInfo*, int* res);  // a finished call's result first seen here (may be null)
  int (*done)(KdMcInfo*);             // phase 10 (null: the operation has finished)
};

int OperationStep(KdMcInfo* info, int mode, const Operation& op) {
  KdMcProc& p = info->proc;
  switch (p.phase) {
    case 0:
    case 1:
      return CardCheckStep(info, mode);
    case 2: {
      int c = op.card(info);
      if (c != 0) return c;
      p.phase = op.first_phase;
      return 0;
    }
    case KD_MC_PHASE_WAIT: {
      int res = 0;
      int w = WaitCall(info, mode, &res);
      if (w <= 0) return w;
      if (op.answer) {
        int a = op.answer(info, &res);
        if (a != kGoOn) return a;
      }
      if (res < 0) return Fail(info, res);
      p.phase = p.next_phase;
      return 0;
    }
    case 10:
      return op.done ? op.done(info) : Finish(info);
    default: {
      int r = op.issue(info);
      return r == kNoSuchPhase ? Fail(info, KD_MC_ERR_SYNC) : r;
    }
  }
}

int Run(KdMcInfo* info, int mode, const Operation& op) {
  return Run(info, mode, op.cmd, [&op](KdMcInfo* i, int m) { return OperationStep(i, m, op); });
}

// Phase 2 of the operations that need a usable card.
int NeedCard(KdMcInfo* info) { return info->result == 1 ? 0 : Fail(info, info->error); }

// The answers that keep the open file's handle: open in phase 6, close in phase 8.
void KeepHandle(KdMcProc& p, int res) {
  if (p.old_phase == 6 && res >= 0) p.handle = res;
  if (p.old_phase == 8) p.handle = -1;
}

// -- directory check --

int CheckDirIssue(KdMcInfo* info) {
  char path[KD_MC_PATH_SIZE];
  if (info->proc.phase != 5) return kNoSuchPhase;
  if (!kdMemcGetDirName(info, path)) return Fail(info, KD_MC_ERR_NOENTRY);
  return Issued(info, KdMcGetDir(info->port, info->slot, path, 0, 1, &info->proc.table), 10);
}

int CheckDirAnswer(KdMcInfo* info, int* res) {
  if (*res == 0 || *res == -4) {
    info->proc.new_file = 1;
    *res = 0;
  }
  return kGoOn;
}

int CheckDirDone(KdMcInfo* info) {
  if (info->proc.new_file) return Fail(info, KD_MC_ERR_NOENTRY);
  return Finish(info);
}

// -- format and unformat: an unformatted card is accepted --

int FormatCard(KdMcInfo* info) {
  if (info->result != 1 && info->error != KD_MC_ERR_NOFORMAT) return Fail(info, info->error);
  return 0;
}

int FormatIssue(KdMcInfo* info) {
  if (info->proc.phase != 7) return kNoSuchPhase;
  return Issued(info, KdMcFormat(info->port, info->slot), 10);
}

int UnformatIssue(KdMcInfo* info) {
  if (info->proc.phase != 7) return kNoSuchPhase;
  return Issued(info, KdMcUnformat(info->port, info->slot), 10);
}

// -- read of one file --

int ReadIssue(KdMcInfo* info) {
  KdMcProc& p = info->proc;
  char path[KD_MC_PATH_SIZE];
  switch (p.phase) {
    case 5:
      if (!kdMemcGetReadPathName(info, path)) return Fail(info, KD_MC_ERR_NOENTRY);
      return Issued(info, KdMcGetDir(info->port, info->slot, path, 0, 1, &p.table), 6);
    case 6:
      if (!kdMemcGetReadPathName(info, path)) return Fail(info, KD_MC_ERR_NOENTRY);
      return Issued(info, KdMcOpen(info->port, info->slot, path, kOpenReadOnly), 7);
    case 7:
      return Issued(info, KdMcRead(p.handle, info->read_file_info.buffer, info->read_file_info.size), 8);
    case 8:
      return Issued(info, KdMcClose(p.handle), 10);
    default:
      return kNoSuchPhase;
  }
}

int ReadAnswer(KdMcInfo* info, int* res) {
  KdMcProc& p = info->proc;
  if (p.old_phase == 5 && (*res == 0 || *res == -4)) return Fail(info, KD_MC_ERR_NOENTRY);
  // A file shorter or longer than the save expects (its size as listed in phase 5) is not the
  // save: nothing is reported as read.
  if (p.old_phase == 7 && *res >= 0 &&
      (*res < info->read_file_info.size || p.table.FileSizeByte != static_cast<u32>(info->read_file_info.size)))
    return Fail(info, KD_MC_ERR_NOENTRY);
  KeepHandle(p, *res);
  return kGoOn;
}

// -- write of a save with its icon files --

int WriteCard(KdMcInfo* info) {
  if (info->result != 1) return Fail(info, info->error);
  if (!(info->attr & KD_MC_ATTR_EXCHANGED_OK) && info->state == -1) return Fail(info, KD_MC_ERR_EXCHANGED);
  return 0;
}

// The bytes the write stores for a row and their number; -1 (and no bytes) for a row without them.
s32 WriteSource(const KdMcInfo* info, int row_no, const void** data) {
  if (row_no == KD_MC_ROW_ICON_SYS) {
    *data = info->icon;
    return KD_MC_ICON_SYS_SIZE;
  }
  const KdMcFileInfo* row = Row(info, row_no);
  *data = row ? row->buffer : nullptr;
  return row ? row->size : -1;
}

// An existing file about to be written over: refused, before it is opened, when the card's
// free space (as the card check of this write found it) cannot take the growth. A write that
// skipped the card check has no count and is left to the card's own refusal.
bool GrowthFits(KdMcInfo* info) {
  const KdMcProc& p = info->proc;
  if (!p.free_checked) return true;
  const void* data;
  const s32 size = WriteSource(info, p.old_file_no, &data);
  const s64 growth = static_cast<s64>(KBytes(size)) - (static_cast<s64>(p.table.FileSizeByte) + 1023) / 1024;
  if (growth <= 0 || growth <= info->free) return true;
  Fail(info, KD_MC_ERR_NOSPACE);
  return false;
}

int WriteIssue(KdMcInfo* info) {
  KdMcProc& p = info->proc;
  char path[KD_MC_PATH_SIZE];
  switch (p.phase) {
    case 3:
      p.old_port = info->port;
      p.old_slot = info->slot;
      p.free_checked = 1;
      if (!kdMemcGetDirName(info, path)) return Fail(info, KD_MC_ERR_NOENTRY);
      return Issued(info, KdMcGetDir(info->port, info->slot, path, 0, 1, &p.table), 5);
    case 4:
      if (!kdMemcGetDirName(info, path)) return Fail(info, KD_MC_ERR_NOENTRY);
      return Issued(info, KdMcMkdir(info->port, info->slot, path), 6);
    case 5:
      if (!kdMemcGetPathName2(info, path, 0)) return Fail(info, KD_MC_ERR_NOENTRY);
      return Issued(info, KdMcGetDir(info->port, info->slot, path, 0, 1, &p.table), 6);
    case 6: {
      if (!kdMemcGetPathName2(info, path, 1)) return Fail(info, KD_MC_ERR_NOENTRY);
      // An existing file of another size is replaced whole: written over in place it would keep
      // the old tail (or not be the size a read expects) and the save just written would not load.
      const void* data;
      const s32 size = WriteSource(info, p.old_file_no, &data);
      int mode = kOpenReadWrite;
      if (p.new_file) {
        mode = kOpenCreate;
      } else if (size >= 0 && p.table.FileSizeByte != static_cast<u32>(size)) {
        mode = kOpenReplace;
      }
      return Issued(info, KdMcOpen(info->port, info->slot, path, mode), 7);
    }
    case 7: {
      const void* data;
      const s32 size = WriteSource(info, p.old_file_no, &data);
      if (!data || size < 0) return Fail(info, KD_MC_ERR_NOENTRY);
      p.tmp_flag = size;  // bytes the write must store
      return Issued(info, KdMcWrite(p.handle, data, size), 8);
    }
    case 8:
      return Issued(info, KdMcClose(p.handle), 10);
    default:
      return kNoSuchPhase;
  }
}

int WriteAnswer(KdMcInfo* info, int* res) {
  KdMcProc& p = info->proc;
  switch (p.old_phase) {
    case 3:
      if (*res == 0 || *res == -4) {
        if (!MissingAllowed(info)) return -1;
        p.new_file = 1;
        p.phase = 4;
        if (info->attr & KD_MC_ATTR_ICON) {
          p.icon_write_flag = 1;
          p.icon_write_cnt = 0;
        }
        return 0;
      }
      break;
    case 4:
      if (*res >= 0) p.new_file = 1;
      break;
    case 5:
      // -4: the save directory itself is missing (a write that skipped the checks).
      if (*res == -4) return Fail(info, KD_MC_ERR_NOENTRY);
      if (*res == 0) {
        if (!MissingAllowed(info)) return -1;
        p.new_file = 1;
      } else if (*res > 0) {
        p.new_file = 0;
        if (!GrowthFits(info)) return -1;
      }
      break;
    case 7:
      if (*res >= 0 && *res < p.tmp_flag) return Fail(info, KD_MC_ERR_NOSPACE);
      break;
  }
  KeepHandle(p, *res);
  return kGoOn;
}

int WriteDone(KdMcInfo* info) {
  KdMcProc& p = info->proc;
  p.new_file = 0;
  if (p.icon_write_flag) {
    p.phase = 5;
    return 0;
  }
  // The next named row; rows the icon sequence already wrote are not written again.
  int from = p.old_file_no + 1 > info->file_no ? p.old_file_no + 1 : info->file_no;
  for (int r = from; r <= info->end_file_no && r <= KD_MC_ROW_LAST_FILE; ++r) {
    const KdMcFileInfo* row = Row(info, r);
    if (row && row->name) {
      info->file_no = r;
      p.phase = 5;
      return 0;
    }
  }
  return Finish(info);
}

// -- delete of one file or of the whole save --

int DeleteIssue(KdMcInfo* info) {
  KdMcProc& p = info->proc;
  char path[KD_MC_PATH_SIZE];
  bool whole = info->file_no == KD_MC_ROW_DIRECTORY;
  if (p.phase != 7) return kNoSuchPhase;
  if (p.write_cnt < KD_MC_ROW_DIRECTORY) {
    while (whole && p.write_cnt < KD_MC_ROW_DIRECTORY && !kdMemcGetPathName(info, path, p.write_cnt))
      ++p.write_cnt;  // rows without a path are not part of the save
    if (p.write_cnt < KD_MC_ROW_DIRECTORY) {
      if (!whole && !kdMemcGetPathName(info, path, p.write_cnt)) return Fail(info, KD_MC_ERR_NOENTRY);
      ++p.write_cnt;
      p.tmp_flag = 0;
      return Issued(info, KdMcDelete(info->port, info->slot, path), whole ? 7 : 10);
    }
  }
  if (!whole || !kdMemcGetPathName(info, path, KD_MC_ROW_DIRECTORY)) return Fail(info, KD_MC_ERR_NOENTRY);
  p.tmp_flag = 1;  // the directory itself
  return Issued(info, KdMcDelete(info->port, info->slot, path), 10);
}

int DeleteAnswer(KdMcInfo* info, int* res) {
  bool whole = info->file_no == KD_MC_ROW_DIRECTORY;
  if (*res == -4 && whole && !info->proc.tmp_flag) *res = 0;  // a file of the save already gone
  return kGoOn;
}

constexpr Operation kCheckDir{KD_MC_CMD_CHECKDIR, 5, NeedCard, CheckDirIssue, CheckDirAnswer, CheckDirDone};
constexpr Operation kFormat{KD_MC_CMD_FORMAT, 7, FormatCard, FormatIssue, nullptr, nullptr};
constexpr Operation kUnformat{KD_MC_CMD_UNFORMAT, 7, FormatCard, UnformatIssue, nullptr, nullptr};
constexpr Operation kRead{KD_MC_CMD_READ, 5, NeedCard, ReadIssue, ReadAnswer, nullptr};
constexpr Operation kWrite{KD_MC_CMD_WRITE, 3, WriteCard, WriteIssue, WriteAnswer, WriteDone};
constexpr Operation kDelete{KD_MC_CMD_DELETE, 7, NeedCard, DeleteIssue, DeleteAnswer, nullptr};

// Starts an operation unless one is running; a refused request changes nothing.
int Start(KdMcInfo* info, s32 cmd, s32 phase) {
  KdMcProc& p = info->proc;
  if (p.cmd != KD_MC_CMD_NONE || p.cmd_sw) return -2;
  p.cmd = cmd;
  p.phase = phase;
  p.old_phase = p.next_phase = 0;
  p.handle = -1;
  p.tmp_flag = 0;
  p.free_checked = 0;
  p.new_file = 0;
  p.icon_write_flag = 0;
  p.icon_write_cnt = 0;
  info->result = 0;
  info->error = KD_MC_ERR_NONE;
  return 0;
}

bool Builds(int ok) { return ok != 0; }

}  // namespace

// ---- set-up ----

int KdMemcInit() { return sceMcInit(); }
int KdMemcEnd() { return sceMcEnd(); }

int KdMemcSetInfo(KdMcInfo* info, int port, int slot, KdMcFileInfo* table, sceMcIconSys* icon) {
  if (!info) return -1;
  std::memset(info, 0, sizeof *info);
  info->proc.handle = -1;
  info->size = 0;
  info->port = port;
  info->slot = slot;
  info->proc.old_port = -1;
  info->proc.old_slot = -1;
  info->attr = KD_MC_ATTR_CREATE | KD_MC_ATTR_ICON | KD_MC_ATTR_EXCHANGED_OK;
  info->file_info = table;
  info->icon = icon;
  info->result = -2;
  info->state = 0;
  info->error = 0;
  info->proc.cmd = KD_MC_CMD_NONE;
  info->proc.phase = 0;
  return 0;
}

int KdMemcSetPort(KdMcInfo* info, int port, int slot) {
  if (!info) return -1;
  info->port = port;
  info->slot = slot;
  return 0;
}

int KdMemcGetSize(KdMcInfo* info, int file_no, int mode) {
  if (!info) return 0;
  const KdMcFileInfo* row = Row(info, file_no);
  s32 size = row ? row->size : 0;
  if (mode != 1) return size;
  s32 total = KD_MC_ICON_SYS_SIZE + size;
  for (int r = KD_MC_ROW_ICON_FIRST; r <= KD_MC_ROW_ICON_LAST; ++r) {
    const KdMcFileInfo* icon = Row(info, r);
    if (icon && icon->name) total += icon->size;
  }
  return total;
}

// ---- requests ----

int kdMemcGetInfoL(KdMcInfo* info, int port, int slot, int command_mode) {
  KdMcProc& p = info->proc;
  if (p.cmd_sw == 1) return -2;
  // Refused without side effects: the pending mark stays clear and later checks still run.
  if (command_mode == 1 && p.cmd != KD_MC_CMD_NONE) return -2;
  p.cnt = 0;
  p.port = port;
  p.slot = slot;
  int r = KdMcGetInfo(port, slot, &info->type, &info->free, &info->format);
  if (r < 0) {
    info->result = -1;
    info->error = (r <= -1 && r >= -99) ? KD_MC_ERR_ISSUE_210 : r;
    return -1;
  }
  if (command_mode == 1) {
    p.cmd = KD_MC_CMD_INFO;
    info->result = 0;
    info->error = KD_MC_ERR_NONE;
  }
  p.cmd_sw = 1;
  return 0;
}

int KdMemcGetInfo(KdMcInfo* info) {
  if (!info) return -1;
  return kdMemcGetInfoL(info, info->port, info->slot, 1);
}

int KdMemcCheckDir(KdMcInfo* info) {
  if (!info) return -1;
  return Start(info, KD_MC_CMD_CHECKDIR, 0);
}

int KdMemcFormat(KdMcInfo* info) {
  if (!info) return -1;
  return Start(info, KD_MC_CMD_FORMAT, 0);
}

int KdMemcWrite(KdMcInfo* info, int file_no, int end_no, u32 mode) {
  if (!info) return -1;
  if (file_no < 0 || file_no > KD_MC_ROW_LAST_FILE || end_no > KD_MC_ROW_LAST_FILE) return -1;
  if (Start(info, KD_MC_CMD_WRITE, mode ? 5 : 0) != 0) return -2;
  info->file_no = file_no;
  info->end_file_no = end_no;
  return 0;
}

int KdMemcRead(KdMcInfo* info, char* buffer, int file_no) {
  if (!info) return -1;
  const KdMcFileInfo* row = Row(info, file_no);
  if (!row || !row->name || !buffer || row->size < 0) return -1;
  if (Start(info, KD_MC_CMD_READ, 0) != 0) return -2;
  info->read_file_info.name = row->name;
  info->read_file_info.buffer = buffer;
  info->read_file_info.size = row->size;
  return 0;
}

int KdMemcDelete(KdMcInfo* info, int file_no) {
  if (!info) return -1;
  // Only a named row (or the whole save, row 17) is ever deleted.
  char path[KD_MC_PATH_SIZE];
  if (!Builds(kdMemcGetPathName(info, path, file_no))) return -1;
  if (Start(info, KD_MC_CMD_DELETE, 0) != 0) return -2;
  info->file_no = file_no;
  info->proc.write_cnt = file_no == KD_MC_ROW_DIRECTORY ? 0 : file_no;
  return 0;
}

// ---- progress ----

int KdMemcGetInfoWait(KdMcInfo* info, int mode) { return Run(info, mode, KD_MC_CMD_INFO, InfoStep); }
int KdMemcReadWait(KdMcInfo* info, int mode) { return Run(info, mode, kRead); }
int KdMemcWriteWait(KdMcInfo* info, int mode) { return Run(info, mode, kWrite); }
int KdMemcCheckDirWait(KdMcInfo* info, int mode) { return Run(info, mode, kCheckDir); }
int KdMemcFormatWait(KdMcInfo* info, int mode) { return Run(info, mode, kFormat); }
int KdMemcUnformatWait(KdMcInfo* info, int mode) { return Run(info, mode, kUnformat); }
int KdMemcDeleteWait(KdMcInfo* info, int mode) { return Run(info, mode, kDelete); }

int KdMemcSync(KdMcInfo* info, int mode) {
  if (!info) return -1;
  switch (info->proc.cmd) {
    case KD_MC_CMD_NONE: return 0;
    case KD_MC_CMD_INFO: return KdMemcGetInfoWait(info, mode);
    case KD_MC_CMD_READ: return KdMemcReadWait(info, mode);
    case KD_MC_CMD_WRITE: return KdMemcWriteWait(info, mode);
    case KD_MC_CMD_CHECKDIR: return KdMemcCheckDirWait(info, mode);
    case KD_MC_CMD_FORMAT: return KdMemcFormatWait(info, mode);
    case KD_MC_CMD_UNFORMAT: return KdMemcUnformatWait(info, mode);
    case KD_MC_CMD_DELETE: return KdMemcDeleteWait(info, mode);
    default: return Fail(info, KD_MC_ERR_SYNC);
  }
}

// ---- path builders ----

namespace {
// Writes "/" dir [ "/" name ] into buf; 0 when a part is missing or the path does not fit.
int BuildPath(char* buf, const char* dir, const char* name) {
  if (!buf || !dir || !dir[0]) return 0;
  int n = name ? std::snprintf(buf, KD_MC_PATH_SIZE, "/%s/%s", dir, name) : std::snprintf(buf, KD_MC_PATH_SIZE, "/%s", dir);
  if (n < 0 || n >= KD_MC_PATH_SIZE) {
    buf[0] = '\0';
    return 0;
  }
  return 1;
}

const char* DirName(const KdMcInfo* info) {
  const KdMcFileInfo* row = Row(info, KD_MC_ROW_DATA);
  return row ? row->name : nullptr;
}
}  // namespace

int kdMemcGetDirName(KdMcInfo* info, char* buf) { return info ? BuildPath(buf, DirName(info), nullptr) : 0; }

int kdMemcGetPathName(KdMcInfo* info, char* buf, int file) {
  if (!info || file < 0 || file > KD_MC_ROW_DIRECTORY) return 0;
  if (file == KD_MC_ROW_DIRECTORY) return BuildPath(buf, DirName(info), nullptr);
  const KdMcFileInfo* row = Row(info, file);
  if (!row || !row->name) return 0;
  return BuildPath(buf, DirName(info), file == KD_MC_ROW_ICON_SYS ? "icon.sys" : row->name);
}

int kdMemcGetReadPathName(KdMcInfo* info, char* buf) {
  if (!info || !info->read_file_info.name) return 0;
  return BuildPath(buf, DirName(info), info->read_file_info.name);
}

int kdMemcGetPathName2(KdMcInfo* info, char* buf, int advance) {
  KdMcProc& p = info->proc;
  int row = -1;
  bool fallback = false;
  if (p.icon_write_flag) {
    // The cursor's row is always tried; rows after it only while they are icon rows.
    for (int r = p.icon_write_cnt; r == p.icon_write_cnt || r <= KD_MC_ROW_ICON_LAST; ++r) {
      if (kdMemcGetPathName(info, buf, r)) {
        row = r;
        break;
      }
    }
    if (row < 0) fallback = true;
  }
  int ok = 1;
  if (row < 0) {
    row = info->file_no;
    ok = kdMemcGetPathName(info, buf, row);
  }
  p.old_file_no = row;
  if (advance && p.icon_write_flag) {
    if (fallback) {
      p.icon_write_flag = 0;
    } else {
      p.icon_write_cnt = row + 1;
      if (p.icon_write_cnt >= 5) p.icon_write_flag = 0;
    }
  }
  return ok;
}

int kdMemcGetFileNo(KdMcInfo* info) { return info ? info->proc.old_file_no : -1; }
