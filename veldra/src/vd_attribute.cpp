// Colours, the attribute block and its application to the graphics library and the renderer
// (texture-mode, blend-mode and control tables), the matrix stack and the matrix functions over
// the current environment, and the turns of a view matrix that face one of its axes to the camera.
#include "veldra/vd_attribute.h"

#include "gravenor/gv_prim.h"
#include "gravenor/gv_system.h"
#include "kaldo/kd_matrix.h"
#include "quova/qvContext.h"
#include "quova/xpsContext.h"
#include "veldra/vd_env.h"
#include "veldra/vd_system.h"

// The result depends on the order of the byte members, because the object's first four bytes are
// copied as one word and then passed through KdMemUnifyValue32. SetARGB does the same two steps in
// the opposite order, so change both together.
u32 VdColor::GetARGB() const {
  u32 w;
  KdMemCopy(&w, this, 4);
  return KdMemUnifyValue32(w);
}

void VdColor::SetARGB(u32 argb) {
  const u32 w = KdMemUnifyValue32(argb);
  KdMemCopy(this, &w, 4);
}

// Scales by 255 and truncates instead of rounding: 1.0 gives 255 and 0.5 gives 127. Nothing is
// clamped, so the components must lie between 0 and 1.
void VdColor::SetColorReal(const VdColorReal* c) {
  a = static_cast<u8>(static_cast<s32>(c->a * 255.0f));
  r = static_cast<u8>(static_cast<s32>(c->r * 255.0f));
  g = static_cast<u8>(static_cast<s32>(c->g * 255.0f));
  b = static_cast<u8>(static_cast<s32>(c->b * 255.0f));
}

void VdColorReal::SetColor(const VdColor* c) {
  a = c->a / 255.0f;
  r = c->r / 255.0f;
  g = c->g / 255.0f;
  b = c->b / 255.0f;
}

// The model material starts opaque white, so a model drawn before any material is set keeps its
// own colours under the material modes.
VdAttribute::VdAttribute()
    : _vd_modelargb{1.0f, 1.0f, 1.0f, 1.0f},
      _vd_texture_gs_clamp(0),
      _vd_control3d(0),
      _vd_modelattr(0),
      _vd_control(0),
      _vd_custom_blend_func(nullptr),
      _vd_custom_blend_param(0),
      _vd_prim_size(0.5f),
      _vd_prim_color{255, 255, 255, 255},
      _vd_fog_far(-65536.0f),
      _vd_fog_near(-1.0f),
      _vd_fog_min(0.0f),
      _vd_fog_max(0.0f),
      _vd_fog_color{255, 255, 255, 255},
      _vd_punchthrough_threshold(0.5f),
      _vd_object3d_draw_type_default(VD3D_OBJECT3D_DRAW_TYPE_SIMPLE),
      _vd_object3d_draw_mode_wire(VD3D_OBJECT3D_DRAW_WIRE_MODE_SIMPLE),
      _vd_mipmap_lk_ps2(0xF70),
      _vd_zbuffer_mask{0, 1},
      _vd_blendmode(3),
      _vd_texturemode(0),
      _vd_sort_group(127) {}

namespace {

// Control bit -> 3D control flags and model-attribute mask of the graphics library.
struct ControlRow {
  u32 bit, control3d, modelattr;
};
// The last three rows share the 3D flag 0x800 and differ in the model attribute. Rows are ORed
// together, so control bits 0x8 and 0x10 combined give 0x800 and the attribute mask 0x900.
constexpr ControlRow kControlRows[] = {
    {0x1, 0x10, 0},       {0x2, 0x20, 0},        {0x4, 0x8000, 0},
    {0x8, 0x800, 0x800},  {0x10, 0x800, 0x100},  {0x20, 0x800, 0x400},
};

// The filter, clamp and flip tables for qv hold the index shifted left by 13, 15 and 17, so the
// three settings occupy separate bit pairs.
constexpr int kFilterQv[4] = {0, 0x2000, 0x4000, 0x6000};
constexpr int kClampQv[4] = {0, 0x8000, 0x10000, 0x18000};
// GS register order: S wrap mode in bits 0-1, T in bits 2-3. The index has T as its low bit, so
// entries 1 and 2 look swapped.
constexpr u64 kClampGs[4] = {0, 4, 1, 5};  // repeat; clamp T; clamp S; clamp both
constexpr int kFlipQv[4] = {0, 0x20000, 0x40000, 0x60000};

// Blend modes 1..7: primitive source and destination factors, chunk blend attribute.
struct BlendRow {
  int src, dst;
  u32 cnk;
};
// Indexed directly by blend mode; row 0 is a filler because BlendOf returns before using it. The
// chunk value repeats the two factors: XK_SRCALPHA as source contributes 0x2000 in modes 3 and 4,
// and XK_ONE as destination contributes 0x100 in modes 1 and 4. Keep both forms of a row in step.
constexpr BlendRow kBlendRows[8] = {
    {0, 0, 0},
    {XK_ZERO, XK_ONE, 0x0100},
    {XK_ONE, XK_ZERO, 0x0800},
    {XK_SRCALPHA, XK_INVSRCALPHA, 0x2500},
    {XK_SRCALPHA, XK_ONE, 0x2100},
    {XK_ZERO, XK_INVSRCCOLOR, 0x0300},
    {XK_ZERO, XK_SRCCOLOR, 0x0200},
    {XK_INVDESTCOLOR, XK_ZERO, 0x1800},
};

// Mode 0 calls the custom function; modes past the table apply nothing. Returns the row of a
// table mode, else null.
const BlendRow* BlendOf(const VdAttribute& a) {
  // The custom function runs on each call, so the primitive setup and the model setup each invoke
  // it once. The null result then stops the caller from overwriting whatever state the function
  // set.
  if (a._vd_blendmode == 0) {
    if (a._vd_custom_blend_func) a._vd_custom_blend_func(a._vd_custom_blend_param);
    return nullptr;
  }
  if (a._vd_blendmode < 0 || a._vd_blendmode > 7) return nullptr;
  return &kBlendRows[a._vd_blendmode];
}

GvColor Rgba(const QVS_ARGB& c) { return GvColor{c.r, c.g, c.b, c.a}; }

}  // namespace

// The mask names the old bits to keep, and bits are then added. With old control 0x3, mask ~0x1
// and bits 0x4 the result is 0x6, which gives the 3D flags 0x8020 before the clip flag. Both
// derived words are rebuilt from zero, so a cleared control bit also drops its flags. The
// libraries see the change when _setupControlModel runs.
void VdAttribute::_setControl(u32 mask, u32 bits) {
  _vd_control = bits | (_vd_control & mask);
  _vd_control3d = 0;
  _vd_modelattr = 0;
  for (const ControlRow& row : kControlRows) {
    if (_vd_control & row.bit) {
      _vd_control3d |= row.control3d;
      _vd_modelattr |= row.modelattr;
    }
  }
  // Inverted sense: the 0x100 flag is present unless the control bit is set.
  if (!(_vd_control & VD_CONTROL_NO_MODEL_CLIP)) _vd_control3d |= 0x100;
}

// Unpacks the texture mode: bits 0-1 filter, bits 2-4 clamp, bits 5-6 flip. For example 0x45 gives
// filter 1, clamp 1 and flip 2, so qv receives 0x2000, 0x8000 and 0x40000. Each setting goes to
// both back ends, except the flip, which is sent to qv alone.
void VdAttribute::_setupTextureMode() const {
  const unsigned f = _vd_texturemode & 3;
  const unsigned c = (_vd_texturemode >> 2) & 7;
  const unsigned flip = (_vd_texturemode >> 5) & 3;
  qvTextureFilterMode(kFilterQv[f]);
  GvpSetSamplingMode(f);
  if (c < 4) {
    qvTextureClampMode(kClampQv[c]);
    GvpSetClampMode(kClampGs[c]);
  } else {
    // Clamp values 4-7 use the raw GS clamp word instead of the tables. It holds two 2-bit wrap
    // modes followed by four 10-bit fields, 44 bits in all, hence the u64. One library takes the
    // fields separately, the other the whole word.
    const u64 v = _vd_texture_gs_clamp;
    qvSetClampParamPS2(static_cast<int>(v & 3), static_cast<int>((v >> 2) & 3), static_cast<int>((v >> 4) & 0x3FF),
                       static_cast<int>((v >> 14) & 0x3FF), static_cast<int>((v >> 24) & 0x3FF),
                       static_cast<int>((v >> 34) & 0x3FF));
    GvpSetClampMode(v);
  }
  qvTextureFlipMode(kFlipQv[flip]);
  // BLEND_1 wins when both bits are set. The final branch switches the control off explicitly, so
  // a setting from an earlier attribute block does not linger.
  if (_vd_control & VD_CONTROL_BLEND_1) {
    GvControlBlending(1, 1);
  } else if (_vd_control & VD_CONTROL_BLEND_2) {
    GvControlBlending(1, 2);
  } else {
    GvControlBlending(0, 0);
  }
  GvSetAlphaThreshold(_vd_punchthrough_threshold);
  // L sits in bits 12-13 and K in bits 0-11. The constructor's 0xF70 therefore means L 0 and K
  // 0xF70; K is passed on without sign extension.
  const unsigned l = (_vd_mipmap_lk_ps2 >> 12) & 3;
  const unsigned k = _vd_mipmap_lk_ps2 & 0xFFF;
  qvSetMipmapParamPS2(static_cast<int>(l), static_cast<int>(k));
  GvControlMipmap((_vd_control & VD_CONTROL_MIPMAP) ? 1 : 0, l, k);
}

void VdAttribute::_setupFogMode() const {
  if (_vd_control & VD_CONTROL_FOG) {
    _vdSystemGetContext()->enable_fog = 1;
    qvFogEnable();
    qvSetFogColor(_vd_fog_color.GetARGB());
    // This call wants the limits inverted, on a 0-255 scale and with the maximum first: a fog
    // maximum of 0.25 becomes 191.25 and a minimum of 0 becomes 255. GvSetFogParam below takes the
    // same fields unconverted, minimum first.
    qvSetVertexFogParam(_vd_fog_near, _vd_fog_far, 255.0f * (1.0f - _vd_fog_max), 255.0f * (1.0f - _vd_fog_min));
    GvSetFogEnable();
    GvSetFogColorRGB(_vd_fog_color.r, _vd_fog_color.g, _vd_fog_color.b);
    GvSetFogParam(_vd_fog_near, _vd_fog_far, _vd_fog_min, _vd_fog_max);
  } else {
    _vdSystemGetContext()->enable_fog = 0;
    qvFogDisable();
    GvSetFogDisable();
  }
}

void VdAttribute::_setupZBufferMask() const {
  GvSetZBufferMask(_vd_zbuffer_mask[0], _vd_zbuffer_mask[1]);
  GvSetGsZbuf(GV_BUFFER_BOTH);
}

// Gv receives the mode number rather than the factors, so its numbering has to agree with
// kBlendRows. Without a row, neither library is touched here.
void VdAttribute::_setupBlendModePrimitive() const {
  const BlendRow* row = BlendOf(*this);
  if (!row) return;
  qvColorBlendingMode(0, row->src);
  qvColorBlendingMode(1, row->dst);
  GvpSetBlendingParameter(static_cast<unsigned>(_vd_blendmode));
}

// Uses the same row as the primitive setup, but through the chunk attribute. The force bit is
// passed to Gv only.
void VdAttribute::_setupBlendModeModel() const {
  const BlendRow* row = BlendOf(*this);
  if (!row) return;
  qvSetCnkBlendMode(row->cnk);
  GvControlBlendingParameter((_vd_control & VD_CONTROL_FORCE_BLEND_PARAM) ? 1 : 0, static_cast<unsigned>(_vd_blendmode));
}

void VdAttribute::_setupControlModel() const {
  qvControl3D(_vd_control3d);
  qvSetConstantAttr(0xFFFFFFFF, _vd_modelattr);
  qvSetConstantMaterial(&_vd_modelargb);
  const GvColor material = Rgba(_vd_modelargb);
  // Each material option has a branch that clears its flag, so applying a block replaces the
  // options of the previous one. Replacement and offset are independent and use the same model
  // colour when both are on.
  if (_vd_control & VD_CONTROL_DIFFUSE_REPLACE) {
    GvControlMaterial(0xFFFFFFFF, 0x100);
    GvSetDiffuseReplacement(&material);
  } else {
    GvControlMaterial(~0x100u, 0);
  }
  if (_vd_control & VD_CONTROL_DIFFUSE_OFFSET) {
    GvControlMaterial(0xFFFFFFFF, 0x400);
    GvSetDiffuseOffset(&material);
  } else {
    GvControlMaterial(~0x400u, 0);
  }
  GvControlLight((_vd_control & VD_CONTROL_LIGHT) ? 1 : 0, 1);
  if (_vd_control & VD_CONTROL_AMBIENT_REPLACE) {
    static const GvColor kBlack = {0.0f, 0.0f, 0.0f, 1.0f};
    GvControlMaterial(0xFFFFFFFF, 1);
    GvSetAmbientReplacement(&kBlack);
  } else {
    GvControlMaterial(~1u, 0);
  }
  GvControlCulling((_vd_control & VD_CONTROL_CULLING) ? 1 : 0, 0);
}

// ---- matrix stack ----

VdMatrixStack::VdMatrixStack(int max, KdHeap* heap)
    : _vd_using_heap(nullptr), _vd_stack_top(nullptr), _vd_current(nullptr), _vd_stack_max(0), _vd_stack_current(0) {
  SetTag('VMST');
  // One entry is 16 floats, or 64 bytes; a negative maximum counts as zero.
  const u32 size = static_cast<u32>(max > 0 ? max : 0) * 64;
  void* p = nullptr;
  if (size) p = heap ? heap->Alloc(size, 0) : KdHeapAlign(size, 64, 0);
  // With no memory the maximum stays 0 and the pointers null. Push and Pop then report an error
  // and return null before touching a matrix.
  if (!p) return;
  _vd_using_heap = heap;
  _vd_stack_top = static_cast<f32*>(p);
  _vd_stack_max = max;
  _vd_current = _vd_stack_top;
  KdMatrixUnit(_vd_current);
}

VdMatrixStack::~VdMatrixStack() {
  if (_vd_stack_top) {
    // A null heap means the block came from KdHeapAlign, so this choice must mirror the one in the
    // constructor.
    if (_vd_using_heap) {
      _vd_using_heap->Free(_vd_stack_top, 0);
    } else {
      KdHeapFree(_vd_stack_top, 0);
    }
  }
}

// The new top starts as a copy of the current matrix, so later transforms build on it. The bottom
// entry takes one slot: a maximum of 4 allows three pushes. A failed push changes nothing, so it
// must not be paired with a Pop, which would remove an outer level.
f32* VdMatrixStack::Push() {
  if (_vd_stack_current >= _vd_stack_max - 1) {
    KdErrorPrint("matrix stack overflow.");
    return nullptr;
  }
  f32* next = _vd_current + 16;
  KdMatrixCopy(next, _vd_current);
  _vd_current = next;
  ++_vd_stack_current;
  return _vd_current;
}

f32* VdMatrixStack::Pop() {
  if (_vd_stack_current <= 0) {
    KdErrorPrint("matrix stack underflow.");
    return nullptr;
  }
  _vd_current -= 16;
  --_vd_stack_current;
  return _vd_current;
}

// ---- matrix functions over the current environment ----

namespace {
// Looks up the environment on every call and uses it unchecked, so one must be current before any
// of these functions is called.
f32* M() { return VdEnvGet()->GetCurrentMatrix(); }
}  // namespace

f32* VdMatrixPush() { return VdEnvGet()->PushMatrix(); }
f32* VdMatrixPop() { return VdEnvGet()->PopMatrix(); }
void VdMatrixUnit() { KdMatrixUnit(M()); }
f32* VdMatrixGetCurrent() { return M(); }
void VdMatrixSet(const f32* m) { KdMatrixCopy(M(), m); }
void VdMatrixCalcPoint(KdPoint* pd, const KdPoint* ps) { KdMatrixCalcPoint(pd, M(), ps); }
void VdMatrixCalcPoints(KdPoint* pd, int num, const KdPoint* ps) { KdMatrixCalcPoints(pd, M(), num, ps); }
void VdMatrixTranslate(const KdVector* v) { KdMatrixTranslate(M(), v, nullptr); }
void VdMatrixTranslate(const KdPoint* p) { KdMatrixTranslate(M(), p, nullptr); }
void VdMatrixTranslateZ(f32 tz) { KdMatrixTranslateZ(M(), tz, nullptr); }
void VdMatrixRotate(const KdRotation* r) { KdMatrixRotate(M(), r, nullptr); }
void VdMatrixRotateX(int a) { KdMatrixRotateX(M(), a, nullptr); }
void VdMatrixRotateY(int a) { KdMatrixRotateY(M(), a, nullptr); }
void VdMatrixRotateZ(int a) { KdMatrixRotateZ(M(), a, nullptr); }
void VdMatrixScale(const KdScale* s) { KdMatrixScale(M(), s, nullptr); }
void VdMatrixMul(const f32* m) { KdMatrixMul(M(), m, nullptr); }

namespace {

// One engine for the three axes: the axis direction in the entry's frame, the direction it turns
// to (from the entry origin p in view space) and the half turn used when it points exactly away.
enum class Axis { X, Y, Z };

// Takes the shortest rotation from the transformed axis a to the wanted direction b and applies it
// about the entry's origin, so the entry turns without moving.
void FixCameraAxis(f32* dst, const f32* target, Axis axis) {
  static const KdVector kDir[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}};
  const int ax = static_cast<int>(axis);
  KdVector a;
  // The target may carry scale, and the dot product below is a cosine only for unit vectors.
  KdMatrixCalcVector(&a, target, &kDir[ax]);
  KdVectorUnit(&a, &a);
  const KdPoint p{target[12], target[13], target[14], 1.0f};
  KdVector b{0, 0, 0, 0};
  switch (axis) {
    case Axis::X: {
      KdVector t{p.x, 0.0f, p.z, 0.0f};
      KdVectorUnit(&t, &t);
      // Perpendicular to the line to the entry, within the XZ plane. An entry at (0, 0, -5) gives
      // (1, 0, 0), so an unrotated one stays as it is.
      b = {-t.z, 0.0f, t.x, 0.0f};
      break;
    }
    case Axis::Y: {
      KdVector t{0.0f, p.y, p.z, 0.0f};
      KdVectorUnit(&t, &t);
      b = {0.0f, -t.z, t.y, 0.0f};
      break;
    }
    case Axis::Z: {
      b = {p.x, p.y, p.z, 0.0f};
      KdVectorUnit(&b, &b);
      break;
    }
  }
  const f32 d = KdVectorInnerProduct(&a, &b);
  // This is twice the cosine of half the angle, so s / 2 is the quaternion's w and the cross
  // product over s its vector part. At a right angle d is 0, s is 1.414 and w is 0.707. As d nears
  // -1, s nears 0, and the test below avoids dividing by it.
  const f32 s = KdSqrt(2.0f * (1.0f + d));
  alignas(16) f32 r[16];
  if (s < 1.0e-7f) {
    // The axis points exactly away: a half turn about the axis, still about the entry origin.
    KdMatrixUnit(r);
    if (axis == Axis::X) KdMatrixRotateX(r, 0x8000, nullptr);
    if (axis == Axis::Y) KdMatrixRotateY(r, 0x8000, nullptr);
    if (axis == Axis::Z) KdMatrixRotateZ(r, 0x8000, nullptr);
  } else {
    KdVector c;
    KdVectorOuterProduct(&c, &a, &b);
    const KdQuaternion q{c.x / s, c.y / s, c.z / s, s * 0.5f};
    KdQuaternionQuaternionToMatrix(r, &q);
  }
  // T: translate by -p, rotate by R, translate by p.
  alignas(16) f32 t[16];
  KdMatrixUnit(t);
  const KdPoint minus{-p.x, -p.y, -p.z, 1.0f};
  // The calls run in reverse of the order in which the steps act on a point.
  KdMatrixTranslate(t, &p, nullptr);
  KdMatrixMul(t, r, nullptr);
  KdMatrixTranslate(t, &minus, nullptr);
  alignas(16) f32 src[16];
  // Working from a copy lets dst and target be the same array.
  KdMatrixCopy(src, target);
  KdMatrixMul(dst, t, src);
}

}  // namespace

void VdMatrixFixCameraAxisX(f32* dst, const f32* target) { FixCameraAxis(dst, target, Axis::X); }
void VdMatrixFixCameraAxisY(f32* dst, const f32* target) { FixCameraAxis(dst, target, Axis::Y); }
void VdMatrixFixCameraAxisZ(f32* dst, const f32* target) { FixCameraAxis(dst, target, Axis::Z); }
