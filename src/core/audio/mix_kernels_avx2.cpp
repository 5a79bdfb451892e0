// Built with -mavx2 -mfma; reached only on a processor that has both.
#include "audio/mix_kernels.h"

namespace vorn::mix_avx2 {
#define VORN_MADD(a, b, c) __builtin_fmaf((a), (b), (c))
#define VORN_LANES 8
#include "audio/mix_kernels_impl.h"
#undef VORN_LANES
#undef VORN_MADD

extern const MixKernels kKernels{&addScaled, &addRamped, &addGained, &peakOf};
} // namespace vorn::mix_avx2
