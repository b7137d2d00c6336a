#pragma once
// Small inputs for the per-shot test's tests: record files of cheap ends and
// sets of small random networks.
#include <cstdint>
#include <string>

#include "training/records/record_format.h"

// `ends` ends of `shots` stones each (up to 16), every stone a noisy draw to
// a random spot in or in front of the house, recorded shot by shot.
selfplay::RecordFile drawn_records(int ends, int shots, uint32_t seed);

// DIR/1net.txt .. DIR/16net.txt of the small architecture of
// `curling-net random --small`.
void write_small_network_set(const std::string& dir, uint32_t seed);
