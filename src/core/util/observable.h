#pragma once

// The shape every watched service shares: a state record that is never
// changed in place, subscribe (the listener is called at once and after every
// change; the handle ends the subscription), and a protected publish that
// copies the record with a patch and calls the listeners in subscription
// order.
//
// Threading: GUI thread only.

#include "util/subscription.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vorn {

template <typename State> class Observable {
public:
    using Listener = std::function<void(const State&)>;

    virtual ~Observable() { *m_alive = false; }

    const State& state() const { return m_state; }

    [[nodiscard]] Subscription subscribe(Listener listener) {
        const auto id = m_nextId++;
        auto shared = std::make_shared<Listener>(std::move(listener));
        m_listeners.emplace_back(id, shared);
        (*shared)(m_state);
        return Subscription([this, id, alive = m_alive] {
            if (!*alive)
                return;
            std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
        });
    }

protected:
    explicit Observable(State initial = {}) : m_state(std::move(initial)) {}

    // Copies the state, lets patch change the copy, and tells every listener.
    // A listener that publishes in turn starts a newer round: every listener
    // hears the newer state, and the older round stops, so none hears a
    // state older than one it has heard. Each listener gets a state that
    // stays put while it runs.
    template <typename Patch> void publish(Patch&& patch) {
        State next = m_state;
        patch(next);
        m_state = std::move(next);
        const std::uint64_t round = ++m_round;
        const State current = m_state;
        const auto listeners = m_listeners; // a listener may unsubscribe while called
        for (const auto& [id, listener] : listeners) {
            if (m_round != round)
                return; // a listener published a newer state, told to everyone
            const bool still = std::any_of(m_listeners.begin(), m_listeners.end(),
                                           [id = id](const auto& entry) { return entry.first == id; });
            if (still)
                (*listener)(current);
        }
    }

private:
    State m_state;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Listener>>> m_listeners;
    std::uint64_t m_nextId = 1;
    std::uint64_t m_round = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vorn
