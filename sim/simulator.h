#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

// The reference game server's physics and match rules.
namespace sim {

constexpr float kTeeX = 2.375f;
constexpr float kTeeY = 4.88f;
constexpr float kStoneRadius = 0.145f;
constexpr float kHouseRadius = 1.83f;
constexpr int kNumStones = 16;

// Sheet geometry: x across (0 to 4.75), y along it; the thrown stone travels
// toward smaller y.
constexpr float kDeliveryX = 2.375f;
constexpr float kDeliveryY = 41.28f;
constexpr float kHogLineY = 11.28f;
constexpr float kSheetWidth = 4.75f;
constexpr float kRinkBackY = 3.05f + 42.5f;
// A stone scores, and lies in the house, when its centre is closer than this.
constexpr float kHouseScoreRadius = kHouseRadius + kStoneRadius;

// Deceleration of a sliding stone on the ice, in m/s^2.
constexpr float kIceFriction = 12.009216f;

struct Stone {
  float x = 0.0f;
  float y = 0.0f;
  bool present() const { return !(x == 0.0f && y == 0.0f); }
};

// Stone k is the k-th stone delivered in the end; absent stones are (0, 0).
using Position = std::array<Stone, kNumStones>;

struct Shot {
  float vx = 0.0f;
  float vy = 0.0f;
  int spin = 0;  // 0 curls toward +x, 1 toward -x
};

struct ShotResult {
  Position after;
  bool foul = false;     // free-guard-zone foul: the position was put back
  int steps = 0;         // physics steps simulated
  int engine_steps = 0;  // of these, steps the engine ran in full
};

// The stones during a shot, recorded only when asked for: frame i holds the
// stones after i * interval_steps time steps of 1 ms (frame 0: the thrown
// stone at the delivery point), stones not in play at (0, 0). The run's last
// step is not recorded unless it falls on the interval; the shot's result
// follows it.
struct Trajectory {
  int interval_steps = 20;
  std::vector<Position> frames;
};

// Simulates one shot. Each shot gets a fresh engine world, so that a result
// depends on its arguments alone; one Simulator per thread.
class Simulator {
 public:
  Simulator();
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // `shot_num` (0..15) is the index the thrown stone takes. Shots numbered
  // below `free_guard` obey the free-guard-zone rule. With `trajectory`, its
  // frames are filled (an interval below 1 counts as 1); the result is the
  // same either way.
  ShotResult simulate(const Position& before, int shot_num, const Shot& shot, int free_guard = 5,
                      Trajectory* trajectory = nullptr);

  // Steps in which no stone touches another are computed without running the
  // engine's full step, with identical results. Off: every step runs the engine.
  void set_coasting(bool on);

 private:
  struct World;
  World* world_;
};

// The server's "draw to a target" shot.
Shot draw_shot(float x, float y, int spin);

// The shot as the server throws it: asked + draw(tee) - draw(tee + (r1, r2)),
// r1 ~ N(0, sigma1), r2 ~ N(0, sigma2) drawn from `rng`.
// Sigmas from 0 to kMaxNoiseSigma keep the result finite; far larger ones
// overflow the draw-shot arithmetic.
constexpr float kMaxNoiseSigma = 100.0f;
Shot apply_noise(const Shot& asked, float sigma1, float sigma2, std::mt19937& rng);

// Score of a position after the 16th stone: positive when the odd-indexed
// stones score, negative when the even-indexed ones do, 0 for a blank end.
int score(const Position& position);

// Area tests; all bounds are strict.
bool in_house(const Stone& s);
inline bool in_play_area(const Stone& s) {
  return 0.145f < s.x && s.x < 4.605f && 3.195f < s.y && s.y < 11.135f;
}
bool in_free_guard_zone(const Stone& s);
inline bool in_rink(const Stone& s) { return 0.145f < s.x && s.x < 4.605f && 0.145f < s.y && s.y < 45.405f; }

}  // namespace sim
