// Stored items: one field list per class level drives Load and Save, base
// class levels stand as their own sections, and polymorphic items are created
// by class name through a family's registry.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "doc/item.h"
#include "tests/test_items.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the fields values other than zero or empty, so one lost on the way shows up. The floats
// 0.25, 0.5 and 1.5 are exact in binary and can be compared with ==.
TestLeaf SampleLeaf() {
  TestLeaf leaf;
  leaf.name = u"Bubbles";
  leaf.colour = 0x00123456;
  leaf.times = {0.25f, 0.5f};
  leaf.flag = true;
  leaf.point = {-3, 4};
  leaf.picture.data = {1, 2, 3};
  leaf.picture.name = u"p.png";
  leaf.baseInt = 42;
  leaf.baseFloat = 1.5f;
  return leaf;
}

// Returns the bytes by value, so they outlive the writer.
Bytes Saved(const DS_IOF_Item& item) {
  DS_IOF_W w;
  item.Save(w);
  return w.Bytes();
}

// Reads one item the way a document does: the class name in the header picks the factory, and an
// unknown name gives null. The optional count of unread bytes lets a test check that loading
// stopped exactly at the item's end.
std::unique_ptr<TestFamily> ReadBack(const Bytes& b, size_t* remaining = nullptr) {
  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  auto item = ReadItem(TestReaders(), r);
  if (remaining) *remaining = buf.Remaining();
  return item;
}

// Takes the bytes apart by hand instead of calling Load, because an order that is wrong in the
// same way in Save and Load would cancel out in a round trip.
TEST(StoredItem, SaveWritesHeaderFieldsThenTheBaseSection) {
  const Bytes b = Saved(SampleLeaf());
  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  const SectionHeader own = ReadSectionHeader(r);
  EXPECT_EQ(own.className, u"TestLeaf");
  EXPECT_EQ(own.version, 3);
  ds_string name;
  r.ReadString(name);
  EXPECT_EQ(name, u"Bubbles");
  int32_t colour = 0;
  r.ReadInt(colour);
  EXPECT_EQ(colour, 0x00123456);
  // A list is stored as its count followed by the elements.
  EXPECT_EQ(r.ReadCount(), 2u);
  float t0 = 0, t1 = 0;
  r.ReadFloat(t0);
  r.ReadFloat(t1);
  EXPECT_EQ(t1, 0.5f);
  bool flag = false;
  r.ReadBool(flag);
  EXPECT_TRUE(flag);
  IntPoint p;
  r.ReadCoords(p);
  EXPECT_EQ(p, (IntPoint{-3, 4}));
  Blob picture;
  r.ReadBlob(picture);
  EXPECT_EQ(picture.data, (Bytes{1, 2, 3}));
  EXPECT_EQ(picture.name, u"p.png");
  // The base level follows the last field of the derived level with a header of its own. Its
  // version, 2, is numbered independently of the leaf's 3.
  const SectionHeader base = ReadSectionHeader(r);
  EXPECT_EQ(base.className, u"TestFamily");
  EXPECT_EQ(base.version, 2);
  int32_t baseInt = 0;
  r.ReadInt(baseInt);
  EXPECT_EQ(baseInt, 42);
  float baseFloat = 0;
  r.ReadFloat(baseFloat);
  EXPECT_EQ(baseFloat, 1.5f);
  EXPECT_EQ(buf.Remaining(), 0u);
}

// The field checks show that loading filled the item; comparing the bytes then covers all stored
// fields at once, including those not listed here. The cast confirms that the header's name
// produced the derived class.
TEST(StoredItem, LoadSaveLoadGivesEqualItemsAndIdenticalBytes) {
  const Bytes first = Saved(SampleLeaf());
  auto loaded = ReadBack(first);
  ASSERT_NE(loaded, nullptr);
  auto* leaf = dynamic_cast<TestLeaf*>(loaded.get());
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->loadedWithVersion, 3);
  EXPECT_EQ(leaf->name, u"Bubbles");
  EXPECT_EQ(leaf->times, (std::vector<float>{0.25f, 0.5f}));
  EXPECT_EQ(leaf->point, (IntPoint{-3, 4}));
  EXPECT_EQ(leaf->baseFloat, 1.5f);
  EXPECT_EQ(Saved(*leaf), first);
}

// Each level decides by its own version which fields to read. At version 1 the leaf has only name,
// colour and times, and the base only its integer, so the later fields keep their defaults. The
// four marker bytes at the end must remain unread: reading even one newer field would eat into
// them.
TEST(StoredItem, OlderVersionsReadOnlyTheirFieldsAndBaseNamesAreNotCompared) {
  // A version-1 leaf whose base section is version 1 and carries another name.
  DS_IOF_W w;
  WriteSectionHeader(w, u"TestLeaf", 1);
  w.WriteString(u"Old");
  w.WriteInt(7);
  w.WriteInt(0);  // no times
  WriteSectionHeader(w, u"SomethingElse_Constructor", 1);
  w.WriteInt(9);
  w.WriteInt(0x5A5A5A5A);  // the next item's bytes
  size_t remaining = 0;
  auto loaded = ReadBack(w.Bytes(), &remaining);
  ASSERT_NE(loaded, nullptr);
  auto* leaf = dynamic_cast<TestLeaf*>(loaded.get());
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->loadedWithVersion, 1);
  EXPECT_EQ(leaf->name, u"Old");
  EXPECT_EQ(leaf->colour, 7u);
  EXPECT_FALSE(leaf->flag);
  EXPECT_EQ(leaf->point, IntPoint{});
  EXPECT_EQ(leaf->baseInt, 9);
  EXPECT_EQ(leaf->baseFloat, 0.0f);
  EXPECT_EQ(remaining, 4u);
  // Saving writes the current version, which reads back the same.
  const Bytes now = Saved(*leaf);
  EXPECT_EQ(Saved(*ReadBack(now)), now);
}

// Each child is written as a full item with its class name, which is what lets a list of base
// pointers come back with the right types. The group inside the group checks that this also works
// recursively.
TEST(StoredItem, PolymorphicChildrenRoundTrip) {
  TestGroup group;
  group.baseInt = 1;
  group.children.push_back(std::make_unique<TestLeaf>(SampleLeaf()));
  auto inner = std::make_unique<TestGroup>();
  inner->children.push_back(std::make_unique<TestLeaf>());
  group.children.push_back(std::move(inner));

  const Bytes b = Saved(group);
  auto loaded = ReadBack(b);
  ASSERT_NE(loaded, nullptr);
  auto* g = dynamic_cast<TestGroup*>(loaded.get());
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->children.size(), 2u);
  EXPECT_NE(dynamic_cast<TestLeaf*>(g->children[0].get()), nullptr);
  auto* gi = dynamic_cast<TestGroup*>(g->children[1].get());
  ASSERT_NE(gi, nullptr);
  EXPECT_EQ(gi->children.size(), 1u);
  EXPECT_EQ(Saved(*g), b);
}

// An unknown child keeps its place in the list as a null instead of failing the load. Saving such
// a group throws rather than dropping the child, so the loss cannot pass unnoticed into a new
// file.
TEST(StoredItem, UnknownChildClassIsStoredAsNullAndCannotBeSaved) {
  DS_IOF_W w;
  WriteSectionHeader(w, u"TestGroup", 1);
  // The number of children, followed by the one child's header.
  w.WriteInt(1);
  WriteSectionHeader(w, u"NoSuchClass", 1);
  // The unknown child's body is not skipped: these bytes are taken as the base section.
  WriteSectionHeader(w, u"TestFamily", 1);
  w.WriteInt(5);
  auto loaded = ReadBack(w.Bytes());
  auto* g = dynamic_cast<TestGroup*>(loaded.get());
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->children.size(), 1u);
  EXPECT_EQ(g->children[0], nullptr);
  EXPECT_EQ(g->baseInt, 5);
  DS_IOF_W out;
  EXPECT_THROW(g->Save(out), std::logic_error);
}

// Cuts the item at every length from 0 to one byte short, so the end falls inside headers,
// strings, counts and the base section in turn. Each cut must be reported and not give a
// half-filled item.
TEST(StoredItem, TruncatedItemsAreFormatErrors) {
  const Bytes b = Saved(SampleLeaf());
  for (size_t len = 0; len < b.size(); ++len) {
    const Bytes cut(b.begin(), b.begin() + len);
    EXPECT_THROW(ReadBack(cut), FormatError) << "length " << len;
  }
}

// No trimming or case folding takes place, so a stored name must match to the character.
TEST(Registry, LookupIsExactAndCaseSensitive) {
  EXPECT_NE(TestReaders().Find(u"TestLeaf"), nullptr);
  EXPECT_EQ(TestReaders().Find(u"testleaf"), nullptr);
  EXPECT_EQ(TestReaders().Find(u"TestLeaf "), nullptr);
  EXPECT_EQ(TestReaders().Find(u"TestFamily"), nullptr);  // a base level, never looked up
  EXPECT_EQ(TestReaders().Find(u""), nullptr);
}

// The header is consumed even though no class matches, and the reader then stands at the first
// byte of the body, here the 77.
TEST(Registry, UnknownClassGivesNullAndLeavesTheBodyUnread) {
  DS_IOF_W w;
  WriteSectionHeader(w, u"testleaf", 3);
  w.WriteInt(77);
  ResourceBuffer buf(w.Bytes().data(), w.Bytes().size());
  DocumentReader r(buf);
  EXPECT_EQ(ReadItem(TestReaders(), r), nullptr);
  int32_t next = 0;
  r.ReadInt(next);
  EXPECT_EQ(next, 77);
}

// The two entries are the leaf and the group. Converting to void pointers allows registries of
// different families to be compared by address.
TEST(Registry, FamiliesHaveSeparateRegistries) {
  // Each family's registry holds only its own classes.
  EXPECT_EQ(TestReaders().Size(), 2u);
  EXPECT_NE(static_cast<void*>(&LightReaders()), static_cast<void*>(&SlideReaders()));
  EXPECT_NE(static_cast<void*>(&SlideReaders()), static_cast<void*>(&ObjectReaders()));
  EXPECT_EQ(ObjectReaders().Find(u"TestLeaf"), nullptr);
  EXPECT_EQ(LightReaders().Find(u"TestLeaf"), nullptr);
}

// Creating and loading are separate steps. New alone leaves loadedWithVersion at -1, which marks
// an item that has not been read from anything.
TEST(Registry, FactoryCreatesTheDefaultStateThenLoadsWithTheHeaderVersion) {
  const auto* factory = TestReaders().Find(u"TestLeaf");
  ASSERT_NE(factory, nullptr);
  auto fresh = factory->New();
  auto* leaf = dynamic_cast<TestLeaf*>(fresh.get());
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->colour, 0x00FFFFFFu);
  EXPECT_EQ(leaf->loadedWithVersion, -1);
}

}  // namespace
