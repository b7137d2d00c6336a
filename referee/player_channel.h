#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "referee/child_process.h"
#include "sim/simulator.h"

namespace referee {

struct PlayerProgram {
  std::vector<std::string> argv;
  std::string dir;  // working directory; empty: the referee's
};

// The answer to GO.
struct ShotAnswer {
  std::optional<sim::Shot> shot;  // absent on a fault or a concession
  bool conceded = false;          // the player replied CONCEDE
  std::string fault;              // what went wrong, as "<player> <fault>"
  long long ms = 0;               // time from GO to the reply's last byte
};

// One player process as the server speaks to it: messages end with a NUL
// byte and are spaced by a pause, replies are read with a deadline. Every
// method returns a fault description (a verb phrase such as "ran out of
// time") when the player failed; the caller decides what the fault costs.
class PlayerChannel {
 public:
  PlayerChannel(PlayerProgram program, std::chrono::milliseconds pause);

  // Starts the process unless it already runs.
  std::optional<std::string> ensure_started();
  // Ends the process (after `grace` for it to leave by itself).
  void stop(std::chrono::milliseconds grace) { process_.stop(grace); }
  bool running() const { return process_.running(); }
  pid_t pid() const { return process_.pid(); }

  // Writes `message` and its NUL, first waiting out the pause since the
  // previous message to this player unless `pause` is false. A player that
  // does not take the message within kWriteTimeout has stopped reading.
  std::optional<std::string> send(const std::string& message, bool pause = true);
  // Sends ISREADY and waits for READYOK, once per process: a process that
  // answered it already is ready for every later game.
  std::optional<std::string> get_ready(std::chrono::milliseconds timeout);
  // Sends GO and waits for the reply until `allowed` has passed. A reply is
  // complete at its terminator, or once the player has written nothing for
  // kQuiet; it is on time when its last byte came within `allowed`.
  ShotAnswer ask_shot(const std::string& go_message, std::chrono::milliseconds allowed);

  static constexpr std::chrono::milliseconds kWriteTimeout{15000};
  // As long as a player's own framing waits for the rest of a message.
  static constexpr std::chrono::milliseconds kQuiet{50};

 private:
  std::string fault_from(IoStatus status);

  PlayerProgram program_;
  std::chrono::milliseconds pause_;
  ChildProcess process_;
  Clock::time_point last_send_{};
  bool sent_any_ = false;
  bool ready_ = false;  // this process has answered ISREADY
};

// Text a player sent, made printable and short for a fault report.
std::string quote_reply(const std::string& received);

}  // namespace referee
