/*
 * Writes the text sent to a player and judges the text that comes back. The functions keep no
 * state: the caller gathers the received bytes and passes the whole buffer each time.
 * reply_progress tells whether to go on reading, and parse_reply then judges what stands before
 * the first terminator. has_readyok looks through all the messages in the buffer instead of just
 * the first.
 */
#include "referee/wire_format.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "players/protocol/message_stream.h"

namespace referee {

namespace {

bool is_terminator(char c) { return c == '\0' || c == '\r' || c == '\n'; }

// A decimal number as the reply grammar has it, with nothing around it.
bool is_decimal(const std::string& t) {
  // One index moves over sign, digits, point and exponent, and the text passes only if it ends up
  // at the end. "5." and ".5" pass; ".", "3e" and "0x1" do not.
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == t.size();
}

bool parse_velocity(const std::string& token, float* value) {
  if (!is_decimal(token)) return false;
  float f = static_cast<float>(std::strtod(token.c_str(), nullptr));
  // The grammar sets no limit on size: strtod turns "1e400" into infinity, which is refused here.
  // On failure *value stays as it was.
  if (!std::isfinite(f)) return false;
  *value = f;
  return true;
}

size_t first_terminator(const std::string& received) {
  size_t end = 0;
  while (end < received.size() && !is_terminator(received[end])) ++end;
  return end;
}

}  // namespace

std::string stream_float(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

std::string position_message(const sim::Position& position) {
  std::ostringstream out;
  out << "POSITION";
  for (const sim::Stone& s : position) out << ' ' << s.x << ' ' << s.y;
  return out.str();
}

ReplyProgress reply_progress(const std::string& received) {
  size_t end = first_terminator(received);
  // The terminator counts, but bytes after it do not. 1024 bytes without a terminator are still
  // open; a terminator as byte 1025 makes the reply too long.
  size_t length = end < received.size() ? end + 1 : received.size();
  if (length > kMaxReply) return ReplyProgress::kTooLong;
  return end < received.size() ? ReplyProgress::kTerminated : ReplyProgress::kOpen;
}

ParsedReply parse_reply(const std::string& received) {
  ParsedReply result;
  // The status starts as kInvalid, so each early return below refuses the reply. A refused reply
  // may already have vx filled in, so the shot means something only with kBestShot.
  std::vector<std::string> tokens = baseline::split_tokens(received.substr(0, first_terminator(received)));
  if (tokens.size() == 1 && tokens[0] == "CONCEDE") {
    result.status = ReplyStatus::kConcede;
    return result;
  }
  if (tokens.size() != 4 || tokens[0] != "BESTSHOT") return result;
  if (!parse_velocity(tokens[1], &result.shot.vx) || !parse_velocity(tokens[2], &result.shot.vy))
    return result;
  if (tokens[3] != "0" && tokens[3] != "1") return result;
  result.shot.spin = tokens[3] == "1" ? 1 : 0;
  result.status = ReplyStatus::kBestShot;
  return result;
}

bool has_readyok(const std::string& received) {
  size_t start = 0;
  // Unlike parse_reply, this goes through every message, and an unterminated last one counts too.
  // In "x\r\nREADYOK" the messages are "x", an empty one between CR and LF, and "READYOK". Since
  // start can equal the size, a buffer ending in a terminator yields one last empty message.
  while (start <= received.size()) {
    size_t end = start;
    while (end < received.size() && !is_terminator(received[end])) ++end;
    std::vector<std::string> tokens = baseline::split_tokens(received.substr(start, end - start));
    if (!tokens.empty() && tokens[0] == "READYOK") return true;
    start = end + 1;
  }
  return false;
}

double shortest_double(float value) {
  char text[64];
  // to_chars writes no NUL, so one byte is held back for the one strtod needs.
  std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, value);
  *r.ptr = '\0';
  return std::strtod(text, nullptr);
}

}  // namespace referee
