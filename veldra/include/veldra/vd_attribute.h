// Colours, the attribute block of render state every recorded entry carries, and the matrix
// stack with the matrix interface over the current environment.
#pragma once
#include "kaldo/kd_base.h"
#include "kaldo/kd_heap.h"
#include "kaldo/kd_math.h"
#include "quova/qvChunk.h"

// Keeps drawing state in a block of plain values and declares the transforms that go with it. The
// inline setters of the attribute block only store, packing or narrowing what they are given,
// while its const setup methods work from the stored fields without changing them. Colours come in
// a byte form and a float form, each able to load itself from the other, which is why this type is
// declared ahead of its definition. The matrix functions take no stack argument: they work on
// shared state, so the order of calls matters.
struct VdColorReal;

// Four bytes a, r, g, b in this memory order.
struct VdColor {
  u8 a, r, g, b;

  // The packed word: A in the top byte, then R, G, B.
  u32 GetARGB() const;
  // The word and the memory order differ on a little-endian machine: 0x80FF4020 gives a = 0x80, r
  // = 0xFF, g = 0x40, b = 0x20, while loading those four bytes as one word would read 0x2040FF80.
  // Convert through these methods rather than by a cast.
  void SetARGB(u32 argb);
  void SetARGB(u8 a_, u8 r_, u8 g_, u8 b_) { a = a_; r = r_; g = g_; b = b_; }
  void SetColorReal(const VdColorReal* c);
};
static_assert(sizeof(VdColor) == 4);

struct VdColorReal {
  f32 a, r, g, b;

  void SetARGB(f32 a_, f32 r_, f32 g_, f32 b_) { a = a_; r = r_; g = g_; b = b_; }
  void SetColor(const VdColor* c);
};
static_assert(sizeof(VdColorReal) == 16);

enum VdObject3DDrawType : u8 {
  VD3D_OBJECT3D_DRAW_TYPE_SIMPLE = 0,
  VD3D_OBJECT3D_DRAW_TYPE_EASY = 1,
  VD3D_OBJECT3D_DRAW_TYPE_WIRE = 2,
  VD3D_OBJECT3D_DRAW_TYPE_TOON = 3,
  VD3D_OBJECT3D_DRAW_TYPE_FORCE_SIMPLE = 4,
  VD3D_OBJECT3D_DRAW_TYPE_FORCE_EASY = 5,
  VD3D_OBJECT3D_DRAW_TYPE_FORCE_SIMPLE_MULTI = 6,
  VD3D_OBJECT3D_DRAW_TYPE_FORCE_EASY_MULTI = 7,
};
enum VdObject3DWireMode : u8 {
  VD3D_OBJECT3D_DRAW_WIRE_MODE_SIMPLE = 0,
  VD3D_OBJECT3D_DRAW_WIRE_MODE_REAL = 1,
};

// Control word bits.
enum : u32 {
  VD_CONTROL_DIFFUSE_REPLACE = 0x1,
  VD_CONTROL_DIFFUSE_OFFSET = 0x2,
  VD_CONTROL_FORCE_BLEND_PARAM = 0x4,
  VD_CONTROL_BLEND_1 = 0x8,
  VD_CONTROL_LIGHT = 0x10,
  VD_CONTROL_AMBIENT_REPLACE = 0x20,
  VD_CONTROL_FOG = 0x40,
  VD_CONTROL_IGNORE_CAMERA_TRANSLATE = 0x100,
  VD_CONTROL_IGNORE_CAMERA_ROTATE = 0x200,
  VD_CONTROL_KEEP_VIEW = 0x400,
  // A bit of its own, not the union of the translate and rotate bits (0x100 | 0x200 = 0x300).
  VD_CONTROL_IGNORE_CAMERA = 0x800,
  VD_CONTROL_FIX_AXIS_X = 0x1000,
  VD_CONTROL_FIX_AXIS_Y = 0x2000,
  VD_CONTROL_FIX_AXIS_Z = 0x4000,
  VD_CONTROL_NO_MODEL_CLIP = 0x10000,
  VD_CONTROL_CULLING = 0x1000000,
  VD_CONTROL_BLEND_2 = 0x2000000,
  VD_CONTROL_MIPMAP = 0x4000000,
};

using VdCustomBlendFunc = void (*)(int);

class VdAttribute {
 public:
  VdAttribute();

  // As the setters below use it, mask holds the bits to keep and bits those to switch on: all ones
  // with 0x800 adds a flag, ~0x800 with 0 removes it.
  void _setControl(u32 mask, u32 bits);
  // The literals in these three setters must match the VD_CONTROL_IGNORE_CAMERA values above. Each
  // switches its own bit, so turning this one off leaves a rotate or translate flag set.
  void _setIgnoreCamera(int on) { on ? _setControl(0xFFFFFFFF, 0x800) : _setControl(~0x800u, 0); }
  void _setIgnoreCameraRotate(int on) { on ? _setControl(0xFFFFFFFF, 0x200) : _setControl(~0x200u, 0); }
  void _setIgnoreCameraTranslate(int on) { on ? _setControl(0xFFFFFFFF, 0x100) : _setControl(~0x100u, 0); }
  void _setBlendMode(int mode) { _vd_blendmode = static_cast<s8>(mode); }
  // The filter takes bits 0-1 and the clamp mode bits 2-4 of one byte. Filter 1 with clamp mode 5
  // gives 1 | 5 << 2 = 0x15, and either setter leaves the other's bits alone.
  void _setTextureFilterMode(int f) { _vd_texturemode = static_cast<u8>((_vd_texturemode & ~3u) | (f & 3)); }
  void _setTextureClampMode(int c, u64 clamp) {
    _vd_texturemode = static_cast<u8>((_vd_texturemode & ~0x1Cu) | ((c & 7) << 2));
    _vd_texture_gs_clamp = clamp;
  }
  // Only the low byte is kept, so group 256 becomes 0.
  void _setSortGroup(unsigned g) { _vd_sort_group = static_cast<u8>(g & 0xFF); }
  void _setFogColor(const VdColor* c) { _vd_fog_color = *c; }
  // Near comes before far here, but the fields are declared far first.
  void _setFogParam(f32 fnear, f32 ffar, f32 fmin, f32 fmax) {
    _vd_fog_near = fnear;
    _vd_fog_far = ffar;
    _vd_fog_min = fmin;
    _vd_fog_max = fmax;
  }
  void _setModelMaterial(const VdColorReal* c) { _vd_modelargb = {c->a, c->r, c->g, c->b}; }
  void _setPrimitiveColor(VdColor c) { _vd_prim_color = c; }
  void _setPrimitiveSize(f32 s) { _vd_prim_size = s; }
  void _setPunchthroughThreshold(f32 t) { _vd_punchthrough_threshold = t; }
  void _setZBufferMask(int opaque, int trans) {
    _vd_zbuffer_mask[0] = opaque != 0;
    _vd_zbuffer_mask[1] = trans != 0;
  }
  void _setCustomBlend(VdCustomBlendFunc f, int param) {
    _vd_custom_blend_func = f;
    _vd_custom_blend_param = param;
  }

  void _setupTextureMode() const;
  void _setupFogMode() const;
  void _setupZBufferMask() const;
  void _setupBlendModePrimitive() const;
  void _setupBlendModeModel() const;
  void _setupControlModel() const;

  QVS_ARGB _vd_modelargb;
  u64 _vd_texture_gs_clamp;
  u32 _vd_control3d;
  u32 _vd_modelattr;
  u32 _vd_control;
  VdCustomBlendFunc _vd_custom_blend_func;
  int _vd_custom_blend_param;
  f32 _vd_prim_size;
  VdColor _vd_prim_color;
  f32 _vd_fog_far;
  f32 _vd_fog_near;
  f32 _vd_fog_min;
  f32 _vd_fog_max;
  VdColor _vd_fog_color;
  f32 _vd_punchthrough_threshold;
  VdObject3DDrawType _vd_object3d_draw_type_default;
  VdObject3DWireMode _vd_object3d_draw_mode_wire;
  u16 _vd_mipmap_lk_ps2;
  u8 _vd_zbuffer_mask[2];
  s8 _vd_blendmode;
  u8 _vd_texturemode;
  u8 _vd_sort_group;
};

class VdMatrixStack : public KdBase {
 public:
  VdMatrixStack(int max, KdHeap* heap);
  ~VdMatrixStack();
  // A memberwise copy would point at the same matrices as the original, so copying is ruled out.
  VdMatrixStack(const VdMatrixStack&) = delete;
  VdMatrixStack& operator=(const VdMatrixStack&) = delete;

  f32* Push();
  f32* Pop();
  // The pointer is writable even from a const stack: writing through it changes the matrix in
  // place.
  f32* GetCurrent() const { return _vd_current; }
  int GetDepth() const { return _vd_stack_current; }
  int GetMax() const { return _vd_stack_max; }

 private:
  KdHeap* _vd_using_heap;
  f32* _vd_stack_top;  // _vd_stack_max matrices of 16 floats
  f32* _vd_current;
  int _vd_stack_max;
  int _vd_stack_current;
};

// At 16 floats a matrix, 64 levels take 64 x 16 x 4 = 4096 bytes.
inline constexpr int VD_MATRIX_STACK_SIZE = 64;

// Matrices of the current environment's stack.
f32* VdMatrixPush();
f32* VdMatrixPop();
void VdMatrixUnit();
f32* VdMatrixGetCurrent();
void VdMatrixSet(const f32* m);
void VdMatrixCalcPoint(KdPoint* pd, const KdPoint* ps);
void VdMatrixCalcPoints(KdPoint* pd, int num, const KdPoint* ps);
void VdMatrixTranslate(const KdVector* v);
void VdMatrixTranslate(const KdPoint* p);
void VdMatrixTranslateZ(f32 tz);
void VdMatrixRotate(const KdRotation* r);
void VdMatrixRotateX(int a);
void VdMatrixRotateY(int a);
void VdMatrixRotateZ(int a);
void VdMatrixScale(const KdScale* s);
void VdMatrixMul(const f32* m);
void VdMatrixFixCameraAxisX(f32* dst, const f32* target);
void VdMatrixFixCameraAxisY(f32* dst, const f32* target);
void VdMatrixFixCameraAxisZ(f32* dst, const f32* target);
