// The render environment: a deferred-draw list. Drawing calls record entries (sort key, payload
// in the frame's draw work, draw function, local matrix) into the current environment; Render
// derives each entry's view matrix and depth, sorts by key and calls the draw functions in order.
// Attribute blocks and light packs are shared between entries copy-on-write.
#pragma once
#include "kaldo/kd_base.h"
#include "kaldo/kd_heap.h"
#include "veldra/vd_attribute.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_light.h"

class VdEnv;
class VdTexture;
class VdTextureSurface;
class _vdTextureUnit;
struct _vdEnvEntry;

using _vdEnvEntryFunc = int (*)(_vdEnvEntry* entry, VdEnv* env);

struct _vdEnvEntryWork {
  void* _vd_data;
  _vdEnvEntryFunc _vd_func;
  u32 _vd_pad[2];
};

struct _vdEnvEntry {
  u64 _vd_keyflag;
  _vdEnvEntryWork* _vd_entry_work;
  f32 (*_vd_matrix)[16];  // [0] local matrix at recording, [1] view matrix of the render
};

// Sort key fields.
inline constexpr u64 VD_ENTRY_KEY_TOP = u64{7} << 60;
inline constexpr int VD_ENTRY_KEY_GROUP_SHIFT = 52;
inline constexpr int VD_ENTRY_KEY_TYPE_SHIFT = 48;
inline constexpr u64 VD_ENTRY_KEY_DEPTH_MASK = 0xFFFFFFFFFFFFull;

// Entry types.
enum : unsigned {
  VD_ENTRY_TYPE_ZCLEAR = 0,
  VD_ENTRY_TYPE_DRAW = 2,
  VD_ENTRY_TYPE_VOLUME = 6,
  VD_ENTRY_TYPE_VOLUME_EFFECTOR = 10,
};

// A stack of pointers as a chain of fixed units.
inline constexpr int VD_ENV_STACK_UNIT_SLOTS = 30;
struct _vdEnvStackUnit {
  _vdEnvStackUnit* next;
  int sp;
  void* ptr[VD_ENV_STACK_UNIT_SLOTS];
};

class VdEnv : public KdBase {
 public:
  VdEnv();
  VdEnv(KdHeap* heap, int num_entry);
  ~VdEnv();
  VdEnv(const VdEnv&) = delete;
  VdEnv& operator=(const VdEnv&) = delete;

  int Create(KdHeap* heap, int num_entry);
  int Destroy();

  void SetCamera(VdCamera* camera) { _vd_camera = camera; }
  void SetScreen(VdScreen* screen) { _vd_screen = screen; }
  VdCamera* GetCamera() const { return _vd_camera; }
  VdScreen* GetScreen() const { return _vd_screen; }
  // Where the environment's own memory comes from (null: the system allocator).
  KdHeap* GetHeap() const { return _vd_heap; }

  f32* PushMatrix();
  f32* PopMatrix();
  f32* GetCurrentMatrix() const;
  void SetCurrentMatrix(const f32* m);
  VdMatrixStack* GetMatrixStack() const { return _vd_matrix_stack; }

  // Recording.
  _vdEnvEntry* _getEntryEx(unsigned sysgroup);
  _vdEnvEntry* _getEntryVolume();
  _vdEnvEntry* _getEntryVolumeEffector();
  void* _getEntryWork(unsigned size);
  int CheckUseVolumePS2() const;
  // Shadow-volume use of a sort group: 0 off, 1 shadow volumes, 2 volumes and effectors.
  void SetUseVolumePS2(unsigned group, u8 flag) { _vd_flag_volume[group & 0xFF] = flag; }
  int ClearZBuffer(int flag);
  int GetEntryNum() const { return _vd_entry_num; }
  int GetEntrySize() const { return _vd_entry_size; }
  _vdEnvEntry* GetEntry(int i) const { return _vd_entry_env_top + i; }
  // Marks the block in effect as referred to by a recorded entry.
  VdAttribute* _useAttribute() { _vd_used_attribute = 1; return _vd_current_attribute; }
  VdLightPack* _useLight() { _vd_used_light = 1; return _vd_current_light; }

  // Copy-on-write of the block in effect before a change.
  void _stackAttribute();
  void _stackLight();
  int PushAttribute();
  int PopAttribute();

  int Render(int clear_zbuf);
  int _setupAttributeModel(const VdAttribute* a);
  int _setupAttributePrimitive(const VdAttribute* a);
  int _setupLight(const f32* camera_matrix, const VdLightPack* pack);
  // Texture set and unit current for the primitives recorded next.
  int SetTexture(VdTexture* texture) { _vd_texture = texture; return 1; }
  int SetTextureSurface(VdTextureSurface* surface);
  int SetTexture(VdTexture* texture, int num);
  VdTexture* GetTexture() const { return _vd_texture; }
  _vdTextureUnit* GetTextureUnit() const { return _vd_texture_unit; }
  // Makes a unit or a texture set resident and current for drawing.
  static int _setupTextureUnit(_vdTextureUnit* unit);
  static int _setupTexture(VdTexture* texture);
  const f32* GetMatrixTop() const { return _vd_matrix_top; }

  // Attribute setters (copy-on-write first).
  void SetBlendMode(int mode) { _stackAttribute(); _vd_current_attribute->_setBlendMode(mode); }
  void SetTextureFilterMode(int f) { _stackAttribute(); _vd_current_attribute->_setTextureFilterMode(f); }
  void SetTextureClampMode(int c, u64 clamp) { _stackAttribute(); _vd_current_attribute->_setTextureClampMode(c, clamp); }
  void SetSortGroup(unsigned g) { _stackAttribute(); _vd_current_attribute->_setSortGroup(g); }
  void EnableFog() { SetControl(0xFFFFFFFF, VD_CONTROL_FOG); }
  void DisableFog() { SetControl(~VD_CONTROL_FOG, 0); }
  void SetFogColor(const VdColor* c) { _stackAttribute(); _vd_current_attribute->_setFogColor(c); }
  void SetFogParam(f32 fnear, f32 ffar, f32 fmin, f32 fmax) {
    _stackAttribute();
    _vd_current_attribute->_setFogParam(fnear, ffar, fmin, fmax);
  }
  void SetModelMaterial(const VdColorReal* c) { _stackAttribute(); _vd_current_attribute->_setModelMaterial(c); }
  void SetControl(unsigned mask, unsigned bits) { _stackAttribute(); _vd_current_attribute->_setControl(mask, bits); }
  void SetIgnoreCamera() { _stackAttribute(); _vd_current_attribute->_setIgnoreCamera(1); }
  void SetIgnoreCameraRotate() { _stackAttribute(); _vd_current_attribute->_setIgnoreCameraRotate(1); }
  void SetIgnoreCameraTranslate() { _stackAttribute(); _vd_current_attribute->_setIgnoreCameraTranslate(1); }
  void SetPrimitiveColor(VdColor c) { _stackAttribute(); _vd_current_attribute->_setPrimitiveColor(c); }
  void SetPrimitiveColorARGB(u8 a, u8 r, u8 g, u8 b) { SetPrimitiveColor(VdColor{a, r, g, b}); }
  void SetPrimitiveSize(f32 s) { _stackAttribute(); _vd_current_attribute->_setPrimitiveSize(s); }
  void SetPunchthroughThreshold(f32 t) { _stackAttribute(); _vd_current_attribute->_setPunchthroughThreshold(t); }
  void SetZBufferMask(int opaque, int trans) { _stackAttribute(); _vd_current_attribute->_setZBufferMask(opaque, trans); }
  void SetCustomBlend(VdCustomBlendFunc f, int param) { _stackAttribute(); _vd_current_attribute->_setCustomBlend(f, param); }
  s8 GetBlendMode() const { return _vd_current_attribute->_vd_blendmode; }
  u32 GetControl() const { return _vd_current_attribute->_vd_control; }
  f32 GetPrimitiveSize() const { return _vd_current_attribute->_vd_prim_size; }
  const VdAttribute* GetAttribute() const { return _vd_current_attribute; }

  // Lights.
  void SetLightAmbient(VdLight* light) { _stackLight(); _vd_current_light->ambient = light; }
  int SetLight(VdLight* light, int slot);
  VdLight* GetLightAmbient() const { return _vd_current_light->ambient; }
  VdLight* GetLight(int slot) const { return _vd_current_light->light[slot]; }
  const VdLightPack* GetLightPack() const { return _vd_current_light; }

  // The global list, newest first.
  VdEnv* GetNext() const { return _vd_next; }

 private:
  friend void _vdEnvCleanupAll();
  friend void _vdEnvForgetTextureUnit(const _vdTextureUnit* unit);
  friend int _vdEnvSystemInitialize();
  void _resetParameter();
  void _cleanup();
  int _stackPush(_vdEnvStackUnit** stack, void* p);
  void* _stackPop(_vdEnvStackUnit** stack);
  static void _stackFree(_vdEnvStackUnit** stack, KdHeap* heap);
  void _freeBlock(void* p);

  VdEnv* _vd_prev;
  VdEnv* _vd_next;
  KdHeap* _vd_heap;
  VdTexture* _vd_texture;
  _vdTextureUnit* _vd_texture_unit;
  VdCamera* _vd_camera;
  VdScreen* _vd_screen;
  alignas(16) f32 _vd_matrix_top[16];
  alignas(16) f32 _vd_matrix_posture[16];  // part of the layout; unused
  VdAttribute _vd_attribute;
  VdAttribute* _vd_current_attribute;
  int _vd_used_attribute;
  const VdAttribute* _vd_last_set_attribute;
  const VdAttribute* _vd_last_set_attribute_model;
  const VdAttribute* _vd_last_set_attribute_primitive;
  VdLightPack _vd_light;
  VdLightPack* _vd_current_light;
  int _vd_used_light;
  const VdLightPack* _vd_last_set_light;
  VdMatrixStack* _vd_matrix_stack;
  _vdEnvStackUnit* _vd_attribute_stack;
  _vdEnvStackUnit* _vd_light_stack;
  void* _vd_entry_buf;
  int _vd_entry_size;
  _vdEnvEntry* _vd_entry_env_top;
  _vdEnvEntryWork* _vd_entry_work_top;
  f32 (*_vd_entry_matrix_top)[2][16];
  int _vd_entry_num;
  int _vd_rendered;  // set by Render until the frame end: the keys now hold depths
  u8 _vd_flag_volume[256];
};

int VdEnvSet(VdEnv* env);
VdEnv* VdEnvGet();
VdEnv* _vdEnvGetList();
int VdEnvPushAttribute();
int VdEnvPopAttribute();
void VdEnvSetFogColor(const VdColor* c);
void VdEnvSetFogParam(f32 fnear, f32 ffar, f32 fmin, f32 fmax);
void VdEnvSetTextureFilterMode(int f);
void VdIgnoreCameraTranslateSet();
void VdPrimitiveSetSize(f32 s);
void VdPrimitiveSetColor(VdColor c);
int VdPrimitiveSetTexture(VdTextureSurface* surface);
// Called by a texture unit as it dies: no environment keeps it as its current unit.
void _vdEnvForgetTextureUnit(const _vdTextureUnit* unit);

// The depth key of an entry at view z, and the sort of entries by ascending key.
u64 _vdEnvDepthKey(f32 z);
void _vdQuickSort(_vdEnvEntry* entries, int n);

int _vdEnvSystemInitialize();
int _vdEnvSystemTerminate();
void _vdEnvCleanupAll();
int _VdEntrySystemInitialize();
int _VdEntrySystemTerminate();
// A type-2 entry with a do-nothing draw function and a 2D payload from the draw work.
int _vdEntry2DAllocEntryPrim(_vdEnvEntry** entry, void** payload);
