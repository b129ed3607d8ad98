// "demo.input": the controller script of the whole demo run, from power-on to the end-of-demo
// screen. Its frames are worked out from the screens' fixed timings (frames count v-blanks from
// 0):
//   - the boot set-up (11 frames), the boot notice (304 frames with its picture on the disc) and
//     the four logos (1321 frames): the title hub is made in frame 1637;
//   - the title loads, fades in, takes START or OK on the press-start screen, shows its menu and
//     takes OK on the start row; the game sequence is made in frame 1761;
//   - from the sequence on (frame g): the two opening movies end by g + 479, when stage 2-2 is
//     made; its play starts at g + 729 and its fights and the walk to the exit take some 650
//     frames; the third movie, stage 2-3 with its boss fight (play from about g + 1880), the
//     fourth movie and the rating screen from about g + 2350, whose menu opens some 140 frames
//     later; then the end-of-demo screen, which leaves on a button once it has faded in.
// OK (circle) is pressed every 20 frames from the title hub until before play starts in stage 2-2
// (the movies ignore it: only START skips one). Through both stages the player fights: R1 held
// locks on to the nearest enemy, the stick up walks at it for 40 frames, then three sword blows
// (square) 14 frames apart, over and over; with no enemy left the walk leads on down the hall, to
// stage 2-2's exit and to stage 2-3's boss, whose death clears the area. OK is pressed again
// from after stage 2-3 until the run ends (the rating screen's menu starts on "next").
// The fights hang on the enemies' draws from the random stream, which the screens before the
// sequence also draw from: the script holds for the whole run (sequence in frame 1761) and for
// the road alone (`--sequence 70` with the script shifted to a sequence made in frame 0).
#include <algorithm>
#include <vector>

#include "demo_data.h"

namespace demo {
namespace {

constexpr long kTitleMade = 1637;        // the title hub, after the set-up, notice and logos
constexpr long kSequenceMade = 1761;     // the sequence, as the hub makes it
constexpr long kPulseEvery = 20;
constexpr long kOpeningPulsesEnd = 550;  // after the sequence: before play in stage 2-2
constexpr long kPlayFrom = 745, kPlayTo = 3400;  // after the sequence: the fights of both stages
// Between stage 2-2's exit and stage 2-3's play the fight turns to blows without walking: the boss
// stands within a blow of the player's start and has no body to stop the player, whom a walk would
// carry past it (the stick then leads away from it); its soldiers come to the player.
constexpr long kCloseFightFrom = 1700;
constexpr long kClosingPulsesFrom = 3400, kClosingPulsesTo = 5000;
// The boss appears some 2040 frames after the sequence; from a little after that L2 casts the
// spell at the start of each walk (the stock holds one, so the first that the player's state
// takes casts it, while the boss lives).
constexpr long kSpellFrom = 2060, kSpellTo = 2600;
// Stage 2-3 started alone: its play starts some 250 frames in, the boss with it.
constexpr long kBossFightFrom = 260, kBossFightTo = 1600;
constexpr long kBossSpellFrom = 280, kBossSpellTo = 800;

// A span of the play, after the sequence: the stick or buttons held, and a button pressed for one
// frame every `every` frames of the span (0: none).
struct Span {
  long from, to;
  const char* held;
  const char* pressed;
  long every;
};

// Fighting from `from` to `to`: locked on, walking at the target for 40 frames, then three blows.
constexpr long kFightWalk = 40, kBlows = 42, kBlowEvery = 14;
void Fight(std::vector<Span>* play, long from, long to) {
  for (long t = from; t < to; t += kFightWalk + kBlows) {
    play->push_back({t, std::min(to, t + kFightWalk), "r1 ly=0", "", 0});
    if (t + kFightWalk < to) play->push_back({t + kFightWalk, std::min(to, t + kFightWalk + kBlows), "r1", "square", kBlowEvery});
  }
}

// Fighting where the target stands before the player (the boss): locked on, three blows, then a
// rest in which, from `spell_from` to `spell_to`, L2 casts the spell once the last blow is over.
constexpr long kRest = 24, kSpellAt = 18;
void CloseFight(std::vector<Span>* play, long from, long to, long spell_from, long spell_to) {
  for (long t = from; t < to; t += kBlows + kRest) {
    play->push_back({t, std::min(to, t + kBlows), "r1", "square", kBlowEvery});
    const long rest = t + kBlows, cast = rest + kSpellAt;
    if (rest >= to) continue;
    const bool spell = cast >= spell_from && cast < spell_to && cast < to;
    play->push_back({rest, std::min(to, spell ? cast : rest + kRest), "r1", "", 0});
    if (spell) play->push_back({cast, std::min(to, rest + kRest), "r1", "l2", kRest});
  }
}

std::vector<Span> Play() {
  std::vector<Span> play;
  Fight(&play, kPlayFrom, kCloseFightFrom);
  CloseFight(&play, kCloseFightFrom, kPlayTo, kSpellFrom, kSpellTo);
  return play;
}

// The pad at frame f of a run whose sequence is made in frame g: OK held for the first frame of
// every 20 in the pulse windows, the play's spans in theirs.
struct Script {
  long g;
  std::vector<Span> play = Play();
  bool Pulsing(long f) const {
    const long title = std::max(0L, g - (kSequenceMade - kTitleMade));
    return (f >= title && f < g + kOpeningPulsesEnd) || (f >= g + kClosingPulsesFrom && f < g + kClosingPulsesTo);
  }
  bool Ok(long f) const { return Pulsing(f) && (f - std::max(0L, g - (kSequenceMade - kTitleMade))) % kPulseEvery == 0; }
  std::string Line(long f) const {
    std::string line = std::to_string(f);
    for (const Span& s : play) {
      if (f < g + s.from || f >= g + s.to) continue;
      if (*s.held) line += std::string(" ") + s.held;
      if (s.every > 0 && (f - g - s.from) % s.every == 0) line += std::string(" ") + s.pressed;
    }
    if (Ok(f)) line += " circle";
    return line + "\n";
  }
};

}  // namespace

std::string DemoInput(long g) {
  std::string s =
      "# The whole demo run (frames count v-blanks from 0): OK presses through the title, the\n"
      "# fights of stages 2-2 and 2-3 (R1 locked on, the stick up, square blows), OK presses on the\n"
      "# rating and end screens.\n";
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

std::string BossFightInput() {
  std::vector<Span> play;
  CloseFight(&play, kBossFightFrom, kBossFightTo, kBossSpellFrom, kBossSpellTo);
  std::string s =
      "# Stage 2-3 alone (--stage 2,3): the boss fight, locked on and striking, the spell cast early\n"
      "# on.\n0\n";
  for (const Span& span : play) {
    for (long f = span.from; f < span.to; ++f) {
      const bool blow = span.every > 0 && (f - span.from) % span.every == 0;
      if (f == span.from || blow || (span.every > 0 && (f - span.from) % span.every == 1))
        s += std::to_string(f) + " " + span.held + (blow ? std::string(" ") + span.pressed : "") + "\n";
    }
  }
  return s + std::to_string(kBossFightTo) + "\n";
}

}  // namespace demo
