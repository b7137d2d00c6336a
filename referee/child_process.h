#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace referee {

using Clock = std::chrono::steady_clock;

enum class IoStatus { kOk, kTimeout, kClosed, kInterrupted };

// A child process with pipes on its standard input and output (its standard
// error is ours). It leads a process group of its own, so that stopping it
// also ends whatever it started, and it is killed if the referee dies.
// Descendants that leave its group (setsid, say) are caught once they are
// orphaned: see adopt_orphans(). Every wait also ends when a termination
// signal arrives.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { stop(std::chrono::milliseconds(0)); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Runs argv (argv[0] searched in PATH) in `dir` (empty: the current
  // directory). On failure returns false and describes why in `error`.
  bool start(const std::vector<std::string>& argv, const std::string& dir, std::string* error);
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Writes `data` with one write call (it must fit in PIPE_BUF, so the
  // child sees it whole), waiting for room in the pipe until `deadline`.
  IoStatus write_message(const std::string& data, Clock::time_point deadline);
  // Appends what the child wrote, waiting until `deadline` for the first byte.
  IoStatus read_some(std::string* out, Clock::time_point deadline);
  // Throws away output that is already waiting; kClosed if the output closed.
  IoStatus discard_pending();

  // How the process ended, for a child whose output has closed or that
  // refuses input: waits up to `grace` for it to end and says "exited with
  // status N", "was killed by signal N (name)" or, if it still runs,
  // "closed its output".
  std::string describe_exit(std::chrono::milliseconds grace);

  // Closes the child's input, gives it `grace` to end by itself, then kills
  // its whole process group and reaps it. Does nothing when not running.
  void stop(std::chrono::milliseconds grace);

 private:
  bool has_exited(std::string* how);

  pid_t pid_ = -1;
  int in_fd_ = -1;   // our end of the child's standard input
  int out_fd_ = -1;  // our end of the child's standard output
};

// Makes the referee the reaper of its orphaned descendants
// (PR_SET_CHILD_SUBREAPER): a process whose parent dies is handed to the
// referee instead of init, so that stopping a child can kill and reap
// whatever the child left behind, wherever it went. Call it once at start.
void adopt_orphans();

// Reaps the orphans that have ended, leaving the living ones to the player
// that may still use them; call it now and then, so that a player that
// keeps leaving short-lived processes behind does not fill the process table.
void reap_dead_orphans();

// Sleeps until `deadline`; false if a termination signal cut the sleep short.
bool sleep_until(Clock::time_point deadline);

}  // namespace referee
