// Document reading speed. Prints blob reading as a share of memcpy over the
// same bytes, measured in the same run, and short strings per second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "common/random.h"
#include "doc/archive.h"

namespace {

// Each builder tests this size before adding an item, so a document ends at or a little past 64
// MiB. The rates use doc.size() for that reason, not this constant.
constexpr size_t kDocumentBytes = 64u << 20;

// The base name and the digit cycle separately, so the names repeat after 40 values: 13 gives
// "Sparkles3", from 13 % 8 = 5 and 13 % 10 = 3. `i` must not be negative.
ds_string ShortName(int i) {
  static const char16_t* const kNames[] = {u"Bubbles",   u"Fish school", u"Rain",  u"God rays",
                                           u"Fog layer", u"Sparkles",    u"Grass", u"Birds"};
  ds_string s = kNames[i % 8];
  s += static_cast<char16_t>(u'0' + i % 10);
  return s;
}

// Items as they stand in a scene: a section header, a name, numbers, and now
// and then an embedded file.
std::vector<uint8_t> MixedDocument() {
  SeedRandom(1);
  DS_IOF_W w;
  w.WriteString(u"v 4.0.0");
  int i = 0;
  while (w.Bytes().size() < kDocumentBytes) {
    // ReadMixed repeats this sequence call for call, counts included. A change to either side
    // alone makes the reader take one field's bytes for another's.
    WriteSectionHeader(w, u"DS_FishConstructor", 3);
    w.WriteString(ShortName(i));
    for (int k = 0; k < 12; ++k) w.WriteUInt(static_cast<uint32_t>(Rand15()));
    for (int k = 0; k < 8; ++k) w.WriteFloat(RandRange(0, 1));
    w.WriteBool(true);
    if (i % 8 == 0) {
      FileRecord rec;
      rec.kind = 1;
      rec.tag = u"{6D63D3E4-870C-4F65-8B71-05E752B39B60}";
      // The size varies per record: a draw of 1000 gives 16384 + 16000 = 32384 bytes.
      rec.data.assign(16384 + static_cast<size_t>(Rand15()) * 16, 0x5A);
      rec.name = ShortName(i) + u".png";
      w.WriteFileRecord(rec);
    }
    ++i;
  }
  return w.TakeBytes();
}

// Records are appended to `files`, so the caller empties it between passes.
void ReadMixed(const std::vector<uint8_t>& doc, std::vector<FileRecord>& files) {
  ResourceBuffer buf(doc.data(), doc.size());
  DocumentReader r(buf);
  ds_string banner;
  // The banner stands once ahead of the items. Left unread, it would be taken for the first
  // section header.
  r.ReadString(banner);
  int i = 0;
  while (buf.Remaining() > 0) {
    SectionHeader h = ReadSectionHeader(r);
    ds_string name;
    r.ReadString(name);
    uint32_t u;
    for (int k = 0; k < 12; ++k) r.ReadUInt(u);
    float f;
    for (int k = 0; k < 8; ++k) r.ReadFloat(f);
    bool b;
    r.ReadBool(b);
    // The reader counts items itself to know where a record follows, by the same test as the
    // writer: items 0, 8, 16 and so on.
    if (i % 8 == 0) r.ReadFileRecord(files.emplace_back());
    benchmark::DoNotOptimize(name);
    ++i;
  }
}

// Embedded files of the sizes pictures and sounds have: 32 KiB to 1 MiB.
std::vector<uint8_t> BlobDocument() {
  SeedRandom(7);
  DS_IOF_W w;
  Blob blob;
  blob.name = u"texture.dds";
  while (w.Bytes().size() < kDocumentBytes) {
    // A draw of 32767 would give 32768 + 1015777 = 1048545 bytes, just under 1 MiB.
    blob.data.assign((32u << 10) + static_cast<size_t>(Rand15()) * 31, 0xA5);
    w.WriteBlob(blob);
  }
  return w.TakeBytes();
}

std::vector<uint8_t> StringDocument(size_t count) {
  DS_IOF_W w;
  for (size_t i = 0; i < count; ++i) w.WriteString(ShortName(static_cast<int>(i)));
  return w.TakeBytes();
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<uint8_t> doc = BlobDocument();
  // Filling the target writes to its pages before timing starts, so the loop measures copying and
  // not first-touch page faults.
  std::vector<uint8_t> dst(doc.size(), 1);
  for (auto _ : state) {
    std::memcpy(dst.data(), doc.data(), doc.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_ReadBlobs(benchmark::State& state) {
  const std::vector<uint8_t> doc = BlobDocument();
  std::vector<Blob> blobs;
  for (auto _ : state) {
    // Clearing keeps the vector's own storage but destroys the blobs, and this happens inside the
    // timed loop, so releasing the previous pass's blobs is part of the figure.
    blobs.clear();
    // A new buffer and reader start each pass at the first byte again.
    ResourceBuffer buf(doc.data(), doc.size());
    DocumentReader r(buf);
    while (buf.Remaining() > 0) r.ReadBlob(blobs.emplace_back());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_ReadMixedDocument(benchmark::State& state) {
  const std::vector<uint8_t> doc = MixedDocument();
  std::vector<FileRecord> files;
  for (auto _ : state) {
    files.clear();
    ReadMixed(doc, files);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_ReadShortStrings(benchmark::State& state) {
  constexpr size_t kCount = 1 << 20;
  const std::vector<uint8_t> doc = StringDocument(kCount);
  ds_string s;
  for (auto _ : state) {
    ResourceBuffer buf(doc.data(), doc.size());
    DocumentReader r(buf);
    for (size_t i = 0; i < kCount; ++i) {
      // A new string for each read keeps capacity left by an earlier read from making later ones
      // cheaper.
      ds_string fresh;
      r.ReadString(fresh);
      benchmark::DoNotOptimize(fresh);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

// UseRealTime bases the rates on wall time and also appends "/real_time" to the name, which the
// "BM_Memcpy/" prefix in PrintSummary relies on.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBlobs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadMixedDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadShortStrings)->Unit(benchmark::kMillisecond)->UseRealTime();

// Blob reading beside memcpy, and short strings per second.
void PrintSummary(const BenchRates& rates) {
  const double memcpyRate = rates.Bytes("BM_Memcpy/");
  const double blobRate = rates.Bytes("BM_ReadBlobs");
  const double mixedRate = rates.Bytes("BM_ReadMixedDocument");
  const double strings = rates.Items("BM_ReadShortStrings");
  // A benchmark filtered out of the run has a rate of 0, so this test also guards the divisions by
  // memcpyRate.
  if (memcpyRate > 0 && blobRate > 0) {
    std::printf("blob reading: %.0f MiB/s, memcpy %.0f MiB/s, ratio %.2f (goal >= 0.33)\n",
                blobRate / (1 << 20), memcpyRate / (1 << 20), blobRate / memcpyRate);
    std::printf("mixed document: %.0f MiB/s, ratio %.2f of memcpy\n", mixedRate / (1 << 20),
                mixedRate / memcpyRate);
  }
  if (strings > 0) std::printf("short strings: %.1f million/s (goal >= 5)\n", strings / 1e6);
}

// Its constructor runs during static initialization and adds PrintSummary to the list that main
// walks after the benchmarks.
const RegisterBenchSummary registerSummary(PrintSummary);

}  // namespace
