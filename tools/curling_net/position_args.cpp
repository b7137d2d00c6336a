/*
 * Turns command-line text into checked numbers for the commands that take a position.
 * parse_position_args walks the options and hands their values to parse_stones, parse_shot or
 * parse_int, which refuse bad values instead of clamping them. A failure returns false at once, so
 * the output may then be partly filled and must not be used.
 */
#include "tools/curling_net/position_args.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Reads one finite float from the start of `text`; `end` receives where it
// stopped. Rejects empty text, overflow and non-finite values.
bool read_float(const char* text, float* value, const char** end) {
  char* stop = nullptr;
  // strtof sets errno on overflow but does not clear it, so an old ERANGE would otherwise reject a
  // good number.
  errno = 0;
  const float parsed = std::strtof(text, &stop);
  // stop == text means that no number was found; isfinite refuses "inf" and "nan", which strtof
  // accepts.
  if (stop == text || errno == ERANGE || !std::isfinite(parsed)) return false;
  *value = parsed;
  *end = stop;
  return true;
}

bool parse_float(const char* text, float* value) {
  const char* end = nullptr;
  // The whole text must be the number: "0.5x" stops at 'x' and fails.
  return read_float(text, value, &end) && *end == '\0';
}

bool parse_shot(char** values, PositionArgs* out, std::string* error) {
  long spin = 0;
  if (!parse_float(values[0], &out->u) || !parse_float(values[1], &out->v) || out->u < 0.0f ||
      out->u > 1.0f || out->v < 0.0f || out->v > 1.0f) {
    *error = "--shot U V SPIN needs U and V between 0 and 1";
    return false;
  }
  if (!parse_int(values[2], 0, 1, &spin)) {
    *error = "--shot U V SPIN needs SPIN 0 or 1";
    return false;
  }
  out->spin = static_cast<int>(spin);
  return true;
}

}  // namespace

bool parse_int(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  // Refuses empty text, trailing characters such as "12a", overflow and values outside the
  // inclusive range; *value then stays unchanged.
  if (end == text || *end != '\0' || errno == ERANGE || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

bool parse_stones(const char* text, float stones[kNumStones][2], std::string* error) {
  const char* p = text;
  for (int32_t n = 0; n < 2 * kNumStones; ++n) {
    float value = 0.0f;
    const char* end = nullptr;
    if (!read_float(p, &value, &end)) {
      *error = "--stones needs 32 finite numbers (x0 y0 ... x15 y15); number " + std::to_string(n + 1) +
               " is missing or not a number";
      return false;
    }
    // Even n is an x and odd n a y: n = 5 goes to stones[2][1], which is y2.
    stones[n / 2][n % 2] = value;
    // The next strtof skips leading white space itself, so separators need no handling between
    // numbers.
    p = end;
  }
  while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
  if (*p != '\0') {
    *error = "--stones needs exactly 32 numbers; extra text: '" + std::string(p) + "'";
    return false;
  }
  return true;
}

bool parse_position_args(int argc, char** argv, bool with_shot_num, PositionArgs* out, std::string* error) {
  bool have_stones = false;
  bool have_shot = false;
  bool have_shot_num = false;
  for (int i = 0; i < argc; ++i) {
    const char* option = argv[i];
    // Arguments remaining after this option. An option with too few of them falls through to the
    // final error branch.
    const int left = argc - i - 1;
    if (std::strcmp(option, "--stones") == 0 && left >= 1) {
      if (!parse_stones(argv[i + 1], out->stones, error)) return false;
      have_stones = true;
      // Skips the value just read, so that it is not taken for an option; a repeated option
      // replaces the earlier value.
      i += 1;
    } else if (std::strcmp(option, "--shot") == 0 && left >= 3) {
      if (!parse_shot(argv + i + 1, out, error)) return false;
      have_shot = true;
      i += 3;
    } else if (with_shot_num && std::strcmp(option, "--shot-num") == 0 && left >= 1) {
      long n = 0;
      if (!parse_int(argv[i + 1], 0, 15, &n)) {
        *error = "--shot-num needs a shot number from 0 to 15";
        return false;
      }
      out->shot_num = static_cast<int32_t>(n);
      have_shot_num = true;
      i += 1;
    } else {
      *error = std::string("unexpected or incomplete argument '") + option + "'";
      return false;
    }
  }
  // These tests are not chained, so when several options are missing the last message set is the
  // one reported.
  if (!have_stones) *error = "--stones \"x0 y0 ... x15 y15\" is required";
  if (!have_shot) *error = "--shot U V SPIN is required";
  if (with_shot_num && !have_shot_num) *error = "--shot-num N is required";
  return have_stones && have_shot && (have_shot_num || !with_shot_num);
}
