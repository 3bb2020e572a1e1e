// The bounded WAV reader over good files of every form it takes and over
// damaged ones: sizes that claim more than there is, short or missing
// chunks, formats a sound device cannot play. A damaged file reads as
// nothing, and every read stays inside the bytes (the sanitizer build runs
// the same table, and each case is also read from a copy cut to its size).

#include "sound/wav_reader.h"

#include <gtest/gtest.h>

#include <memory>

#include "fuzz/runtime_seeds.h"
#include "tests/test_wav.h"

namespace {

using namespace test_wav;

struct WavCase {
  const char* name;
  Bytes bytes;
  // Expected when it reads: format and the samples' first byte and size.
  bool reads;
  audio::PcmFormat format{};
  uint8_t firstSample = 0;
  size_t sampleBytes = 0;
};

std::vector<WavCase> Cases() {
  const Bytes fmt16 = Format(1, 1, 22050, 16);
  const Bytes data = Chunk("data", Samples(64));
  const audio::PcmFormat mono16{1, 22050, 16, 2};
  std::vector<WavCase> c;
  c.push_back({"plain", Mono16(), true, mono16, 1, 64});
  c.push_back({"stereo_8_bit",
               Riff({Chunk("fmt ", Format(1, 2, 11025, 8)), data}),
               true,
               {2, 11025, 8, 2},
               1,
               64});
  c.push_back({"format_with_extra_size", Riff({Chunk("fmt ", Format(1, 1, 22050, 16, 2)), data}),
               true, mono16, 1, 64});
  c.push_back({"data_before_format", Riff({data, Chunk("fmt ", fmt16)}), true, mono16, 1, 64});
  c.push_back({"unknown_chunks_skipped",
               Riff({Chunk("LIST", Samples(10, 0xA0)), Chunk("fmt ", fmt16),
                     Chunk("fact", Samples(4, 0xB0)), data}),
               true, mono16, 1, 64});
  c.push_back({"odd_chunk_padded",
               Riff({Chunk("junk", Samples(3, 0xC0)), Chunk("fmt ", fmt16), data}), true, mono16, 1,
               64});
  c.push_back({"odd_data_trimmed_to_whole_blocks",
               Riff({Chunk("fmt ", fmt16), Chunk("data", Samples(65))}), true, mono16, 1, 64});
  c.push_back({"last_odd_chunk_without_pad",
               Riff({Chunk("fmt ", Format(1, 1, 8000, 8)), Chunk("data", Samples(5), -1, false)}),
               true,
               {1, 8000, 8, 1},
               1,
               5});
  c.push_back({"first_data_counts",
               Riff({Chunk("fmt ", fmt16), data, Chunk("data", Samples(8, 0x70))}), true, mono16, 1,
               64});
  {
    Bytes trailing = Mono16();
    trailing.insert(trailing.end(), {'x', 'y', 'z'});  // after the form: not read
    c.push_back({"bytes_after_the_form", trailing, true, mono16, 1, 64});
  }
  // Damaged.
  c.push_back({"empty", {}, false});
  c.push_back({"riff_header_only", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0}, false});
  c.push_back({"not_riff",
               [] {
                 Bytes b = Mono16();
                 b[0] = 'X';
                 return b;
               }(),
               false});
  c.push_back({"not_wave",
               [] {
                 Bytes b = Mono16();
                 b[8] = 'A';
                 return b;
               }(),
               false});
  c.push_back(
      {"form_larger_than_the_bytes", Riff({Chunk("fmt ", fmt16), data}, 0x7FFFFFF0), false});
  c.push_back({"form_of_size_0", Riff({Chunk("fmt ", fmt16), data}, 0), false});
  c.push_back({"data_larger_than_the_form",
               Riff({Chunk("fmt ", fmt16), Chunk("data", Samples(64), 0xFFFFFFFF)}), false});
  c.push_back({"data_one_past_the_form",
               Riff({Chunk("fmt ", fmt16), Chunk("data", Samples(64), 65, false)}), false});
  c.push_back({"format_larger_than_the_form", Riff({data, Chunk("fmt ", fmt16, 0x1000)}), false});
  c.push_back({"format_of_14_bytes",
               Riff({Chunk("fmt ", Bytes(fmt16.begin(), fmt16.begin() + 14)), data}), false});
  c.push_back({"no_format", Riff({data}), false});
  c.push_back({"no_data", Riff({Chunk("fmt ", fmt16)}), false});
  c.push_back({"data_of_no_samples", Riff({Chunk("fmt ", fmt16), Chunk("data", {})}), false});
  c.push_back({"data_less_than_4_bytes",
               Riff({Chunk("fmt ", Format(1, 1, 8000, 8)), Chunk("data", Samples(3))}), false});
  c.push_back(
      {"compressed_format", Riff({Chunk("fmt ", Format(2, 1, 22050, 4, 2, 256)), data}), false});
  c.push_back({"float_format", Riff({Chunk("fmt ", Format(3, 1, 22050, 32)), data}), false});
  c.push_back({"no_channels", Riff({Chunk("fmt ", Format(1, 0, 22050, 16, 0, 2)), data}), false});
  c.push_back({"six_channels", Riff({Chunk("fmt ", Format(1, 6, 22050, 16)), data}), false});
  c.push_back({"24_bit", Riff({Chunk("fmt ", Format(1, 1, 22050, 24)), data}), false});
  c.push_back({"rate_0", Riff({Chunk("fmt ", Format(1, 1, 0, 16)), data}), false});
  c.push_back({"rate_above_200000", Riff({Chunk("fmt ", Format(1, 1, 200001, 16)), data}), false});
  c.push_back({"block_align_0", Riff({Chunk("fmt ", Format(1, 1, 22050, 16, 0, 0)), data}), false});
  c.push_back(
      {"block_align_wrong", Riff({Chunk("fmt ", Format(1, 2, 22050, 16, 0, 3)), data}), false});
  {
    // A chunk header cut by the form's end: the chunk claims what is not there.
    Bytes b = Riff({Chunk("fmt ", fmt16), Chunk("data", Samples(64))});
    b.resize(b.size() - 10);
    c.push_back({"cut_in_the_data", b, false});
  }
  return c;
}

TEST(WavReader, ReadsGoodFilesAndNothingFromDamagedOnes) {
  for (const WavCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // An allocation of exactly the file's size: a read past it is caught by
    // the sanitizers.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size() + (c.bytes.empty() ? 1 : 0)]);
    std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
    const std::optional<WavSound> wav = ReadWav({exact.get(), c.bytes.size()});
    ASSERT_EQ(wav.has_value(), c.reads);
    if (!wav) continue;
    EXPECT_EQ(wav->format.channels, c.format.channels);
    EXPECT_EQ(wav->format.samplesPerSecond, c.format.samplesPerSecond);
    EXPECT_EQ(wav->format.bitsPerSample, c.format.bitsPerSample);
    EXPECT_EQ(wav->format.blockAlign, c.format.blockAlign);
    ASSERT_EQ(wav->samples.size(), c.sampleBytes);
    EXPECT_EQ(wav->samples.front(), c.firstSample);
    // The samples lie inside the bytes given.
    EXPECT_GE(wav->samples.data(), exact.get());
    EXPECT_LE(wav->samples.data() + wav->samples.size(), exact.get() + c.bytes.size());
  }
}

TEST(WavReader, EveryCutOfAGoodFileReadsAsNothingOrWithinItsBytes) {
  const Bytes good = Riff({Chunk("LIST", Samples(7, 0xA0)), Chunk("fmt ", Format(1, 2, 44100, 16)),
                           Chunk("data", Samples(40))});
  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    std::unique_ptr<uint8_t[]> cut(new uint8_t[n + 1]);
    std::copy(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n), cut.get());
    // The form's size now claims more than the bytes hold.
    EXPECT_FALSE(ReadWav({cut.get(), n}).has_value());
  }
  EXPECT_TRUE(ReadWav(good).has_value());
}

}  // namespace

namespace {

// The fuzz seeds' sound reads, so the runtime target starts past the reader.
TEST(WavReader, TheFuzzSeedsSoundReads) {
  const Bytes tiny = runtime_seeds::TinyWav();
  const std::optional<WavSound> wav = ReadWav(tiny);
  ASSERT_TRUE(wav.has_value());
  EXPECT_EQ(wav->format.samplesPerSecond, 8000u);
  EXPECT_EQ(wav->samples.size(), 16u);
}

}  // namespace
