// The scripted controller source: frame-numbered controller states parsed from text, so a run
// can be repeated bit for bit. Stands in for the hands on the console's controllers.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "iop/input_source.h"

namespace iop {
namespace {

struct ButtonName {
  const char* name;
  u32 bit;
  int pressure;  // index into PadSample::pressure, -1 when the button has none
};
constexpr ButtonName kButtons[] = {
    {"up", kPadUp, kPressUp},
    {"down", kPadDown, kPressDown},
    {"left", kPadLeft, kPressLeft},
    {"right", kPadRight, kPressRight},
    {"triangle", kPadTriangle, kPressTriangle},
    {"circle", kPadCircle, kPressCircle},
    {"cross", kPadCross, kPressCross},
    {"square", kPadSquare, kPressSquare},
    {"l1", kPadL1, kPressL1},
    {"r1", kPadR1, kPressR1},
    {"l2", kPadL2, kPressL2},
    {"r2", kPadR2, kPressR2},
    {"l3", kPadL3, -1},
    {"r3", kPadR3, -1},
    {"start", kPadStart, -1},
    {"select", kPadSelect, -1},
    {"analog", kPadAnalog, -1},
};

struct TypeName {
  const char* name;
  PadType type;
};
constexpr TypeName kTypes[] = {
    {"digital", PadType::kDigital}, {"dualshock", PadType::kDualShock}, {"dualshock2", PadType::kDualShock2}};

// State before a port's first line: a DualShock 2 at rest in port 0, port 1 empty.
PadSample InitialSample(int port) {
  PadSample s;
  s.type = port == 0 ? PadType::kDualShock2 : PadType::kNone;
  return s;
}

bool ParseNumber(std::string_view text, u64 max, u64* out) {
  if (text.empty() || text.size() > 20) return false;
  u64 v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    u64 d = static_cast<u64>(c - '0');
    if (d > max || v > (max - d) / 10) return false;
    v = v * 10 + d;
  }
  *out = v;
  return true;
}

// The word in lower case in `out` (room for `size` bytes); false when it is longer, and so no
// word of the script's own.
bool LowerShort(std::string_view word, char* out, size_t size) {
  if (word.size() > size) return false;
  for (size_t i = 0; i < word.size(); ++i)
    out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
  return true;
}

// A word of the script as an error message quotes it: whole when short, otherwise its first
// characters and "..." (a word may be megabytes long).
std::string Quote(std::string_view word) {
  constexpr size_t kShown = 40;
  size_t n = word.size();
  if (n > kShown) {
    n = kShown;
    // Not in the middle of a UTF-8 character.
    while (n > 0 && (static_cast<unsigned char>(word[n]) & 0xC0) == 0x80) --n;
  }
  std::string quoted(1, '\'');
  quoted.append(word.data(), n);
  if (n < word.size()) quoted.append("...");
  quoted.push_back('\'');
  return quoted;
}

bool SameSample(const PadSample& a, const PadSample& b) {
  return a.type == b.type && a.buttons == b.buttons && a.lx == b.lx && a.ly == b.ly && a.rx == b.rx && a.ry == b.ry &&
         std::memcmp(a.pressure, b.pressure, sizeof a.pressure) == 0;
}

bool Fail(std::string* error, u32 line, const std::string& what) {
  if (error) {
    char head[48];
    std::snprintf(head, sizeof head, "input script line %u: ", line);
    *error = head + what;
  }
  return false;
}

}  // namespace

bool ScriptInputSource::Parse(std::string_view text, std::string* error) {
  // A UTF-8 byte-order mark, which some editors write at the start of a text file, is no word.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  struct Line {
    u64 frame;
    int port;
    u32 line;
    bool unplug;
    bool has_type;
    PadType type;
    PadSample sample;
  };
  // A script may hold millions of lines: they live in host memory, not in the game's arena, and
  // a line for the same port and frame as that port's line before it takes that line's place (a
  // later line for a frame wins; a type it does not set is carried over).
  std::vector<Line, ee::HostAllocator<Line>> lines;
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  size_t last_of_port[kPadPorts] = {SIZE_MAX, SIZE_MAX};
  u32 line_no = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    for (char ch : line) {
      unsigned char c = static_cast<unsigned char>(ch);
      if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F) return Fail(error, line_no, "control character");
    }
    // The words, split on blanks, are taken one by one as they are found: a line may hold
    // millions of them.
    Line l{};
    l.line = line_no;
    size_t words = 0;
    size_t i = 0;
    while (i < line.size()) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
      const std::string_view word = line.substr(i, j - i);
      i = j;
      if (words++ == 0) {
        if (!ParseNumber(word, 0xFFFFFFFFull, &l.frame))
          return Fail(error, line_no, "expected a frame number, found " + Quote(word));
        continue;
      }
      const size_t eq = word.find('=');
      const bool has_value = eq != std::string_view::npos;
      const std::string_view value = has_value ? word.substr(eq + 1) : std::string_view();
      // Every key of the script is short: a longer one is no key.
      char key_buf[16];
      const std::string_view key_text = word.substr(0, eq);
      const bool short_key = LowerShort(key_text, key_buf, sizeof key_buf);
      const std::string_view key = short_key ? std::string_view(key_buf, key_text.size()) : std::string_view();
      if (key == "unplug" && !has_value) {
        l.unplug = true;
        continue;
      }
      if (key == "port") {
        u64 p = 0;
        if (!has_value || !ParseNumber(value, kPadPorts - 1, &p)) return Fail(error, line_no, "port must be 0 or 1");
        l.port = static_cast<int>(p);
        continue;
      }
      if (key == "type") {
        char type_buf[16];
        const bool short_type = LowerShort(value, type_buf, sizeof type_buf);
        const TypeName* t = nullptr;
        for (const TypeName& row : kTypes)
          if (short_type && std::string_view(type_buf, value.size()) == row.name) t = &row;
        if (!t) return Fail(error, line_no, "unknown controller type " + Quote(value));
        l.has_type = true;
        l.type = t->type;
        continue;
      }
      if (key == "lx" || key == "ly" || key == "rx" || key == "ry") {
        u64 v = 0;
        if (!has_value || !ParseNumber(value, 255, &v))
          return Fail(error, line_no, std::string(key) + " must be 0-255");
        u8* axis = key == "lx" ? &l.sample.lx : key == "ly" ? &l.sample.ly : key == "rx" ? &l.sample.rx : &l.sample.ry;
        *axis = static_cast<u8>(v);
        continue;
      }
      const ButtonName* b = nullptr;
      for (const ButtonName& row : kButtons)
        if (short_key && key == row.name) b = &row;
      if (!b) return Fail(error, line_no, "unknown word " + Quote(word));
      u64 pressure = 255;
      if (has_value) {
        if (b->pressure < 0) return Fail(error, line_no, std::string(key) + " takes no pressure");
        if (!ParseNumber(value, 255, &pressure))
          return Fail(error, line_no, std::string(key) + " pressure must be 0-255");
      }
      if (pressure == 0) continue;  // explicitly released
      l.sample.buttons |= b->bit;
      if (b->pressure >= 0) l.sample.pressure[b->pressure] = static_cast<u8>(pressure);
    }
    if (words == 0) {
      if (end == text.size()) break;
      continue;
    }
    if (l.unplug && (l.sample.buttons != 0 || l.has_type))
      return Fail(error, line_no, "unplug takes no buttons or type");
    size_t& last = last_of_port[l.port];
    if (last != SIZE_MAX && lines[last].frame == l.frame) {
      if (!l.has_type && lines[last].has_type) {
        l.has_type = true;
        l.type = lines[last].type;
      }
      lines[last] = l;
    } else {
      last = lines.size();
      lines.push_back(l);
    }
    if (end == text.size()) break;
  }

  // Order by port and frame (a later line for the same frame wins), then resolve the type that
  // each line's controller has. Of the lines of one frame only the last gives an event, and an
  // event that changes nothing for its port is left out.
  const auto before = [](const Line& a, const Line& b) {
    if (a.port != b.port) return a.port < b.port;
    return a.frame != b.frame ? a.frame < b.frame : a.line < b.line;
  };
  // A script of one port in frame order, the usual kind, is in order already.
  if (!std::is_sorted(lines.begin(), lines.end(), before)) std::sort(lines.begin(), lines.end(), before);
  Events events;
  events.reserve(lines.size());
  PadType type[kPadPorts] = {PadType::kDualShock2, PadType::kDualShock2};
  for (size_t n = 0; n < lines.size(); ++n) {
    const Line& l = lines[n];
    if (l.has_type) type[l.port] = l.type;
    if (n + 1 < lines.size() && lines[n + 1].port == l.port && lines[n + 1].frame == l.frame) continue;
    Event e{l.frame, l.port, l.sample};
    e.sample.type = l.unplug ? PadType::kNone : type[l.port];
    if (!events.empty() && events.back().port == e.port && SameSample(events.back().sample, e.sample)) continue;
    events.push_back(e);
  }
  events_ = std::move(events);
  return true;
}

void ScriptInputSource::Sample(int port, u64 field, PadSample* out) {
  *out = InitialSample(port);
  // Last event of the port at or before the field.
  auto it = std::upper_bound(events_.begin(), events_.end(), std::make_pair(port, field),
                             [](const std::pair<int, u64>& key, const Event& e) {
                               return key.first != e.port ? key.first < e.port : key.second < e.frame;
                             });
  if (it == events_.begin()) return;
  --it;
  if (it->port != port) return;
  *out = it->sample;
}

}  // namespace iop
