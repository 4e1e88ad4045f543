// Block primitives in plain C++ for any processor: 64 bytes as eight 64-bit
// words, byte i of a word in bits 8i..8i+7 (loaded little-endian), and a
// byte's flag in its top bit. No operation lets a carry cross a byte, so
// every flag is exact. Included by token_index.cpp into a build's namespace;
// see token_index_kernel.h for the operations every target defines.
// No include guard: included once per target namespace.

struct Bytes {
  std::uint64_t w[8];
};
using Flags = Bytes;

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kHigh = 0x8080808080808080u;

TD_INLINE Bytes load_bytes(const char* p) {
  Bytes x;
  for (int i = 0; i < 8; ++i) x.w[i] = load_le64(p + 8 * i);
  return x;
}

// The top bit of each byte set where the byte is at least c (1 <= c <= 128):
// its low seven bits plus 128 - c reach 128 (at most 254, no carry out), or
// its own top bit is set.
TD_INLINE std::uint64_t at_least(std::uint64_t x, unsigned c) {
  return (((x & ~kHigh) + kOnes * (128 - c)) | x) & kHigh;
}

TD_INLINE Flags in_range(const Bytes& x, char lo, char n) {
  Flags f;
  for (int i = 0; i < 8; ++i)
    f.w[i] = at_least(x.w[i], static_cast<unsigned>(lo)) & ~at_least(x.w[i], static_cast<unsigned>(lo + n));
  return f;
}
TD_INLINE Flags eq(const Bytes& x, char v) { return in_range(x, v, 1); }
TD_INLINE Bytes fold_case(const Bytes& x) {
  Bytes y;
  for (int i = 0; i < 8; ++i) y.w[i] = x.w[i] | kOnes * 0x20;
  return y;
}
TD_INLINE Flags either(const Flags& a, const Flags& b) {
  Flags f;
  for (int i = 0; i < 8; ++i) f.w[i] = a.w[i] | b.w[i];
  return f;
}

// The top bits of a word's bytes gathered into its eight low bits, byte i
// to bit i: the multiplication moves bit 8i to bit 56 + i, and no two of its
// partial products meet.
TD_INLINE std::uint64_t to_bits(const Flags& f) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= (((f.w[i] >> 7) * 0x0102040810204080u) >> 56) << (8 * i);
  return bits;
}
