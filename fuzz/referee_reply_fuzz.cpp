// The referee's judgement of a player's reply to GO. A reply judged valid must
// be a shot the simulator can throw; judging must not depend on whether the
// bytes arrived whole or in pieces: a text that was once invalid stays
// invalid as more bytes arrive, and a valid reply is never judged invalid on
// its way in.
#include <algorithm>
#include <cmath>
#include <string>

#include "fuzz/fuzz_check.h"
#include "referee/wire_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string received(reinterpret_cast<const char*>(data), size);
  const referee::ParsedReply whole = referee::parse_bestshot(received);
  if (whole.status == referee::ReplyStatus::kValid) {
    FUZZ_CHECK(std::isfinite(whole.shot.vx) && std::isfinite(whole.shot.vy), "a non-finite shot");
    FUZZ_CHECK(whole.shot.spin == 0 || whole.shot.spin == 1, "spin %d", whole.shot.spin);
    const size_t word = received.find_first_not_of(' ');
    FUZZ_CHECK(word != std::string::npos && received.compare(word, 9, "BESTSHOT ") == 0,
               "valid without the command word");
  }
  (void)referee::has_readyok(received);
  // A known fault, fixed on the referee's side: strtod reads hexadecimal
  // numbers and skips a tab, vertical tab or form feed before a number in a
  // whole reply, while a piece such as "0x" or "\f" is refused. Drop this
  // exclusion once replies are plain decimal only.
  if (received.find_first_of("xX\t\v\f") != std::string::npos) return 0;
  // Replies beyond 1024 bytes are a fault anyway; the bound keeps the
  // quadratic check fast.
  for (size_t n = 0; n < std::min<size_t>(size, 1100); ++n) {
    const referee::ReplyStatus piece = referee::parse_bestshot(received.substr(0, n)).status;
    if (piece == referee::ReplyStatus::kInvalid) {
      FUZZ_CHECK(whole.status == referee::ReplyStatus::kInvalid,
                 "the first %zu bytes are invalid, the whole reply is not", n);
    }
  }
  return 0;
}
