// The bodies of the mixer's inner loops, included once per instruction set
// (mix_kernels_sse2.cpp, mix_kernels_avx2.cpp) inside a namespace of its own,
// with VORN_MADD(a, b, c) giving a × b + c.

inline void addScaled(float* __restrict outL, float* __restrict outR, const float* __restrict inL,
                      const float* __restrict inR, float gain, int n) {
    for (int i = 0; i < n; ++i) {
        outL[i] = VORN_MADD(inL[i], gain, outL[i]);
        outR[i] = VORN_MADD(inR[i], gain, outR[i]);
    }
}

inline void addRamped(float* __restrict outL, float* __restrict outR, const float* __restrict inL,
                      const float* __restrict inR, float v0, float step, int first, int n) {
    for (int i = 0; i < n; ++i) {
        const float g = v0 + step * float(first + i); // as GainAutomation::fill writes it
        outL[i] = VORN_MADD(inL[i], g, outL[i]);
        outR[i] = VORN_MADD(inR[i], g, outR[i]);
    }
}

inline void addGained(float* __restrict outL, float* __restrict outR, const float* __restrict inL,
                      const float* __restrict inR, const float* __restrict gains, int n) {
    for (int i = 0; i < n; ++i) {
        outL[i] = VORN_MADD(inL[i], gains[i], outL[i]);
        outR[i] = VORN_MADD(inR[i], gains[i], outR[i]);
    }
}
