// Multi-byte loads in little-endian order, whatever the processor's: byte
// p[i] lands in bits 8i..8i+7. The byte-parallel digit and class code relies
// on that order; big-endian processors swap the bytes after the load (one
// instruction on those that have a byte-reversed load).
#pragma once

#include <cstdint>

namespace td {

inline constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
static_assert(kLittleEndian || __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__, "mixed byte orders are not handled");

[[gnu::always_inline]] inline std::uint64_t load_le64(const void* p) {
  std::uint64_t v;
  __builtin_memcpy(&v, p, 8);
  if constexpr (!kLittleEndian) v = __builtin_bswap64(v);
  return v;
}

} // namespace td
