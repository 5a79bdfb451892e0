/*
 * Checks the order in which listeners hear a state, above all when a listener unsubscribes or
 * publishes in the middle of a round, and what a handle does once its source is gone.
 */
#include "util/observable.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace vorn;

namespace {

// Makes publish callable from outside, and set() replaces the whole state.
struct Counter : Observable<int> {
    using Observable<int>::publish;
    void set(int value) {
        publish([value](int& s) { s = value; });
    }
};

} // namespace

TEST(Observable, SubscribeHearsTheStateAtOnceThenEveryChangeInOrder) {
    Counter c;
    std::vector<std::string> heard;
    auto a = c.subscribe([&](int s) { heard.push_back("a" + std::to_string(s)); });
    auto b = c.subscribe([&](int s) { heard.push_back("b" + std::to_string(s)); });
    c.set(1);
    EXPECT_EQ(heard, (std::vector<std::string>{"a0", "b0", "a1", "b1"}));
}

TEST(Observable, UnsubscribingDuringAPublishStopsThatListenerAtOnce) {
    Counter c;
    std::vector<std::string> heard;
    // Optionals declared ahead, so that the first listener can end its own subscription and one
    // made after it.
    std::optional<Subscription> a, b, d;
    a = c.subscribe([&](int s) {
        heard.push_back("a" + std::to_string(s));
        if (s == 1) {
            a.reset(); // itself
            d.reset(); // one later in the round
        }
    });
    b = c.subscribe([&](int s) { heard.push_back("b" + std::to_string(s)); });
    d = c.subscribe([&](int s) { heard.push_back("d" + std::to_string(s)); });
    // Drops the calls that came from subscribing, so only the rounds below are compared.
    heard.clear();
    c.set(1);
    c.set(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"a1", "b1", "b2"}));
}

TEST(Observable, APublishFromAListenerReachesEveryoneAndNoneHearsAnOlderStateAfterIt) {
    Counter c;
    std::vector<std::string> heard;
    auto a = c.subscribe([&](const int& s) {
        const int seen = s;
        heard.push_back("a" + std::to_string(s));
        if (s == 1)
            c.set(2);
        EXPECT_EQ(s, seen); // the state handed to a listener stays put while it runs
    });
    auto b = c.subscribe([&](int s) { heard.push_back("b" + std::to_string(s)); });
    heard.clear();
    c.set(1);
    // The inner publish of 2 runs to its end inside a's call for 1. The outer round then skips b,
    // which would otherwise hear 1 after 2.
    EXPECT_EQ(heard, (std::vector<std::string>{"a1", "a2", "b2"}));
    EXPECT_EQ(c.state(), 2);
}

TEST(Observable, AHandleOutlivingItsSourceEndsQuietly) {
    auto c = std::make_unique<Counter>();
    int calls = 0;
    Subscription sub = c->subscribe([&](int) { ++calls; });
    // Destroyed before the handle on purpose.
    c.reset();
    sub.reset(); // the source is gone: nothing to do, nothing touched
    // The single call is the one made on subscribing.
    EXPECT_EQ(calls, 1);
}
