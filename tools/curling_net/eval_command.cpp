#include <cstdio>

#include "tools/curling_net/commands.h"

int run_eval(int, char**) {
  std::fprintf(stderr, "curling-net: 'eval' is not built yet\n");
  return 1;
}
