#pragma once

// What the audio thread did inside the render loop that it must never do:
// take or give back memory through any door (malloc, calloc, realloc, free,
// aligned allocation), take a lock, or sleep. Counted in a build without
// sanitizers, whose own allocators would hide these calls.

namespace vorn::rt {

struct Forbidden {
    long allocations = 0; // malloc, calloc, realloc, aligned forms
    long releases = 0;    // free
    long locks = 0;       // pthread_mutex_lock and trylock
    long sleeps = 0;      // nanosleep, clock_nanosleep, usleep, sleep
    long total() const { return allocations + releases + locks + sleeps; }
};

Forbidden forbiddenSoFar();

} // namespace vorn::rt
