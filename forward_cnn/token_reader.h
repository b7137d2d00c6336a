#pragma once

#include <cstdio>
#include <string>

// Reads a text file one white-space separated token at a time, through a
// fixed buffer, so that large weight files load quickly.
class TokenReader {
 public:
  enum class Status { kToken, kEnd, kTooLong, kReadFailure };

  // Does not take ownership of `file`.
  explicit TokenReader(std::FILE* file);
  TokenReader(const TokenReader&) = delete;
  TokenReader& operator=(const TokenReader&) = delete;

  // Stores the next token in `token` and returns kToken, or reports why
  // there is none: end of file, a token longer than `max_chars`, or a read
  // failure.
  Status next(std::string& token, size_t max_chars);

 private:
  // Refills the buffer; false at the end of the file or on failure.
  bool refill();

  std::FILE* file_;
  size_t begin_ = 0;
  size_t end_ = 0;
  char buffer_[1 << 16];
};
