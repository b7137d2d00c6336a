#include <cstdio>

#include "tools/curling_net/commands.h"

int run_planes(int, char**) {
  std::fprintf(stderr, "curling-net: 'planes' is not built yet\n");
  return 1;
}
