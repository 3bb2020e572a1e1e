/*
 * Builds each family's registry as a function-local static, so registrations during static
 * initialisation find it constructed whatever the file order.
 */
#include "doc/registry.h"

ItemRegistry<DS_2D_Light>& LightReaders() {
  static ItemRegistry<DS_2D_Light> registry;
  return registry;
}

ItemRegistry<DS_SlideContainer>& SlideReaders() {
  static ItemRegistry<DS_SlideContainer> registry;
  return registry;
}

ItemRegistry<DS_ABObj_Constructor>& ObjectReaders() {
  static ItemRegistry<DS_ABObj_Constructor> registry;
  return registry;
}
