// Whole frames of an interlaced display, as a progressive display shows them. In interlaced
// frame mode the GS scans each field from the displayed buffer: the even field's lines go to the
// picture's even rows, the odd field's half a line lower to its odd rows. A game that holds a
// still picture may draw each field with its own half-line offset for that (its fields then take
// turns between two pictures), so the read-out of one field alone (its lines doubled) moves up
// and down half a line from field to field; woven with the field before, it stands still. A
// moving picture is shown a field at a time, as read out: weaving it would comb its edges.
#pragma once
#include "ee/types.h"
#include "gs/gs.h"

namespace host {

// How the field was scanned: `interlaced` when each field shows the buffer's lines (SMODE2 INT
// and FFMD both set: the read-out doubles them), `parity` 0 for the even field and 1 for the odd
// one, `vblank` the count of v-blanks that ended it.
struct FieldScan {
  bool interlaced = false;
  u32 parity = 0;
  u64 vblank = 0;
};

// Weaves a field picture with the one taken at the v-blank before when the two fields before it
// were taken at the two v-blanks before, all three interlaced with alternating parity and of the
// same size, and the one two fields back is the same picture (a still scene): the rows of the
// field's parity come from it, the others from the field before. Otherwise the picture stays as
// read out.
class FieldWeave {
 public:
  void Take(const gs::Image& field, const FieldScan& scan, gs::Image* whole);

 private:
  struct Held {
    gs::Image picture;
    FieldScan scan;
    bool held = false;
  };
  Held last_, before_last_;
};

// The scan of the field now shown: the GS's SMODE2 and CSR.FIELD, the kernel's v-blank count.
FieldScan CurrentFieldScan();
// Reads the displayed picture out and weaves it; false (with an empty image) when no read
// circuit is on.
bool ReadWholeFrame(FieldWeave* weave, gs::Image* whole);

}  // namespace host
