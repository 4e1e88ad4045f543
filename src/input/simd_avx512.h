// Block primitives for AVX-512: one 64-byte vector, compares straight into
// mask registers, and the token starts flattened by compression; and the
// lanes of the side-by-side values.
// No include guard: included once per target namespace.

using Bytes = __m512i;
using Flags = std::uint64_t;

TD_INLINE Bytes load_bytes(const char* p) { return _mm512_loadu_si512(p); }
// Unsigned x - lo < n: one compare tests the range lo..lo+n-1.
TD_INLINE Flags in_range(Bytes x, char lo, char n) {
  return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(x, _mm512_set1_epi8(lo)), _mm512_set1_epi8(n));
}
TD_INLINE Flags eq(Bytes x, char c) { return _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(c)); }
TD_INLINE Bytes fold_case(Bytes x) { return _mm512_or_si512(x, _mm512_set1_epi8(0x20)); }
TD_INLINE Flags either(Flags a, Flags b) { return a | b; }
TD_INLINE std::uint64_t to_bits(Flags f) { return f; }

// Appends offset + the position of every set bit of `bits` to out[n..]: the
// byte numbers 0..63 compressed by the mask, widened to 32 bits, 16 at a
// store (the index has room for the 15 entries a store may write past the
// last).
#define TD_BLOCK_FLATTEN 1
TD_INLINE std::uint32_t flatten(std::uint64_t bits, std::uint32_t offset, std::uint32_t* out,
                                std::uint32_t n) {
  const auto count = static_cast<std::uint32_t>(std::popcount(bits));
  const __m512i byte_numbers =
      _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42,
                      41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20,
                      19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i packed = _mm512_maskz_compress_epi8(bits, byte_numbers);
  const __m512i base = _mm512_set1_epi32(static_cast<int>(offset));
  std::uint32_t* const o = out + n;
  const auto put = [&](std::uint32_t at, __m128i part) {
    _mm512_storeu_si512(o + at, _mm512_add_epi32(_mm512_cvtepu8_epi32(part), base));
  };
  put(0, _mm512_castsi512_si128(packed));
  // A token start follows white space, so 64 bytes hold at most 32.
  if (count > 16) [[unlikely]]
    put(16, _mm512_extracti32x4_epi32(packed, 1));
  return n + count;
}

#include "input/simd_lanes256.h"

// The lowest set byte of each lane's byte mask, as a bit offset (-1: none).
TD_INLINE Lanes first_of(__mmask32 bytes) {
  const __m256i m = _mm256_movm_epi8(bytes);
  const __m256i lowest = _mm256_and_si256(m, _mm256_sub_epi64(_mm256_setzero_si256(), m));
  return _mm256_sub_epi64(_mm256_set1_epi64x(63), _mm256_lzcnt_epi64(lowest));
}

TD_INLINE bool ends_and_points(Lanes v, Lanes& end, Lanes& point) {
  end = first_of(_mm256_cmple_epu8_mask(v, _mm256_set1_epi8(' ')));
  if (_mm256_cmpgt_epi64_mask(_mm256_setzero_si256(), end) != 0) return false;
  const __m256i in_token = _mm256_sub_epi64(_mm256_sllv_epi64(splat(1), end), splat(1));
  const __mmask32 points =
      _mm256_mask_cmpeq_epi8_mask(_mm256_test_epi8_mask(in_token, in_token), v, _mm256_set1_epi8('.'));
  point = _mm256_min_epu64(first_of(points), splat(64));
  return true;
}

TD_INLINE void divide(Lanes number, Lanes k, Lanes sign, double values[4]) {
  const __m512d powers = _mm512_setr_pd(1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7);
  const __m256d scale = _mm512_castpd512_pd256(_mm512_permutexvar_pd(_mm512_castsi256_si512(k), powers));
  const __m256d value = _mm256_div_pd(_mm256_cvtepi64_pd(number), scale);
  _mm256_storeu_pd(values, _mm256_or_pd(value, _mm256_castsi256_pd(sign)));
}
