#pragma once

#include <cstdint>
#include <random>

#include "forward_cnn/network.h"
#include "match/game_state.h"

struct BestShot {
  float vx;
  float vy;
  uint8_t spin;
};

// The program's one random generator; only the search draws from it.
extern std::mt19937 random_engine;

// Seeds random_engine once from the platform's random device.
void seed_random_engine();
// Next uniform value in [0, 1] from random_engine (one generator output).
float next_uniform();
// The uniform value one generator output r stands for: r rounded to the
// nearest float, divided by 2^32. The 128 largest outputs give exactly 1.0.
float uniform_from_output(uint32_t r);
// The shot that normalised parameters (u, v) in [0, 1] stand for:
// vx = u * 6.2 - 3.1, vy = v * 7 - 33.7, in single precision.
BestShot velocity_of(float u, float v, int spin);
// What a search returns when no candidate supplied a best (samples <= 0, or
// no score above -1000): u = v = 0.5 with spin 1, i.e. vx 0, vy -30.2.
// Also the shot to play when no network is ready.
BestShot fallback_shot();
// Rates candidate (u, v, spin) on planes 0-5 already in the network's input:
// the seven outputs weighted -3..+3, summed, divided by 7; negated unless
// keep_sign (true for even shot numbers).
float evaluate_shot(Network& network, float u, float v, int spin, bool keep_sign);
// The rating of seven network outputs, as evaluate_shot forms it.
float rating_of(const float outputs[7], bool keep_sign);
// Chooses the shot for the position in state: `samples` random candidates per
// spin, rated with `network`; draws 4 * samples generator outputs.
void search_shot(const GameState* state, Network& network, BestShot* result, int32_t samples);
