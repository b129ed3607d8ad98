// CHairpiece: a small piece of hair or cloth hanging from a character, drawn as a model of its own
// attached to one node of the owner's model. Three strands of three nodes follow the owner with
// fixed segment lengths, sag under a weak pull, cannot swing forward through the owner, and write
// their offsets into the model's node matrices.
#pragma once
#include "game/objects/object_base.h"

inline constexpr int HAIRPIECE_STRANDS = 3;
inline constexpr int HAIRPIECE_NODES = 3;
// The model node the strands hang from.
inline constexpr int HAIRPIECE_ROOT_NODE = 2;

// The first model node of each strand.
extern const int top_node_tbl[HAIRPIECE_STRANDS];

class CHairpiece : public CObjectBase {
 public:
  // A child task of the owner drawn with model and texture set `model` of the owner's package, hung
  // from the owner's model node `node` (a negative node counts as 0) and turned by `rotation`.
  CHairpiece(CObjectBase* owner, int model, int node, const KdRotation* rotation);
  ~CHairpiece() override = default;

  void MainOut() override;
  void UpdateMatrix() override;
  // The chain casts no shadow.
  void DrawShadow() override {}

  void InitSet();
  void CopyParentState();
  void GetPosTblReal();
  void GetPosNew(int s, int i, const KdPoint* anchor, KdPoint* out);
  void GetPosTblNew();
  void SetNodeMatrix();

  static int isSaneH(int s) { return s >= 0 && s < HAIRPIECE_STRANDS; }
  static int isSaneV(int i) { return i >= 0 && i < HAIRPIECE_NODES; }
  static int isSaneHV(int s, int i) { return isSaneH(s) && isSaneV(i); }
  static int getTopNodeNo(int s) { return isSaneH(s) ? top_node_tbl[s] : 0; }

  // World positions of the last frame; positions in the chain's own space; their rest shape.
  const KdPoint& GetPosition(int s, int i) const { return _hp_position[s][i]; }
  const KdPoint& GetLocalPosition(int s, int i) const { return _hp_local[s][i]; }
  const KdPoint& GetBasePosition(int s, int i) const { return _hp_base[s][i]; }
  const KdPoint& GetRestPosition(int s, int i) const { return _hp_rest[s][i]; }
  f32 GetSegmentLength(int s, int i) const { return _hp_length[s][i]; }
  int GetAttachNode() const { return _hp_node; }

 protected:
  CObjectBase* Owner() const;
  int HasModel() const;

  alignas(16) f32 _hp_inverse[16];
  KdPoint _hp_base[HAIRPIECE_STRANDS][HAIRPIECE_NODES];
  KdPoint _hp_rest[HAIRPIECE_STRANDS][HAIRPIECE_NODES];
  KdPoint _hp_restOffset[HAIRPIECE_STRANDS][HAIRPIECE_NODES];
  KdPoint _hp_position[HAIRPIECE_STRANDS][HAIRPIECE_NODES];
  KdPoint _hp_local[HAIRPIECE_STRANDS][HAIRPIECE_NODES];
  KdRotation _hp_rotation;
  f32 _hp_length[HAIRPIECE_STRANDS][HAIRPIECE_NODES];
  s32 _hp_node;
};
