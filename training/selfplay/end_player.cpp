/*
 * Plays complete ends of sixteen shots and fills one record per shot. For each shot a policy entry
 * is picked, it chooses a shot, noise is added, and the simulator gives the position the next shot
 * starts from. All randomness in an end comes from the caller's generator, so the order of the
 * draws is part of the result. The final score is known only after the last shot and is then
 * written back into all sixteen records.
 */
#include "training/selfplay/end_player.h"

#include <chrono>
#include <sstream>
#include <stdexcept>

#include "forward_cnn/network_loader.h"
#include "search/concurrent_search.h"
#include "search/input_planes.h"
#include "search/shot_search.h"

namespace selfplay {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Half the takeout aims of curling-heuristic: a third less time a shot, and
// over 2000 ends against the default it scored +0.05 +- 0.07 points an end
// (curling-heuristic-duel --aim-steps 5 --ends 2000).
constexpr baseline::HeuristicEffort kHeuristicEffort{5, 4, 4};

// Turns both a refused file and one whose shape does not fit the search into an exception naming
// the problem. What the loader writes to `diagnostics` is dropped; only its message is kept.
std::unique_ptr<Network> load_checked(const std::string& path) {
  auto network = std::make_unique<Network>();
  std::ostringstream diagnostics;
  const LoadResult loaded = load_network(*network, path, diagnostics);
  if (loaded.status != LoadStatus::kLoaded) throw std::runtime_error("cannot load " + loaded.message);
  if (network->output_count() < 7)
    throw std::runtime_error(path + " gives " + std::to_string(network->output_count()) +
                             " outputs; the search needs at least 7");
  // The search writes only the fifteen input planes.
  if (network->input_count() > kNumInputPlanes * kPlaneFloats)
    throw std::runtime_error(path + " reads more input than the fifteen planes");
  return network;
}

// `xy` must have room for 32 floats, written as x0 y0 x1 y1 and so on. Both the record's position
// arrays and the search's stone array have this layout.
void copy_stones(const sim::Position& position, float* xy) {
  for (int k = 0; k < sim::kNumStones; ++k) {
    xy[2 * k] = position[k].x;
    xy[2 * k + 1] = position[k].y;
  }
}

}  // namespace

// `options` is kept by reference and must outlive the player. The heuristic's seed of 0 has no
// effect on play, since choose() reseeds it before each use.
EndPlayer::EndPlayer(const GenerateOptions& options) : options_(options), heuristic_(0, kHeuristicEffort) {
  networks_.resize(options.policies.size());
  for (size_t i = 0; i < options.policies.size(); ++i) {
    const PolicyEntry& entry = options.policies[i];
    // Other kinds keep an empty inner vector, so that the index in networks_ still matches the
    // index of the policy entry.
    if (entry.kind != PolicyKind::kNetwork) continue;
    for (int k = 0; k < sim::kNumStones; ++k)
      networks_[i].push_back(load_checked(entry.dir + "/" + std::to_string(k + 1) + "net.txt"));
  }
}

// Returns the shot as asked, before noise, and stores its window coordinates and spin in `record`.
// The number of values taken from `rng` depends on the kind of entry, so one choice shifts all
// later draws of the end.
sim::Shot EndPlayer::choose(const PolicyEntry& entry, size_t entry_index, const sim::Position& position,
                            int shot, std::mt19937& rng, Record* record) {
  sim::Shot asked;
  switch (entry.kind) {
    case PolicyKind::kRandom: {
      // The search's draws: u, then v, one generator output each.
      record->u = uniform_from_output(static_cast<uint32_t>(rng()));
      record->v = uniform_from_output(static_cast<uint32_t>(rng()));
      // The lowest bit of a third draw picks spin 0 or 1.
      record->spin = static_cast<int32_t>(rng() & 1u);
      const BestShot b = velocity_of(record->u, record->v, record->spin);
      asked = sim::Shot{b.vx, b.vy, b.spin};
      break;
    }
    case PolicyKind::kHeuristic: {
      // Seeding from the end's own generator makes the choice independent of the shots this player
      // handled before.
      heuristic_.reseed(static_cast<uint32_t>(rng()));
      baseline::ShotRequest request;
      for (int k = 0; k < sim::kNumStones; ++k) request.stones[k] = {position[k].x, position[k].y};
      request.shot_num = shot;
      const baseline::Reply reply = heuristic_.choose(request);
      asked = sim::Shot{reply.vx, reply.vy, reply.spin};
      // Where the shot lies in the search's window; may fall outside [0, 1].
      record->u = (asked.vx + 3.1f) / 6.2f;
      // Maps vy from -33.7 up to -26.7 onto 0 to 1, so vy = -30.2 gives v = 0.5. In the same way
      // vx = 0 gives u = 0.5 above.
      record->v = (asked.vy + 33.7f) / 7.0f;
      record->spin = asked.spin;
      break;
    }
    case PolicyKind::kNetwork: {
      float stones[kNumStones][2];
      copy_stones(position, &stones[0][0]);
      // The network is picked by entry and then by shot number, so each shot of the end has its
      // own.
      const SearchOutcome o = search_with(stones, shot, *networks_[entry_index][shot], rng, entry.samples);
      record->u = o.u;
      record->v = o.v;
      record->spin = o.shot.spin;
      asked = sim::Shot{o.shot.vx, o.shot.vy, o.shot.spin};
      break;
    }
  }
  return asked;
}

// `out` must have room for sixteen records. For each shot the generator serves the entry pick,
// then the choice, then the throwing noise; reordering these changes every end made from a given
// seed.
void EndPlayer::play(uint32_t end_index, std::mt19937& rng, Record* out) {
  sim::Position position{};
  // Drawn only for a two-sided MIX, so a one-sided one's ends stay as they were.
  const bool two_sides = two_sided(options_.policies);
  const int first_side = two_sides ? static_cast<int>(rng() & 1u) : 0;
  for (int shot = 0; shot < sim::kNumStones; ++shot) {
    Record& r = out[shot];
    // Clears the whole record first, so the reserved field is written to the file as zero.
    r = Record{};
    r.end = static_cast<int32_t>(end_index);
    r.shot = shot;
    copy_stones(position, r.before);

    // The sides alternate from shot to shot: with first_side 1, even shots belong to side 1 and
    // odd shots to side 0. A one-sided MIX uses side 0 throughout.
    const int side = two_sides ? first_side ^ (shot & 1) : 0;
    const size_t p = pick_entry(options_.policies, static_cast<uint32_t>(rng()), side);
    const PolicyEntry& entry = options_.policies[p];
    r.policy = static_cast<int32_t>(p);
    const auto chosen_at = Clock::now();
    const sim::Shot asked = choose(entry, p, position, shot, rng, &r);
    const int kind = static_cast<int>(entry.kind);
    // The clock covers only the choice, and the time is added up per policy kind so that the kinds
    // can be compared.
    times_.choose_seconds[kind] += seconds_since(chosen_at);
    ++times_.shots[kind];

    const sim::Shot thrown = sim::apply_noise(asked, options_.sigma1, options_.sigma2, rng);
    const auto thrown_at = Clock::now();
    const sim::ShotResult result = simulator_.simulate(position, shot, thrown, options_.free_guard);
    times_.simulate_seconds += seconds_since(thrown_at);

    r.asked_vx = asked.vx;
    r.asked_vy = asked.vy;
    r.asked_spin = asked.spin;
    r.thrown_vx = thrown.vx;
    r.thrown_vy = thrown.vy;
    r.thrown_spin = thrown.spin;
    copy_stones(result.after, r.after);
    r.foul = result.foul ? 1 : 0;
    // Carrying the position over makes each record's `before` equal to the previous record's
    // `after`.
    position = result.after;
  }
  const int32_t end_score = sim::score(position);
  // Every shot of the end gets the same score and label, whichever side threw it.
  for (int shot = 0; shot < sim::kNumStones; ++shot) {
    out[shot].end_score = end_score;
    out[shot].label = label_of(end_score);
  }
}

}  // namespace selfplay
