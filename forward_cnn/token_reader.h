#pragma once

#include <cstdio>
#include <string>
#include <string_view>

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

// Longest part of a token that a diagnostic line echoes.
constexpr size_t kMaxEchoedTokenChars = 64;

// `text` with every byte outside printable ASCII, and the backslash, written
// as \xHH, so that a diagnostic line never holds a byte that ends a
// protocol message (NUL, CR, LF) or that a terminal would act on.
std::string escape_bytes(std::string_view text);

// The first kMaxEchoedTokenChars bytes of `token`, escaped, followed by
// "..." when the token is longer.
std::string echo_token(std::string_view token);
