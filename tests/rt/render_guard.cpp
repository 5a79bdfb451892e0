// Stands in front of the C library's allocator, mutex locks and sleeps for
// the whole test program, and counts the calls made on a thread that is
// inside RenderEngine::render. Everything is passed on unchanged.

#include "rt/render_guard.h"

#include "audio/render_engine.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

extern "C" {
// The names under which glibc offers its allocator besides the public ones. The wrappers call
// these directly and not through dlsym, which may itself allocate and would then come back into
// the wrapper that is looking it up.
void* __libc_malloc(std::size_t) noexcept;
void* __libc_calloc(std::size_t, std::size_t) noexcept;
void* __libc_realloc(void*, std::size_t) noexcept;
void* __libc_memalign(std::size_t, std::size_t) noexcept;
void __libc_free(void*) noexcept;
}

namespace {
// Totals for the whole process that only go up; a caller takes two readings and compares them.
std::atomic<long> g_allocations{0};
std::atomic<long> g_releases{0};
std::atomic<long> g_locks{0};
std::atomic<long> g_sleeps{0};

// The question is asked about the calling thread, so work done elsewhere while the engine renders
// is not counted.
inline void count(std::atomic<long>& counter) {
    if (vorn::insideAudioRender())
        counter.fetch_add(1, std::memory_order_relaxed);
}

// RTLD_NEXT searches the objects loaded after this one, so it finds the library's function. A
// plain lookup by name could return the wrapper itself and recurse without end.
template <typename Fn> Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
} // namespace

// Four separate loads, not one snapshot: a call made meanwhile may show in one number and not in
// another.
vorn::rt::Forbidden vorn::rt::forbiddenSoFar() {
    return {g_allocations.load(), g_releases.load(), g_locks.load(), g_sleeps.load()};
}

extern "C" {

void* malloc(std::size_t n) noexcept {
    count(g_allocations);
    return __libc_malloc(n);
}

void* calloc(std::size_t n, std::size_t size) noexcept {
    count(g_allocations);
    return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t n) noexcept {
    // Counted as one allocation, even where the old block is given back on the way.
    count(g_allocations);
    return __libc_realloc(p, n);
}

void free(void* p) noexcept {
    // Freeing null does nothing, so it is no release.
    if (p)
        count(g_releases);
    __libc_free(p);
}

void* aligned_alloc(std::size_t align, std::size_t n) noexcept {
    count(g_allocations);
    return __libc_memalign(align, n);
}

void* memalign(std::size_t align, std::size_t n) noexcept {
    count(g_allocations);
    return __libc_memalign(align, n);
}

int posix_memalign(void** out, std::size_t align, std::size_t n) noexcept {
    count(g_allocations);
    void* p = __libc_memalign(align, n);
    // The error comes back as the return value, and the caller's pointer is left untouched.
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* m) noexcept {
    // Looked up at the first call and kept, so later calls pay only for the count.
    static const auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    count(g_locks);
    return real(m);
}

int pthread_mutex_trylock(pthread_mutex_t* m) noexcept {
    static const auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
    // An attempt counts whether or not it gets the lock.
    count(g_locks);
    return real(m);
}

int nanosleep(const struct timespec* req, struct timespec* rem) {
    static const auto real = next<int (*)(const struct timespec*, struct timespec*)>("nanosleep");
    count(g_sleeps);
    return real(req, rem);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* req, struct timespec* rem) {
    static const auto real =
        next<int (*)(clockid_t, int, const struct timespec*, struct timespec*)>("clock_nanosleep");
    count(g_sleeps);
    return real(clock, flags, req, rem);
}

int usleep(useconds_t us) {
    static const auto real = next<int (*)(useconds_t)>("usleep");
    count(g_sleeps);
    return real(us);
}

unsigned int sleep(unsigned int s) {
    static const auto real = next<unsigned int (*)(unsigned int)>("sleep");
    count(g_sleeps);
    return real(s);
}

} // extern "C"
