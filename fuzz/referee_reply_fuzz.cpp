// The referee's judgement of a player's reply to GO. A reply judged a shot
// must be one the simulator can throw, written as plain decimal numbers; the
// judgement depends only on the text up to the first terminator, so bytes
// that follow it (the rest of a read) change nothing; and a reply is
// complete once it holds a terminator or runs past the length limit.
#include <cmath>
#include <string>

#include "fuzz/fuzz_check.h"
#include "referee/wire_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string received(reinterpret_cast<const char*>(data), size);
  const referee::ParsedReply whole = referee::parse_reply(received);
  const size_t end = received.find_first_of(std::string("\0\r\n", 3));
  const std::string text = received.substr(0, end);
  if (whole.status == referee::ReplyStatus::kBestShot) {
    FUZZ_CHECK(std::isfinite(whole.shot.vx) && std::isfinite(whole.shot.vy), "a non-finite shot");
    FUZZ_CHECK(whole.shot.spin == 0 || whole.shot.spin == 1, "spin %d", whole.shot.spin);
    const size_t word = text.find_first_not_of(' ');
    FUZZ_CHECK(word != std::string::npos && text.compare(word, 9, "BESTSHOT ") == 0,
               "valid without the command word");
    FUZZ_CHECK(text.find_first_of("xX\t\v\f") == std::string::npos, "a shot that is not plain decimal");
  }
  if (end != std::string::npos) {
    const referee::ParsedReply head = referee::parse_reply(text);
    FUZZ_CHECK(head.status == whole.status, "bytes after the terminator changed the judgement");
    FUZZ_CHECK(referee::reply_progress(received) != referee::ReplyProgress::kOpen,
               "a terminated reply is still open");
  }
  if (size > referee::kMaxReply && end == std::string::npos) {
    FUZZ_CHECK(referee::reply_progress(received) == referee::ReplyProgress::kTooLong,
               "%zu bytes without terminator are not too long", size);
  }
  (void)referee::has_readyok(received);
  return 0;
}
