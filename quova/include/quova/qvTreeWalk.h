// The one bounded walk over an object tree that the plain walker and the motion and shape drawers
// share: a node posed on a matrix of its own pushes one and pops it after its subtree.
#pragma once
#include "quova/qvChunk.h"

// Trees come from model data, so a walk is bounded: children nest by recursion and are cut below
// kMaxDepth levels (a child link that loops), a walk visits at most kMaxNodes nodes (a sibling
// link that loops), and a node whose push a full matrix stack refuses is skipped with its subtree
// (posing it on its parent's matrix would leave siblings compounding each other's transforms).
// Each kind of cut is reported once per walk, prefixed with the walk's name.
class QvTreeWalk {
 public:
  static constexpr int kMaxDepth = 1024;
  static constexpr u32 kMaxNodes = 0x10000;

  void Run(cnkobj* root);
  // Walks again as part of the same job: each kind of cut is still reported once in all.
  void RunAgain(cnkobj* root);

 protected:
  // skip_takes_data: the nodes of a skipped subtree still take the per-node data they would have
  // used (motion entries), so the nodes after them keep their own.
  QvTreeWalk(const char* name, bool skip_takes_data) : name_(name), skip_takes_data_(skip_takes_data) {}
  ~QvTreeWalk() = default;

  // Before the push: true when the node is posed on a matrix of its own.
  virtual bool Enter(cnkobj* node) = 0;
  // Poses and draws the node; true when its children are visited. `carry` passes a value from a
  // node to its next sibling (0 for the first node of each level).
  virtual bool Visit(cnkobj* node, int* carry) = 0;
  // Takes the data of a node of a skipped subtree without drawing it.
  virtual void Skip(cnkobj*) {}

 private:
  void Walk(cnkobj* first, int depth, bool skipping);

  const char* name_;
  bool skip_takes_data_;
  u32 nodes_left_ = 0;
  bool push_reported_ = false;
  bool depth_reported_ = false;
  bool nodes_reported_ = false;
};

// A node's rotation applied to the current matrix: the matrix `saved` replaces it under evaluation
// flag 0x1000, else the node's quaternion (0x400) or its Euler angles in the order flag 0x20 picks.
void QvRotateNode(const cnkobj* node, const f32* saved);
