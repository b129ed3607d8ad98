// The debug task menus: a menu that starts a stage directly or opens the two editors, an editor of
// the system data block with its key, block record, secret item and level sub-screens, and the
// switches of the run-time debug displays in the game status word. Each prints its screen with
// the debug columns and ends itself on cancel.
#pragma once
#include "ee/types.h"
#include "tl/tl_task.h"

// Modes of the debug menus: starting, the menu, waiting for a sub-task.
enum : u32 { DEBUG_MENU_START = 0, DEBUG_MENU_SELECT = 2, DEBUG_MENU_WAIT = 3 };

inline constexpr int DEBUG_TERVAN_ROWS = 12;
inline constexpr int DEBUG_TERVAN_SYSTEM_ROW = 9;
inline constexpr int DEBUG_TERVAN_MAIN_DEBUG_ROW = 10;
inline constexpr int DEBUG_TERVAN_AREA_SELECT_ROW = 11;
extern const char* const kDebugTervanRows[DEBUG_TERVAN_ROWS];

class DebugTaskTervan : public TlTask {
 public:
  explicit DebugTaskTervan(TlTask* parent) : TlTask(parent) {}
  void Main() override;
  void Draw() override;

  u32 GetMode() const { return _mode; }
  int GetCursor() const { return _cursor; }
  u32 GetSubTaskId() const { return _sub_id; }

 private:
  void _Start();

  u32 _mode = DEBUG_MENU_START;
  int _cursor = 0;
  u32 _sub_active = 0;
  u32 _sub_id = 0;
};

// Rows of the system data editor and what left / right does to each.
enum DebugSysKind : u8 {
  DEBUG_SYS_HARD_LANGUAGE,  // shown only
  DEBUG_SYS_LANGUAGE,
  DEBUG_SYS_VOICE,
  DEBUG_SYS_LEVEL,
  DEBUG_SYS_CHARA,
  DEBUG_SYS_BLOCK,
  DEBUG_SYS_STATUS,  // toggles its status bit
  DEBUG_SYS_SCREEN,  // OK opens its sub-screen
};
struct DebugSysRow {
  const char* label;  // 14 characters
  DebugSysKind kind;
  u32 bit;
};
inline constexpr int DEBUG_SYS_ROWS = 27;
extern const DebugSysRow kDebugSysRows[DEBUG_SYS_ROWS];
// Rows that open the key, block record, secret item and level sub-screens.
enum : s16 { DEBUG_SYS_KEY_CONFIG = 21, DEBUG_SYS_AREA_RECORD = 22, DEBUG_SYS_SECRET_ITEM = 23, DEBUG_SYS_LEVEL_CLEAR = 24 };
inline constexpr int DEBUG_BUTTON_NAMES = 10;
extern const char* const kDebugButtonNames[DEBUG_BUTTON_NAMES];
extern const char* const kDebugActionNames[8];
// Block record fields: minutes, seconds, the third time field, rank, high score.
inline constexpr int DEBUG_RECORD_FIELDS = 5;
extern const u32 kDebugRecordFieldMax[DEBUG_RECORD_FIELDS];
inline constexpr int DEBUG_SECRET_COLUMN_ROWS = 25;

class DebugTaskTervanSystemData : public TlTask {
 public:
  explicit DebugTaskTervanSystemData(TlTask* parent) : TlTask(parent) {}
  void Main() override;
  void Draw() override;

  s16 GetCursor() const { return _cursor; }
  s16 GetSubCursor() const { return _sub_cursor; }
  s16 GetField() const { return _field; }
  s16 GetLevel() const { return _level; }

 private:
  void _TopInput();
  void _Change(int dir);
  void _KeyConfigInput();
  void _RecordInput();
  void _SecretInput();
  void _LevelInput();
  void _DrawTop();
  void _DrawKeyConfig();
  void _DrawRecords();
  void _DrawSecrets();
  void _DrawLevels();

  s16 _cursor = 0;
  s16 _sub_cursor = 0;
  s16 _field = 0;
  s16 _level = 0;
};

struct DebugFlagRow {
  const char* label;
  u32 bit;
};
inline constexpr int DEBUG_FLAG_ROWS = 14;
extern const DebugFlagRow kDebugFlagRows[DEBUG_FLAG_ROWS];

class DebugTaskTervanMainDebug : public TlTask {
 public:
  explicit DebugTaskTervanMainDebug(TlTask* parent) : TlTask(parent) {}
  void Main() override;
  void Draw() override;

  int GetCursor() const { return _cursor; }

 private:
  u32 _mode = 0;
  int _cursor = 0;
};

// The next value of a cursor or a field moved by dir (+1 or -1) within 0..max, wrapping.
u32 DebugWrapStep(u32 value, u32 max, int dir);
