/*
 * Holds what is needed to answer a GO: the match state, one network and rater per shot number, and
 * the measured speed. prepare_engine() loads the networks and times a search, and that calibration
 * later turns the player's remaining time into a number of samples. own_time_token() comes before
 * choose_shot(), since it tells which of the two times in the message is the player's own. Until
 * the engine is ready, choose_shot() gives the fallback shot.
 */
#include "driver/match_driver.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "search/input_planes.h"

std::string network_path(const std::string& dir, int32_t k) {
  // Files count from 1: k = 0 gives "1net.txt". The directory must end with its separator, as none
  // is added.
  return dir + std::to_string(k + 1) + "net.txt";
}

int64_t time_calibration_search(const GameState* state, Network& network) {
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
  BestShot discarded{};
  const auto t0 = std::chrono::steady_clock::now();
  search_shot(state, network, &discarded, kCalibrationSamples);
  const auto t1 = std::chrono::steady_clock::now();
  // Ticks are 100 ns long, so a search of 3 ms returns 30000.
  return std::chrono::duration_cast<Ticks>(t1 - t0).count();
}

int64_t time_calibration_search(const GameState* state, const CandidateRater& rater, SearchThreads& threads) {
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
  const auto t0 = std::chrono::steady_clock::now();
  threads.search(rater, state->stones_, state->shot_num_, kCalibrationSamples, random_engine);
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<Ticks>(t1 - t0).count();
}

MatchDriver::MatchDriver(std::string network_dir, int32_t threads)
    : network_dir_(std::move(network_dir)), threads_(threads) {}

void MatchDriver::reset_match() { state_ = GameState{}; }

void MatchDriver::prepare_engine() {
  init_ring_planes();
  for (int32_t k = 0; k < kNumNetworks; ++k) {
    // Drop the earlier network first so that two sets never need memory at once.
    raters_[k].reset();
    networks_[k].reset();
    networks_[k] = std::make_unique<Network>();
    const std::string path = network_path(network_dir_, k);
    networks_[k]->load(path);
    const int32_t outputs = networks_[k]->output_count();
    if (outputs < kMinNetworkOutputs) {
      // The search reads seven values; a shorter output would be read past.
      std::cout << "invalid network " << path << ": " << outputs << " output values, at least "
                << kMinNetworkOutputs << " needed" << std::endl;
      std::exit(1);
    }
    // Built from the network just loaded, after the output check, and prepared for the search
    // threads before any search uses it.
    raters_[k] = std::make_unique<CandidateRater>(*networks_[k]);
    threads_.prepare(*raters_[k]);
  }
  // Runs after the loop because it needs the rater of the last network. It searches the position
  // that state_ holds at this moment.
  calibration_ =
      calibration_from_ticks(time_calibration_search(&state_, *raters_[kCalibrationNetwork], threads_));
  ready_ = true;
}

int32_t MatchDriver::own_time_token() {
  // The earlier sign is passed in and the result stored, so it carries over from one GO to the
  // next.
  side_sign_ = settled_side_sign(state_, side_sign_);
  return time_token_for_sign(side_sign_);
}

BestShot MatchDriver::choose_shot(int32_t own_time_ms) {
  // The shot number indexes raters_, so both checks must come before the search.
  if (!ready() || state_.shot_num_ < 0 || state_.shot_num_ >= kNumNetworks) return fallback_shot();
  return threads_
      .search(*raters_[state_.shot_num_], state_.stones_, state_.shot_num_,
              samples_for_budget(own_time_ms, state_, calibration_), random_engine)
      .shot;
}
