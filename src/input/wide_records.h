// The side-by-side reading of the wanted values, written once over the lane
// primitives of a target and included by token_index.cpp after them (for
// the targets that define TD_LANES). It reads what most data files hold:
// tokens the token index has proved well formed, in a segment without an
// exponent, of at most 7 bytes with the sign.
//
//   "-12.5 " "0.98 " "100 " "+.5 " -> -12.5, 0.98, 100, 0.5
//   "-123.45 " (8 bytes)            -> false: the one-at-a-time path reads it
//
// A target defines, for four 64-bit lanes (`Lanes`):
//   load_lanes(tokens)     the first 8 bytes of each token, the first lowest
//   ends_and_points(v, end, point)   the bit offset of each lane's first
//                          byte <= ' ' and of the first '.' before it (64:
//                          none); false where a lane has no such end
//   splat, and_, or_, andnot(a, b) = ~a & b, add, sub, shr<n>, shl(x, n)
//                          (0 for n >= 64), equal and less (all ones where true)
//   sub_bytes(x, c)        each byte minus c
//   number(digits)         eight digits 0..9 a lane, the first byte the most
//                          significant, as a number
//   divide(number, k, sign, values)   number / 10^k | sign, as doubles
// No include guard: included once per target.
//
// Each lane holds the token from its first byte up; byte offsets are bit
// offsets (8 a byte), as the shifts take them. The token ends at its first
// white space (every byte of a number is above ' '); the bytes above a point
// move down one; the digits, the sign's byte a leading 0, have their last
// digit moved to the top byte, so that the zeros shifted in lead and the
// lane holds the number; below 10^7 the number is a double exactly, and so
// is 10^k: one division rounds correctly.
TD_INLINE bool four_values(const char* const tokens[4], double values[4]) {
  const Lanes v = load_lanes(tokens);
  Lanes end, point;
  if (!ends_and_points(v, end, point)) return false;
  const Lanes one = splat(1), low_byte = splat(0xff);
  const Lanes has_point = less(point, splat(64));
  const Lanes below = sub(shl(one, point), one);
  const Lanes closed = or_(and_(below, v), andnot(below, shr<8>(v)));
  const Lanes first = and_(v, low_byte);
  const Lanes negative = equal(first, splat('-'));
  const Lanes sign = or_(negative, equal(first, splat('+')));
  const Lanes digits = andnot(and_(sign, low_byte), sub_bytes(closed, '0'));
  const Lanes digits_end = sub(end, and_(has_point, splat(8)));
  const Lanes k = and_(has_point, sub(shr<3>(sub(end, point)), one));
  divide(number(shl(digits, sub(splat(64), digits_end))), k, and_(negative, splat(std::uint64_t{1} << 63)),
         values);
  return true;
}

// four_values as a function of this target, for tests.
bool convert(const char* const tokens[4], double values[4]) { return four_values(tokens, values); }

// Reads up to n records from the index as the record kernel does, four
// values at a time (see ReadWide).
int read_records(TokenIndex& ix, const WantedValues& wanted, DailyRecord* recs, int n) {
  int i = 0;
  for (; i < n && ix.next + kFieldsPerRecord <= ix.count; ++i) {
    const std::uint32_t* const s = ix.start + ix.next;
    DailyRecord& rec = recs[i];
    if (!kernel_integers(ix, s, rec)) [[unlikely]]
      break;
    const char* const tokens[4] = {
        ix.base + s[kIntsPerRecord + wanted.lanes[0]], ix.base + s[kIntsPerRecord + wanted.lanes[1]],
        ix.base + s[kIntsPerRecord + wanted.lanes[2]], ix.base + s[kIntsPerRecord + wanted.lanes[3]]};
    double v[4];
    if (four_values(tokens, v)) [[likely]] {
      for (int k = 0; k < 4; ++k) rec.values[wanted.lanes[k]] = v[k];
    } else if (!kernel_values<false>(ix, s, wanted.codes, rec)) {
      break;
    }
    ix.next += kFieldsPerRecord;
  }
  return i;
}
#undef TD_LANES
