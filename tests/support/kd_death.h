// Death tests of the system library: its printers write to standard output, which a death
// test does not see, so the dying statement first routes them to standard error.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>

#include "kaldo/kd_error.h"

inline void KdPrintToStderr() {
  _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER);
  _kdErrorSetUserOutput([](const char* text) { std::fputs(text, stderr); });
}

#define EXPECT_KD_DEATH(statement, regex) \
  EXPECT_DEATH(                           \
      {                                   \
        KdPrintToStderr();                \
        statement;                        \
      },                                  \
      regex)
