// What a disc folder given with --data must hold before the game is started on it.
#pragma once
#include <string>

namespace host {

// Checks that `dir` is a disc: a folder holding the program's folder "corvane" with its module
// folders "module" and "driver" and its volume "rofssmp.cvm" (names in any case), the volume an
// image file or a folder that can be read, not a link, FIFO or device. Answers 0, or the exit
// status with its one-line message (without the "game: " in front): kExitBadInput when `dir` does
// not exist or is no folder, kExitStartUp when it holds no disc, saying what is missing or what is
// in the volume's place, or when two of those names differ only in case (the disc, whose names
// ignore case, finds neither), naming both.
// `given` names the folder in the message as the user gave it ("" for "--data DIR").
int CheckDataDisc(const std::string& dir, std::string* error, const std::string& given = "");

}  // namespace host
