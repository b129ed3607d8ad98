// Shared pieces of the end-to-end runs: spawning the game and the data tool with their output to a
// log, reading the log and the dumped frames back.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace runtest {

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  const unsigned char* At(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

bool ReadPng(const std::filesystem::path& path, Picture* out);
// Runs a program with its output to `log` and the environment `env` (null: this one); answers
// its exit status (-1 when it did not run or was ended by a signal).
int Spawn(const std::vector<std::string>& words, const std::filesystem::path& log, char** env = nullptr);
// Starts it the same way and answers its pid at once (-1 when it did not start).
pid_t Start(const std::vector<std::string>& words, const std::filesystem::path& log, char** env = nullptr);
std::string ReadText(const std::filesystem::path& path);
// The names under a folder, sorted, each regular file followed by "=" and its contents (links are
// not followed): what a refused set-up or run must leave as it was.
std::vector<std::string> FolderListing(const std::filesystem::path& folder);
// A fresh folder under /tmp named from `stem`.
std::filesystem::path MakeWorkFolder(const char* stem);
// DIR/frame_NNNNNN.png
std::filesystem::path FramePath(const std::filesystem::path& dir, int n);

}  // namespace runtest
