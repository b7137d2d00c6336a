// curling-selfplay: plays self-play ends on the simulator and writes one
// training record per shot (generate), or prints a record file (dump).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

#include "training/records/record_format.h"
#include "training/selfplay/generate_options.h"
#include "training/selfplay/generator.h"
#include "training/selfplay/record_json.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  curling-selfplay generate --out FILE --ends N --seed S [--shard I] [--threads T]\n"
    "                            [--policy MIX] [--noise S1 S2] [--free-guard N]\n"
    "  curling-selfplay dump FILE\n"
    "MIX: comma-separated entries heuristic[:W], random[:W], network:DIR:SAMPLES[:W]\n"
    "      (default heuristic:0.75,random:0.25); MIX_A|MIX_B gives one side of each\n"
    "      end A's entries for all its stones and the other side B's\n";

// Returns the exit code: 2 with the usage text for bad arguments, 1 when playing or writing
// throws, 0 on success.
int run_generate(int argc, char** argv) {
  selfplay::GenerateCommand command;
  std::string error;
  if (!selfplay::parse_generate_args(argc, argv, &command, &error)) {
    std::fprintf(stderr, "curling-selfplay generate: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    const selfplay::RecordFile file = selfplay::generate(command.options);
    selfplay::write_record_file(command.out, file);
    // The clock covers writing the file as well as playing, so the rate printed is that of the
    // whole run.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "curling-selfplay: %zu records in %.1f s (%.0f records/s) -> %s\n",
                 file.records.size(), seconds, file.records.size() / seconds, command.out.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "curling-selfplay generate: %s\n", e.what());
    return 1;
  }
  return 0;
}

// argc and argv start after the word "dump", so a correct call has exactly one argument, the file
// name.
int run_dump(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "curling-selfplay dump: expected one FILE\n%s", kUsage);
    return 2;
  }
  selfplay::RecordFile file;
  try {
    file = selfplay::read_record_file(argv[0]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "curling-selfplay dump: %s\n", e.what());
    return 1;
  }
  // The policy field comes from a file and may fill its whole width without a terminator, so the
  // length is bounded by the field size.
  const std::string mix(file.header.policy, strnlen(file.header.policy, selfplay::kPolicyTextSize));
  std::vector<selfplay::PolicyEntry> policies;
  std::string error;
  selfplay::parse_policy_mix(mix, &policies, &error);  // an unreadable MIX names every policy "?"
  // Must run before the first write to std::cout; it frees the stream from stdio, which makes
  // printing many lines faster.
  std::ios::sync_with_stdio(false);
  for (const selfplay::Record& r : file.records) std::cout << selfplay::record_json(r, policies) << '\n';
  // Flushed before the stream is tested, so that a failure in the last buffered lines also gives
  // exit code 1.
  std::cout.flush();
  return std::cout ? 0 : 1;
}

}  // namespace

// Passes on what follows the subcommand, so both handlers count their arguments from zero.
int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "generate") == 0) return run_generate(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "dump") == 0) return run_dump(argc - 2, argv + 2);
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A missing or unknown subcommand prints the usage to stderr and returns 2, whereas asking for
  // help prints it to stdout and returns 0.
  std::fputs(kUsage, stderr);
  return 2;
}
