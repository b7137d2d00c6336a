/*
 * Turns jobs into flat float rows for training: raw noisy throws, class distributions of how a
 * candidate fares, and candidate lists from the network or the heuristic. The four public methods
 * share one scheme: size the output up front, hand out chunks of jobs to threads, seed a generator
 * from the job's index and write into that job's own slice. The longest path is in make, where a
 * throw is followed, depending on the options, by a heuristic reply, a cached network search or a
 * heuristic playout before its share is added to the target. Because generators belong to jobs,
 * the order of random draws within a job is part of the result.
 */
#include "training/targets/target_maker.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "training/eval/eval_shots.h"

namespace targets {

namespace {

// 16 stones times x and y give 32 floats, then the foul flag at index 32 and the score at index
// 33.
constexpr int kThrowFloats = 34;
constexpr size_t kJobsPerChunk = 32;  // neighbouring jobs usually share a position
// Counts searched positions per worker thread, as each worker in make has its own cache.
constexpr size_t kCacheLimit = 4096;

// The noise of throw t of job j depends on (seed, j) alone, so results do
// not depend on the thread count.
std::mt19937 job_generator(uint32_t seed, size_t job) {
  // Both halves of the index go in, so jobs whose indices differ only above 32 bits still get
  // different seed sequences.
  std::seed_seq seq{seed, static_cast<uint32_t>(job), static_cast<uint32_t>(job >> 32)};
  return std::mt19937(seq);
}

// The key is the raw bytes of the coordinates, so positions match only when they are bit for bit
// equal; stones that differ by a rounding error count as different.
std::string key_of(const sim::Position& p) {
  std::string key(sizeof(sim::Position), '\0');
  std::memcpy(key.data(), p.data(), sizeof(sim::Position));
  return key;
}

// The next search's generator depends on the position alone, so equal
// positions give equal searches and can share one.
uint32_t position_seed(uint32_t seed, const std::string& key) {
  uint64_t h = 1469598103934665603ull ^ seed;
  // Reading the bytes as unsigned keeps the hash the same whether or not plain char is signed; a
  // sign-extended byte would flip the upper bits of h.
  for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
  // Folds the upper half into the lower, so that the 32 bits kept depend on all 64.
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// Plays shots next_shot..15 with the heuristic for both sides, its trials
// seeded by `choice_seed`, and adds `weight` to `target` spread over the
// classes of the end's score; the last stone is thrown `last_throws` times
// from the position it was chosen in.
void add_heuristic_rest(sim::Simulator& simulator, const sim::Position& after, int next_shot,
                        uint32_t choice_seed, std::mt19937& noise, const eval::ThrowRules& rules,
                        int last_throws, float weight, float* target) {
  baseline::HeuristicStrategy strategy(choice_seed);
  const int last = sim::kNumStones - 1;
  const sim::Position before_last =
      eval::play_heuristic(simulator, strategy, after, next_shot, last, noise, rules);
  // The last shot is chosen once and only its throw is repeated, which averages out the throwing
  // noise without paying for the choice again.
  const sim::Shot asked = eval::heuristic_shot(strategy, before_last, last);
  // Splitting the weight keeps the total added equal to `weight`: with 8 throws per job and 4 last
  // throws, each adds 0.125 / 4 = 0.03125.
  const float share = weight / static_cast<float>(last_throws);
  for (int t = 0; t < last_throws; ++t)
    target[class_of(sim::score(eval::throw_shot(simulator, before_last, last, asked, rules, noise)))] +=
        share;
}

// Runs `work` once per thread and passes it a function that claims the next range [first, last)
// and returns false when none is left. This lets each thread keep its simulator, scratch and cache
// across chunks. Ranges never overlap, so work needs no lock as long as it writes only to the
// slots of its own jobs.
template <typename Work>
void parallel_chunks(size_t count, int threads, Work work) {
  std::atomic<size_t> next{0};
  auto run = [&]() {
    work([&](size_t& first, size_t& last) {
      // The atomic add gives each range to one caller. With 70 jobs the claims are 0..32, 32..64
      // and 64..70; the next caller gets first = 96 and stops.
      first = next.fetch_add(kJobsPerChunk);
      last = std::min(count, first + kJobsPerChunk);
      return first < count;
    });
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(run);
  // The calling thread works too, so `threads` = 1 starts no extra thread. The joins must come
  // before returning, since the workers refer to locals here and in the caller.
  run();
  for (auto& t : pool) t.join();
}

}  // namespace

// Without a network rater_ stays null, and picks and make test for that before they use it.
TargetMaker::TargetMaker(const TargetOptions& options, const Network* next_net) : options_(options) {
  init_ring_planes();
  if (next_net) rater_ = std::make_unique<CandidateRater>(*next_net);
}

TargetMaker::~TargetMaker() = default;

std::vector<float> TargetMaker::throws(const std::vector<Job>& jobs) const {
  // With 8 throws a row is 272 floats, so throw 3 of job 2 starts at 2 * 272 + 3 * 34 = 646.
  const size_t row = static_cast<size_t>(options_.throws) * kThrowFloats;
  std::vector<float> out(jobs.size() * row);
  parallel_chunks(jobs.size(), options_.threads, [&](auto next_chunk) {
    sim::Simulator simulator;
    size_t first, last;
    while (next_chunk(first, last)) {
      for (size_t j = first; j < last; ++j) {
        std::mt19937 rng = job_generator(options_.seed, j);
        const BestShot asked = velocity_of(jobs[j].u, jobs[j].v, jobs[j].spin);
        for (int t = 0; t < options_.throws; ++t) {
          const sim::Shot thrown = sim::apply_noise(sim::Shot{asked.vx, asked.vy, asked.spin},
                                                    options_.sigma1, options_.sigma2, rng);
          const sim::ShotResult r =
              simulator.simulate(jobs[j].before, jobs[j].shot_num, thrown, options_.free_guard);
          float* o = &out[j * row + static_cast<size_t>(t) * kThrowFloats];
          for (int k = 0; k < sim::kNumStones; ++k) {
            o[2 * k] = r.after[k].x;
            o[2 * k + 1] = r.after[k].y;
          }
          o[32] = r.foul ? 1.0f : 0.0f;
          o[33] = static_cast<float>(sim::score(r.after));
        }
      }
    }
  });
  return out;
}

std::vector<float> TargetMaker::picks(const std::vector<Job>& jobs, int keep) const {
  if (!rater_) throw std::runtime_error("picks need a network");
  const int32_t samples = options_.samples;
  const size_t drawn = 2 * static_cast<size_t>(samples);
  // The partial sort below needs `keep` within the candidates drawn; 64 samples per spin allow at
  // most 128.
  if (keep < 1 || static_cast<size_t>(keep) > drawn)
    throw std::runtime_error("cannot keep more picks than the search draws");
  const size_t row = static_cast<size_t>(keep) * 4;
  std::vector<float> out(jobs.size() * row);
  parallel_chunks(jobs.size(), options_.threads, [&](auto next_chunk) {
    RaterScratch scratch;
    std::vector<Candidate> candidates(drawn);
    std::vector<CandidateOutputs> outputs(drawn);
    std::vector<float> rating(drawn);
    std::vector<size_t> order(drawn);
    size_t first, last;
    while (next_chunk(first, last)) {
      for (size_t j = first; j < last; ++j) {
        const Job& job = jobs[j];
        std::mt19937 rng = job_generator(options_.seed, j);
        for (size_t i = 0; i < drawn; ++i) {
          // u and v are drawn in separate statements to fix their order; changing it would change
          // the candidates a seed gives. The first half of the list has spin 0, the second half
          // spin 1.
          const float u = uniform_from_output(static_cast<uint32_t>(rng()));
          const float v = uniform_from_output(static_cast<uint32_t>(rng()));
          candidates[i] = {u, v, i < static_cast<size_t>(samples) ? 0 : 1};
        }
        float stones[kNumStones][2];
        eval::stone_array(job.before, stones);
        rate_candidates(*rater_, scratch, stones, candidates.data(), drawn, outputs.data());
        const bool keep_sign = (job.shot_num & 1) == 0;
        for (size_t i = 0; i < drawn; ++i) {
          const float s = rating_of(outputs[i].data(), keep_sign);
          // A NaN would also break the strict ordering that the sort relies on. If too few ratings
          // are numbers, the -infinity rows still fill the output.
          rating[i] = std::isnan(s) ? -INFINITY : s;  // a NaN rating is never a pick worth keeping
          order[i] = i;
        }
        // Equal ratings fall back to the lower index, so the picks and their order are fully
        // determined.
        std::partial_sort(order.begin(), order.begin() + keep, order.end(), [&](size_t a, size_t b) {
          return rating[a] > rating[b] || (rating[a] == rating[b] && a < b);
        });
        float* o = &out[j * row];
        for (int k = 0; k < keep; ++k) {
          const Candidate& c = candidates[order[k]];
          o[4 * k] = c.u;
          o[4 * k + 1] = c.v;
          o[4 * k + 2] = static_cast<float>(c.spin);
          o[4 * k + 3] = rating[order[k]];
        }
      }
    }
  });
  return out;
}

std::vector<float> TargetMaker::heuristic_picks(const std::vector<Job>& jobs, int keep) const {
  if (keep < 1) throw std::runtime_error("heuristic picks need at least one");
  const size_t row = static_cast<size_t>(keep) * 4;
  std::vector<float> out(jobs.size() * row);
  parallel_chunks(jobs.size(), options_.threads, [&](auto next_chunk) {
    size_t first, last;
    while (next_chunk(first, last)) {
      for (size_t j = first; j < last; ++j) {
        std::mt19937 rng = job_generator(options_.seed, j);
        baseline::HeuristicStrategy strategy(static_cast<uint32_t>(rng()));
        const sim::Shot chosen = eval::heuristic_shot(strategy, jobs[j].before, jobs[j].shot_num);
        float* o = &out[j * row];
        for (int k = 0; k < keep; ++k) {
          // Row 0 is the shot as chosen; later rows take their noise from the same generator that
          // seeded the strategy.
          const sim::Shot c =
              k == 0 ? chosen : sim::apply_noise(chosen, options_.sigma1, options_.sigma2, rng);
          // Maps velocity to the unit square: vx from -3.1 to 3.1 becomes u, vy from -33.7 to
          // -26.7 becomes v, so vx = 0 gives u = 0.5. Noise can push a shot outside, and it then
          // lands on the edge.
          o[4 * k] = std::clamp((c.vx + 3.1f) / 6.2f, 0.0f, 1.0f);
          o[4 * k + 1] = std::clamp((c.vy + 33.7f) / 7.0f, 0.0f, 1.0f);
          o[4 * k + 2] = static_cast<float>(c.spin);
          o[4 * k + 3] = 0.0f;
        }
      }
    }
  });
  return out;
}

std::vector<float> TargetMaker::make(const std::vector<Job>& jobs, std::vector<float>* predicted) const {
  // Checked before any thread starts, because an exception escaping a worker thread would
  // terminate the process. With a heuristic reply a job at shot 14 needs no network, as the reply
  // is already shot 15.
  for (const Job& job : jobs)
    if (job.shot_num < (options_.heuristic_reply ? 14 : 15) && !rater_ && !options_.heuristic_rest)
      throw std::runtime_error("a job before shot 15 needs the next network");
  std::vector<float> out(jobs.size() * 7, 0.0f);
  std::vector<float> points(jobs.size(), 0.0f);
  // Each throw hands out 1 / throws in total, so class counts add up to 1 per job, up to rounding.
  const float share = 1.0f / static_cast<float>(options_.throws);
  const eval::ThrowRules rules{options_.sigma1, options_.sigma2, options_.free_guard};
  parallel_chunks(jobs.size(), options_.threads, [&](auto next_chunk) {
    sim::Simulator simulator;
    RaterScratch scratch;
    struct Searched {
      CandidateOutputs outputs;
      float points;
      BestShot shot;
    };
    // One cache per worker avoids locking; it outlives a chunk, so later jobs can reuse earlier
    // searches.
    std::unordered_map<std::string, Searched> cache;
    size_t first, last;
    while (next_chunk(first, last)) {
      for (size_t j = first; j < last; ++j) {
        const Job& job = jobs[j];
        // This one generator supplies the throw noise and the heuristic's seeds in turn, so adding
        // or moving a draw changes all later throws of the job.
        std::mt19937 rng = job_generator(options_.seed, j);
        const BestShot asked = velocity_of(job.u, job.v, job.spin);
        float* target = &out[j * 7];
        for (int t = 0; t < options_.throws; ++t) {
          const sim::Shot thrown = sim::apply_noise(sim::Shot{asked.vx, asked.vy, asked.spin},
                                                    options_.sigma1, options_.sigma2, rng);
          const sim::ShotResult r = simulator.simulate(job.before, job.shot_num, thrown, options_.free_guard);
          if (job.shot_num == 15) {
            target[class_of(sim::score(r.after))] += share;
            continue;
          }
          int searched_shot = job.shot_num + 1;
          sim::Position searched = r.after;
          if (options_.heuristic_reply) {
            baseline::HeuristicStrategy strategy(static_cast<uint32_t>(rng()));
            const sim::Shot reply = eval::heuristic_shot(strategy, r.after, searched_shot);
            searched = eval::throw_shot(simulator, r.after, searched_shot, reply, rules, rng);
            // After the reply the search is one shot further on: a job at shot 13 is searched at
            // shot 15, while at shot 14 the reply has ended the end and its score is counted
            // directly.
            if (++searched_shot == sim::kNumStones) {
              target[class_of(sim::score(searched))] += share;
              continue;
            }
          }
          if (options_.heuristic_rest) {
            // The heuristic's own trials get a seed of their own per throw,
            // so the result does not depend on the thread count.
            const uint32_t choice_seed = static_cast<uint32_t>(rng());
            add_heuristic_rest(simulator, r.after, job.shot_num + 1, choice_seed, rng, rules,
                               options_.last_throws, share, target);
            continue;
          }
          const std::string key = key_of(searched);
          auto found = cache.find(key);
          if (found == cache.end()) {
            // Emptying the whole cache bounds memory at the cost of repeated searches. `found` is
            // assigned again below, so the clear leaves no stale iterator in use.
            if (cache.size() >= kCacheLimit) cache.clear();
            float stones[kNumStones][2];
            eval::stone_array(searched, stones);
            // The search gets its own generator instead of drawing from rng. Otherwise a cache hit
            // would leave rng in another state than a miss, and later throws would depend on which
            // jobs this thread had handled before.
            std::mt19937 search_rng(position_seed(options_.seed, key));
            const SearchOutcome best =
                search_with(*rater_, scratch, stones, searched_shot, options_.samples, search_rng);
            Searched s{best.outputs, 0.0f, best.shot};
            // Classes 0..6 stand for -3..3 points, counted as the negated score: outputs of 0.5 at
            // class 4 and 0.5 at class 6 give 0.5 * 1 + 0.5 * 3 = 2.
            for (int c = 0; c < 7; ++c) s.points += static_cast<float>(c - 3) * best.outputs[c];
            found = cache.emplace(key, s).first;
          }
          // Added before the playout branch, so the network's own estimate is reported even when
          // the target comes from played-out scores.
          points[j] += share * found->second.points;
          if (options_.play_out) {
            const sim::Position after_pick = eval::throw_shot(
                simulator, searched, searched_shot, eval::to_sim_shot(found->second.shot), rules, rng);
            // A pick thrown as the last stone settles the score, leaving nothing for the heuristic
            // to play.
            if (searched_shot == sim::kNumStones - 1) {
              target[class_of(sim::score(after_pick))] += share;
              continue;
            }
            const uint32_t choice_seed = static_cast<uint32_t>(rng());
            add_heuristic_rest(simulator, after_pick, searched_shot + 1, choice_seed, rng, rules,
                               options_.last_throws, share, target);
            continue;
          }
          for (int c = 0; c < 7; ++c) target[c] += share * found->second.outputs[c];
        }
      }
    }
  });
  if (predicted) *predicted = std::move(points);
  return out;
}

}  // namespace targets
