/*
 * Checks the JSON reader and both writers by comparing exact text, since the written form itself,
 * with its key order, escapes and number format, has to stay the same.
 */
#include "util/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorn;

TEST(Json, NumbersAreWrittenAsJavaScriptWritesThem) {
    // Exponents begin at 1e21 and below 1e-6, so 1e20 and 0.000001 are written out. Digits are the
    // fewest that read back to the same double. Minus zero loses its sign, and NaN and infinity
    // become null because JSON has no form for them.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},           {-0.0, "0"},          {1.0, "1"},
        {0.5, "0.5"},         {-2.25, "-2.25"},     {0.1 + 0.2, "0.30000000000000004"},
        {123456789.0, "123456789"},                 {1e21, "1e+21"},
        {1e20, "100000000000000000000"},            {1.5e-7, "1.5e-7"},
        {0.000001, "0.000001"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},   {std::nan(""), "null"}, {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatJsonNumber(value), text) << value;
}

TEST(Json, PrettyPrintsWithTwoSpacesAndNoTrailingNewline) {
    // The keys are not in alphabetical order, so sorting them would show.
    const auto v = parseJson(std::string_view(R"({"b":[1,2.5,{}],"a":{"x":[]},"s":"q\"\\\n\u0001é"})"));
    ASSERT_TRUE(v);
    EXPECT_EQ(prettyJson(*v), "{\n"
                              "  \"b\": [\n"
                              "    1,\n"
                              "    2.5,\n"
                              "    {}\n"
                              "  ],\n"
                              "  \"a\": {\n"
                              "    \"x\": []\n"
                              "  },\n"
                              "  \"s\": \"q\\\"\\\\\\n\\u0001é\"\n"
                              "}");
    // The compact form gives back the input exactly.
    EXPECT_EQ(compactJson(*v), R"({"b":[1,2.5,{}],"a":{"x":[]},"s":"q\"\\\n\u0001é"})");
}

TEST(Json, ReadingSkipsAByteOrderMarkAndRefusesJunk) {
    EXPECT_TRUE(parseJson(std::string_view("\xEF\xBB\xBF{\"a\":1}")));
    std::string why;
    // The last entry is a byte order mark cut short after two bytes.
    for (const char* junk : {"", "{", "{\"a\":}", "nul", "[1,]", "\xEF\xBB"}) {
        EXPECT_FALSE(parseJson(std::string_view(junk), &why)) << junk;
        EXPECT_FALSE(why.empty());
    }
    // Nesting far deeper than any file of ours is refused, not a crash.
    EXPECT_FALSE(parseJson(std::string(100000, '[')));
}
