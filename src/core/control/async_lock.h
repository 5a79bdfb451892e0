#pragma once

// A first-come, first-served lock for coroutines on one thread: `co_await
// lock.lock()` gives a guard once every earlier holder has let go. The hub
// runs its openings, closings and configurations one at a time through it.
// Ownership passes straight to the next waiter, which resumes inside the
// release. The state is shared with the guards, so a guard may outlive the
// lock.
//
// Threading: one thread only (the GUI thread).

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

namespace vorn::control {

class AsyncLock {
    struct State {
        bool held = false;
        std::deque<std::coroutine_handle<>> waiters;
    };

public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        Guard(Guard&& other) noexcept : m_state(std::exchange(other.m_state, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept {
            if (this != &other) {
                unlock();
                m_state = std::exchange(other.m_state, nullptr);
            }
            return *this;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { unlock(); }

        void unlock() {
            const auto state = std::exchange(m_state, nullptr);
            if (!state)
                return;
            if (state->waiters.empty()) {
                state->held = false;
                return;
            }
            const auto next = state->waiters.front();
            state->waiters.pop_front();
            next.resume(); // it holds the lock now
        }

    private:
        std::shared_ptr<State> m_state;
    };

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        bool await_ready() noexcept {
            if (m_state->held)
                return false;
            m_state->held = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiter) { m_state->waiters.push_back(waiter); }
        Guard await_resume() noexcept { return Guard(m_state); }

    private:
        std::shared_ptr<State> m_state;
    };

    Awaiter lock() { return Awaiter(m_state); }
    bool held() const { return m_state->held; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace vorn::control
