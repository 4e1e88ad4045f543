// Block primitives for AVX2: two 32-byte vectors; and the lanes of the
// side-by-side values.
// No include guard: included once per target namespace.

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

#include "input/simd_lanes256.h"

// The bit offset of each lane's lowest byte set in the byte mask m (64:
// none): below the lowest bit, eight bits a clear byte, counted as 8 each.
TD_INLINE Lanes first_of(Lanes m) {
  const __m256i below =
      _mm256_sub_epi64(_mm256_and_si256(m, _mm256_sub_epi64(_mm256_setzero_si256(), m)), splat(1));
  return _mm256_sad_epu8(_mm256_and_si256(below, _mm256_set1_epi8(8)), _mm256_setzero_si256());
}

TD_INLINE bool ends_and_points(Lanes v, Lanes& end, Lanes& point) {
  const __m256i space = _mm256_set1_epi8(' ');
  end = first_of(_mm256_cmpeq_epi8(_mm256_max_epu8(v, space), space));
  if (!_mm256_testz_si256(end, splat(64))) return false;
  const __m256i in_token = _mm256_sub_epi64(_mm256_sllv_epi64(splat(1), end), splat(1));
  point = first_of(_mm256_and_si256(in_token, _mm256_cmpeq_epi8(v, _mm256_set1_epi8('.'))));
  return true;
}

// 10^k from a table of floats (exact up to 10^7), the lanes' k gathered into
// the low four 32-bit places. The number, below 2^52, becomes a double as
// the low bits of 2^52.
TD_INLINE void divide(Lanes number, Lanes k, Lanes sign, double values[4]) {
  const __m256i k32 = _mm256_permutevar8x32_epi32(k, _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0));
  const __m256 powers = _mm256_setr_ps(1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f);
  const __m256d scale = _mm256_cvtps_pd(_mm256_castps256_ps128(_mm256_permutevar8x32_ps(powers, k32)));
  const __m256i two52 = _mm256_set1_epi64x(0x4330000000000000);
  const __m256d unscaled =
      _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(number, two52)), _mm256_castsi256_pd(two52));
  _mm256_storeu_pd(values, _mm256_or_pd(_mm256_div_pd(unscaled, scale), _mm256_castsi256_pd(sign)));
}
