// Render environments: the global list and current environment, the entry buffer, recording,
// copy-on-write of attribute blocks and light packs, the attribute stack, the render with its
// view matrices, depth keys and sort, the lazy back-end set-up, the Z-clear entry, the frame-end
// reset and the 2D entry allocation.
#include "veldra/vd_env.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "gravenor/gv_system.h"
#include "gravenor/gv_vucode.h"
#include "gs/gs_regs.h"
#include "kaldo/kd_matrix.h"
#include "veldra/vd_primitive.h"
#include "veldra/vd_system.h"
#include "veldra/vd_system_buffer.h"
#include "veldra/vd_texture.h"

// Attribute blocks are copied and restored with memcpy, which is only defined for such types.
static_assert(std::is_trivially_copyable_v<VdAttribute>);

namespace {

// Neither pointer owns anything: g_current is what VdEnvSet was given, g_list the head of a doubly
// linked list with the newest environment first.
VdEnv* g_current = nullptr;
VdEnv* g_list = nullptr;

// Per entry: the entry, its work slot and its matrix pair.
constexpr u32 kMatrixPairSize = sizeof(f32[2][16]);
static_assert(kMatrixPairSize == 128);

// The alignment has to be a power of two for the mask to work: 0x1009 aligned to 16 gives 0x1010.
template <typename T>
T* AlignUp(void* p, std::uintptr_t a) {
  return reinterpret_cast<T*>((reinterpret_cast<std::uintptr_t>(p) + a - 1) & ~(a - 1));
}

}  // namespace

VdEnv::VdEnv()
    : _vd_prev(nullptr),
      _vd_next(g_list),
      _vd_heap(nullptr),
      _vd_texture(nullptr),
      _vd_texture_unit(nullptr),
      _vd_camera(nullptr),
      _vd_screen(nullptr),
      _vd_matrix_stack(nullptr),
      _vd_attribute_stack(nullptr),
      _vd_light_stack(nullptr),
      _vd_entry_buf(nullptr),
      _vd_entry_size(0),
      _vd_entry_env_top(nullptr),
      _vd_entry_work_top(nullptr),
      _vd_entry_matrix_top(nullptr),
      _vd_entry_num(0),
      _vd_rendered(0) {
  SetTag('VENV');
  // The new environment goes to the front; its own next pointer was already set to the old head in
  // the initialiser list.
  if (g_list) g_list->_vd_prev = this;
  g_list = this;
  KdMemSet(_vd_flag_volume, 0, sizeof _vd_flag_volume);
  KdMatrixUnit(_vd_matrix_posture);
  // The frame-end reset reaches environments never created: start with the parameter reset.
  _resetParameter();
}

VdEnv::VdEnv(KdHeap* heap, int num_entry) : VdEnv() { Create(heap, num_entry); }

VdEnv::~VdEnv() {
  Destroy();
  if (_vd_prev) {
    // No predecessor means either the head or an environment that was detached. The comparison
    // with g_list tells them apart, so a detached one leaves the list alone.
    _vd_prev->_vd_next = _vd_next;
  } else if (g_list == this) {
    g_list = _vd_next;
  }
  if (_vd_next) _vd_next->_vd_prev = _vd_prev;
  if (g_current == this) g_current = nullptr;
}

void VdEnv::_resetParameter() {
  // Only the pointer returns to the member block; the attribute values in it are kept, while the
  // light pack is cleared. Camera and screen are dropped too, so they have to be set after Create.
  _vd_current_attribute = &_vd_attribute;
  _vd_used_attribute = 0;
  _vd_last_set_attribute = _vd_last_set_attribute_model = _vd_last_set_attribute_primitive = nullptr;
  KdMemSet(&_vd_light, 0, sizeof _vd_light);
  _vd_current_light = &_vd_light;
  _vd_used_light = 0;
  _vd_last_set_light = nullptr;
  _vd_camera = nullptr;
  _vd_screen = nullptr;
  KdMatrixUnit(_vd_matrix_top);
}

void VdEnv::_freeBlock(void* p) {
  if (!p) return;
  // Memory has to go back to the heap it came from, so this depends on _vd_heap being the one used
  // for the allocation.
  if (_vd_heap) {
    _vd_heap->Free(p, 0);
  } else {
    KdHeapFree(p, 0);
  }
}

int VdEnv::Create(KdHeap* heap, int num_entry) {
  _kd_object_status &= ~KD_STATUS_ERROR;
  // Has to come before the new heap is stored: the old buffers are given back through the old
  // _vd_heap.
  Destroy();
  _vd_heap = heap;
  const auto fail = [this](const char* message) {
    KdErrorPrint("%s", message);
    SetError();
    SetLastError(0);
    // Releases whatever had been allocated so far, so a failed Create leaves an environment with
    // an entry size of 0.
    Destroy();
    return 0;
  };
  _vd_matrix_stack = new VdMatrixStack(VD_MATRIX_STACK_SIZE, heap);
  if (!_vd_matrix_stack || !_vd_matrix_stack->GetCurrent()) return fail("Cannot create env: matrix stack alloc error.");
  // A negative count becomes 0; such an environment can be created but refuses every entry.
  const u32 n = static_cast<u32>(num_entry > 0 ? num_entry : 0);
  // A count whose buffer size does not fit 32 bits is refused like a failed allocation.
  const u64 size = (u64{n} + 1) * (sizeof(_vdEnvEntry) + sizeof(_vdEnvEntryWork) + kMatrixPairSize) + 64;
  const u32 from = static_cast<u32>(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
  if (size <= 0xFFFFFFFFu) {
    const u32 bytes = static_cast<u32>(size);
    _vd_entry_buf = heap ? heap->Alloc(bytes, from) : KdHeapAlloc(bytes, from);
  }
  if (!_vd_entry_buf) return fail("Cannot create env: entry buffer alloc error.");
  _vd_entry_size = static_cast<int>(n);
  u8* p = static_cast<u8*>(_vd_entry_buf);
  // One allocation holds three arrays in turn: entries, work slots and matrix pairs. Element i of
  // each belongs together while recording, and a single free releases all of them.
  _vd_entry_env_top = AlignUp<_vdEnvEntry>(p, 16);
  p = reinterpret_cast<u8*>(_vd_entry_env_top) + sizeof(_vdEnvEntry) * (n + 1);
  _vd_entry_work_top = AlignUp<_vdEnvEntryWork>(p, 16);
  p = reinterpret_cast<u8*>(_vd_entry_work_top) + sizeof(_vdEnvEntryWork) * (n + 1);
  _vd_entry_matrix_top = AlignUp<f32[2][16]>(p, 64);
  _vd_entry_num = 0;
  _vd_rendered = 0;
  _resetParameter();
  return 1;
}

void VdEnv::_stackFree(_vdEnvStackUnit** stack, KdHeap* heap) {
  _vdEnvStackUnit* u = *stack;
  while (u) {
    // The link is read before the unit is freed, as it lies inside it.
    _vdEnvStackUnit* next = u->next;
    if (heap) {
      heap->Free(u, 0);
    } else {
      KdHeapFree(u, 0);
    }
    u = next;
  }
  *stack = nullptr;
}

// Each pointer is nulled after its release, so the repeated calls from Create and the destructor
// find nothing left to free. The heap pointer and the place in the global list stay as they are.
int VdEnv::Destroy() {
  _stackFree(&_vd_attribute_stack, _vd_heap);
  _stackFree(&_vd_light_stack, _vd_heap);
  delete _vd_matrix_stack;
  _vd_matrix_stack = nullptr;
  _freeBlock(_vd_entry_buf);
  _vd_entry_buf = nullptr;
  _vd_entry_size = 0;
  _vd_entry_env_top = nullptr;
  _vd_entry_work_top = nullptr;
  _vd_entry_matrix_top = nullptr;
  _vd_entry_num = 0;
  return 1;
}

// Before Create there is no matrix stack, and these give null instead of a matrix.
f32* VdEnv::PushMatrix() { return _vd_matrix_stack ? _vd_matrix_stack->Push() : nullptr; }
f32* VdEnv::PopMatrix() { return _vd_matrix_stack ? _vd_matrix_stack->Pop() : nullptr; }
f32* VdEnv::GetCurrentMatrix() const { return _vd_matrix_stack ? _vd_matrix_stack->GetCurrent() : nullptr; }
void VdEnv::SetCurrentMatrix(const f32* m) {
  if (f32* cur = GetCurrentMatrix()) KdMatrixCopy(cur, m);
}

// ---- recording ----

_vdEnvEntry* VdEnv::_getEntryEx(unsigned sysgroup) {
  // Before Create the size is 0, so the function also returns here and never reaches the copy from
  // a null matrix below.
  if (_vd_entry_num >= _vd_entry_size) {
    KdErrorPrint("entry buffer alloc fail.");
    return nullptr;
  }
  const int i = _vd_entry_num++;
  _vdEnvEntry* e = &_vd_entry_env_top[i];
  e->_vd_entry_work = &_vd_entry_work_top[i];
  // Cleared because the slots are reused each frame; the render passes over an entry whose
  // function was not filled in.
  e->_vd_entry_work->_vd_data = nullptr;
  e->_vd_entry_work->_vd_func = nullptr;
  e->_vd_matrix = _vd_entry_matrix_top[i];
  // The matrix is copied, so changes to the stack after this do not move the entry.
  KdMatrixCopy(e->_vd_matrix[0], GetCurrentMatrix());
  const VdAttribute* a = _vd_current_attribute;
  // Sort group and type lie above the low bits, which hold the control bits for now. Render reads
  // those and then puts the depth in their place.
  e->_vd_keyflag = VD_ENTRY_KEY_TOP | u64{a->_vd_sort_group} << VD_ENTRY_KEY_GROUP_SHIFT |
                   u64{sysgroup & 15} << VD_ENTRY_KEY_TYPE_SHIFT | u64{a->_vd_control};
  return e;
}

int VdEnv::CheckUseVolumePS2() const { return _vd_flag_volume[_vd_current_attribute->_vd_sort_group] != 0; }

// Any non-zero flag for the current sort group allows volume entries, while the effector below
// needs exactly 2. Null can therefore mean "not wanted" as well as "buffer full".
_vdEnvEntry* VdEnv::_getEntryVolume() { return CheckUseVolumePS2() ? _getEntryEx(VD_ENTRY_TYPE_VOLUME) : nullptr; }

_vdEnvEntry* VdEnv::_getEntryVolumeEffector() {
  return _vd_flag_volume[_vd_current_attribute->_vd_sort_group] == 2 ? _getEntryEx(VD_ENTRY_TYPE_VOLUME_EFFECTOR) : nullptr;
}

void* VdEnv::_getEntryWork(unsigned size) { return _vdSystemBufferGetEntryWork(size); }

// ---- copy-on-write and the attribute stack ----

void VdEnv::_stackAttribute() {
  // A block not marked as used may be changed in place. A used one may be referred to by recorded
  // entries, so changes go into a copy and those entries keep the values they were recorded with.
  if (!_vd_used_attribute) return;
  _vd_used_attribute = 0;
  auto* copy = static_cast<VdAttribute*>(_getEntryWork(sizeof(VdAttribute)));
  if (!copy) {
    ErrorPrint("prim buffer full.");
    return;
  }
  // Whole-block copies, as the console copies the record: padding included, so a pushed block and
  // its restore compare equal byte for byte.
  std::memcpy(static_cast<void*>(copy), _vd_current_attribute, sizeof(VdAttribute));
  _vd_current_attribute = copy;
}

void VdEnv::_stackLight() {
  // Same rule as for attributes, applied to the whole light pack.
  if (!_vd_used_light) return;
  _vd_used_light = 0;
  auto* copy = static_cast<VdLightPack*>(_getEntryWork(sizeof(VdLightPack)));
  if (!copy) {
    ErrorPrint("prim buffer full.");
    return;
  }
  *copy = *_vd_current_light;
  _vd_current_light = copy;
}

int VdEnv::_stackPush(_vdEnvStackUnit** stack, void* p) {
  _vdEnvStackUnit** link = stack;
  _vdEnvStackUnit* last = nullptr;
  // Units form a chain from the oldest to the newest, and only the last may have free slots.
  while (*link) {
    last = *link;
    link = &last->next;
  }
  // A full last unit gets a successor. The new unit is filled at once below, so no empty unit
  // remains in the chain.
  if (!last || last->sp >= VD_ENV_STACK_UNIT_SLOTS) {
    auto* u = static_cast<_vdEnvStackUnit*>(_vd_heap ? _vd_heap->Alloc(sizeof(_vdEnvStackUnit), 0)
                                                     : KdHeapAlloc(sizeof(_vdEnvStackUnit), 0));
    if (!u) return 0;
    u->next = nullptr;
    u->sp = 0;
    *link = u;
    last = u;
  }
  last->ptr[last->sp++] = p;
  return 1;
}

void* VdEnv::_stackPop(_vdEnvStackUnit** stack) {
  _vdEnvStackUnit** link = stack;
  if (!*link) return nullptr;
  while ((*link)->next) link = &(*link)->next;
  _vdEnvStackUnit* last = *link;
  // Decrementing first relies on no unit ever being empty, which holds because a unit is freed as
  // soon as its last slot is taken.
  void* p = last->ptr[--last->sp];
  if (last->sp == 0) {
    *link = nullptr;
    _freeBlock(last);
  }
  return p;
}

int VdEnv::PushAttribute() {
  if (!_stackPush(&_vd_attribute_stack, _vd_current_attribute)) {
    ErrorPrint("attr stack over.");
    return 0;
  }
  // Marking the block as used forces the copy. Later changes then go to the copy, and the pushed
  // block keeps the values that PopAttribute restores.
  _vd_used_attribute = 1;
  _stackAttribute();
  return 1;
}

int VdEnv::PopAttribute() {
  auto* popped = static_cast<VdAttribute*>(_stackPop(&_vd_attribute_stack));
  if (!popped) {
    ErrorPrint("attr stack under.");
    return 0;
  }
  // The values are copied back instead of making the popped block current again. The current block
  // is first replaced if it is used, so entries recorded since the push keep their attributes.
  _stackAttribute();
  std::memcpy(static_cast<void*>(_vd_current_attribute), popped, sizeof(VdAttribute));
  return 1;
}

int VdEnv::SetLight(VdLight* light, int slot) {
  if (slot < VD3D_LIGHT_ID_0) {
    KdErrorPrint("VdLightSet() Error : LightId <  VD3D_LIGHT_ID_0  \n");
    return 0;
  }
  if (slot >= VD3D_LIGHT_ID_MAX) {
    KdErrorPrint("VdLightSet() Error : LightId >= VD3D_LIGHT_ID_MAX\n");
    return 0;
  }
  // Must precede the write, or entries recorded with the current pack would change their light as
  // well.
  _stackLight();
  _vd_current_light->light[slot] = light;
  return 1;
}

// ---- render ----

u64 _vdEnvDepthKey(f32 z) {
  // Maps z to an integer that grows with z, using the reciprocal beyond 1 and -1 so that any
  // distance fits. For z of -2, -1, 0, 1 and 2 the keys are 0x40000000, 0x80000000,
  // 0x7FFF80000000, 0x80000000FFFF and 0xBFFFFFFF0000.
  if (z > 1.0f) {
    return 0x800000000000ull | u64{static_cast<u32>(0x7FFFFFFFu - KdF32U32(2147483648.0f * (1.0f / z)))} << 16;
  }
  if (z > 0.0f) return 0x800000000000ull | KdF32U32(65535.0f * z);
  if (z > -1.0f) return u64{static_cast<u32>(0xFFFFu - KdF32U32(65535.0f * -z))} << 31;
  return KdF32U32(2147483648.0f * (-1.0f / z));
}

namespace {

// The work and matrix pointers travel with the entry, so after the sort entry i no longer uses
// slot i of the other arrays.
void Swap(_vdEnvEntry* a, _vdEnvEntry* b) {
  const _vdEnvEntry t = *a;
  *a = *b;
  *b = t;
}

void _vdQuickSortSub(_vdEnvEntry* e, int lo, int hi) {
  // Taken by value, because the swaps may move the middle element. The sort is not stable: entries
  // with equal keys can change their order.
  const u64 pivot = e[lo + (hi - lo) / 2]._vd_keyflag;
  int i = lo, j = hi;
  while (i < j) {
    if (e[i]._vd_keyflag < pivot) {
      ++i;
    } else if (pivot < e[j]._vd_keyflag) {
      --j;
    } else {
      Swap(&e[i], &e[j]);
      ++i;
      --j;
    }
  }
  if (i == j) {
    // A pair that meets here is already in order. Going on would step j below lo and sort the same
    // two elements again without end.
    if (hi - lo == 1) return;
    // The one element left over is given to the side it belongs to: smaller than the pivot goes
    // left, all others go right.
    if (e[i]._vd_keyflag < pivot) {
      ++i;
    } else {
      --j;
    }
  }
  if (lo < j) _vdQuickSortSub(e, lo, j);
  if (i < hi) _vdQuickSortSub(e, i, hi);
}

// The view matrix of an entry from its local matrix, the camera's matrix and its control bits.
void ViewMatrix(f32* view, const f32* local, const f32* top, u32 control) {
  // Any bit in this range takes the branch, and the axis fixing further down is then skipped.
  if (control & 0x0F00) {
    if (control & VD_CONTROL_IGNORE_CAMERA) {
      KdMatrixCopy(view, local);
      return;
    }
    KdMatrixMul(view, top, local);
    // Putting the local translation or rotation back undoes the camera's part in it; with both
    // bits set, both come from the local matrix.
    if (control & VD_CONTROL_IGNORE_CAMERA_TRANSLATE) KdMatrixSetTranslate(view, local);
    if (control & VD_CONTROL_IGNORE_CAMERA_ROTATE) KdMatrixSetRotate(view, local);
    return;
  }
  KdMatrixMul(view, top, local);
  // Each fix works in place on the result of the one before, in the order X, Y, Z.
  if (control & VD_CONTROL_FIX_AXIS_X) VdMatrixFixCameraAxisX(view, view);
  if (control & VD_CONTROL_FIX_AXIS_Y) VdMatrixFixCameraAxisY(view, view);
  if (control & VD_CONTROL_FIX_AXIS_Z) VdMatrixFixCameraAxisZ(view, view);
}

}  // namespace

void _vdQuickSort(_vdEnvEntry* entries, int n) {
  if (n >= 2) _vdQuickSortSub(entries, 0, n - 1);
}

int VdEnv::Render(int clear_zbuf) {
  // The first render replaced the control bits of every key by depths; a second would read them
  // back as control bits.
  if (_vd_rendered) {
    ErrorPrint("env already rendered in this frame.");
    return 0;
  }
  // Stays set until _cleanup, which is what allows the next render.
  _vd_rendered = 1;
  if (_vd_camera) _vd_camera->_settingToEnvironment(_vd_matrix_top);

  for (int i = 0; i < _vd_entry_num; ++i) {
    _vdEnvEntry& e = _vd_entry_env_top[i];
    // Has to be read before the key is rewritten two lines below, where the depth overwrites these
    // bits.
    const u32 control = static_cast<u32>(e._vd_keyflag) & 0x7F00;
    ViewMatrix(e._vd_matrix[1], e._vd_matrix[0], _vd_matrix_top, control);
    e._vd_keyflag = (e._vd_keyflag & ~VD_ENTRY_KEY_DEPTH_MASK) | _vdEnvDepthKey(e._vd_matrix[1][14]);
  }
  // Ascending order: the higher key bits decide first, so depth only orders entries of the same
  // sort group and type, smaller z first.
  _vdQuickSort(_vd_entry_env_top, _vd_entry_num);

  // These remember what was set last by address. Other drawing may have changed the renderer
  // since, so the first entry has to set everything again.
  _vd_last_set_attribute = _vd_last_set_attribute_model = _vd_last_set_attribute_primitive = nullptr;
  _vd_last_set_light = nullptr;

  // Paired with _vdSystemBufferLeaveDrawOrder at the end; there is no return between the two, and
  // a new one would have to leave as well.
  _vdSystemBufferEnterDrawOrder();
  GvInvalidateVuCode(GV_BUFFER_BOTH);
  if (const sceGsDBuff* db = _vdSystemGetSceGsDBuff()) {
    // Odd frame counts take draw0, even ones draw1, so frame and Z buffer registers follow the
    // double buffer.
    const sceGsDrawEnv1& env = (_vdSystemGetFrameCount() & 1) ? db->draw0 : db->draw1;
    GvSetGsRegister(gs::FRAME_1, env.frame1.v, GV_BUFFER_BOTH);
    GvSetGsZbufRegister(env.zbuf1.v, GV_BUFFER_BOTH);
  }
  _vdSystemBufferStoreXyOffset();
  if (_vd_screen) {
    _vd_screen->_settingToEnvironment();
  } else {
    // The whole screen's scissor takes effect only through the renderer's screen update; without
    // it the register would keep the rectangle of the last screen any environment set.
    GvSetScreenScissoring(0.0f, 0.0f, VdSystemGetScreenWidth() - 1.0f, VdSystemGetScreenHeight() - 1.0f);
    GvUpdateScreen();
    GvSetGsScissor(GV_BUFFER_BOTH);
  }
  _vdTextureSystemUnloadTransient();
  if (clear_zbuf) GvClearZBuffer(GV_BUFFER_OPAQUE);

  int result = 1;
  for (int i = 0; i < _vd_entry_num; ++i) {
    _vdEnvEntry* e = &_vd_entry_env_top[i];
    if (_vdEnvEntryFunc f = e->_vd_entry_work->_vd_func) {
      // A failing entry only lowers the result; the entries after it are still drawn.
      if (!f(e, this)) result = 0;
    }
    _vdSystemBufferCheckSBOverRun();
  }
  _vdSystemBufferLeaveDrawOrder();
  return result;
}

int VdEnv::_setupAttributePrimitive(const VdAttribute* a) {
  // Blocks are compared by address, not content, which relies on used blocks being copied before a
  // change. The modes shared with models and the primitive blending are remembered separately.
  if (a != _vd_last_set_attribute) {
    _vd_last_set_attribute = a;
    a->_setupTextureMode();
    a->_setupFogMode();
    a->_setupZBufferMask();
  }
  if (a != _vd_last_set_attribute_primitive) {
    _vd_last_set_attribute_primitive = a;
    a->_setupBlendModePrimitive();
  }
  return 1;
}

int VdEnv::_setupAttributeModel(const VdAttribute* a) {
  if (a != _vd_last_set_attribute) {
    _vd_last_set_attribute = a;
    a->_setupTextureMode();
    a->_setupFogMode();
    a->_setupZBufferMask();
  }
  // Separate from the shared part, so a block already used by a primitive still gets its model
  // blending and control set.
  if (a != _vd_last_set_attribute_model) {
    _vd_last_set_attribute_model = a;
    a->_setupBlendModeModel();
    a->_setupControlModel();
  }
  return 1;
}

int VdEnv::SetTextureSurface(VdTextureSurface* surface) {
  _vd_texture_unit = surface ? surface->_vd_texunit : nullptr;
  return 1;
}

int VdEnv::SetTexture(VdTexture* texture, int num) {
  // A null texture or a number out of range selects no texture and still returns 1.
  _vd_texture_unit = texture && num >= 0 && num < texture->_vd_num_surface ? texture->_vd_tu[num] : nullptr;
  return 1;
}

// A draw that selects no texture of its own (a set that failed to load) takes the current unit,
// which may belong to a package freed since: the dying unit is dropped from every environment.
void _vdEnvForgetTextureUnit(const _vdTextureUnit* unit) {
  // Walks every environment, not just the current one, since each holds its own pointer to a unit.
  for (VdEnv* e = g_list; e != nullptr; e = e->_vd_next) {
    if (e->_vd_texture_unit == unit) e->_vd_texture_unit = nullptr;
  }
}

// No unit gives 0, the same as a failed set-up, so a drawer has just one case to handle.
int VdEnv::_setupTextureUnit(_vdTextureUnit* unit) { return unit ? unit->_setup(1) : 0; }

int VdEnv::_setupTexture(VdTexture* texture) { return texture ? texture->_setup(1) : 0; }

int VdEnv::_setupLight(const f32* camera_matrix, const VdLightPack* pack) {
  // Only the pack's address is compared: the same pack with another camera matrix is not set again
  // until Render clears the memory.
  if (pack != _vd_last_set_light) {
    _vd_last_set_light = pack;
    _VdLightSetMatrix(camera_matrix, pack);
  }
  return 1;
}

// ---- Z clear ----

namespace {

int _vdFBCtrlClearZBufferCallbackPS2(_vdEnvEntry* entry, VdEnv*) {
  const int flag = *static_cast<const int*>(entry->_vd_entry_work->_vd_data);
  GvClearZBuffer(flag ? GV_BUFFER_TRANS : GV_BUFFER_OPAQUE);
  return 1;
}

int _vdEntry2DDrawDummy(_vdEnvEntry*, VdEnv*) { return 1; }

}  // namespace

int VdEnv::ClearZBuffer(int flag) {
  // The flag is stored before the entry is taken, so a full buffer leaves no entry without data
  // behind.
  auto* data = static_cast<int*>(_getEntryWork(16));
  if (!data) return 0;
  *data = flag;
  _vdEnvEntry* e = _getEntryEx(VD_ENTRY_TYPE_ZCLEAR);
  if (!e) return 0;
  e->_vd_entry_work->_vd_func = _vdFBCtrlClearZBufferCallbackPS2;
  e->_vd_entry_work->_vd_data = data;
  return 1;
}

int _vdEntry2DAllocEntryPrim(_vdEnvEntry** entry, void** payload) {
  VdEnv* env = VdEnvGet();
  if (!env) return 0;
  _vdEnvEntry* e = env->_getEntryEx(VD_ENTRY_TYPE_DRAW);
  if (!e) return 0;
  // The entry is in the list from here on, even if the payload below cannot be allocated. The
  // dummy function makes it draw nothing until the caller puts in its own.
  e->_vd_entry_work->_vd_func = _vdEntry2DDrawDummy;
  e->_vd_entry_work->_vd_data = nullptr;
  void* p = env->_getEntryWork(sizeof(_vdPolygon2DEntryPrimitive));
  if (!p) return 0;
  *entry = e;
  *payload = p;
  return 1;
}

// ---- frame end and the global list ----

void VdEnv::_cleanup() {
  // The current block may be a copy in entry work memory. Its values are brought back into the
  // member before the pointer is reset, so settings carry over into the next frame.
  if (_vd_current_attribute != &_vd_attribute) _vd_attribute = *_vd_current_attribute;
  _vd_current_attribute = &_vd_attribute;
  _vd_used_attribute = 0;
  if (_vd_current_light != &_vd_light) _vd_light = *_vd_current_light;
  _vd_current_light = &_vd_light;
  _vd_used_light = 0;
  // Only reported: the units stay allocated and keep their pointers until they are popped or
  // Destroy frees them.
  if (_vd_attribute_stack) ErrorPrint("Attr stack was left.");
  if (_vd_light_stack) ErrorPrint("Light stack was left.");
  // The entries are not erased; their slots are simply filled again from the start. Camera, screen
  // and matrix stack keep their state.
  _vd_entry_num = 0;
  _vd_rendered = 0;
  KdMemSet(_vd_flag_volume, 0, sizeof _vd_flag_volume);
}

void _vdEnvCleanupAll() {
  for (VdEnv* e = g_list; e; e = e->_vd_next) e->_cleanup();
}

// Takes no ownership, and null is allowed: it leaves no current environment.
int VdEnvSet(VdEnv* env) {
  g_current = env;
  return 1;
}
VdEnv* VdEnvGet() { return g_current; }
VdEnv* _vdEnvGetList() { return g_list; }

// Environments left from before are detached, so their destructors touch no list.
int _vdEnvSystemInitialize() {
  g_current = nullptr;
  while (VdEnv* e = g_list) {
    g_list = e->_vd_next;
    e->_vd_prev = e->_vd_next = nullptr;
  }
  return 1;
}

int _vdEnvSystemTerminate() {
  g_current = nullptr;
  return 1;
}

int _VdEntrySystemInitialize() { return 1; }
int _VdEntrySystemTerminate() { return 1; }

// These wrappers use the current environment without a test, so VdEnvSet must have been given one
// before.
int VdEnvPushAttribute() { return VdEnvGet()->PushAttribute(); }
int VdEnvPopAttribute() { return VdEnvGet()->PopAttribute(); }
void VdEnvSetFogColor(const VdColor* c) { VdEnvGet()->SetFogColor(c); }
void VdEnvSetFogParam(f32 fnear, f32 ffar, f32 fmin, f32 fmax) { VdEnvGet()->SetFogParam(fnear, ffar, fmin, fmax); }
void VdEnvSetTextureFilterMode(int f) { VdEnvGet()->SetTextureFilterMode(f); }
void VdIgnoreCameraTranslateSet() { VdEnvGet()->SetIgnoreCameraTranslate(); }
void VdPrimitiveSetSize(f32 s) { VdEnvGet()->SetPrimitiveSize(s); }
void VdPrimitiveSetColor(VdColor c) { VdEnvGet()->SetPrimitiveColor(c); }
int VdPrimitiveSetTexture(VdTextureSurface* surface) { return VdEnvGet()->SetTextureSurface(surface); }
