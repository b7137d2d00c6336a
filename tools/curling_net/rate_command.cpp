#include <cstdio>

#include "tools/curling_net/commands.h"

int run_rate(int, char**) {
  std::fprintf(stderr, "curling-net: 'rate' needs the network loader, which is not built yet\n");
  return 1;
}
