// Fuzz target over the document reader: any bytes must either read or fail
// with FormatError, never read outside the buffer, crash or hang.
//
// The input is a banner string followed by a tape: each tape byte chooses the
// next read, and the reads consume the bytes after it, as item loaders do.

#include <cstddef>
#include <cstdint>

#include "doc/archive.h"

namespace {

void RunTape(ResourceBuffer& buf) {
  DocumentReader r(buf);
  ds_string banner;
  r.ReadString(banner);
  while (buf.Remaining() > 0) {
    uint8_t op = 0;
    r.ReadChar(op);
    switch (op % 16) {
      case 0: {
        FileRecord rec;
        r.ReadFileRecord(rec);
        break;
      }
      case 1: {
        Blob blob;
        r.ReadBlob(blob);
        break;
      }
      case 2: {
        ds_string s;
        r.ReadString(s);
        break;
      }
      case 3: {
        int64_t v;
        r.ReadInt64(v);
        break;
      }
      case 4: {
        float v;
        r.ReadFloat(v);
        break;
      }
      case 5: {
        IntPoint p;
        r.ReadCoords(p);
        break;
      }
      case 6: {
        int32_t v;
        r.ReadInt(v);
        break;
      }
      case 7: {
        uint32_t v;
        r.ReadUInt(v);
        break;
      }
      case 8: {
        uint8_t v;
        r.ReadChar(v);
        break;
      }
      case 9: {
        bool v;
        r.ReadBool(v);
        break;
      }
      case 10: {
        uint32_t v;
        r.ReadDWord(v);
        break;
      }
      case 11:
        ReadSectionHeader(r);
        break;
      case 12:
        ReadGuid(r);
        break;
      case 13: {
        // A list of file records, as the resource tables store them.
        const size_t n = r.ReadCount(4 + 4 + 4 + 4);
        for (size_t i = 0; i < n; ++i) {
          FileRecord rec;
          r.ReadFileRecord(rec);
        }
        break;
      }
      case 14: {
        // An array of 4-byte values with its count.
        const size_t n = r.ReadCount(4);
        float values[64];
        for (size_t done = 0; done < n;) {
          const size_t chunk = n - done < 64 ? n - done : 64;
          buf.ReadWords(chunk, values);
          done += chunk;
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResourceBuffer buf(data, size);
  try {
    RunTape(buf);
  } catch (const FormatError&) {
    // A damaged document: the expected outcome for most inputs.
  }
  return 0;
}
