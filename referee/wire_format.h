#pragma once

#include <optional>
#include <string>

#include "sim/simulator.h"

namespace referee {

// A float as a C++ stream prints it by default (six significant digits).
std::string stream_float(float value);

// "POSITION x0 y0 ... x15 y15".
std::string position_message(const sim::Position& position);

// The outcome of looking at the bytes a player has sent in reply to GO.
enum class ReplyStatus { kValid, kIncomplete, kInvalid };

struct ParsedReply {
  ReplyStatus status = ReplyStatus::kIncomplete;
  sim::Shot shot;
};

// A valid reply is "BESTSHOT vx vy spin": finite numbers, spin 0 or 1,
// separated by spaces and optionally ended by NUL, CR or LF; nothing else.
// A reply can arrive in pieces: text that may still grow into a valid reply
// is incomplete.
ParsedReply parse_bestshot(const std::string& received);

// Whether `received` holds a message whose first token is READYOK.
bool has_readyok(const std::string& received);

// The shortest decimal text that reads back as the same float, as a double
// (so that JSON shows 4.88 rather than 4.880000114440918).
double shortest_double(float value);

}  // namespace referee
