#pragma once
// Targets for candidate jobs: each candidate is thrown K times with the
// server's noise. For the last shot of an end a throw counts the class of
// the end's score; for an earlier shot it counts the seven outputs that the
// next shot's network gives at the shot its search chooses in the position
// the throw left. The target is the mean over the K throws. With
// `heuristic_rest`, an earlier shot's throw counts instead the class of the
// end's score when the heuristic plays the end out for both sides: the
// value of the candidate against a player as strong as the baseline; its
// last stone may be thrown several times (`last_throws`). With
// `heuristic_reply`, the heuristic answers each throw with the next shot
// (thrown once) and the throw counts what the network two shots on (given
// as the next network) gives at the shot its search chooses there, or at
// shot 14 the class of the end's score: the candidate's value against the
// baseline's reply rather than against a small search's.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "search/concurrent_search.h"
#include "training/targets/target_jobs.h"

namespace targets {

struct TargetOptions {
  int throws = 8;
  uint32_t seed = 0;
  float sigma1 = 0.0725f, sigma2 = 0.29f;
  int free_guard = 5;
  int samples = 64;  // per spin, for the next network's search
  int threads = 1;
  bool heuristic_rest = false;
  // With heuristic_rest: the heuristic's last stone is thrown this many
  // times, each counting an equal part of its throw's share. The choice
  // costs far more than a throw, so this takes out the last stone's noise
  // from a target nearly for free.
  int last_throws = 1;
  bool heuristic_reply = false;
  // With heuristic_reply: the network's chosen shot is thrown too, and the
  // heuristic plays the rest of the end for both sides (its last stone
  // thrown `last_throws` times); the throw counts the class of the end's
  // score, so that the target does not take the network's own rating as
  // the end's worth.
  bool play_out = false;
};

// Per job: the throws' positions after the shot (K x 32 floats), fouls and
// scores; no network involved.
struct ThrowRows {
  std::vector<float> rows;  // jobs x K x 34: after, foul, score
};

class TargetMaker {
 public:
  // `next_net` may be null when every job is at shot 15 or the heuristic
  // plays the rest of the end.
  TargetMaker(const TargetOptions& options, const Network* next_net);
  ~TargetMaker();

  // jobs x 7 target distributions, plus per job the mean predicted points of
  // the next network's chosen shots (0 at shot 15) in `predicted`.
  std::vector<float> make(const std::vector<Job>& jobs, std::vector<float>* predicted) const;
  // jobs x K x 34 raw throws.
  std::vector<float> throws(const std::vector<Job>& jobs) const;
  // What a search with the network (given as `next_net`) would choose
  // among: per job, `samples` candidates per spin drawn as the player draws
  // them on the job's own position and shot, and of them the `keep` it rates
  // best, best first, as jobs x keep x 4 floats: u, v, spin, rating. The
  // job's own u, v and spin are not used. Training on these teaches a
  // network where it overrates its own choices.
  std::vector<float> picks(const std::vector<Job>& jobs, int keep) const;
  // The heuristic's shot on each job's own position and shot, and `keep` - 1
  // throws of it with the noise, as candidates: jobs x keep x 4 floats (u,
  // v, spin, 0), u and v clipped to the search's window. A candidate sample
  // dense around a strong player's choice, where the good shots of a
  // position are.
  std::vector<float> heuristic_picks(const std::vector<Job>& jobs, int keep) const;

 private:
  TargetOptions options_;
  std::unique_ptr<CandidateRater> rater_;
};

}  // namespace targets
