// The extras screen task: loading, the mode sequence around its page frames, the replay it runs
// as a game sequence, the two-slot picture cache, and the unlock counts.
#include "game/frontend/extra_menu.h"

#include <algorithm>

#include "game/file_access.h"
#include "game/frontend/draw2d.h"
#include "game/frontend/extra_pages.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/sequence/game_sequence.h"
#include "game/sequence/score.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_refusal.h"
#include "tl/tl_model_data.h"

namespace {
constexpr char kFolder[] = "/DATA";
constexpr char kPackage[] = "exe00000.tlx";
// Failures reported once each.
enum : u32 { kNoPackage = 1, kNoPicture = 2, kNoProgram = 4, kNoTable = 8 };

enum : u32 {
  SYS_STAGE_ALL = 0x200, SYS_CHAR_2 = 0x400, SYS_CHAR_3 = 0x800,
  SYS_STAGE = 0x1000, SYS_MOVIE = 0x2000, SYS_GALLERY = 0x4000,
};

// A package made from the loaded image of file `name` that passed the container check, else null.
TlMultiModelData* MakePackage(void* image, const char* name) {
  if (!image || !CheckContainerHeapImage(image)) return nullptr;
  auto* p = new TlMultiModelData;
  const KdRefusalFile file(name);
  if (p->Load(image) && p->GetTexture(0)) return p;
  delete p;
  return nullptr;
}

// Null for an unknown kind or an index past its table. GetSubTexture turns such a pair away before
// it takes a slot, so a loading slot has a file name.
const char* SubFileName(u16 kind, u16 index) {
  if (kind == EXTRA_SUB_GALLERY && index < EXTRA_GALLERY_NUM) return _LoadFileGallery[index];
  if (kind == EXTRA_SUB_STAGE_BG && index < EXTRA_STAGE_BG_NUM) return _LoadFileStageBG[index];
  return nullptr;
}

// A negative request has nothing to wait for: -1 is a refused load and -2 a kept file. Testing the
// sign first also keeps such a value from reaching CheckFileLoadEnd as a huge unsigned number.
bool Finished(s32 request) { return request < 0 || CheckFileLoadEnd(static_cast<u32>(request)); }
}  // namespace

const char* const _LoadFileGallery[EXTRA_GALLERY_NUM] = {
    "ex_00100.tlx", "ex_00101.tlx", "ex_00102.tlx", "ex_00103.tlx", "ex_00104.tlx", "ex_00105.tlx", "ex_00106.tlx",
    "ex_00107.tlx", "ex_00108.tlx", "ex_00109.tlx", "ex_00110.tlx", "ex_00111.tlx", "ex_00112.tlx", "ex_00113.tlx",
    "ex_00114.tlx", "ex_00115.tlx", "ex_00116.tlx", "ex_00117.tlx", "ex_00118.tlx", "ex_00119.tlx"};
const char* const _LoadFileStageBG[EXTRA_STAGE_BG_NUM] = {"ex_00010.tlx", "ex_00020.tlx", "ex_00030.tlx",
                                                          "ex_00040.tlx", "ex_00050.tlx", "ex_00060.tlx",
                                                          "ex_00070.tlx", "ex_00080.tlx", "ex_00090.tlx"};
const u8 _NumTableMovieOpen[16] = {6, 9, 11, 13, 13, 15, 15, 17, 18, 20, 21, 23, 26, 29, 30, 33};

int _extraGetNumSelectCharacter() {
  if (CheckSysDatStatus(SYS_CHAR_3)) return 3;
  return CheckSysDatStatus(SYS_CHAR_2) ? 2 : 1;
}

// Counts stages up to the furthest block cleared on any level, so progress on one level opens the
// stage for the count as a whole. The + 1 turns the zero-based stage number into a count; with
// nothing cleared the result is 0.
int _extraGetNumSelectStage() {
  if (CheckSysDatStatus(SYS_STAGE_ALL)) return EXTRA_STAGE_NUM;
  u8 block = 0;
  for (u8 level = 0; level < SCORE_LEVEL_NUM; ++level) block = std::max(block, CheckClearBlock(level));
  return block == 0 ? 0 : scoreBlockToStageNo(block, nullptr) + 1;
}

// The table is indexed by open stages minus one: 3 open stages give entry 2, which is 11 movies.
// The cap at 16 keeps a larger stage count on the last entry, 33.
int _extraGetNumSelectMovie() {
  const int s = std::min(_extraGetNumSelectStage(), 16);
  return s == 0 ? 0 : _NumTableMovieOpen[s - 1];
}

CExtraMenu::CExtraMenu(TlTask* parent) : TlTask(parent) {
  _level_min = scoreGetPlayLevelMinimum();
  _level_max = scoreGetPlayLevelMaximum();
  _sound.InitWork();
}

// Loads are aborted before their memory is released, so that no pending request is left pointing
// at a slot or image that is going away.
CExtraMenu::~CExtraMenu() {
  for (ExtraSubData& s : _slot) {
    AbortFileLoadRequest(&s.image);
    _FreeSlot(&s);
  }
  AbortFileLoadRequest(&_image);
  _FreePackage();
}

// One bit per kind of failure, not per file. The refused load and the unusable package share
// kNoPackage, so a refusal reported in mode 0 silences the second message in mode 2.
void CExtraMenu::_ReportOnce(u32 bit, const char* text, const char* name) {
  if (_reported & bit) return;
  _reported |= bit;
  KdErrorPrint("extras menu: %s %s.\n", text, name);
}

void CExtraMenu::_FreePackage() {
  delete _package;
  _package = nullptr;
  // A kept file (-2) stays with the file service.
  if (_image && _request >= 0) FreeHeap(&_image);
  _image = nullptr;
  _request = -1;
}

// Looks the task up by id before handing out _root, so a frame that has already ended gives null
// instead of a stale pointer.
CExtraFrame* CExtraMenu::GetRootFrame() const {
  return _program_id && _root && Search(_program_id, const_cast<CExtraMenu*>(this)) == _root ? _root : nullptr;
}

VdTexture* CExtraMenu::GetTexture() const { return _package ? _package->GetTexture(0) : nullptr; }

void CExtraMenu::ExecGallery(u8 index) {
  _exec[0] = EXTRA_EXEC_GALLERY;
  _exec[1] = index;
}

void CExtraMenu::ExecMovie(u8 index) {
  _exec[0] = EXTRA_EXEC_MOVIE;
  _exec[2] = index;
}

void CExtraMenu::ExecStage(u8 stage, u8 character, u8 level) {
  _exec[0] = EXTRA_EXEC_STAGE;
  _exec[3] = stage;
  _exec[4] = character;
  _exec[5] = level;
}

void CExtraMenu::GetStageParam(u8* stage, u8* character, u8* level) const {
  if (stage) *stage = _exec[3];
  if (character) *character = _exec[4];
  if (level) *level = _exec[5];
}

// Modes 0 to 2 load and build, 3 and 4 run the pages, 5 to 7 fade out and wait for everything to
// end, 8 picks between starting a program and closing, 9 and 10 run the program, and the rest
// kills the task. The sound object is stepped in modes 2 to 7, because its start and its end both
// take several passes.
void CExtraMenu::Main() {
  switch (_mode) {
    case 0:
      _request = FileLoadRequest(kFolder, kPackage, &_image);
      // A refusal does not stop the sequence: Finished accepts -1, and mode 2 carries on without a
      // package.
      if (_request == -1) _ReportOnce(kNoPackage, "the load was refused of", kPackage);
      _mode = 1;
      break;
    case 1: {
      char bank[] = "se_stat_sys.tlt";
      if (_sound.StartInit(this, bank)) _mode = 2;
      break;
    }
    case 2: {
      _sound.MainLoop();
      if (!Finished(_request) || !_sound.CheckReady()) break;
      if (_package == nullptr) {
        _package = MakePackage(_image, kPackage);
        // The screen goes on without its pictures.
        if (_package == nullptr) _ReportOnce(kNoPackage, "no pictures", kPackage);
      }
      _cmd = 0;
      _pad_status = 0;
      _root = new CExtraFrame(this);
      _program_id = _root->GetId();
      auto* page = new CExtraMain(_root, this);
      if (!page->IsBuilt()) {
        // A page without its item table is not made; the menu closes.
        _ReportOnce(kNoTable, "no memory for the", "main page");
        page->Kill();
        _root->SetSwActive(0);
      }
      _wait = 10;
      _mode = 3;
      break;
    }
    case 3:
      _sound.MainLoop();
      if (--_wait <= 0) _mode = 4;
      break;
    case 4:
      _sound.MainLoop();
      _ExecSubDataServer();
      // The screen ends when the root frame is gone, when it has been made inactive (as mode 2
      // does if the main page could not be built), or when _pad_status is 1.
      if (!GetRootFrame() || !_root->CheckActive() || _pad_status == 1) _mode = 5;
      break;
    case 5:
      _sound.MainLoop();
      _ExecSubDataServer();
      new ScreenFade(this, 1, 10, nullptr);
      _wait = 9;
      _mode = 6;
      break;
    case 6:
      _sound.MainLoop();
      _ExecSubDataServer();
      if (--_wait > 0) break;
      SetCmdFlag(~0u, EXTRA_FLAG_END);
      _sound.StartEnd();
      _sound.MainLoop();
      _mode = 7;
      break;
    case 7: {
      const int loading = _ExecSubDataServer();
      _sound.MainLoop();
      // Waits for picture loads, sound and the root frame's task together. Mode 9 relies on this,
      // since _ClrSubDataServer skips slots that are still loading and the frames must be gone
      // before their textures are freed.
      if (!loading && _sound.CheckEnd() && !(_program_id && CheckExist(_program_id, this))) {
        _root = nullptr;
        _mode = 8;
      }
      break;
    }
    case 8:
      // Status 1 with a choice stored goes on to start it; otherwise the menu closes.
      _mode = _pad_status == 1 && _exec[0] != EXTRA_EXEC_NONE ? 9 : 11;
      break;
    case 9:
      // Pictures and package are released before the program starts, which is why the return path
      // has to load them again.
      _ClrSubDataServer();
      _FreePackage();
      _mode = _ExecProg() ? 10 : 11;
      break;
    case 10:
      // When the program's task no longer exists, the menu starts again from mode 0 and rebuilds
      // its package, sound and frames.
      if (!Search(_program_id, this)) {
        _program_id = 0;
        _mode = 0;
      }
      break;
    default:
      _ClrSubDataServer();
      Kill();
      break;
  }
}

// Returns 1 with the new task's id in _program_id, which mode 10 then watches. A choice other than
// stage or movie creates nothing, is reported once and returns 0, so the menu closes.
int CExtraMenu::_ExecProg() {
  TlTask* program = nullptr;
  switch (_exec[0]) {
    case EXTRA_EXEC_STAGE:
      // The stored level counts from the lowest playable one: with a minimum of 1, a stored 2
      // plays level 3.
      SetPlayingGameLevel(static_cast<u8>(_level_min + _exec[5]));
      SetPlayingPCNo(_exec[4]);
      program = new GameSequence(this, scoreStageToBlockNo(_exec[3], 0), 2, nullptr);
      break;
    case EXTRA_EXEC_MOVIE:
      program = new GameSequence(this, static_cast<s16>(_exec[2] + EXTRA_MOVIE_BLOCK), 0, nullptr);
      break;
    default:
      break;
  }
  if (program == nullptr) {
    _ReportOnce(kNoProgram, "nothing to start for the choice", "made");
    return 0;
  }
  _program_id = program->GetId();
  return 1;
}

ExtraSubData* CExtraMenu::_FindSlot(u16 kind, u16 index) {
  for (ExtraSubData& s : _slot) {
    if (s.state != EXTRA_SLOT_EMPTY && s.kind == kind && s.index == index) return &s;
  }
  return nullptr;
}

const ExtraSubData* CExtraMenu::_FindSlot(u16 kind, u16 index) const {
  return const_cast<CExtraMenu*>(this)->_FindSlot(kind, index);
}

// The package goes before the image it was loaded from, and a kept file's image is not freed.
// _slot_count is left to the caller, because an evicted slot is refilled at once and stays
// counted.
void CExtraMenu::_FreeSlot(ExtraSubData* s) {
  delete s->package;
  if (s->image && s->request >= 0) FreeHeap(&s->image);
  *s = ExtraSubData{};
  s->request = -1;
}

// Meant to be called again until it returns a texture: the first call only starts the load, and
// null also covers a full cache or a failed picture. A failed picture keeps its slot, so it is not
// requested again until that slot is reused.
VdTexture* CExtraMenu::GetSubTexture(u16 kind, u16 index) {
  const char* name = SubFileName(kind, index);
  if (name == nullptr) return nullptr;
  if (ExtraSubData* s = _FindSlot(kind, index)) {
    if (s->state == EXTRA_SLOT_LOADING || s->package == nullptr) return nullptr;
    return s->package->GetTexture(0);
  }
  ExtraSubData* chosen = nullptr;
  for (ExtraSubData& s : _slot) {
    if (s.state == EXTRA_SLOT_EMPTY) {
      chosen = &s;
      ++_slot_count;
      break;
    }
  }
  if (chosen == nullptr) {
    for (ExtraSubData& s : _slot) {
      // Only idle slots can be evicted, lowest age first. If picture A is idle at age 1 when B is
      // locked, A drops to 0 and B stays at 1, so A goes first once both are idle.
      if (s.state == EXTRA_SLOT_IDLE && (chosen == nullptr || s.age < chosen->age)) chosen = &s;
    }
    if (chosen == nullptr) return nullptr;
    _FreeSlot(chosen);
  }
  chosen->request = FileLoadRequest(kFolder, name, &chosen->image);
  if (chosen->request == -1) {
    _FreeSlot(chosen);
    --_slot_count;
    return nullptr;
  }
  chosen->kind = kind;
  chosen->index = index;
  chosen->state = EXTRA_SLOT_LOADING;
  return nullptr;
}

// Separates a picture that failed from one still loading or not yet requested, so that a caller
// waiting on GetSubTexture knows when to give up.
int CExtraMenu::CheckSubTextureMissing(u16 kind, u16 index) const {
  const ExtraSubData* s = _FindSlot(kind, index);
  return s && s->state != EXTRA_SLOT_LOADING && s->package == nullptr;
}

int CExtraMenu::_ExecSubDataServer() {
  int loading = 0;
  for (ExtraSubData& s : _slot) {
    if (s.state == EXTRA_SLOT_LOADING) {
      if (!Finished(s.request)) {
        loading = 1;
        continue;
      }
      s.package = MakePackage(s.image, SubFileName(s.kind, s.index));
      if (s.package == nullptr) _ReportOnce(kNoPicture, "no picture", SubFileName(s.kind, s.index));
      // A new picture is held with no lock for one pass and turns idle on the next, which gives
      // its user time to lock it before it can be evicted.
      s.state = EXTRA_SLOT_HELD;
      s.hold = 0;
      s.age = 1;
    } else if (s.state == EXTRA_SLOT_HELD && s.hold == 0) {
      s.state = EXTRA_SLOT_IDLE;
    }
  }
  return loading;
}

// Locks are counted, and each needs its own UnlockSubTexture. The slot turns idle on a server pass
// after the count is back to 0, not in the unlock itself.
void CExtraMenu::LockSubTexture(u16 kind, u16 index) {
  ExtraSubData* held = _FindSlot(kind, index);
  if (held == nullptr || held->state == EXTRA_SLOT_LOADING) return;
  held->state = EXTRA_SLOT_HELD;
  ++held->hold;
  held->age = std::max<s32>(held->age, held->hold);
  for (ExtraSubData& s : _slot) {
    if (&s != held && s.state == EXTRA_SLOT_IDLE) --s.age;
  }
}

void CExtraMenu::UnlockSubTexture(u16 kind, u16 index) {
  ExtraSubData* s = _FindSlot(kind, index);
  if (s && s->state == EXTRA_SLOT_HELD && s->hold > 0) --s->hold;
}

// Frees finished slots, locked or not, so no frame may still be drawing from them. Loading slots
// are left alone and make the result 1.
int CExtraMenu::_ClrSubDataServer() {
  int loading = 0;
  for (ExtraSubData& s : _slot) {
    if (s.state == EXTRA_SLOT_LOADING) {
      loading = 1;
    } else if (s.state != EXTRA_SLOT_EMPTY) {
      _FreeSlot(&s);
      --_slot_count;
    }
  }
  return loading;
}
