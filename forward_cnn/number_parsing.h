#pragma once

#include <cstdint>
#include <string_view>

// Strict readers for the numbers of a network description: the whole token
// must be the number, or the reader returns false.

// Decimal integer with an optional sign that fits 32 bits.
bool parse_int32(std::string_view token, int32_t* value);

// Decimal floating-point number: optional sign, digits with an optional
// fractional part (or a fractional part alone), optional exponent. Rounded
// to nearest like strtof; a value beyond the float range is refused, one
// too small for it becomes a zero of the same sign.
bool parse_float(std::string_view token, float* value);
