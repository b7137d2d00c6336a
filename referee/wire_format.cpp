#include "referee/wire_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "players/protocol/message_stream.h"

namespace referee {

namespace {

bool is_terminator(char c) { return c == '\0' || c == '\r' || c == '\n'; }

bool parse_velocity(const std::string& token, float* value) {
  char* end = nullptr;
  double v = std::strtod(token.c_str(), &end);
  if (end == token.c_str() || *end != '\0') return false;
  float f = static_cast<float>(v);
  if (!std::isfinite(f)) return false;
  *value = f;
  return true;
}

// Whether an unterminated reply of fewer than four tokens can still become
// a valid one: the word (or a prefix of it), then numbers, the last of
// which may be cut short.
bool could_grow(const std::string& text, const std::vector<std::string>& tokens) {
  static const std::string kWord = "BESTSHOT";
  if (tokens.empty()) return true;
  bool last_cut = text.back() != ' ';
  for (size_t i = 0; i < tokens.size(); ++i) {
    bool partial = last_cut && i + 1 == tokens.size();
    const std::string& t = tokens[i];
    if (i == 0) {
      if (partial ? kWord.compare(0, t.size(), t) != 0 : t != kWord) return false;
      continue;
    }
    float ignored;
    if (partial ? t.find_first_not_of("0123456789+-.eE") != std::string::npos
                : !parse_velocity(t, &ignored)) {
      return false;
    }
  }
  return true;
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

ParsedReply parse_bestshot(const std::string& received) {
  ParsedReply result;
  size_t end = 0;
  while (end < received.size() && !is_terminator(received[end])) ++end;
  bool terminated = end < received.size();
  std::string text = received.substr(0, end);
  std::vector<std::string> tokens = baseline::split_tokens(text);

  static const std::string kWord = "BESTSHOT";
  bool word_ok = !tokens.empty() && tokens[0] == kWord;
  if (!terminated && tokens.size() < 4) {
    result.status = could_grow(text, tokens) ? ReplyStatus::kIncomplete : ReplyStatus::kInvalid;
    return result;
  }
  result.status = ReplyStatus::kInvalid;
  if (!word_ok || tokens.size() != 4) return result;
  if (!parse_velocity(tokens[1], &result.shot.vx) || !parse_velocity(tokens[2], &result.shot.vy))
    return result;
  if (tokens[3] != "0" && tokens[3] != "1") return result;
  result.shot.spin = tokens[3] == "1" ? 1 : 0;
  result.status = ReplyStatus::kValid;
  return result;
}

bool has_readyok(const std::string& received) {
  size_t start = 0;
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
  std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, value);
  *r.ptr = '\0';
  return std::strtod(text, nullptr);
}

}  // namespace referee
