#pragma once

#include <cstddef>

namespace vorn::test {
// How many allocations and releases the audio thread has made while rendering.
long audioThreadAllocations();
// Allocations a test made on purpose inside a render scope, not held against it.
void excuseAudioAllocations(long n);
long excusedAudioAllocations();
// The largest single allocation through operator new since the last reset,
// on any thread (vectors, strings, Qt's containers).
void resetLargestAllocation();
std::size_t largestAllocation();
// Whether largestAllocation also sees malloc from C code (under the
// address sanitizer); otherwise only operator new.
bool largestAllocationSeesC();
} // namespace vorn::test
