#pragma once

#include <cstdint>

// Command line of curling-player: nothing (as the game server starts it),
// or --threads N to rate each search's candidates on N threads.
struct PlayerOptions {
  int32_t threads = 1;
};

constexpr int32_t kMaxPlayerThreads = 256;

// Fills `options` from argv[1..argc). Returns false on anything else than
// the options above, or N outside 1..kMaxPlayerThreads.
bool parse_player_options(int argc, const char* const* argv, PlayerOptions* options);
