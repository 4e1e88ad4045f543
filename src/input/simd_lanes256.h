// Lane primitives of the side-by-side values (see wide_records.h) in four
// 64-bit lanes of a 256-bit vector, shared by the AVX2 and AVX-512 targets;
// each adds ends_and_points and divide.
// No include guard: included once per target namespace.

#define TD_LANES 1
using Lanes = __m256i;

TD_INLINE Lanes load_lanes(const char* const tokens[4]) {
  const auto at = [&](int i) { return static_cast<long long>(load_le64(tokens[i])); };
  return _mm256_set_epi64x(at(3), at(2), at(1), at(0));
}
TD_INLINE Lanes splat(std::uint64_t x) { return _mm256_set1_epi64x(static_cast<long long>(x)); }
TD_INLINE Lanes and_(Lanes a, Lanes b) { return _mm256_and_si256(a, b); }
TD_INLINE Lanes or_(Lanes a, Lanes b) { return _mm256_or_si256(a, b); }
TD_INLINE Lanes andnot(Lanes a, Lanes b) { return _mm256_andnot_si256(a, b); }
TD_INLINE Lanes sub(Lanes a, Lanes b) { return _mm256_sub_epi64(a, b); }
template <int n>
TD_INLINE Lanes shr(Lanes x) {
  return _mm256_srli_epi64(x, n);
}
TD_INLINE Lanes shl(Lanes x, Lanes n) { return _mm256_sllv_epi64(x, n); }
TD_INLINE Lanes equal(Lanes a, Lanes b) { return _mm256_cmpeq_epi64(a, b); }
TD_INLINE Lanes less(Lanes a, Lanes b) { return _mm256_cmpgt_epi64(b, a); }
TD_INLINE Lanes sub_bytes(Lanes x, char c) { return _mm256_sub_epi8(x, _mm256_set1_epi8(c)); }
// Pairs, then fours, then eights.
TD_INLINE Lanes number(Lanes digits) {
  const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010a));
  const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
  return _mm256_add_epi64(_mm256_mul_epu32(fours, _mm256_set1_epi64x(10000)), _mm256_srli_epi64(fours, 32));
}
