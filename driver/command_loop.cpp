#include "driver/command_loop.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/message_framer.h"
#include "driver/token_reader.h"

namespace {

void handle_setstate(std::string_view message, GameState& state) {
  // Each value is stored before the next token is looked for.
  std::optional<std::string_view> token;
  if (!(token = token_at(message, 1))) return;
  state.shot_num_ = to_int32(*token);
  if (!(token = token_at(message, 2))) return;
  state.cur_end_ = to_int32(*token);
  if (!(token = token_at(message, 3))) return;
  state.last_end_ = to_int32(*token);
  if (!(token = token_at(message, 4))) return;
  state.second_to_move_ = to_int32(*token) == 1;
}

void handle_position(std::string_view message, GameState& state) {
  for (int32_t i = 0; i < 32; ++i) {
    const std::optional<std::string_view> token = token_at(message, i + 1);
    if (!token) return;
    state.stones_[i / 2][i % 2] = to_float(*token);
  }
}

void handle_score(std::string_view message, GameState& state) {
  const std::optional<std::string_view> token = token_at(message, 1);
  if (!token) return;
  // Ends outside the score table have no entry to write.
  if (state.cur_end_ < 0 || state.cur_end_ >= 10) return;
  state.score_[state.cur_end_] = to_int32(*token);
}

std::string handle_go(std::string_view message, MatchDriver& driver) {
  const std::optional<std::string_view> token = token_at(message, driver.own_time_token());
  if (!token) return {};
  return format_best_shot(driver.choose_shot(to_int32(*token)));
}

enum class Wait { kReady, kTimeout, kError };

// Waits until `fd` is ready for `events` (a hang-up counts: the next read or
// write then sees it), or for `timeout_ms` (-1: no limit).
Wait wait_for(int fd, short events, int timeout_ms) {
  for (;;) {
    pollfd pfd{fd, events, 0};
    const int r = poll(&pfd, 1, timeout_ms);
    if (r > 0) return Wait::kReady;
    if (r == 0) return Wait::kTimeout;
    if (errno != EINTR) return Wait::kError;
  }
}

// A descriptor that the server handed over in non-blocking mode has nothing
// to give or no room yet; that is no failure.
bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Writes the whole reply; one write unless the pipe takes only part of it.
// Returns 0, or the errno of the write that failed.
int write_reply(int fd, const std::string& reply) {
  size_t done = 0;
  while (done < reply.size()) {
    const ssize_t n = write(fd, reply.data() + done, reply.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && would_block(errno)) {
      if (wait_for(fd, POLLOUT, -1) != Wait::kError) continue;
      return errno;
    }
    if (n < 0) return errno;
    // A write of a non-empty reply that takes nothing would repeat forever.
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

std::string format_best_shot(const BestShot& shot) {
  char reply[1024];
  const int n = std::snprintf(reply, sizeof reply, "BESTSHOT %f %f %d", static_cast<double>(shot.vx),
                              static_cast<double>(shot.vy), static_cast<int>(shot.spin));
  if (n < 0) return {};
  return std::string(reply, std::min<size_t>(static_cast<size_t>(n), sizeof reply - 1));
}

std::string handle_message(std::string_view message, MatchDriver& driver) {
  const std::optional<std::string_view> word = token_at(message, 0);
  if (!word) return {};
  if (same_command(*word, "NEWGAME")) {
    driver.reset_match();
  } else if (same_command(*word, "ISREADY")) {
    driver.prepare_engine();
    return "READYOK";
  } else if (same_command(*word, "POSITION")) {
    handle_position(message, driver.state());
  } else if (same_command(*word, "SETSTATE")) {
    handle_setstate(message, driver.state());
  } else if (same_command(*word, "SCORE")) {
    handle_score(message, driver.state());
  } else if (same_command(*word, "GO")) {
    return handle_go(message, driver);
  }
  return {};
}

int run_command_loop(int in_fd, int out_fd, MatchDriver& driver) {
  MessageFramer framer;
  std::vector<std::string> messages;
  char buffer[1024];
  bool open = true;
  while (open) {
    messages.clear();
    if (framer.has_partial() && wait_for(in_fd, POLLIN, kPartialWaitMs) == Wait::kTimeout) {
      // The server wrote a message without terminator; take it as it is.
      framer.finish(&messages);
    } else {
      const ssize_t n = read(in_fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && would_block(errno) && wait_for(in_fd, POLLIN, -1) != Wait::kError) continue;
      if (n > 0) {
        framer.feed(buffer, static_cast<size_t>(n), &messages);
      } else {
        framer.finish(&messages);
        open = false;
      }
    }
    for (const std::string& message : messages) {
      const std::string reply = handle_message(message, driver);
      if (reply.empty()) continue;
      // A server that cannot get the replies cannot play the match: stop
      // rather than search on for nobody.
      if (const int error = write_reply(out_fd, reply); error != 0) {
        std::fprintf(stderr, "curling-player: cannot write a reply: %s\n", std::strerror(error));
        return 1;
      }
    }
  }
  return 0;
}
