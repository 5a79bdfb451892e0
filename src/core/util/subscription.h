/*
 * Holds the function that ends a subscription and passes it along on a move, so one handle at a
 * time owns it and it runs at most once.
 */
#pragma once

// A handle that ends a subscription when it is reset or destroyed.

#include <functional>
#include <utility>

namespace vorn {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> end) : m_end(std::move(end)) {}
    Subscription(Subscription&& other) noexcept : m_end(std::exchange(other.m_end, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            // Ends the subscription held so far before taking over the other.
            reset();
            m_end = std::exchange(other.m_end, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() {
        // Emptied before the call, so a reset() from inside the callback finds nothing to run.
        if (auto end = std::exchange(m_end, nullptr))
            end();
    }
    explicit operator bool() const { return bool(m_end); }

private:
    std::function<void()> m_end;
};

} // namespace vorn
