// The engine's matrix and vector math against the real D3DX 9 functions, over
// inputs from a fixed generator. The two may round differently, so results
// are compared within a small tolerance relative to the result's largest
// element (at least 1); the report also counts bit-identical results.

#include <d3dx9math.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "common/math.h"
#include "tests/windows/check.h"
#include "tests/windows/samples.h"

// Each check draws random inputs in the engine's types, copies them into D3DX types, calls both
// libraries and compares the two results as plain floats. Run makes one Generator and one
// Comparison per function; its body draws the inputs and calls Compare, and Comparison::Report
// then turns the totals into one CheckLog line. Compare sees only addresses and a byte count, so
// paired types must have the same size, which these asserts hold for the matrix and vectors.
// CheckSingular works without a Comparison because a refused inverse gives no result to compare.
static_assert(sizeof(Matrix) == sizeof(D3DXMATRIX));
static_assert(sizeof(Vector2) == sizeof(D3DXVECTOR2));
static_assert(sizeof(Vector3) == sizeof(D3DXVECTOR3));
static_assert(sizeof(Vector4) == sizeof(D3DXVECTOR4));

namespace {

// Counts runs of the body, not comparisons: a body that calls Compare three times reports 900
// cases.
constexpr int kCases = 300;

// The D3DXMATRIX constructor reads sixteen floats in a row from this address, so the rows of m
// must lie one after another without gaps.
D3DXMATRIX ToD3dx(const Matrix& m) { return D3DXMATRIX(&m.m[0][0]); }

D3DXVECTOR3 ToD3dx(const Vector3& v) { return D3DXVECTOR3(v.x, v.y, v.z); }
D3DXVECTOR4 ToD3dx(const Vector4& v) { return D3DXVECTOR4(v.x, v.y, v.z, v.w); }

// Accumulates the comparison of one function over all its cases.
class Comparison {
 public:
  // A tolerance of 0 asks for equal values, not equal bits: 0 and -0 differ by nothing and pass.
  Comparison(std::string name, double tolerance) : name_(std::move(name)), tol_(tolerance) {}

  // The scale comes from the D3DX result alone. With a largest element of 80, a difference of
  // 0.0004 is an error of 0.0004 / 80 = 5e-6 and passes at 1e-5. If no element exceeds 1 in size
  // the scale stays 1 and the difference counts as it is.
  void Compare(const void* ours, const void* theirs, size_t bytes) {
    const size_t n = bytes / sizeof(float);
    const auto* a = static_cast<const float*>(ours);
    const auto* b = static_cast<const float*>(theirs);
    double scale = 1.0;
    for (size_t i = 0; i < n; ++i) scale = std::max(scale, std::fabs(static_cast<double>(b[i])));
    double err = 0.0;
    bool finite = true;
    for (size_t i = 0; i < n; ++i) {
      // The separate flag is needed because std::max(err, NaN) returns err: a NaN element would
      // leave the error unchanged and the case would pass.
      finite = finite && std::isfinite(a[i]) && std::isfinite(b[i]);
      err = std::max(err, std::fabs(static_cast<double>(a[i]) - b[i]) / scale);
    }
    // Bit identity is only counted for the report. It tells 0 from -0, so a case with zero error
    // may still not count as identical.
    if (std::memcmp(ours, theirs, bytes) == 0) ++identical_;
    worst_ = std::max(worst_, err);
    // Only the first failing case is described. A non-empty failure_ is also what marks the whole
    // comparison as failed, so it must not be cleared later.
    if ((!finite || err > tol_) && failure_.empty()) {
      failure_ = std::string("case ") + std::to_string(cases_) + ", ours vs D3DX:";
      for (size_t i = 0; i < n; ++i) {
        // Applies the case's own test to each element, so the text lists just the elements that
        // are out of tolerance or not finite.
        if (std::isfinite(a[i]) && std::isfinite(b[i]) &&
            std::fabs(static_cast<double>(a[i]) - b[i]) / scale <= tol_) {
          continue;
        }
        char buf[64];
        std::snprintf(buf, sizeof buf, " [%u] %.9g vs %.9g", static_cast<unsigned>(i), a[i], b[i]);
        failure_ += buf;
      }
    }
    ++cases_;
  }

  // Taking const references lets a temporary such as a * b be passed directly; it lives until the
  // call ends, long enough for its address to be read. Plain floats from Vec3Dot and Vec3Length go
  // the same way, as one element.
  template <class Ours, class Theirs>
  void Compare(const Ours& ours, const Theirs& theirs) {
    static_assert(sizeof(Ours) == sizeof(Theirs));
    Compare(&ours, &theirs, sizeof ours);
  }

  void Report(CheckLog& log) const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%d cases, %d bit-identical, worst relative error %.3g", cases_,
                  identical_, worst_);
    // A comparison that received no case fails rather than passing empty. The conditional yields a
    // temporary std::string, which outlives the call, so the string_view parameter stays valid
    // while Report runs.
    log.Report(name_, failure_.empty() && cases_ > 0, failure_.empty() ? buf : failure_);
  }

 private:
  std::string name_;
  double tol_;
  int cases_ = 0;
  int identical_ = 0;
  double worst_ = 0.0;
  std::string failure_;
};

// Runs `body` over kCases inputs from a generator seeded for this function.
void Run(CheckLog& log, const char* name, double tolerance, uint64_t seed,
         const std::function<void(samples::Generator&, Comparison&)>& body) {
  // A generator of its own for each function keeps a case number tied to the same inputs on every
  // run, and extra draws in one check do not shift the inputs of another.
  samples::Generator g(seed);
  Comparison c(name, tolerance);
  for (int i = 0; i < kCases; ++i) body(g, c);
  c.Report(log);
}

// A camera that does not look along its up vector.
void RandomCamera(samples::Generator& g, Vector3& eye, Vector3& at, Vector3& up) {
  // Draws whole cameras until one passes both tests, so the results keep the generator's spread
  // without being bent into shape.
  for (;;) {
    eye = samples::RandomVector3(g, 20.0f);
    at = samples::RandomVector3(g, 20.0f);
    up = samples::RandomVector3(g, 1.0f);
    const Vector3 z = at - eye;
    // Keeps both vectors long enough to normalize: the look-at result divides by the length of at
    // - eye, and the test below normalizes up.
    if (Vec3Length(z) < 1.0f || Vec3Length(up) < 0.2f) continue;
    // The cross product of two unit vectors has the sine of their angle as its length. Above 0.2
    // means at least about 11.5 degrees away from parallel or opposite, so the camera's side axis
    // is well defined.
    if (Vec3Length(Vec3Cross(Vec3Normalize(up), Vec3Normalize(z))) > 0.2f) return;
  }
}

// Scale, rotation and translation with scales away from zero: the matrices
// the scene inverts.
Matrix RandomAffine(samples::Generator& g) {
  // Rotations have determinant 1, so the determinant is the product of the three scales: between
  // 1/64 and 64, and never zero.
  const float s = g.Uniform(0.25f, 4.0f);
  return MatrixScaling(s, g.Uniform(0.25f, 4.0f), g.Uniform(0.25f, 4.0f)) *
         MatrixRotationX(g.Uniform(-3.2f, 3.2f)) * MatrixRotationY(g.Uniform(-3.2f, 3.2f)) *
         MatrixRotationZ(g.Uniform(-3.2f, 3.2f)) *
         MatrixTranslation(g.Uniform(-50, 50), g.Uniform(-50, 50), g.Uniform(-50, 50));
}

// A general matrix kept well away from singular by a heavy diagonal.
Matrix RandomInvertible(samples::Generator& g) {
  Matrix m = samples::RandomMatrix(g, 1.0f);
  // The shift goes in the direction of the element's own sign, so it cannot cancel it: each
  // diagonal element ends at 4 or more in size, while the other three in its row add up to at most
  // 3. A matrix dominated by its diagonal like this is always invertible.
  for (int i = 0; i < 4; ++i) m.m[i][i] += (m.m[i][i] < 0 ? -4.0f : 4.0f);
  return m;
}

// Each input must be refused by both libraries, and the engine's refusal must also leave its
// output argument as it was.
void CheckSingular(CheckLog& log) {
  Matrix dependent;  // row 2 = row 0 + row 1, small integers: exactly singular
  const float rows[4][4] = {{1, 2, 3, 4}, {2, -1, 0, 5}, {3, 1, 3, 9}, {0, 7, 1, 1}};
  std::memcpy(dependent.m, rows, sizeof rows);
  Matrix zeroColumn = MatrixTranslation(1, 2, 3);
  // A column of zeros makes the determinant zero although the other columns stay independent.
  for (auto& row : zeroColumn.m) row[1] = 0;
  const Matrix inputs[] = {Matrix{}, MatrixScaling(1, 0, 1), dependent, zeroColumn};

  bool ok = true;
  std::string detail;
  for (size_t i = 0; i < std::size(inputs); ++i) {
    // A recognisable value in the output shows whether a refusing MatrixInverse wrote to it.
    Matrix ours = MatrixTranslation(7, 7, 7);
    const bool oursOk = MatrixInverse(inputs[i], ours);
    D3DXMATRIX theirs;
    const D3DXMATRIX in = ToD3dx(inputs[i]);
    // D3DX signals a singular matrix by returning null; the determinant argument is optional.
    const bool theirsOk = D3DXMatrixInverse(&theirs, nullptr, &in) != nullptr;
    // A case listed with neither note is one where both refused but the engine's output had
    // changed.
    if (oursOk || theirsOk || !(ours == MatrixTranslation(7, 7, 7))) {
      ok = false;
      detail += std::string("case ") + std::to_string(i) + (oursOk ? " ours inverted" : "") +
                (theirsOk ? " D3DX inverted" : "") + "; ";
    }
  }
  log.Report("D3DXMatrixInverse: singular matrices are refused", ok, detail);
}

}  // namespace

// Each Run has its own seed, 101 to 116, and a tolerance fitted to the arithmetic: 0 where values
// are only moved or placed (transpose, scaling, translation), kTight or kLoose where rounding can
// differ.
void CheckMathAgainstD3dx(CheckLog& log) {
  // Sums of four products of elements up to 4 in size: float rounding only.
  constexpr double kTight = 1e-6;
  // Results that go through a square root, a division or a sine.
  constexpr double kLoose = 1e-5;

  Run(log, "D3DXMatrixMultiply", kTight, 101, [](samples::Generator& g, Comparison& c) {
    const Matrix a = samples::RandomMatrix(g, 4), b = samples::RandomMatrix(g, 4);
    D3DXMATRIX r;
    const D3DXMATRIX da = ToD3dx(a), db = ToD3dx(b);
    D3DXMatrixMultiply(&r, &da, &db);
    c.Compare(a * b, r);
  });
  Run(log, "D3DXMatrixTranspose", 0, 102, [](samples::Generator& g, Comparison& c) {
    const Matrix a = samples::RandomMatrix(g, 100);
    D3DXMATRIX r;
    const D3DXMATRIX da = ToD3dx(a);
    D3DXMatrixTranspose(&r, &da);
    c.Compare(MatrixTranspose(a), r);
  });
  Run(log, "D3DXMatrixInverse", kLoose, 103, [](samples::Generator& g, Comparison& c) {
    // One random bit picks the kind of matrix, so both scene-like and general matrices are
    // inverted, each about half the time.
    const Matrix a = (g.Next() & 1) ? RandomAffine(g) : RandomInvertible(g);
    Matrix ours;
    D3DXMATRIX r;
    const D3DXMATRIX da = ToD3dx(a);
    const bool oursOk = MatrixInverse(a, ours);
    const bool theirsOk = D3DXMatrixInverse(&r, nullptr, &da) != nullptr;
    // The NaN clears Compare's finite flag, which fails the case at any tolerance.
    if (!oursOk || !theirsOk) {
      // Both must invert these; a refusal counts as a failure below.
      ours.m[0][0] = std::nanf("");
    }
    c.Compare(ours, r);
  });
  CheckSingular(log);
  Run(log, "D3DXMatrixScaling", 0, 104, [](samples::Generator& g, Comparison& c) {
    const Vector3 s = samples::RandomVector3(g, 10);
    D3DXMATRIX r;
    D3DXMatrixScaling(&r, s.x, s.y, s.z);
    c.Compare(MatrixScaling(s.x, s.y, s.z), r);
  });
  Run(log, "D3DXMatrixTranslation", 0, 105, [](samples::Generator& g, Comparison& c) {
    const Vector3 t = samples::RandomVector3(g, 1000);
    D3DXMATRIX r;
    D3DXMatrixTranslation(&r, t.x, t.y, t.z);
    c.Compare(MatrixTranslation(t.x, t.y, t.z), r);
  });
  Run(log, "D3DXMatrixRotationX", kLoose, 106, [](samples::Generator& g, Comparison& c) {
    // Twenty radians is more than three full turns, so angles far outside one period are compared
    // too.
    const float a = g.Uniform(-20, 20);
    D3DXMATRIX r;
    D3DXMatrixRotationX(&r, a);
    c.Compare(MatrixRotationX(a), r);
  });
  Run(log, "D3DXMatrixRotationY", kLoose, 107, [](samples::Generator& g, Comparison& c) {
    const float a = g.Uniform(-20, 20);
    D3DXMATRIX r;
    D3DXMatrixRotationY(&r, a);
    c.Compare(MatrixRotationY(a), r);
  });
  Run(log, "D3DXMatrixRotationZ", kLoose, 108, [](samples::Generator& g, Comparison& c) {
    const float a = g.Uniform(-20, 20);
    D3DXMATRIX r;
    D3DXMatrixRotationZ(&r, a);
    c.Compare(MatrixRotationZ(a), r);
  });
  Run(log, "D3DXMatrixLookAtLH", kLoose, 109, [](samples::Generator& g, Comparison& c) {
    Vector3 eye, at, up;
    RandomCamera(g, eye, at, up);
    D3DXMATRIX r;
    const D3DXVECTOR3 de = ToD3dx(eye), da = ToD3dx(at), du = ToD3dx(up);
    D3DXMatrixLookAtLH(&r, &de, &da, &du);
    c.Compare(MatrixLookAtLH(eye, at, up), r);
  });
  Run(log, "D3DXMatrixOrthoOffCenterLH", kLoose, 110, [](samples::Generator& g, Comparison& c) {
    // Right is at least 1 beyond left, and likewise top and bottom before the swap, because the
    // projection divides by these differences.
    const float l = g.Uniform(-1000, 1000), r = l + g.Uniform(1, 2000);
    float b = g.Uniform(-1000, 1000), t = b + g.Uniform(1, 2000);
    if (g.Next() & 1) std::swap(b, t);  // pixel rectangles put the top above
    // A depth of at least 0.1 keeps the division by zf - zn away from zero.
    const float zn = g.Uniform(-10, 10), zf = zn + g.Uniform(0.1f, 100);
    D3DXMATRIX m;
    D3DXMatrixOrthoOffCenterLH(&m, l, r, b, t, zn, zf);
    c.Compare(MatrixOrthoOffCenterLH(l, r, b, t, zn, zf), m);
  });
  Run(log, "D3DXVec3TransformCoord", kLoose, 111, [](samples::Generator& g, Comparison& c) {
    // TransformCoord divides by w, so with |w| at least 0.5 that division can at most double the
    // numerators and their rounding errors.
    Matrix m;
    Vector3 v;
    do {  // keep w away from zero, where both blow up
      m = samples::RandomMatrix(g, 4);
      v = samples::RandomVector3(g, 10);
    } while (std::fabs(Vec3Transform(v, m).w) < 0.5f);
    D3DXVECTOR3 r;
    const D3DXVECTOR3 dv = ToD3dx(v);
    const D3DXMATRIX dm = ToD3dx(m);
    D3DXVec3TransformCoord(&r, &dv, &dm);
    c.Compare(Vec3TransformCoord(v, m), r);
  });
  Run(log, "D3DXVec3TransformNormal", kTight, 112, [](samples::Generator& g, Comparison& c) {
    const Matrix m = samples::RandomMatrix(g, 4);
    const Vector3 v = samples::RandomVector3(g, 10);
    D3DXVECTOR3 r;
    const D3DXVECTOR3 dv = ToD3dx(v);
    const D3DXMATRIX dm = ToD3dx(m);
    D3DXVec3TransformNormal(&r, &dv, &dm);
    c.Compare(Vec3TransformNormal(v, m), r);
  });
  Run(log, "D3DXVec3Transform", kTight, 113, [](samples::Generator& g, Comparison& c) {
    const Matrix m = samples::RandomMatrix(g, 4);
    const Vector3 v = samples::RandomVector3(g, 10);
    D3DXVECTOR4 r;
    const D3DXVECTOR3 dv = ToD3dx(v);
    const D3DXMATRIX dm = ToD3dx(m);
    D3DXVec3Transform(&r, &dv, &dm);
    c.Compare(Vec3Transform(v, m), r);
  });
  Run(log, "D3DXVec4Transform", kTight, 114, [](samples::Generator& g, Comparison& c) {
    const Matrix m = samples::RandomMatrix(g, 4);
    const Vector3 v3 = samples::RandomVector3(g, 10);
    // A w other than 1 scales the matrix's last row by a varying amount, which Vec3Transform, with
    // its implied w of 1, cannot exercise.
    const Vector4 v = {v3.x, v3.y, v3.z, g.Uniform(-2, 2)};
    D3DXVECTOR4 r;
    const D3DXVECTOR4 dv = ToD3dx(v);
    const D3DXMATRIX dm = ToD3dx(m);
    D3DXVec4Transform(&r, &dv, &dm);
    c.Compare(Vec4Transform(v, m), r);
  });
  Run(log, "D3DXVec3Normalize", kLoose, 115, [](samples::Generator& g, Comparison& c) {
    // Every tenth input is the zero vector, which both leave at zero.
    const Vector3 v = (g.Next() % 10 == 0) ? Vector3{} : samples::RandomVector3(g, 100);
    D3DXVECTOR3 r;
    const D3DXVECTOR3 dv = ToD3dx(v);
    D3DXVec3Normalize(&r, &dv);
    c.Compare(Vec3Normalize(v), r);
  });
  // Three comparisons share one count, so a failing case number divided by 3 gives the run and the
  // remainder the function: case 7 is run 2, remainder 1, the dot product.
  Run(log, "D3DXVec3Cross, D3DXVec3Dot, D3DXVec3Length", kTight, 116,
      [](samples::Generator& g, Comparison& c) {
        const Vector3 a = samples::RandomVector3(g, 10), b = samples::RandomVector3(g, 10);
        const D3DXVECTOR3 da = ToD3dx(a), db = ToD3dx(b);
        D3DXVECTOR3 cross;
        D3DXVec3Cross(&cross, &da, &db);
        c.Compare(Vec3Cross(a, b), cross);
        c.Compare(Vec3Dot(a, b), D3DXVec3Dot(&da, &db));
        c.Compare(Vec3Length(a), D3DXVec3Length(&da));
      });
}
