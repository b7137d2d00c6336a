/*
 * Collects bytes until a terminator ends the message; with CR LF the LF finds nothing pending and
 * adds no message.
 */
#include "driver/message_framer.h"

namespace {

bool is_terminator(char c) { return c == '\0' || c == '\r' || c == '\n'; }

}  // namespace

void MessageFramer::feed(const char* bytes, size_t count, std::vector<std::string>* messages) {
  for (size_t i = 0; i < count; ++i) {
    const char c = bytes[i];
    if (is_terminator(c)) {
      end_message(messages);
    } else if (oversized_) {
      // Skip the rest of a message that is already too long.
    } else if (pending_.size() == kMaxMessageBytes) {
      // A message of exactly 4096 bytes still passes; byte 4097 discards what was held, and the
      // flag lasts until the message ends.
      oversized_ = true;
      pending_.clear();
    } else {
      pending_.push_back(c);
    }
  }
}

void MessageFramer::finish(std::vector<std::string>* messages) { end_message(messages); }

void MessageFramer::end_message(std::vector<std::string>* messages) {
  if (!oversized_ && !pending_.empty()) messages->push_back(pending_);
  pending_.clear();
  oversized_ = false;
}
