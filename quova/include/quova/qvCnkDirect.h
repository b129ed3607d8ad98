// Direct family records: a chunk object tree compiled once into DMA/VIF/GIF packets for VU1.
// The block starts with QVS_DIRECT_HEAD (pointer fields are 4-byte addresses), then the call
// list, the opaque list start and packets, the translucent list start and packets.
#pragma once
#include "ee/memory.h"
#include "ee/types.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvMath.h"

inline constexpr u32 QV_DIRECT_VERSION = 0x10500;
// Head flag bits: the list holds at least one strip packet.
inline constexpr u32 QV_DIRECT_HAS_OPAQUE = 1;
inline constexpr u32 QV_DIRECT_HAS_TRANS = 2;

struct QVS_DIRECT_HEAD {
  ee::Ptr32<void> data;    // call list (block + 48)
  ee::Ptr32<void> opaque;  // opaque list start (block + 96)
  ee::Ptr32<void> trans;   // translucent list start
  u32 flag;
  u32 version;  // QV_DIRECT_VERSION
  u32 nstrip;
  u32 nvert;
  u32 npolygon;
  QVS_POINT3 center;  // bounding sphere in the tree's root frame
  f32 r;
};
static_assert(sizeof(QVS_DIRECT_HEAD) == 48);

// One texture entry as the context image holds it after selecting the texture.
struct QVS_DIRECT_TEXNAME0 {
  u64 tex0, tex1;
};
struct QVS_DIRECT_TEXNAME1 {
  u64 tex0, tex1, miptbp1, miptbp2;
};
static_assert(sizeof(QVS_DIRECT_TEXNAME0) == 16 && sizeof(QVS_DIRECT_TEXNAME1) == 32);

// Texture list for the VU1 texture swap: a ret tag whose VIF code unpacks the k entry quadwords
// to VU1 0x3D0; 32 plain entries or 16 mipmap entries.
struct alignas(16) QVS_DIRECT_TEXLIST {
  u32 dmatag[4];
  union {
    QVS_DIRECT_TEXNAME0 plain[32];
    QVS_DIRECT_TEXNAME1 mipmap[16];
  } texname;
};
static_assert(sizeof(QVS_DIRECT_TEXLIST) == 528);

// One draw of a compiled model: the ret-tagged packet at byte 16 loads the draw environment
// (15 qw to VU1 0x3F0) and, in light mode 2, the multi-light block (26 qw to 0x1D0).
struct alignas(16) QVS_DIRECT_ENV {
  ee::Ptr32<QVS_DIRECT_HEAD> head;
  u32 flag;  // 1: culled by the last model clip
  u32 reserved[2];
  u32 data[188];
  u8 align[16];
};
static_assert(sizeof(QVS_DIRECT_ENV) == 784);

struct QVS_CNK_MULTILIGHT;

// Light modes of the draw environment.
inline constexpr u32 QV_DIRECT_LIGHT_NONE = 0;
inline constexpr u32 QV_DIRECT_LIGHT_SINGLE = 1;
inline constexpr u32 QV_DIRECT_LIGHT_MULTI = 2;
// Control flags: any bit culls by the bounding sphere before each draw.
inline constexpr u32 QV_DIRECT_CTRL_ENV_FLAG = 0x100;
inline constexpr u32 QV_DIRECT_CTRL_NO_SCISSOR = 0x10000;
inline constexpr u32 QV_DIRECT_CTRL_UV_SCROLL = 0x80000;

// Compiler state. The material, the texture number of the context records and the
// texture-change flag carry over from one compile to the next; the rest starts afresh.
extern u32 _qv_direct_compile_flag_;
extern u32 _qv_direct_compile_mark_;  // 16-bit MARK counter, 1 at the start of each compile
extern u32 _qv_direct_vnorm_;         // normal mask: 0 once a vertex chunk without normals was read
extern u32 _qv_native_ps2_prim_flag_;  // strip primitive flags of the current strip chunk
// Texture chunks under compile flag 0x80 take their attribute bits through these masks.
extern u32 _qv_direct_consttexattr_and_;
extern u32 _qv_direct_consttexattr_or_;

// Bounding-sphere table of the compiler: record 0 is the base, each converted model adds one.
struct QVS_DIRECT_MCLIP {
  f32 cx, cy, cz, r;
  f32 sx, sy, sz;  // scale of the model's node path
};
inline constexpr s32 QV_DIRECT_MCLIP_MAX = 256;
extern QVS_DIRECT_MCLIP _qv_direct_mclip_work_[QV_DIRECT_MCLIP_MAX];
extern QVS_DIRECT_MCLIP* _qv_direct_mclip_ptr_;
extern s32 _qv_direct_mclip_num_;
extern s32 _qv_direct_mclip_max_;
extern QVS_POINT3 _qv_direct_model_center_;
extern f32 _qv_direct_model_r_;

extern u32 _qv_direct_debug_;
extern u32 _qv_control_direct_;
extern u32 _qv_direct_light_mode_;
extern f32 _qv_direct_clipxy_;
extern u32 _qv_direct_send_objects_;
extern u32 _qv_direct_send_vertices_;
extern u32 _qv_direct_send_polygons_;
// Converted multi-light block: VU1 0x1D0 onward starts at its third quadword.
extern u32 _qv_direct_multilight_buffer_[28 * 4];

void qvSetDirectLightMode(u32 mode);
void qvSetDirectMatrix(f32* m);
int qvDirectModelClip(QVS_DIRECT_ENV* env);
void qvDirectConvertMultiLight(u32* dst, const QVS_CNK_MULTILIGHT* src);
