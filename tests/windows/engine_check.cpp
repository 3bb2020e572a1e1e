// Engine results that must be bit for bit the native build's: the document
// stream bytes, the random sequence and the math digest.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/random.h"
#include "doc/archive.h"
#include "tests/windows/check.h"
#include "tests/windows/samples.h"

namespace {

// Engine code runs on fixed inputs and its results must equal, without tolerance, the constants
// and sample data in samples.h. CheckEngineSamples runs the random checks first, since their first
// test reads the generator's untouched start state. That state is shared by the whole program, so
// each later part seeds it before drawing and CheckRandom leaves it at 1. The archive bytes
// written once serve the hash, the read-back and the truncation test.
std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(v));
  return buf;
}

void CheckArchive(CheckLog& log) {
  DS_IOF_W w;
  samples::WriteArchiveSample(w);
  const std::vector<uint8_t>& bytes = w.Bytes();
  const uint32_t fnv = samples::Fnv1a(bytes);
  log.Report("archive: written bytes match the native build",
             bytes.size() == samples::kArchiveSize && fnv == samples::kArchiveFnv1a,
             std::to_string(bytes.size()) + " bytes, FNV-1a " + Hex(fnv) + " (want " +
                 std::to_string(samples::kArchiveSize) + ", " + Hex(samples::kArchiveFnv1a) + ")");

  // An empty text means success. Catching FormatError here turns a read error into an ordinary
  // failed check, so the checks after it still run.
  std::string diff;
  try {
    diff = samples::ReadArchiveSample(bytes);
  } catch (const FormatError& e) {
    diff = std::string("FormatError: ") + e.what();
  }
  log.Report("archive: every word reads back as written", diff.empty(), diff);

  // One byte short: the bounded reader must refuse, through an exception that
  // crosses the statically linked runtime.
  const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
  // Replaced by the reader's own answer if it returns instead of throwing, and then shown as the
  // detail.
  std::string outcome = "no error";
  bool raised = false;
  try {
    outcome = samples::ReadArchiveSample(cut);
  } catch (const FormatError&) {
    raised = true;
  }
  log.Report("archive: a truncated document raises FormatError", raised, raised ? "" : outcome);
}

// A second copy of the generator's step, wrapping modulo 2^32. From state 1 it gives 214013 +
// 2531011 = 2745024, and bits 16 to 30 of that are 41, the first value expected below.
uint32_t NextState(uint32_t s) { return s * 214013u + 2531011u; }

void CheckRandom(CheckLog& log) {
  log.Report("Rand15: state starts at 1", RandomState() == 1,
             std::string("state ") + Hex(RandomState()));

  static constexpr int kFirst[5] = {41, 18467, 6334, 26500, 19169};
  SeedRandom(1);
  std::string got;
  bool firstOk = true;
  // Goes through all five values even after a mismatch, so the detail shows the full sequence.
  for (int want : kFirst) {
    const int v = Rand15();
    if (!got.empty()) got += ' ';
    got += std::to_string(v);
    firstOk = firstOk && v == want;
  }
  log.Report("Rand15: first values from state 1", firstOk, got);

  SeedRandom(1);
  uint32_t s = 1;
  int mismatchAt = -1;
  for (int i = 0; i < 100000 && mismatchAt < 0; ++i) {
    s = NextState(s);
    if (Rand15() != static_cast<int>((s >> 16) & 0x7FFF)) mismatchAt = i;
  }
  // Comparing the final state as well covers the bits that no returned value shows: the low 16 and
  // the top one.
  log.Report("Rand15: 100000 values follow the generator", mismatchAt < 0 && RandomState() == s,
             mismatchAt < 0 ? "" : std::string("differs at call ") + std::to_string(mismatchAt));

  // RandRange in float arithmetic, at both ends and in between.
  SeedRandom(12345);
  uint32_t t = 12345;
  bool rangeOk = true;
  for (int i = 0; i < 1000; ++i) {
    t = NextState(t);
    // Rand15's largest value, 32767, gives exactly 1, so both ends are reachable: -2.5 for 0 and 7
    // for 32767.
    const float r = static_cast<float>((t >> 16) & 0x7FFF) / 32767.0f;
    const float want = -2.5f + r * (7.0f - -2.5f);
    rangeOk = rangeOk && RandRange(-2.5f, 7.0f) == want;
  }
  log.Report("RandRange: a + (Rand15() / 32767) * (b - a) in float", rangeOk);
  SeedRandom(1);
}

// All results run into one hash, so a mismatch says that some bit differs but not in which
// operation.
void CheckMathDigest(CheckLog& log) {
  const uint32_t d = samples::MathDigest();
  log.Report("math: result bits match the native build", d == samples::kMathDigest,
             std::string("digest ") + Hex(d) + " (want " + Hex(samples::kMathDigest) + ")");
}

}  // namespace

void CheckEngineSamples(CheckLog& log) {
  CheckRandom(log);
  CheckArchive(log);
  CheckMathDigest(log);
}
