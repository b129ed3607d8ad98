/*
 * Lowers, drops and probes the capabilities that let a thread pass file modes. FileRightsApplied
 * touches only the effective set, DropFileOverridesForGood also empties the sets they could come
 * back from, and RightsApply tests the outcome with a real open. Changes start from the sets just
 * read, so the other bits are written back as they were.
 */
#include "support/host_rights.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hostrights {
namespace {

// Capabilities 1 and 2 give the mask 2 | 4 = 6.
constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);  // both in word 0

// The calling thread's capability sets (raw system calls: they act on this thread only).
bool Get(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capget, &header, data) == 0;
}
bool Set(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

FileRightsApplied::FileRightsApplied() {
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (!Get(data)) return;
  // Nothing to lower: ok_ becomes true but lowered_ stays false, so the destructor raises nothing.
  if ((data[0].effective & kOverrides) == 0) {
    ok_ = true;
    return;
  }
  data[0].effective &= ~kOverrides;
  ok_ = lowered_ = Set(data);
}

FileRightsApplied::~FileRightsApplied() {
  if (!lowered_) return;
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (!Get(data)) return;
  // Masked with permitted, since the kernel refuses an effective bit that is not permitted.
  data[0].effective |= data[0].permitted & kOverrides;
  Set(data);
}

bool DropFileOverridesForGood() {
  __user_cap_data_struct now[_LINUX_CAPABILITY_U32S_3] = {};
  if (!Get(now)) return false;
  // A user who is not root and holds neither gains them from no program it runs.
  if (::geteuid() != 0 && ::getuid() != 0 && (now[0].permitted & kOverrides) == 0) return true;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    // The read comes first because a drop needs CAP_SETPCAP even when the bit is already gone.
    if (::prctl(PR_CAPBSET_READ, cap) == 1 && ::prctl(PR_CAPBSET_DROP, cap) != 0) return false;
  }
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (!Get(data)) return false;
  data[0].effective &= ~kOverrides;
  data[0].permitted &= ~kOverrides;
  data[0].inheritable &= ~kOverrides;
  return Set(data);
}

bool RightsApply(const std::string& scratch) {
  const std::string closed = scratch + "/rights-check";
  // A folder that cannot be made, for instance because the name exists, also gives false.
  if (::mkdir(closed.c_str(), 0) != 0) return false;
  const int fd = ::open(closed.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  ::rmdir(closed.c_str());
  return fd < 0;
}

}  // namespace hostrights
