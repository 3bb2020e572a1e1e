// Byte forms of the document streams: the reader, the mirroring writer and
// the bounds that keep a damaged document from being read past its end.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "doc/archive.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs `write` on a fresh writer and returns the bytes by value, so they outlive the writer and
// can be compared or read back.
Bytes Written(const std::function<void(DS_IOF_W&)>& write) {
  DS_IOF_W w;
  write(w);
  return w.Bytes();
}

// Cycles through a to z, so text that comes back shifted by a unit compares unequal. It holds no
// zero unit, which would end the string early on reading.
ds_string Units(size_t n) {
  ds_string s(n, u'a');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(u'a' + i % 26);
  return s;
}

// An empty string still takes its three marker bytes and a length byte of 0. The target starts as
// "old" to show that reading replaces what it held.
TEST(ArchiveString, EmptyStringIsFourBytes) {
  const Bytes b = Written([](DS_IOF_W& w) { w.WriteString(u""); });
  EXPECT_EQ(b, (Bytes{0xFF, 0xFE, 0xFF, 0x00}));
  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  ds_string s = u"old";
  r.ReadString(s);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(buf.Remaining(), 0u);
}

// `units` is the text length, `headerBytes` the size of marker and length together, and `header`
// the exact bytes expected at the front.
struct LengthCase {
  size_t units;
  size_t headerBytes;
  Bytes header;
};

class ArchiveStringLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ArchiveStringLength, UsesTheShortestLengthFormAndRoundTrips) {
  const LengthCase& c = GetParam();
  const ds_string text = Units(c.units);
  const Bytes b = Written([&](DS_IOF_W& w) { w.WriteString(text); });
  // Each unit takes 2 bytes: 254 units make 4 + 508 = 512 bytes, while 255 units make 6 + 510 =
  // 516.
  ASSERT_EQ(b.size(), c.headerBytes + 2 * c.units);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + c.header.size()), c.header);

  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  ds_string back;
  r.ReadString(back);
  EXPECT_EQ(back, text);
  EXPECT_EQ(buf.Remaining(), 0u);
}

// One byte holds lengths up to 254. The value FF there announces a 16-bit length, good up to
// 65534, and FFFF in that one announces a 32-bit length. The cases stand on both sides of each
// switch. 70000 is 0x11170, stored as 70 11 01 00.
INSTANTIATE_TEST_SUITE_P(
    Forms, ArchiveStringLength,
    ::testing::Values(LengthCase{1, 4, {0xFF, 0xFE, 0xFF, 0x01}},
                      LengthCase{254, 4, {0xFF, 0xFE, 0xFF, 0xFE}},
                      LengthCase{255, 6, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
                      LengthCase{65534, 6, {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF}},
                      LengthCase{65535, 10, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
                      LengthCase{
                          70000, 10, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 1, 0}}));

// The first three bytes differ from the FF FE FF the writer puts out, yet the text is read: what
// steers the reader is the fourth byte, the length 2.
TEST(ArchiveString, MarkerBytesAreNotChecked) {
  const Bytes b = {0x00, 0x11, 0x22, 0x02, 'h', 0, 'i', 0};
  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  ds_string s;
  r.ReadString(s);
  EXPECT_EQ(s, u"hi");
}

// All 5 units are stored, and the reader returns the two before the zero. It must still step over
// the other three, or the integer after them would be read from the middle of the string.
TEST(ArchiveString, TextEndsAtFirstZeroUnitButCursorPassesAllUnits) {
  const Bytes b = Written([](DS_IOF_W& w) {
    // The explicit length keeps the embedded zero; without it the string would be built as "ab".
    w.WriteString(ds_string(u"ab\0cd", 5));
    w.WriteInt(7);
  });
  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  ds_string s;
  r.ReadString(s);
  EXPECT_EQ(s, u"ab");
  int32_t after = 0;
  r.ReadInt(after);
  EXPECT_EQ(after, 7);
}

// Pins the width and byte order of each primitive, 35 bytes in all. The low byte comes first, so
// 1.0f, which is 0x3F800000, is stored as 00 00 80 3F, and a point is its two 32-bit integers in
// turn.
TEST(ArchivePrimitives, ExactLittleEndianBytes) {
  const Bytes b = Written([](DS_IOF_W& w) {
    w.WriteInt(-1);
    w.WriteUInt(0x01020304u);
    w.WriteDWord(0x00FFFFFFu);
    w.WriteFloat(1.0f);
    w.WriteInt64(-2);
    w.WriteCoords(IntPoint{3, -4});
    w.WriteChar(0x7F);
    w.WriteBool(true);
    w.WriteBool(false);
  });
  const Bytes expected = {0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0x00,
                          0x00, 0x00, 0x80, 0x3F, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                          0x03, 0x00, 0x00, 0x00, 0xFC, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00};
  EXPECT_EQ(b, expected);

  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  int32_t i = 0;
  uint32_t u = 0, d = 0;
  float f = 0;
  int64_t l = 0;
  IntPoint p;
  uint8_t c = 0;
  // The two flags start with the opposite of what is stored, so a read that left its target alone
  // would be noticed.
  bool t = false, fl = true;
  r.ReadInt(i);
  r.ReadUInt(u);
  r.ReadDWord(d);
  r.ReadFloat(f);
  r.ReadInt64(l);
  r.ReadCoords(p);
  r.ReadChar(c);
  r.ReadBool(t);
  r.ReadBool(fl);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(u, 0x01020304u);
  EXPECT_EQ(d, 0x00FFFFFFu);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(l, -2);
  EXPECT_EQ(p, (IntPoint{3, -4}));
  EXPECT_EQ(c, 0x7F);
  EXPECT_TRUE(t);
  EXPECT_FALSE(fl);
  EXPECT_EQ(buf.Remaining(), 0u);
}

// The writer stores true as 1, but the reader must not compare with 1: 2 and FF count as true as
// well.
TEST(ArchivePrimitives, AnyNonZeroByteIsTrue) {
  const Bytes b = {0x02, 0xFF, 0x00};
  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  bool v[3] = {};
  for (bool& x : v) r.ReadBool(x);
  EXPECT_TRUE(v[0]);
  EXPECT_TRUE(v[1]);
  EXPECT_FALSE(v[2]);
}

// With size 0 the name follows at once, so the fifth byte is already the FF of its marker. The
// total is 4 size bytes, 4 header bytes and 5 units of 2 bytes, 18 in all.
TEST(ArchiveBlob, EmptyBlobHasNoDataAndItsNameFollowsTheSize) {
  Blob blob;
  blob.name = u"x.png";
  const Bytes b = Written([&](DS_IOF_W& w) { w.WriteBlob(blob); });
  EXPECT_EQ(b.size(), 4u + 4u + 10u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 5), (Bytes{0, 0, 0, 0, 0xFF}));

  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  Blob back;
  // Old contents that the read has to clear.
  back.data = {1, 2, 3};
  r.ReadBlob(back);
  EXPECT_TRUE(back.data.empty());
  EXPECT_EQ(back.size(), 0u);
  EXPECT_EQ(back.name, u"x.png");
}

// Nothing in the bytes names the parts, so reader and writer must agree on this order. The data
// has a size of its own and the two strings have theirs.
TEST(ArchiveBlob, FileRecordReadsKindTagSizeDataName) {
  FileRecord rec;
  rec.kind = 2;
  rec.tag = u"T";
  rec.data = {9, 8, 7};
  rec.name = u"n";
  const Bytes b = Written([&](DS_IOF_W& w) { w.WriteFileRecord(rec); });
  const Bytes expected = {2,    0,    0,    0,             // kind
                          0xFF, 0xFE, 0xFF, 1, 'T', 0,     // tag
                          3,    0,    0,    0, 9,   8, 7,  // size, data
                          0xFF, 0xFE, 0xFF, 1, 'n', 0};    // name
  EXPECT_EQ(b, expected);
  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  FileRecord back;
  r.ReadFileRecord(back);
  EXPECT_EQ(back, rec);
}

// The class name has 17 units, so the header takes 4 + 34 + 4 = 42 bytes.
TEST(ArchiveSection, HeaderIsClassNameThenVersion) {
  const Bytes b = Written([](DS_IOF_W& w) { WriteSectionHeader(w, u"DS_FX_Constructor", 3); });
  EXPECT_EQ(b.size(), 4u + 2 * 17 + 4);
  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  const SectionHeader h = ReadSectionHeader(r);
  EXPECT_EQ(h.className, u"DS_FX_Constructor");
  EXPECT_EQ(h.version, 3);
}

// `valid` tells whether the text must parse to the one GUID the test spells out, or else give the
// null GUID.
struct GuidCase {
  const char16_t* text;
  bool valid;
};

class ArchiveGuid : public ::testing::TestWithParam<GuidCase> {};

// A malformed text gives the null GUID instead of an exception. The string is consumed either way,
// so whatever follows it would still be read from the right place.
TEST_P(ArchiveGuid, RegistryFormOrAllZero) {
  const GuidCase& c = GetParam();
  const Bytes b = Written([&](DS_IOF_W& w) { w.WriteString(c.text); });
  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  const Guid g = ReadGuid(r);
  EXPECT_EQ(buf.Remaining(), 0u);
  if (!c.valid) {
    EXPECT_TRUE(g.IsNull());
    return;
  }
  EXPECT_EQ(g.data1, 0x6D63D3E4u);
  EXPECT_EQ(g.data2, 0x870C);
  EXPECT_EQ(g.data3, 0x4F65);
  EXPECT_EQ(g.data4, (std::array<uint8_t, 8>{0x8B, 0x71, 0x05, 0xE7, 0x52, 0xB3, 0x9B, 0x60}));
  // The text form comes out in upper case, also for the case that was read in lower case.
  EXPECT_EQ(GuidToString(g), u"{6D63D3E4-870C-4F65-8B71-05E752B39B60}");
}

// After the two accepted spellings, each text breaks one thing: it is empty, has no braces, lacks
// a digit, has a letter past F, has a wrong separator, uses round brackets or goes on after the
// brace.
INSTANTIATE_TEST_SUITE_P(
    Texts, ArchiveGuid,
    ::testing::Values(GuidCase{u"{6D63D3E4-870C-4F65-8B71-05E752B39B60}", true},
                      GuidCase{u"{6d63d3e4-870c-4f65-8b71-05e752b39b60}", true},
                      GuidCase{u"", false},
                      GuidCase{u"6D63D3E4-870C-4F65-8B71-05E752B39B60", false},
                      GuidCase{u"{6D63D3E4-870C-4F65-8B71-05E752B39B6}", false},
                      GuidCase{u"{6D63D3E4-870C-4F65-8B71-05E752B39B6G}", false},
                      GuidCase{u"{6D63D3E4+870C-4F65-8B71-05E752B39B60}", false},
                      GuidCase{u"(6D63D3E4-870C-4F65-8B71-05E752B39B60)", false},
                      GuidCase{u"{6D63D3E4-870C-4F65-8B71-05E752B39B60}x", false}));

// A mixed run of every stored form; used to check that any truncation fails cleanly.
Bytes MixedDocument() {
  return Written([](DS_IOF_W& w) {
    w.WriteString(u"v 4.0.0");
    WriteSectionHeader(w, u"DS_SlideShow_Light", 1);
    w.WriteInt(2);
    w.WriteFloat(0.5f);
    FileRecord rec;
    rec.kind = 1;
    rec.tag = u"{6D63D3E4-870C-4F65-8B71-05E752B39B60}";
    rec.data = Bytes(40, 0xAB);
    rec.name = u"picture.png";
    w.WriteFileRecord(rec);
    w.WriteInt64(1700000000);
    w.WriteCoords(IntPoint{1, 2});
    w.WriteBool(true);
    w.WriteDWord(0xFF00FF00u);
    // 300 units are more than one length byte can tell, so the run also holds a string in the
    // 16-bit form.
    w.WriteString(Units(300));
  });
}

// Takes the fields in the order MixedDocument writes them. The stream carries no type marks, so a
// change to one function needs the same change in the other.
void ReadMixed(DocumentReader& r) {
  ds_string s;
  r.ReadString(s);
  ReadSectionHeader(r);
  int32_t i;
  r.ReadInt(i);
  float f;
  r.ReadFloat(f);
  FileRecord rec;
  r.ReadFileRecord(rec);
  int64_t l;
  r.ReadInt64(l);
  IntPoint p;
  r.ReadCoords(p);
  bool b;
  r.ReadBool(b);
  uint32_t d;
  r.ReadDWord(d);
  r.ReadString(s);
}

// The whole document is read first and must be used up to the last byte. Only then is it certain
// that each shorter copy runs out somewhere in ReadMixed.
TEST(ArchiveBounds, EveryTruncationIsAFormatError) {
  const Bytes doc = MixedDocument();
  {
    ResourceBuffer buf(doc.data(), doc.size());
    DocumentReader r(buf);
    ASSERT_NO_THROW(ReadMixed(r));
    EXPECT_EQ(buf.Remaining(), 0u);
  }
  // Starts at 0, so an empty buffer is covered too.
  for (size_t len = 0; len < doc.size(); ++len) {
    // A copy of exactly `len` bytes, so that the sanitizers see any overread.
    const Bytes cut(doc.begin(), doc.begin() + len);
    ResourceBuffer buf(cut.data(), cut.size());
    DocumentReader r(buf);
    EXPECT_THROW(ReadMixed(r), FormatError) << "length " << len;
  }
}

// `what` chooses the call under test: "blob" goes to ReadBlob, other words go to ReadString.
struct HugeCase {
  const char* what;
  Bytes bytes;
};

class ArchiveHugeLength : public ::testing::TestWithParam<HugeCase> {};

// The claimed length must be compared with the bytes left before storage is set aside. An
// unchanged capacity shows that the target was not grown first.
TEST_P(ArchiveHugeLength, IsAFormatErrorWithoutAllocating) {
  const Bytes& b = GetParam().bytes;
  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  Blob blob;
  ds_string s;
  if (std::strcmp(GetParam().what, "blob") == 0) {
    EXPECT_THROW(r.ReadBlob(blob), FormatError);
    EXPECT_EQ(blob.data.capacity(), 0u);
  } else {
    EXPECT_THROW(r.ReadString(s), FormatError);
    // A default string may have room built in, so the comparison is with a fresh string and not
    // with 0.
    EXPECT_EQ(s.capacity(), ds_string().capacity());
  }
}

// The strings claim 0x7FFFFFFF, 65534 and 3 units where 1, 1 and 2 follow; the blobs claim
// 0xFFFFFFFF and 5 bytes where 3 and 4 follow. The last of each kind is short by just one.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ArchiveHugeLength,
    ::testing::Values(
        HugeCase{"string", {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}},
        HugeCase{"string", {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 'a', 0}},
        HugeCase{"string", {0xFF, 0xFE, 0xFF, 0x03, 'a', 0, 'b', 0}},
        HugeCase{"blob", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}},
        HugeCase{"blob", {0x05, 0x00, 0x00, 0x00, 1, 2, 3, 4}}));

TEST(ArchiveBounds, CountsBeyondTheRemainingBytesOrNegativeAreFormatErrors) {
  // `trailing` is the number of bytes after the count and `perItem` the least size of one item, so
  // a count passes when count * perItem fits into trailing.
  struct Case {
    int32_t count;
    size_t trailing;
    size_t perItem;
    bool ok;
  };
  // Two items of 4 bytes fill 8 bytes exactly, while three would need 12. A count of -1 fails even
  // with 100 bytes to spare.
  const Case cases[] = {
      {0, 0, 1, true}, {3, 3, 1, true},  {4, 3, 1, false},           {-1, 100, 1, false},
      {2, 8, 4, true}, {3, 8, 4, false}, {0x7FFFFFFF, 16, 1, false},
  };
  for (const Case& c : cases) {
    Bytes b = Written([&](DS_IOF_W& w) { w.WriteInt(c.count); });
    b.resize(b.size() + c.trailing, 0);
    ResourceBuffer buf(b.data(), b.size());
    DocumentReader r(buf);
    if (c.ok) {
      EXPECT_EQ(r.ReadCount(c.perItem), static_cast<size_t>(c.count));
    } else {
      EXPECT_THROW(r.ReadCount(c.perItem), FormatError) << c.count;
    }
  }
}

TEST(ArchiveWriter, CannotRead) {
  DS_IOF_W w;
  int32_t v = 0;
  // A logic_error and not a FormatError: reading from a writer is a mistake in the program, not in
  // the data.
  EXPECT_THROW(w.ReadInt(v), std::logic_error);
}

// ReadWords counts 4-byte words, so these 8 bytes hold two and a request for three must throw.
TEST(ArchiveBuffer, WordArraysAreBounded) {
  const Bytes b = Written([](DS_IOF_W& w) {
    w.WriteFloat(1.5f);
    w.WriteFloat(-2.0f);
  });
  float out[2] = {};
  ResourceBuffer ok(b.data(), b.size());
  ok.ReadWords(2, out);
  EXPECT_EQ(out[0], 1.5f);
  EXPECT_EQ(out[1], -2.0f);
  ResourceBuffer bad(b.data(), b.size());
  EXPECT_THROW(bad.ReadWords(3, out), FormatError);
  ResourceBuffer huge(b.data(), b.size());
  // The byte size of this many words does not fit in size_t, so the bound must hold even where
  // count * 4 would wrap.
  EXPECT_THROW(huge.ReadWords(SIZE_MAX / 2, out), FormatError);
}

}  // namespace
