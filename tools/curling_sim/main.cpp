// curling-sim: simulates shots given as JSON lines on standard input and
// writes one JSON line per input line to standard output.
#include <iostream>
#include <string>

#include "tools/curling_sim/line_reader.h"
#include "tools/curling_sim/request.h"

int main() {
  std::ios::sync_with_stdio(false);
  sim::Simulator simulator;
  std::string line;
  for (;;) {
    const sim::LineStatus status = sim::read_bounded_line(std::cin, line, sim::kMaxLineBytes);
    if (status == sim::LineStatus::kEnd) break;
    if (status == sim::LineStatus::kTooLong) {
      std::cout << sim::too_long_line_answer() << '\n' << std::flush;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::cout << sim::answer_line(line, simulator) << '\n' << std::flush;
  }
  return 0;
}
