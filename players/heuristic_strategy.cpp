#include "players/heuristic_strategy.h"

#include <algorithm>
#include <cmath>

namespace baseline {

namespace {

constexpr float kScoringRadius = sim::kHouseScoreRadius;
// The throwing noise assumed when candidates are compared: the reference
// configuration's, which the referee uses by default.
constexpr float kSigma1 = 0.0725f;
constexpr float kSigma2 = 0.29f;

float distance_to_tee(const sim::Stone& s) { return std::hypot(s.x - sim::kTeeX, s.y - sim::kTeeY); }

sim::Position to_position(const ShotRequest::Position& stones) {
  sim::Position p;
  for (int k = 0; k < sim::kNumStones; ++k) p[k] = sim::Stone{stones[k][0], stones[k][1]};
  return p;
}

// Index of the stone closest to the tee among those in the house, or -1.
int shot_stone(const sim::Position& position) {
  int best = -1;
  for (int k = 0; k < sim::kNumStones; ++k) {
    if (!position[k].present() || distance_to_tee(position[k]) >= kScoringRadius) continue;
    if (best < 0 || distance_to_tee(position[k]) < distance_to_tee(position[best])) best = k;
  }
  return best;
}

// Whether some stone lies in front of stone `k` (toward the thrower), close
// enough to its line to block a straight shot at it.
bool is_guarded(const sim::Position& position, int k) {
  const sim::Stone& target = position[k];
  for (int j = 0; j < sim::kNumStones; ++j) {
    const sim::Stone& s = position[j];
    if (j == k || !s.present()) continue;
    if (s.y > target.y + 0.5f && std::abs(s.x - target.x) < 3.0f * sim::kStoneRadius) return true;
  }
  return false;
}

}  // namespace

HeuristicStrategy::HeuristicStrategy(uint32_t seed, HeuristicEffort effort)
    : effort_{std::max(effort.aim_steps, 1), std::max(effort.noisy_finalists, 1),
              std::max(effort.noisy_samples, 1)},
      rng_(seed) {}

int HeuristicStrategy::score_for_thrower(const sim::Position& position, int shot_num) {
  int s = sim::score(position);  // positive: the odd-indexed stones score
  return shot_num % 2 == 1 ? s : -s;
}

HeuristicStrategy::Plan HeuristicStrategy::plan_for(const sim::Position& position, int shot_num) {
  int shot = shot_stone(position);
  if (shot < 0) return Plan::kDraw;
  if (shot % 2 != shot_num % 2) return Plan::kHit;
  // A guard with the last stone of the end protects nothing, and a second
  // guard little more than the first: add a point instead.
  if (shot_num == sim::kNumStones - 1 || is_guarded(position, shot)) return Plan::kDraw;
  return Plan::kGuard;
}

std::vector<HeuristicStrategy::Candidate> HeuristicStrategy::draw_candidates(float x, float y) const {
  std::vector<Candidate> out;
  for (int spin = 0; spin < 2; ++spin) {
    for (float dy : {-0.3f, 0.0f, 0.3f}) out.push_back({sim::draw_shot(x, y + dy, spin), x, y});
  }
  return out;
}

// Takeouts: faster than a draw to the stone, so they curl less; the aim is
// swept between the straight line to the stone and the draw's aiming line.
std::vector<HeuristicStrategy::Candidate> HeuristicStrategy::hit_candidates(const sim::Stone& target) const {
  std::vector<Candidate> out;
  for (int spin = 0; spin < 2; ++spin) {
    sim::Shot draw = sim::draw_shot(target.x, target.y, spin);
    float draw_speed = std::hypot(draw.vx, draw.vy);
    // Where the draw's velocity points when it crosses the target's y.
    float travel = sim::kDeliveryY - target.y;
    float draw_aim_x = sim::kDeliveryX + draw.vx / -draw.vy * travel;
    for (float extra : {1.5f, 2.5f, 4.0f}) {
      for (int i = 0; i <= effort_.aim_steps; ++i) {
        float aim_x = target.x +
                      (draw_aim_x - target.x) * static_cast<float>(i) / static_cast<float>(effort_.aim_steps);
        float dx = aim_x - sim::kDeliveryX;
        float len = std::hypot(dx, travel);
        float speed = draw_speed + extra;
        out.push_back({sim::Shot{dx / len * speed, -travel / len * speed, spin}, target.x, target.y});
      }
    }
  }
  return out;
}

double HeuristicStrategy::value_of(const Candidate& c, const sim::Position& after, int shot_num,
                                   Plan plan) const {
  double value = score_for_thrower(after, shot_num);
  const sim::Stone& thrown = after[shot_num];
  if (plan == Plan::kHit) return value;
  // Draws and guards: prefer the stone that stops where it was meant to.
  if (!thrown.present()) return value - 0.5;
  return value - 0.1 * std::hypot(thrown.x - c.target_x, thrown.y - c.target_y);
}

double HeuristicStrategy::try_shot(const Candidate& c, const sim::Position& before, int shot_num, Plan plan,
                                   bool noisy) {
  sim::Shot shot = noisy ? sim::apply_noise(c.shot, kSigma1, kSigma2, rng_) : c.shot;
  return value_of(c, simulator_.simulate(before, shot_num, shot).after, shot_num, plan);
}

Reply HeuristicStrategy::choose(const ShotRequest& request) {
  sim::Position before = to_position(request.stones);
  int shot_num = std::clamp(request.shot_num, 0, sim::kNumStones - 1);
  for (int k = shot_num; k < sim::kNumStones; ++k) before[k] = sim::Stone{};  // not thrown yet

  Plan plan = plan_for(before, shot_num);
  std::vector<Candidate> candidates;
  if (plan == Plan::kHit) {
    candidates = hit_candidates(before[shot_stone(before)]);
  } else if (plan == Plan::kGuard) {
    const sim::Stone& ours = before[shot_stone(before)];
    for (float ahead : {2.0f, 2.5f, 3.0f}) {
      float y = std::min(ours.y + ahead, 10.3f);
      for (Candidate& c : draw_candidates(ours.x, y)) candidates.push_back(c);
    }
  } else {
    candidates = draw_candidates(sim::kTeeX, sim::kTeeY);
  }

  for (Candidate& c : candidates) c.value = try_shot(c, before, shot_num, plan, false);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.value > b.value; });
  candidates.resize(std::min<size_t>(candidates.size(), static_cast<size_t>(effort_.noisy_finalists)));
  for (Candidate& c : candidates) {
    double sum = 0.0;
    for (int i = 0; i < effort_.noisy_samples; ++i) sum += try_shot(c, before, shot_num, plan, true);
    c.value = sum / effort_.noisy_samples;
  }
  const Candidate& best =
      *std::max_element(candidates.begin(), candidates.end(),
                        [](const Candidate& a, const Candidate& b) { return a.value < b.value; });
  return Reply{best.shot.vx, best.shot.vy, best.shot.spin};
}

}  // namespace baseline
