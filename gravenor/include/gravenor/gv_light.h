// Renderer lights: one ambient colour, one fixed parallel light and eight switchable parallel or
// point lights, kept in the light block that every model batch copies to VU1 quadwords 80..127.
#pragma once
#include <cstddef>

#include "gravenor/gv_types.h"

// A parallel light as the VU1 programs read it: vector pointing toward the light, diffuse colour.
struct alignas(16) GvLightFixed {
  KdVector vector;
  GvColor diffuse;
};
static_assert(sizeof(GvLightFixed) == 32);

// Flag of a switchable light.
enum : u32 { GV_LIGHT_FLAG_PARALLEL = 1, GV_LIGHT_FLAG_POINT = 2 };

// One switchable light (80 bytes): direction toward a parallel light, or a point light's
// position and range terms (param x = 1/range_near, y = 1/range_far, z = range_near^2).
struct alignas(16) GvLightFunctional {
  f32 nx, ny, nz;
  u32 flag;
  f32 px, py, pz, pw;
  GvVuMem param;
  GvColor diffuse;
  GvColor specular;
};
static_assert(sizeof(GvLightFunctional) == 80);

inline constexpr int GV_LIGHT_FUNCTIONAL_MAX = 8;

// The light block, VU1 data layout (768 bytes).
struct alignas(16) GvLightPack {
  GvColor ambient;
  GvColor emission;   // 0; nothing sets it
  GvLightFixed fixed[3];  // [0] in use, [1] and [2] reserved
  GvLightFunctional functional[GV_LIGHT_FUNCTIONAL_MAX];
};
static_assert(sizeof(GvLightPack) == 768);
static_assert(offsetof(GvLightPack, fixed) == 32);
static_assert(offsetof(GvLightPack, functional) == 128);

// Caller records.
struct GvLightParallel {
  KdVector vector;
  GvColor diffuse;
  GvColor specular;
};
struct GvLightPoint {
  KdPoint point;
  f32 range_near, range_far;
  GvColor diffuse;
  GvColor specular;
};

// Context switch bits beside the functional lights' bits 15 - n.
enum : u32 { GV_LIGHT_SWITCH_AMBIENT = 0x100, GV_LIGHT_SWITCH_FIXED = 0x400 };

extern GvLightPack _gvLightPack;

void _gvLightInitContext();
void GvLightSwitchFunctional(int num, int sw);
void GvLightSwitchAmbient(int sw);
void GvLightSwitchParallelFixed(int sw);
int GvLightGetSwitchParallelFixed();
void GvLightSetAmbient(const GvColor* color);
void GvLightSetParallelFixed(const GvLightParallel* light);
void GvLightSetParallel(int num, const GvLightParallel* light);
void GvLightSetPoint(int num, const GvLightPoint* light);
void GvLightSetFunctionalParallel(GvLightFunctional* dst, const GvLightParallel* light);
void GvLightSetFunctionalPoint(GvLightFunctional* dst, const GvLightPoint* light);
