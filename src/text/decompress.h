// Compressed data: gzip, zstd and xz streams, recognised by their first bytes
// and decompressed step by step into a caller's buffer, in memory fixed by
// the stream's own header (its window or dictionary), whatever its length.
//
//   compression_of("\x1f\x8b\x08...", n)  -> Compression::gzip
//   Decoder* d = decoder_open(Compression::gzip);
//   decoder_step(d, in, n, last, out, room) -> bytes taken and made, or a fault
//
// The libraries allocate through common/alloc: memory that cannot be had
// inside them ends the run with the allocation message, as anywhere else.
#pragma once

#include <cstddef>

namespace td {

enum class Compression : int { none, gzip, zstd, xz };

// The longest magic: this many first bytes decide every format.
inline constexpr std::size_t kMagicBytes = 6;

// The format whose magic starts the n bytes at p (none when fewer bytes
// than its magic are there).
Compression compression_of(const unsigned char* p, std::size_t n);
// "gzip", "zstd", "xz"; "" for none.
const char* compression_name(Compression c);
// Whether this build was made with the library of `c` (none: always).
bool compression_built(Compression c);

struct Decoder;

// A decoder of format `c`, which must be built. Never null: memory that
// cannot be had ends the run.
Decoder* decoder_open(Compression c);
void decoder_close(Decoder* d);

enum class DecodeStatus : int {
  more,     // all is well: call again, with more input where all was taken
  finished, // the last stream ended with the input (only when `last`)
  cut,      // the input ended inside a stream
  damaged,  // the data is not a valid stream (what is wrong: decoder_fault)
};

struct DecodeStep {
  std::size_t taken = 0; // input bytes used
  std::size_t made = 0;  // output bytes written
  DecodeStatus status = DecodeStatus::more;
};

// Decompresses from the n bytes at `in` into up to `room` bytes at `out`.
// `last`: no input follows these n bytes. A step that takes and makes
// nothing is never more: with input left it is damaged, at the last
// input finished or cut. Streams of the same format may follow each other.
DecodeStep decoder_step(Decoder* d, const char* in, std::size_t n, bool last, char* out, std::size_t room);

// What is wrong with the data after a step that was cut or damaged, with
// the format's name: "the gzip data is cut short", "the xz data is damaged:
// the data is corrupt". At most kDecoderFaultMax bytes.
inline constexpr std::size_t kDecoderFaultMax = 120;
const char* decoder_fault(const Decoder* d);

} // namespace td
