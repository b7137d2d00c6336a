#include "driver/token_reader.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

std::optional<std::string_view> token_at(std::string_view text, int32_t n) {
  size_t pos = 0;
  auto skip_spaces = [&] {
    while (pos < text.size() && text[pos] == ' ') ++pos;
  };
  skip_spaces();
  for (int32_t i = 0; i < n; ++i) {
    while (pos < text.size() && text[pos] != ' ') ++pos;
    if (pos == text.size()) return std::nullopt;
    skip_spaces();
  }
  size_t end = pos;
  while (end < text.size() && text[end] != ' ') ++end;
  return text.substr(pos, end - pos);
}

namespace {

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool same_command(std::string_view word, std::string_view command) {
  if (word.size() != command.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (ascii_upper(word[i]) != ascii_upper(command[i])) return false;
  }
  return true;
}

int32_t to_int32(std::string_view token) {
  // strtoll needs a terminated copy; it saturates at the 64-bit limits, which
  // lie beyond the 32-bit ones.
  const std::string copy(token);
  const long long value = std::strtoll(copy.c_str(), nullptr, 10);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

float to_float(std::string_view token) {
  const std::string copy(token);
  const double value = std::strtod(copy.c_str(), nullptr);
  // Converting a finite double beyond the float range is undefined; round it
  // the way the hardware would: from FLT_MAX plus half an ulp on, infinity.
  const double overflow_edge = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  if (std::isfinite(value) && std::fabs(value) >= overflow_edge) {
    const float infinity = std::numeric_limits<float>::infinity();
    return value > 0 ? infinity : -infinity;
  }
  return static_cast<float>(value);
}
