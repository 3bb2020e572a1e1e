/*
 * Plays out a scripted device loss that the framework steps through with its own calls.
 * LosePresent moves the stage from Ready to Lost, CooperativeLevel takes it through NotReset to
 * ResetFails, and FailReset brings it back to Ready. Outside Ready, presents are neither counted
 * nor lost.
 */
#include "gfx/d3d9/fault_injection.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace gfx::d3d9 {
namespace {

constexpr int kLostChecks = 2;

std::wstring Widen(const char* s) {
  // The length of -1 makes the count include the terminator, so "ab" gives 3 and a string of 2.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  return w;
}

}  // namespace

std::unique_ptr<LossInjector> LossInjector::FromEnvironment() {
  const char* spec = std::getenv("PELLUCIDE_FAULT_LOSS");
  if (!spec || !*spec) return nullptr;
  std::unique_ptr<LossInjector> injector(new LossInjector);
  if (!std::strncmp(spec, "every:", 6)) {
    injector->every_ = static_cast<uint32_t>(std::strtoul(spec + 6, nullptr, 10));
    if (injector->every_ == 0) return nullptr;
  } else if (!std::strncmp(spec, "event:", 6) && spec[6]) {
    injector->event_ = CreateEventW(nullptr, FALSE, FALSE, Widen(spec + 6).c_str());
    if (!injector->event_) return nullptr;
  } else {
    return nullptr;
  }
  return injector;
}

LossInjector::~LossInjector() {
  if (event_) CloseHandle(event_);
}

bool LossInjector::LosePresent() {
  if (stage_ != Stage::Ready) return false;
  ++presents_;
  // With every_ at 3, presents 3, 6 and 9 are lost. The zero timeout polls without blocking, and a
  // successful wait uses up the auto-reset event.
  const bool lose =
      every_ ? presents_ % every_ == 0 : WaitForSingleObject(event_, 0) == WAIT_OBJECT_0;
  if (!lose) return false;
  stage_ = Stage::Lost;
  lostChecks_ = kLostChecks;
  return true;
}

HRESULT LossInjector::CooperativeLevel(HRESULT real) {
  switch (stage_) {
    case Stage::Lost:
      // From 2, the first check leaves 1 and the second leaves 0 and moves on; both still report a
      // lost device.
      if (--lostChecks_ <= 0) stage_ = Stage::NotReset;
      return D3DERR_DEVICELOST;
    case Stage::NotReset:
      stage_ = Stage::ResetFails;
      return D3DERR_DEVICENOTRESET;
    default:
      return real;
  }
}

bool LossInjector::FailReset() {
  if (stage_ == Stage::Lost) return true;  // reset while the device is still lost
  if (stage_ != Stage::ResetFails) return false;
  stage_ = Stage::Ready;
  return true;
}

}  // namespace gfx::d3d9
