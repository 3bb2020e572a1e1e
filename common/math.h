#pragma once
// 4x4 matrix and vector math with Direct3D's conventions: row vectors
// (v' = v * M), row-major storage with m[row][col] (m[0][0] is _11), and
// left-handed view and projection matrices. The layouts match D3DXVECTOR2/3/4
// and D3DXMATRIX so values can be handed to the device as they are.

struct Vector2 {
  float x = 0, y = 0;
  friend bool operator==(const Vector2&, const Vector2&) = default;
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vector3&, const Vector3&) = default;
};

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  friend bool operator==(const Vector4&, const Vector4&) = default;
};

struct Matrix {
  float m[4][4] = {};
  friend bool operator==(const Matrix&, const Matrix&) = default;
};

Vector3 operator+(const Vector3& a, const Vector3& b);
Vector3 operator-(const Vector3& a, const Vector3& b);
Vector3 operator*(const Vector3& a, float s);
float Vec3Dot(const Vector3& a, const Vector3& b);
Vector3 Vec3Cross(const Vector3& a, const Vector3& b);
float Vec3Length(const Vector3& a);
// The zero vector stays zero.
Vector3 Vec3Normalize(const Vector3& a);

Matrix MatrixIdentity();
// a * b: transforming by the result is transforming by a, then by b.
Matrix MatrixMultiply(const Matrix& a, const Matrix& b);
Matrix operator*(const Matrix& a, const Matrix& b);
Matrix MatrixTranspose(const Matrix& a);
// Returns false (and leaves `out` alone) when the matrix is singular.
bool MatrixInverse(const Matrix& a, Matrix& out);
Matrix MatrixScaling(float sx, float sy, float sz);
Matrix MatrixTranslation(float x, float y, float z);
// Rotations by `angle` radians, clockwise looking along the axis toward the origin.
Matrix MatrixRotationX(float angle);
Matrix MatrixRotationY(float angle);
Matrix MatrixRotationZ(float angle);
Matrix MatrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up);
Matrix MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear,
                              float zFar);

// (x, y, z, 1) * m, divided by the resulting w.
Vector3 Vec3TransformCoord(const Vector3& v, const Matrix& m);
// (x, y, z, 0) * m: directions, without translation.
Vector3 Vec3TransformNormal(const Vector3& v, const Matrix& m);
// (x, y, z, 1) * m.
Vector4 Vec3Transform(const Vector3& v, const Matrix& m);
Vector4 Vec4Transform(const Vector4& v, const Matrix& m);
