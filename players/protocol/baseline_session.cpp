/*
 * Plays a player's side of the server dialogue: serve() reads bytes, lets a MessageStream cut them
 * into messages, passes each to Session::handle() and writes back what it returns. POSITION and
 * SETSTATE only fill the stored request; GO adds the thrower's time and runs the strategy on the
 * result. The clock is picked by the seat from the last SETSTATE, so that message has to come
 * before its GO.
 */
#include "players/protocol/baseline_session.h"

#include <strings.h>
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "players/protocol/message_stream.h"

namespace baseline {

namespace {

bool parse_int(const std::string& text, int* value) {
  char* end = nullptr;
  // strtol() sets errno on overflow but does not clear it on success, so an old error would reject
  // a good number.
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || errno != 0 || v < -2147483647L || v > 2147483647L) return false;
  *value = static_cast<int>(v);
  return true;
}

bool parse_float(const std::string& text, float* value) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') return false;
  const float f = static_cast<float>(v);
  if (!std::isfinite(f)) return false;  // also what overflows a float
  *value = f;
  return true;
}

bool is(const std::string& word, const char* command) { return strcasecmp(word.c_str(), command) == 0; }

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string format_bestshot(const Reply& reply) {
  char text[128];
  // The largest float prints as 47 characters with its sign, so even the longest reply, 116
  // characters, fits the buffer.
  std::snprintf(text, sizeof text, "BESTSHOT %f %f %d", static_cast<double>(reply.vx),
                static_cast<double>(reply.vy), reply.spin);
  return text;
}

std::optional<std::string> Session::handle(const std::string& message) {
  std::vector<std::string> t = split_tokens(message);
  if (t.empty()) return std::nullopt;
  if (is(t[0], "ISREADY")) return std::string("READYOK");
  if (is(t[0], "NEWGAME")) {
    state_ = ShotRequest{};
    return std::nullopt;
  }
  if (is(t[0], "POSITION")) {
    if (t.size() < 33) return std::nullopt;
    // Filled apart from the stored state, so that a bad number halfway leaves the previous
    // position whole.
    ShotRequest::Position stones{};
    for (int k = 0; k < 32; ++k) {
      // The numbers alternate x and y: for k = 5, token 6 becomes the y of stone 2.
      if (!parse_float(t[k + 1], &stones[k / 2][k % 2])) return std::nullopt;
    }
    state_.stones = stones;
    return std::nullopt;
  }
  if (is(t[0], "SETSTATE")) {
    int v[4];
    if (t.size() < 5) return std::nullopt;
    for (int i = 0; i < 4; ++i) {
      if (!parse_int(t[i + 1], &v[i])) return std::nullopt;
    }
    state_.shot_num = v[0];
    state_.cur_end = v[1];
    state_.last_end = v[2];
    state_.player2_throws = v[3] == 1;
    return std::nullopt;
  }
  if (is(t[0], "GO")) {
    int times[2];
    if (t.size() < 3 || !parse_int(t[1], &times[0]) || !parse_int(t[2], &times[1])) return std::nullopt;
    // GO carries both players' times, the first seat's before the second's.
    state_.own_time_ms = times[state_.player2_throws ? 1 : 0];
    return format_bestshot(strategy_(state_));
  }
  return std::nullopt;
}

int serve(int in_fd, int out_fd, const Strategy& strategy) {
#ifdef _WIN32
  // Raw bytes as on Linux: no CR added before LF, no end of input at Ctrl-Z.
  _setmode(in_fd, _O_BINARY);
  _setmode(out_fd, _O_BINARY);
#endif
  Session session(strategy);
  MessageStream stream;
  char buffer[4096];
  while (true) {
    ssize_t n = ::read(in_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;  // the server closed our input: the match is over
    stream.feed(buffer, static_cast<size_t>(n));
    std::string message;
    while (stream.next(&message)) {
      std::optional<std::string> reply = session.handle(message);
      // A failed write ends the player with status 1, while the end of the input gives 0.
      if (reply && !write_all(out_fd, *reply)) return 1;
    }
  }
}

}  // namespace baseline
