#pragma once

#include <string>
#include <vector>

namespace baseline {

// Cuts the byte stream from the server into messages. A message ends at NUL,
// CR or LF; several messages may arrive in one read and one message may be
// split over several reads, so bytes are kept until their terminator comes.
// A message longer than kMaxMessage is dropped whole, so that a stream
// without terminators cannot use up the memory.
class MessageStream {
 public:
  static constexpr size_t kMaxMessage = 65536;

  void feed(const char* data, size_t size);
  // Takes the next complete, non-empty message; false when there is none yet.
  bool next(std::string* message);

 private:
  std::string pending_;
  size_t open_ = 0;        // bytes at the end of pending_ after the last terminator
  bool dropping_ = false;  // inside an overlong message, until its terminator
};

// The space-separated tokens of a message (runs of spaces count as one).
std::vector<std::string> split_tokens(const std::string& message);

}  // namespace baseline
