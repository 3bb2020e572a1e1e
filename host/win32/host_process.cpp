/*
 * Holds the process-wide state and the Windows version test, each set up on first call.
 */
#include "host/win32/host_process.h"

HostProcess& Host() {
  static HostProcess host;
  return host;
}

bool IsLegacyDesktop() {
  static const bool legacy = [] {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExW(&info) && info.dwMajorVersion == 5;
  }();
  return legacy;
}
