// Collects the system library's error lines while alive, each without its caller-address prefix
// and its newline, and puts the output back as the program starts it afterwards.
#pragma once
#include <string>
#include <vector>

#include "kaldo/kd_error.h"

namespace testsupport {

class ErrorLines {
 public:
  ErrorLines() {
    Current() = &lines_;
    _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER);
    _kdErrorSetUserOutput([](const char* piece) {
      const std::string p = piece;
      // A line comes as three pieces: "%08x/", the words and "\n".
      if (p == "\n" || (p.size() == 9 && p.back() == '/')) return;
      if (Current()) Current()->push_back(p);
    });
  }
  ~ErrorLines() {
    _kdErrorSystemInit();
    Current() = nullptr;
  }
  ErrorLines(const ErrorLines&) = delete;
  ErrorLines& operator=(const ErrorLines&) = delete;

  const std::vector<std::string>& Get() const { return lines_; }
  // How many of the lines are `line`, whole.
  int Count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : lines_) n += l == line;
    return n;
  }

 private:
  static std::vector<std::string>*& Current() {
    static std::vector<std::string>* current = nullptr;
    return current;
  }
  std::vector<std::string> lines_;
};

}  // namespace testsupport
