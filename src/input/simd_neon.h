// Block primitives for NEON (every AArch64 processor): four 16-byte vectors.
// NEON has no byte mask move: the flags keep one bit weight per byte and
// three pairwise additions fold 64 of them into a word.
#pragma once

struct Bytes {
  uint8x16_t v[4];
};
using Flags = Bytes;

TD_INLINE Bytes load_bytes(const char* p) {
  const uint8x16x4_t x = vld1q_u8_x4(reinterpret_cast<const std::uint8_t*>(p));
  return {{x.val[0], x.val[1], x.val[2], x.val[3]}};
}
// Unsigned x - lo < n: one compare tests the range lo..lo+n-1.
TD_INLINE Flags in_range(const Bytes& x, char lo, char n) {
  const uint8x16_t l = vdupq_n_u8(static_cast<std::uint8_t>(lo)),
                   c = vdupq_n_u8(static_cast<std::uint8_t>(n));
  Flags f;
  for (int i = 0; i < 4; ++i) f.v[i] = vcltq_u8(vsubq_u8(x.v[i], l), c);
  return f;
}
TD_INLINE Flags eq(const Bytes& x, char c) {
  const uint8x16_t s = vdupq_n_u8(static_cast<std::uint8_t>(c));
  Flags f;
  for (int i = 0; i < 4; ++i) f.v[i] = vceqq_u8(x.v[i], s);
  return f;
}
TD_INLINE Bytes fold_case(const Bytes& x) {
  Bytes y;
  for (int i = 0; i < 4; ++i) y.v[i] = vorrq_u8(x.v[i], vdupq_n_u8(0x20));
  return y;
}
TD_INLINE Flags either(const Flags& a, const Flags& b) {
  Flags f;
  for (int i = 0; i < 4; ++i) f.v[i] = vorrq_u8(a.v[i], b.v[i]);
  return f;
}
TD_INLINE std::uint64_t to_bits(const Flags& f) {
  const uint8x16_t weight = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  uint8x16_t s0 = vpaddq_u8(vandq_u8(f.v[0], weight), vandq_u8(f.v[1], weight));
  const uint8x16_t s1 = vpaddq_u8(vandq_u8(f.v[2], weight), vandq_u8(f.v[3], weight));
  s0 = vpaddq_u8(s0, s1);
  s0 = vpaddq_u8(s0, s0);
  return vgetq_lane_u64(vreinterpretq_u64_u8(s0), 0);
}
