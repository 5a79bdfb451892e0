#pragma once

namespace vorn::test {
// How many allocations and releases the audio thread has made while rendering.
long audioThreadAllocations();
// Allocations a test made on purpose inside a render scope, not held against it.
void excuseAudioAllocations(long n);
long excusedAudioAllocations();
} // namespace vorn::test
