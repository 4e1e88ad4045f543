#include "input/token_index.h"
#include "input/wide_values.h"

#include <bit>

#include "common/little_endian.h"
#include "common/target.h"
#include "input/record_kernel.h"
#include "text/scanner.h"

#if TD_X86_BUILDS
#include <immintrin.h>
#elif TD_NEON_BUILDS
#include <arm_acle.h>
#include <arm_neon.h>
#endif

#if !defined(TD_INLINE)
#if defined(__GNUC__)
#define TD_INLINE [[gnu::always_inline]] inline
#else
#define TD_INLINE inline
#endif
#endif

// The kernels once per target, each in a namespace of its own: the target's
// primitives, then the generic code over them.
namespace td::portable {
#include "input/simd_portable.h"
#include "input/token_index_kernel.h"
} // namespace td::portable

#if TD_X86_BUILDS
namespace td::sse2 {
#include "input/simd_sse2.h"
#include "input/token_index_kernel.h"
} // namespace td::sse2

TD_TARGET_BEGIN(TD_AVX2_TARGET)
namespace td::avx2 {
#include "input/simd_avx2.h"
#include "input/token_index_kernel.h"
#include "input/wide_records.h"
} // namespace td::avx2
TD_TARGET_END

TD_TARGET_BEGIN(TD_AVX512_TARGET)
namespace td::avx512 {
#include "input/simd_avx512.h"
#include "input/token_index_kernel.h"
#include "input/wide_records.h"
} // namespace td::avx512
TD_TARGET_END
#elif TD_NEON_BUILDS
namespace td::neon {
#include "input/simd_neon.h"
#include "input/token_index_kernel.h"
#include "input/wide_records.h"
} // namespace td::neon
#endif

namespace td {

ReaderBuild reader_build(ReaderBuild widest) {
  ReaderBuild here = ReaderBuild::portable;
#if TD_X86_BUILDS
  here = ReaderBuild::simd128;
  // The features are tested with the system's support for their registers.
  __builtin_cpu_init();
#define TD_HAS(f) __builtin_cpu_supports(f)
  if (TD_HAS("avx2") && TD_HAS("bmi") && TD_HAS("bmi2")) here = ReaderBuild::avx2;
  if (here == ReaderBuild::avx2 && TD_HAS("avx512f") && TD_HAS("avx512bw") && TD_HAS("avx512vl") &&
      TD_HAS("avx512dq") && TD_HAS("avx512cd") && TD_HAS("avx512vbmi2"))
    here = ReaderBuild::avx512;
#undef TD_HAS
#elif TD_NEON_BUILDS
  here = ReaderBuild::simd128;
#endif
#if defined(TD_READER_WIDEST)
  // A program built for the benchmark that reads as a narrower processor.
  if (here > static_cast<ReaderBuild>(TD_READER_WIDEST)) here = static_cast<ReaderBuild>(TD_READER_WIDEST);
#endif
  return here < widest ? here : widest;
}

const ReaderKernels& reader_kernels(ReaderBuild widest) {
  static constexpr ReaderKernels kKernels[] = {
    {portable::index_tokens, nullptr, nullptr},
#if TD_X86_BUILDS
    {sse2::index_tokens, nullptr, nullptr},
    {avx2::index_tokens, avx2::read_records, avx2::convert},
    {avx512::index_tokens, avx512::read_records, avx512::convert},
#elif TD_NEON_BUILDS
    {neon::index_tokens, neon::read_records, neon::convert},
#endif
  };
  return kKernels[static_cast<int>(reader_build(widest))];
}

} // namespace td
