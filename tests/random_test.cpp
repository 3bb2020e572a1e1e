// The scene's one pseudo-random generator: a 32-bit linear congruential
// generator whose sequence every scene depends on, so it must not drift.

#include "common/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The generator written out again, to hold the implementation to.
uint32_t NextState(uint32_t s) { return s * 214013u + 2531011u; }
int Output(uint32_t s) { return static_cast<int>((s >> 16) & 0x7FFF); }

// The state that the generator must be in for its next state to be `next`:
// undoes the step with the inverse of the (odd) multiplier mod 2^32.
uint32_t StateBefore(uint32_t next) {
  uint32_t inv = 214013u;
  for (int i = 0; i < 5; ++i) inv *= 2u - 214013u * inv;  // Newton: doubles the correct bits
  return (next - 2531011u) * inv;
}

// Every test leaves the generator as it found it.
class Random : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = RandomState(); }
  void TearDown() override { SeedRandom(saved_); }

 private:
  uint32_t saved_ = 0;
};

TEST_F(Random, FirstValuesFromStateOne) {
  SeedRandom(1);
  std::vector<int> got;
  for (int i = 0; i < 5; ++i) got.push_back(Rand15());
  // Worked out from the recurrence, and the values the scenes were made with.
  std::vector<int> computed;
  for (uint32_t s = 1; computed.size() < 5;) computed.push_back(Output(s = NextState(s)));
  EXPECT_EQ(got, computed);
  EXPECT_EQ(got, (std::vector<int>{41, 18467, 6334, 26500, 19169}));
}

TEST_F(Random, LongSequenceFollowsTheRecurrence) {
  for (uint32_t seed : {1u, 0u, 0xFFFFFFFFu, 0x80000000u, 123456789u}) {
    SeedRandom(seed);
    uint32_t s = seed;
    for (int i = 0; i < 10000; ++i) {
      s = NextState(s);
      ASSERT_EQ(Rand15(), Output(s)) << "seed " << seed << " call " << i;
    }
    EXPECT_EQ(RandomState(), s);
  }
}

TEST_F(Random, StateBeforeHelperUndoesOneStep) {
  for (uint32_t s : {0u, 1u, 0x7FFF0000u, 0xDEADBEEFu}) EXPECT_EQ(NextState(StateBefore(s)), s);
}

TEST_F(Random, OutputTakesFifteenBitsAboveTheLowSixteen) {
  struct Case {
    uint32_t next;
    int want;
  };
  // The top bit of the state is dropped, the low sixteen never show.
  for (const Case& c : {Case{0x00000000u, 0}, Case{0x0000FFFFu, 0}, Case{0x7FFF0000u, 32767},
                        Case{0xFFFFFFFFu, 32767}, Case{0x80000000u, 0}, Case{0x00010000u, 1}}) {
    SeedRandom(StateBefore(c.next));
    EXPECT_EQ(Rand15(), c.want) << std::hex << c.next;
    EXPECT_EQ(RandomState(), c.next);
  }
}

TEST_F(Random, RandRangeAtTheBounds) {
  struct Case {
    float a, b;
  };
  const Case cases[] = {{0, 1}, {-2.5f, 7}, {10, -10}, {3, 3}, {-1000, 1e6f}};
  for (const Case& c : cases) {
    SeedRandom(StateBefore(0x00000000u));  // Rand15() = 0
    EXPECT_EQ(RandRange(c.a, c.b), c.a);
    SeedRandom(StateBefore(0x7FFF0000u));  // Rand15() = 32767
    EXPECT_EQ(RandRange(c.a, c.b), c.b);
    SeedRandom(StateBefore(0x40000000u));  // Rand15() = 16384
    EXPECT_EQ(RandRange(c.a, c.b), c.a + (16384.0f / 32767.0f) * (c.b - c.a));
  }
}

TEST_F(Random, RandRangeIsFloatArithmeticAndStaysInRange) {
  SeedRandom(99);
  uint32_t s = 99;
  for (int i = 0; i < 5000; ++i) {
    s = NextState(s);
    const float want = -3.0f + (static_cast<float>(Output(s)) / 32767.0f) * (5.0f - -3.0f);
    const float v = RandRange(-3, 5);
    ASSERT_EQ(v, want) << "call " << i;
    ASSERT_GE(v, -3.0f);
    ASSERT_LE(v, 5.0f);
  }
  // One draw per call.
  EXPECT_EQ(RandomState(), s);
}

TEST_F(Random, TheUnitDrawIsOneOutputOverItsMaximum) {
  uint32_t s = 7;
  SeedRandom(s);
  for (int i = 0; i < 5000; ++i) {
    s = NextState(s);
    const float v = Rand01();
    ASSERT_EQ(v, static_cast<float>(Output(s)) / 32767.0f) << "call " << i;
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
  }
  EXPECT_EQ(RandomState(), s);
}

TEST_F(Random, ReseedingRestartsTheSequence) {
  SeedRandom(1);
  std::vector<int> first;
  for (int i = 0; i < 50; ++i) first.push_back(Rand15());
  SeedRandom(1);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Rand15(), first[i]);

  SeedRandom(0xCAFEF00Du);
  EXPECT_EQ(RandomState(), 0xCAFEF00Du);
  const int a = Rand15();
  SeedRandom(0xCAFEF00Du);
  EXPECT_EQ(Rand15(), a);
  SeedRandom(2);
  EXPECT_NE(Rand15(), first[0]);  // state 2 gives 45, not 41
}

}  // namespace
