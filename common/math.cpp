/*
 * Builds, combines and applies transforms as plain values, with no state kept between calls. A new
 * Matrix is all zeros, so the builders start from that or from the identity and set only the
 * entries that differ. Translation sits in the fourth row, which the vector functions at the end
 * scale by w; points therefore go through with w = 1, while directions skip that row.
 */
#include "common/math.h"

#include <cmath>

// Every formula below is the D3DX 9 one, element for element, so matrices built
// here can stand in for the library's on any platform. All but the inverse are
// plain float arithmetic.

namespace {

// The float sine and cosine of the C libraries differ in the last bit between
// platforms (glibc's are not always correctly rounded); the double ones
// rounded to float agree, so a scene turns the same on every build.
float Sin(float angle) { return static_cast<float>(std::sin(static_cast<double>(angle))); }
float Cos(float angle) { return static_cast<float>(std::cos(static_cast<double>(angle))); }

}  // namespace

Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Vector3 operator*(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

float Vec3Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Operand order sets the sign: (1,0,0) with (0,1,0) gives (0,0,1), and swapped gives (0,0,-1).
// MatrixLookAtLH depends on this.
Vector3 Vec3Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vec3Length(const Vector3& a) { return std::sqrt(Vec3Dot(a, a)); }

Vector3 Vec3Normalize(const Vector3& a) {
  const float len = Vec3Length(a);
  // Avoids 0/0, which would spread NaN into any matrix built from the result.
  if (len == 0.0f) return {};
  return {a.x / len, a.y / len, a.z / len};
}

Matrix MatrixIdentity() {
  Matrix r;
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
  return r;
}

Matrix MatrixMultiply(const Matrix& a, const Matrix& b) {
  // The product is gathered in a separate matrix, so assigning the result back to `a` or `b` is
  // fine.
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

Matrix operator*(const Matrix& a, const Matrix& b) { return MatrixMultiply(a, b); }

Matrix MatrixTranspose(const Matrix& a) {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[j][i];
  }
  return r;
}

bool MatrixInverse(const Matrix& a, Matrix& out) {
  // Adjugate over determinant, from the 2x2 sub-determinants of the upper and
  // lower row pairs. The sums run in double so that the float result does not
  // depend on cancellation in the cofactors; products of two floats are exact
  // in double, which also keeps exactly singular inputs at a zero determinant.
  double m[4][4];
  // Everything is read from this copy, so `out` may be the same object as `a`.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m[i][j] = a.m[i][j];
  }
  // s0 to s5 come from rows 0 and 1, c0 to c5 from rows 2 and 3, both over the column pairs 01,
  // 02, 03, 12, 13, 23 in that order.
  const double s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  const double s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  const double s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
  const double s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  const double s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
  const double s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
  const double c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
  const double c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  const double c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
  const double c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  const double c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
  const double c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
  // Each term joins an upper pair with the lower pair of the two remaining columns, such as s0
  // (01) with c5 (23). For a scaling by 2, 3, 4 only that term is left: 6 * 4 = 24.
  const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // The zero test is exact, so a nearly singular matrix is still inverted, with large entries.
  // Infinite or NaN input gives a determinant that is not finite and is refused as well.
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double k = 1.0 / det;
  const double r[4][4] = {
      {(m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3), (-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3),
       (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3), (-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3)},
      {(-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1), (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1),
       (-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1), (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1)},
      {(m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0), (-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0),
       (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0), (-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0)},
      {(-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0), (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0),
       (-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0), (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0)},
  };
  for (int i = 0; i < 4; ++i) {
    // Narrowing to float waits until this last step. In the scaling example the first entry is 3 *
    // 4 / 24 = 0.5, the inverse of 2.
    for (int j = 0; j < 4; ++j) out.m[i][j] = static_cast<float>(r[i][j] * k);
  }
  return true;
}

Matrix MatrixScaling(float sx, float sy, float sz) {
  Matrix r;
  r.m[0][0] = sx;
  r.m[1][1] = sy;
  r.m[2][2] = sz;
  r.m[3][3] = 1.0f;
  return r;
}

Matrix MatrixTranslation(float x, float y, float z) {
  Matrix r = MatrixIdentity();
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

// Row i is where axis i ends up: at a quarter turn row 1 is about (0,0,1), so +y turns to +z.
Matrix MatrixRotationX(float angle) {
  const float c = Cos(angle), s = Sin(angle);
  Matrix r = MatrixIdentity();
  r.m[1][1] = c;
  r.m[1][2] = s;
  r.m[2][1] = -s;
  r.m[2][2] = c;
  return r;
}

// The minus sign sits in the upper row here, unlike in the X and Z rotations, because the cycle
// runs from z to x: a quarter turn takes +z to +x.
Matrix MatrixRotationY(float angle) {
  const float c = Cos(angle), s = Sin(angle);
  Matrix r = MatrixIdentity();
  r.m[0][0] = c;
  r.m[0][2] = -s;
  r.m[2][0] = s;
  r.m[2][2] = c;
  return r;
}

Matrix MatrixRotationZ(float angle) {
  const float c = Cos(angle), s = Sin(angle);
  Matrix r = MatrixIdentity();
  r.m[0][0] = c;
  r.m[0][1] = s;
  r.m[1][0] = -s;
  r.m[1][1] = c;
  return r;
}

// `eye` and `at` must differ and `up` must not be parallel to the view direction; otherwise an
// axis collapses to zero and the matrix is singular.
Matrix MatrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up) {
  const Vector3 zaxis = Vec3Normalize(at - eye);
  const Vector3 xaxis = Vec3Normalize(Vec3Cross(up, zaxis));
  // This needs no normalizing, since zaxis and xaxis are already perpendicular unit vectors.
  const Vector3 yaxis = Vec3Cross(zaxis, xaxis);
  Matrix r;
  // The axes fill columns, not rows, so that a row vector times the matrix gives its dot product
  // with each axis.
  r.m[0][0] = xaxis.x;
  r.m[1][0] = xaxis.y;
  r.m[2][0] = xaxis.z;
  r.m[0][1] = yaxis.x;
  r.m[1][1] = yaxis.y;
  r.m[2][1] = yaxis.z;
  r.m[0][2] = zaxis.x;
  r.m[1][2] = zaxis.y;
  r.m[2][2] = zaxis.z;
  // These offsets move the eye to the origin. With the eye at (0,0,-5) looking at the origin, the
  // z offset is 5, so the origin lands at depth 5.
  r.m[3][0] = -Vec3Dot(xaxis, eye);
  r.m[3][1] = -Vec3Dot(yaxis, eye);
  r.m[3][2] = -Vec3Dot(zaxis, eye);
  r.m[3][3] = 1.0f;
  return r;
}

// Maps x and y to -1..1 and z to 0..1. With left 0 and right 1280 the scale is 2/1280 and the
// offset -1, so x = 640 gives 0. Passing a bottom greater than top flips y, as pixel coordinates
// need. The two bounds of each pair must differ, since their difference is a divisor.
Matrix MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear,
                              float zFar) {
  Matrix r;
  r.m[0][0] = 2.0f / (right - left);
  r.m[1][1] = 2.0f / (top - bottom);
  r.m[2][2] = 1.0f / (zFar - zNear);
  r.m[3][0] = (left + right) / (left - right);
  r.m[3][1] = (top + bottom) / (bottom - top);
  r.m[3][2] = zNear / (zNear - zFar);
  r.m[3][3] = 1.0f;
  return r;
}

Vector4 Vec4Transform(const Vector4& v, const Matrix& m) {
  Vector4 r;
  r.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0];
  r.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1];
  r.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2];
  r.w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3];
  return r;
}

Vector4 Vec3Transform(const Vector3& v, const Matrix& m) {
  return Vec4Transform({v.x, v.y, v.z, 1.0f}, m);
}

Vector3 Vec3TransformCoord(const Vector3& v, const Matrix& m) {
  const Vector4 h = Vec3Transform(v, m);
  // For every matrix the builders here return, w is 1 and the division changes nothing; it matters
  // for a perspective matrix, where w must not be 0.
  return {h.x / h.w, h.y / h.w, h.z / h.w};
}

Vector3 Vec3TransformNormal(const Vector3& v, const Matrix& m) {
  // The result is not normalized, so a scaling in `m` changes its length.
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
          v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}
