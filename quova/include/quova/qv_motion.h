// Motion data and key interpolation: the motion record, its node entries of key arrays, the
// two evaluation slots and the interpolators for every key form.
#pragma once
#include "ee/memory.h"
#include "ee/types.h"
#include "quova/qvChunk.h"
#include "quova/qvMatrix.h"

// The library's quaternion record: real part, then the imaginary vector.
struct QVS_QUATERNION {
  f32 re;
  f32 im[3];
};
static_assert(sizeof(QVS_QUATERNION) == 16);

// Element-kind bits of QVS_MOTION::type, in node-entry storage order.
enum : u16 {
  QV_MOTION_POS = 0x0001,
  QV_MOTION_ANG = 0x0002,
  QV_MOTION_SCL = 0x0004,
  QV_MOTION_VECT = 0x0008,
  QV_MOTION_SANG = 0x0020,
  QV_MOTION_TARGET = 0x0040,
  QV_MOTION_ROLL = 0x0080,
  QV_MOTION_VANG = 0x0100,
  QV_MOTION_QUAT = 0x2000,
  QV_MOTION_EVENT = 0x8000,
};
inline constexpr u16 QV_MOTION_INP_SPLINE = 0x00C0;  // inp_fn: interpolation choice
inline constexpr u16 QV_MOTION_INP_COUNT = 0xFF3F;   // inp_fn: elements per node entry

// Motion record as stored in motion data (12 bytes).
struct QVS_MOTION {
  ee::Ptr32<void> mdata;  // first node entry: n key-array pointers, then n u32 key counts
  u32 nbFrame;
  u16 type;
  u16 inp_fn;
};
static_assert(sizeof(QVS_MOTION) == 12);

// Key forms (frames ascending within an array).
struct QVS_KEY_F3 { u32 frame; f32 v[3]; };
struct QVS_KEY_A3 { u32 frame; s32 v[3]; };
struct QVS_KEY_A1 { u32 frame; s32 v; };
struct QVS_KEY_SA3 { u16 frame; s16 v[3]; };
struct QVS_KEY_SA1 { u16 frame; s16 v; };
struct QVS_KEY_Q { u32 frame; f32 re; f32 im[3]; };
struct QVS_KEY_EV { u16 frame; u16 v; };
static_assert(sizeof(QVS_KEY_F3) == 16 && sizeof(QVS_KEY_A3) == 16 && sizeof(QVS_KEY_A1) == 8);
static_assert(sizeof(QVS_KEY_SA3) == 8 && sizeof(QVS_KEY_SA1) == 4 && sizeof(QVS_KEY_Q) == 20);
static_assert(sizeof(QVS_KEY_EV) == 4);

// One interpolator signature for every key form: (keys, key count, frame, destination).
using QvMotionIntFunc = void (*)(void* key, unsigned int nbkeys, float frame, void* dst);
using QvMotionGetF3Func = int (*)(float* pos);
using QvMotionGetA3Func = int (*)(int* ang);
using QvMotionGetSA3Func = int (*)(short* ang);
using QvMotionGetQFunc = int (*)(QVS_QUATERNION* qua);

struct QVS_MOTION_INFO {
  u8* mdata;
  s32 mdata_nbkeys_ofs;
  s32 mdata_size;
  ee::Ptr32<void>* key;
  u32* nbkeys;
  f32 frame;
  u32 nbframes;
  u32 cnt;
  u32 type;
  QvMotionIntFunc int_f3_func_p;
  QvMotionIntFunc int_a3_func_p;
  QvMotionIntFunc int_a1_func_p;
  QvMotionIntFunc int_sa3_func_p;
  QvMotionGetF3Func get_pos_func_p;
  QvMotionGetA3Func get_ang_func_p;
  QvMotionGetF3Func get_scl_func_p;
  QvMotionGetQFunc get_qua_func_p;
  QvMotionGetSA3Func get_sang_func_p;
  u32 nbnodes;  // node entries left to read; ~0u when the motion's container gave no count
  const u8* extent_lo;  // the bytes the motion data lies in, as its container gave them; null: unknown
  const u8* extent_hi;
};
inline constexpr u32 QV_MOTION_NODES_UNKNOWN = ~0u;

extern QVS_MOTION_INFO _qv_motion_info_[2];
extern QVS_MOTION_INFO* _qv_motinfo_ptr_;
extern const QvMotionIntFunc _qv_motion_int_f3_func_table_[2];
extern const QvMotionIntFunc _qv_motion_int_a3_func_table_[2];
extern const QvMotionIntFunc _qv_motion_int_a1_func_table_[2];
extern const QvMotionIntFunc _qv_motion_int_sa3_func_table_[2];

void qvSetCurMotionInfoSlot(int Slot);
void qvStartMotionEx(QVS_MOTION* motion, float frame);
void _qvSetMDataCnt(int MDataCnt);
void qvSetNextMotionNodeEx();
// Number of node entries the motion data holds, as its container gives it: the next start in
// slot Slot reads no further than that many entries (nodes past them keep their own values).
void qvSetMotionEntryCount(int Slot, unsigned int count);
// The bytes the motion data lies in, as its container gives them (its chunk): the next start in
// slot Slot reads no node entry and no key array that does not lie wholly inside them (such an
// element is absent). Without it, entries and key arrays are trusted: motion data stores no lengths.
void qvSetMotionDataExtent(int Slot, const void* base, unsigned int size);

unsigned int _qvMotionSearchKey(void* key, int KeySize, unsigned int nbkeys, unsigned int frame);
unsigned int _qvMotionSearchKey16(void* key, int KeySize, unsigned int nbkeys, unsigned short frame);
void _qvGetMotionLinearKeys(void* key, int KeySize, unsigned int nbkeys, float frame, void** pKey1, void** pKey2,
                            float* pRate);
void _qvGetMotionLinearKeys16(void* key, int KeySize, unsigned int nbkeys, float frame, void** pKey1, void** pKey2,
                              float* pRate);

void qvMotionIntLinearF3(void* key, unsigned int nbkeys, float frame, void* dst);
void qvMotionIntOverhauserF3(void* key, unsigned int nbkeys, float frame, void* dst);
void qvMotionIntLinearA3(void* key, unsigned int nbkeys, float frame, void* dst);
void qvMotionIntLinearA1(void* key, unsigned int nbkeys, float frame, void* dst);
void qvMotionIntLinearSA3(void* key, unsigned int nbkeys, float frame, void* dst);
void qvMotionIntLinearSA1(void* key, unsigned int nbkeys, float frame, void* dst);
void qvMotionIntLinearQ(void* key, unsigned int nbkeys, float frame, void* dst);
void qvMotionIntEvent(void* key, unsigned int nbkeys, float frame, void* dst);

int _qvGetMotionFloat3(float* pos);
int _qvGetMotionAngle3(int* ang);
int _qvGetMotionSangle3(short* ang);
int _qvGetMotionSangle1(short* pAng);
int _qvGetMotionQuaternion(QVS_QUATERNION* qua);
int _qvGetMotionEvent(unsigned short* event);
int _qvGetMotionFloat3Dummy(float* pos);
int _qvGetMotionAngle3Dummy(int* ang);

// ---- Motion playback over object trees ----
using QvDrawModelFunc = QV_CNK_DRAW_FUNC;
using QvMotionCallback = QV_MOTION_CALLBACK;  // _qv_motion_callback_ lives with the device start

struct QVS_OBJ_MOTION_INFO {
  float* pos_buf_ptr;
  float* scl_buf_ptr;
  s32* ang_buf_ptr;
  QvDrawModelFunc draw_func_p;  // draw-model callback of the current drawing walk
};

struct QVS_MOTIONLINK_INFO {
  f32 rate;
};

// Two motions and the frame of each, blended by a link rate.
struct QVS_MOTION_LINK {
  QVS_MOTION* motion[2];
  f32 frame[2];
};

struct QVS_CAMERA {
  f32 px, py, pz;
  f32 vx, vy, vz;
  s16 roll;
  s16 ang;
  u32 type;
};
static_assert(sizeof(QVS_CAMERA) == 32);

// Where the camera motion evaluator writes its results.
struct QVS_CMOTION_DATA {
  f32* pos;
  f32* vect;
  s16* roll;
  s16* ang;
};

extern QVS_OBJ_MOTION_INFO _qv_obj_motion_info_;
extern QVS_OBJ_MOTION_INFO* _qv_objmotinfo_ptr_;
extern int _qv_motion_event_flag_;
extern u16 _qv_motion_event_val_;
extern QVS_MOTIONLINK_INFO _qv_motionlink_info_;

void qvStartMotionObj(QVS_MOTION* motion, float frame);
void qvStartMotionObjEx(QVS_MOTION* motion, float frame);
// Rotation kinds returned by the node evaluators.
enum : int { QV_ROT_XYZ = 0, QV_ROT_ZXY = 1, QV_ROT_QUAT = 2 };
int qvGetMotionNodeData(cnkobj* cnkobj, float* pos, int* ang, float* scl, QVS_QUATERNION* qua);
void qvMotionTransformEx(cnkobj* cnkobj);
void qvChangeMotionObject(cnkobj* cnkobj);
void qvSetMotionCallback(QvMotionCallback func);
void qvDrawMotion(cnkobj* object, QVS_MOTION* motion, float frame, QvDrawModelFunc pDrawFunc);
void qvStartMotionLink(QVS_MOTION_LINK* motion_link, float rate);
int qvGetMotionLinkNodeData(cnkobj* cnkobj, float* pos, float* scl, QVS_QUATERNION* qua);
void qvMotionLinkTransformEx(cnkobj* cnkobj);
void qvDrawMotionLink(cnkobj* object, QVS_MOTION_LINK* motion_link, float rate, QvDrawModelFunc pDrawFunc);
void qvGetCameraMotion(QVS_CAMERA* camera, QVS_MOTION* motion, QVS_CMOTION_DATA* data, float frame);
// The drawing walks (also used by the shape drawers).
void _qvPushPopMotion(cnkobj* node);
void _qvPushPopMotionLink(cnkobj* node);
// Read a node's motion (or motion link) values without posing it, so that a node the walk skips
// still takes its entries and the nodes after it keep theirs.
void _qvSkipMotionNode(cnkobj* node);
void _qvSkipMotionLinkNode(cnkobj* node);
