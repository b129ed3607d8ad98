// Refusals of file data, said once each: a refusal met while a file's data is taken in is named by
// that file, and the same refusal met again is counted instead of printed; the counts are said in
// one line each when the game ends (KdRefusalFlush).
#pragma once
#include "kaldo/kd_types.h"

// Names the file whose data the code run in its lifetime takes in; scopes nest, the innermost
// names. `name` must outlive the scope (null or empty names nothing).
class KdRefusalFile {
 public:
  explicit KdRefusalFile(const char* name);
  ~KdRefusalFile();
  KdRefusalFile(const KdRefusalFile&) = delete;
  KdRefusalFile& operator=(const KdRefusalFile&) = delete;

 private:
  const char* _outer;
};

// A copy of the file name in scope when something was made from the file's data, kept by what was
// made: a refusal met later (at a draw, when the loader's name may be gone) opens a scope with it.
class KdRefusalName {
 public:
  // Copies the innermost file scope's name (a longer one is cut); none outside any scope.
  void Take();
  // The copy, or null when none was taken.
  const char* Get() const { return _name[0] ? _name : nullptr; }

 private:
  char _name[64] = {};
};

// The refusal "FILE: text" ("text" outside any file scope), as an error line the first time; a
// later one with the same words is counted. Past the table's room, lines are printed as they come.
void KdRefusalPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Says each refusal met more than once, "text (N times in all).", then forgets them all.
void KdRefusalFlush();
// Forgets them all without a word (a new run of the game starts afresh).
void KdRefusalReset();
