#pragma once

// A bounded single-producer single-consumer queue of small plain messages,
// lock-free and allocation-free after construction. The audio thread uses it
// to talk to the desk in both directions.
//
// Threading: exactly one thread pushes and exactly one thread pops.

#include <atomic>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <vector>

namespace vorn {

template <typename T> class SpscQueue {
    static_assert(std::is_trivially_copyable_v<T>, "messages are plain values");

public:
    explicit SpscQueue(std::size_t capacity) : m_slots(roundUp(capacity + 1)), m_mask(m_slots.size() - 1) {}

    // False when full (the message is not queued).
    bool push(const T& value) {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        const std::size_t next = (head + 1) & m_mask;
        if (next == m_tail.load(std::memory_order_acquire))
            return false;
        m_slots[head] = value;
        m_head.store(next, std::memory_order_release);
        return true;
    }

    // Queues all of them or none, made visible to the consumer together.
    bool pushAll(const T* values, std::size_t n) {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        const std::size_t used = (head - m_tail.load(std::memory_order_acquire)) & m_mask;
        if (n > m_mask - used)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            m_slots[(head + i) & m_mask] = values[i];
        m_head.store((head + n) & m_mask, std::memory_order_release);
        return true;
    }

    // The most a queue can hold at once.
    std::size_t capacity() const { return m_mask; }

    bool pop(T& out) {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire))
            return false;
        out = m_slots[tail];
        m_tail.store((tail + 1) & m_mask, std::memory_order_release);
        return true;
    }

    bool empty() const { return m_tail.load(std::memory_order_acquire) == m_head.load(std::memory_order_acquire); }

private:
    static std::size_t roundUp(std::size_t n) {
        std::size_t p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }

    std::vector<T> m_slots;
    std::size_t m_mask;
    alignas(64) std::atomic<std::size_t> m_head{0};
    alignas(64) std::atomic<std::size_t> m_tail{0};
};

} // namespace vorn
