#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/time_budget.h"
#include "forward_cnn/network.h"
#include "match/game_state.h"
#include "search/candidate_rater.h"
#include "search/search_threads.h"
#include "search/shot_search.h"

constexpr int32_t kNumNetworks = 16;  // one per shot number of an end
// Values the search reads from a network's output.
constexpr int32_t kMinNetworkOutputs = 7;
// Where the networks live, relative to the working directory.
inline const char kNetworkDir[] = "Vaskor_cnn/";
// Network that the calibration search times.
constexpr int32_t kCalibrationNetwork = 15;

// Path of network k's description file: DIR, then k + 1, then "net.txt".
std::string network_path(const std::string& dir, int32_t k);

// Clock ticks (100 ns) that a search of kCalibrationSamples samples takes on
// `network` for the position in `state` on the plain path; the shot is
// thrown away.
int64_t time_calibration_search(const GameState* state, Network& network);
// The same for the player's own search (fast path, `threads`).
int64_t time_calibration_search(const GameState* state, const CandidateRater& rater, SearchThreads& threads);

// The match as the server reported it, the sixteen networks and the
// player's speed; answers the commands of the command loop.
class MatchDriver {
 public:
  // `threads` rate the candidates of each search (at least 1).
  explicit MatchDriver(std::string network_dir = kNetworkDir, int32_t threads = 1);

  GameState& state() { return state_; }
  const GameState& state() const { return state_; }
  const Calibration& calibration() const { return calibration_; }
  int32_t side_sign() const { return side_sign_; }
  // True once an ISREADY has loaded and timed the networks.
  bool ready() const { return ready_; }

  // NEWGAME: clears the match fields; networks, speed and side sign stay.
  void reset_match();
  // ISREADY: ring planes, the sixteen networks and the calibration. Ends the
  // process with status 1 when a network is missing or produces fewer than
  // kMinNetworkOutputs values.
  void prepare_engine();
  // GO, first step: settles the side sign where the match allows it and
  // returns the GO token (1 or 2) that holds the player's own time.
  int32_t own_time_token();
  // GO, second step: searches with the share of `own_time_ms` that this shot
  // may use. Without networks, or for a shot number outside 0..15, the
  // fallback shot at once.
  BestShot choose_shot(int32_t own_time_ms);

 private:
  std::string network_dir_;
  GameState state_;
  std::unique_ptr<Network> networks_[kNumNetworks];
  std::unique_ptr<CandidateRater> raters_[kNumNetworks];  // one per network, built at ISREADY
  SearchThreads threads_;
  Calibration calibration_;
  int32_t side_sign_ = 0;
  bool ready_ = false;
};
