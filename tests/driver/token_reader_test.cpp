/*
 * Checks how a line of text is split into tokens and how single tokens are compared and turned
 * into numbers. The token cases keep an absent token (nullptr) apart from one that is present but
 * empty. The comparison and number tables feed words in directly, without going through token_at.
 * Malformed or oversized numbers are expected to yield a value, not an error.
 */
#include "driver/token_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct TokenCase {
  const char* text;
  int32_t n;
  const char* expected;  // nullptr: absent
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TokenCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const TokenCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.text) << " token " << c.n;
}

class TokenAtTest : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenAtTest, FindsTokenOrReportsAbsent) {
  const TokenCase& c = GetParam();
  const std::optional<std::string_view> token = token_at(c.text, c.n);
  if (c.expected == nullptr) {
    // The message is evaluated only when the expectation fails, which means the token has a value,
    // so the dereference is valid here.
    EXPECT_FALSE(token.has_value()) << "got '" << *token << "'";
  } else {
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(*token, c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenAtTest,
    testing::Values(TokenCase{"  go 120000 90000", 0, "go"}, TokenCase{"  go 120000 90000", 1, "120000"},
                    TokenCase{"  go 120000 90000", 2, "90000"}, TokenCase{"  go 120000 90000", 3, nullptr},
                    TokenCase{"SETSTATE   4  1", 2, "1"},
                    // A tab is no separator: it stays inside the token.
                    TokenCase{"GO\t1000", 0, "GO\t1000"}, TokenCase{"GO\t1000", 1, nullptr},
                    // Text ending in spaces: the next token is present and empty.
                    TokenCase{"SETSTATE 4 1 10 ", 4, ""}, TokenCase{"SETSTATE 4 1 10 ", 5, nullptr},
                    TokenCase{"SETSTATE 4 1 10", 4, nullptr}, TokenCase{"", 0, ""}, TokenCase{"", 1, nullptr},
                    TokenCase{"   ", 0, ""}, TokenCase{"   ", 1, nullptr}));

TEST(SameCommandTest, ComparesWholeWordIgnoringAsciiCase) {
  struct Case {
    const char* word;
    const char* command;
    bool same;
  };
  // The last word ends in byte 0xCF, which is 'O' (0x4F) with the top bit set. A comparison that
  // folds case by masking bits, such as with 0x5F, would wrongly accept it.
  const Case cases[] = {
      {"GO", "GO", true},    {"go", "GO", true}, {"Go", "GO", true},           {"GOX", "GO", false},
      {"G", "GO", false},    {"", "GO", false},  {"isReady", "ISREADY", true}, {"NEWGAMES", "NEWGAME", false},
      {"G\xCF", "GO", false}};
  for (const Case& c : cases) EXPECT_EQ(same_command(c.word, c.command), c.same) << c.word;
}

TEST(ToInt32Test, ConvertsNumericPrefixAndSaturates) {
  struct Case {
    const char* token;
    int32_t value;
  };
  // The limits are tested on both sides: 2147483647 is converted exactly, while one more saturates
  // to the same value instead of wrapping to a negative number.
  const Case cases[] = {{"246000", 246000},
                        {"-17", -17},
                        {"+5", 5},
                        {"12abc", 12},
                        {"abc", 0},
                        {"", 0},
                        {"\t7", 7},
                        {"1.9", 1},
                        {"2147483647", 2147483647},
                        {"2147483648", std::numeric_limits<int32_t>::max()},
                        {"99999999999999999999999", std::numeric_limits<int32_t>::max()},
                        {"-2147483648", std::numeric_limits<int32_t>::min()},
                        {"-2147483649", std::numeric_limits<int32_t>::min()},
                        {"-99999999999999999999999", std::numeric_limits<int32_t>::min()}};
  for (const Case& c : cases) EXPECT_EQ(to_int32(c.token), c.value) << c.token;
}

TEST(ToFloatTest, ConvertsNumericPrefixToNearestFloat) {
  struct Case {
    const char* token;
    float value;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // 1e39 and -1e300 fit a double but not a float, so narrowing them has to end in a signed
  // infinity.
  const Case cases[] = {{"2.375", 2.375f},
                        {"4.88", 4.88f},
                        {"1.23457e-05", 1.23457e-05f},
                        {"-0.5x", -0.5f},
                        {"x1", 0.0f},
                        {"", 0.0f},
                        {"0", 0.0f},
                        {"1e39", inf},
                        {"-1e300", -inf},
                        {"3.4028235e38", 3.4028235e38f}};
  for (const Case& c : cases) EXPECT_EQ(to_float(c.token), c.value) << c.token;
  // The double is rounded once to float, not truncated.
  EXPECT_EQ(to_float("0.1"), 0.1f);
}

}  // namespace
