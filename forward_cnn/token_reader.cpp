/*
 * Cuts a file into tokens through a buffer whose unread bytes lie between begin_ and end_; `next`
 * refills it when that range runs empty. The two functions at the end make file text printable for
 * diagnostic lines.
 */
#include "forward_cnn/token_reader.h"

namespace {

// The white space of the "C" locale: space, \t, \n, \v, \f, \r.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

TokenReader::TokenReader(std::FILE* file) : file_(file) {}

bool TokenReader::refill() {
  begin_ = 0;
  // Zero bytes can mean end or failure; `next` tells them apart with ferror.
  end_ = std::fread(buffer_, 1, sizeof buffer_, file_);
  return end_ > 0;
}

TokenReader::Status TokenReader::next(std::string& token, size_t max_chars) {
  token.clear();
  // Skip white space.
  for (;;) {
    while (begin_ < end_ && is_space(buffer_[begin_])) ++begin_;
    if (begin_ < end_) break;
    if (!refill()) return std::ferror(file_) ? Status::kReadFailure : Status::kEnd;
  }
  // Collect the token, which may span buffer refills.
  for (;;) {
    size_t stop = begin_;
    while (stop < end_ && !is_space(buffer_[stop])) ++stop;
    // Tested before appending, so `token` never grows past max_chars.
    if (token.size() + (stop - begin_) > max_chars) return Status::kTooLong;
    token.append(buffer_ + begin_, stop - begin_);
    begin_ = stop;
    if (begin_ < end_) return Status::kToken;
    // A token that touches the end of the file is still returned; the call after it reports kEnd.
    if (!refill()) return std::ferror(file_) ? Status::kReadFailure : Status::kToken;
  }
}

std::string escape_bytes(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      escaped += c;
    } else {
      escaped += "\\x";
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0xf];
    }
  }
  return escaped;
}

std::string echo_token(std::string_view token) {
  if (token.size() <= kMaxEchoedTokenChars) return escape_bytes(token);
  // Cut before escaping, so 64 bytes can become up to 256 characters plus the dots.
  return escape_bytes(token.substr(0, kMaxEchoedTokenChars)) + "...";
}
