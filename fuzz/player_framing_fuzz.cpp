// The player's message framer, fed the input in pieces of fuzzed sizes, must
// cut exactly the messages that a plain split of the whole input gives.
#include <string>
#include <vector>

#include "driver/message_framer.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/input_pieces.h"

namespace {

bool is_terminator(char c) { return c == '\0' || c == '\r' || c == '\n'; }

// Split at every terminator; empty and overlong messages are dropped, and the
// unterminated rest counts as a message of its own.
std::vector<std::string> reference_split(const std::string& bytes) {
  std::vector<std::string> messages;
  std::string current;
  auto end = [&] {
    if (!current.empty() && current.size() <= MessageFramer::kMaxMessageBytes) messages.push_back(current);
    current.clear();
  };
  for (char c : bytes) {
    if (is_terminator(c)) {
      end();
    } else {
      current += c;
    }
  }
  end();
  return messages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const InputPieces input = cut_into_pieces(data, size, 5000);
  MessageFramer framer;
  std::vector<std::string> messages;
  for (const std::string& piece : input.pieces) framer.feed(piece.data(), piece.size(), &messages);
  framer.finish(&messages);

  FUZZ_CHECK(!framer.has_partial(), "bytes held after finish()");
  const std::vector<std::string> expected = reference_split(input.bytes);
  FUZZ_CHECK(messages == expected, "%zu messages, the plain split gives %zu", messages.size(),
             expected.size());
  return 0;
}
