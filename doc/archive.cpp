/*
 * Decodes and encodes the document's primitive values. The buffer's reads all go through Take, the
 * one place that moves the cursor, so a single bounds check covers them; strings, blobs, word
 * arrays and counts also test their length before using it. DS_IOF_W appends the same layouts to
 * its byte vector. The section header and GUID helpers use only the abstract stream.
 */
#include "doc/archive.h"

#include <cstring>
#include <limits>

namespace {

[[noreturn]] void Truncated(size_t wanted, size_t left) {
  throw FormatError("document ends early: " + std::to_string(wanted) + " byte(s) wanted, " +
                    std::to_string(left) + " left");
}

}  // namespace

const uint8_t* ResourceBuffer::Take(size_t n) {
  // Compares lengths instead of advancing first, so no pointer is formed past the end and a failed
  // read leaves the cursor where it was.
  if (n > Remaining()) Truncated(n, Remaining());
  const uint8_t* p = cur_;
  cur_ += n;
  return p;
}

uint8_t ResourceBuffer::ReadU8() { return *Take(1); }

uint16_t ResourceBuffer::ReadU16() {
  uint16_t v;
  // Stored values have no guaranteed alignment, so the bytes are copied instead of being read
  // through a cast pointer.
  std::memcpy(&v, Take(2), 2);
  return v;
}

uint32_t ResourceBuffer::ReadU32() {
  uint32_t v;
  std::memcpy(&v, Take(4), 4);
  return v;
}

uint64_t ResourceBuffer::ReadU64() {
  uint64_t v;
  std::memcpy(&v, Take(8), 8);
  return v;
}

float ResourceBuffer::ReadF32() {
  float v;
  std::memcpy(&v, Take(4), 4);
  return v;
}

void ResourceBuffer::ReadString(ds_string& out) {
  Take(3);  // marker bytes FF FE FF, not checked
  // The length widens by escape values: 300 units are stored as FF 2C 01, followed by 600 bytes of
  // text.
  size_t count = ReadU8();
  if (count == 0xFF) {
    count = ReadU16();
    if (count == 0xFFFF) count = ReadU32();
  }
  // Checked before the resize, so a damaged length cannot cause a huge allocation. With 7 bytes
  // left, 3 units fit and 4 are refused.
  if (count > Remaining() / 2) Truncated(count * 2, Remaining());
  const uint8_t* p = Take(count * 2);
  out.resize(count);
  if (count != 0) std::memcpy(out.data(), p, count * 2);
  // The text ends at its first zero unit; the cursor has moved past all units.
  const size_t zero = out.find(u'\0');
  if (zero != ds_string::npos) out.resize(zero);
}

void ResourceBuffer::ReadBlob(Blob& out) {
  const uint32_t size = ReadU32();
  if (size > Remaining()) Truncated(size, Remaining());
  const uint8_t* p = Take(size);
  out.data.assign(p, p + size);
  ReadString(out.name);
}

void ResourceBuffer::ReadFileRecord(FileRecord& out) {
  out.kind = static_cast<int32_t>(ReadU32());
  ReadString(out.tag);
  ReadBlob(out);
}

void ResourceBuffer::ReadWords(size_t count, void* out) {
  if (count > Remaining() / 4) Truncated(count * 4, Remaining());
  const uint8_t* p = Take(count * 4);
  // An empty destination may be a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (count != 0) std::memcpy(out, p, count * 4);
}

size_t ResourceBuffer::ReadCount(size_t minItemBytes) {
  const int32_t count = static_cast<int32_t>(ReadU32());
  if (count < 0) throw FormatError("negative item count " + std::to_string(count));
  // Zero is raised to 1 to keep the division valid. With 100 bytes left and 12 per item, a count
  // of 8 passes and 9 throws.
  const size_t per = minItemBytes == 0 ? 1 : minItemBytes;
  if (static_cast<size_t>(count) > Remaining() / per) {
    throw FormatError("item count " + std::to_string(count) + " exceeds the " +
                      std::to_string(Remaining()) + " byte(s) left");
  }
  return static_cast<size_t>(count);
}

// Only the sign is checked here, because the abstract stream does not know how many bytes remain.
size_t DS_IOF_Virtual::ReadCount(size_t /*minItemBytes*/) {
  int32_t count = 0;
  ReadInt(count);
  if (count < 0) throw FormatError("negative item count " + std::to_string(count));
  return static_cast<size_t>(count);
}

void DS_IOF_W::Put(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  bytes_.insert(bytes_.end(), b, b + n);
}

void DS_IOF_W::NoRead() { throw std::logic_error("a document writer cannot read"); }

void DS_IOF_W::WriteString(ds_string_view text) {
  static constexpr uint8_t kMarker[3] = {0xFF, 0xFE, 0xFF};
  Put(kMarker, 3);
  const size_t n = text.size();
  // A length equal to an escape value takes the next wider form: 254 is stored as FE, 255 as FF FF
  // 00, and 65535 as FF FF FF FF FF 00 00.
  if (n < 0xFF) {
    WriteChar(static_cast<uint8_t>(n));
  } else if (n < 0xFFFF) {
    WriteChar(0xFF);
    const uint16_t w = static_cast<uint16_t>(n);
    Put(&w, 2);
  } else {
    if (n > std::numeric_limits<uint32_t>::max()) throw std::length_error("string too long");
    WriteChar(0xFF);
    const uint16_t w = 0xFFFF;
    Put(&w, 2);
    WriteUInt(static_cast<uint32_t>(n));
  }
  Put(text.data(), n * 2);
}

void DS_IOF_W::WriteBlob(const Blob& blob) {
  // Tested before size() narrows to 32 bits, which would store a length shorter than the data that
  // follows.
  if (blob.data.size() > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("blob too large");
  }
  WriteUInt(blob.size());
  Put(blob.data.data(), blob.data.size());
  WriteString(blob.name);
}

void DS_IOF_W::WriteFileRecord(const FileRecord& rec) {
  WriteInt(rec.kind);
  WriteString(rec.tag);
  WriteBlob(rec);
}

SectionHeader ReadSectionHeader(DS_IOF_Virtual& in) {
  SectionHeader h;
  in.ReadString(h.className);
  in.ReadInt(h.version);
  return h;
}

void WriteSectionHeader(DS_IOF_Virtual& out, ds_string_view className, int32_t version) {
  out.WriteString(className);
  out.WriteInt(version);
}

Guid ReadGuid(DS_IOF_Virtual& in) {
  ds_string text;
  in.ReadString(text);
  return GuidFromString(text);
}

void WriteGuid(DS_IOF_Virtual& out, const Guid& guid) { out.WriteString(GuidToString(guid)); }
