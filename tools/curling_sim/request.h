#pragma once

#include <string>

#include "sim/simulator.h"

namespace sim {

// Answers one line of curling-sim's input with one line of JSON (no line end):
// the simulated shot, or only the score when the line has no "shot", or
// {"error": "..."} when the line is malformed.
std::string answer_line(const std::string& line, Simulator& simulator);

// The {"error": "..."} answer to a line longer than curling-sim reads.
std::string too_long_line_answer();

}  // namespace sim
