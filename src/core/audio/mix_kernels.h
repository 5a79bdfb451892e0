#pragma once

// The mixer's inner loops: one voice added into a strip's two rows, at a
// fixed gain, along a straight ramp, or by a row of gains, and the peak of a
// block. Each is built
// twice, for SSE2 (every x86-64 processor) and for AVX2 with FMA; the set
// the processor can run is chosen once, as the program starts.
//
// Threading: the kernels are pure; the choice is read by the audio thread
// and changed only by tests and benchmarks between renders.

namespace vorn {

enum class MixIsa { Sse2, Avx2 };

struct MixKernels {
    // out += in × gain
    void (*addScaled)(float* outL, float* outR, const float* inL, const float* inR, float gain, int n);
    // out += in × (v0 + step × (first + i))
    void (*addRamped)(float* outL, float* outR, const float* inL, const float* inR, float v0, float step, int first, int n);
    // out += in × gains[i]
    void (*addGained)(float* outL, float* outR, const float* inL, const float* inR, const float* gains, int n);
    // The largest |sample| in both rows (the limiter's look at each block).
    float (*peak)(const float* left, const float* right, int n);
};

// The set in use.
const MixKernels& mixKernels();
MixIsa mixIsa();
// "sse2" or "avx2".
const char* mixIsaName(MixIsa isa);
// Whether this processor can run the set.
bool mixIsaSupported(MixIsa isa);
// Uses the given set from the next mix on; false (and nothing changes) when
// the processor cannot run it.
bool useMixIsa(MixIsa isa);

} // namespace vorn
