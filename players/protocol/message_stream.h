#pragma once

#include <string>
#include <vector>

namespace baseline {

// Cuts the byte stream from the server into messages. A message ends at NUL,
// CR or LF; several messages may arrive in one read and one message may be
// split over several reads, so bytes are kept until their terminator comes.
class MessageStream {
 public:
  void feed(const char* data, size_t size);
  // Takes the next complete, non-empty message; false when there is none yet.
  bool next(std::string* message);

 private:
  std::string pending_;
};

// The space-separated tokens of a message (runs of spaces count as one).
std::vector<std::string> split_tokens(const std::string& message);

}  // namespace baseline
