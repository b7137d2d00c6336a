#pragma once

#include <cstdint>
#include <random>

#include "driver/game_state.h"
#include "forward_cnn/network.h"

struct BestShot {
  float vx;
  float vy;
  uint8_t spin;
};

// The program's one random generator; only the search draws from it.
extern std::mt19937 random_engine;

// Seeds random_engine once from the platform's random device.
void seed_random_engine();
float next_uniform();
float evaluate_shot(Network& network, float u, float v, int spin, bool keep_sign);
void search_shot(const GameState* state, Network& network, BestShot* result, int32_t samples);
