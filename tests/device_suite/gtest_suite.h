#pragma once
// The device suite under GoogleTest: every scenario is a test of its own,
// <Backend>/DeviceSuite.Scenario/<Name>, and every failed check a failure.
// A backend joins with one line:
//   PELLUCIDE_DEVICE_SUITE(Recording, [] { return std::make_unique<RecordingBackend>(); });

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/device_suite/device_suite.h"

namespace device_suite {

using BackendMaker = std::function<std::unique_ptr<Backend>()>;

struct SuiteCase {
  BackendMaker make;
  const Scenario* scenario;
};

inline std::vector<SuiteCase> CasesFor(const BackendMaker& make) {
  std::vector<SuiteCase> cases;
  for (const Scenario& s : Scenarios()) cases.push_back({make, &s});
  return cases;
}

// GoogleTest names a failing case by this rather than by its bytes.
inline void PrintTo(const SuiteCase& c, std::ostream* out) { *out << c.scenario->name; }

inline std::string CaseName(const ::testing::TestParamInfo<SuiteCase>& info) {
  return info.param.scenario->name;
}

// Failed checks become test failures; passing ones are only counted.
class GTestReport : public Report {
 public:
  bool Check(bool ok, const std::string& what, const std::string& detail) override {
    ++checks;
    if (!ok) ADD_FAILURE() << what << (detail.empty() ? "" : ": ") << detail;
    return ok;
  }
  int checks = 0;
};

class DeviceSuite : public ::testing::TestWithParam<SuiteCase> {};

}  // namespace device_suite

// GoogleTest pastes the fixture's name into identifiers: it must be a plain
// name wherever the registration stands.
using DeviceSuite = ::device_suite::DeviceSuite;

#define PELLUCIDE_DEVICE_SUITE(backend, make)                                   \
  INSTANTIATE_TEST_SUITE_P(backend, DeviceSuite,                                \
                           ::testing::ValuesIn(::device_suite::CasesFor(make)), \
                           ::device_suite::CaseName)
