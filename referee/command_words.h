#pragma once

#include <optional>
#include <string>
#include <vector>

namespace referee {

// Splits a command line into words the way a POSIX shell does, without
// running one: blanks separate words; single quotes keep everything literally;
// inside double quotes a backslash escapes only \ " $ ` and newline; outside
// quotes a backslash escapes the next character. There are no expansions,
// redirections or pipes: every other character is part of a word. Returns
// nothing (and sets `error`) for an unterminated quote, a trailing backslash
// or a line without words.
std::optional<std::vector<std::string>> split_command(const std::string& line, std::string* error);

}  // namespace referee
