#include "params/media_control.h"

ParamBindings::~ParamBindings() {
  // In bind order; each controller takes itself off its parameter's list.
  for (auto& ctrl : controllers_) ctrl.reset();
}
