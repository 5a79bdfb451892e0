// The bodies of the mixer's inner loops, included once per instruction set
// (mix_kernels_sse2.cpp, mix_kernels_avx2.cpp) inside a namespace of its own,
// with VORN_MADD(a, b, c) giving a × b + c and VORN_LANES the floats in one
// register.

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

// The largest magnitude in both rows, a register at a time (what is not a
// number counts as nothing, as in the plain loop the rest is done by).
inline float peakOf(const float* __restrict l, const float* __restrict r, int n) {
    typedef float F __attribute__((vector_size(VORN_LANES * 4)));
    typedef unsigned U __attribute__((vector_size(VORN_LANES * 4)));
    const U magnitude = U{} + 0x7fffffffu;
    F m = F{};
    int i = 0;
    for (; i + VORN_LANES <= n; i += VORN_LANES) {
        F a, b;
        __builtin_memcpy(&a, l + i, sizeof a);
        __builtin_memcpy(&b, r + i, sizeof b);
        a = (F)((U)a & magnitude);
        b = (F)((U)b & magnitude);
        m = m < a ? a : m;
        m = m < b ? b : m;
    }
    float peak = 0;
    for (int k = 0; k < VORN_LANES; ++k)
        peak = peak < m[k] ? m[k] : peak;
    for (; i < n; ++i) {
        const float a = l[i] < 0 ? -l[i] : l[i];
        const float b = r[i] < 0 ? -r[i] : r[i];
        peak = peak < a ? a : peak;
        peak = peak < b ? b : peak;
    }
    return peak;
}
