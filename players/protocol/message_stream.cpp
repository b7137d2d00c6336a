/*
 * Turns raw bytes into messages and messages into words. feed() appends to one buffer and next()
 * takes finished messages off its front, so the caller repeats next() until it returns false. An
 * unfinished tail stays in the buffer, which keeps the length that feed() counts for it correct.
 */
#include "players/protocol/message_stream.h"

namespace baseline {

namespace {
bool is_terminator(char c) { return c == '\0' || c == '\r' || c == '\n'; }
}  // namespace

void MessageStream::feed(const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const bool ends = is_terminator(data[i]);
    if (dropping_) {
      dropping_ = !ends;
      continue;
    }
    pending_ += data[i];
    open_ = ends ? 0 : open_ + 1;
    // Byte 65537 of a message cuts only that message off the tail; finished ones before it stay
    // for next().
    if (open_ > kMaxMessage) {
      pending_.resize(pending_.size() - open_);
      open_ = 0;
      dropping_ = true;
    }
  }
}

bool MessageStream::next(std::string* message) {
  size_t start = 0;
  while (true) {
    while (start < pending_.size() && is_terminator(pending_[start])) ++start;
    size_t end = start;
    while (end < pending_.size() && !is_terminator(pending_[end])) ++end;
    if (end == pending_.size()) {
      pending_.erase(0, start);
      return false;
    }
    std::string text = pending_.substr(start, end - start);
    start = end + 1;
    // A message of nothing but spaces is skipped like an empty one.
    if (text.find_first_not_of(' ') == std::string::npos) continue;
    pending_.erase(0, start);
    *message = std::move(text);
    return true;
  }
}

std::vector<std::string> split_tokens(const std::string& message) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < message.size()) {
    while (i < message.size() && message[i] == ' ') ++i;
    size_t j = i;
    while (j < message.size() && message[j] != ' ') ++j;
    if (j > i) tokens.push_back(message.substr(i, j - i));
    i = j;
  }
  return tokens;
}

}  // namespace baseline
