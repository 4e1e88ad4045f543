// Block primitives for NEON (every AArch64 processor): four 16-byte vectors,
// loaded de-interleaved (vector k holds bytes 4i + k), so that shifting
// inserts pack the four flags of a byte place into a nibble and one
// narrowing shift makes the 64-bit mask in byte order: NEON has no byte
// mask move.
struct Bytes {
  uint8x16_t v[4];
};
using Flags = Bytes;

TD_INLINE Bytes load_bytes(const char* p) {
  const uint8x16x4_t x = vld4q_u8(reinterpret_cast<const std::uint8_t*>(p));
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
// Each byte of t3 holds the flags of vectors 3..0 in both nibbles; the
// narrowing keeps the high nibble of even bytes and the low one of odd ones.
TD_INLINE std::uint64_t to_bits(const Flags& f) {
  const uint8x16_t t0 = vsriq_n_u8(f.v[1], f.v[0], 1), t1 = vsriq_n_u8(f.v[3], f.v[2], 1);
  const uint8x16_t t2 = vsriq_n_u8(t1, t0, 2), t3 = vsriq_n_u8(t2, t2, 4);
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(t3), 4)), 0);
}

// Appends offset + the position of every set bit of `bits` to out[n..], 16
// entries whatever the count (see the generic flatten). AArch64 counts
// leading zeros in one instruction, trailing zeros in two: the bits are
// reversed once, and each step takes the highest and clears it.
#define TD_BLOCK_FLATTEN 1
TD_INLINE std::uint32_t flatten(std::uint64_t bits, std::uint32_t offset, std::uint32_t* out,
                                std::uint32_t n) {
  const auto count = static_cast<std::uint32_t>(std::popcount(bits));
  std::uint64_t r = __rbitll(bits);
  std::uint32_t* const o = out + n;
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) {
    const int z = std::countl_zero(r);
    o[i] = offset + static_cast<std::uint32_t>(z);
    r &= ~(kTop >> (z & 63));
    __asm__("" : "+r"(r));
  }
  for (std::uint32_t i = 16; i < count; ++i) {
    const int z = std::countl_zero(r);
    o[i] = offset + static_cast<std::uint32_t>(z);
    r &= ~(kTop >> z);
  }
  return n + count;
}

// The lanes of the side-by-side values: two pairs of 64-bit lanes.
#define TD_LANES 1
struct Lanes {
  uint64x2_t v[2];
};
#define TD_LANEWISE(expr)                                                                                    \
  Lanes r;                                                                                                   \
  for (int i = 0; i < 2; ++i) r.v[i] = expr;                                                                 \
  return r

TD_INLINE Lanes load_lanes(const char* const tokens[4]) {
  const auto pair = [&](int i) {
    return vcombine_u64(vcreate_u64(load_le64(tokens[i])), vcreate_u64(load_le64(tokens[i + 1])));
  };
  return {{pair(0), pair(2)}};
}
TD_INLINE Lanes splat(std::uint64_t x) { return {{vdupq_n_u64(x), vdupq_n_u64(x)}}; }
TD_INLINE Lanes and_(Lanes a, Lanes b) { TD_LANEWISE(vandq_u64(a.v[i], b.v[i])); }
TD_INLINE Lanes or_(Lanes a, Lanes b) { TD_LANEWISE(vorrq_u64(a.v[i], b.v[i])); }
TD_INLINE Lanes andnot(Lanes a, Lanes b) { TD_LANEWISE(vbicq_u64(b.v[i], a.v[i])); }
TD_INLINE Lanes sub(Lanes a, Lanes b) { TD_LANEWISE(vsubq_u64(a.v[i], b.v[i])); }
template <int n>
TD_INLINE Lanes shr(Lanes x) {
  TD_LANEWISE(vshrq_n_u64(x.v[i], n));
}
// A shift of 64 or more gives 0.
TD_INLINE Lanes shl(Lanes x, Lanes n) { TD_LANEWISE(vshlq_u64(x.v[i], vreinterpretq_s64_u64(n.v[i]))); }
TD_INLINE Lanes equal(Lanes a, Lanes b) { TD_LANEWISE(vceqq_u64(a.v[i], b.v[i])); }
TD_INLINE Lanes less(Lanes a, Lanes b) {
  TD_LANEWISE(vcltq_s64(vreinterpretq_s64_u64(a.v[i]), vreinterpretq_s64_u64(b.v[i])));
}
TD_INLINE Lanes sub_bytes(Lanes x, char c) {
  TD_LANEWISE(
      vreinterpretq_u64_u8(vsubq_u8(vreinterpretq_u8_u64(x.v[i]), vdupq_n_u8(static_cast<std::uint8_t>(c)))));
}
// The number of trailing zeros of each lane, 64 for none: the bits below the
// lowest set one, counted.
TD_INLINE uint64x2_t trailing_zeros(uint64x2_t x) {
  const uint64x2_t lowest = vandq_u64(x, vreinterpretq_u64_s64(vnegq_s64(vreinterpretq_s64_u64(x))));
  const uint8x16_t below = vreinterpretq_u8_u64(vsubq_u64(lowest, vdupq_n_u64(1)));
  return vpaddlq_u32(vpaddlq_u16(vpaddlq_u8(vcntq_u8(below))));
}
TD_INLINE bool ends_and_points(Lanes x, Lanes& end, Lanes& point) {
  uint64x2_t none = vdupq_n_u64(0);
  for (int i = 0; i < 2; ++i) {
    const uint8x16_t b = vreinterpretq_u8_u64(x.v[i]);
    end.v[i] = trailing_zeros(vreinterpretq_u64_u8(vcleq_u8(b, vdupq_n_u8(' '))));
    const uint64x2_t in_token =
        vsubq_u64(vshlq_u64(vdupq_n_u64(1), vreinterpretq_s64_u64(end.v[i])), vdupq_n_u64(1));
    point.v[i] = trailing_zeros(vandq_u64(vreinterpretq_u64_u8(vceqq_u8(b, vdupq_n_u8('.'))), in_token));
    none = vorrq_u64(none, end.v[i]);
  }
  return ((vgetq_lane_u64(none, 0) | vgetq_lane_u64(none, 1)) & 64) == 0;
}
// Pairs, then fours, then eights: each step multiplies the more significant
// (lower) half by 10^n and adds the other.
TD_INLINE Lanes number(Lanes digits) {
  Lanes r;
  for (int i = 0; i < 2; ++i) {
    const uint16x8_t d = vreinterpretq_u16_u64(digits.v[i]);
    const uint16x8_t pairs = vmlaq_n_u16(vshrq_n_u16(d, 8), vandq_u16(d, vdupq_n_u16(0xff)), 10);
    const uint32x4_t p = vreinterpretq_u32_u16(pairs);
    const uint32x4_t fours = vmlaq_n_u32(vshrq_n_u32(p, 16), vandq_u32(p, vdupq_n_u32(0xffff)), 100);
    const uint64x2_t f = vreinterpretq_u64_u32(fours);
    r.v[i] = vmlal_n_u32(vshrq_n_u64(f, 32), vmovn_u64(f), 10000);
  }
  return r;
}
TD_INLINE void divide(Lanes number, Lanes k, Lanes sign, double values[4]) {
  static constexpr double kPowers[8] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  for (int i = 0; i < 2; ++i) {
    float64x2_t scale = vld1q_dup_f64(&kPowers[vgetq_lane_u64(k.v[i], 0)]);
    scale = vld1q_lane_f64(&kPowers[vgetq_lane_u64(k.v[i], 1)], scale, 1);
    const float64x2_t value = vdivq_f64(vcvtq_f64_u64(number.v[i]), scale);
    vst1q_f64(values + 2 * i, vreinterpretq_f64_u64(vorrq_u64(vreinterpretq_u64_f64(value), sign.v[i])));
  }
}
#undef TD_LANEWISE
