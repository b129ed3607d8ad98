// Motion evaluation: key-pair search, the interpolators of every key form, and the element
// readers over the current evaluation slot.
#include <cmath>
#include <cstdint>

#include "qvExtent.h"
#include "quova/qv_motion.h"

// Samples keyed motion data at one frame. A start call fills the current slot with the data
// pointer, the clamped frame and the interpolators to use; each element reader then takes the next
// key array of the current node entry, hands it to an interpolator and moves the element index on,
// and a next-node call steps to the following entry. Entry counts and data extents are set per
// slot beforehand and consumed by the start. Everything goes through the shared current-slot
// pointer, so a slot must be chosen before it is started or read.
QVS_MOTION_INFO _qv_motion_info_[2];
QVS_MOTION_INFO* _qv_motinfo_ptr_ = &_qv_motion_info_[0];

// Index 1 is used when the motion has the spline flag. Only the three-float form has a spline
// version; the angle tables repeat the linear one so that they can be indexed the same way.
const QvMotionIntFunc _qv_motion_int_f3_func_table_[2] = {qvMotionIntLinearF3, qvMotionIntOverhauserF3};
const QvMotionIntFunc _qv_motion_int_a3_func_table_[2] = {qvMotionIntLinearA3, qvMotionIntLinearA3};
const QvMotionIntFunc _qv_motion_int_a1_func_table_[2] = {qvMotionIntLinearA1, qvMotionIntLinearA1};
const QvMotionIntFunc _qv_motion_int_sa3_func_table_[2] = {qvMotionIntLinearSA3, qvMotionIntLinearSA3};

namespace {

// The index is widened to 64 bits before the multiplication, so a large index times the key size
// does not wrap at 32 bits.
inline u8* KeyAt(void* key, int size, unsigned int i) { return static_cast<u8*>(key) + static_cast<u64>(i) * size; }
inline u32 Frame32(const u8* k) { return *reinterpret_cast<const u32*>(k); }
inline u16 Frame16(const u8* k) { return *reinterpret_cast<const u16*>(k); }

// Frames before 0 are evaluated at 0; frames are whole-numbered as u32, so larger ones stop at
// the last float below 2^32.
inline float ClampFrame(float frame) {
  // Written as a negated comparison so that NaN also ends up at 0; the later float-to-u32 casts
  // rely on this.
  if (!(frame > 0.0f)) return 0.0f;
  return frame < 4294967040.0f ? frame : 4294967040.0f;
}

// The signed 16-bit difference: the shorter way round the 65536-unit circle (taken on the low
// 16 bits, so keys anywhere in the 32-bit range cannot overflow the subtraction).
inline float AngleStep(s32 a, s32 b) {
  // From 65000 to 500 the raw difference is -64500, whose low 16 bits are 1036, so the step is
  // +1036 rather than almost a full turn back. Angles exactly 32768 apart step by -32768.
  return static_cast<float>(static_cast<s16>(static_cast<u16>(static_cast<u32>(b) - static_cast<u32>(a))));
}

// A + rate x d truncated toward zero; a far-off rate saturates at the 32-bit range.
inline s32 AngleAt(s32 a, float rate, float d) {
  // With a = 100, rate 0.5 and d = -301 this is -50.5, returned as -50.
  const float f = static_cast<float>(a) + rate * d;
  // The negated test catches NaN as well as values that are too low; NaN returns the first key's
  // angle unchanged.
  if (!(f > -2147483648.0f)) return f != f ? a : INT32_MIN;
  if (!(f < 2147483648.0f)) return INT32_MAX;
  return static_cast<s32>(f);
}

// The two keys around a frame and the blend rate between them: 0 gives k1, 1 gives k2. The rate
// can leave 0 to 1 outside the keyed range.
struct Pair {
  u8* k1;
  u8* k2;
  float rate;
};
Pair LinearKeys(void* key, int size, unsigned int nbkeys, float frame) {
  Pair p;
  _qvGetMotionLinearKeys(key, size, nbkeys, frame, reinterpret_cast<void**>(&p.k1), reinterpret_cast<void**>(&p.k2),
                         &p.rate);
  return p;
}
Pair LinearKeys16(void* key, int size, unsigned int nbkeys, float frame) {
  Pair p;
  _qvGetMotionLinearKeys16(key, size, nbkeys, frame, reinterpret_cast<void**>(&p.k1),
                           reinterpret_cast<void**>(&p.k2), &p.rate);
  return p;
}

// Bytes of one key of the form each interpolator reads.
struct KeyForm {
  QvMotionIntFunc fn;
  u32 bytes;
};
// An interpolator used by an element reader must have a row here: KeysInside refuses a function it
// does not find once an extent is known.
constexpr KeyForm kKeyForms[] = {
    {qvMotionIntLinearF3, sizeof(QVS_KEY_F3)},   {qvMotionIntOverhauserF3, sizeof(QVS_KEY_F3)},
    {qvMotionIntLinearA3, sizeof(QVS_KEY_A3)},   {qvMotionIntLinearA1, sizeof(QVS_KEY_A1)},
    {qvMotionIntLinearSA3, sizeof(QVS_KEY_SA3)}, {qvMotionIntLinearSA1, sizeof(QVS_KEY_SA1)},
    {qvMotionIntLinearQ, sizeof(QVS_KEY_Q)},     {qvMotionIntEvent, sizeof(QVS_KEY_EV)},
};

// True when [p, p + bytes) lies inside the slot's known extent and starts on a word there (or no
// extent is known): entries and keys are read in words.
bool Inside(const QVS_MOTION_INFO* mi, const void* p, u64 bytes) {
  return QvExtent{mi->extent_lo, mi->extent_hi}.HoldsWords(p, bytes);
}

// Checks the whole key array, count times key size, against the slot's extent. With no extent
// recorded, every array is accepted without a table lookup.
bool KeysInside(const QVS_MOTION_INFO* mi, QvMotionIntFunc fn, const void* key, u32 n) {
  if (!mi->extent_lo) return true;
  for (const KeyForm& f : kKeyForms) {
    if (f.fn == fn) return Inside(mi, key, u64{n} * f.bytes);
  }
  return false;
}

// Reads element `cnt` of the current node entry through an interpolator; advances `cnt`.
int ReadElement(QvMotionIntFunc fn, void* dst) {
  QVS_MOTION_INFO* mi = _qv_motinfo_ptr_;
  // The index advances before any check, so an element that turns out to be absent still uses up
  // its position and the next read gets the element after it.
  const u32 i = mi->cnt++;
  // Past the motion's node entries, or past the elements of an entry, nothing is read.
  if (!mi->mdata || mi->nbnodes == 0 || i >= static_cast<u32>(mi->mdata_nbkeys_ofs) / 4) return 0;
  // An entry or a key array reaching outside the motion's chunk, or off a word inside it, is not
  // read.
  if (!Inside(mi, mi->mdata, static_cast<u32>(mi->mdata_size))) return 0;
  // The pointer row and the count row run in parallel: entry i of one belongs to entry i of the
  // other.
  void* key = mi->key[i].get();
  u32 n = mi->nbkeys[i];
  if (!key || n == 0) return 0;  // no keys: the element is absent for this node
  if (!KeysInside(mi, fn, key, n)) return 0;
  fn(key, n, mi->frame, dst);
  return 1;
}

// Stands in for a null motion: its null data makes every element read return 0.
const QVS_MOTION kEmptyMotion = {};
// Pending values, one per slot, held here until the next start of that slot takes them and resets
// them.
u32 g_entry_count[2] = {QV_MOTION_NODES_UNKNOWN, QV_MOTION_NODES_UNKNOWN};
QvExtent g_extent[2] = {};

}  // namespace

// The slot number is used unmasked as an array index, so it must be 0 or 1.
void qvSetCurMotionInfoSlot(int Slot) { _qv_motinfo_ptr_ = &_qv_motion_info_[Slot]; }

void qvSetMotionEntryCount(int Slot, unsigned int count) { g_entry_count[Slot & 1] = count; }

void qvSetMotionDataExtent(int Slot, const void* base, unsigned int size) {
  g_extent[Slot & 1] = QvExtent::Of(base, size);
}

// Lays out one node entry of MDataCnt elements: a row of 32-bit key pointers, then a row of 32-bit
// key counts. For 3 elements the counts begin at byte 12 and the next entry at byte 24.
void _qvSetMDataCnt(int MDataCnt) {
  QVS_MOTION_INFO* mi = _qv_motinfo_ptr_;
  mi->mdata_nbkeys_ofs = 4 * MDataCnt;
  mi->mdata_size = 8 * MDataCnt;
  mi->key = reinterpret_cast<ee::Ptr32<void>*>(mi->mdata);
  // No motion data: no key-count row either (an offset from null is no address).
  mi->nbkeys = mi->mdata ? reinterpret_cast<u32*>(mi->mdata + mi->mdata_nbkeys_ofs) : nullptr;
  mi->cnt = 0;
}

// Starts whichever slot is current. The data pointer has to be set before _qvSetMDataCnt, which
// derives both rows from it.
void qvStartMotionEx(QVS_MOTION* motion, float frame) {
  const QVS_MOTION* m = motion ? motion : &kEmptyMotion;
  QVS_MOTION_INFO* mi = _qv_motinfo_ptr_;
  mi->mdata = static_cast<u8*>(m->mdata.get());
  mi->nbframes = m->nbFrame;
  mi->type = m->type;
  mi->frame = ClampFrame(frame);
  mi->cnt = 0;
  // A count given for this slot holds for this start only.
  const int slot = mi == &_qv_motion_info_[1] ? 1 : 0;
  mi->nbnodes = g_entry_count[slot];
  g_entry_count[slot] = QV_MOTION_NODES_UNKNOWN;
  mi->extent_lo = g_extent[slot].lo;
  mi->extent_hi = g_extent[slot].hi;
  g_extent[slot] = {};
  // The masked bits of inp_fn give the number of elements per node entry, and through it the entry
  // stride.
  _qvSetMDataCnt(m->inp_fn & QV_MOTION_INP_COUNT);
  int s = (m->inp_fn & QV_MOTION_INP_SPLINE) ? 1 : 0;
  mi->int_f3_func_p = _qv_motion_int_f3_func_table_[s];
  mi->int_a3_func_p = _qv_motion_int_a3_func_table_[s];
  mi->int_sa3_func_p = _qv_motion_int_sa3_func_table_[s];
  mi->int_a1_func_p = _qv_motion_int_a1_func_table_[0];
}

// The count includes the current entry. With a count of 2, the first call leaves 1 and moves on;
// the second leaves 0 and stays, after which reads return 0.
void qvSetNextMotionNodeEx() {
  QVS_MOTION_INFO* mi = _qv_motinfo_ptr_;
  mi->cnt = 0;
  if (!mi->mdata || mi->nbnodes == 0) return;
  // The last counted entry stays current; the count of 0 then keeps it from being read.
  if (mi->nbnodes != QV_MOTION_NODES_UNKNOWN && --mi->nbnodes == 0) return;
  mi->mdata += mi->mdata_size;
  mi->key = reinterpret_cast<ee::Ptr32<void>*>(mi->mdata);
  mi->nbkeys = reinterpret_cast<u32*>(mi->mdata + mi->mdata_nbkeys_ofs);
  mi->cnt = 0;
}

// Binary search for the last key whose frame is not above the wanted one; keys must be in
// ascending order. Key hi, if it exists, is always later than the frame. With keys at 0, 10, 20
// and frame 12, lo goes to 1, hi to 2, and 1 is returned. Key 0 is never compared, so a frame
// before the first key also returns 0, and among equal frames the last one wins.
unsigned int _qvMotionSearchKey(void* key, int KeySize, unsigned int nbkeys, unsigned int frame) {
  unsigned int lo = 0, hi = nbkeys;
  while (hi - lo >= 2) {
    unsigned int mid = (lo + hi) / 2;
    if (frame < Frame32(KeyAt(key, KeySize, mid))) hi = mid; else lo = mid;
  }
  return lo;
}

// The same search over keys that begin with a 16-bit frame number.
unsigned int _qvMotionSearchKey16(void* key, int KeySize, unsigned int nbkeys, unsigned short frame) {
  unsigned int lo = 0, hi = nbkeys;
  while (hi - lo >= 2) {
    unsigned int mid = (lo + hi) / 2;
    if (frame < Frame16(KeyAt(key, KeySize, mid))) hi = mid; else lo = mid;
  }
  return lo;
}

// Needs at least one key, since key 0 is read regardless. A frame before the first key gives a
// negative rate: keys at 10 and 20 with frame 5 give -0.5.
void _qvGetMotionLinearKeys(void* key, int KeySize, unsigned int nbkeys, float frame, void** pKey1, void** pKey2,
                            float* pRate) {
  frame = ClampFrame(frame);
  unsigned int i = _qvMotionSearchKey(key, KeySize, nbkeys, static_cast<u32>(frame));
  u8* k1 = KeyAt(key, KeySize, i);
  // The last key is paired with the first, which makes the span zero or negative; the rate is then
  // the plain frame distance, and 0 exactly on the last key.
  u8* k2 = i + 1 < nbkeys ? KeyAt(key, KeySize, i + 1) : KeyAt(key, KeySize, 0);
  s32 span = static_cast<s32>(Frame32(k2) - Frame32(k1));
  float d = frame - static_cast<float>(Frame32(k1));
  *pKey1 = k1;
  *pKey2 = k2;
  *pRate = span > 0 ? d / static_cast<float>(span) : d;
}

void _qvGetMotionLinearKeys16(void* key, int KeySize, unsigned int nbkeys, float frame, void** pKey1, void** pKey2,
                              float* pRate) {
  frame = ClampFrame(frame);
  // These keys store 16-bit frames, so the search compares only the low 16 bits of the whole
  // frame.
  auto whole = static_cast<u16>(static_cast<u32>(frame) & 0xFFFF);
  unsigned int i = _qvMotionSearchKey16(key, KeySize, nbkeys, whole);
  u8* k1 = KeyAt(key, KeySize, i);
  u8* k2 = i + 1 < nbkeys ? KeyAt(key, KeySize, i + 1) : KeyAt(key, KeySize, 0);
  // The gap is read as signed 16-bit, so keys more than 32767 frames apart count as having no
  // positive span and the rate becomes the plain distance.
  s16 span = static_cast<s16>(static_cast<u16>(Frame16(k2) - Frame16(k1)));
  float d = frame - static_cast<float>(Frame16(k1));
  *pKey1 = k1;
  *pKey2 = k2;
  *pRate = span > 0 ? d / static_cast<float>(span) : d;
}

// Every interpolator leaves its destination as it was when the key array is empty.
void qvMotionIntLinearF3(void* key, unsigned int nbkeys, float frame, void* dst) {
  if (nbkeys == 0) return;
  Pair p = LinearKeys(key, sizeof(QVS_KEY_F3), nbkeys, frame);
  const auto* a = reinterpret_cast<const QVS_KEY_F3*>(p.k1);
  const auto* b = reinterpret_cast<const QVS_KEY_F3*>(p.k2);
  auto* out = static_cast<float*>(dst);
  // With a single key both ends are the same key, the difference is 0 and any finite rate returns
  // that key's value.
  for (int c = 0; c < 3; ++c) out[c] = a->v[c] + p.rate * (b->v[c] - a->v[c]);
}

// Cubic through four neighbouring keys: the curve passes through p1 at t = 0 and p2 at t = 1,
// while p0 and p3 shape the slopes there.
void qvMotionIntOverhauserF3(void* key, unsigned int nbkeys, float frame, void* dst) {
  if (nbkeys == 0) return;
  frame = ClampFrame(frame);
  const unsigned int n = nbkeys;
  unsigned int i = _qvMotionSearchKey(key, sizeof(QVS_KEY_F3), n, static_cast<u32>(frame));
  const auto* keys = static_cast<const QVS_KEY_F3*>(key);
  // Adding n before subtracting 1 keeps the unsigned index from wrapping: with 4 keys and i = 0
  // the previous key is 3. All neighbours wrap round the array, so short arrays reuse keys.
  const QVS_KEY_F3& p0 = keys[(i + n - 1) % n];
  const QVS_KEY_F3& p1 = keys[i];
  const QVS_KEY_F3& p2 = keys[(i + 1) % n];
  const QVS_KEY_F3& p3 = keys[(i + 2) % n];
  s32 span = static_cast<s32>(p2.frame - p1.frame);
  // On the last key p2 is the first key and the span is not positive; dividing by 1 avoids a zero
  // or negative divisor.
  float div = span > 0 ? static_cast<float>(span) : 1.0f;
  float t = (frame - static_cast<float>(p1.frame)) / div;
  float t2 = t * t, t3 = t2 * t;
  // The four weights sum to 1. At t = 0.5 they are -0.0625, 0.5625, 0.5625 and -0.0625.
  float w0 = 0.5f * (-t3 + 2.0f * t2 - t);
  float w1 = 1.5f * t3 - 2.5f * t2 + 1.0f;
  float w2 = -1.5f * t3 + 2.0f * t2 + 0.5f * t;
  float w3 = 0.5f * (t3 - t2);
  auto* out = static_cast<float*>(dst);
  for (int c = 0; c < 3; ++c) out[c] = ((w0 * p0.v[c] + w1 * p1.v[c]) + w2 * p2.v[c]) + w3 * p3.v[c];
}

void qvMotionIntLinearA3(void* key, unsigned int nbkeys, float frame, void* dst) {
  if (nbkeys == 0) return;
  Pair p = LinearKeys(key, sizeof(QVS_KEY_A3), nbkeys, frame);
  const auto* a = reinterpret_cast<const QVS_KEY_A3*>(p.k1);
  const auto* b = reinterpret_cast<const QVS_KEY_A3*>(p.k2);
  auto* out = static_cast<s32*>(dst);
  for (int c = 0; c < 3; ++c) {
    // The result is not wrapped back into one turn: from 65000 to 500 at rate 1 it is 66036, the
    // same angle as 500.
    out[c] = AngleAt(a->v[c], p.rate, AngleStep(a->v[c], b->v[c]));
  }
}

void qvMotionIntLinearA1(void* key, unsigned int nbkeys, float frame, void* dst) {
  if (nbkeys == 0) return;
  Pair p = LinearKeys(key, sizeof(QVS_KEY_A1), nbkeys, frame);
  const auto* a = reinterpret_cast<const QVS_KEY_A1*>(p.k1);
  const auto* b = reinterpret_cast<const QVS_KEY_A1*>(p.k2);
  *static_cast<s32*>(dst) = AngleAt(a->v, p.rate, AngleStep(a->v, b->v));
}

void qvMotionIntLinearSA3(void* key, unsigned int nbkeys, float frame, void* dst) {
  if (nbkeys == 0) return;
  Pair p = LinearKeys16(key, sizeof(QVS_KEY_SA3), nbkeys, frame);
  const auto* a = reinterpret_cast<const QVS_KEY_SA3*>(p.k1);
  const auto* b = reinterpret_cast<const QVS_KEY_SA3*>(p.k2);
  auto* out = static_cast<s16*>(dst);
  for (int c = 0; c < 3; ++c) {
    // Computed in 32 bits, then cut to the low 16, which wraps round the circle: halfway from
    // 32000 to -32000 is 32768, stored as -32768.
    const s32 v = AngleAt(a->v[c], p.rate, AngleStep(a->v[c], b->v[c]));
    out[c] = static_cast<s16>(static_cast<u16>(v));
  }
}

void qvMotionIntLinearSA1(void* key, unsigned int nbkeys, float frame, void* dst) {
  if (nbkeys == 0) return;
  Pair p = LinearKeys16(key, sizeof(QVS_KEY_SA1), nbkeys, frame);
  const auto* a = reinterpret_cast<const QVS_KEY_SA1*>(p.k1);
  const auto* b = reinterpret_cast<const QVS_KEY_SA1*>(p.k2);
  const s32 v = AngleAt(a->v, p.rate, AngleStep(a->v, b->v));
  *static_cast<s16*>(dst) = static_cast<s16>(static_cast<u16>(v));
}

void qvMotionIntLinearQ(void* key, unsigned int nbkeys, float frame, void* dst) {
  if (nbkeys == 0) return;
  Pair p = LinearKeys(key, sizeof(QVS_KEY_Q), nbkeys, frame);
  // The quaternion starts after the key's 4-byte frame number.
  const auto* a = reinterpret_cast<const QVS_QUATERNION*>(p.k1 + 4);
  const auto* b = reinterpret_cast<const QVS_QUATERNION*>(p.k2 + 4);
  qvInterpolateQuaternion(&a->re, &b->re, p.rate, &static_cast<QVS_QUATERNION*>(dst)->re);
}

// Events are stepped, not blended: between two keys the earlier value holds until the next key's
// frame. With keys at 0 and 10, frame 9.5 still gives the first value, while frame 12 has rate 2
// and gives the value of the key paired with the last, which is the first one.
void qvMotionIntEvent(void* key, unsigned int nbkeys, float frame, void* dst) {
  if (nbkeys == 0) return;
  Pair p = LinearKeys16(key, sizeof(QVS_KEY_EV), nbkeys, frame);
  const auto* a = reinterpret_cast<const QVS_KEY_EV*>(p.k1);
  const auto* b = reinterpret_cast<const QVS_KEY_EV*>(p.k2);
  *static_cast<u16*>(dst) = p.rate <= 1.0f ? a->v : b->v;
}

// The readers return 1 after writing the destination. On 0 the destination is untouched, so the
// caller must supply a fall-back.
int _qvGetMotionFloat3(float* pos) { return ReadElement(_qv_motinfo_ptr_->int_f3_func_p, pos); }
int _qvGetMotionAngle3(int* ang) { return ReadElement(_qv_motinfo_ptr_->int_a3_func_p, ang); }
int _qvGetMotionSangle3(short* ang) { return ReadElement(_qv_motinfo_ptr_->int_sa3_func_p, ang); }
int _qvGetMotionSangle1(short* pAng) { return ReadElement(qvMotionIntLinearSA1, pAng); }
int _qvGetMotionQuaternion(QVS_QUATERNION* qua) { return ReadElement(qvMotionIntLinearQ, qua); }
int _qvGetMotionEvent(unsigned short* event) { return ReadElement(qvMotionIntEvent, event); }
// Used for an element kind the motion does not store at all. Unlike a real reader it leaves the
// element index alone, so the following elements keep their positions.
int _qvGetMotionFloat3Dummy(float*) { return 0; }
int _qvGetMotionAngle3Dummy(int*) { return 0; }
