/*
 * Picks which build of the mixing kernels runs. g_isa holds the choice, starting at the best set
 * the processor supports; mixKernels() looks the table up on each call, and useMixIsa() changes
 * the choice after the same support check.
 */
#include "audio/mix_kernels.h"

#include <atomic>

namespace vorn {

namespace mix_sse2 {
extern const MixKernels kKernels;
}
#if defined(VORN_MIX_AVX2)
namespace mix_avx2 {
extern const MixKernels kKernels;
}
#endif

namespace {

const MixKernels* kernelsOf(MixIsa isa) {
#if defined(VORN_MIX_AVX2)
    if (isa == MixIsa::Avx2)
        return &mix_avx2::kKernels;
#endif
    (void)isa;
    return &mix_sse2::kKernels;
}

MixIsa bestIsa() { return mixIsaSupported(MixIsa::Avx2) ? MixIsa::Avx2 : MixIsa::Sse2; }

// Chosen once, as the program starts: the audio thread only reads it.
std::atomic<MixIsa> g_isa{bestIsa()};

} // namespace

const MixKernels& mixKernels() { return *kernelsOf(g_isa.load(std::memory_order_relaxed)); }

MixIsa mixIsa() { return g_isa.load(std::memory_order_relaxed); }

const char* mixIsaName(MixIsa isa) { return isa == MixIsa::Avx2 ? "avx2" : "sse2"; }

bool mixIsaSupported(MixIsa isa) {
    if (isa == MixIsa::Sse2)
        return true;
#if defined(VORN_MIX_AVX2)
    __builtin_cpu_init();
    // Both are required, as the AVX2 set also uses FMA; a processor with only one gets SSE2.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

bool useMixIsa(MixIsa isa) {
    if (!mixIsaSupported(isa))
        return false;
    g_isa.store(isa, std::memory_order_relaxed);
    return true;
}

} // namespace vorn
