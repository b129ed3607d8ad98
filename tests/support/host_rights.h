// The host's file rights applied to a test as to a user who is not root. Tests often run as root,
// whom modes do not stop: two capabilities (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) let root read,
// write and search whatever the modes say. Without them root meets the owner's bits of its own
// files like any user.
#pragma once

#include <string>

namespace hostrights {

// While it lives, the calling thread (the one a test and the game it drives run on) lacks both
// capabilities in its effective set; they stay permitted, so the end of the scope raises them
// again. A user who never had them is left as it is.
class FileRightsApplied {
 public:
  FileRightsApplied();
  ~FileRightsApplied();
  FileRightsApplied(const FileRightsApplied&) = delete;
  FileRightsApplied& operator=(const FileRightsApplied&) = delete;
  // False when the capabilities could not be lowered (the rights do not apply).
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  bool lowered_ = false;
};

// For a child process before it runs a program: drops both capabilities for good (from the
// bounding set too, so that even a program run as root starts without them). False when they
// could not be dropped.
bool DropFileOverridesForGood();

// True when the host's rights stop the calling thread: a folder of mode 000 cannot be opened.
// Made and removed in `scratch`, an existing folder the thread may write.
bool RightsApply(const std::string& scratch);

}  // namespace hostrights
