// The extras screen: a task that loads its picture package and sound bank, runs a tree of page
// frames (main page, gallery, movie list, stage replay), serves the pages' pictures from a two-slot
// cache, and runs a chosen stage or movie replay as a game sequence before opening itself again.
#pragma once
#include "game/frontend/pq_env_pack.h"
#include "tl/tl_task.h"

class TlMultiModelData;
class VdTexture;
class CExtraFrame;

// Program kinds of the run parameters.
enum : u8 { EXTRA_EXEC_NONE = 0, EXTRA_EXEC_GALLERY = 1, EXTRA_EXEC_MOVIE = 2, EXTRA_EXEC_STAGE = 3, EXTRA_UNSET = 0xFF };
// Command flags of the menu and frame flags of the frames.
enum : u32 { EXTRA_CMD_FADE_OUT = 0x1, EXTRA_CMD_FADE_IN = 0x2, EXTRA_FLAG_END = 0x8000, EXTRA_FLAG_KILL = 0x10000 };
// Picture kinds of the cache.
enum : u16 { EXTRA_SUB_GALLERY = 1, EXTRA_SUB_STAGE_BG = 2 };
// Cache slot states.
enum : u16 { EXTRA_SLOT_EMPTY = 0, EXTRA_SLOT_LOADING = 1, EXTRA_SLOT_HELD = 2, EXTRA_SLOT_IDLE = 3 };

inline constexpr int EXTRA_GALLERY_NUM = 20;
inline constexpr int EXTRA_STAGE_BG_NUM = 9;
inline constexpr int EXTRA_MOVIE_NUM = 33;
inline constexpr int EXTRA_STAGE_NUM = 17;
inline constexpr int EXTRA_SUB_SLOTS = 2;
inline constexpr s16 EXTRA_MOVIE_BLOCK = 36;  // first movie replay sheet
inline constexpr u8 EXTRA_SORT = 117;

extern const char* const _LoadFileGallery[EXTRA_GALLERY_NUM];
extern const char* const _LoadFileStageBG[EXTRA_STAGE_BG_NUM];
extern const u8 _NumTableMovieOpen[16];

// Selectable characters (1-3), stages (0-17) and open movies (0-33) by the unlock bits and clears.
int _extraGetNumSelectCharacter();
int _extraGetNumSelectStage();
int _extraGetNumSelectMovie();

struct ExtraCharPosXY {
  s8 x, y;
  void Init() { x = y = 0; }
  void Set(const ExtraCharPosXY& p) { *this = p; }
};

struct ExtraSubData {
  u16 kind;
  u16 index;
  s32 age;
  u16 state;
  u16 hold;
  s32 request;
  TlMultiModelData* package;
  void* image;
};

class CExtraMenu : public TlTask {
 public:
  explicit CExtraMenu(TlTask* parent);
  ~CExtraMenu() override;
  CExtraMenu(const CExtraMenu&) = delete;
  CExtraMenu& operator=(const CExtraMenu&) = delete;
  void Main() override;

  VdTexture* GetTexture() const;
  u8 GetExecNo() const { return _exec[0]; }
  void ExecClr() { _exec[0] = EXTRA_EXEC_NONE; }
  void ExecGallery(u8 index);
  void ExecMovie(u8 index);
  void ExecStage(u8 stage, u8 character, u8 level);
  void SetExecStageLevel(u8 level) { _exec[5] = level; }
  u8 GetGalleryParam() const { return _exec[1]; }
  u8 GetMovieParam() const { return _exec[2]; }
  void GetStageParam(u8* stage, u8* character, u8* level) const;
  void SetPadStatus(u8 status) { _pad_status = status; }
  void SetCmdFlag(u32 keep, u32 set) { _cmd = (_cmd & keep) | set; }
  u32 GetCmdFlag() const { return _cmd; }
  u8 GetMinPlayLevel() const { return _level_min; }
  u8 GetMaxPlayLevel() const { return _level_max; }

  // The picture of the kind and index: its texture once loaded, null while it loads or cannot be
  // served (a load is started when a slot is free).
  VdTexture* GetSubTexture(u16 kind, u16 index);
  // 1 when the picture arrived without a texture (missing or damaged file): its users go on
  // without it rather than waiting.
  int CheckSubTextureMissing(u16 kind, u16 index) const;
  void LockSubTexture(u16 kind, u16 index);
  void UnlockSubTexture(u16 kind, u16 index);

  // Read back by tests.
  s8 GetMode() const { return _mode; }
  u32 GetProgramId() const { return _program_id; }
  CExtraFrame* GetRootFrame() const;
  const ExtraSubData& GetSlot(int i) const { return _slot[i]; }
  s32 GetSlotCount() const { return _slot_count; }
  u8 GetPadStatus() const { return _pad_status; }
  const CPqSoundEnvPack& GetSoundPack() const { return _sound; }

  // Every frame of modes 4 to 7: finished loads become held pictures, unheld ones idle. 1 while
  // a slot still loads.
  int _ExecSubDataServer();
  // Frees every loaded slot; 1 while a slot still loads.
  int _ClrSubDataServer();

 private:
  int _ExecProg();
  void _FreePackage();
  void _FreeSlot(ExtraSubData* s);
  ExtraSubData* _FindSlot(u16 kind, u16 index);
  const ExtraSubData* _FindSlot(u16 kind, u16 index) const;
  void _ReportOnce(u32 bit, const char* text, const char* name);

  s8 _mode = 0;
  u8 _level_min = 0;
  u8 _level_max = 0;
  s32 _wait = 0;
  s32 _request = -1;
  TlMultiModelData* _package = nullptr;
  void* _image = nullptr;
  u32 _program_id = 0;
  CExtraFrame* _root = nullptr;
  u32 _cmd = 0;
  u8 _pad_status = 0;
  // Program kind, gallery index, movie index, stage, character, level index.
  u8 _exec[6] = {EXTRA_UNSET, EXTRA_UNSET, EXTRA_UNSET, EXTRA_UNSET, EXTRA_UNSET, EXTRA_UNSET};
  s32 _slot_count = 0;
  ExtraSubData _slot[EXTRA_SUB_SLOTS] = {};
  CPqSoundEnvPack _sound;
  u32 _reported = 0;
};

// The base of every page: a grid cursor over its items, the pad reader and the end signals.
class CExtraFrame : public TlTask {
 public:
  // The root frame: no parent, a 1 x 1 grid, active.
  explicit CExtraFrame(CExtraMenu* menu);
  // A page under its parent frame, inactive.
  CExtraFrame(CExtraFrame* parent, CExtraMenu* menu, signed char columns, signed char rows);
  ~CExtraFrame() override;
  CExtraFrame(const CExtraFrame&) = delete;
  CExtraFrame& operator=(const CExtraFrame&) = delete;
  void Main() override;

  // 0 nothing, 1 decide, 2 cancel, 3 the cursor moved.
  virtual int CheckPad();
  // Whether the cursor moved.
  virtual int MoveSelect(signed char dx, signed char dy);

  int CheckActive() const { return _active; }
  void SetSwActive(int on) { _active = on; }
  void SetKillFlag() { _flags |= EXTRA_FLAG_KILL; }
  int CheckKillFlag() const { return (_flags & EXTRA_FLAG_KILL) != 0; }
  void SetEndFlag() { _flags |= EXTRA_FLAG_END; }
  int CheckCmdEndFlag() const;
  void SetCmdEndFlag();
  void SignFadeOut();
  void SignFadeIn();
  // False when the item table could not be made for a grid that needs one.
  bool IsBuilt() const { return _item_count < 1 || _items != nullptr; }

  // Forwarding members to the menu.
  u8 GetSysExecNo() const { return _menu->GetExecNo(); }
  VdTexture* GetTexture() const { return _menu->GetTexture(); }
  VdTexture* GetSubTexture(u16 kind, u16 index) { return _menu->GetSubTexture(kind, index); }
  int CheckSubTextureMissing(u16 kind, u16 index) const { return _menu->CheckSubTextureMissing(kind, index); }
  void LockSubTexture(u16 kind, u16 index) { _menu->LockSubTexture(kind, index); }
  void UnlockSubTexture(u16 kind, u16 index) { _menu->UnlockSubTexture(kind, index); }
  u8 GetSysGalleryParam() const { return _menu->GetGalleryParam(); }
  u8 GetSysMovieParam() const { return _menu->GetMovieParam(); }
  void GetSysStageParam(u8* stage, u8* character, u8* level) const { _menu->GetStageParam(stage, character, level); }
  void SetSysExecGallery(u8 index) { _menu->ExecGallery(index); }
  void SetSysExecMovie(u8 index) { _menu->ExecMovie(index); }
  void SetSysExecStage(u8 stage, u8 character, u8 level) { _menu->ExecStage(stage, character, level); }
  void SetSysExecStageLevel(u8 level) { _menu->SetExecStageLevel(level); }
  void SetSysExecClr() { _menu->ExecClr(); }
  void SetSysPadStatus(u8 status) { _menu->SetPadStatus(status); }
  u8 GetMinPlayLevel() const { return _menu->GetMinPlayLevel(); }
  u8 GetMaxPlayLevel() const { return _menu->GetMaxPlayLevel(); }
  void SetCmdFlag(u32 keep, u32 set) { _menu->SetCmdFlag(keep, set); }
  u32 GetCmdFlag() const { return _menu->GetCmdFlag(); }

  // Read back by tests.
  s8 GetState() const { return _state; }
  s16 GetCurrentItem() const { return _item; }
  s16 GetItemCount() const { return _item_count; }
  const ExtraCharPosXY& GetPos() const { return _pos; }
  CExtraFrame* GetItem(int i) const { return _items && i >= 0 && i < _item_count ? _items[i] : nullptr; }

 protected:
  void _InitItemTable(signed char columns, signed char rows);
  // The grid position set and the current item computed from it.
  void _SetPos(s8 x, s8 y);
  // Fades the controller on a newly set fade signal of the menu.
  void _CheckCmdSignal(class CD2DRectCtrl* ctrl);

  CExtraFrame* _parent = nullptr;
  CExtraMenu* _menu = nullptr;
  s32 _active = 0;
  s32 _sub_open = 0;
  u32 _flags = 0;
  s8 _state = 0;
  s8 _last_pad = 0;
  s16 _item = 0;
  s16 _item_prev = 0;
  s16 _item_count = 0;
  CExtraFrame** _items = nullptr;
  ExtraCharPosXY _pos{};
  ExtraCharPosXY _dir{};
  ExtraCharPosXY _pos_prev{};
  s8 _columns = 0;
  s8 _rows = 0;
  u8 _wrap_x = 0;
  u8 _wrap_y = 0;
  s32 _decide_on = 1;
  s32 _cancel_on = 1;
};
