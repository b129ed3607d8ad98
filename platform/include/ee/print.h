// The EE kernel's console print (scePrintf). Models the console's debug console output: the
// formatted text goes to standard output; a capture hook lets tests read what was printed.
#pragma once
#include "ee/types.h"

// Formats like printf and writes the text to the console; returns the number of characters.
int scePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace ee {
// Receives every printed text in place of standard output while set; null restores the console.
using ConsoleCapture = void (*)(const char* text);
void SetConsoleCapture(ConsoleCapture capture);
}  // namespace ee
