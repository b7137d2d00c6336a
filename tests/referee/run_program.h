#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// Helpers for tests that run the real executables.
namespace testing_support {

struct RunResult {
  int exit_code = -1;  // 128 + signal for a program killed by a signal
  std::string output;  // standard output and standard error
};

// Starts argv with its output going to `log`; returns its process id.
pid_t start_program(const std::vector<std::string>& argv, const std::filesystem::path& log);
// Waits for a started program; a program still running after `limit_s`
// seconds is killed (so that a hanging program fails its test instead of
// hanging the suite) and reported with exit code -1.
int wait_program(pid_t pid, int limit_s);
// Both of the above, returning the output too.
RunResult run_program(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                      int limit_s = 120);

std::string read_file(const std::filesystem::path& path);
// Whether process `pid` still exists as anything but a zombie.
bool process_alive(pid_t pid);
// The process ids listed one per line in `path`.
std::vector<pid_t> read_pids(const std::filesystem::path& path);

}  // namespace testing_support
