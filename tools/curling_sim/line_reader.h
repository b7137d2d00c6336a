#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace sim {

// Longest request line curling-sim reads; a request is a few hundred bytes.
constexpr size_t kMaxLineBytes = size_t{1} << 20;

enum class LineStatus { kLine, kTooLong, kEnd };

// Reads the next line of `in` without its LF into `line`. A line of more
// than `max_bytes` bytes is skipped to its LF without being kept (kTooLong,
// `line` empty), so that input without line ends cannot use up the memory.
// The last line may lack its LF; kEnd once nothing is left.
LineStatus read_bounded_line(std::istream& in, std::string& line, size_t max_bytes);

}  // namespace sim
