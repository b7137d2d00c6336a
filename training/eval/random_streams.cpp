#include "training/eval/random_streams.h"

namespace eval {

std::mt19937 PositionStreams::make(Stream purpose, uint32_t draw) const {
  // seed_seq's mixing is fixed by the standard, so streams are the same on
  // every platform.
  std::seed_seq words{static_cast<uint32_t>(seed_), static_cast<uint32_t>(seed_ >> 32), position_,
                      static_cast<uint32_t>(purpose), draw};
  return std::mt19937(words);
}

}  // namespace eval
