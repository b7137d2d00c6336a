// curling-net: make and check network description files.
#include <cstdio>
#include <cstring>

#include "tools/curling_net/commands.h"

namespace {

// One command: run gets the arguments after the command name, and its result becomes the exit
// status.
struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

// Both the dispatch in main and the usage text walk this table, so a new row is enough for both.
const Command kCommands[] = {
    {"info", run_info, "info FILE"},
    {"eval", run_eval, "eval FILE < input.f32"},
    {"random", run_random, "random DIR [--seed N] [--small]"},
    {"planes", run_planes, "planes --stones \"x0 y0 ... x15 y15\" --shot U V SPIN > planes.f32"},
    {"rate", run_rate, "rate FILE --shot-num N --stones \"x0 y0 ... x15 y15\" --shot U V SPIN"},
    {"search", run_search,
     "search FILE --shot-num N --stones \"x0 y0 ... x15 y15\" --samples S --seed K [--threads T] [--plain]"},
};

int usage(FILE* out) {
  std::fprintf(out, "usage:\n");
  for (const Command& c : kCommands) std::fprintf(out, "  curling-net %s\n", c.usage);
  // Help that was asked for goes to stdout and succeeds; a wrong call prints to stderr and returns
  // 2.
  return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(stderr);
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return usage(stdout);
  for (const Command& c : kCommands) {
    // For "curling-net info a.txt", argc is 3, so run_info gets argc 1 and argv[0] "a.txt".
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "curling-net: unknown command '%s'\n", argv[1]);
  return usage(stderr);
}
