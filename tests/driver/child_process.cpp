/*
 * Starts a program with its standard input and output tied to pipes, exchanges bytes with it and
 * collects its exit status. The constructor leaves either a child with both pipe ends open or,
 * when a pipe or the fork fails, no process and both descriptors at -1. Reads wait in poll()
 * against one deadline per call. wait_exit() polls waitpid() and stores the result in status_, so
 * a reaped pid is not waited for twice.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because a negative timeout makes poll() wait forever.
int ms_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void close_fd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd) {
  // A child that dies must not take the caller with it on the next write.
  signal(SIGPIPE, SIG_IGN);
  int to_child[2];
  int from_child[2];
  // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold its own
  // input open and never see its end.
  if (pipe2(to_child, O_CLOEXEC) != 0) return;
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return;
  }
  // Built before fork(), so the child allocates nothing before execv(); the pointers borrow from
  // program and args.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent must drop the child's ends: holding from_child[1] would keep read() from ever
  // reporting the end of output.
  close(to_child[0]);
  close(from_child[1]);
  input_fd_ = to_child[1];
  output_fd_ = from_child[0];
  if (pid_ < 0) {
    close_fd(&input_fd_);
    close_fd(&output_fd_);
  }
}

ChildProcess::~ChildProcess() {
  close_fd(&input_fd_);
  close_fd(&output_fd_);
  // Timeout 0 gives a child still running no grace: one waitpid() check, then SIGKILL.
  if (pid_ > 0 && status_ < 0) wait_exit(0);
}

bool ChildProcess::write_input(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    if (input_fd_ < 0) return false;
    const ssize_t n = write(input_fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void ChildProcess::close_input() { close_fd(&input_fd_); }

std::string ChildProcess::read_output(size_t count, int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string output;
  char buffer[4096];
  while (output_fd_ >= 0 && output.size() < count) {
    pollfd pfd{output_fd_, POLLIN, 0};
    const int r = poll(&pfd, 1, ms_left(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    // Capped at what is still missing, so bytes past count stay in the pipe for the next call.
    const ssize_t n = read(output_fd_, buffer, std::min(sizeof buffer, count - output.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  return output;
}

std::string ChildProcess::read_chunk(int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  char buffer[4096];
  while (output_fd_ >= 0) {
    pollfd pfd{output_fd_, POLLIN, 0};
    const int r = poll(&pfd, 1, ms_left(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    const ssize_t n = read(output_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    return std::string(buffer, static_cast<size_t>(n));
  }
  return {};
}

std::string ChildProcess::read_all_output(int timeout_ms) {
  // npos is the largest size_t, so in practice the end of output, an error or the deadline stops
  // the loop.
  return read_output(std::string::npos, timeout_ms);
}

int ChildProcess::wait_exit(int timeout_ms) {
  if (pid_ <= 0) return -1;
  if (status_ >= 0) return status_;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int raw = 0;
  pid_t r = 0;
  for (;;) {
    r = waitpid(pid_, &raw, WNOHANG);
    if (r != 0 || Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (r == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &raw, 0);
    // The call that timed out returns -1, but a later one gets the stored 137 (128 + 9).
    status_ = 128 + SIGKILL;
    return -1;
  }
  if (r < 0) {
    status_ = 255;
    return -1;
  }
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return status_;
}

int run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                int timeout_ms) {
  ChildProcess child(program, args, cwd);
  if (!child.started()) return -1;
  child.close_input();
  // Draining first keeps a child with much output from blocking on a full pipe. Both waits get the
  // full timeout_ms, so the call can take about twice that.
  child.read_all_output(timeout_ms);
  return child.wait_exit(timeout_ms);
}
