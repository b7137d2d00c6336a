#pragma once

#include <optional>
#include <string>

#include "sim/simulator.h"

namespace referee {

// A float as a C++ stream prints it by default (six significant digits).
std::string stream_float(float value);

// "POSITION x0 y0 ... x15 y15".
std::string position_message(const sim::Position& position);

// How far the bytes a player sent after GO have come: a reply is complete
// at its first terminator (NUL, CR or LF), or once the player has been quiet
// for a moment (the caller's call). A reply longer than kMaxReply bytes,
// terminator included, is a fault whether or not it would be valid.
constexpr size_t kMaxReply = 1024;
enum class ReplyProgress { kOpen, kTerminated, kTooLong };
ReplyProgress reply_progress(const std::string& received);

// A complete reply, judged the same however it arrived.
enum class ReplyStatus { kBestShot, kConcede, kInvalid };

struct ParsedReply {
  ReplyStatus status = ReplyStatus::kInvalid;
  sim::Shot shot;
};

// Judges the reply in `received` (up to its first terminator, if any): a
// shot is "BESTSHOT vx vy spin" with tokens separated by spaces, vx and vy
// decimal numbers (an optional sign, digits with an optional point, an
// optional exponent: "-30", "0.5", ".5", "3e-1"; no hexadecimal, inf or nan)
// that are finite as floats, spin 0 or 1. "CONCEDE" gives up the game.
ParsedReply parse_reply(const std::string& received);

// Whether `received` holds a message whose first token is READYOK.
bool has_readyok(const std::string& received);

// The shortest decimal text that reads back as the same float, as a double
// (so that JSON shows 4.88 rather than 4.880000114440918).
double shortest_double(float value);

}  // namespace referee
