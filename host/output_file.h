// The run's output files (--wav, --trace-tasks): opened before the run without touching what
// they hold, so that a run refused after they were opened leaves the last run's files as they
// were; emptied only when the run starts.
#pragma once
#include <string>

namespace host {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Not started: closed, and a file it made is removed again.
  ~OutputFile();

  // Opens `path` for writing: made when missing (at the end of a link to a missing file too),
  // else opened as it is. A FIFO with no reader yet is waited for, said in one line naming it as
  // `what` ("the WAV file"); a stop signal ends the wait (reason: EINTR's). False with the host's
  // reason in `reason`.
  bool Open(const std::string& path, std::string* reason, const char* what = "an output");
  // The output `path` is the standard output: written through descriptor 1 as it is open (a
  // copy of it), never emptied. False with the host's reason.
  bool OpenStandardOutput(const std::string& path, std::string* reason);
  // The run starts: an existing regular file is emptied (the standard output is not). Hands the
  // descriptor over (the caller
  // closes it), or -1 with the reason when the file cannot be emptied.
  int Start(std::string* reason);
  // The run never started: closed, and a file it made is removed. Nothing once started.
  void Discard();

 private:
  int fd_ = -1;
  bool made_ = false;
  bool standard_output_ = false;
  std::string path_;
  std::string made_path_;  // the file made: the path, or where the link the path names ends
};

}  // namespace host
