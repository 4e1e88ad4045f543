/*
 * Decompresses gzip, zstd and xz through zlib, libzstd and liblzma, each compiled in only where
 * its macro is defined. A Decoder holds the format, that library's state and a fault message.
 * decoder_open sets up the library chosen by the format, and decoder_step sends each call to that
 * format's step. The step points the library at the caller's buffers, reports the bytes taken and
 * made, and maps the library's return codes to a DecodeStatus, writing the message that
 * decoder_fault returns. The gzip and zstd steps share stalled to judge a call that moved nothing,
 * and decoder_close ends the library state before freeing the Decoder.
 */
#include "text/decompress.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/alloc.h"

#ifdef TD_HAVE_ZLIB
#include <zlib.h>
#endif
#ifdef TD_HAVE_ZSTD
#define ZSTD_STATIC_LINKING_ONLY // ZSTD_customMem: the allocation hooks
#include <zstd.h>
#include <zstd_errors.h>
#endif
#ifdef TD_HAVE_LZMA
#include <lzma.h>
#endif

namespace td {

// The most memory a stream may ask for: the largest window of zstd's
// decoder by default, and twice what `xz -9` needs.
inline constexpr unsigned kWindowLogMax = 27; // 128 MiB
// 2^27 bytes, given to liblzma as its memory limit; zstd gets the same bound in log form through
// kWindowLogMax.
inline constexpr unsigned long long kMemoryMax = 1ULL << kWindowLogMax;

struct Decoder {
  Compression format = Compression::none;
  bool ended = false; // the last stream so far is complete
  // One byte above kDecoderFaultMax so snprintf with sizeof can hold the longest text and its
  // terminator; empty until a fault is written.
  char fault[kDecoderFaultMax + 1] = {};
#ifdef TD_HAVE_ZLIB
  // Only the member of the chosen format is initialised, and decoder_close ends only that one.
  z_stream z{};
#endif
#ifdef TD_HAVE_ZSTD
  ZSTD_DStream* zs = nullptr;
#endif
#ifdef TD_HAVE_LZMA
  lzma_stream x = LZMA_STREAM_INIT;
#endif
};

namespace {

// n is the count memcmp compares, including the '\0' inside the xz magic, so it cannot come from
// strlen.
struct Magic {
  Compression format;
  const char* bytes;
  std::size_t n;
};
// gzip: its two bytes and deflate, the only method it has.
constexpr Magic kMagics[] = {{Compression::gzip, "\x1f\x8b\x08", 3},
                             {Compression::zstd, "\x28\xb5\x2f\xfd", 4},
                             {Compression::xz,
                              "\xfd"
                              "7zXZ\0",
                              6}};

// snprintf cuts a longer message to the buffer.
void set_fault(Decoder* d, const char* what, const char* detail) {
  if (detail == nullptr)
    std::snprintf(d->fault, sizeof d->fault, "the %s data is %s", compression_name(d->format), what);
  else
    std::snprintf(d->fault, sizeof d->fault, "the %s data is %s: %s", compression_name(d->format), what,
                  detail);
}

// Only cut reads "cut short"; every other status is worded "damaged". The step keeps its taken and
// made counts.
DecodeStep fault(Decoder* d, DecodeStep step, DecodeStatus status, const char* detail = nullptr) {
  step.status = status;
  set_fault(d, status == DecodeStatus::cut ? "cut short" : "damaged", detail);
  return step;
}

// A stream whose window or dictionary is larger than the program reads.
[[maybe_unused]] DecodeStep too_large(Decoder* d, DecodeStep step) {
  // Too large a window is reported as damaged; there is no status of its own.
  step.status = DecodeStatus::damaged;
  std::snprintf(d->fault, sizeof d->fault, "the %s data needs more than 128 MiB of memory to be read",
                compression_name(d->format));
  return step;
}

// A step that took and made nothing: the end of the input, or no way on.
DecodeStep stalled(Decoder* d, DecodeStep step, std::size_t n, bool last) {
  // A step that moved data is returned unchanged, and so is an empty call that is not last (status
  // more). With nothing moved: no input at the last call gives finished after a complete stream,
  // else cut; input that was not taken gives damaged, whether last or not.
  if (step.taken != 0 || step.made != 0 || (n == 0 && !last)) return step;
  if (n == 0 && d->ended) {
    step.status = DecodeStatus::finished;
    return step;
  }
  if (n == 0) return fault(d, step, DecodeStatus::cut);
  return fault(d, step, DecodeStatus::damaged, "no progress");
}

// The libraries' allocations, through the program's checked ones: they
// never return null.
[[maybe_unused]] void* hook_alloc(std::size_t count, std::size_t size) {
  // Zero counts or sizes become 1, so the checked allocation is never asked for zero bytes.
  return alloc_array_checked(count == 0 ? 1 : count, size == 0 ? 1 : size);
}

#ifdef TD_HAVE_ZLIB
voidpf zlib_alloc(voidpf, uInt items, uInt size) { return hook_alloc(items, size); }
void zlib_free(voidpf, voidpf p) { free_checked(p); }

void gzip_open(Decoder* d) {
  d->z.zalloc = zlib_alloc;
  d->z.zfree = zlib_free;
  // 16: the gzip wrapper only, with its check of length and CRC.
  if (inflateInit2(&d->z, 16 + MAX_WBITS) != Z_OK) allocation_failed();
}

DecodeStep gzip_step(Decoder* d, const char* in, std::size_t n, bool last, char* out, std::size_t room) {
  DecodeStep step;
  // After a member ended, an empty call goes to stalled (finished at the last input); any further
  // bytes start a new member on the reset state.
  if (d->ended) {
    if (n == 0) return stalled(d, step, n, last);
    (void)inflateReset(&d->z); // another member follows
    d->ended = false;
  }
  z_stream& z = d->z;
  // avail_in and avail_out are uInt, so a step handles at most UINT_MAX bytes each way; taken
  // tells the caller what remains.
  const auto in_n = static_cast<uInt>(n < UINT_MAX ? n : UINT_MAX);
  const auto out_n = static_cast<uInt>(room < UINT_MAX ? room : UINT_MAX);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
  z.avail_in = in_n;
  z.next_out = reinterpret_cast<Bytef*>(out);
  z.avail_out = out_n;
  const int rc = inflate(&z, Z_NO_FLUSH);
  step.taken = in_n - z.avail_in;
  step.made = out_n - z.avail_out;
  switch (rc) {
  case Z_OK:
  case Z_BUF_ERROR: break; // no progress: judged below
  case Z_STREAM_END:
    d->ended = true;
    // Bytes left after a member's end, or more input to come, keep the status more with ended set,
    // so the next call resets for another member.
    if (last && step.taken == n) step.status = DecodeStatus::finished;
    return step;
  case Z_MEM_ERROR: allocation_failed();
  case Z_NEED_DICT: return fault(d, step, DecodeStatus::damaged, "it needs a preset dictionary");
  default: return fault(d, step, DecodeStatus::damaged, z.msg != nullptr ? z.msg : "invalid data");
  }
  return stalled(d, step, n, last);
}
#endif

#ifdef TD_HAVE_ZSTD
void* zstd_alloc(void*, std::size_t size) { return hook_alloc(1, size); }
void zstd_free(void*, void* p) { free_checked(p); }

void zstd_open(Decoder* d) {
  d->zs = ZSTD_createDStream_advanced(ZSTD_customMem{zstd_alloc, zstd_free, nullptr});
  if (d->zs == nullptr) allocation_failed();
  (void)ZSTD_DCtx_setParameter(d->zs, ZSTD_d_windowLogMax, static_cast<int>(kWindowLogMax));
}

DecodeStep zstd_step(Decoder* d, const char* in, std::size_t n, bool last, char* out, std::size_t room) {
  DecodeStep step;
  ZSTD_inBuffer ib{in, n, 0};
  ZSTD_outBuffer ob{out, room, 0};
  const std::size_t rc = ZSTD_decompressStream(d->zs, &ob, &ib);
  step.taken = ib.pos;
  step.made = ob.pos;
  if (ZSTD_isError(rc)) {
    switch (ZSTD_getErrorCode(rc)) {
    case ZSTD_error_memory_allocation: allocation_failed();
    case ZSTD_error_frameParameter_windowTooLarge: return too_large(d, step);
    default: return fault(d, step, DecodeStatus::damaged, ZSTD_getErrorName(rc));
    }
  }
  // 0: a frame ended and all of it was written out.
  if (step.taken != 0 || step.made != 0) d->ended = rc == 0;
  // finished needs all three: the last input, all of it taken and a closed frame.
  if (d->ended && last && step.taken == n && rc == 0) {
    step.status = DecodeStatus::finished;
    return step;
  }
  return stalled(d, step, n, last);
}
#endif

#ifdef TD_HAVE_LZMA
void* xz_alloc(void*, std::size_t count, std::size_t size) { return hook_alloc(count, size); }
void xz_free(void*, void* p) { free_checked(p); }
// One allocator for all decoders; liblzma keeps only its address.
constexpr lzma_allocator kXzAllocator{xz_alloc, xz_free, nullptr};

void xz_open(Decoder* d) {
  d->x.allocator = &kXzAllocator;
  // Concatenated streams, as `xz -d` reads them.
  const lzma_ret rc = lzma_stream_decoder(&d->x, kMemoryMax, LZMA_CONCATENATED);
  if (rc != LZMA_OK) allocation_failed();
}

DecodeStep xz_step(Decoder* d, const char* in, std::size_t n, bool last, char* out, std::size_t room) {
  DecodeStep step;
  lzma_stream& x = d->x;
  x.next_in = reinterpret_cast<const std::uint8_t*>(in);
  x.avail_in = n;
  x.next_out = reinterpret_cast<std::uint8_t*>(out);
  x.avail_out = room;
  // LZMA_FINISH at the last input makes liblzma treat running out of input as an end rather than
  // wait for more bytes.
  const lzma_ret rc = lzma_code(&x, last ? LZMA_FINISH : LZMA_RUN);
  step.taken = n - x.avail_in;
  step.made = room - x.avail_out;
  switch (rc) {
  case LZMA_OK: break;
  case LZMA_STREAM_END:
    d->ended = true;
    step.status = DecodeStatus::finished;
    return step;
  case LZMA_BUF_ERROR: // twice no progress
    return fault(d, step, last ? DecodeStatus::cut : DecodeStatus::damaged, last ? nullptr : "no progress");
  case LZMA_MEM_ERROR: allocation_failed();
  case LZMA_MEMLIMIT_ERROR: return too_large(d, step);
  case LZMA_FORMAT_ERROR: return fault(d, step, DecodeStatus::damaged, "not in the xz format");
  case LZMA_OPTIONS_ERROR: return fault(d, step, DecodeStatus::damaged, "unsupported options");
  case LZMA_DATA_ERROR: return fault(d, step, DecodeStatus::damaged, "corrupt data");
  default: return fault(d, step, DecodeStatus::damaged, "invalid data");
  }
  // liblzma says "no progress" only on the second call that makes none.
  if (last && step.taken == 0 && step.made == 0) return fault(d, step, DecodeStatus::cut);
  return step;
}
#endif

} // namespace

// The first magic that fully matches wins; a magic longer than n is skipped. gzip's third byte is
// the deflate method.
Compression compression_of(const unsigned char* p, std::size_t n) {
  for (const Magic& m : kMagics)
    if (n >= m.n && std::memcmp(p, m.bytes, m.n) == 0) return m.format;
  return Compression::none;
}

const char* compression_name(Compression c) {
  switch (c) {
  case Compression::gzip: return "gzip";
  case Compression::zstd: return "zstd";
  case Compression::xz: return "xz";
  case Compression::none: break;
  }
  return "";
}

bool compression_built(Compression c) {
  switch (c) {
  // A format whose library is absent falls to default and gives false.
  case Compression::none: return true;
#ifdef TD_HAVE_ZLIB
  case Compression::gzip: return true;
#endif
#ifdef TD_HAVE_ZSTD
  case Compression::zstd: return true;
#endif
#ifdef TD_HAVE_LZMA
  case Compression::xz: return true;
#endif
  default: return false;
  }
}

Decoder* decoder_open(Compression c) {
  // Built in checked memory; decoder_close runs the destructor and frees it through free_checked.
  // A format with no library opens no state, and decoder_step then reports "not built in".
  auto* d = new (alloc_checked(sizeof(Decoder))) Decoder{};
  d->format = c;
  switch (c) {
#ifdef TD_HAVE_ZLIB
  case Compression::gzip: gzip_open(d); break;
#endif
#ifdef TD_HAVE_ZSTD
  case Compression::zstd: zstd_open(d); break;
#endif
#ifdef TD_HAVE_LZMA
  case Compression::xz: xz_open(d); break;
#endif
  default: break;
  }
  return d;
}

void decoder_close(Decoder* d) {
  // Null is accepted and does nothing.
  if (d == nullptr) return;
  switch (d->format) {
#ifdef TD_HAVE_ZLIB
  case Compression::gzip: (void)inflateEnd(&d->z); break;
#endif
#ifdef TD_HAVE_ZSTD
  case Compression::zstd: (void)ZSTD_freeDStream(d->zs); break;
#endif
#ifdef TD_HAVE_LZMA
  case Compression::xz: lzma_end(&d->x); break;
#endif
  default: break;
  }
  d->~Decoder();
  free_checked(d);
}

DecodeStep decoder_step(Decoder* d, const char* in, std::size_t n, bool last, char* out, std::size_t room) {
  // A build without any of the libraries reaches no step.
  (void)in, (void)n, (void)last, (void)out, (void)room;
  switch (d->format) {
#ifdef TD_HAVE_ZLIB
  case Compression::gzip: return gzip_step(d, in, n, last, out, room);
#endif
#ifdef TD_HAVE_ZSTD
  case Compression::zstd: return zstd_step(d, in, n, last, out, room);
#endif
#ifdef TD_HAVE_LZMA
  case Compression::xz: return xz_step(d, in, n, last, out, room);
#endif
  default: break;
  }
  DecodeStep step;
  return fault(d, step, DecodeStatus::damaged, "not built in");
}

// The text of the latest fault; a later step that succeeds does not clear it.
const char* decoder_fault(const Decoder* d) { return d->fault; }

} // namespace td
