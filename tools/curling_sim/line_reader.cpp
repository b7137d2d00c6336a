/*
 * Reads one line byte by byte straight from the stream buffer, so the stream's own state flags are
 * not updated and callers must go by the returned status.
 */
#include "tools/curling_sim/line_reader.h"

#include <streambuf>

namespace sim {

LineStatus read_bounded_line(std::istream& in, std::string& line, size_t max_bytes) {
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  bool any = false;
  bool too_long = false;
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      // An unfinished last line still counts as a line; only an end with no bytes read gives kEnd.
      if (!any) return LineStatus::kEnd;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (too_long) continue;
    // Tested before storing: with max_bytes 4, "abcd" is kept and "abcde" is too long.
    if (line.size() == max_bytes) {
      too_long = true;
      std::string().swap(line);  // give the memory back now, not after the line
      continue;
    }
    line.push_back(static_cast<char>(c));
  }
  return too_long ? LineStatus::kTooLong : LineStatus::kLine;
}

}  // namespace sim
