// Block primitives for AVX2: two 32-byte vectors.
#pragma once

struct Bytes {
  __m256i v[2];
};
using Flags = Bytes;

TD_INLINE Bytes load_bytes(const char* p) {
  return {{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))}};
}
// As for SSE2: lo..lo+n-1 moved to the n lowest signed bytes.
TD_INLINE Flags in_range(const Bytes& x, char lo, char n) {
  const __m256i shift = _mm256_set1_epi8(static_cast<char>(0x80 - lo));
  const __m256i top = _mm256_set1_epi8(static_cast<char>(-128 + n));
  return {{_mm256_cmpgt_epi8(top, _mm256_add_epi8(x.v[0], shift)),
           _mm256_cmpgt_epi8(top, _mm256_add_epi8(x.v[1], shift))}};
}
TD_INLINE Flags eq(const Bytes& x, char c) {
  return {{_mm256_cmpeq_epi8(x.v[0], _mm256_set1_epi8(c)), _mm256_cmpeq_epi8(x.v[1], _mm256_set1_epi8(c))}};
}
TD_INLINE Bytes fold_case(const Bytes& x) {
  return {{_mm256_or_si256(x.v[0], _mm256_set1_epi8(0x20)), _mm256_or_si256(x.v[1], _mm256_set1_epi8(0x20))}};
}
TD_INLINE Flags either(const Flags& a, const Flags& b) {
  return {{_mm256_or_si256(a.v[0], b.v[0]), _mm256_or_si256(a.v[1], b.v[1])}};
}
TD_INLINE std::uint64_t to_bits(const Flags& f) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(f.v[0]))} |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(f.v[1]))} << 32;
}
