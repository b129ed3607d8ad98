// Stage-mesh collision: the collision image search, the run-time copy of a mesh object tree with
// its world vertices, normals and centres, its per-frame update, and the creation and deletion
// of a collision of one kind with its link node.
#pragma once
#include "game/collision/col_data.h"
#include "game/collision/col_link.h"

// Deepest child nesting of a mesh object tree that is accepted.
inline constexpr int COL_MESH_MAX_DEPTH = 64;

// What a run-time copy holds.
struct CCntColDataObject {
  u32 objects = 0;
  u32 models = 0;
  u32 vertices = 0;
  u32 normals = 0;
  u32 centres = 0;
  u32 cells = 0;
  u32 Size(int withMatrices) const {
    return objects * 80 + models * 80 + (vertices + normals + centres) * 16 + (withMatrices ? models * 128 : 0) +
           cells * 64;
  }
};

int scolCheckDataKind(const void* chunk);
ColData* scolCreateCollisionData(void* image, int kind, int withMatrices);
ColDataObject* colDataOddCreateObject(ColDataObject* root, int withMatrices);
ColData* colDataGetShortcut(ColData* data);
int scolCreate(ColLinkData** link, ColData** data, void* image, int kind, int level, int withMatrices);
int scolCreateCollisionPlayer(ColLinkData** link, ColData** data, void* owner, void* image, int kind);
int scolCreateCollisionAny(ColLinkData** link, ColData** data, void* owner, void* image, int kind);
int scolDelete(ColLinkData** link, ColData** data);

// The type-6 branch of the matrix update: every object of the tree under `top`, with model
// nodes from `nodes` (may be null).
void colMeshUpdate(ColDataObject* root, const ColNodeMatrices* nodes, const f32* top);
// Current into previous for every object of the tree that has matrices.
void colMeshResetMatrix(ColDataObject* root);
// A model's world data recomputed under a matrix.
void colMeshModelUpdate(ColDataModel* model, const f32* m);
