// Refusals said once: the file scope, the table of refusals said so far and their counts.
#include "kaldo/kd_refusal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kaldo/kd_error.h"

namespace {

constexpr int kRefusals = 64;
constexpr int kTextSize = 160;

struct Refusal {
  char text[kTextSize];
  u32 count;
};

Refusal g_refusals[kRefusals];
int g_used = 0;
const char* g_file = nullptr;

}  // namespace

KdRefusalFile::KdRefusalFile(const char* name) : _outer(g_file) {
  if (name && *name) g_file = name;
}

KdRefusalFile::~KdRefusalFile() { g_file = _outer; }

void KdRefusalName::Take() { std::snprintf(_name, sizeof _name, "%s", g_file ? g_file : ""); }

void KdRefusalPrint(const char* fmt, ...) {
  char words[kTextSize];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(words, sizeof words, fmt, ap);
  va_end(ap);
  // A line longer than the table's text is cut: the same cut line is the same refusal.
  char text[kTextSize];
  const int n = g_file ? std::snprintf(text, sizeof text, "%s: %s", g_file, words)
                       : std::snprintf(text, sizeof text, "%s", words);
  if (n < 0) text[0] = '\0';
  for (int i = 0; i < g_used; ++i) {
    if (std::strcmp(g_refusals[i].text, text) == 0) {
      ++g_refusals[i].count;
      return;
    }
  }
  if (g_used < kRefusals) {
    std::memcpy(g_refusals[g_used].text, text, sizeof text);
    g_refusals[g_used].count = 1;
    ++g_used;
  }
  KdErrorPrint("%s", text);
}

void KdRefusalFlush() {
  for (int i = 0; i < g_used; ++i) {
    if (g_refusals[i].count > 1) KdErrorPrint("%s (%u times in all).", g_refusals[i].text, g_refusals[i].count);
  }
  KdRefusalReset();
}

void KdRefusalReset() { g_used = 0; }
