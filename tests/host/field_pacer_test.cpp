// The window's field pacing on a simulated host clock (no window is opened): counter readings
// become nanoseconds exactly for every counter value, and the pacing keeps the field rate across
// a counter value where a 64-bit product of ticks and 10^9 would wrap.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include "sdl_window.h"

namespace {

TEST(FieldPacing, CounterReadingsBecomeNanoseconds) {
  struct Case {
    const char* what;
    u64 counter, frequency, nanos;
  };
  constexpr u64 kMax = std::numeric_limits<u64>::max();
  const Case cases[] = {
      {"zero", 0, 1000000000, 0},
      {"nanosecond counter below 2^64 / 10^9", 18446744073, 1000000000, 18446744073},
      {"nanosecond counter past 2^64 / 10^9 (18.45 s)", 18446744074, 1000000000, 18446744074},
      {"nanosecond counter after a day", 86400000000000, 1000000000, 86400000000000},
      {"largest nanosecond counter", kMax, 1000000000, kMax},
      {"3.579545 MHz counter, 3 s", 3 * 3579545ull, 3579545, 3000000000},
      {"2^30 Hz counter, 2^40 ticks = 1024 s", 1ull << 40, 1ull << 30, 1024000000000},
      {"10 MHz counter after a year", 315360000000000, 10000000, 31536000000000000},
      {"a third of a second rounds down", 1, 3, 333333333},
      {"no frequency", 12345, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(host::CounterNanos(c.counter, c.frequency), c.nanos) << c.what;
}

// A nanosecond counter that moves a microsecond at each reading and by the asked time at each
// sleep. A pacer that sleeps a minute in all is stuck: the clock stops the test.
struct SimClock final : host::HostClock {
  u64 ticks = 0;
  u64 slept_ms = 0;
  u64 Counter() override { return ticks += 1000; }
  u64 Frequency() override { return 1000000000; }
  void Delay(u32 ms) override {
    ticks += u64{ms} * 1000000;
    slept_ms += ms;
    if (slept_ms > 60000) throw std::runtime_error("the pacer slept a minute of simulated time");
  }
};

TEST(FieldPacing, FieldsKeepTheirRateAcrossTheCounterValueWhereTicksTimes1e9Wraps) {
  const u64 period = host::FieldNanos(ee::VideoMode::kNtsc);  // 16683350 ns
  const u64 wrap = 18446744073ull;                            // 2^64 / 10^9, rounded down
  SimClock clock;
  clock.ticks = wrap - 10 * period;
  const u64 start = clock.ticks + 1000;  // the first reading: the first field ends there at once
  host::FieldPacer pacer;
  pacer.Pace(clock, period);
  // Sixty fields (a second) across the wrap point: each ends one period after the one before,
  // give or take the clock's microsecond steps, and the pacing mostly sleeps.
  for (int f = 1; f <= 60; ++f) {
    pacer.Pace(clock, period);
    const u64 expected = start + f * period;
    ASSERT_GE(clock.ticks, expected) << "field " << f;
    ASSERT_LE(clock.ticks - expected, 2000u) << "field " << f;
  }
  EXPECT_GT(clock.ticks, wrap);
  EXPECT_GE(clock.slept_ms, 60u * 14);
}

TEST(FieldPacing, APacerFarBehindStartsAgainFromNow) {
  const u64 period = host::FieldNanos(ee::VideoMode::kPal);  // 20 ms
  SimClock clock;
  clock.ticks = 5000000000;
  host::FieldPacer pacer;
  pacer.Pace(clock, period);
  // The host stalls for a second: the next fields do not hurry to catch up, each one lasts a period.
  clock.ticks += 1000000000;
  pacer.Pace(clock, period);
  const u64 restart = clock.ticks;
  pacer.Pace(clock, period);
  EXPECT_GE(clock.ticks - restart, period - 2000);
  EXPECT_LE(clock.ticks - restart, period + 2000);
}

}  // namespace
