// The byte source: a compressed source gives the bytes of the plain one
// however reads and refills cut them; a damaged or cut stream ends at its
// fault, with whole tokens before it. The data file reader on top gives the
// same records from every format.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/records.h"
#include "support/compress.h"
#include "support/files.h"
#include "text/byte_source.h"

namespace td {
namespace {

using testing_support::built_formats;
using testing_support::compressed;
using testing_support::ScratchDir;
using testing_support::write_file;

// Records of the data file's shape, `count` of them, with every kind of
// separator.
std::string records_text(int count) {
  std::string out;
  unsigned x = 7;
  for (int i = 0; i < count; ++i) {
    out += "1981 " + std::to_string(i % 12 + 1) + " 1 1 " + std::to_string(i % 365 + 1);
    for (int v = 0; v < kValuesPerRecord; ++v) {
      x = x * 1103515245u + 12345u;
      out += (x & 64) != 0 ? "\t" : " ";
      out += std::to_string(static_cast<int>(x >> 20) - 2048) + "." + std::to_string(x % 100);
    }
    out += i % 3 == 0 ? "\r\n" : "\n";
  }
  return out;
}

bool is_white(char c) { return std::strchr(" \t\r\n", c) != nullptr && c != '\0'; }

// Every byte of the source, read as the readers do: a fill when fewer than
// `want` bytes are buffered (`want` taking turns), then whole tokens of a
// part of the window consumed.
std::string drain(ByteSource& s) {
  static constexpr std::size_t kWants[] = {1, 15, 4096, kSourceBytes};
  std::string out;
  for (std::size_t turn = 0;; ++turn) {
    const std::size_t want = kWants[turn % 4];
    if (source_available(s) < want && !source_fill(s, want)) break;
    const std::size_t n = source_available(s);
    if (n == 0 && s.eof) break;
    std::size_t take = turn % 5 == 0 ? n : n - n / 3;
    while (!s.eof && take > 0 && !is_white(source_data(s)[take - 1])) --take;
    if (take == 0 && !source_fill(s, n + 1)) break;
    out.append(source_data(s), take);
    source_consume(s, take);
  }
  return out;
}

std::string drained(const std::string& bytes, std::size_t chunk, Compression expect, ByteSource& s) {
  source_open_memory(s, bytes, chunk);
  EXPECT_EQ(source_detect(s), expect);
  return drain(s);
}

TEST(ByteSource, CompressedReadsAsPlainAtEveryBoundary) {
  if (built_formats().empty()) GTEST_SKIP() << "this build reads no compressed format";
  // Short: reads of 1 byte cut the input and the output at every position.
  // Long: more than the buffer, so tails move across refills.
  const std::string texts[] = {records_text(12), records_text(6000)};
  ASSERT_GT(texts[1].size(), 2 * kSourceBytes);
  ByteSource s;
  for (const Compression c : built_formats()) {
    for (const std::string& plain : texts) {
      const std::string packed = compressed(c, plain);
      for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                      std::size_t{64}, std::size_t{4093}, kRawBytes, kSourceBytes}) {
        if (plain.size() > 10000 && chunk < 64) continue; // byte by byte: the short text does it
        EXPECT_EQ(drained(packed, chunk, c, s), plain) << compression_name(c) << ", reads of " << chunk;
        EXPECT_EQ(s.fault, nullptr);
        EXPECT_EQ(s.error, 0);
      }
    }
    // Streams one after another read as one.
    const std::string two = compressed(c, texts[0]) + compressed(c, "\n" + texts[0]);
    EXPECT_EQ(drained(two, 5, c, s), texts[0] + "\n" + texts[0]) << compression_name(c);
  }
  // Plain text, and magic that stops short, stay as they are.
  for (const std::string& plain : {texts[0], std::string("\x1f\x8b"),
                                   std::string("\xfd"
                                               "7zX")})
    EXPECT_EQ(drained(plain, 1, Compression::none, s), plain);
  source_close(s);
}

TEST(ByteSource, DamagedOrCutStreamsEndAtTheFaultWithWholeTokens) {
  const std::string plain = records_text(3000);
  struct Case {
    Compression format;
    const char* what;
    std::size_t keep; // bytes kept from the start (0: all)
    std::size_t flip; // offset from the end of a byte turned over (0: none)
    const char* fault;
  };
  const Case cases[] = {
      {Compression::gzip, "cut in the middle", 20000, 0, "the gzip data is cut short"},
      {Compression::gzip, "without its last byte", 1, 0, "the gzip data is cut short"},
      {Compression::gzip, "a wrong CRC", 0, 6, "the gzip data is damaged: incorrect data check"},
      {Compression::gzip, "a wrong length", 0, 2, "the gzip data is damaged: incorrect length check"},
      {Compression::zstd, "cut in the middle", 20000, 0, "the zstd data is cut short"},
      {Compression::zstd, "without its last byte", 1, 0, "the zstd data is cut short"},
      {Compression::xz, "cut in the middle", 20000, 0, "the xz data is cut short"},
      {Compression::xz, "without its last byte", 1, 0, "the xz data is cut short"},
      {Compression::xz, "a wrong check", 0, 40, "the xz data is damaged: corrupt data"},
  };
  ByteSource s;
  for (const Case& c : cases) {
    if (!compression_built(c.format)) continue;
    std::string packed = compressed(c.format, plain);
    if (c.keep == 1) packed.pop_back();
    if (c.keep > 1) packed.resize(c.keep);
    if (c.flip != 0) packed[packed.size() - c.flip] ^= 0x55;
    for (const std::size_t chunk : {std::size_t{3}, kSourceBytes}) {
      const std::string got = drained(packed, chunk, c.format, s);
      const std::string where = std::string(compression_name(c.format)) + ", " + c.what;
      ASSERT_NE(s.fault, nullptr) << where;
      EXPECT_STREQ(s.fault, c.fault) << where;
      EXPECT_EQ(s.error, 0) << where;
      // Whatever came before the fault, up to white space.
      EXPECT_EQ(got, plain.substr(0, got.size())) << where;
      if (!got.empty()) {
        EXPECT_TRUE(is_white(got.back())) << where;
      }
    }
  }
  source_close(s);
}

#ifdef TD_HAVE_ZSTD
// A frame that asks for a window larger than the program gives any stream.
TEST(ByteSource, StreamsNeedingMoreThan128MiBAreRefused) {
  const std::string plain = records_text(20);
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ASSERT_EQ(ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, 28)), 0u);
  ASSERT_EQ(ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 0)), 0u);
  std::string packed(ZSTD_compressBound(plain.size()) + 64, '\0');
  ZSTD_outBuffer out{packed.data(), packed.size(), 0};
  ZSTD_inBuffer in{plain.data(), plain.size(), 0};
  // Fed as a stream, so that the window is not cut to the size of the text.
  ASSERT_EQ(ZSTD_isError(ZSTD_compressStream2(cctx, &out, &in, ZSTD_e_continue)), 0u);
  ZSTD_inBuffer none{nullptr, 0, 0};
  ASSERT_EQ(ZSTD_compressStream2(cctx, &out, &none, ZSTD_e_end), 0u);
  ZSTD_freeCCtx(cctx);
  packed.resize(out.pos);
  ByteSource s;
  EXPECT_EQ(drained(packed, kSourceBytes, Compression::zstd, s), "");
  ASSERT_NE(s.fault, nullptr);
  EXPECT_STREQ(s.fault, "the zstd data needs more than 128 MiB of memory to be read");
  source_close(s);
}
#endif

// All records of a data file, as text, and the fault that ended them.
std::string read_all(const std::string& path, RecordFault& fault) {
  std::string reason;
  DataFile* f = data_file_open(path.c_str(), reason);
  if (f == nullptr) return "not opened: " + reason;
  std::string out;
  DailyRecord recs[32];
  for (int got = 32; got == 32;) {
    got = data_file_read_records(f, recs, 32, fault);
    for (int i = 0; i < got; ++i) {
      out += std::to_string(recs[i].month);
      for (const double v : recs[i].values) out += " " + std::to_string(v);
      out += "\n";
    }
  }
  data_file_close(f);
  return out;
}

TEST(ByteSource, DataFileReadsEveryFormatAndAByteOrderMarkAlike) {
  ScratchDir dir;
  const std::string plain = records_text(4000);
  write_file(dir / "plain", plain);
  RecordFault fault;
  const std::string expected = read_all(dir / "plain", fault);
  ASSERT_EQ(fault.status, RecordStatus::ended);
  ASSERT_EQ(fault.field, 1);
  const std::string bom = "\xef\xbb\xbf";
  std::vector<std::string> files = {bom + plain};
  for (const Compression c : built_formats()) {
    files.push_back(compressed(c, plain));
    files.push_back(compressed(c, bom + plain));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    write_file(dir / "data", files[i]);
    RecordFault end;
    EXPECT_EQ(read_all(dir / "data", end), expected) << "file " << i;
    EXPECT_EQ(end.status, RecordStatus::ended) << "file " << i;
    EXPECT_EQ(end.field, 1) << "file " << i;
  }
  // A mark anywhere else is no mark.
  write_file(dir / "data", " " + bom + plain);
  EXPECT_EQ(read_all(dir / "data", fault), "");
  EXPECT_EQ(fault.status, RecordStatus::not_number);
}

} // namespace
} // namespace td
