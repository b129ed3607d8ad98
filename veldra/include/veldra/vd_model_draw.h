// Model entries of an environment and their drawing: the payload a 3D object records, the entry
// draw functions by model type, the renderer's parcel functions and the graphics library's chunk
// model drawers with their per-node override callback.
#pragma once
#include "ee/types.h"
#include "veldra/vd_attribute.h"

class VdEnv;
class VdModel;
class VdMotion;
class VdTexture;
struct VdLightPack;
struct _vdEnvEntry;
struct GvMatrix;
struct cnkobj;

// Per-node override of a 3D object's node matrix.
using VdObject3DNodeCalculateType = s8;
enum : VdObject3DNodeCalculateType {
  VD3D_OBJECT3D_NODE_CALCULATE_TYPE_NON = -1,
  VD3D_OBJECT3D_NODE_CALCULATE_TYPE_MULTIPLY = 0,
  VD3D_OBJECT3D_NODE_CALCULATE_TYPE_SET = 1,
  VD3D_OBJECT3D_NODE_CALCULATE_TYPE_SET_TRANSLATE = 2,
  VD3D_OBJECT3D_NODE_CALCULATE_TYPE_SET_ROTATE = 3,
  VD3D_OBJECT3D_NODE_CALCULATE_TYPE_ERASE_TRANSLATE = 4,
  VD3D_OBJECT3D_NODE_CALCULATE_TYPE_ERASE_ROTATE = 5,
};

struct alignas(16) VdObject3DNodeCalculateData {
  VdObject3DNodeCalculateType Type;
  alignas(16) f32 Matrix[16];
};
static_assert(sizeof(VdObject3DNodeCalculateData) == 80);

// Payload of a model entry.
struct _vdEnvEntryModel {
  VdAttribute* _vd_attribute;
  VdLightPack* _vd_light;
  VdModel* _vd_model;
  VdTexture* _vd_texture;
  VdMotion* _vd_motion;
  f32 _vd_frame, _vd_frame_shape;
  f32 _vd_u, _vd_v;
  VdMotion* _vd_motion2;
  f32 _vd_frame2, _vd_frame2_shape;
  f32 _vd_rate;
  int _vd_texture_surface_number;
};

struct _vdEnvEntryModel_Gravenor : _vdEnvEntryModel {
  void* _vd_motion_shot;
  f32 (*_vd_matrix_array)[16];
  int _vd_matrix_array_number;
};

struct _vdEnvEntryModel_Quova : _vdEnvEntryModel {
  VdObject3DDrawType _vd_draw_type;
  VdObject3DNodeCalculateData* _vd_node_calculate;
};

// ---- entry draw functions ----
// Camera matrix, model attribute and lights, the entry's UV offset, then the drawer of the model's
// type; an unknown type is reported and draws nothing.
int _VdRealDrawModel(_vdEnvEntry* entry, VdEnv* env);
int _VdRealDrawModelVolume(_vdEnvEntry* entry, VdEnv* env);
int _VdRealDrawModelDummy(_vdEnvEntry* entry, VdEnv* env);
int _VdRealDrawModel_Gravenor(_vdEnvEntry* entry, VdEnv* env);
int _VdRealDrawModelVolume_Gravenor(_vdEnvEntry* entry, VdEnv* env);
int _VdRealDrawModel_Quova(_vdEnvEntry* entry, VdEnv* env);
int _VdRealDrawModelDirect_Quova(_vdEnvEntry* entry, VdEnv* env);

// ---- parcel functions: VdModel and VdMotion through the renderer ----
using VdMatrix16 = f32[16];
using VdMatrixRef = VdMatrix16*;
void _vdParcelDrawSetTexture(VdTexture* texture);
void _vdParcelDrawSetTextureNum(VdTexture* texture, int number);
void _vdParcelDrawModel(VdMatrixRef cur, VdModel* model);
void _vdParcelDrawMotion(VdMatrixRef cur, VdModel* model, VdMotion* motion, f32 frame);
void _vdParcelDrawMotionLink(VdMatrixRef cur, VdModel* model, VdMotion* m1, f32 frame1, VdMotion* m2, f32 frame2,
                             f32 rate);
void _vdParcelDrawModelMultitude(VdMatrixRef cur, VdModel* model, f32 (*place)[16], unsigned num);
int _vdParcelDrawMotionShot(VdMatrixRef cur, VdModel* model, void* shot);
unsigned _vdParcelGetMotionShotSize(VdModel* model);
int _vdParcelGetMotionShotModel(void* shot, VdModel* model);
int _vdParcelGetMotionShotMotion(void* shot, VdModel* model, VdMotion* motion, f32 frame);
int _vdParcelGetMotionShotMotionLink(void* shot, VdModel* model, VdMotion* m1, f32 frame1, VdMotion* m2, f32 frame2,
                                     f32 rate);
VdMatrixRef _vdParcelGetMotionShotMatrix(void* shot, unsigned num);
int _vdParcelAddCallback(VdModel* model, unsigned node, unsigned param);
int _vdParcelDeleteCallback(VdModel* model, unsigned node);
int _vdParcelSetCallbackFunction(int (*fn)(unsigned index, GvMatrix* matrix, unsigned user_flag, unsigned user_param));

// Shadow volumes of renderer models.
void _vdVolumeDrawModelPS2(VdMatrixRef cur, VdModel* model);
void _vdVolumeDrawMotionPS2(VdMatrixRef cur, VdModel* model, VdMotion* motion, f32 frame);
void _vdVolumeDrawMotionLinkPS2(VdMatrixRef cur, VdModel* model, VdMotion* m1, f32 frame1, VdMotion* m2, f32 frame2,
                                f32 rate);

// ---- chunk models through the graphics library ----
// Applies a node override to the graphics library's current matrix (draw = the current matrix
// when the draw began).
void _VdDrawMotionCallBackCalculateNode_Quova(const f32 (*draw)[16], const f32 (*calc)[16],
                                             VdObject3DNodeCalculateType type);
void _VdDrawMotionCallBackSet();
void _VdDrawMotionCallBackReset();
void _VdDrawMotionCallBack(cnkobj* node);

// The draw functions of the object and motion tables (state filled by _VdRealDrawModel_Quova).
using VdQvDrawFunc = void (*)();
extern const VdQvDrawFunc _vd_draw_object_function_table[8];
extern const VdQvDrawFunc _vd_draw_motion_function_table[32];
// The table member an entry draws with (its group, light form, shape and link bits).
VdQvDrawFunc _vdDrawModelQuovaSelect(const _vdEnvEntryModel_Quova* m);

#define VD_QV_DRAW_GROUP(G)                                                              \
  void _VdDraw##G();                                                                     \
  void _VdDraw##G##Multi();                                                              \
  void _VdDraw##G##Motion();                                                             \
  void _VdDraw##G##MotionMulti();                                                        \
  void _VdDraw##G##MotionShape();                                                        \
  void _VdDraw##G##MotionShapeMulti();                                                   \
  void _VdDraw##G##MotionLink();                                                         \
  void _VdDraw##G##MotionLinkMulti();                                                    \
  void _VdDraw##G##MotionShapeLink();                                                    \
  void _VdDraw##G##MotionShapeLinkMulti();
VD_QV_DRAW_GROUP(Simple)
VD_QV_DRAW_GROUP(Easy)
#undef VD_QV_DRAW_GROUP
void _VdDrawWire();
void _VdDrawWireMotion();
void _VdDrawWireMotionShape();
void _VdDrawWireMotionLink();
void _VdDrawWireMotionShapeLink();
void _VdDrawToon();
void _VdDrawToonMotion();
void _VdDrawToonMotionShape();
void _VdDrawToonMotionLink();
void _VdDrawToonMotionShapeLink();
