#pragma once
// A test aid for the device framework, inert unless PELLUCIDE_FAULT_LOSS is
// set in the environment: it makes the framework meet a lost device the way
// Windows reports one, on the real device, where a loss cannot be produced
// (under Wine a display-mode change leaves a windowed device as it is). An
// injected loss is a present that fails with D3DERR_DEVICELOST, a device that
// stays lost for two cooperative-level checks and is then ready for a reset,
// and a first reset that fails as still lost (the real Reset is not called
// for it); the second reset is the device's real one.
//
//   PELLUCIDE_FAULT_LOSS=every:N     every Nth present is lost
//   PELLUCIDE_FAULT_LOSS=event:NAME  the first present after the named event
//                                    is set; the framework creates the event
//                                    (auto-reset) for another program to set

#define WIN32_LEAN_AND_MEAN
#include <d3d9.h>
#include <windows.h>

#include <cstdint>
#include <memory>

namespace gfx::d3d9 {

class LossInjector {
 public:
  // Null when the variable is not set or names no known trigger.
  static std::unique_ptr<LossInjector> FromEnvironment();
  ~LossInjector();
  LossInjector(const LossInjector&) = delete;
  LossInjector& operator=(const LossInjector&) = delete;

  // Whether this present is to be lost instead of shown.
  bool LosePresent();
  // What TestCooperativeLevel reports while an injected loss lasts; `real` otherwise.
  HRESULT CooperativeLevel(HRESULT real);
  // Whether this reset is to fail as still lost.
  bool FailReset();

 private:
  LossInjector() = default;

  enum class Stage { Ready, Lost, NotReset, ResetFails };
  uint32_t every_ = 0;      // every:N
  HANDLE event_ = nullptr;  // event:NAME
  uint32_t presents_ = 0;
  Stage stage_ = Stage::Ready;
  int lostChecks_ = 0;
};

}  // namespace gfx::d3d9
