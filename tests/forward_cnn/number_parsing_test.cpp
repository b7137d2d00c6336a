/*
 * Checks the parsers that turn text into int32_t and float, both for the result and for the
 * caller's variable. That variable starts at 99, which no accepted text stands for, so a success
 * that wrote nothing and a refusal that wrote something both show up. Accepted floats are measured
 * against strtof.
 */
#include "forward_cnn/number_parsing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(ParseInt32, AcceptsSignedDecimalsInRange) {
  // The magnitude 2147483648 fits only with a minus sign, so building it as a positive int32_t and
  // negating afterwards would overflow.
  const std::pair<const char*, int32_t> cases[] = {{"0", 0},
                                                   {"17", 17},
                                                   {"+5", 5},
                                                   {"-5", -5},
                                                   {"007", 7},
                                                   {"2147483647", 2147483647},
                                                   {"-2147483648", INT32_MIN}};
  for (const auto& [text, expected] : cases) {
    int32_t value = 99;
    EXPECT_TRUE(parse_int32(text, &value)) << text;
    EXPECT_EQ(value, expected) << text;
  }
}

TEST(ParseInt32, RefusesEverythingElse) {
  // Both values just outside the range are here, and a twenty-digit one that would overflow 64
  // bits too.
  for (const char* text : {"", "+", "-", "1.0", "1e3", "12abc", "0x10", "2147483648", "-2147483649",
                           "99999999999999999999", "+-1", " 1", "\xef\xbc\x91"}) {
    int32_t value = 99;
    EXPECT_FALSE(parse_int32(text, &value)) << text;
    EXPECT_EQ(value, 99) << text;
  }
}

TEST(ParseFloat, RoundsLikeStrtof) {
  // -7.006e-46 lies just under half the smallest subnormal, about 1.4013e-45, so it rounds to
  // negative zero.
  for (const char* text : {"0", "-0", "1", "+2.5", "-0.1", ".5", "5.", "1e3", "1E-3", "3.4028234e38",
                           "0.333333343267", "1.17549435e-38", "1e-40", "-7.006e-46", "123456789"}) {
    float value = 99;
    ASSERT_TRUE(parse_float(text, &value)) << text;
    const float expected = std::strtof(text, nullptr);
    // Comparing bytes tells -0 from 0, which == would not.
    EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text << " gave " << value;
  }
}

TEST(ParseFloat, UnderflowBecomesSignedZero) {
  for (const char* text :
       {"1e-50", "-1e-50", "0.00000000000000000000000000000000000000000000000001", "1e-99999"}) {
    float value = 99;
    ASSERT_TRUE(parse_float(text, &value)) << text;
    EXPECT_EQ(value, 0.0f) << text;
    EXPECT_EQ(std::signbit(value), text[0] == '-') << text;
  }
}

TEST(ParseFloat, RefusesNonNumbersAndOverflow) {
  // strtof would take nan, inf and 0x1p3; this parser must not. 1e39 is above the largest float,
  // about 3.4e38, and is refused instead of becoming infinity.
  for (const char* text :
       {"", ".", "-", "e5", "1e", "1e+", "nan", "inf", "-inf", "0x1p3", "1.2.3", "1,5", "12abc", "1e39",
        "-3.5e38", "100000000000000000000000000000000000000000", "1e99999", "--1"}) {
    float value = 99;
    EXPECT_FALSE(parse_float(text, &value)) << text;
    EXPECT_EQ(value, 99.0f) << text;
  }
}

}  // namespace
