/*
 * Runs a program as a child process with a time limit and collects its exit code and output, and
 * offers small readers for files and process state. run_program chains the steps: start_program
 * forks and redirects, wait_program polls until the child ends or is killed, and only then is the
 * log read, so it holds all the child wrote.
 */
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {

// The first argument must be a path, since execv does not search PATH.
pid_t start_program(const std::vector<std::string>& argv, const std::filesystem::path& log) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    // Reached only when execv fails; _exit leaves without running the exit handlers and stream
    // flushes inherited from the parent.
    _exit(127);
  }
  return pid;
}

// Returns the exit code, 128 plus the signal number for a killed child (SIGSEGV, 11, gives 139),
// or -1 after a timeout.
int wait_program(pid_t pid, int limit_s) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

RunResult run_program(const std::vector<std::string>& argv, const std::filesystem::path& dir, int limit_s) {
  // Each run truncates this file, so a second run in the same directory replaces the first one's
  // output.
  std::filesystem::path log = dir / "run-output.txt";
  RunResult result;
  result.exit_code = wait_program(start_program(argv, log), limit_s);
  result.output = read_file(log);
  return result;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return false;
  std::string line;
  std::getline(stat, line);
  // The state follows the parenthesised command name.
  size_t close = line.rfind(')');
  // Searching for the last parenthesis copes with names that contain one: in "42 (a) b) S" the
  // state is S. A zombie (Z) has already ended and counts as gone.
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

std::vector<pid_t> read_pids(const std::filesystem::path& path) {
  std::vector<pid_t> pids;
  std::ifstream in(path);
  long pid;
  while (in >> pid) pids.push_back(static_cast<pid_t>(pid));
  return pids;
}

}  // namespace testing_support
