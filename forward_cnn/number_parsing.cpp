#include "forward_cnn/number_parsing.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool parse_int32(std::string_view token, int32_t* value) {
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  if (i == token.size()) return false;
  int64_t magnitude = 0;
  for (; i < token.size(); ++i) {
    if (!is_digit(token[i])) return false;
    magnitude = magnitude * 10 + (token[i] - '0');
    if (magnitude > int64_t{INT32_MAX} + 1) return false;
  }
  const int64_t result = negative ? -magnitude : magnitude;
  if (result > INT32_MAX) return false;
  *value = static_cast<int32_t>(result);
  return true;
}

bool parse_float(std::string_view token, float* value) {
  // Check the grammar first: std::from_chars would also take "inf", "nan"
  // and hexadecimal digits. On the way, find the decimal exponent of the
  // leading nonzero digit, which tells an overflow from an underflow.
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  const size_t number_start = i;
  int64_t leading_exponent = 0;  // the leading digit stands for 10^leading_exponent
  bool nonzero_seen = false;
  size_t mantissa_digits = 0;
  for (; i < token.size() && is_digit(token[i]); ++i, ++mantissa_digits) {
    if (nonzero_seen) ++leading_exponent;
    if (token[i] != '0') nonzero_seen = true;
  }
  if (i < token.size() && token[i] == '.') {
    for (++i; i < token.size() && is_digit(token[i]); ++i, ++mantissa_digits) {
      if (!nonzero_seen) --leading_exponent;
      if (token[i] != '0') nonzero_seen = true;
    }
  }
  if (mantissa_digits == 0) return false;
  int64_t exponent = 0;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) exponent_negative = token[i++] == '-';
    const size_t digits_start = i;
    for (; i < token.size() && is_digit(token[i]); ++i) {
      exponent = std::min<int64_t>(exponent * 10 + (token[i] - '0'), int64_t{1} << 40);
    }
    if (i == digits_start) return false;
    if (exponent_negative) exponent = -exponent;
  }
  if (i != token.size()) return false;

  // from_chars takes no leading '+'; start after the sign and apply it here.
  const char* first = token.data() + number_start;
  const char* last = token.data() + token.size();
  float magnitude = 0.0f;
  const auto [end, error] = std::from_chars(first, last, magnitude);
  if (end != last) return false;
  if (error == std::errc::result_out_of_range) {
    // Too large is refused; too small becomes zero, as strtof gives it.
    if (leading_exponent + exponent >= 0) return false;
    magnitude = 0.0f;
  } else if (error != std::errc()) {
    return false;
  }
  *value = negative ? -magnitude : magnitude;
  return true;
}
