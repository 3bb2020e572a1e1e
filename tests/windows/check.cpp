#include "tests/windows/check.h"

#include <cstdio>

void CheckLog::Report(std::string_view name, bool passed, std::string_view detail) {
  ++count_;
  if (!passed) ++failures_;
  std::printf("%-4s %.*s%s%.*s\n", passed ? "ok" : "FAIL", static_cast<int>(name.size()),
              name.data(), detail.empty() ? "" : ": ", static_cast<int>(detail.size()),
              detail.data());
  // Wine's console may sit behind a pipe; keep lines in order with stderr.
  std::fflush(stdout);
}
