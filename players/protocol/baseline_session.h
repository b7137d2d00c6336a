#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace baseline {

// What the server has told a baseline player before it asks for a shot.
struct ShotRequest {
  using Position = std::array<std::array<float, 2>, 16>;
  Position stones{};  // x, y; (0, 0) is not in play
  int shot_num = 0;
  int cur_end = 0;
  int last_end = 0;
  bool player2_throws = false;  // last SETSTATE token: the thrower's seat
  int own_time_ms = 0;          // the thrower's remaining time from GO
};

struct Reply {
  float vx = 0.0f;
  float vy = 0.0f;
  int spin = 0;
};

using Strategy = std::function<Reply(const ShotRequest&)>;

// The protocol state of one player: stores POSITION and SETSTATE, answers
// ISREADY and GO. Unknown commands and malformed arguments are ignored.
class Session {
 public:
  explicit Session(Strategy strategy) : strategy_(std::move(strategy)) {}
  // Handles one message; returns the reply to write, if the message has one.
  std::optional<std::string> handle(const std::string& message);
  const ShotRequest& state() const { return state_; }

 private:
  Strategy strategy_;
  ShotRequest state_;
};

// Formats a shot as the reply "BESTSHOT vx vy spin".
std::string format_bestshot(const Reply& reply);

// Serves the protocol on the two descriptors until the input ends; returns
// the process exit status.
int serve(int in_fd, int out_fd, const Strategy& strategy);

}  // namespace baseline
