// Controller vibration: the task that drives the two motors of the controller in port 0 from
// single keys, key tables and the presets of "preset.vib", once a frame.
#pragma once
#include "ee/types.h"
#include "tl/tl_task.h"

class KdPad;

// One key of a motor: switch-over time in frames (counted from the start of the request), level
// and the easing curve towards it (0 linear, 1 quadratic, 2 square root, 3 sine; large motor).
struct VibParam {
  u16 time;
  u8 level;
  u8 curve;
};
static_assert(sizeof(VibParam) == 4);

// Motor numbers and key lists: 0 the small (on/off) motor, 1 the large (0-255) motor.
inline constexpr u32 VIB_MOTOR_SMALL = 0;
inline constexpr u32 VIB_MOTOR_LARGE = 1;

// The two key lists of one preset, made with their counts and zero-filled.
class VibParameterSet {
 public:
  VibParameterSet(u32 id, u16 small_count, u16 large_count);
  ~VibParameterSet();
  VibParameterSet(const VibParameterSet&) = delete;
  VibParameterSet& operator=(const VibParameterSet&) = delete;
  // False when a list could not be made.
  bool Valid() const;
  // Copies a key into / out of slot n of list `set` when n is below that list's count.
  void SetParam(u32 set, u16 n, const VibParam* key);
  void GetParam(u32 set, u16 n, VibParam* key) const;
  // The list's count; 0 for any other list number.
  u16 GetParamNumber(u32 set) const;
  u32 GetID() const { return _id; }

 private:
  u32 _id;
  u16 _small_count;
  VibParam* _small;
  u16 _large_count;
  VibParam* _large;
};

// "preset.vib": a chunk stream (first chunk a file header, then "VPST" chunks up to "EOFC").
inline constexpr const char* VIB_PRESET_DIR = "/data";
inline constexpr const char* VIB_PRESET_FILE = "preset.vib";
// Preset data at the start of a "VPST" payload: id, small and large key counts, small and large
// key offsets (from the start of the preset data).
inline constexpr u32 VIB_PRESET_HEADER_SIZE = 16;

// Presets found in a loaded "preset.vib" image of `size` bytes: writes up to `max` pointers to
// preset data into `out` (null: count only) and answers how many there are. The walk stays
// inside the image: a chunk of zero length or one running past the end ends it, and a preset
// whose header or keys lie outside its chunk is passed over. `damaged` (when given) tells whether
// the walk ended before the end chunk or passed a preset over: a file cut short or damaged.
u32 VibWalkPresets(const void* image, u32 size, const u8** out, u32 max, bool* damaged = nullptr);

// Where the task gets "preset.vib" from: an asynchronous load request (answers a request id,
// -2 when held already, -1 on failure; the image pointer is written on success) and the count of
// unfinished requests. The game's file service by default.
struct VibFileLoader {
  s32 (*request)(const char* dir, const char* name, void** out);
  s32 (*remain)();
};
// Null restores the file service.
void VibSetFileLoader(const VibFileLoader* loader);

// Task status bits.
enum : u32 {
  VIB_STATUS_READY = 0x80000000u,
  VIB_STATUS_BUSY = 0x40000000u,
  VIB_STATUS_ALIGNED = 0x1u,      // actuators aligned and accepted
  VIB_STATUS_SMALL_RUN = 0x2u,
  VIB_STATUS_LARGE_RUN = 0x4u,
  VIB_STATUS_PAUSE = 0x8u,
};
// Phases.
enum : u32 { VIB_PHASE_PREPARE = 0, VIB_PHASE_EXCITE = 0x1000, VIB_PHASE_STABLE = 0x8000 };
// Play modes, shared by both motors.
enum : u32 { VIB_PLAY_PRESET = 0, VIB_PLAY_TABLE = 1, VIB_PLAY_KEY = 2 };
inline constexpr int VIB_ACT_BYTES = 6;

class VibControl : public TlTask {
 public:
  explicit VibControl(TlTask* parent);
  ~VibControl() override;
  void Main() override;

  // Requests answer 1 when accepted, 0 otherwise.
  int RequestKey(u32 motor, u8 level, u16 time, u32 curve);
  int RequestOneShot(u8 level, u16 time, u32 curve);
  int RequestTable(u32 motor, u16 count, const VibParam* keys);
  int RequestPresetID(u32 id);
  void Stop(u32 motor);
  void StopAll();
  void Pause() { _status |= VIB_STATUS_PAUSE; }
  void Continue() { _status &= ~VIB_STATUS_PAUSE; }

  u32 GetStatus() const { return _status; }
  u32 GetPhase() const { return _phase; }
  u32 GetStep() const { return _step; }
  u32 GetPlayMode() const { return _play_mode; }
  u32 GetPresetNum() const { return _preset_num; }
  const u8* GetActAlign() const { return _act_align; }
  const u8* GetActOutput() const { return _act_output; }

 private:
  void _Prepare();
  void _Excite();
  void _SmallMotor();
  void _LargeMotor();
  void _LoadPresetTable();
  void _FreeKeys();
  // A request was accepted: busy, and the output is sent from the next frame (once prepared).
  void _Accept();
  void _StopMotor(u32 motor);
  // The key at `index` of the motor's list in the current play mode, and that list's count.
  u16 _KeyCount(u32 motor) const;
  VibParam _KeyAt(u32 motor, u16 index) const;

  u32 _status = 0;
  u32 _phase = VIB_PHASE_PREPARE;
  u32 _step = 0;
  u32 _play_mode = VIB_PLAY_PRESET;
  f32 _speed = 1.0f;
  KdPad* _pad = nullptr;
  void* _image = nullptr;
  const u8** _preset = nullptr;
  u32 _preset_num = 0;
  s32 _load_id = -1;
  u8 _act_align[VIB_ACT_BYTES];
  u8 _act_output[VIB_ACT_BYTES] = {};
  u8 _small_found = 0;
  u8 _large_found = 0;
  f32 _small_clock = 0.0f;
  f32 _large_clock = 0.0f;
  u16 _small_index = 0;
  u16 _large_index = 0;
  VibParam _small_key = {};
  VibParam _small_next = {};
  VibParam _large_key = {};
  VibParam _large_next = {};
  VibParameterSet* _set = nullptr;
  VibParam* _small_table = nullptr;
  VibParam* _large_table = nullptr;
  u16 _small_table_num = 0;
  u16 _large_table_num = 0;
  // The preset file was asked for once; a later preparation keeps what it gave.
  u8 _preset_tried = 0;
};
