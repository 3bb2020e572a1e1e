// Matrix and vector math with Direct3D's conventions: row vectors, m[row][col],
// left-handed view and projection. Known values worked out by hand; the
// comparison with D3DX itself runs in the Windows check program.

#include "common/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <ostream>
#include <string>

#include "tests/windows/samples.h"

// The device takes these as they are.
static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16);
// Rows are stored one after another: three rows of four 4-byte floats put m[3][0], the start of
// the translation row, at byte 48.
static_assert(sizeof(Matrix) == 64 && offsetof(Matrix, m[3][0]) == 48);

namespace {

// An absolute tolerance per component, not a relative one. Tests on larger coordinates pass a
// looser value and tests on single matrix elements a tighter one.
constexpr float kTol = 1e-5f;
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

// Uses EXPECT and not ASSERT, so one failure reports every component that is off.
void ExpectNear(const Vector3& got, const Vector3& want, float tol = kTol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

void ExpectNear(const Vector4& got, const Vector4& want, float tol = kTol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
  EXPECT_NEAR(got.w, want.w, tol);
}

// The message names the element, since a failure inside the loops would otherwise point at the
// same source line for all sixteen.
void ExpectNear(const Matrix& got, const Matrix& want, float tol = kTol) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(got.m[i][j], want.m[i][j], tol) << "m[" << i << "][" << j << "]";
  }
}

// Taking the array by reference lets callers write nested braces in the row and column order in
// which the matrix is indexed.
Matrix FromRows(const float (&rows)[4][4]) {
  Matrix m;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m.m[i][j] = rows[i][j];
  }
  return m;
}

TEST(Vec3, DotCrossLength) {
  const Vector3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  // Exact comparison works in this test because the inputs and results are small whole numbers,
  // which floats hold without rounding.
  EXPECT_EQ(Vec3Cross(x, y), z);
  EXPECT_EQ(Vec3Cross(y, z), x);
  EXPECT_EQ(Vec3Cross(z, x), y);
  // Swapping the operands turns the sign round, so the argument order matters to the callers that
  // build view axes.
  EXPECT_EQ(Vec3Cross(y, x), (Vector3{0, 0, -1}));
  // By components: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6, 1*5 - 2*4 = -3.
  EXPECT_EQ(Vec3Cross(Vector3{1, 2, 3}, Vector3{4, 5, 6}), (Vector3{-3, 6, -3}));
  EXPECT_EQ(Vec3Dot(Vector3{1, 2, 3}, Vector3{4, -5, 6}), 12.0f);
  // 9 + 16 + 144 = 169, whose root is exactly 13.
  EXPECT_EQ(Vec3Length(Vector3{3, 4, 12}), 13.0f);
  EXPECT_EQ((Vector3{1, 2, 3} + Vector3{4, 5, 6}), (Vector3{5, 7, 9}));
  EXPECT_EQ((Vector3{1, 2, 3} - Vector3{4, 6, 8}), (Vector3{-3, -4, -5}));
  EXPECT_EQ((Vector3{1, -2, 3} * 2.0f), (Vector3{2, -4, 6}));
}

TEST(Vec3, NormalizeGivesUnitLengthAndKeepsZero) {
  ExpectNear(Vec3Normalize({0, 3, 4}), {0, 0.6f, 0.8f});
  ExpectNear(Vec3Normalize({-2, 0, 0}), {-1, 0, 0});
  // Components of very different size, from 0.001 to 250, must still give length 1.
  EXPECT_NEAR(Vec3Length(Vec3Normalize({1e-3f, -7, 250})), 1.0f, 1e-6f);
  // A zero vector has no direction. It comes back as zero, where dividing by its length would give
  // NaN.
  EXPECT_EQ(Vec3Normalize({}), Vector3{});
}

TEST(Matrix, IdentityAndKnownProduct) {
  const Matrix a = FromRows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
  const Matrix b = FromRows({{2, 0, 0, 1}, {0, 1, 0, 0}, {1, 0, -1, 0}, {0, 3, 0, 1}});
  // Row i of a times column j of b, by hand.
  const Matrix ab =
      FromRows({{5, 14, -3, 5}, {17, 30, -7, 13}, {29, 46, -11, 21}, {41, 62, -15, 29}});
  // For instance, row 0 times column 2 is 3 * -1 = -3, as the other products are zero.
  EXPECT_EQ(a * b, ab);
  EXPECT_EQ(MatrixMultiply(a, b), ab);
  EXPECT_EQ(MatrixIdentity() * a, a);
  EXPECT_EQ(a * MatrixIdentity(), a);
  EXPECT_EQ(MatrixTranspose(a),
            FromRows({{1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15}, {4, 8, 12, 16}}));
}

TEST(Matrix, ProductAppliesLeftOperandFirst) {
  const Vector3 p{1, 2, 3};
  // Scale, then move: (2, 4, 6) + (10, 0, 0).
  ExpectNear(Vec3TransformCoord(p, MatrixScaling(2, 2, 2) * MatrixTranslation(10, 0, 0)),
             {12, 4, 6});
  // Move, then scale: (11, 2, 3) * 2.
  ExpectNear(Vec3TransformCoord(p, MatrixTranslation(10, 0, 0) * MatrixScaling(2, 2, 2)),
             {22, 4, 6});
}

TEST(Matrix, ScalingAndTranslationLayout) {
  EXPECT_EQ(MatrixScaling(2, 3, 4),
            FromRows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}}));
  // Row vectors: the translation is the fourth row.
  EXPECT_EQ(MatrixTranslation(5, 6, 7),
            FromRows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}));
}

// Holding the rotation as a function pointer lets one test body serve the three axes. The test
// takes from × to as the rotation axis, so the two must be perpendicular unit vectors.
struct RotationCase {
  const char* name;
  Matrix (*rotation)(float);
  Vector3 from;
  Vector3 to;  // after a quarter turn
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing case, in place of
// the raw bytes of the struct.
void PrintTo(const RotationCase& c, std::ostream* os) { *os << "rotation " << c.name; }

class QuarterTurn : public ::testing::TestWithParam<RotationCase> {};

TEST_P(QuarterTurn, MovesAxisOntoAxis) {
  const RotationCase& c = GetParam();
  // The float nearest to pi/2 has a cosine that is not quite zero, so the result is compared with
  // a tolerance.
  ExpectNear(Vec3TransformCoord(c.from, c.rotation(kHalfPi)), c.to);
  // The opposite turn undoes it, and a full turn changes nothing.
  ExpectNear(Vec3TransformCoord(c.to, c.rotation(-kHalfPi)), c.from);
  ExpectNear(Vec3TransformCoord(c.from, c.rotation(4 * kHalfPi)), c.from);
  // The axis itself stays.
  const Vector3 axis = Vec3Cross(c.from, c.to);
  // For the case X this is y × z = x, and turning about x must leave x where it is.
  ExpectNear(Vec3TransformCoord(axis, c.rotation(kHalfPi)), axis);
}

// Left-handed: x toward y about z, y toward z about x, z toward x about y.
INSTANTIATE_TEST_SUITE_P(
    Axes, QuarterTurn,
    ::testing::Values(RotationCase{"X", MatrixRotationX, {0, 1, 0}, {0, 0, 1}},
                      RotationCase{"Xz", MatrixRotationX, {0, 0, 1}, {0, -1, 0}},
                      RotationCase{"Y", MatrixRotationY, {0, 0, 1}, {1, 0, 0}},
                      RotationCase{"Yx", MatrixRotationY, {1, 0, 0}, {0, 0, -1}},
                      RotationCase{"Z", MatrixRotationZ, {1, 0, 0}, {0, 1, 0}},
                      RotationCase{"Zy", MatrixRotationZ, {0, 1, 0}, {-1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// At 0.5 radians sine and cosine differ and neither is 0 or 1, so each element has a telling
// value. The quarter turns above cannot show as much.
TEST(Matrix, RotationElements) {
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  ExpectNear(MatrixRotationX(0.5f),
             FromRows({{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}}), 1e-7f);
  ExpectNear(MatrixRotationY(0.5f),
             FromRows({{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}), 1e-7f);
  ExpectNear(MatrixRotationZ(0.5f),
             FromRows({{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}), 1e-7f);
}

TEST(LookAtLH, CameraOnNegativeZAxisIsATranslation) {
  const Matrix view = MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
  // The camera already looks along +z with y up, so no rotation is left and the comparison can be
  // exact. The eye at z = -10 has to move to 0, hence +10.
  EXPECT_EQ(view, MatrixTranslation(0, 0, 10));
}

// The up vector need not be unit length or perpendicular to the view direction, but it must not be
// parallel to it.
struct CameraCase {
  Vector3 eye, at, up;
};

void PrintTo(const CameraCase& c, std::ostream* os) {
  *os << "eye (" << c.eye.x << ", " << c.eye.y << ", " << c.eye.z << ") at (" << c.at.x << ", "
      << c.at.y << ", " << c.at.z << ") up (" << c.up.x << ", " << c.up.y << ", " << c.up.z << ")";
}

class LookAt : public ::testing::TestWithParam<CameraCase> {};

TEST_P(LookAt, PutsEyeAtOriginAndTargetOnPositiveZ) {
  const CameraCase& c = GetParam();
  const Matrix view = MatrixLookAtLH(c.eye, c.at, c.up);
  // Distances survive the view transform, so the target must appear this far along +z.
  const float dist = Vec3Length(c.at - c.eye);
  ExpectNear(Vec3TransformCoord(c.eye, view), {0, 0, 0}, 1e-4f);
  ExpectNear(Vec3TransformCoord(c.at, view), {0, 0, dist}, 1e-4f);
  // Up (made orthogonal to the view direction) shows as +y; in a left-handed
  // view, right is up × forward.
  const Vector3 forward = Vec3Normalize(c.at - c.eye);
  // Worked out apart from the matrix under test. It is normalized because up may be tilted or of
  // another length; trueUp below needs no such step, being the product of two perpendicular unit
  // vectors.
  const Vector3 right = Vec3Normalize(Vec3Cross(c.up, forward));
  const Vector3 trueUp = Vec3Cross(forward, right);
  // The offsets 3 and 2 differ, so swapped axes would show as well as a wrong sign.
  ExpectNear(Vec3TransformCoord(c.eye + trueUp * 3, view), {0, 3, 0}, 1e-4f);
  ExpectNear(Vec3TransformCoord(c.eye + right * 2, view), {2, 0, 0}, 1e-4f);
  // The rotation part is orthonormal: its transpose is its inverse.
  Matrix rot = view;
  // Clearing the translation leaves the rotation alone, as the transpose inverts just that part.
  rot.m[3][0] = rot.m[3][1] = rot.m[3][2] = 0;
  ExpectNear(rot * MatrixTranspose(rot), MatrixIdentity());
}

// The third camera looks straight down the y axis, so its up vector is z; with y the cross product
// would vanish and leave no right axis. The last one has a tilted up vector that is not unit
// length.
INSTANTIATE_TEST_SUITE_P(Cameras, LookAt,
                         ::testing::Values(CameraCase{{0, 0, -10}, {0, 0, 0}, {0, 1, 0}},
                                           CameraCase{{10, 0, 0}, {0, 0, 0}, {0, 1, 0}},
                                           CameraCase{{0, 5, 0}, {0, 0, 0}, {0, 0, 1}},
                                           CameraCase{{3, -2, 7}, {-1, 4, 0.5f}, {0.2f, 1, 0.1f}}));

TEST(LookAtLH, CameraOnPositiveXAxisSeesZAsRight) {
  // Looking toward -x with y up, a left-handed view has +z to the right.
  const Matrix view = MatrixLookAtLH({10, 0, 0}, {0, 0, 0}, {0, 1, 0});
  // The eye sits at x = 10 looking toward the origin, so points with x = 0 are 10 units ahead and
  // get z = 10.
  ExpectNear(Vec3TransformCoord({0, 0, 5}, view), {5, 0, 10});
  ExpectNear(Vec3TransformCoord({0, 1, 0}, view), {0, 1, 10});
}

// Bottom may be larger than top, as in pixel coordinates where y grows downward.
struct OrthoCase {
  float left, right, bottom, top, zNear, zFar;
};

void PrintTo(const OrthoCase& c, std::ostream* os) {
  *os << "l " << c.left << " r " << c.right << " b " << c.bottom << " t " << c.top << " zn "
      << c.zNear << " zf " << c.zFar;
}

class OrthoOffCenter : public ::testing::TestWithParam<OrthoCase> {};

TEST_P(OrthoOffCenter, MapsRectangleCornersToClipSpace) {
  const OrthoCase& c = GetParam();
  const Matrix p = MatrixOrthoOffCenterLH(c.left, c.right, c.bottom, c.top, c.zNear, c.zFar);
  // Left/bottom go to -1, right/top to +1 (y up in clip space), near to depth
  // 0 and far to 1, whichever way round the caller gave the rectangle.
  ExpectNear(Vec3TransformCoord({c.left, c.bottom, c.zNear}, p), {-1, -1, 0});
  ExpectNear(Vec3TransformCoord({c.right, c.top, c.zFar}, p), {1, 1, 1});
  ExpectNear(Vec3TransformCoord({c.left, c.top, c.zNear}, p), {-1, 1, 0});
  // Four corners with both near and far depths cover each pairing of x and y signs, so an axis
  // that was flipped or mixed into another would be caught.
  ExpectNear(Vec3TransformCoord({c.right, c.bottom, c.zFar}, p), {1, -1, 1});
  // Depth is linear in an orthographic projection, so the middle of the box lands at 0.5, halfway
  // between near and far.
  ExpectNear(Vec3TransformCoord(
                 {(c.left + c.right) / 2, (c.bottom + c.top) / 2, (c.zNear + c.zFar) / 2}, p),
             {0, 0, 0.5f});
  // Orthographic: w stays 1.
  EXPECT_EQ(Vec3Transform({c.right, c.top, c.zFar}, p).w, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Rectangles, OrthoOffCenter,
                         ::testing::Values(OrthoCase{-1, 1, -1, 1, 0, 1},
                                           // pixels, y down: the top row is y = 0
                                           OrthoCase{0, 1280, 1024, 0, 0, 1},
                                           OrthoCase{-3, 5, 2, 7, -10, 30},
                                           OrthoCase{100, 900, -50, 550, 0.5f, 100}));

TEST(OrthoOffCenterLH, PixelRectangleElements) {
  // The x scale is 2 / (800 - 0). The y scale is 2 / (0 - 600), which is negative and turns y
  // over: y = 0 gives 1 and y = 600 gives -2 + 1 = -1.
  const Matrix p = MatrixOrthoOffCenterLH(0, 800, 600, 0, 0, 1);
  ExpectNear(p,
             FromRows({{2.0f / 800, 0, 0, 0}, {0, -2.0f / 600, 0, 0}, {0, 0, 1, 0}, {-1, 1, 0, 1}}),
             1e-7f);
}

TEST(Transform, CoordDividesByW) {
  // A projection-like matrix: w' = z.
  Matrix m = MatrixIdentity();
  // Feeds z into w and removes the constant 1, so the divisor is z itself.
  m.m[2][3] = 1;
  m.m[3][3] = 0;
  ExpectNear(Vec3Transform({2, 4, 2}, m), {2, 4, 2, 2});
  ExpectNear(Vec3TransformCoord({2, 4, 2}, m), {1, 2, 1});
  // Here w is 0.5, so dividing doubles x and y, while z / z is 1.
  ExpectNear(Vec3TransformCoord({3, -6, 0.5f}, m), {6, -12, 1});
  // Uniform w from m[3][3].
  Matrix half = MatrixIdentity();
  // Every point gets w = 2, which halves its coordinates.
  half.m[3][3] = 2;
  ExpectNear(Vec3TransformCoord({2, 4, 6}, half), {1, 2, 3});
}

TEST(Transform, NormalIgnoresTranslationCoordDoesNot) {
  // The point (1, 1, 1) is scaled to (2, 3, 4) and then moved by (5, 6, 7) to (7, 9, 11).
  const Matrix m = MatrixScaling(2, 3, 4) * MatrixTranslation(5, 6, 7);
  ExpectNear(Vec3TransformNormal({1, 1, 1}, m), {2, 3, 4});
  ExpectNear(Vec3TransformCoord({1, 1, 1}, m), {7, 9, 11});
  ExpectNear(Vec3Transform({1, 1, 1}, m), {7, 9, 11, 1});
  ExpectNear(Vec4Transform({1, 1, 1, 0}, m), {2, 3, 4, 0});
  // The translation row is multiplied by w, so w = 2 moves the point twice as far: 2 + 2*5 = 12.
  // With w = 0 above it drops out, which is how a normal is treated.
  ExpectNear(Vec4Transform({1, 1, 1, 2}, m), {12, 15, 18, 2});
}

TEST(Transform, Vec4IsRowVectorTimesMatrix) {
  const Matrix a = FromRows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
  // (1, 0, -1, 2) * a = row0 - row2 + 2 * row3.
  EXPECT_EQ(Vec4Transform({1, 0, -1, 2}, a), (Vector4{18, 20, 22, 24}));
}

TEST(Inverse, KnownInverses) {
  Matrix inv;
  // ASSERT is needed because inv is reused: a refused inverse leaves the output as it was, and the
  // comparison would then read the previous case's result.
  ASSERT_TRUE(MatrixInverse(MatrixTranslation(1, -2, 3), inv));
  ExpectNear(inv, MatrixTranslation(-1, 2, -3), 1e-7f);
  ASSERT_TRUE(MatrixInverse(MatrixScaling(2, 4, -8), inv));
  ExpectNear(inv, MatrixScaling(0.5f, 0.25f, -0.125f), 1e-7f);
  ASSERT_TRUE(MatrixInverse(MatrixRotationZ(0.7f), inv));
  ExpectNear(inv, MatrixRotationZ(-0.7f), 1e-6f);
}

TEST(Inverse, TimesOriginalIsIdentity) {
  const Matrix composed = MatrixScaling(0.5f, 3, 2) * MatrixRotationX(0.3f) *
                          MatrixRotationY(-1.2f) * MatrixRotationZ(2.5f) *
                          MatrixTranslation(40, -7, 12);
  const Matrix view = MatrixLookAtLH({3, -2, 7}, {-1, 4, 0.5f}, {0, 1, 0});
  // The last column is not (0, 0, 0, 1), so an inverse that assumed a plain rotation and
  // translation would fail here.
  const Matrix general =
      FromRows({{4, 1, -2, 0.5f}, {1, -5, 0, 2}, {0.5f, 2, 6, -1}, {3, 0, 1, 4}});
  for (const Matrix& m : {composed, view, general}) {
    Matrix inv;
    ASSERT_TRUE(MatrixInverse(m, inv));
    // Both orders are checked, since a matrix product depends on the order of its operands.
    ExpectNear(m * inv, MatrixIdentity(), 1e-5f);
    ExpectNear(inv * m, MatrixIdentity(), 1e-5f);
  }
}

TEST(Inverse, SingularIsRefusedAndOutputUntouched) {
  const Matrix dependent =  // row 2 = row 0 + row 1
      FromRows({{1, 2, 3, 4}, {2, -1, 0, 5}, {3, 1, 3, 9}, {0, 7, 1, 1}});
  for (const Matrix& m : {Matrix{}, MatrixScaling(1, 0, 1), dependent}) {
    // A recognizable value, so that any write to the output on refusal would be seen. Callers can
    // rely on keeping their earlier matrix.
    Matrix out = MatrixTranslation(7, 8, 9);
    EXPECT_FALSE(MatrixInverse(m, out));
    EXPECT_EQ(out, MatrixTranslation(7, 8, 9));
  }
}

TEST(CrossBuild, ResultBitsMatchTheWindowsBuild) {
  // The Windows check program holds its build to the same digest.
  EXPECT_EQ(samples::MathDigest(), samples::kMathDigest);
}

}  // namespace
