/*
 * Turns the server's byte stream into changes of the match state and into replies. The loop reads
 * raw bytes, the framer cuts them into messages, and each message is dispatched on its first word.
 * SETSTATE, POSITION and SCORE write into the driver's state, which a later GO searches from, so
 * messages must be handled in the order they arrive. An empty string stands for "no reply" all the
 * way up to the loop, which then writes nothing.
 */
#include "driver/command_loop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/message_framer.h"
#include "driver/platform/server_channel.h"
#include "driver/token_reader.h"

namespace {

// A message that breaks off keeps the values stored so far and leaves the later fields as they
// were.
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

// Tokens 1 to 32 are x and y by turns: i = 5 reads token 6 into stones_[2][1]. A short message
// leaves the remaining coordinates unchanged.
void handle_position(std::string_view message, GameState& state) {
  for (int32_t i = 0; i < 32; ++i) {
    const std::optional<std::string_view> token = token_at(message, i + 1);
    if (!token) return;
    state.stones_[i / 2][i % 2] = to_float(*token);
  }
}

// The message carries no end number: the score goes to cur_end_, so the SETSTATE for that end has
// to come first.
void handle_score(std::string_view message, GameState& state) {
  const std::optional<std::string_view> token = token_at(message, 1);
  if (!token) return;
  // Ends outside the score table have no entry to write.
  if (state.cur_end_ < 0 || state.cur_end_ >= 10) return;
  state.score_[state.cur_end_] = to_int32(*token);
}

std::string handle_go(std::string_view message, MatchDriver& driver) {
  // own_time_token() settles the side sign before the token is looked up, so this happens even
  // when the time is missing and no shot is searched.
  const std::optional<std::string_view> token = token_at(message, driver.own_time_token());
  if (!token) return {};
  return format_best_shot(driver.choose_shot(to_int32(*token)));
}

}  // namespace

std::string format_best_shot(const BestShot& shot) {
  char reply[1024];
  const int n = std::snprintf(reply, sizeof reply, "BESTSHOT %f %f %d", static_cast<double>(shot.vx),
                              static_cast<double>(shot.vy), static_cast<int>(shot.spin));
  if (n < 0) return {};
  // snprintf returns the length the full text would have, which can exceed the buffer; the cap of
  // 1023 leaves out the closing NUL.
  return std::string(reply, std::min<size_t>(static_cast<size_t>(n), sizeof reply - 1));
}

std::string handle_message(std::string_view message, MatchDriver& driver) {
  const std::optional<std::string_view> word = token_at(message, 0);
  if (!word) return {};
  if (same_command(*word, "NEWGAME")) {
    driver.reset_match();
  } else if (same_command(*word, "ISREADY")) {
    // Loads and times the networks before READYOK is returned, so the server's wait covers that
    // work.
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
  ServerChannel channel(in_fd, out_fd);
  MessageFramer framer;
  std::vector<std::string> messages;
  char buffer[1024];
  bool open = true;
  while (open) {
    // The framer appends, so messages of the last round must go or they would be handled twice.
    messages.clear();
    // Waits without limit between messages, and for kPartialWaitMs while part of one is held.
    const long n = channel.read(buffer, sizeof buffer, framer.has_partial() ? kPartialWaitMs : -1);
    if (n == ServerChannel::kTimedOut) {
      // The server wrote a message without terminator; take it as it is.
      framer.finish(&messages);
    } else if (n > 0) {
      framer.feed(buffer, static_cast<size_t>(n), &messages);
    } else {
      framer.finish(&messages);
      // Ends the loop only after the messages below, including one just finished, have been
      // handled.
      open = false;
    }
    for (const std::string& message : messages) {
      const std::string reply = handle_message(message, driver);
      if (reply.empty()) continue;
      // A server that cannot get the replies cannot play the match: stop
      // rather than search on for nobody.
      if (const std::string error = channel.write(reply); !error.empty()) {
        std::fprintf(stderr, "curling-player: cannot write a reply: %s\n", error.c_str());
        return 1;
      }
    }
  }
  return 0;
}
