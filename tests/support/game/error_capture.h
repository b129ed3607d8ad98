// Collects what the game reports through its error output while the capture lives, and puts the
// output back as the program starts it afterwards.
#pragma once
#include <string>

#include "kaldo/kd_error.h"

namespace gametest {

class ErrorCapture {
 public:
  ErrorCapture() {
    Text().clear();
    _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER);
    _kdErrorSetUserOutput([](const char* text) { Text() += text; });
  }
  ~ErrorCapture() { _kdErrorSystemInit(); }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  static std::string& Text() {
    static std::string text;
    return text;
  }
};

}  // namespace gametest
