// Controller vibration: preparation of the motors of the controller in port 0 (preset file,
// actuator kinds and alignment), and per frame the small motor's on/off keys and the large
// motor's eased levels, sent to the controller library.
#include "game/vib_control.h"

#include <cstring>
#include <new>

#include "game/game_access.h"
#include "game/game_system.h"
#include "game/sequence/translate.h"
#include "iop/libpad.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_pad.h"
#include "kaldo/kd_refusal.h"

namespace {

constexpr int kPort = 0;
constexpr int kSlot = 0;
// scePadInfoAct: actuator count, and the kind of one actuator (0 small, 1 large).
constexpr int kActCount = -1;
constexpr int kActKindTerm = InfoActSize;
constexpr u8 kActKindSmall = 0;
constexpr u8 kActKindLarge = 1;
// Marks an output byte that no actuator is assigned to. It is written with memset, so it has to
// stay a single byte value.
constexpr u8 kAlignUnset = 0xFF;
// Output bytes of the two motors.
constexpr int kOutSmall = 0;
constexpr int kOutLarge = 1;
// The small motor's output while it runs.
constexpr u8 kSmallOn = 1;
// Preparation steps.
enum : u32 { kStepLoad = 0, kStepWalk = 1, kStepWaitPad = 50, kStepAlign = 51, kStepAlignWait = 52, kStepReady = 100 };

// Sent in place of _act_output during a pause, which silences the motors while their current
// levels are kept for the resume.
const u8 kZeros[VIB_ACT_BYTES] = {};

s32 ServiceRequest(const char* dir, const char* name, void** out) { return FileLoadRequest(dir, name, out); }
s32 ServiceRemain() { return RemainFileLoadCheck(); }
const VibFileLoader kFileService = {ServiceRequest, ServiceRemain};
// The request and the wait for its end go through this pointer in different frames, so it should
// not change while a load is running.
const VibFileLoader* g_loader = &kFileService;

// Copies the bytes instead of casting the pointer, so the value may lie at any alignment in the
// file.
u32 Read32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
u16 Read16(const u8* p) {
  u16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Both offsets count from the start of the preset itself, which is the payload after the chunk's
// header.
struct PresetHeader {
  u32 id;
  u16 small_count;
  u16 large_count;
  u32 small_offset;
  u32 large_offset;
};
PresetHeader ReadPreset(const u8* p) {
  return {Read32(p), Read16(p + 4), Read16(p + 6), Read32(p + 8), Read32(p + 12)};
}

// A key list inside a payload of `size` bytes.
bool KeysInside(u32 offset, u16 count, u32 size) {
  // The sum is done in 64 bits because it could wrap in 32: offset 0xFFFFFFFF with one key would
  // come out as a small number and pass.
  return static_cast<u64>(offset) + static_cast<u64>(count) * sizeof(VibParam) <= size;
}

// Does no bounds check. The caller keeps index below the list's count, and VibWalkPresets has
// already checked that the list lies inside the payload.
VibParam ReadKey(const u8* preset, u32 offset, u16 index) {
  VibParam k;
  std::memcpy(&k, preset + offset + static_cast<u32>(index) * sizeof(VibParam), sizeof k);
  return k;
}

// A key with time 0 counts as reached at clock 0, which keeps the division by next.time in
// _LargeMotor away from zero.
bool Reached(f32 clock, const VibParam& next) { return clock >= static_cast<f32>(next.time); }

}  // namespace

void VibSetFileLoader(const VibFileLoader* loader) { g_loader = loader ? loader : &kFileService; }

// Serves for counting and for filling: with a null out it only counts. The result is the number of
// usable presets even if it exceeds max, and the pointers written lead into the image, so they
// last no longer than it does. A null image returns 0 and leaves damaged unwritten.
u32 VibWalkPresets(const void* image, u32 size, const u8** out, u32 max, bool* damaged) {
  const u8* base = static_cast<const u8*>(image);
  if (!base) return 0;
  const u32 vpst = KdTag("VPST");
  const u32 eofc = KdTag("EOFC");
  u32 count = 0;
  u64 pos = 0;
  bool first = true;
  // A walk that does not reach the end chunk, or refuses a preset, met a file cut short or damaged.
  bool whole = false, refused = false;
  // The position is 64 bits wide, so adding sizes read from the file cannot wrap it back to an
  // earlier place.
  while (pos + KD_CHUNK_HEADER_SIZE <= size) {
    const u8* chunk = base + pos;
    const u32 tag = Read32(chunk);
    const u32 data_size = Read32(chunk + 4);
    const u32 head_size = Read32(chunk + 8);
    const u64 extent = static_cast<u64>(head_size) + data_size;
    if (!first && tag == eofc) {
      whole = true;
      break;
    }
    // An empty chunk would keep the walk at the same position forever, and one that runs past the
    // end cannot be read. Both stop the walk with whole still false, so the file is reported as
    // damaged while the presets found so far stay counted.
    if (extent == 0 || pos + extent > size) break;
    // The first chunk is stepped over and never taken as a preset or as the end. A preset needs
    // room for its own header, and its chunk header must be full size so that the payload does not
    // overlap it.
    if (!first && tag == vpst && head_size >= KD_CHUNK_HEADER_SIZE && data_size >= VIB_PRESET_HEADER_SIZE) {
      const u8* preset = chunk + head_size;
      const PresetHeader h = ReadPreset(preset);
      if (KeysInside(h.small_offset, h.small_count, data_size) && KeysInside(h.large_offset, h.large_count, data_size)) {
        if (out && count < max) out[count] = preset;
        ++count;
      } else {
        // One bad preset does not end the walk, as the chunk's extent is sound and the next chunk
        // can still be found.
        refused = true;
      }
    } else if (!first && tag == vpst) {
      refused = true;
    }
    first = false;
    // The sizes of header and payload together lead to the next chunk: a header of 16 and a
    // payload of 48 move the position by 64.
    pos += extent;
  }
  if (damaged) *damaged = !whole || refused;
  return count;
}

// --- VibParameterSet ---

VibParameterSet::VibParameterSet(u32 id, u16 small_count, u16 large_count)
    : _id(id),
      _small_count(small_count),
      _small(new (std::nothrow) VibParam[small_count]()),
      _large_count(large_count),
      _large(new (std::nothrow) VibParam[large_count]()) {}

VibParameterSet::~VibParameterSet() {
  delete[] _small;
  delete[] _large;
}

// A count of zero still passes, because new[] of no elements gives a non-null pointer. Null here
// means that an allocation failed.
bool VibParameterSet::Valid() const { return _small && _large; }

void VibParameterSet::SetParam(u32 set, u16 n, const VibParam* key) {
  // An unknown set has zero keys and is turned away here, so the choice below is only between
  // small and large.
  if (!key || n >= GetParamNumber(set)) return;
  (set == VIB_MOTOR_SMALL ? _small : _large)[n] = *key;
}

void VibParameterSet::GetParam(u32 set, u16 n, VibParam* key) const {
  // The target stays as it was when the index is out of range, so callers such as _KeyAt clear it
  // beforehand.
  if (!key || n >= GetParamNumber(set)) return;
  *key = (set == VIB_MOTOR_SMALL ? _small : _large)[n];
}

u16 VibParameterSet::GetParamNumber(u32 set) const {
  if (set == VIB_MOTOR_SMALL) return _small ? _small_count : 0;
  if (set == VIB_MOTOR_LARGE) return _large ? _large_count : 0;
  return 0;
}

// --- VibControl ---

VibControl::VibControl(TlTask* parent) : TlTask(parent), _pad(new KdPad(kPort)) {
  _kd_tag_name = KdTag("VIBC");
  std::memset(_act_align, kAlignUnset, sizeof _act_align);
}

// The game system's pointer is cleared only if it still names this task, so the end of an old task
// does not detach a newer one.
VibControl::~VibControl() {
  _FreeKeys();
  delete[] _preset;
  _preset = nullptr;
  if (_image) FreeHeap(&_image);
  delete _pad;
  if (gameSystem && gameSystem->GetVibControl() == this) gameSystem->_SetVibControl(nullptr);
}

// Pointers and counts are reset together, so repeated calls are harmless and _KeyCount finds no
// keys afterwards.
void VibControl::_FreeKeys() {
  delete[] _small_table;
  delete[] _large_table;
  _small_table = _large_table = nullptr;
  _small_table_num = _large_table_num = 0;
  delete _set;
  _set = nullptr;
}

void VibControl::Main() {
  // Looks for a lost controller only once the motors were aligned; during preparation the steps
  // wait for the controller themselves.
  if (_phase != VIB_PHASE_PREPARE && (_status & VIB_STATUS_ALIGNED) && !_pad->GetActive()) {
    // Pulled out: find the motors again once a controller is back.
    _phase = VIB_PHASE_PREPARE;
    // Going back to the first step does not read the file again, as _preset_tried sends it
    // straight on to the wait for a controller.
    _step = kStepLoad;
  }
  switch (_phase) {
    case VIB_PHASE_PREPARE: _Prepare(); break;
    case VIB_PHASE_EXCITE: _Excite(); break;
    default: break;
  }
}

// Runs one step of the preparation per frame, except that a controller found active is aligned in
// the same frame. A step that has to wait leaves _step as it is and is tried again on the next
// call.
void VibControl::_Prepare() {
  switch (_step) {
    case kStepLoad:
      _FreeKeys();
      if (!_preset_tried) {
        // Set before the result is known, so a failed load is not tried again and vibration goes
        // on without presets.
        _preset_tried = 1;
        _load_id = g_loader->request(VIB_PRESET_DIR, VIB_PRESET_FILE, &_image);
        // A refused request leaves no image, and _LoadPresetTable then ends with an empty table.
        if (_load_id == -1) _image = nullptr;
        _step = kStepWalk;
      } else {
        _step = kStepWaitPad;
      }
      break;
    case kStepWalk:
      // The image may be walked only after the loader reports nothing left to load.
      if (g_loader->remain() != 0) break;
      _LoadPresetTable();
      _step = kStepWaitPad;
      break;
    case kStepWaitPad:
      _status &= ~(VIB_STATUS_ALIGNED | VIB_STATUS_READY);
      if (!_pad->GetActive()) break;
      _step = kStepAlign;
      [[fallthrough]];
    case kStepAlign: {
      // A controller without actuators goes straight to ready with ALIGNED clear, so Main does not
      // restart the preparation when it is pulled out.
      if (scePadInfoAct(kPort, kSlot, kActCount, kActKindTerm) == 0) {
        _status &= ~VIB_STATUS_ALIGNED;
        _step = kStepReady;
        break;
      }
      std::memset(_act_align, kAlignUnset, sizeof _act_align);
      _small_found = _large_found = 0;
      // The position in _act_align is the output byte and the value is the actuator's number. If
      // actuator 0 is large and 1 is small, the first two bytes become 1 and 0. The first actuator
      // of each kind is taken, and bytes without one keep kAlignUnset.
      for (int i = 0; i < VIB_ACT_BYTES; ++i) {
        const int kind = scePadInfoAct(kPort, kSlot, i, kActKindTerm);
        if (kind == kActKindSmall && !_small_found) {
          _act_align[kOutSmall] = static_cast<u8>(i);
          _small_found = 1;
        } else if (kind == kActKindLarge && !_large_found) {
          _act_align[kOutLarge] = static_cast<u8>(i);
          _large_found = 1;
        }
      }
      scePadSetActAlign(kPort, kSlot, _act_align);
      _step = kStepAlignWait;
      break;
    }
    case kStepAlignWait: {
      // The alignment is carried out by the controller library after the call, so its result is
      // polled here. A failure also moves on to ready, only without ALIGNED.
      const int state = scePadGetReqState(kPort, kSlot);
      if (state == scePadReqStateComplete) {
        _status |= VIB_STATUS_ALIGNED;
      } else if (state == scePadReqStateFaild) {
        _status &= ~VIB_STATUS_ALIGNED;
      } else {
        break;
      }
      _step = kStepReady;
      break;
    }
    case kStepReady:
      if (!_pad->GetActive()) break;
      _status |= VIB_STATUS_READY;
      // A request taken while preparing starts playing now.
      _phase = (_status & VIB_STATUS_BUSY) ? VIB_PHASE_EXCITE : VIB_PHASE_STABLE;
      // Leaves the step at kStepLoad for the next time the preparation begins.
      _step = 0;
      break;
    default:
      break;
  }
}

// Walks the image twice, first to count and then to fill an array of exactly that size. The table
// holds pointers into _image, so the image has to stay loaded as long as presets can be requested.
void VibControl::_LoadPresetTable() {
  delete[] _preset;
  _preset = nullptr;
  _preset_num = 0;
  if (!_image) return;
  const u32 size = GetHeapImageSize(_image);
  bool damaged = false;
  const u32 n = VibWalkPresets(_image, size, nullptr, 0, &damaged);
  if (damaged) {
    const KdRefusalFile file(VIB_PRESET_FILE);
    KdRefusalPrint("presets cut short or damaged; the whole ones are used.");
  }
  if (n == 0) return;
  _preset = new (std::nothrow) const u8*[n];
  if (!_preset) return;
  _preset_num = VibWalkPresets(_image, size, _preset, n);
}

void VibControl::_Excite() {
  // The clocks stand still during a pause, so the keys go on afterwards from where they were.
  if (_status & VIB_STATUS_PAUSE) {
    scePadSetActDirect(kPort, kSlot, kZeros);
    return;
  }
  _SmallMotor();
  _LargeMotor();
  // Sent before the test for the end, so that the final zeros still reach the controller before
  // the phase turns stable.
  scePadSetActDirect(kPort, kSlot, _act_output);
  // Having no keys left is not enough to stop: a large motor whose key ended at level 80 keeps the
  // task busy and is sent 80 each frame until a stop or another request.
  if (_act_output[kOutSmall] == 0 && _act_output[kOutLarge] == 0 &&
      !(_status & (VIB_STATUS_SMALL_RUN | VIB_STATUS_LARGE_RUN))) {
    _status &= ~VIB_STATUS_BUSY;
    _phase = VIB_PHASE_STABLE;
  }
}

// A single key request has no list, so its count is 0.
u16 VibControl::_KeyCount(u32 motor) const {
  if (_play_mode == VIB_PLAY_PRESET) return _set ? _set->GetParamNumber(motor) : 0;
  if (_play_mode == VIB_PLAY_TABLE) return motor == VIB_MOTOR_SMALL ? _small_table_num : _large_table_num;
  return 0;
}

VibParam VibControl::_KeyAt(u32 motor, u16 index) const {
  VibParam k = {};
  if (_play_mode == VIB_PLAY_PRESET) {
    if (_set) _set->GetParam(motor, index, &k);
  } else if (_play_mode == VIB_PLAY_TABLE && index < _KeyCount(motor)) {
    k = (motor == VIB_MOTOR_SMALL ? _small_table : _large_table)[index];
  }
  return k;
}

// Key times count from the start of the list, as the clock is not reset between keys, and at most
// one key is taken per call. With keys at 10 and 30, the first level is set at clock 10 and held;
// at 30 the list ends and the output goes to 0.
void VibControl::_SmallMotor() {
  if (!(_status & VIB_STATUS_SMALL_RUN)) return;
  _small_clock += _speed;
  if (!Reached(_small_clock, _small_next)) return;
  // RequestKey has already switched the motor on, so reaching the key's time is the end of the
  // run.
  bool end = _play_mode == VIB_PLAY_KEY;
  if (!end) {
    ++_small_index;
    _small_key = _small_next;
    _act_output[kOutSmall] = _small_key.level;
    end = _small_index >= _KeyCount(VIB_MOTOR_SMALL);
    if (!end) _small_next = _KeyAt(VIB_MOTOR_SMALL, _small_index);
  }
  if (end) {
    _small_clock = 0.0f;
    // Replaces the level that the last key set a moment ago, so the last key of a list marks when
    // the motor stops and its level is never sent.
    _act_output[kOutSmall] = 0;
    _small_key = _small_next;
    _small_next = {};
    _status &= ~VIB_STATUS_SMALL_RUN;
  }
}

// Eases from the level of the key last reached towards that of the next one, using the next key's
// curve. Once a key is reached its exact level is put out, so rounding on the way does not add up.
void VibControl::_LargeMotor() {
  if (!(_status & VIB_STATUS_LARGE_RUN)) return;
  _large_clock += _speed;
  if (!Reached(_large_clock, _large_next)) {
    // Stays below 1 because the next key is not reached yet: at clock 5 of a key with time 20 it
    // is 0.25.
    const f32 t = _large_clock / static_cast<f32>(_large_next.time);
    const f32 v = CalculateTranslateRate(_large_next.curve, _large_key.level, _large_next.level, t);
    // Limited before the cast, since converting a float outside the range of u8 is undefined.
    _act_output[kOutLarge] = static_cast<u8>(v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v);
    return;
  }
  // A single key holds its level when it ends; only the clock, the next key and the run bit are
  // cleared.
  if (_play_mode == VIB_PLAY_KEY) {
    _large_clock = 0.0f;
    _act_output[kOutLarge] = _large_next.level;
    _large_key = _large_next;
    _large_next = {};
    _status &= ~VIB_STATUS_LARGE_RUN;
    return;
  }
  ++_large_index;
  _large_key = _large_next;
  _act_output[kOutLarge] = _large_key.level;
  if (_large_index < _KeyCount(VIB_MOTOR_LARGE)) {
    _large_next = _KeyAt(VIB_MOTOR_LARGE, _large_index);
    return;
  }
  // End of the list: a table keeps its last level, a preset ends quiet.
  _large_clock = 0.0f;
  if (_play_mode == VIB_PLAY_PRESET) _act_output[kOutLarge] = 0;
  _large_next = {};
  _status &= ~VIB_STATUS_LARGE_RUN;
}

// Must come after the request has set its keys and run bits. During preparation it only marks the
// task busy, and the ready step then starts the playing.
void VibControl::_Accept() {
  _status |= VIB_STATUS_BUSY;
  if (_phase != VIB_PHASE_PREPARE) _phase = VIB_PHASE_EXCITE;
}

// Starts one key without a list and replaces what that motor was doing. The small motor is simply
// on until time has passed, whatever the level; the large one eases to level over that time. An
// unknown motor returns 0 and changes nothing.
int VibControl::RequestKey(u32 motor, u8 level, u16 time, u32 curve) {
  const VibParam key = {time, level, static_cast<u8>(curve)};
  if (motor == VIB_MOTOR_SMALL) {
    _small_clock = 0.0f;
    _small_key = {};
    _small_next = key;
    _act_output[kOutSmall] = kSmallOn;
    _status |= VIB_STATUS_SMALL_RUN;
  } else if (motor == VIB_MOTOR_LARGE) {
    _large_clock = 0.0f;
    // Begins at the level now being put out, so a new request takes over without a jump.
    _large_key = {0, _act_output[kOutLarge], static_cast<u8>(curve)};
    _large_next = key;
    _status |= VIB_STATUS_LARGE_RUN;
  } else {
    return 0;
  }
  _play_mode = VIB_PLAY_KEY;
  _Accept();
  return 1;
}

// Drives the large motor only: it jumps to level at once and then eases to 0. With level 200 and
// time 30 it starts at 200 and is at 0 when the clock reaches 30.
int VibControl::RequestOneShot(u8 level, u16 time, u32 curve) {
  _large_clock = 0.0f;
  _large_key = {0, level, static_cast<u8>(curve)};
  _large_next = {time, 0, static_cast<u8>(curve)};
  _act_output[kOutLarge] = level;
  _status |= VIB_STATUS_LARGE_RUN;
  _play_mode = VIB_PLAY_KEY;
  _Accept();
  return 1;
}

// Plays from a copy, so the caller may release its keys right after the call. The copy is made
// before the old table is freed, and a failed allocation leaves the present playing as it was.
int VibControl::RequestTable(u32 motor, u16 count, const VibParam* keys) {
  if (count == 0 || !keys || (motor != VIB_MOTOR_SMALL && motor != VIB_MOTOR_LARGE)) return 0;
  VibParam* copy = new (std::nothrow) VibParam[count];
  if (!copy) return 0;
  std::memcpy(copy, keys, sizeof(VibParam) * count);
  if (motor == VIB_MOTOR_SMALL) {
    delete[] _small_table;
    _small_table = copy;
    _small_table_num = count;
    _small_clock = 0.0f;
    _small_index = 0;
    _small_key = {};
    _small_next = copy[0];
    _status |= VIB_STATUS_SMALL_RUN;
  } else {
    delete[] _large_table;
    _large_table = copy;
    _large_table_num = count;
    _large_clock = 0.0f;
    _large_index = 0;
    _large_key = {0, _act_output[kOutLarge], 0};
    _large_next = copy[0];
    _status |= VIB_STATUS_LARGE_RUN;
  }
  // One play mode serves both motors, so it also decides where _KeyCount and _KeyAt look for the
  // keys of the other one.
  _play_mode = VIB_PLAY_TABLE;
  _Accept();
  return 1;
}

// Takes the first preset with this id and builds a key set from it for both motors. An unknown id
// or a failed allocation returns 0 before any playing state is touched.
int VibControl::RequestPresetID(u32 id) {
  const u8* preset = nullptr;
  for (u32 i = 0; i < _preset_num && !preset; ++i)
    if (Read32(_preset[i]) == id) preset = _preset[i];
  if (!preset) return 0;
  const PresetHeader h = ReadPreset(preset);
  VibParameterSet* set = new (std::nothrow) VibParameterSet(id, h.small_count, h.large_count);
  if (!set) return 0;
  if (!set->Valid()) {
    delete set;
    return 0;
  }
  for (u16 n = 0; n < h.small_count; ++n) {
    // The list offsets and counts were checked when the table was made, so these reads stay inside
    // the preset's payload.
    const VibParam k = ReadKey(preset, h.small_offset, n);
    set->SetParam(VIB_MOTOR_SMALL, n, &k);
  }
  for (u16 n = 0; n < h.large_count; ++n) {
    const VibParam k = ReadKey(preset, h.large_offset, n);
    set->SetParam(VIB_MOTOR_LARGE, n, &k);
  }
  // The old set is given up only now that the new one is complete.
  delete _set;
  _set = set;
  _play_mode = VIB_PLAY_PRESET;
  _small_clock = _large_clock = 0.0f;
  _small_index = _large_index = 0;
  _small_key = {};
  _large_key = {0, _act_output[kOutLarge], 0};
  // A motor without keys in the preset is not started, as there is no first key to move towards.
  if (h.small_count > 0) {
    set->GetParam(VIB_MOTOR_SMALL, 0, &_small_next);
    _status |= VIB_STATUS_SMALL_RUN;
  }
  if (h.large_count > 0) {
    set->GetParam(VIB_MOTOR_LARGE, 0, &_large_next);
    _status |= VIB_STATUS_LARGE_RUN;
  }
  _Accept();
  return 1;
}

// Clears the motor's keys and output but sends nothing itself. Switching to the excite phase lets
// _Excite send the zeros, and if the other motor is idle too, it also drops BUSY and returns to
// stable.
void VibControl::_StopMotor(u32 motor) {
  if (motor == VIB_MOTOR_SMALL) {
    _small_clock = 0.0f;
    _act_output[kOutSmall] = 0;
    _small_key = _small_next = {};
    _status &= ~VIB_STATUS_SMALL_RUN;
  } else if (motor == VIB_MOTOR_LARGE) {
    _large_clock = 0.0f;
    _act_output[kOutLarge] = 0;
    _large_key = _large_next = {};
    _status &= ~VIB_STATUS_LARGE_RUN;
  } else {
    return;
  }
  // The cleared output is sent on the next frame.
  if (_phase != VIB_PHASE_PREPARE) _phase = VIB_PHASE_EXCITE;
}

void VibControl::Stop(u32 motor) { _StopMotor(motor); }

// The keys are freed after both run bits are cleared, so no motor is left playing from a freed
// list. The preset table is kept, and presets can be requested again at once.
void VibControl::StopAll() {
  _StopMotor(VIB_MOTOR_SMALL);
  _StopMotor(VIB_MOTOR_LARGE);
  _FreeKeys();
}
