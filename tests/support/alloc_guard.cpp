// Counts every allocation and release made on the audio thread while it
// renders. The render loop must do neither; a test that lets it happen fails
// (see test_main.cpp).

#include "support/alloc_guard.h"

#include "audio/render_engine.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own hook (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace {
// Counts releases as well as allocations. Nothing here sets it back to zero, so a single test's
// share is the difference between two readings.
std::atomic<long> g_audioAllocations{0};
// Largest size noted since the last reset, from whichever thread asked, rendering or not.
std::atomic<std::size_t> g_largest{0};

void noteSize(std::size_t n) {
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads the current value into seen. If n is 100 and another thread has
    // just stored 200, the loop ends and the 200 stays.
    while (n > seen && !g_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
}

void note() {
    if (vorn::insideAudioRender())
        g_audioAllocations.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t n) {
    note();
    noteSize(n);
    // malloc(0) may return null, which would be taken here for lack of memory, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t n, std::align_val_t a) {
    note();
    noteSize(n);
    const auto align = static_cast<std::size_t>(a);
    // The size is rounded up to a multiple of the alignment, as C11 asked of aligned_alloc: 100
    // bytes at 64 become (100 + 63) / 64 * 64 = 128.
    if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}

// Serves the plain and the aligned forms alike, since free takes back memory from both malloc and
// aligned_alloc. Deleting null is not counted.
void release(void* p) {
    if (p)
        note();
    std::free(p);
}
} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizer every allocation passes its allocator, so C libraries'
// own (FFmpeg's av_malloc, Qt's malloc) are seen too.
namespace {
// Notes the size only. The operators below reach malloc too, so calling note() here would count
// their allocations twice.
void onMalloc(const volatile void*, std::size_t n) { noteSize(n); }
void onFree(const volatile void*) {}
// Installed during static initialization, so allocations made before that do not pass the hook.
// Zero means that the installation failed.
const int g_hooks = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree);
} // namespace
bool vorn::test::largestAllocationSeesC() { return g_hooks != 0; }
#else
// Without the hook, a direct malloc in a C library leaves the largest size untouched.
bool vorn::test::largestAllocationSeesC() { return false; }
#endif

long vorn::test::audioThreadAllocations() { return g_audioAllocations.load(); }
void vorn::test::resetLargestAllocation() { g_largest.store(0); }
std::size_t vorn::test::largestAllocation() { return g_largest.load(); }
namespace {
// A separate tally: excusing does not lower g_audioAllocations, so a reader has to set one against
// the other.
std::atomic<long> g_excused{0};
}
void vorn::test::excuseAudioAllocations(long n) { g_excused += n; }
long vorn::test::excusedAudioAllocations() { return g_excused.load(); }

// These replace the global operators for the whole program, so new and delete in other sources are
// counted too.
void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
// This form reports failure by returning null, so it cannot go through allocate(), which throws.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    note();
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    note();
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
// The size and alignment passed to these forms go unused, because free needs only the pointer.
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
