/*
 * Keeps one run of floats either on the heap or, on Linux for requests of 1 MB and up, in an
 * anonymous mapping. m_mapped records which, because each kind is given back by its own call. The
 * mapping's length is not stored: reserve, shrink and release work it out from m_capacity, so that
 * field must keep describing the pages held.
 */
#include "audio/sample_block.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#define VORN_SAMPLE_BLOCK_MAPS 1
#endif

namespace vorn {

namespace {

// Below this the ordinary heap is as good; the one copy into a mapping
// costs at most this much.
constexpr std::size_t kMapFromBytes = std::size_t(1) << 20;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

#ifdef VORN_SAMPLE_BLOCK_MAPS
std::size_t pageRounded(std::size_t bytes) {
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

void adviseHuge(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    if (bytes >= kHugePage)
        madvise(p, bytes, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}
#endif

} // namespace

SampleBlock::SampleBlock(SampleBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_capacity(std::exchange(other.m_capacity, 0)),
      m_mapped(std::exchange(other.m_mapped, false)) {}

SampleBlock& SampleBlock::operator=(SampleBlock&& other) noexcept {
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_mapped = std::exchange(other.m_mapped, false);
    }
    return *this;
}

SampleBlock::~SampleBlock() { release(); }

void SampleBlock::release() {
#ifdef VORN_SAMPLE_BLOCK_MAPS
    if (m_mapped) {
        munmap(m_data, pageRounded(m_capacity * sizeof(float)));
        // Null makes the free below do nothing.
        m_data = nullptr;
    }
#endif
    std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_mapped = false;
}

bool SampleBlock::reserve(std::size_t floats) {
    if (floats <= m_capacity)
        return true;
    // Stopping at half the address range leaves headroom, so rounding up to whole huge pages
    // cannot wrap.
    if (floats > (std::size_t(-1) / 2) / sizeof(float))
        return false;
    const std::size_t bytes = floats * sizeof(float);
#ifdef VORN_SAMPLE_BLOCK_MAPS
    if (bytes >= kMapFromBytes) {
        // Whole huge pages, so the kernel can back all of it with them.
        const std::size_t want = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = nullptr;
        if (m_mapped) {
            p = mremap(m_data, pageRounded(m_capacity * sizeof(float)), want, MREMAP_MAYMOVE);
            if (p == MAP_FAILED)
                return false;
        } else {
            p = mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                return false;
            if (m_data)
                std::memcpy(p, m_data, m_capacity * sizeof(float));
            // Reached only once the mapping exists, so a failed mmap leaves the old block as it
            // was.
            std::free(m_data);
            m_mapped = true;
        }
        adviseHuge(p, want);
        m_data = static_cast<float*>(p);
        // The rounding becomes usable room: a request for 786432 floats (3 MB) maps 4 MB and gives
        // a capacity of 1048576.
        m_capacity = want / sizeof(float);
        return true;
    }
#endif
    void* p = std::realloc(m_data, bytes);
    if (!p)
        return false;
    m_data = static_cast<float*>(p);
    m_capacity = floats;
    return true;
}

void SampleBlock::shrink(std::size_t floats) {
    if (floats >= m_capacity)
        return;
    // What realloc does with size zero varies, so an empty block is released outright.
    if (floats == 0) {
        release();
        return;
    }
#ifdef VORN_SAMPLE_BLOCK_MAPS
    if (m_mapped) {
        const std::size_t have = pageRounded(m_capacity * sizeof(float));
        const std::size_t keep = pageRounded(floats * sizeof(float));
        // Without MREMAP_MAYMOVE the pages stay where they are, so m_data holds. Capacity ends on
        // a page edge: with 4096-byte pages, shrink(1500) keeps 8192 bytes, or 2048 floats.
        if (keep < have && mremap(m_data, have, keep, 0) != MAP_FAILED)
            m_capacity = keep / sizeof(float);
        return;
    }
#endif
    // If realloc fails the old block is still valid, so pointer and capacity stay.
    if (void* p = std::realloc(m_data, floats * sizeof(float))) {
        m_data = static_cast<float*>(p);
        m_capacity = floats;
    }
}

void flushDenormals(float* samples, std::size_t count) {
    constexpr float smallest = std::numeric_limits<float>::min();
    // NaN fails the comparison and passes through unchanged.
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = std::abs(samples[i]) < smallest ? 0.0f : samples[i];
}

} // namespace vorn
