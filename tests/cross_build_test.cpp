// Values the Windows check program holds its build to: the native build must
// produce the same ones, or one of the two tool chains has drifted.

#include <gtest/gtest.h>

#include "doc/archive.h"
#include "tests/windows/samples.h"

namespace {

TEST(CrossBuild, ArchiveSampleBytesMatchTheWindowsBuild) {
  DS_IOF_W w;
  samples::WriteArchiveSample(w);
  EXPECT_EQ(w.Bytes().size(), samples::kArchiveSize);
  EXPECT_EQ(samples::Fnv1a(w.Bytes()), samples::kArchiveFnv1a);
  EXPECT_EQ(samples::ReadArchiveSample(w.Bytes()), "");
}

}  // namespace
