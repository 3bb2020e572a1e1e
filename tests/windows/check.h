#pragma once
// The check program's report: one line per check, "ok" or "FAIL", then a
// summary; the exit code is 0 only if every check passed.

#include <string>
#include <string_view>

class CheckLog {
 public:
  void Report(std::string_view name, bool passed, std::string_view detail = {});
  int Count() const { return count_; }
  int Failures() const { return failures_; }

 private:
  int count_ = 0;
  int failures_ = 0;
};

// The groups of checks, one file each.
void CheckMathAgainstD3dx(CheckLog& log);
void CheckGuidsAgainstOle(CheckLog& log);
void CheckEngineSamples(CheckLog& log);
