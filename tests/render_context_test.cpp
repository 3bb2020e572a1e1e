// Fitting the canvas into the target for the three picture positions, and
// the camera's zoom and drift, checked by where canvas points land.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gfx/render_context.h"
#include "tests/test_services.h"

namespace {

// Where a canvas point lands in target pixels (no camera).
Vector2 ToTarget(const RenderContext& rc, float x, float y) {
  // Vectors are rows here, so the matrix on the left acts first: the zoom in canvas space, then
  // the mapping to pixels.
  const Vector3 p = Vec3TransformCoord(Vector3{x, y, 0}, rc.pictureZoom * rc.canvasToTarget);
  return {p.x, p.y};
}

// The same through the camera and the projection, in clip space.
Vector2 ToClip(const RenderContext& rc, float x, float y) {
  // An identity world matrix leaves the point in canvas coordinates. Unlike ToTarget, this path
  // includes the camera if one has been set.
  const Vector3 p = Vec3TransformCoord(Vector3{x, y, 0}, rc.WorldViewProjection(MatrixIdentity()));
  return {p.x, p.y};
}

// One picture position with the results expected for a 1600 x 900 canvas in a 1920 x 1200 target.
// Corners may lie outside the target when the picture is cropped.
struct FitCase {
  const char* name;
  int mode;
  Vector2 topLeft, bottomRight;  // canvas corners in target pixels
  // The zoom relative to the fitted picture, so fit itself is 1 in both directions.
  float zoomX, zoomY;
};

// The name holds the sizes because the expected numbers apply to them alone. The canvas is flatter
// (900 / 1600 = 0.5625) than the target (0.625), so the width decides the fit.
class ConfigureView1600x900In1920x1200 : public ::testing::TestWithParam<FitCase> {};

TEST_P(ConfigureView1600x900In1920x1200, PlacesTheCanvasCorners) {
  const FitCase& c = GetParam();
  RenderContext rc;
  rc.ConfigureView(1600, 900, 1920, 1200, c.mode, false);
  EXPECT_EQ(rc.mode, c.mode);
  // Canvas size over fitted size. This and the fitted values below are the same for all three
  // modes; the mode shows in the zoom.
  EXPECT_FLOAT_EQ(rc.objectScale, 1600.0f / 1920.0f);
  // Fit letterboxes to 1920 x 1080 with 60-pixel bands.
  EXPECT_FLOAT_EQ(rc.fittedQuad[1].x, 0);
  // Corner 1 is the top left and corner 2 the bottom right. 1920 * 0.5625 = 1080 high leaves (1200
  // - 1080) / 2 = 60 above, so the picture ends at 1140.
  EXPECT_FLOAT_EQ(rc.fittedQuad[1].y, 60);
  EXPECT_FLOAT_EQ(rc.fittedQuad[2].x, 1920);
  EXPECT_FLOAT_EQ(rc.fittedQuad[2].y, 1140);
  EXPECT_FLOAT_EQ(rc.bgScaleX, 1);
  EXPECT_FLOAT_EQ(rc.bgScaleY, 1200.0f / 1080.0f);
  // The context stores the reciprocals, so they are turned round to compare with the zoom.
  EXPECT_FLOAT_EQ(1 / rc.inverseZoomX, c.zoomX);
  EXPECT_FLOAT_EQ(1 / rc.inverseZoomY, c.zoomY);

  const Vector2 tl = ToTarget(rc, 0, 0), br = ToTarget(rc, 1600, 900), mid = ToTarget(rc, 800, 450);
  EXPECT_NEAR(tl.x, c.topLeft.x, 1e-3);
  EXPECT_NEAR(tl.y, c.topLeft.y, 1e-3);
  EXPECT_NEAR(br.x, c.bottomRight.x, 1e-3);
  EXPECT_NEAR(br.y, c.bottomRight.y, 1e-3);
  // Every position keeps the picture centred.
  EXPECT_NEAR(mid.x, 960, 1e-3);
  EXPECT_NEAR(mid.y, 600, 1e-3);
}

// Filling the height scales the fitted width to 1920 * 1200 / 1080 = 2133.33, which is 213.33 too
// wide; half of it falls off at either side.
const float kCrop = (1920 * 1200.0f / 1080.0f - 1920) / 2;  // 106.67 pixels each side

// Stretch scales y alone by 1200 / 1080 and distorts the picture, fit leaves the bands, and fill
// scales both axes alike and loses the sides.
INSTANTIATE_TEST_SUITE_P(
    Modes, ConfigureView1600x900In1920x1200,
    ::testing::Values(FitCase{"stretch", kStretch, {0, 0}, {1920, 1200}, 1, 1200.0f / 1080.0f},
                      FitCase{"fit", kFit, {0, 60}, {1920, 1140}, 1, 1},
                      FitCase{"fill",
                              kFill,
                              {-kCrop, 0},
                              {1920 + kCrop, 1200},
                              1200.0f / 1080.0f,
                              1200.0f / 1080.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// The opposite case to the one above: the canvas is taller than the target in proportion, so the
// height decides and the bands stand left and right. 1080 / 0.625 = 1728, and (1920 - 1728) / 2 =
// 96.
TEST(ConfigureView, TallPictureIsFittedToTheFullHeight) {
  RenderContext rc;
  rc.ConfigureView(1920, 1200, 1920, 1080, kFit, false);
  // r = 0.625 > 0.5625: full height, width 1728, from x = 96 to 1824.
  EXPECT_FLOAT_EQ(rc.fittedQuad[1].x, 96);
  EXPECT_FLOAT_EQ(rc.fittedQuad[2].x, 1824);
  EXPECT_FLOAT_EQ(rc.objectScale, 1200.0f / 1080.0f);
  const Vector2 tl = ToTarget(rc, 0, 0);
  EXPECT_NEAR(tl.x, 96, 1e-3);
  EXPECT_NEAR(tl.y, 0, 1e-3);
}

// 1000 / 1600 and 1200 / 1920 are both 0.625, so there is neither a band nor a crop and the modes
// must agree.
TEST(ConfigureView, ThePictureWithTheTargetsAspectIsTheSameInEveryMode) {
  Matrix first;
  for (int mode : {kStretch, kFit, kFill}) {
    RenderContext rc;
    rc.ConfigureView(1600, 1000, 1920, 1200, mode, false);
    const Matrix m = rc.pictureZoom * rc.canvasToTarget;
    // Stretch has to stay first in the list, since the other modes are compared with its matrix.
    if (mode == kStretch) first = m;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], first.m[r][c], 1e-5) << mode;
    }
    const Vector2 br = ToTarget(rc, 1600, 1000);
    EXPECT_NEAR(br.x, 1920, 1e-3);
    EXPECT_NEAR(br.y, 1200, 1e-3);
  }
}

// Canvas and target have the same size, so the result shows the projection alone. Clip space has y
// up, so the top of the picture maps to +1.
TEST(ConfigureView, ProjectionMapsTheTargetToClipSpaceWithYDown) {
  RenderContext rc;
  rc.ConfigureView(800, 600, 800, 600, kStretch, false);
  const Vector2 tl = ToClip(rc, 0, 0), br = ToClip(rc, 800, 600);
  EXPECT_NEAR(tl.x, -1, 1e-5);
  EXPECT_NEAR(tl.y, 1, 1e-5);
  EXPECT_NEAR(br.x, 1, 1e-5);
  EXPECT_NEAR(br.y, -1, 1e-5);
  // ViewProjection is the same without the placement (no zoom here).
  const Vector3 p = Vec3TransformCoord(Vector3{0, 0, 0}, rc.ViewProjection());
  EXPECT_NEAR(p.x, -1, 1e-5);
}

// Fill is used because its picture zoom is not 1: the camera matrix must stay the identity and not
// take that zoom in.
TEST(SetCameraView, NoZoomNoOffsetIsTheIdentity) {
  RenderContext rc;
  rc.ConfigureView(1600, 900, 1920, 1200, kFill, false);
  rc.SetCameraView(1, 0, 0);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(rc.cameraMatrix.m[r][c], r == c ? 1 : 0, 1e-6);
  }
}

// At zoom 1.2 the picture is 2304 pixels wide and overhangs the 1920 target by 192 on either side.
// An offset of -1 moves it right by 192, so its left edge lands on 0; +1 moves it left by the same
// amount.
TEST(SetCameraView, ZoomKeepsTheCentreAndTheOffsetsReachThePictureEdges) {
  RenderContext rc;
  rc.ConfigureView(1600, 1000, 1920, 1200, kStretch, false);
  rc.SetCameraView(1.2f, 0, 0);
  Vector3 mid = Vec3TransformCoord(Vector3{800, 500, 0}, rc.Placement() * rc.canvasToTarget);
  EXPECT_NEAR(mid.x, 960, 1e-2);
  EXPECT_NEAR(mid.y, 600, 1e-2);
  // At -1 the picture's top-left corner sits at the target's top-left ...
  rc.SetCameraView(1.2f, -1, -1);
  Vector3 tl = Vec3TransformCoord(Vector3{0, 0, 0}, rc.Placement() * rc.canvasToTarget);
  EXPECT_NEAR(tl.x, 0, 1e-2);
  EXPECT_NEAR(tl.y, 0, 1e-2);
  // ... and at +1 its bottom-right corner at the target's bottom-right.
  rc.SetCameraView(1.2f, 1, 1);
  Vector3 br = Vec3TransformCoord(Vector3{1600, 1000, 0}, rc.Placement() * rc.canvasToTarget);
  EXPECT_NEAR(br.x, 1920, 1e-2);
  EXPECT_NEAR(br.y, 1200, 1e-2);
}

// NaN never equals itself, so a comparison would not say clearly what went wrong; this looks at
// all the elements for NaN and infinity.
bool AllFinite(const Matrix& m) {
  for (const auto& row : m.m) {
    for (float v : row) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

// Zero and the smallest denormal have no finite reciprocal in float: 1 / 1.4e-45 overflows. The
// result must equal that of zoom 1 with the same drift, so the drift is kept and just the zoom is
// replaced.
TEST(SetCameraView, AZoomThatCannotDivideDrawsAsNoZoom) {
  const float unusable[] = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::denorm_min()};
  for (int mode : {kStretch, kFit, kFill}) {
    RenderContext rc;
    rc.ConfigureView(1600, 900, 1920, 1200, mode, false);
    // Drift on: the offsets are where a zoom would matter most.
    for (const Vector2 drift : {Vector2{0, 0}, Vector2{0.6f, -0.3f}, Vector2{-1, 1}}) {
      rc.SetCameraView(1, drift.x, drift.y);
      const Matrix noZoom = rc.cameraMatrix;
      const Matrix noZoomWorld = rc.WorldViewProjection(MatrixIdentity());
      // Makes sure the reference itself is usable before the other zooms are measured against it.
      ASSERT_TRUE(AllFinite(noZoom));
      for (float a : unusable) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << mode << " zoom " << a << " drift " << drift.x << "," << drift.y);
        rc.SetCameraView(a, drift.x, drift.y);
        EXPECT_TRUE(AllFinite(rc.cameraMatrix));
        EXPECT_EQ(rc.cameraMatrix, noZoom);
        EXPECT_EQ(rc.WorldViewProjection(MatrixIdentity()), noZoomWorld);
        // The picture's centre stays on the target's centre.
        const Vector3 mid =
            Vec3TransformCoord(Vector3{800, 450, 0}, rc.Placement() * rc.canvasToTarget);
        // With a drift the centre may move, so its position is checked without one.
        if (drift == Vector2{0, 0}) {
          EXPECT_NEAR(mid.x, 960, 1e-2);
          EXPECT_NEAR(mid.y, 600, 1e-2);
        }
      }
    }
  }
}

// 1e-3 marks the small end: a guard against unusable zooms must not catch values as low as this.
TEST(SetCameraView, UsableZoomsAreKept) {
  RenderContext rc;
  rc.ConfigureView(1600, 900, 1920, 1200, kFill, false);
  for (float a : {0.5f, 1.2f, 3.0f, 1e-3f}) {
    rc.SetCameraView(a, 0.25f, -0.5f);
    EXPECT_FLOAT_EQ(rc.cameraMatrix.m[0][0], a) << a;
    EXPECT_FLOAT_EQ(rc.cameraMatrix.m[1][1], a) << a;
    EXPECT_TRUE(AllFinite(rc.cameraMatrix)) << a;
  }
}

// A pair here has a non-finite offset in at least one axis and 0 in any other, so the cases do not
// settle whether a finite offset next to a bad one is kept.
TEST(SetCameraView, OffsetsThatAreNotFiniteDrawAsTheCentre) {
  RenderContext rc;
  rc.ConfigureView(1600, 900, 1920, 1200, kStretch, false);
  rc.SetCameraView(1.2f, 0, 0);
  const Matrix centred = rc.cameraMatrix;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const Vector2 drift : {Vector2{nan, 0}, Vector2{0, inf}, Vector2{-inf, nan}}) {
    rc.SetCameraView(1.2f, drift.x, drift.y);
    EXPECT_EQ(rc.cameraMatrix, centred);
  }
  // Far beyond -1..1 the translation overflows: no camera rather than none
  // of the picture.
  rc.SetCameraView(1.2f, 3e38f, 0);
  EXPECT_TRUE(AllFinite(rc.cameraMatrix));
}

// The camera is set again with the same values after the second ConfigureView, so the two matrices
// differ by the mode alone.
TEST(RenderContext, CaptureModeLeavesTheCameraOutAndCameraLinearDropsTheShift) {
  RenderContext rc;
  rc.ConfigureView(1600, 1000, 1920, 1200, kStretch, false);
  rc.SetCameraView(1.5f, 0.5f, 0.5f);
  const Matrix withCamera = rc.WorldViewProjection(MatrixIdentity());
  rc.ConfigureView(1600, 1000, 1920, 1200, kCaptureMode, false);
  rc.SetCameraView(1.5f, 0.5f, 0.5f);
  const Matrix capture = rc.WorldViewProjection(MatrixIdentity());
  EXPECT_NE(withCamera, capture);
  // The full product with the camera left out, which is what capture mode should give.
  const Matrix expected = rc.pictureZoom * rc.canvasToTarget * rc.view * rc.projection;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(capture.m[r][c], expected.m[r][c], 1e-6);
  }
  const Matrix linear = rc.CameraLinear();
  // With row vectors the shift sits in row 3. CameraLinear clears it but keeps the scale, so it
  // suits directions and sizes rather than positions.
  EXPECT_EQ(linear.m[3][0], 0);
  EXPECT_EQ(linear.m[3][1], 0);
  EXPECT_FLOAT_EQ(linear.m[0][0], rc.Placement().m[0][0]);
}

// The left border's buffer as the device holds it.
const DX_V::PT* LeftBorder(RenderContext& rc) {
  return rc.borders[0].vertexBuffer
             ? static_cast<const DX_V::PT*>(rc.borders[0].vertexBuffer->Lock())
             : nullptr;
}

TEST(RenderContext, BordersAreWrittenOnlyWhenThePictureSizeChangesOrTheirBuffersAreNew) {
  // The view is configured on every switch and around every scene capture;
  // a border buffer is locked only when what it must hold changes.
  TestServices services(1280, 1024);
  RenderContext rc;
  rc.ConfigureView(1600, 1000, 1280, 1024, kFit, false);
  const DX_V::PT* left = LeftBorder(rc);
  ASSERT_NE(left, nullptr);
  EXPECT_FLOAT_EQ(left[0].y, 1000.0f);  // (-g, height) with the picture's height
  // Mark the buffer: a write would overwrite the mark.
  auto* mark = const_cast<DX_V::PT*>(left);
  mark[0].z = 7;
  rc.ConfigureView(1600, 1000, 1280, 1024, kCaptureMode, false);
  rc.ConfigureView(1600, 1000, 640, 480, kStretch, true);
  EXPECT_EQ(LeftBorder(rc)[0].z, 7.0f) << "the same borders were written again";
  rc.ConfigureView(800, 600, 1280, 1024, kFit, false);
  EXPECT_EQ(LeftBorder(rc)[0].z, 0.0f);
  EXPECT_FLOAT_EQ(LeftBorder(rc)[0].y, 600.0f);
  // Released buffers are made and filled again.
  rc.ReleaseDeviceObjects();
  ASSERT_EQ(rc.borders[0].vertexBuffer, nullptr);
  rc.ConfigureView(800, 600, 1280, 1024, kFit, false);
  ASSERT_NE(LeftBorder(rc), nullptr);
  EXPECT_FLOAT_EQ(LeftBorder(rc)[0].y, 600.0f);
  EXPECT_FLOAT_EQ(LeftBorder(rc)[0].x, -3.0f * 800.0f);
}

}  // namespace
