// The structure stage's kernel, written once over the block primitives of a
// target (simd_*.h) and included by token_index.cpp once per target, after
// them, in a namespace of its own. A target defines:
//   Bytes load_bytes(const char* p)            64 bytes at p
//   Flags eq(Bytes, char), in_range(Bytes, char lo, char n)   per-byte tests
//   Bytes fold_case(Bytes)                     every byte | 0x20
//   Flags either(Flags, Flags)                 one test or the other
//   std::uint64_t to_bits(Flags)               bit i: byte i's flag
// and, with TD_BLOCK_FLATTEN, its own flatten.
// No include guard: included once per target.

// The classes of 64 bytes, bit i standing for byte i. Every byte that is in
// none of them (letters, NUL, bytes above 127, ...) is `other`.
struct Classes {
  std::uint64_t space; // ' ' and \t \n \v \f \r
  std::uint64_t digit; // '0'..'9'
  std::uint64_t point; // '.'
  std::uint64_t sign;  // '+' '-'
  std::uint64_t expo;  // 'e' 'E'
};

TD_INLINE Classes classify(const char* p) {
  const Bytes x = load_bytes(p);
  // 'E' | 0x20 == 'e', and no other byte becomes 'e' so.
  return {to_bits(either(eq(x, ' '), in_range(x, '\t', 5))), to_bits(in_range(x, '0', 10)),
          to_bits(eq(x, '.')), to_bits(either(eq(x, '+'), eq(x, '-'))), to_bits(eq(fold_case(x), 'e'))};
}

#if !defined(TD_BLOCK_FLATTEN)
// Appends offset + the position of every set bit of `bits` to out[n..].
// Writes 16 entries whatever the count (the index has room for them), so
// that the usual 8 to 16 tokens of a block take no branch per token. The
// empty asm keeps the compiler from branching out once the bits run out.
TD_INLINE std::uint32_t flatten(std::uint64_t bits, std::uint32_t offset, std::uint32_t* out,
                                std::uint32_t n) {
  const auto count = static_cast<std::uint32_t>(std::popcount(bits));
  std::uint32_t* const o = out + n;
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) {
    o[i] = offset + static_cast<std::uint32_t>(std::countr_zero(bits));
    bits &= bits - 1;
    __asm__("" : "+r"(bits));
  }
  if (count > 16) [[unlikely]] {
    for (int i = 16; bits != 0; ++i) {
      o[i] = offset + static_cast<std::uint32_t>(std::countr_zero(bits));
      bits &= bits - 1;
    }
  }
  return n + count;
}
#endif
#undef TD_BLOCK_FLATTEN

// What one block hands to the next: the last byte's classes and the
// grammar's marks, each a whole block's mask (only bit 63 is used), and the
// carries of the digit runs.
struct Carry {
  std::uint64_t space = std::uint64_t{1} << 63; // the segment starts after white space
  std::uint64_t digit = 0, point = 0, expo = 0;
  std::uint64_t lead_sign = 0, bare_point = 0, exp_sign = 0, exp_first = 0, exp_second = 0;
  std::uint64_t exp_run = 0, frac_run = 0;
  // Non-zero while an exponent's checks run on into the next block: the
  // carries of the exponent are read only then.
  std::uint64_t exp_pending = 0;
};

// The bits of `now` moved to the next byte, the last bit of the block before
// coming in at bit 0; `before` becomes `now`.
TD_INLINE std::uint64_t follows(std::uint64_t now, std::uint64_t& before) {
  const std::uint64_t moved = (now << 1) | (before >> 63);
  before = now;
  return moved;
}

// x + y + carry_in, and whether it carried out of bit 63.
TD_INLINE std::uint64_t add_carry(std::uint64_t x, std::uint64_t y, std::uint64_t& carry) {
  std::uint64_t s1 = 0, s2 = 0;
  const bool c1 = __builtin_add_overflow(x, y, &s1);
  const bool c2 = __builtin_add_overflow(s1, carry, &s2);
  carry = static_cast<std::uint64_t>(c1 || c2);
  return s2;
}

// The bytes of a block where a number's grammar breaks, its classes `c`
// and the previous byte's pS, pD, pP given.
TD_INLINE std::uint64_t faults(const Classes& c, std::uint64_t pS, std::uint64_t pD, std::uint64_t pP,
                               Carry& carry) {
  const std::uint64_t S = c.space, D = c.digit, P = c.point, G = c.sign, E = c.expo;
  std::uint64_t bad = follows(G & pS, carry.lead_sign) & ~(D | P); // after a leading sign: the mantissa
  bad |= follows(P & ~pD, carry.bare_point) & ~D;                  // ".5" and "-.5", never "." or "-."
  bad |= std::uint64_t{0} - static_cast<std::uint64_t>(S == 0);
  if ((E | carry.exp_pending) == 0) {
    // No exponent here nor running in from the block before, as in most
    // data files: the rules without one.
    bad |= ~(S | D | P | G);                           // a byte no number has
    bad |= G & ~pS;                                    // a sign leads
    bad |= add_carry(D, pP, carry.frac_run) & ~D & ~S; // after a point's digits: white space
    return bad;
  }
  const std::uint64_t pE = follows(E, carry.expo);
  const std::uint64_t exp_sign = G & pE, p_exp_sign = follows(exp_sign, carry.exp_sign);
  bad |= ~(S | D | P | G | E); // a byte no number has
  bad |= G & ~(pS | pE);       // a sign leads, or follows the 'e'
  bad |= E & pS;               // a mantissa comes first
  bad |= pE & ~(D | G);        // after 'e': a sign or a digit
  bad |= p_exp_sign & ~D;      // after its sign: a digit
  // Adding a bit at the first digit of a run carries through the run and
  // lands on the byte after it: after the exponent's digits the token ends,
  // after a point's digits comes white space or the exponent. (A second
  // point or 'e' is caught here too.)
  const std::uint64_t exp_first = D & (pE | p_exp_sign);
  bad |= add_carry(D, exp_first, carry.exp_run) & ~D & ~S;
  bad |= add_carry(D, pP, carry.frac_run) & ~D & ~(S | E);
  // Only values out of range make a well-formed token fail, and the record
  // kernel converts the wanted values alone: tokens that could be out of
  // range go to the field-by-field reader. With at most two exponent digits
  // and fewer than 127 bytes (a token of 127 bytes or more holds a whole
  // block without white space, caught above) no value comes near 10^308.
  const std::uint64_t exp_second = follows(exp_first, carry.exp_first) & D;
  bad |= follows(exp_second, carry.exp_second) & D;
  carry.exp_pending =
      ((carry.expo | carry.exp_sign | carry.exp_first | carry.exp_second) >> 63) | carry.exp_run;
  return bad;
}

// Pass 2: the starts of blocks 0..last as offsets; `bad` is the first
// faulty block's fault mask (0: none). Returns how many.
TD_INLINE std::uint32_t flatten_starts(TokenIndex& ix, std::size_t last, std::uint64_t bad) {
  if (bad != 0) {
    // The token holding the fault starts at or before its first bit (a check
    // on the byte after a token marks the white space there): it and all
    // after it are left out.
    const unsigned at = static_cast<unsigned>(std::countr_zero(bad));
    ix.starts[last] &= at == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << at) - 1;
  }
  std::uint32_t n = 0;
  for (std::size_t j = 0; j <= last; ++j)
    n = flatten(ix.starts[j], static_cast<std::uint32_t>(64 * j), ix.start, n);
  return n;
}

void index_tokens(const char* base, std::size_t len, bool ends_data, TokenIndex& ix) {
  // With the data's end in the segment, one more block (of white space only,
  // if need be) settles the checks of the last token.
  const std::size_t blocks = ends_data ? len / 64 + 1 : (len + 63) / 64;
  ix.base = base;
  ix.next = 0;
  // Pass 1: the byte classes, the token starts, and the first byte that
  // breaks the grammar.
  Carry carry;
  std::size_t k = 0;
  std::uint64_t bad = 0, any_e = 0;
  for (; k < blocks; ++k) {
    Classes c = classify(base + 64 * k);
    if (const std::size_t left = len - 64 * k; left < 64) [[unlikely]] {
      // Bytes past the segment count as white space.
      const std::uint64_t in = (std::uint64_t{1} << left) - 1;
      c = {c.space | ~in, c.digit & in, c.point & in, c.sign & in, c.expo & in};
    }
    any_e |= c.expo;
    const std::uint64_t pS = follows(c.space, carry.space), pD = follows(c.digit, carry.digit);
    bad = faults(c, pS, pD, follows(c.point, carry.point), carry);
    ix.starts[k] = ~c.space & pS;
    ix.not_integer[k] = c.point | c.expo;
    if (bad != 0) [[unlikely]]
      break;
  }
  const std::size_t last = bad != 0 || blocks == 0 ? k : blocks - 1;
  ix.not_integer[last + 1] = ix.not_integer[last + 2] = 0;
  ix.exponents = any_e != 0;
  const std::uint32_t n = blocks == 0 ? 0 : flatten_starts(ix, last, bad);
  if (bad != 0) {
    ix.count = n == 0 ? 0 : n - 1;
    return;
  }
  // A token that reaches the end of the segment may go on after it.
  ix.count = !ends_data && n > 0 && len > 0 && !is_space_byte(base[len - 1]) ? n - 1 : n;
}
