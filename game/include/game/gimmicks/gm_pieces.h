// Parts shared by the breakable gimmicks: the piece set that flies apart over a half circle, fades
// and blinks, the link value counter of a linked element, and a collision shape (box or sphere)
// written directly into its own collision data.
#pragma once
#include "game/collision/col_data.h"
#include "game/gimmicks/gm_object_base.h"
#include "kaldo/kd_collision.h"
#include "veldra/vd_object3d.h"

// Angle units per degree of the pieces' launch directions.
inline constexpr s32 GM_ANGLE_PER_DEGREE = 182;
// Pieces and item arguments of a break.
inline constexpr s32 GM_BREAK_ITEM_LIFE = 600;
inline constexpr f32 GM_BREAK_ITEM_RADIUS = 10.0f;
// The most pickups a break may make (parameter 24): far past any arranged drop, and few enough to
// make in one frame. An element asking for more is refused with its area: a damaged count would
// otherwise make billions of items when the object breaks.
inline constexpr s32 GM_BREAK_ITEM_MAX = 1000;

// The factories' check of an element's break item count (parameter `i`): past the bound the
// element is refused (noted on its area, which names the file) and false is answered.
bool gmBreakItemsFit(TlTask* parent, const MapElement* element, u32 i);

// A frame count or divisor from the data: 0 is taken as 1, so that a step or rate made from it is
// never infinite.
s32 gmNonZero(s32 value);
// Adds 1 to the link value of the element; nothing without one.
void gmIncElem(MapElement* element);
// The element of the id (low 16 bits) in the arrangement, or null.
MapElement* gmSearchElement(MapArrange* arrange, s32 id);

// The effect that runs on an intact object: requested while the object is in sight and none runs
// (on the model with the matrix when `model` is given, else at the placement), stopped while it is
// out of sight so that it is requested again when it comes back.
void gmIntactEffect(u32* handle, int visible, unsigned id, VdObject3D* model, f32* matrix, const KdPoint& at,
                    const KdRotation& rotation, const KdScale& scale);

class VdEnv;
// The translucent model set-up: colour replace with the colour as material, and blending while its
// alpha is below 1.
void gmBeginFade(VdEnv* env, const VdColorReal& colour);

// Models 1 .. n of a package as pieces: the first k fly, the others are the remains.
class GmPieces {
 public:
  GmPieces() = default;
  GmPieces(const GmPieces&) = delete;
  GmPieces& operator=(const GmPieces&) = delete;
  ~GmPieces();
  // n is held within the piece models the package holds (none without it) and k within 0 .. n.
  // Every position starts at the point.
  void Create(int package, s32 n, s32 k, VdObject3DDrawType type, const KdPoint& at);
  // Piece i below k leaves at (i + 1) * (180 / k) degrees on the horizontal half circle with
  // random shares of the speed (half of it upward); the remains stand still.
  void Launch(f32 speed);
  // One frame of flight t: the speed grows by `growth` per frame and gravity pulls by t.
  void Move(f32 growth, f32 gravity, s32 t);
  void DrawFlying(const KdRotation& rotation, const KdScale& scale) const;
  void DrawRemains(const KdRotation& rotation, const KdScale& scale) const;

  s32 GetCount() const { return _n; }
  s32 GetFlying() const { return _k; }
  VdObject3D* GetObject(s32 i) const { return i >= 0 && i < _n ? _objects[i] : nullptr; }
  const KdPoint& GetPosition(s32 i) const { return _positions[i]; }
  const KdVector& GetVelocity(s32 i) const { return _velocities[i]; }

 private:
  void Draw(s32 from, s32 to, const KdRotation& rotation, const KdScale& scale) const;

  VdObject3D** _objects = nullptr;
  KdPoint* _positions = nullptr;
  KdVector* _velocities = nullptr;
  s32 _n = 0;
  s32 _k = 0;
};

// One box or sphere as the collision data of a link of its own, placed at an object.
class GmDirectShape {
 public:
  GmDirectShape() = default;
  GmDirectShape(const GmDirectShape&) = delete;
  GmDirectShape& operator=(const GmDirectShape&) = delete;
  ~GmDirectShape() { Release(); }
  // A record of the type (COL_TYPE_BOX or COL_TYPE_SPHERE) as a link of the kind at level 0;
  // 0 when the data or link cannot be made (nothing is kept then).
  int Create(u32 type, u32 kind);
  void Release();
  int PlaceBox(VdObject3D* object, const KdPoint* position, const KdRotation* rotation, const KdCollisionParahexa& box);
  int PlaceSphere(VdObject3D* object, const KdPoint* position, const KdRotation* rotation,
                  const KdCollisionSphere& sphere);
  ColLinkData* GetLink() const { return _link; }
  ColData* GetData() const { return _data; }

 private:
  ColDataFormat _format{};
  ColData* _data = nullptr;
  ColLinkData* _link = nullptr;
};
