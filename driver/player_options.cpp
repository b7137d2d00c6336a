/*
 * Reads the command line as flag and value pairs, stopping at the first bad one; a repeated
 * --threads keeps the last value.
 */
#include "driver/player_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool parse_player_options(int argc, const char* const* argv, PlayerOptions* options) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") != 0 || i + 1 >= argc) return false;
    const char* text = argv[++i];
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear an older error.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < 1 || value > kMaxPlayerThreads) return false;
    options->threads = static_cast<int32_t>(value);
  }
  return true;
}
