/*
 * Turns one fuzzer input into a byte stream and consecutive pieces that, joined in order, give
 * that stream back.
 */
#include "fuzz/input_pieces.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

InputPieces cut_into_pieces(const uint8_t* data, size_t size, size_t max_piece) {
  FuzzedDataProvider input(data, size);
  const size_t count = input.ConsumeIntegralInRange<size_t>(1, 16);
  std::vector<size_t> sizes;
  for (size_t i = 0; i + 1 < count; ++i) sizes.push_back(input.ConsumeIntegralInRange<size_t>(0, max_piece));
  InputPieces result;
  result.bytes = input.ConsumeRemainingBytesAsString();
  size_t done = 0;
  for (size_t piece : sizes) {
    // Clamping keeps done within the stream: 5 bytes with sizes 3 and 4 give pieces of 3, 2 and 0.
    piece = std::min(piece, result.bytes.size() - done);
    result.pieces.push_back(result.bytes.substr(done, piece));
    done += piece;
  }
  result.pieces.push_back(result.bytes.substr(done));
  return result;
}
