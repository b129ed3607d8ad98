// The EE kernel's console print (scePrintf). Models the console's debug console output: the
// formatted text goes to standard output; a capture hook lets tests read what was printed.
// The console stand-ins' own notes (what the modelled hardware and system software would not
// print) go the same way, but only when verbose output is asked for (`--verbose`).
#pragma once
#include "ee/types.h"

// Formats like printf and writes the text to the console; returns the number of characters.
int scePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace ee {
// Receives every printed text in place of standard output while set; null restores the console.
using ConsoleCapture = void (*)(const char* text);
void SetConsoleCapture(ConsoleCapture capture);

// The one switch of the stand-ins' notes: off until set.
void SetVerbose(bool on);
bool Verbose();
// A stand-in's note: printed like scePrintf while Verbose(), otherwise dropped (answers 0).
int Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
}  // namespace ee
