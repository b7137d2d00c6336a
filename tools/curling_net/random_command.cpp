#include <cstdio>

#include "tools/curling_net/commands.h"

int run_random(int, char**) {
  std::fprintf(stderr, "curling-net: 'random' is not built yet\n");
  return 1;
}
