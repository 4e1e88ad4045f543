// Every number the program writes is specified to the last digit, so its
// arithmetic must be IEEE binary64 done exactly as written: each operation
// rounded to double, nothing kept in a wider register, nothing fused or
// reassociated. A build where that does not hold is refused here rather than
// left to give slightly different result files. (Contraction of a*b+c into
// one operation has no macro to test; the build turns it off for every
// target with -ffp-contract=off.)
#pragma once

#include <cfloat>
#include <limits>

static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<double>::digits == 53 &&
                  sizeof(double) == 8,
              "double must be IEEE 754 binary64");

// 0: float and double operations are evaluated in their own type. x87
// arithmetic (i386 without -msse2 -mfpmath=sse) gives 2 and keeps excess
// precision.
static_assert(FLT_EVAL_METHOD == 0,
              "floating-point expressions must be evaluated in their own type (FLT_EVAL_METHOD 0); "
              "on 32-bit x86 build with -msse2 -mfpmath=sse");

#if defined(__FAST_MATH__)
#error "built with -ffast-math: the result files would no longer be exact"
#endif
