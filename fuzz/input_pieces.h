#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A fuzzer input read as a byte stream and the sizes of the pieces in which
// to deliver it, as reads from a pipe would: the sizes come from the end of
// the input, the stream from its start. The last piece is whatever is left.
struct InputPieces {
  std::string bytes;
  std::vector<std::string> pieces;
};

InputPieces cut_into_pieces(const uint8_t* data, size_t size, size_t max_piece);
