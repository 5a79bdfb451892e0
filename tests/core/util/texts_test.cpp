/*
 * Checks minutesText against a table of lengths in seconds, covering missing, negative,
 * fractional, non-finite and huge ones.
 */
#include "util/texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorn;

TEST(Texts, MinutesOfALength) {
    const struct {
        std::optional<double> seconds;
        // Minutes are not carried into hours, and 1e300 reads as 1000000000 seconds would:
        // 16666666 * 60 + 40.
        const char* text;
    } cases[] = {
        {75, "1:15"},
        {3600, "60:00"},
        {std::nullopt, "0:00"},
        {0, "0:00"},
        {59.9, "0:59"},
        {-5, "0:00"},
        {std::nan(""), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
        {1e300, "16666666:40"},
    };
    // A failure prints the input, with -1 for no length.
    for (const auto& c : cases)
        EXPECT_EQ(minutesText(c.seconds), QString::fromLatin1(c.text)) << (c.seconds ? *c.seconds : -1.0);
}
