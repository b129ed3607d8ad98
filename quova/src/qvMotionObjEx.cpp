// Motion playback over object trees: the per-node evaluator (motion values with the node's own
// as fall-back), the drawing walks, the blend of two motions, events, the motion callback and
// the camera motion evaluator.
#include <cstring>

#include "quova/qvChunk.h"
#include "quova/qvTreeWalk.h"
#include "quova/qv_motion.h"

// Plays motions over an object tree. A start call picks a reader for each element kind from the
// motion's type flags; the walk then visits the nodes, and each visit reads one node entry,
// replaces absent values with the node's own, applies the transform and moves on to the next
// entry. Nodes must therefore be visited in the order of the entries, with skipped nodes still
// consuming theirs. Linked motions run the same evaluation on slots 1 and 0 and blend the results.
// The slots, the event value and the draw function are globals, so one playback must finish before
// another starts.
QVS_OBJ_MOTION_INFO _qv_obj_motion_info_;
QVS_OBJ_MOTION_INFO* _qv_objmotinfo_ptr_ = &_qv_obj_motion_info_;
int _qv_motion_event_flag_ = 0;
u16 _qv_motion_event_val_ = 0;
QVS_MOTIONLINK_INFO _qv_motionlink_info_;

namespace {

// The node's own rotation: quaternion for 0x0400 nodes, else its angles in XYZ or ZXY order.
int NodeRotation(const cnkobj* node, int* ang, QVS_QUATERNION* qua) {
  // Only one of the two outputs is filled; the returned kind tells the caller which.
  if (node->evalflags & QV_EVAL_QUATERNION) {
    qua->re = node->re_quat;
    // On quaternion nodes the angle fields hold the bits of the three imaginary parts, so they are
    // copied raw instead of converted.
    std::memcpy(qua->im, node->ang, sizeof(qua->im));
    return QV_ROT_QUAT;
  }
  for (int k = 0; k < 3; ++k) ang[k] = node->ang[k];
  return (node->evalflags & QV_EVAL_ZXY_ANG) ? QV_ROT_ZXY : QV_ROT_XYZ;
}

// Angles from a motion carry no order of their own; the node's flag decides it.
int AngleKind(const cnkobj* node) { return (node->evalflags & QV_EVAL_ZXY_ANG) ? QV_ROT_ZXY : QV_ROT_XYZ; }

// Brings any rotation kind to a quaternion so that two motions of different kinds can be blended.
// A quaternion is left as it is.
void ToQuaternion(int kind, const int* ang, QVS_QUATERNION* qua) {
  if (kind == QV_ROT_QUAT) return;
  if (kind == QV_ROT_XYZ) {
    qvXYZAngleToQuaternion(ang, &qua->re);
  } else {
    qvZXYAngleToQuaternion(ang, &qua->re);
  }
}

using TransformFunc = void (*)(cnkobj* node);

// The drawing walk of the motion drawers: every node on a matrix of its own, posed from the
// motion, its event applied for this draw only.
class MotionWalk final : public QvTreeWalk {
 public:
  MotionWalk(const char* name, TransformFunc transform, TransformFunc skip)
      : QvTreeWalk(name, true), transform_(transform), skip_(skip) {}

 private:
  bool Enter(cnkobj*) override { return true; }
  bool Visit(cnkobj* node, int*) override {
    // Must come first: it reads this node's motion entry, including the event value that
    // qvChangeMotionObject applies below.
    transform_(node);
    cnkobj saved;
    const bool events = _qv_motion_event_flag_ != 0;
    if (events) {
      // The whole node is saved, so the restore after drawing also undoes changes the callback
      // makes to it. Without events nothing is saved and such changes stay.
      saved = *node;
      qvChangeMotionObject(node);
    }
    if (_qv_motion_callback_) _qv_motion_callback_(node);
    // Tested after the event and the callback, so either can still hide or show the node for this
    // draw.
    if (node->model && !(node->evalflags & QV_EVAL_HIDE)) _qv_objmotinfo_ptr_->draw_func_p(node->model.get());
    if (events) *node = saved;
    return true;
  }
  // A node that is passed over still has an entry in the motion, which has to be read past to keep
  // later nodes aligned.
  void Skip(cnkobj* node) override { skip_(node); }

  TransformFunc transform_;
  TransformFunc skip_;
};

}  // namespace

void qvStartMotionObj(QVS_MOTION* motion, float frame) {
  qvSetCurMotionInfoSlot(0);
  qvStartMotionObjEx(motion, frame);
}

void qvStartMotionObjEx(QVS_MOTION* motion, float frame) {
  qvStartMotionEx(motion, frame);
  QVS_MOTION_INFO* mi = _qv_motinfo_ptr_;
  const u32 t = mi->type;
  mi->get_pos_func_p = (t & QV_MOTION_POS) ? _qvGetMotionFloat3 : _qvGetMotionFloat3Dummy;
  // All three are cleared first because the slot may hold readers of an earlier motion. Exactly
  // one is set below, and qvGetMotionNodeData depends on that.
  mi->get_ang_func_p = nullptr;
  mi->get_sang_func_p = nullptr;
  mi->get_qua_func_p = nullptr;
  if (t & QV_MOTION_ANG) {
    mi->get_ang_func_p = _qvGetMotionAngle3;
  } else if (t & QV_MOTION_SANG) {
    mi->get_sang_func_p = _qvGetMotionSangle3;
  } else if (t & QV_MOTION_QUAT) {
    mi->get_qua_func_p = _qvGetMotionQuaternion;
  } else {
    mi->get_ang_func_p = _qvGetMotionAngle3Dummy;
  }
  mi->get_scl_func_p = (t & QV_MOTION_SCL) ? _qvGetMotionFloat3 : _qvGetMotionFloat3Dummy;
  // The event flag is shared by both slots, so the motion started last decides it.
  _qv_motion_event_flag_ = (t & QV_MOTION_EVENT) ? 1 : 0;
  _qv_motion_event_val_ = 0;
}

int qvGetMotionNodeData(cnkobj* cnkobj, float* pos, int* ang, float* scl, QVS_QUATERNION* qua) {
  // These nodes have no entry in the motion: the function returns without stepping, and the next
  // node reads the entry this one left.
  if (cnkobj->evalflags & QV_EVAL_SKIP) {
    std::memcpy(pos, cnkobj->pos, 12);
    std::memcpy(scl, cnkobj->scl, 12);
    return NodeRotation(cnkobj, ang, qua);
  }
  QVS_MOTION_INFO* mi = _qv_motinfo_ptr_;
  // The reads follow the stored order of position, rotation, scale and event, because each real
  // reader takes the next element by index.
  if (!mi->get_pos_func_p(pos)) std::memcpy(pos, cnkobj->pos, 12);

  int kind;
  if (mi->get_ang_func_p) {
    kind = mi->get_ang_func_p(ang) ? AngleKind(cnkobj) : NodeRotation(cnkobj, ang, qua);
  } else if (mi->get_sang_func_p) {
    // The 16-bit reader needs its own buffer; the values are then widened into the caller's int
    // angles.
    short s[3];
    if (mi->get_sang_func_p(s)) {
      for (int k = 0; k < 3; ++k) ang[k] = s[k];
      kind = AngleKind(cnkobj);
    } else {
      kind = NodeRotation(cnkobj, ang, qua);
    }
  } else {
    kind = mi->get_qua_func_p(qua) ? QV_ROT_QUAT : NodeRotation(cnkobj, ang, qua);
  }

  if (!mi->get_scl_func_p(scl)) std::memcpy(scl, cnkobj->scl, 12);

  if (_qv_motion_event_flag_) {
    // A vector or target element stored between the scale and the event is passed over.
    if (mi->type & (QV_MOTION_VECT | QV_MOTION_TARGET)) mi->cnt++;
    // With no event keys for this node, bit 0 takes the node's own hide flag and the other bits
    // keep their previous value: 6 on a hidden node becomes 7.
    if (!_qvGetMotionEvent(&_qv_motion_event_val_)) {
      const u16 hidden = (cnkobj->evalflags & QV_EVAL_HIDE) ? 1 : 0;
      _qv_motion_event_val_ = static_cast<u16>((_qv_motion_event_val_ & ~1u) | hidden);
    }
  }
  qvSetNextMotionNodeEx();
  return kind;
}

// Call once per node, since reading the values also steps the motion to the next entry.
void qvMotionTransformEx(cnkobj* cnkobj) {
  float pos[3], scl[3];
  int ang[3];
  QVS_QUATERNION qua;
  const int kind = qvGetMotionNodeData(cnkobj, pos, ang, scl, &qua);
  qvTranslateEx(reinterpret_cast<const QVS_POINT3*>(pos));
  if (kind == QV_ROT_QUAT) {
    qvQuaternionEx(&qua.re);
  } else {
    qvRotateEx(ang, kind);
  }
  qvScaleEx(reinterpret_cast<const QVS_POINT3*>(scl));
}

// Bit 0 of the event value sets or clears the hide flag on the node itself; the caller has to
// restore it.
void qvChangeMotionObject(cnkobj* cnkobj) {
  if (!_qv_motion_event_flag_) return;
  if (_qv_motion_event_val_ & 1) {
    cnkobj->evalflags |= QV_EVAL_HIDE;
  } else {
    cnkobj->evalflags &= ~u32{QV_EVAL_HIDE};
  }
}

void qvSetMotionCallback(QvMotionCallback func) { _qv_motion_callback_ = func; }

// The values are discarded; the call is made for its side effect of stepping to the next entry.
void _qvSkipMotionNode(cnkobj* node) {
  float pos[3], scl[3];
  int ang[3];
  QVS_QUATERNION qua;
  qvGetMotionNodeData(node, pos, ang, scl, &qua);
}

// Steps both slots, as a linked draw keeps one position in each motion.
void _qvSkipMotionLinkNode(cnkobj* node) {
  float pos[3], scl[3];
  QVS_QUATERNION qua;
  qvGetMotionLinkNodeData(node, pos, scl, &qua);
}

// Expects the motion to be started and the draw function to be set already.
void _qvPushPopMotion(cnkobj* node) {
  MotionWalk walk("qvDrawMotion", qvMotionTransformEx, _qvSkipMotionNode);
  walk.Run(node);
}
void _qvPushPopMotionLink(cnkobj* node) {
  MotionWalk walk("qvDrawMotionLink", qvMotionLinkTransformEx, _qvSkipMotionLinkNode);
  walk.Run(node);
}

void qvDrawMotion(cnkobj* object, QVS_MOTION* motion, float frame, QvDrawModelFunc pDrawFunc) {
  qvStartMotionObj(motion, frame);
  _qv_objmotinfo_ptr_->draw_func_p = pDrawFunc;
  _qvPushPopMotion(object);
}

// Slot 0 is started last, which leaves it current and makes its motion decide the shared event
// flag.
void qvStartMotionLink(QVS_MOTION_LINK* motion_link, float rate) {
  qvSetCurMotionInfoSlot(1);
  qvStartMotionObjEx(motion_link->motion[1], motion_link->frame[1]);
  qvSetCurMotionInfoSlot(0);
  qvStartMotionObjEx(motion_link->motion[0], motion_link->frame[0]);
  _qv_motionlink_info_.rate = rate;
}

int qvGetMotionLinkNodeData(cnkobj* cnkobj, float* pos, float* scl, QVS_QUATERNION* qua) {
  const f32 r = _qv_motionlink_info_.rate;
  float pos0[3], pos1[3], scl0[3], scl1[3];
  int ang0[3], ang1[3];
  QVS_QUATERNION qua0, qua1;

  qvSetCurMotionInfoSlot(1);
  const int kind1 = qvGetMotionNodeData(cnkobj, pos1, ang1, scl1, &qua1);
  // Kept aside because reading slot 0 may overwrite the same global.
  const u16 e1 = _qv_motion_event_val_;
  qvSetCurMotionInfoSlot(0);
  const int kind0 = qvGetMotionNodeData(cnkobj, pos0, ang0, scl0, &qua0);
  // Below a rate of 1 the event comes from slot 1's motion; otherwise slot 0's value stands.
  if (_qv_motion_event_flag_ && r < 1.0f) _qv_motion_event_val_ = e1;

  ToQuaternion(kind0, ang0, &qua0);
  ToQuaternion(kind1, ang1, &qua1);
  // Rate 0 gives slot 0's value and rate 1 gives slot 1's: 10 and 20 at 0.25 blend to 12.5.
  for (int k = 0; k < 3; ++k) {
    pos[k] = pos0[k] * (1.0f - r) + pos1[k] * r;
    scl[k] = scl0[k] * (1.0f - r) + scl1[k] * r;
  }
  qvInterpolateQuaternion(&qua0.re, &qua1.re, r, &qua->re);
  return QV_ROT_QUAT;
}

void qvMotionLinkTransformEx(cnkobj* cnkobj) {
  float pos[3], scl[3];
  QVS_QUATERNION qua;
  qvGetMotionLinkNodeData(cnkobj, pos, scl, &qua);
  qvTranslateEx(reinterpret_cast<const QVS_POINT3*>(pos));
  qvQuaternionEx(&qua.re);
  qvScaleEx(reinterpret_cast<const QVS_POINT3*>(scl));
}

void qvDrawMotionLink(cnkobj* object, QVS_MOTION_LINK* motion_link, float rate, QvDrawModelFunc pDrawFunc) {
  qvStartMotionLink(motion_link, rate);
  _qv_objmotinfo_ptr_->draw_func_p = pDrawFunc;
  _qvPushPopMotionLink(object);
}

// Reads a single entry and never steps to another. Every value that the motion lacks falls back to
// the camera's own.
void qvGetCameraMotion(QVS_CAMERA* camera, QVS_MOTION* motion, QVS_CMOTION_DATA* data, float frame) {
  qvSetCurMotionInfoSlot(0);
  qvStartMotionEx(motion, frame);
  QVS_MOTION_INFO* mi = _qv_motinfo_ptr_;
  const u32 t = mi->type;
  const f32 cpos[3] = {camera->px, camera->py, camera->pz};
  const f32 cvec[3] = {camera->vx, camera->vy, camera->vz};

  // The type flag is tested first so that an element kind the motion does not store leaves the
  // index alone, while a stored one without keys still advances it.
  if (!(t & QV_MOTION_POS) || !_qvGetMotionFloat3(data->pos)) std::memcpy(data->pos, cpos, sizeof(cpos));
  // Rotation, whichever kind, takes one element and is passed over unread. With position, angle
  // and vector stored, the vector is thus read at index 2.
  if (t & (QV_MOTION_ANG | QV_MOTION_SANG | QV_MOTION_QUAT)) mi->cnt++;
  if (t & QV_MOTION_SCL) mi->cnt++;
  if (!(t & (QV_MOTION_VECT | QV_MOTION_TARGET)) || !_qvGetMotionFloat3(data->vect)) {
    std::memcpy(data->vect, cvec, sizeof(cvec));
  }
  if (t & QV_MOTION_EVENT) mi->cnt++;
  // Roll is stored before the view angle, so the two reads cannot be swapped.
  if (!(t & QV_MOTION_ROLL) || !_qvGetMotionSangle1(data->roll)) *data->roll = camera->roll;
  if (!(t & QV_MOTION_VANG) || !_qvGetMotionSangle1(data->ang)) *data->ang = camera->ang;
}
