#pragma once

// Float samples in memory of their own that can grow without being copied:
// past 1 MB the block is pages mapped for it alone, which the kernel moves
// to a larger range rather than copying them, and hands out as huge pages
// where it can. A decode that does not know its length up front writes each
// sample once, straight into the block, and touches only the pages it fills;
// shrinking gives the unused tail back.
//
// Threading: one owner at a time; moves between threads with its buffer.

#include <cstddef>

namespace vorn {

class SampleBlock {
public:
    SampleBlock() = default;
    SampleBlock(SampleBlock&& other) noexcept;
    SampleBlock& operator=(SampleBlock&& other) noexcept;
    SampleBlock(const SampleBlock&) = delete;
    SampleBlock& operator=(const SampleBlock&) = delete;
    ~SampleBlock();

    // Room for at least `floats`; what is already written stays. False (and
    // the block unchanged) when the memory cannot be had.
    bool reserve(std::size_t floats);
    // Gives back everything past `floats`.
    void shrink(std::size_t floats);

    float* data() { return m_data; }
    const float* data() const { return m_data; }
    std::size_t capacity() const { return m_capacity; }

private:
    void release();

    float* m_data = nullptr;
    std::size_t m_capacity = 0;
    bool m_mapped = false;
};

// Sets every sample too small to be a normal float to zero: a decoded tail
// that fades into denormals would otherwise slow every mix that reads it.
void flushDenormals(float* samples, std::size_t count);

} // namespace vorn
