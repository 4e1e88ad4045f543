// Compressed fixtures, made with the same libraries the program reads with:
// gzip, zstd and xz text from plain text.
#pragma once

#include <string>
#include <vector>

#include "text/decompress.h"

#ifdef TD_HAVE_ZLIB
#include <zlib.h>
#endif
#ifdef TD_HAVE_ZSTD
#include <zstd.h>
#endif
#ifdef TD_HAVE_LZMA
#include <lzma.h>
#endif

namespace td::testing_support {

// The formats this build reads.
inline std::vector<Compression> built_formats() {
  std::vector<Compression> out;
  for (const Compression c : {Compression::gzip, Compression::zstd, Compression::xz})
    if (compression_built(c)) out.push_back(c);
  return out;
}

// `text` compressed as one stream of format `c` (which must be built).
inline std::string compressed(Compression c, const std::string& text) {
  (void)text; // unused in a build without any of the libraries
  std::string out;
  switch (c) {
#ifdef TD_HAVE_ZLIB
  case Compression::gzip: {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return out;
    out.resize(deflateBound(&z, static_cast<uLong>(text.size())) + 32);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    (void)deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    (void)deflateEnd(&z);
    break;
  }
#endif
#ifdef TD_HAVE_ZSTD
  case Compression::zstd:
    out.resize(ZSTD_compressBound(text.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
    break;
#endif
#ifdef TD_HAVE_LZMA
  case Compression::xz: {
    out.resize(lzma_stream_buffer_bound(text.size()));
    std::size_t n = 0;
    (void)lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                                  reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                  reinterpret_cast<std::uint8_t*>(out.data()), &n, out.size());
    out.resize(n);
    break;
  }
#endif
  default: break;
  }
  return out;
}

} // namespace td::testing_support
