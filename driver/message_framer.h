#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Cuts the byte stream from the server into messages. A message ends at NUL,
// CR or LF; empty messages are skipped, and a message longer than
// kMaxMessageBytes is dropped whole. Bytes after the last terminator are kept
// until more bytes or finish() end them.
class MessageFramer {
 public:
  static constexpr size_t kMaxMessageBytes = 4096;

  // Appends the complete messages found in the bytes to `messages`, in order.
  void feed(const char* bytes, size_t count, std::vector<std::string>* messages);
  // Ends the message in progress as if a terminator had arrived.
  void finish(std::vector<std::string>* messages);
  // True while bytes of an unterminated message are held (or being dropped).
  bool has_partial() const { return !pending_.empty() || oversized_; }

 private:
  void end_message(std::vector<std::string>* messages);

  std::string pending_;
  bool oversized_ = false;
};
