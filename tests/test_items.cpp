/*
 * Each class lists its fields once, in stored order, and the shared registry lets a group hold
 * children of either class.
 */
#include "tests/test_items.h"

void TestFamily::SerializeFields(ItemArchive& a) {
  a.Int("baseInt", baseInt);
  if (a.Version() > 1) a.Float("baseFloat", baseFloat);
}

ItemRegistry<TestFamily>& TestReaders() {
  // Built on the first call, so registrations during static initialisation can't reach it too
  // early.
  static ItemRegistry<TestFamily> registry;
  return registry;
}

void TestLeaf::SerializeFields(ItemArchive& a) {
  loadedWithVersion = a.Version();
  a.String("name", name);
  a.Int("colour", colour);
  a.List("times", times, 4, [&](float& t) { a.Float(nullptr, t); });
  if (a.Version() > 1) a.Bool("flag", flag);
  // A version 2 leaf has flag but neither of these.
  if (a.Version() > 2) {
    a.Coords("point", point);
    a.Blob("picture", picture);
  }
  // Base fields follow the leaf's own; moving this call changes the stored layout.
  a.BaseLevel<TestFamily>(*this);
}

void TestGroup::SerializeFields(ItemArchive& a) {
  a.List("children", children, 6,
         [&](std::unique_ptr<TestFamily>& c) { a.Object(nullptr, c, TestReaders()); });
  a.BaseLevel<TestFamily>(*this);
}

// Registered during static initialisation, as every item class is.
namespace {
const RegisterItemClass<TestLeaf, TestFamily> registerLeaf(TestReaders());
const RegisterItemClass<TestGroup, TestFamily> registerGroup(TestReaders());
}  // namespace
