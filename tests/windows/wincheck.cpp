// Checks that the cross-built engine behaves on Windows as it does natively:
// the math against D3DX 9, GUID parsing against OLE, and the document stream,
// the random generator and the math bits against values the native unit tests
// hold too. Runs as a console program (under Wine in the test suite).

#include <cstdio>
#include <exception>

#include "tests/windows/check.h"

int main() {
  CheckLog log;
  try {
    CheckEngineSamples(log);
    CheckMathAgainstD3dx(log);
    CheckGuidsAgainstOle(log);
  } catch (const std::exception& e) {
    log.Report("unexpected exception", false, e.what());
  }
  std::printf("%d of %d checks passed\n", log.Count() - log.Failures(), log.Count());
  return log.Failures() == 0 ? 0 : 1;
}
