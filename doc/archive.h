#pragma once
// The byte forms of the scene document and the streams that read and write them.
//
// All values are little-endian with no padding, tags or length prefixes between
// fields: a reader must know the sequence of fields it expects. Every read is
// bounded by the end of the document bytes: reading past the end, or a length
// or count larger than the bytes that remain, raises FormatError.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ds_string.h"
#include "common/guid.h"

static_assert(std::endian::native == std::endian::little,
              "the document reader decodes little-endian words in place");

// A damaged or truncated scene document.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An embedded file's bytes and the name of the file they came from.
struct Blob {
  ds_string name;
  std::vector<uint8_t> data;  // empty when the stored size is 0

  uint32_t size() const { return static_cast<uint32_t>(data.size()); }
  friend bool operator==(const Blob&, const Blob&) = default;
};

// A blob with the kind and tag that say what it is (see the resource manager).
struct FileRecord : Blob {
  int32_t kind = 0;
  ds_string tag;
  friend bool operator==(const FileRecord&, const FileRecord&) = default;
};

// A Win32 POINT as stored: x, then y.
struct IntPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const IntPoint&, const IntPoint&) = default;
};

// A read cursor over a byte range that it does not own. The cursor only moves
// forward and never leaves the range.
class ResourceBuffer {
 public:
  ResourceBuffer(const uint8_t* data, size_t size) : cur_(data), end_(data + size) {}

  size_t Remaining() const { return static_cast<size_t>(end_ - cur_); }
  const uint8_t* Cursor() const { return cur_; }

  // Returns the next n bytes and moves past them.
  const uint8_t* Take(size_t n);

  uint8_t ReadU8();
  uint16_t ReadU16();
  uint32_t ReadU32();
  uint64_t ReadU64();
  float ReadF32();

  void ReadString(ds_string& out);
  void ReadBlob(Blob& out);
  void ReadFileRecord(FileRecord& out);
  // `count` 4-byte values, as stored arrays of ints, floats or colours.
  void ReadWords(size_t count, void* out);
  // A stored item count (int32); negative or more than the remaining bytes
  // could hold at `minItemBytes` each is a format error.
  size_t ReadCount(size_t minItemBytes = 1);

 private:
  const uint8_t* cur_;
  const uint8_t* end_;
};

// The abstract document stream. The writes do nothing here; the reads are
// provided by the reader.
class DS_IOF_Virtual {
 public:
  virtual ~DS_IOF_Virtual() = default;

  virtual void WriteFileRecord(const FileRecord&) {}
  virtual void WriteBlob(const Blob&) {}
  virtual void WriteString(ds_string_view) {}
  virtual void WriteInt64(int64_t) {}
  virtual void WriteFloat(float) {}
  virtual void WriteCoords(const IntPoint&) {}
  virtual void WriteInt(int32_t) {}
  virtual void WriteUInt(uint32_t) {}
  virtual void WriteChar(uint8_t) {}
  virtual void WriteBool(bool) {}
  virtual void WriteDWord(uint32_t) {}

  virtual void ReadFileRecord(FileRecord& out) = 0;
  virtual void ReadBlob(Blob& out) = 0;
  virtual void ReadString(ds_string& out) = 0;
  virtual void ReadInt64(int64_t& out) = 0;
  virtual void ReadFloat(float& out) = 0;
  virtual void ReadCoords(IntPoint& out) = 0;
  virtual void ReadInt(int32_t& out) = 0;
  virtual void ReadUInt(uint32_t& out) = 0;
  virtual void ReadChar(uint8_t& out) = 0;
  virtual void ReadBool(bool& out) = 0;
  virtual void ReadDWord(uint32_t& out) = 0;

  // A stored count of items, each at least `minItemBytes` long; see
  // ResourceBuffer::ReadCount. Streams that cannot tell accept any count.
  virtual size_t ReadCount(size_t minItemBytes = 1);
  virtual void WriteCount(size_t count) { WriteInt(static_cast<int32_t>(count)); }
};

// The document reader: decodes at the buffer's cursor and advances it.
template <class Buffer>
class DS_IOF_R final : public DS_IOF_Virtual {
 public:
  explicit DS_IOF_R(Buffer& buffer) : buf_(&buffer) {}

  void ReadFileRecord(FileRecord& out) override { buf_->ReadFileRecord(out); }
  void ReadBlob(Blob& out) override { buf_->ReadBlob(out); }
  void ReadString(ds_string& out) override { buf_->ReadString(out); }
  void ReadInt64(int64_t& out) override { out = static_cast<int64_t>(buf_->ReadU64()); }
  void ReadFloat(float& out) override { out = buf_->ReadF32(); }
  void ReadCoords(IntPoint& out) override {
    out.x = static_cast<int32_t>(buf_->ReadU32());
    out.y = static_cast<int32_t>(buf_->ReadU32());
  }
  void ReadInt(int32_t& out) override { out = static_cast<int32_t>(buf_->ReadU32()); }
  void ReadUInt(uint32_t& out) override { out = buf_->ReadU32(); }
  void ReadChar(uint8_t& out) override { out = buf_->ReadU8(); }
  void ReadBool(bool& out) override { out = buf_->ReadU8() != 0; }
  void ReadDWord(uint32_t& out) override { out = buf_->ReadU32(); }

  size_t ReadCount(size_t minItemBytes = 1) override { return buf_->ReadCount(minItemBytes); }

 private:
  Buffer* buf_;
};

using DocumentReader = DS_IOF_R<ResourceBuffer>;

// The document writer: the byte-for-byte mirror of the reader. Used by the
// authoring tool and by tests; the player never writes a document.
class DS_IOF_W final : public DS_IOF_Virtual {
 public:
  void WriteFileRecord(const FileRecord& rec) override;
  void WriteBlob(const Blob& blob) override;
  void WriteString(ds_string_view text) override;
  void WriteInt64(int64_t v) override { Put(&v, 8); }
  void WriteFloat(float v) override { Put(&v, 4); }
  void WriteCoords(const IntPoint& p) override {
    WriteInt(p.x);
    WriteInt(p.y);
  }
  void WriteInt(int32_t v) override { Put(&v, 4); }
  void WriteUInt(uint32_t v) override { Put(&v, 4); }
  void WriteChar(uint8_t v) override { Put(&v, 1); }
  void WriteBool(bool v) override { WriteChar(v ? 1 : 0); }
  void WriteDWord(uint32_t v) override { Put(&v, 4); }

  // A writer cannot read.
  void ReadFileRecord(FileRecord&) override { NoRead(); }
  void ReadBlob(Blob&) override { NoRead(); }
  void ReadString(ds_string&) override { NoRead(); }
  void ReadInt64(int64_t&) override { NoRead(); }
  void ReadFloat(float&) override { NoRead(); }
  void ReadCoords(IntPoint&) override { NoRead(); }
  void ReadInt(int32_t&) override { NoRead(); }
  void ReadUInt(uint32_t&) override { NoRead(); }
  void ReadChar(uint8_t&) override { NoRead(); }
  void ReadBool(bool&) override { NoRead(); }
  void ReadDWord(uint32_t&) override { NoRead(); }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t> TakeBytes() { return std::move(bytes_); }

 private:
  void Put(const void* p, size_t n);
  [[noreturn]] static void NoRead();

  std::vector<uint8_t> bytes_;
};

// A section header: the class name of one class level and that class's version.
struct SectionHeader {
  ds_string className;
  int32_t version = 0;
};
SectionHeader ReadSectionHeader(DS_IOF_Virtual& in);
void WriteSectionHeader(DS_IOF_Virtual& out, ds_string_view className, int32_t version);

// A GUID stored as its registry text; malformed text gives the all-zero GUID.
Guid ReadGuid(DS_IOF_Virtual& in);
void WriteGuid(DS_IOF_Virtual& out, const Guid& guid);
