#pragma once

#include <string>

#include "sim/simulator.h"

namespace sim {

// Answers one line of curling-sim's input with one line of JSON (no line end):
// the simulated shot, or only the score when the line has no "shot", or
// {"error": "..."} when the line is malformed.
std::string answer_line(const std::string& line, Simulator& simulator);

}  // namespace sim
