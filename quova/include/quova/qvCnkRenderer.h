// Entry points of the chunk-renderer families (Easy, EasyMulti, Toon, Toon edge, Wire, Direct,
// Simple, SimpleMulti), each defined by its family under quova/chunk/. The draw-model entries
// follow QV_CNK_DRAW_FUNC: they draw one model at the current matrix with the family's lights
// and return -1 when the bounding-sphere test (3D control flag 0x100) rejected it, else 0; the
// draw-object entries walk a tree with qvCnkTransformObject and their draw-model entry.
#pragma once
#include "ee/types.h"
#include "quova/qvChunk.h"
#include "quova/qv_texture.h"

// Wireframe forms of the Wire family.
enum QVWIRETYPE : int { QV_WIRE_SIMPLE = 0, QV_WIRE_REAL = 1 };

// Direct family records: the compiled model head and the 784-byte draw environment.
struct QVS_DIRECT_HEAD;
struct QVS_DIRECT_ENV;

// Slot control presets of the multi-light families for 0 to 6 slots; three bits a slot,
// slot 1 lowest: bit 0 on, bit 1 point light, bit 2 last slot in use.
inline constexpr u32 QV_CNK_MULTILIGHT_PRESET[7] = {4, 5, 0x39, 0x1D9, 0xED9, 0x76D9, 0x3B6D9};
inline constexpr u32 QV_CNK_MULTILIGHT_ALL_ON = 0x9249;

// Easy, EasyMulti, Toon, Toon edge and Wire.
int qvCnkEasyDrawModel(QVS_CNK_MODEL* model);
int qvCnkEasyMultiDrawModel(QVS_CNK_MODEL* model);
int qvCnkToonDrawModel(QVS_CNK_MODEL* model);
int qvCnkToonEdgeDrawModel(QVS_CNK_MODEL* model);
int qvCnkWireDrawModel(QVS_CNK_MODEL* model);
void qvCnkEasyDrawObject(cnkobj* obj);
void qvCnkEasyMultiDrawObject(cnkobj* obj);
void qvCnkToonDrawObject(cnkobj* obj);
void qvCnkToonEdgeDrawObject(cnkobj* obj);
void qvCnkWireDrawObject(cnkobj* obj);
void qvCnkSetWireDrawMode(QVWIRETYPE mode);

void qvCnkSetEasyLight(f32 x, f32 y, f32 z);
void qvCnkSetEasyLightIntensity(f32 inten, f32 ambient);
void qvCnkSetEasyLightColor(f32 r, f32 g, f32 b);
void qvCnkSetEasyMultiLight(int num);
void qvCnkSetEasyMultiLightSwitch(int light, int flag);
void qvCnkSetEasyMultiAmbient(f32 r, f32 g, f32 b);
void qvCnkSetEasyMultiLightColor(int light, f32 r, f32 g, f32 b);
void qvCnkSetEasyMultiLightVectorEx(int light, f32 x, f32 y, f32 z);
void qvCnkSetEasyMultiLightPoint(int light, f32 x, f32 y, f32 z);
void qvCnkSetEasyMultiLightRange(int light, f32 fnear, f32 ffar);
void qvCnkSetEasyMultiLightMatrices();
void qvCnkSetToonLight(f32 x, f32 y, f32 z);
void qvCnkSetToonLightIntensity(f32 inten, f32 ambient);
void qvCnkSetToonEdge(f32 rate, u32 col);
void qvCnkSetToonShade(u32 face, u32 shadow);

// Direct.
void qvSetDirectLight(f32 x, f32 y, f32 z);
void qvSetDirectLightIntensity(f32 inten, f32 ambient);
void qvSetDirectLightColor(f32 r, f32 g, f32 b);
u32 qvCnkDirectObjectCompileSizePS2(cnkobj* obj, u32 flag);
QVS_DIRECT_HEAD* qvCnkDirectObjectCompilePS2(cnkobj* obj, void* dst, u32 flag);
int qvDirectTextureCompile(void* dst, QVS_TEXLIST* list, u32 flag);
void qvControlDirect(u32 flag);
void qvSetDirectUvScroll(f32 u, f32 v);
void qvDirectDrawObjectPS2(QVS_DIRECT_ENV* env, QVS_DIRECT_HEAD* model, f32* matrix, void* light);
void qvDirectSetStoreBuffer(QVS_DIRECT_ENV* env, u32 flag);
// VU1 program upload blocks (DMA chains ending with RET), without and with fog, each also in the
// form for objects drawn without their texture list.
extern u128 _qv_ps2_vu1_code_[];
extern u128 _qv_ps2_vu1_code_fog_[];
extern u128 _qv_ps2_vu1_code_xy_[];
extern u128 _qv_ps2_vu1_code_fog_xy_[];
// Registers the four programs with the VU1 runtime (at start-up, and again after the runtime's
// programs were cleared).
void qvDirectRegisterVuPrograms();

// Simple and SimpleMulti.
int qvCnkSimpleDrawModel(QVS_CNK_MODEL* model);
int qvCnkSimpleMultiDrawModel(QVS_CNK_MODEL* model);
void qvCnkSimpleDrawObject(cnkobj* obj);
void qvCnkSimpleMultiDrawObject(cnkobj* obj);
void qvCnkSetSimpleLight(f32 x, f32 y, f32 z);
void qvCnkSetSimpleLightIntensity(f32 inten, f32 ambient);
void qvCnkSetSimpleLightColor(f32 r, f32 g, f32 b);
void qvCnkSetSimpleMultiLight(int num);
void qvCnkSetSimpleMultiLightSwitch(int light, int flag);
void qvCnkSetSimpleMultiAmbient(f32 r, f32 g, f32 b);
void qvCnkSetSimpleMultiLightColor(int light, f32 r, f32 g, f32 b);
void qvCnkSetSimpleMultiLightVectorEx(int light, f32 x, f32 y, f32 z);
void qvCnkSetSimpleMultiLightPoint(int light, f32 x, f32 y, f32 z);
void qvCnkSetSimpleMultiLightRange(int light, f32 fnear, f32 ffar);
void qvCnkSetSimpleMultiLightMatrices();
