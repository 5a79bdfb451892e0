/*
 * Compiles the shared mixing loops for four-float registers.
 */
#include "audio/mix_kernels.h"

namespace vorn::mix_sse2 {
// Rounds twice, where the fused AVX2 form rounds once.
#define VORN_MADD(a, b, c) ((a) * (b) + (c))
#define VORN_LANES 4
#include "audio/mix_kernels_impl.h"
#undef VORN_LANES
#undef VORN_MADD

extern const MixKernels kKernels{&addScaled, &addRamped, &addGained, &peakOf};
} // namespace vorn::mix_sse2
