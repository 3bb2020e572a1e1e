#pragma once
// A small family of stored items with the shapes real items have: a base
// level with a field added in version 2, a derived level with fields added in
// versions 2 and 3, a list, and polymorphic children.

#include <memory>
#include <vector>

#include "doc/item.h"

class TestFamily : public DS_IOF_Item {
  DS_STORED_BASE("TestFamily", 2);
  int32_t baseInt = 0;
  float baseFloat = 0;  // since version 2
};

ItemRegistry<TestFamily>& TestReaders();

class TestLeaf final : public TestFamily {
  DS_STORED_CLASS("TestLeaf", 3);
  ds_string name;
  uint32_t colour = 0x00FFFFFF;
  std::vector<float> times;
  bool flag = false;  // since version 2
  IntPoint point;     // since version 3
  Blob picture;       // since version 3
  int32_t loadedWithVersion = -1;
};

class TestGroup final : public TestFamily {
  DS_STORED_CLASS("TestGroup", 1);
  std::vector<std::unique_ptr<TestFamily>> children;
};
