// The player's replies cannot be written: standard output on a full device,
// or a pipe whose reader is gone. The player must say so and exit with 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/scratch_dir.h"

namespace {

struct Outcome {
  int exit_status = -1;  // 128 + signal when killed by one, -1 when it hung
  std::string error_output;
};

// Runs the player in `cwd` with `input` on standard input (then its end),
// standard output on `out_fd` and standard error collected.
Outcome run_player_writing_to(int out_fd, const std::string& input, const std::string& cwd) {
  int in_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    // The player must not rely on an inherited SIGPIPE disposition.
    signal(SIGPIPE, SIG_DFL);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execl(PLAYER_EXE, PLAYER_EXE, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in_pipe[0]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);
  (void)!write(in_pipe[1], input.data(), input.size());
  close(in_pipe[1]);

  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  char buffer[512];
  for (;;) {
    pollfd pfd{err_pipe[0], POLLIN, 0};
    if (poll(&pfd, 1, 100) > 0) {
      const ssize_t n = read(err_pipe[0], buffer, sizeof buffer);
      if (n <= 0) break;
      outcome.error_output.append(buffer, static_cast<size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
  }
  close(err_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (std::chrono::steady_clock::now() > deadline) return outcome;
  outcome.exit_status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return outcome;
}

struct OutputCase {
  const char* name;
  int (*open_output)();  // the player's standard output; the caller closes it
  const char* reason;    // strerror text of the failed write
};

int full_device() { return open("/dev/full", O_WRONLY | O_CLOEXEC); }

int pipe_without_reader() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  close(fds[0]);
  return fds[1];
}

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class PlayerOutputFailure : public testing::TestWithParam<OutputCase> {};

TEST_P(PlayerOutputFailure, EndsWithAMessageAndStatusOne) {
  ScratchDir dir;
  const int out_fd = GetParam().open_output();
  ASSERT_GE(out_fd, 0);
  // A GO before ISREADY replies at once, so no networks are needed.
  const Outcome outcome = run_player_writing_to(out_fd, "GO 1000 1000\n", dir.path().string());
  close(out_fd);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.error_output,
            std::string("curling-player: cannot write a reply: ") + GetParam().reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(Outputs, PlayerOutputFailure,
                         testing::Values(OutputCase{"FullDevice", full_device, "No space left on device"},
                                         OutputCase{"ClosedPipe", pipe_without_reader, "Broken pipe"}),
                         [](const testing::TestParamInfo<OutputCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
