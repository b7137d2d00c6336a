#include <cstdio>

#include "tools/curling_net/commands.h"

int run_info(int, char**) {
  std::fprintf(stderr, "curling-net: 'info' is not built yet\n");
  return 1;
}
