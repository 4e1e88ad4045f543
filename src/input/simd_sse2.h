// Block primitives for SSE2 (every x86-64 processor): four 16-byte vectors.
// No include guard: included once per target namespace.

struct Bytes {
  __m128i v[4];
};
using Flags = Bytes;

TD_INLINE Bytes load_bytes(const char* p) {
  Bytes x;
  for (int i = 0; i < 4; ++i) x.v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
  return x;
}
// Adding 0x80 - lo moves lo..lo+n-1 to the n lowest signed bytes, and
// nothing else lands there: one signed compare tests a range.
TD_INLINE Flags in_range(const Bytes& x, char lo, char n) {
  Flags f;
  for (int i = 0; i < 4; ++i)
    f.v[i] = _mm_cmplt_epi8(_mm_add_epi8(x.v[i], _mm_set1_epi8(static_cast<char>(0x80 - lo))),
                            _mm_set1_epi8(static_cast<char>(-128 + n)));
  return f;
}
TD_INLINE Flags eq(const Bytes& x, char c) {
  Flags f;
  for (int i = 0; i < 4; ++i) f.v[i] = _mm_cmpeq_epi8(x.v[i], _mm_set1_epi8(c));
  return f;
}
TD_INLINE Bytes fold_case(const Bytes& x) {
  Bytes y;
  for (int i = 0; i < 4; ++i) y.v[i] = _mm_or_si128(x.v[i], _mm_set1_epi8(0x20));
  return y;
}
TD_INLINE Flags either(const Flags& a, const Flags& b) {
  Flags f;
  for (int i = 0; i < 4; ++i) f.v[i] = _mm_or_si128(a.v[i], b.v[i]);
  return f;
}
TD_INLINE std::uint64_t to_bits(const Flags& f) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 4; ++i)
    bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(f.v[i]))} << (16 * i);
  return bits;
}
