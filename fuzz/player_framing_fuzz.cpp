// The player's message framer, fed the input in pieces of fuzzed sizes, must
// cut exactly the messages that a plain split of the whole input gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "driver/message_framer.h"
#include "fuzz/fuzz_check.h"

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
  FuzzedDataProvider input(data, size);
  // Piece sizes come from the end of the input, the stream from its start.
  const size_t pieces = input.ConsumeIntegralInRange<size_t>(1, 16);
  std::vector<size_t> sizes;
  for (size_t i = 0; i + 1 < pieces; ++i) sizes.push_back(input.ConsumeIntegralInRange<size_t>(0, 5000));
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  MessageFramer framer;
  std::vector<std::string> messages;
  size_t done = 0;
  for (size_t piece : sizes) {
    piece = std::min(piece, bytes.size() - done);
    framer.feed(bytes.data() + done, piece, &messages);
    done += piece;
  }
  framer.feed(bytes.data() + done, bytes.size() - done, &messages);
  framer.finish(&messages);

  FUZZ_CHECK(!framer.has_partial(), "bytes held after finish()");
  const std::vector<std::string> expected = reference_split(bytes);
  FUZZ_CHECK(messages == expected, "%zu messages, the plain split gives %zu", messages.size(),
             expected.size());
  return 0;
}
