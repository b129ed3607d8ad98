// The stage collision API's lifetime and placement: the eleven kinds of the collision world, the
// deferred-release flush, and links placed by their owners with change detection so that
// previous matrices keep the placement before the last real change.
#include <algorithm>
#include <vector>

#include "game/collision/scol.h"
#include "game/stage/stage_area.h"
#include "veldra/vd_object3d.h"
#include "veldra/vd_parcel.h"

// The blank record, with found at 0 and null pointers. Besides the resets, the probes start their
// local records from it.
const SColGround _defState = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0, 0, nullptr, nullptr, nullptr};

namespace {

// One state is shared by the moves and reset by each scolMoveObject call, so a caller must take
// what it needs from a result before the next move.
SColGroundState _ColCheckState;

// The model node matrices of a 3D object, as many as the link's records name.
class ObjectNodes {
 public:
  ObjectNodes(VdObject3D* object, const ColData* data) {
    if (!object || !object->GetModel()) return;
    // Node numbers start at 0, so a highest number of 4 needs 5 matrices; a model with 3 nodes
    // limits that to 3.
    const int count = std::min(colDataGetMaxNodeLink(data) + 1, object->GetModel()->GetNodeCount());
    if (count <= 0) return;
    storage_.resize(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) object->GetNodeInfomation(storage_[n].m, n);
    // Viewed as plain arrays of 16 floats, which works because the assertion below rules out
    // padding. nodes_ points into storage_, which must not be resized afterwards.
    nodes_ = {reinterpret_cast<const f32(*)[16]>(storage_.data()), count};
    valid_ = true;
  }
  const ColNodeMatrices* Get() const { return valid_ ? &nodes_ : nullptr; }

 private:
  struct Matrix {
    alignas(16) f32 m[16];
  };
  static_assert(sizeof(Matrix) == 64);
  std::vector<Matrix> storage_;
  ColNodeMatrices nodes_{};
  bool valid_ = false;
};

// Copies what differs (everything when forced); 1 when anything was copied.
int Place(ColLinkData* link, const KdPoint* position, const KdRotation* rotation, int force) {
  if (force) {
    if (position) link->position = *position;
    if (rotation) link->rotation = *rotation;
    // A forced placement reports a change even when the values were equal or both pointers are
    // null.
    return 1;
  }
  int changed = 0;
  auto copy = [&changed](auto& dst, auto src) {
    if (dst != src) {
      dst = src;
      changed = 1;
    }
  };
  if (position) {
    copy(link->position.x, position->x);
    copy(link->position.y, position->y);
    copy(link->position.z, position->z);
  }
  if (rotation) {
    copy(link->rotation.x, rotation->x);
    copy(link->rotation.y, rotation->y);
    copy(link->rotation.z, rotation->z);
  }
  return changed;
}

void SetMatrix(ColLinkData* link, VdObject3D* object, const f32* matrix) {
  const ObjectNodes nodes(object, link->data);
  colDataSetMatrix(link, nodes.Get(), matrix);
}

}  // namespace

void SColGround::Init() { *this = _defState; }

void SColGroundState::Init() {
  for (SColGround& g : ground) g.Init();
}

void scolInitGroundState(SColGroundState* state) {
  if (state) state->Init();
}

void scolInitSystem() {
  colLinkInit();
  colLinkCreateKind(COL_KIND_NUM);
  _ColCheckState.Init();
}

void scolSystemMain() { colLinkFlushDeleteBuffer(); }

void scolEndSystem() { colLinkDeleteKindAll(); }

// An unchanged placement returns 0 before the matrices are touched. New node matrices of the
// object alone are therefore not picked up unless force is set.
int scolSetColPosition(ColLinkData* link, VdObject3D* object, const KdPoint* position, const KdRotation* rotation,
                       int force) {
  if (!link || !Place(link, position, rotation, force)) return 0;
  SetMatrix(link, object, nullptr);
  colDataCalc(link->data);
  return 1;
}

// Works like scolSetColPosition, but without running colDataCalc on the link's data.
int scolSetGrdPosition(ColLinkData* link, VdObject3D* object, const KdPoint* position, const KdRotation* rotation,
                       int force) {
  if (!link || !Place(link, position, rotation, force)) return 0;
  SetMatrix(link, object, nullptr);
  return 1;
}

int scolInitColPosition(ColLinkData* link, VdObject3D* object, const KdPoint* position, const KdRotation* rotation) {
  const int r = scolSetColPosition(link, object, position, rotation, 1);
  // The reset comes after the forced placement, so it acts on the matrices just set.
  colDataResetMatrix(link);
  return r;
}

// Takes a ready matrix and does no change detection. The position and rotation stored in the link
// stay as they were, so a later scolSetColPosition compares against those.
int scolSetColPosition2(ColLinkData* link, VdObject3D* object, const f32 matrix[16]) {
  if (!link) return 0;
  SetMatrix(link, object, matrix);
  colDataCalc(link->data);
  return 1;
}

SColGroundState* scolGetMoveState() { return &_ColCheckState; }

int scolSetUnderSight(const KdPoint* point) {
  // The floor search alone decides the result; the object search is run without its answer being
  // used.
  const int floor = stgAreaSetFloorSight(point, 0);
  stgAreaSetObjectSight(point, 0);
  return floor > 0 ? 1 : 0;
}
