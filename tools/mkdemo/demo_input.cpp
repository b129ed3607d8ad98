// "demo.input": the controller script of the whole demo run, from power-on to the end-of-demo
// screen. Its frames are worked out from the screens' fixed timings (frames count v-blanks from
// 0) with a margin on every side, so that a screen taking somewhat longer or shorter than
// reckoned still gets its input:
//   - the boot set-up (11 frames), the boot notice (304 frames with its picture on the disc) and
//     the four logos (1321 frames): the title hub is made in frame 1637;
//   - the title loads, fades in, takes START or OK on the press-start screen, shows its menu and
//     takes OK on the start row; the game sequence is made about 240 frames after the hub;
//   - from the sequence on (frame g): the two opening movies end by g + 479, when stage 2-2 is
//     made; its play starts some 250 frames later and the run to the exit takes about 150; the
//     third movie, stage 2-3 from g + 1101 to g + 1483, the fourth movie, and the rating screen
//     from g + 1719, whose menu opens about 140 frames later; then the end-of-demo screen, which
//     leaves on a button once it has faded in.
// OK (circle) is pressed every 20 frames from the title hub until well before play starts in
// stage 2-2 (the movies ignore it: only START skips one), the stick is held up (run toward the
// exit) through both stages, and OK is pressed again from the fourth movie until the run ends
// (the rating screen's menu starts on "next", which a stick up also selects). The windows hold
// for a sequence made anywhere from frame 1620 to frame 2100.
#include <algorithm>

#include "demo_data.h"

namespace demo {
namespace {

constexpr long kTitleMade = 1637;        // the title hub, after the set-up, notice and logos
constexpr long kSequenceMade = 1800;     // the sequence, reckoned from the hub's steps
constexpr long kPulseEvery = 20;
constexpr long kOpeningPulsesEnd = 550;  // after the sequence: before play in stage 2-2
constexpr long kRunFrom = 300, kRunTo = 1800;
constexpr long kClosingPulsesFrom = 1740, kClosingPulsesTo = 3300;

// The pad at frame f of a run whose sequence is made in frame g: OK held for the first frame of
// every 20 in the pulse windows, the stick up in the run window.
struct Script {
  long g;
  bool Pulsing(long f) const {
    const long title = std::max(0L, g - (kSequenceMade - kTitleMade));
    return (f >= title && f < g + kOpeningPulsesEnd) || (f >= g + kClosingPulsesFrom && f < g + kClosingPulsesTo);
  }
  bool Ok(long f) const { return Pulsing(f) && (f - std::max(0L, g - (kSequenceMade - kTitleMade))) % kPulseEvery == 0; }
  bool Run(long f) const { return f >= g + kRunFrom && f < g + kRunTo; }
  std::string Line(long f) const {
    std::string line = std::to_string(f);
    if (Run(f)) line += " ly=0";
    if (Ok(f)) line += " circle";
    return line + "\n";
  }
};

}  // namespace

std::string DemoInput(long g) {
  std::string s =
      "# The whole demo run (frames count v-blanks from 0): OK presses through the title, the\n"
      "# stick held up through stages 2-2 and 2-3, OK presses on the rating and end screens.\n";
  const Script script{g};
  s += script.Line(0);
  std::string last = script.Line(0).substr(1);
  for (long f = 1; f <= g + kClosingPulsesTo; ++f) {
    const std::string line = script.Line(f);
    const std::string state = line.substr(line.find_first_not_of("0123456789"));
    if (state == last) continue;
    s += line;
    last = state;
  }
  return s;
}

std::string DemoInput() { return DemoInput(kSequenceMade); }

}  // namespace demo
