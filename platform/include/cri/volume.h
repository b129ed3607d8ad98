// Host side of the disc volume stand-in: the disc root the images are found in, direct mounts
// for tests and tools, and test hooks (injected failures, a cap on sectors per read, a log).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "ee/types.h"

namespace cri {

// Folder that stands for the disc ("" for none: every image is missing). Image paths given to
// ADXF_AddRofsVol resolve inside it, case-insensitively; no other host path is ever opened.
void SetDiscRoot(const std::string& root);
const std::string& DiscRoot();
// The files and folders inside host folder `dir` that the disc name `name` matches by the disc's
// rules (any case, an ISO version ";N" and one trailing "." left out). Two or more are a clash:
// the disc then finds neither.
std::vector<std::string> DiscEntries(const std::string& dir, std::string_view name);

// Mounts the folder or ISO 9660 image at host path `path` as device `dev`, as ADXF_AddRofsVol
// does after resolving its image inside the disc root. 0 or a negative ADXF_ERR_*; `error`
// (when given) receives the reason.
int MountVolumeAt(const char* dev, const std::string& path, std::string* error = nullptr);
// Reason of the last refused mount ("" after a successful one).
const std::string& LastMountError();

// True when `name` is a file on its device (the default device when the name gives none), looked
// up from the device's current directory as ADXF_Open looks it up.
bool OnVolume(const char* name);

// The volume-layer calls whose failure a test can inject.
enum class Call { kInit, kAddVol, kOpen, kLoadDir, kSetDir, kChangeDir };
// The next `times` calls of `call` fail with `code` (ADXF_Open with null, whatever the code).
void FailNext(Call call, int code, int times = 1);

// What the reads requested from now on do at their v-blank.
enum class ReadOutcome { kNormal, kError, kNeverEnds };
void SetReadOutcome(ReadOutcome outcome);
// At most this many sectors accepted per ADXF_ReadNw (0: no cap).
void SetSectorCap(u32 sectors);

// Records "open NAME" / "open NAME failed" and "read NAME SECTOR+COUNT" (at request time) while
// set; null stops recording.
void SetTrace(std::vector<std::string>* trace);

// Back to the state before ROFS_Init: volumes unmounted, handles closed, hooks cleared. The
// disc root is kept.
void ResetVolumeLayer();

}  // namespace cri
