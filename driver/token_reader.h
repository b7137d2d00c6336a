#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Token n of a protocol message: token 0 is the command word, token n the
// n-th run of non-space characters after it. Only the space separates; a tab
// belongs to the token it stands in. Absent when the text ends before token n
// starts; present and empty when the text ends right after a run of spaces.
std::optional<std::string_view> token_at(std::string_view text, int32_t n);

// Whole-word comparison that ignores the case of ASCII letters.
bool same_command(std::string_view word, std::string_view command);

// Decimal integer prefix of the token (leading white space and a sign
// allowed), 0 when there is none; saturates at the 32-bit limits.
int32_t to_int32(std::string_view token);

// Floating-point prefix of the token, 0 when there is none, rounded to the
// nearest float; values beyond the float range become infinities.
float to_float(std::string_view token);
