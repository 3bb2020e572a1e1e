/*
 * Keeps the shared mapping in a function-local static, built on the first call with unit scale and
 * an identity transform.
 */
#include "params/screen_mapping.h"

ScreenMapping& CurrentScreenMapping() {
  static ScreenMapping mapping;
  return mapping;
}
