// Parameters: SetValue and notification, the embedded undo controller, the
// derived results of the scaled, direction and speed kinds, rectangles and
// quads, and the stored form of every parameter type.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "params/media_param.h"
#include "params/param_fields.h"
#include "params/screen_mapping.h"

namespace {

using ::testing::ElementsAre;
using Bytes = std::vector<uint8_t>;

// Logs every notification under its name, with the source it was given.
class Spy : public MediaControlT<MediaParam> {
 public:
  // Several spies share one log, which makes the order of calls between them visible. The log must
  // outlive the spies.
  Spy(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}

  void OnParamChanged(MediaControl* source) override {
    log_.push_back(name_);
    // Kept as a bare pointer for comparison; it is not dereferenced.
    lastSource = source;
  }
  // The parameter calls this when it goes away first. A Spy destroyed first logs nothing: once the
  // base destructor runs, the object is no longer a Spy and a virtual call cannot reach this
  // override.
  void Detach() override {
    log_.push_back(name_ + " detached");
    MediaControlT::Detach();
  }

  MediaControl* lastSource = nullptr;

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

// A controller that changes its own parameter while being notified.
class Echo : public MediaControlT<MediaParamTB<int>> {
 public:
  explicit Echo(std::vector<std::string>& log) : log_(log) {}
  void OnParamChanged(MediaControl*) override {
    log_.push_back("echo");
    // Two things end the recursion: the limit of 100, and passing itself as the source so that the
    // nested walk skips it. A value of 1 becomes 101 and then stays.
    if (param->value < 100) param->SetValue(param->value + 100, this);
  }

 private:
  std::vector<std::string>& log_;
};

// Two distinct values of each value type.
template <class T>
struct Sample;
// The general template is declared without a body, so adding a type to ValueTypes without a
// specialization here fails to compile.
template <>
struct Sample<int> {
  static int A() { return -7; }
  static int B() { return 12; }
};
template <>
struct Sample<unsigned int> {
  static unsigned int A() { return 5; }
  // The top bit is set, so handling the value as signed would give a different number.
  static unsigned int B() { return 0x80000000u; }
};
template <>
struct Sample<float> {
  static float A() { return 0.25f; }
  static float B() { return -3.5f; }
};
template <>
struct Sample<Vector3> {
  static Vector3 A() { return {1, 2, 3}; }
  static Vector3 B() { return {1, 2, 4}; }  // differs in one component only
};
template <>
struct Sample<ds_string> {
  static ds_string A() { return u"Fish"; }
  // Differs from A in the case of one letter, so a comparison that ignored case would take the two
  // for equal and skip the change.
  static ds_string B() { return u"FisH"; }
};

template <class T>
class ParamTypes : public ::testing::Test {};
using ValueTypes = ::testing::Types<int, unsigned int, float, Vector3, ds_string>;
// Each TYPED_TEST below runs once per listed type, with TypeParam as the value type.
TYPED_TEST_SUITE(ParamTypes, ValueTypes);

TYPED_TEST(ParamTypes, SetValueStoresADifferentValueAndNotifiesOnce) {
  // Declaration order matters in these tests: the spy is destroyed first and leaves the list of p
  // while p still exists, and the log goes last.
  std::vector<std::string> log;
  MediaParamT<TypeParam> p(Sample<TypeParam>::A());
  Spy spy(log, "spy");
  spy.Attach(p);

  p.SetValue(Sample<TypeParam>::B());
  EXPECT_EQ(p.value, Sample<TypeParam>::B());
  // The mirror follows because the undo controller sits in the list like any other controller and
  // is told of the change.
  EXPECT_EQ(p.undo.mirror, Sample<TypeParam>::B());
  EXPECT_THAT(log, ElementsAre("spy"));
  // Without a second argument the source is null, so no controller is skipped.
  EXPECT_EQ(spy.lastSource, nullptr);
}

TYPED_TEST(ParamTypes, SetValueWithTheCurrentValueCallsNoController) {
  std::vector<std::string> log;
  MediaParamT<TypeParam> p(Sample<TypeParam>::A());
  Spy spy(log, "spy");
  spy.Attach(p);
  p.undo.mirror = Sample<TypeParam>::B();  // would be overwritten if notified

  p.SetValue(Sample<TypeParam>::A());
  EXPECT_EQ(p.value, Sample<TypeParam>::A());
  EXPECT_EQ(p.undo.mirror, Sample<TypeParam>::B());
  EXPECT_TRUE(log.empty());
}

TYPED_TEST(ParamTypes, UndoControllerIsFirstAndMirrorsTheInitialValue) {
  MediaParamT<TypeParam> p(Sample<TypeParam>::A());
  ASSERT_EQ(p.controllers.size(), 1u);
  // The list holds the address of a member of p itself, so a parameter cannot be copied byte by
  // byte; the copy test below checks that copies build their own list.
  EXPECT_EQ(p.controllers[0], &p.undo);
  EXPECT_EQ(p.undo.owner, &p);
  EXPECT_EQ(p.undo.mirror, Sample<TypeParam>::A());

  MediaParamT<TypeParam> zero;
  EXPECT_EQ(zero.value, TypeParam{});
  EXPECT_EQ(zero.controllers, std::vector<MediaControl*>{&zero.undo});
}

TYPED_TEST(ParamTypes, CopyTakesTheValueOnlyWithItsOwnUndoController) {
  std::vector<std::string> log;
  MediaParamT<TypeParam> p(Sample<TypeParam>::A());
  Spy spy(log, "spy");
  spy.Attach(p);

  MediaParamT<TypeParam> copy(p);
  EXPECT_EQ(copy.value, Sample<TypeParam>::A());
  // Copying the list as it stands would leave the copy pointing at the undo controller and the spy
  // of the original.
  EXPECT_EQ(copy.controllers, std::vector<MediaControl*>{&copy.undo});
  EXPECT_EQ(copy.undo.owner, &copy);
  EXPECT_EQ(copy.undo.mirror, Sample<TypeParam>::A());

  copy.SetValue(Sample<TypeParam>::B());
  EXPECT_TRUE(log.empty());  // the original's controllers stay with the original
  EXPECT_EQ(p.value, Sample<TypeParam>::A());
}

TEST(MediaParam, NotifiesInAttachOrderWithTheUndoControllerFirst) {
  std::vector<std::string> log;
  MediaParamT<int> p;
  Spy a(log, "a"), b(log, "b");
  a.Attach(p);
  b.Attach(p);
  ASSERT_THAT(p.controllers, ElementsAre(&p.undo, &a, &b));

  // Naming a as the source keeps a controller from hearing its own change. The undo controller is
  // not the source, so its mirror is still updated.
  p.SetValue(3, &a);
  EXPECT_THAT(log, ElementsAre("b"));  // the source is skipped
  EXPECT_EQ(b.lastSource, &a);
  EXPECT_EQ(p.undo.mirror, 3);

  log.clear();
  // Notifies without a change of value, and with a null source nobody is left out. The undo
  // controller is told too but writes no log entry.
  p.NotifyChanged(nullptr);
  EXPECT_THAT(log, ElementsAre("a", "b"));
}

TEST(MediaParam, AControllerSettingItsOwnParameterIsNotCalledBack) {
  std::vector<std::string> log;
  MediaParamT<int> p;
  Spy before(log, "before");
  Echo echo(log);
  Spy after(log, "after");
  before.Attach(p);
  echo.Attach(p);
  after.Attach(p);

  p.SetValue(1);
  // The echo's own change (to 101) reaches the others first, inside the
  // outer walk, and never the echo itself.
  EXPECT_EQ(p.value, 101);
  EXPECT_EQ(p.undo.mirror, 101);
  // The outer walk tells before and echo; the nested SetValue tells before and after; then the
  // outer walk goes on to after. So after hears twice, and both times the value is already 101.
  EXPECT_THAT(log, ElementsAre("before", "echo", "before", "after", "after"));
}

TEST(MediaParam, DestructionDetachesEveryControllerStillAttachedInOrder) {
  std::vector<std::string> log;
  // Outside the block, so that these two outlive the parameter and are detached by its destructor.
  Spy a(log, "a"), b(log, "b");
  {
    // Held by pointer so that it can be destroyed while the parameter is alive, which is the
    // opposite order to a and b.
    auto early = std::make_unique<Spy>(log, "early");
    MediaParamT<unsigned int> p;
    a.Attach(p);
    early->Attach(p);
    b.Attach(p);
    early.reset();  // takes itself off the list
    EXPECT_THAT(p.controllers, ElementsAre(&p.undo, &a, &b));
  }
  EXPECT_THAT(log, ElementsAre("a detached", "b detached"));
  // A cleared pointer keeps the controller's own destructor from reaching into a parameter that no
  // longer exists.
  EXPECT_EQ(a.param, nullptr);
  EXPECT_EQ(b.param, nullptr);
}

TEST(MediaParam, TypedBaseHasNoUndoController) {
  std::vector<std::string> log;
  MediaParamTB<IntPoint> p(IntPoint{3, 4});
  // The base kind starts with an empty list, so an attached controller comes first and changes
  // have no undo mirror.
  EXPECT_TRUE(p.controllers.empty());
  Spy spy(log, "spy");
  spy.Attach(p);
  // Equality of the whole point decides: the same pair is no change, while a different y alone, as
  // below, is one.
  p.SetValue({3, 4});
  EXPECT_TRUE(log.empty());
  p.SetValue({3, 5});
  EXPECT_EQ(p.value, (IntPoint{3, 5}));
  EXPECT_THAT(log, ElementsAre("spy"));
}

TEST(MediaParam, EditValueDoesNothing) {
  std::vector<std::string> log;
  MediaParamT<int> p(4);
  Spy spy(log, "spy");
  spy.Attach(p);
  // Called through the base reference, as code that does not know the value type would do.
  MediaParam& base = p;
  base.EditValue(nullptr, nullptr);
  EXPECT_EQ(p.value, 4);
  EXPECT_TRUE(log.empty());
}

TEST(MediaColor, IsAnUnsignedParameterWithUndo) {
  MediaColor white(0x00FFFFFFu);
  EXPECT_EQ(white.value, 0x00FFFFFFu);
  EXPECT_EQ(white.undo.mirror, 0x00FFFFFFu);
  MediaColor copy(white);
  EXPECT_EQ(copy.value, 0x00FFFFFFu);
  EXPECT_EQ(copy.controllers, std::vector<MediaControl*>{&copy.undo});
}

// --- Scaled results

TEST(UINTSclaleTo, TransparencyScaleTheAuthoringToolUses) {
  // Pins the exact float used as the scale in the tests below, because truncation makes results
  // depend on its last bits.
  EXPECT_EQ(std::bit_cast<uint32_t>(-2.55f), 0xC0233333u);
}

struct ByteCase {
  unsigned int value;
  unsigned char result;
};

class TransparencyByte : public ::testing::TestWithParam<ByteCase> {};

TEST_P(TransparencyByte, IsTheLowByteOfTheTruncatedSum) {
  UINTSclaleTo<unsigned char> p;
  // Scale and offset are plain fields, and writing them computes nothing. The direct call to
  // OnParamChanged brings the result up to date: 0 * -2.55 + 255 = 255.
  p.scale = -2.55f;
  p.offset = 255.0f;
  p.OnParamChanged(nullptr);
  EXPECT_EQ(p.result, 255);

  // For the case 0 this is no change and notifies nobody, so the 255 from the call above stands.
  p.SetValue(GetParam().value);
  EXPECT_EQ(p.result, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransparencyByte,
    ::testing::Values(ByteCase{0, 255}, ByteCase{50, 127},   // 127.5 truncated
                      ByteCase{100, 0}, ByteCase{101, 254},  // -2.55 truncates to -2: 0xFE
                      ByteCase{200, 1},                      // -255 is 0xFFFFFF01
                      // Beyond the int32 range the conversion gives 0x80000000.
                      ByteCase{0xFFFFFFFFu, 0}));

// In C++ a cast of a float outside the target range is undefined. This function gives such values,
// and NaN, the one fixed result INT32_MIN on any platform.
TEST(UINTSclaleTo, TruncationMatchesTheX86Conversion) {
  EXPECT_EQ(TruncateToInt32(127.9f), 127);
  EXPECT_EQ(TruncateToInt32(-2.55f), -2);
  // Exactly -2^31 still fits, so this is a true conversion that happens to equal the out-of-range
  // result.
  EXPECT_EQ(TruncateToInt32(-2147483648.0f), INT32_MIN);
  EXPECT_EQ(TruncateToInt32(2147483520.0f), 2147483520);  // the largest float below 2^31
  EXPECT_EQ(TruncateToInt32(2147483648.0f), INT32_MIN);
  // The next float below -2^31, as floats of that size are 256 apart.
  EXPECT_EQ(TruncateToInt32(-2147483904.0f), INT32_MIN);
  EXPECT_EQ(TruncateToInt32(std::bit_cast<float>(0x7FC00000u)), INT32_MIN);  // NaN
}

TEST(UINTSclaleTo, ByteResultOfTheDefaultScaleIsTheValue) {
  UINTSclaleTo<unsigned char> p;
  EXPECT_EQ(p.result, 0);
  p.SetValue(77);
  EXPECT_EQ(p.result, 77);
  p.SetValue(300);  // low byte of 300
  // 300 - 256 = 44: the result wraps and is not clamped to 255.
  EXPECT_EQ(p.result, 44);
}

// The float-result kinds behave alike.
template <class P>
class FloatScaled : public ::testing::Test {};
using FloatScaledTypes =
    ::testing::Types<UINTSclaleTo<float>, MediaFloat<unsigned int>, MediaSpeedParam>;
TYPED_TEST_SUITE(FloatScaled, FloatScaledTypes);

TYPED_TEST(FloatScaled, DefaultsToScaleOneOffsetZero) {
  TypeParam p;
  EXPECT_EQ(p.value, 0u);
  EXPECT_EQ(p.scale, 1.0f);
  EXPECT_EQ(p.offset, 0.0f);
  EXPECT_EQ(p.result, 0.0f);
  // The undo controller first, then the parameter watching itself.
  EXPECT_EQ(p.controllers.size(), 2u);
  EXPECT_EQ(p.controllers[0], &p.undo);
  // The parameter is its own controller: it listens for its own changes, and that is how the
  // result gets recomputed after SetValue.
  EXPECT_EQ(p.param, static_cast<MediaParamT<unsigned int>*>(&p));
}

TYPED_TEST(FloatScaled, SpeedSliderScale) {
  TypeParam p;
  p.scale = 0.02f;
  // Needed after writing the scale by hand, since only a notification or this call recomputes the
  // result here.
  p.OnParamChanged(nullptr);
  p.SetValue(50);
  EXPECT_EQ(p.result, 1.0f);
  p.SetValue(75);
  EXPECT_EQ(p.result, 0.02f * 75.0f);
}

TYPED_TEST(FloatScaled, ValueWithTheTopBitSetIsUnsigned) {
  TypeParam p;
  // No recomputation by hand is needed this time, because the SetValue that follows picks up the
  // new offset.
  p.offset = 1.0f;
  p.SetValue(0x80000000u);
  // Read as a signed integer, the same bits would give -2147483648.
  EXPECT_EQ(p.result, 2147483648.0f);  // 1 is lost in the float sum
  EXPECT_GT(p.result, 0.0f);
}

TYPED_TEST(FloatScaled, InitialValueConstructor) {
  TypeParam p(50, 0.02f, 0.5f);
  EXPECT_EQ(p.value, 50u);
  EXPECT_EQ(p.undo.mirror, 50u);
  // 50 * 0.02 + 0.5 = 1.5, ready without any SetValue after construction.
  EXPECT_EQ(p.result, 1.5f);
}

TYPED_TEST(FloatScaled, LoadedValueStaysStaleUntilCopied) {
  TypeParam loaded;
  loaded.scale = 0.02f;
  loaded.offset = 1.0f;
  loaded.OnParamChanged(nullptr);
  loaded.value = 100;  // as a load routine writes it
  // Still the result for value 0, which is 0 * 0.02 + 1.
  EXPECT_EQ(loaded.result, 1.0f);

  TypeParam copy(loaded);
  EXPECT_EQ(copy.scale, 0.02f);
  EXPECT_EQ(copy.offset, 1.0f);
  EXPECT_EQ(copy.value, 100u);
  EXPECT_EQ(copy.undo.mirror, 100u);
  // The copy constructor recomputes from the copied fields: 100 * 0.02 + 1 = 3. Code that loads a
  // parameter and uses its result must go through such a copy or a notification.
  EXPECT_EQ(copy.result, 3.0f);
  EXPECT_EQ(copy.controllers.size(), 2u);
  EXPECT_EQ(copy.param, static_cast<MediaParamT<unsigned int>*>(&copy));
}

TEST(UINTSclaleTo, CopyOfAZeroValueComputesFromTheCopiedScale) {
  UINTSclaleTo<unsigned char> p;
  p.scale = -2.55f;
  p.offset = 255.0f;  // result not recomputed: still 0
  ASSERT_EQ(p.result, 0);
  UINTSclaleTo<unsigned char> copy(p);
  // Going through SetValue would not be enough in the copy: 0 equals the default value, so nothing
  // would be notified and the result would stay 0. The copy has to compute it outright.
  EXPECT_EQ(copy.result, 255);
}

TEST(UINTSclaleTo, DestroysCleanlyWithABoundControllerStillAttached) {
  std::vector<std::string> log;
  Spy spy(log, "spy");
  {
    // When this goes out of scope its list holds the undo controller, the parameter itself and the
    // spy, so the destructor has to cope with an entry that is the object being destroyed.
    UINTSclaleTo<float> p;
    spy.Attach(p);
    p.SetValue(2);
    EXPECT_THAT(log, ElementsAre("spy"));
  }
  EXPECT_THAT(log, ElementsAre("spy", "spy detached"));
  EXPECT_EQ(spy.param, nullptr);
}

// --- Speed clock

TEST(MediaSpeedParam, AdvanceStepsByElapsedTimeTimesResult) {
  MediaSpeedParam s(100, 0.02f);  // result 2
  ASSERT_EQ(s.result, 2.0f);
  EXPECT_EQ(s.lastStep, 0.0f);
  EXPECT_EQ(s.localTime, 0.0f);
  EXPECT_EQ(s.lastTime, 0.0f);

  // The argument is the current time and not a step. The elapsed time is 0.125 - 0 and the result
  // is 2, so the step is 0.25.
  s.Advance(0.125f);
  EXPECT_EQ(s.lastStep, 0.25f);
  EXPECT_EQ(s.localTime, 0.25f);
  EXPECT_EQ(s.lastTime, 0.125f);

  // Elapsed is 0.25 - 0.125 = 0.125 again, so the step repeats and localTime adds up to 0.5.
  s.Advance(0.25f);
  EXPECT_EQ(s.lastStep, 0.25f);
  EXPECT_EQ(s.localTime, 0.5f);
}

TEST(MediaSpeedParam, AGapIsCappedAtAFifthOfASecond) {
  MediaSpeedParam s(50, 0.02f);  // result 1
  // The first call counts from lastTime 0, so even it can be a gap: 10 seconds are cut to 0.2.
  s.Advance(10.0f);
  EXPECT_EQ(s.lastStep, 0.2f);
  EXPECT_EQ(s.localTime, 0.2f);
  s.Advance(15.0f);  // 5 seconds later
  EXPECT_EQ(s.lastStep, 0.2f);
  EXPECT_EQ(s.localTime, 0.4f);
  // The clock moves on to the real time although the step was capped, so the time that was cut off
  // is not made up in later calls.
  EXPECT_EQ(s.lastTime, 15.0f);
}

TEST(MediaSpeedParam, TimeGoingBackwardsAddsNothingAndRestartsFromThere) {
  MediaSpeedParam s(50, 0.02f);
  s.Advance(0.2f);
  s.Advance(0.3f);
  const float before = s.localTime;

  // The elapsed time would be -0.25. It counts as zero, but lastTime still takes the new value.
  s.Advance(0.05f);
  EXPECT_EQ(s.lastStep, 0.0f);
  EXPECT_EQ(s.localTime, before);
  EXPECT_EQ(s.lastTime, 0.05f);

  s.Advance(0.15f);
  // Measured from the new 0.05, not from 0.3; otherwise this step would be zero as well. The
  // subtraction rounds, hence the float comparison.
  EXPECT_FLOAT_EQ(s.lastStep, 0.1f);
}

// --- Direction

struct DirectionCase {
  // Whole degrees, counted from the x axis toward the y axis: 90 turns axisX into (0, 1).
  unsigned int degrees;
  Vector4 axisX, axisY;
};

class Direction : public ::testing::TestWithParam<DirectionCase> {};

void ExpectNear(const Vector4& got, const Vector4& want) {
  EXPECT_NEAR(got.x, want.x, 1e-6f);
  EXPECT_NEAR(got.y, want.y, 1e-6f);
  // A turn about z does not touch z and w, so these two are compared exactly.
  EXPECT_EQ(got.z, want.z);
  EXPECT_EQ(got.w, want.w);
}

TEST_P(Direction, AxesAreTheUnitAxesRotatedAboutZ) {
  const DirectionCase& c = GetParam();
  MediaDirection constructed(c.degrees);
  ExpectNear(constructed.axisX, c.axisX);
  ExpectNear(constructed.axisY, c.axisY);

  // The second route, by notification. For 0 degrees SetValue sees no change, and the default axes
  // must already be right.
  MediaDirection changed;
  changed.SetValue(c.degrees);
  ExpectNear(changed.axisX, c.axisX);
  ExpectNear(changed.axisY, c.axisY);
}

// The sine and cosine of 45 degrees, the square root of one half.
const float kHalf = 0.70710678f;
// The last case goes past a full turn: 450 - 360 = 90, so it expects the same axes as 90.
INSTANTIATE_TEST_SUITE_P(Cases, Direction,
                         ::testing::Values(DirectionCase{0, {1, 0, 0, 1}, {0, 1, 0, 1}},
                                           DirectionCase{
                                               45, {kHalf, kHalf, 0, 1}, {-kHalf, kHalf, 0, 1}},
                                           DirectionCase{90, {0, 1, 0, 1}, {-1, 0, 0, 1}},
                                           DirectionCase{180, {-1, 0, 0, 1}, {0, -1, 0, 1}},
                                           DirectionCase{270, {0, -1, 0, 1}, {1, 0, 0, 1}},
                                           DirectionCase{450, {0, 1, 0, 1}, {-1, 0, 0, 1}}));

TEST(MediaDirection, DefaultAxesAreExact) {
  MediaDirection d;
  // Exact, with no tolerance: an untouched direction must not bring rounding into what it is
  // applied to.
  EXPECT_EQ(d.axisX, (Vector4{1, 0, 0, 1}));
  EXPECT_EQ(d.axisY, (Vector4{0, 1, 0, 1}));
}

TEST(MediaDirection, NinetyDegreesUsesTheFloatPi) {
  // a = 90 × 3.1415927f / 180 is the float just above pi/2, whose cosine is
  // slightly negative.
  MediaDirection d(90);
  EXPECT_EQ(d.axisX.y, 1.0f);
  EXPECT_LT(d.axisX.x, 0.0f);
  EXPECT_GT(d.axisX.x, -1e-7f);
  // This is minus the sine of the angle, which rounds to exactly 1 even though the cosine is not
  // exactly 0.
  EXPECT_EQ(d.axisY.x, -1.0f);
}

TEST(MediaDirection, CopyRecomputesFromTheCopiedValue) {
  MediaDirection loaded;
  loaded.value = 90;  // as a load routine writes it
  // Writing the field directly notifies nobody, so the axes still belong to 0 degrees.
  EXPECT_EQ(loaded.axisX, (Vector4{1, 0, 0, 1}));

  MediaDirection copy(loaded);
  EXPECT_EQ(copy.value, 90u);
  ExpectNear(copy.axisX, {0, 1, 0, 1});
  ExpectNear(copy.axisY, {-1, 0, 0, 1});
  EXPECT_EQ(copy.param, static_cast<MediaParamT<unsigned int>*>(&copy));
  EXPECT_EQ(copy.controllers.size(), 2u);
}

// --- Rectangle

class RectangleContains : public ::testing::Test {
 protected:
  // The mapping is shared state returned by reference. Saving it here and restoring it in TearDown
  // keeps one test's mapping from reaching the next.
  void SetUp() override { saved_ = CurrentScreenMapping(); }
  void TearDown() override { CurrentScreenMapping() = saved_; }

  // Arguments come as left, right, top, bottom, the order of the members, not as left, top, right,
  // bottom. The values are written directly, so no controller is notified.
  static MediaRectangle Rect(int l, int r, int t, int b) {
    MediaRectangle rect;
    rect.left.value = l;
    rect.right.value = r;
    rect.top.value = t;
    rect.bottom.value = b;
    return rect;
  }

 private:
  ScreenMapping saved_;
};

TEST_F(RectangleContains, DefaultMappingIsIdentity) {
  const ScreenMapping fresh;
  EXPECT_EQ(fresh.sx, 1.0f);
  EXPECT_EQ(fresh.sy, 1.0f);
  EXPECT_EQ(fresh.transform, MatrixIdentity());
}

struct PointCase {
  float x, y;
  bool inside;
};

TEST_F(RectangleContains, EdgesAreInclusiveUnderTheIdentity) {
  // Sets the mapping outright, so the result does not depend on what was in force before.
  CurrentScreenMapping() = ScreenMapping{};
  const MediaRectangle rect = Rect(10, 20, 100, 200);
  const PointCase cases[] = {
      {15, 150, true},      {10, 100, true},      {20, 200, true},       {10, 200, true},
      {20, 100, true},      {9.999f, 150, false}, {20.001f, 150, false}, {15, 99.99f, false},
      {15, 200.01f, false}, {-15, -150, false},
  };
  for (const PointCase& c : cases) {
    EXPECT_EQ(rect.Contains(c.x, c.y), c.inside) << c.x << ", " << c.y;
  }
}

TEST_F(RectangleContains, PointIsScaledThenTransformed) {
  // Screen to picture: halve x, double y, then shift by (100, -50).
  ScreenMapping& map = CurrentScreenMapping();
  map.sx = 0.5f;
  map.sy = 2.0f;
  map.transform = MatrixIdentity();
  map.transform.m[3][0] = 100;
  map.transform.m[3][1] = -50;
  const MediaRectangle rect = Rect(110, 120, 0, 10);
  // The first point gives x = 20 * 0.5 + 100 = 110 and y = 25 * 2 - 50 = 0. Moving before scaling
  // would give x = 60 and miss. The point (15, 27) gives x = 107.5, just left of the rectangle,
  // and (30, 30.1) gives y = 10.2, just below it.
  const PointCase cases[] = {
      {20, 25, true},    {40, 30, true},  // corners (110, 0) and (120, 10)
      {30, 27.5f, true}, {15, 27, false},    {20, 24.9f, false},
      {41, 27, false},   {30, 30.1f, false}, {110, 0, false},  // untransformed, it would be inside
  };
  for (const PointCase& c : cases) {
    EXPECT_EQ(rect.Contains(c.x, c.y), c.inside) << c.x << ", " << c.y;
  }
}

TEST_F(RectangleContains, TransformedPointIsDividedByW) {
  ScreenMapping& map = CurrentScreenMapping();
  // The scales sx and sy are left as found; the numbers below count on them being 1, which the
  // restoring in TearDown helps to keep true.
  map.transform = MatrixIdentity();
  map.transform.m[3][3] = 2;  // every point at half its distance
  const MediaRectangle rect = Rect(0, 10, 0, 10);
  // 20 / 2 = 10 lies on the inclusive edge, while 20.5 / 2 = 10.25 is outside.
  EXPECT_TRUE(rect.Contains(20, 20));
  EXPECT_FALSE(rect.Contains(20.5f, 20));
  // Rows are the row-vector convention: y feeds x through m[1][0].
  map.transform = MatrixIdentity();
  map.transform.m[1][0] = 1;  // x' = x + y
  // 4 + 6 = 10 is still on the edge and 5 + 6 = 11 is past it. With the matrix read by columns, x
  // would stay 4 or 5 and both points would be judged by y instead.
  EXPECT_TRUE(rect.Contains(4, 6));
  EXPECT_FALSE(rect.Contains(5, 6));
}

TEST(MediaRectangle, MembersStartAtZeroAndCopyWithTheirOwnControllers) {
  MediaRectangle r;
  // The array uses the base type because the two spare members have no undo controller, unlike the
  // four edges.
  const MediaParamTB<int>* members[] = {&r.left, &r.right, &r.top, &r.bottom, &r.spareA, &r.spareB};
  for (const MediaParamTB<int>* p : members) EXPECT_EQ(p->value, 0);
  EXPECT_TRUE(r.spareA.controllers.empty());
  EXPECT_TRUE(r.controllers.empty());

  // Six different values, so that a member left out of the copy or swapped with another is
  // noticed.
  r.left.value = 1;
  r.right.value = 2;
  r.top.value = 3;
  r.bottom.value = 4;
  r.spareA.value = 5;
  r.spareB.value = -6;
  std::vector<std::string> log;
  Spy spy(log, "spy");
  spy.Attach(r.left);

  MediaRectangle copy(r);
  EXPECT_EQ(copy.left.value, 1);
  EXPECT_EQ(copy.right.value, 2);
  EXPECT_EQ(copy.top.value, 3);
  EXPECT_EQ(copy.bottom.value, 4);
  EXPECT_EQ(copy.spareA.value, 5);
  EXPECT_EQ(copy.spareB.value, -6);
  // The spy on the original's left edge must not appear here; the copied edge has just its own
  // undo controller.
  EXPECT_EQ(copy.left.controllers, std::vector<MediaControl*>{&copy.left.undo});
  EXPECT_EQ(copy.left.undo.mirror, 1);
}

// --- Quad

TEST(MediaQuad, SetCenteredWritesStripOrderWithoutNotifying) {
  MediaQuad q;
  for (const auto& c : q.corners) EXPECT_EQ(c.value, (Vector3{0, 0, 0}));
  std::vector<std::string> log;
  Spy spy(log, "spy");
  spy.Attach(q.corners[0]);

  // Half the width is 2 and half the height 3, so x runs from 8 to 12 and y from 17 to 23, while z
  // is passed through unchanged.
  q.SetCentered({10, 20, 0.5f}, 4, 6);
  EXPECT_EQ(q.corners[0].value, (Vector3{8, 17, 0.5f}));   // bottom-left
  EXPECT_EQ(q.corners[1].value, (Vector3{8, 23, 0.5f}));   // top-left
  EXPECT_EQ(q.corners[2].value, (Vector3{12, 17, 0.5f}));  // bottom-right
  EXPECT_EQ(q.corners[3].value, (Vector3{12, 23, 0.5f}));  // top-right
  // The corners are written through their value fields, so a controller watching a corner has to
  // be told separately.
  EXPECT_TRUE(log.empty());
}

// --- Stored forms

// Logs the words and groups an item's field walk visits.
class WordLog final : public ItemArchive {
 public:
  WordLog() : ItemArchive(false) {}
  std::vector<std::string> log;

  void Word32(const char* name, Word word, uint32_t&, bool isSigned) override {
    // Any word other than Int and UInt is logged as DWord. The value itself is left out, so the
    // log describes the form of an item and not its contents.
    const char* kind = word == Word::Int ? "Int" : word == Word::UInt ? "UInt" : "DWord";
    log.push_back(std::string(kind) + (isSigned ? " signed " : " ") + name);
  }
  void Float(const char* name, float&) override { log.push_back(std::string("Float ") + name); }
  void Byte(const char*, ::Word, uint8_t&) override { log.push_back("Byte"); }
  void Int64(const char*, int64_t&) override { log.push_back("Int64"); }
  void String(const char* name, ds_string&) override {
    log.push_back(std::string("String ") + name);
  }
  void Blob(const char*, ::Blob&) override { log.push_back("Blob"); }
  void FileRecord(const char*, ::FileRecord&) override { log.push_back("FileRecord"); }
  // Handing back the given count makes a walk visit the elements that are there; the section
  // version below is passed back in the same way.
  size_t BeginList(const char*, size_t count, size_t) override { return count; }
  int32_t BeginSection(const char*, ds_string&, int32_t version) override { return version; }
  void BeginGroup(const char* name) override { log.push_back(std::string("{ ") + name); }
  void EndGroup() override { log.push_back("}"); }
};

template <class P>
Bytes SaveField(P& p) {
  DS_IOF_W out;
  // The saver writes into out, so the bytes are taken after the field has been walked.
  ArchiveSaver saver(out);
  Field(saver, "f", p);
  return out.TakeBytes();
}

template <class P>
void LoadField(const Bytes& bytes, P& p) {
  // The buffer is given the caller's bytes by pointer, so they are kept alive for the whole load.
  ResourceBuffer buf(bytes.data(), bytes.size());
  DocumentReader in(buf);
  ArchiveLoader loader(in);
  Field(loader, "f", p);
  // Nothing may be left over: a field must read exactly as many bytes as it wrote, or whatever
  // follows it in a document would be read from the wrong place.
  EXPECT_EQ(buf.Remaining(), 0u);
}

template <class P>
std::vector<std::string> Words(P& p) {
  WordLog a;
  Field(a, "f", p);
  return a.log;
}

TEST(ParamFields, WordOfEachScalarType) {
  MediaParamT<int> i;
  MediaParamTB<int> ib;
  MediaParamT<unsigned int> u;
  MediaColor colour;
  MediaDirection dir;
  UINTSclaleTo<unsigned char> byte;
  UINTSclaleTo<float> scaled;
  MediaFloat<unsigned int> mf;
  MediaSpeedParam speed;
  MediaParamT<float> f;
  MediaParamT<ds_string> s;
  // The word kinds differ between types even where the stored form is the same four bytes, as the
  // round trips below show for UInt and for the colour's Int.
  EXPECT_THAT(Words(i), ElementsAre("DWord signed f"));
  EXPECT_THAT(Words(ib), ElementsAre("DWord signed f"));
  EXPECT_THAT(Words(u), ElementsAre("UInt f"));
  EXPECT_THAT(Words(colour), ElementsAre("Int f"));
  EXPECT_THAT(Words(dir), ElementsAre("UInt f"));
  // One word is visited for the scaled kinds: the value. Scale, offset and result are not part of
  // the stored form and must come from the code that owns the parameter.
  EXPECT_THAT(Words(byte), ElementsAre("UInt f"));
  EXPECT_THAT(Words(scaled), ElementsAre("UInt f"));
  EXPECT_THAT(Words(mf), ElementsAre("UInt f"));
  EXPECT_THAT(Words(speed), ElementsAre("UInt f"));
  EXPECT_THAT(Words(f), ElementsAre("Float f"));
  EXPECT_THAT(Words(s), ElementsAre("String f"));
}

TEST(ParamFields, WordsOfTheCompoundTypes) {
  MediaParamT<Vector3> v;
  MediaParamTB<IntPoint> pt;
  MediaRectangle rect;
  MediaQuad quad;
  EXPECT_THAT(Words(v), ElementsAre("{ f", "Float x", "Float y", "Float z", "}"));
  // The coordinates of a point are Int words, while a plain int parameter is a DWord; both are
  // signed.
  EXPECT_THAT(Words(pt), ElementsAre("{ f", "Int signed x", "Int signed y", "}"));
  EXPECT_THAT(Words(rect), ElementsAre("{ f", "DWord signed left", "DWord signed right",
                                       "DWord signed top", "DWord signed bottom",
                                       "DWord signed spareA", "DWord signed spareB", "}"));
  // Built up as nested groups: the outer pair plus five entries for each of four corners, 22 in
  // all.
  std::vector<std::string> quadWords = {"{ f"};
  for (const char* corner : {"corner0", "corner1", "corner2", "corner3"}) {
    quadWords.push_back(std::string("{ ") + corner);
    for (const char* w : {"Float x", "Float y", "Float z", "}"}) quadWords.push_back(w);
  }
  quadWords.push_back("}");
  EXPECT_EQ(Words(quad), quadWords);
}

TEST(ParamFields, SignedIntRoundTrip) {
  MediaParamT<int> saved(-2);
  const Bytes bytes = SaveField(saved);
  // Two's complement, low byte first: -2 is 0xFFFFFFFE. The field name does not appear in the
  // bytes.
  EXPECT_EQ(bytes, (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
  MediaParamT<int> loaded;
  LoadField(bytes, loaded);
  EXPECT_EQ(loaded.value, -2);
}

TEST(ParamFields, UnsignedAndColourRoundTrip) {
  MediaParamT<unsigned int> u(0xDEADBEEFu);
  const Bytes ub = SaveField(u);
  EXPECT_EQ(ub, (Bytes{0xEF, 0xBE, 0xAD, 0xDE}));
  MediaParamT<unsigned int> u2;
  LoadField(ub, u2);
  EXPECT_EQ(u2.value, 0xDEADBEEFu);

  MediaColor c(0xFF123456u);  // top byte kept as stored
  const Bytes cb = SaveField(c);
  EXPECT_EQ(cb, (Bytes{0x56, 0x34, 0x12, 0xFF}));
  MediaColor c2;
  LoadField(cb, c2);
  EXPECT_EQ(c2.value, 0xFF123456u);
}

TEST(ParamFields, FloatVectorPointAndStringRoundTrip) {
  MediaParamT<float> f(1.0f);
  // 1.0 is 0x3F800000 in IEEE form, stored low byte first.
  EXPECT_EQ(SaveField(f), (Bytes{0x00, 0x00, 0x80, 0x3F}));
  MediaParamT<float> f2;
  LoadField(SaveField(f), f2);
  EXPECT_EQ(f2.value, 1.0f);

  MediaParamT<Vector3> v(Vector3{1.5f, -2, 1e-3f});
  const Bytes vb = SaveField(v);
  ASSERT_EQ(vb.size(), 12u);
  // Bytes 4 to 7 hold y, the second float; -2 is 0xC0000000.
  EXPECT_EQ(Bytes(vb.begin() + 4, vb.begin() + 8), (Bytes{0x00, 0x00, 0x00, 0xC0}));  // y = -2
  MediaParamT<Vector3> v2;
  LoadField(vb, v2);
  EXPECT_EQ(v2.value, (Vector3{1.5f, -2, 1e-3f}));

  MediaParamTB<IntPoint> pt(IntPoint{-1, 258});
  const Bytes pb = SaveField(pt);
  // 258 is 0x0102, so its low byte 02 comes first; x is stored before y.
  EXPECT_EQ(pb, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x01, 0x00, 0x00}));
  MediaParamTB<IntPoint> pt2;
  LoadField(pb, pt2);
  EXPECT_EQ(pt2.value, (IntPoint{-1, 258}));

  // Letters outside ASCII check that 16-bit characters survive the trip.
  MediaParamT<ds_string> s(ds_string(u"Gl\u00fchw\u00fcrmchen"));
  MediaParamT<ds_string> s2;
  LoadField(SaveField(s), s2);
  EXPECT_EQ(s2.value, u"Gl\u00fchw\u00fcrmchen");
}

TEST(ParamFields, RectangleIsSixLittleEndianDWords) {
  MediaRectangle r;
  r.left.value = 1;
  r.right.value = 640;
  r.top.value = -3;
  r.bottom.value = 0x01020304;
  r.spareA.value = 7;
  r.spareB.value = -1;
  const Bytes bytes = SaveField(r);
  // 640 is 0x0280 and -3 is 0xFFFFFFFD. The value 0x01020304 has four different bytes, so it shows
  // the byte order directly.
  EXPECT_EQ(bytes, (Bytes{0x01, 0x00, 0x00, 0x00, 0x80, 0x02, 0x00, 0x00, 0xFD, 0xFF, 0xFF, 0xFF,
                          0x04, 0x03, 0x02, 0x01, 0x07, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));

  MediaRectangle loaded;
  LoadField(bytes, loaded);
  EXPECT_EQ(loaded.left.value, 1);
  EXPECT_EQ(loaded.right.value, 640);
  EXPECT_EQ(loaded.top.value, -3);
  EXPECT_EQ(loaded.bottom.value, 0x01020304);
  EXPECT_EQ(loaded.spareA.value, 7);
  EXPECT_EQ(loaded.spareB.value, -1);
}

TEST(ParamFields, QuadIsTwelveFloatsInCornerOrder) {
  MediaQuad q;
  q.SetCentered({0, 0, 0}, 2, 2);
  // Makes the last float differ from the other z values, which are zero, so that a missing or
  // shifted word would show at the end.
  q.corners[3].value.z = 0.25f;
  const Bytes bytes = SaveField(q);
  // Four corners of three 4-byte floats.
  ASSERT_EQ(bytes.size(), 48u);
  // corner 0 x = -1.0, the first word
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x00, 0x00, 0x80, 0xBF}));
  // corner 3 z = 0.25, the last word
  EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), (Bytes{0x00, 0x00, 0x80, 0x3E}));

  MediaQuad loaded;
  LoadField(bytes, loaded);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(loaded.corners[i].value, q.corners[i].value) << i;
}

TEST(ParamFields, LoadingWritesTheValueWithoutNotifying) {
  std::vector<std::string> log;
  MediaParamT<unsigned int> source(100);
  const Bytes bytes = SaveField(source);

  // Starts with result 255, computed by the constructor for value 0, so that a stale result can be
  // told from a fresh one after loading.
  UINTSclaleTo<unsigned char> alpha(0, -2.55f, 255.0f);
  Spy spy(log, "spy");
  spy.Attach(alpha);
  LoadField(bytes, alpha);
  EXPECT_EQ(alpha.value, 100u);
  EXPECT_EQ(alpha.result, 255);      // stale until copied
  EXPECT_EQ(alpha.undo.mirror, 0u);  // nor was the undo controller told
  EXPECT_TRUE(log.empty());

  UINTSclaleTo<unsigned char> copy(alpha);
  // Copying computes 100 * -2.55 + 255 = 0 and brings value and result back into step.
  EXPECT_EQ(copy.result, 0);

  MediaDirection dir;
  LoadField(SaveField(source), dir);
  EXPECT_EQ(dir.value, 100u);
  EXPECT_EQ(dir.axisX, (Vector4{1, 0, 0, 1}));  // stale until copied
}

TEST(ParamFields, TruncatedInputIsAFormatError) {
  MediaRectangle r;
  // A rectangle needs six words, 24 bytes. Five can be read here, so the sixth read finds no data
  // and must throw instead of yielding a made-up zero.
  const Bytes bytes(20, 0);  // one DWord short
  ResourceBuffer buf(bytes.data(), bytes.size());
  DocumentReader in(buf);
  ArchiveLoader loader(in);
  EXPECT_THROW(Field(loader, "rect", r), FormatError);
}

}  // namespace
