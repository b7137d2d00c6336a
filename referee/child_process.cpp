#include "referee/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <set>
#include <thread>

#include "referee/termination.h"

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace referee {

namespace {

// What a child reports through its exec pipe when it cannot run the program.
struct StartFailure {
  int stage;  // 0: changing directory, 1: exec
  int error;
};

// The player processes the referee runs now. Any other child of the
// referee is an orphan left by a player. Starting a child and sweeping
// orphans take the lock, so that a child just forked is never taken for one.
std::mutex g_players_mutex;
std::set<pid_t> g_players;

struct ChildEntry {
  pid_t pid;
  bool zombie;
};

// The processes whose parent is `parent`, from /proc.
std::vector<ChildEntry> children_of(pid_t parent) {
  std::vector<ChildEntry> children;
  DIR* proc = ::opendir("/proc");
  if (!proc) return children;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid <= 0) continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent) {
      children.push_back({static_cast<pid_t>(pid), state == 'Z'});
    }
  }
  ::closedir(proc);
  return children;
}

// Kills and reaps every orphan handed to the referee; an orphan's own
// children come to the referee when it dies and go in the next round.
// Bounded, so that a descendant that forks without end cannot hold us here.
void sweep_orphans() {
  std::lock_guard<std::mutex> lock(g_players_mutex);
  for (int round = 0; round < 1000; ++round) {
    std::vector<pid_t> orphans;
    for (const ChildEntry& child : children_of(::getpid())) {
      if (g_players.count(child.pid) == 0) orphans.push_back(child.pid);
    }
    if (orphans.empty()) return;
    for (pid_t pid : orphans) {
      ::kill(-pid, SIGKILL);  // its group, if it leads one
      ::kill(pid, SIGKILL);
    }
    for (pid_t pid : orphans) {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

void close_fd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

int poll_timeout_ms(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left < 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// Waits until `fd` is ready for `events`, the deadline passes or a stop is requested.
IoStatus wait_for(int fd, short events, Clock::time_point deadline) {
  while (true) {
    if (termination_requested()) return IoStatus::kInterrupted;
    pollfd fds[2] = {{fd, events, 0}, {termination_fd(), POLLIN, 0}};
    int n = ::poll(fds, termination_fd() >= 0 ? 2 : 1, poll_timeout_ms(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (termination_requested()) return IoStatus::kInterrupted;
    if (n > 0 && fds[0].revents != 0) return IoStatus::kOk;
    if (Clock::now() >= deadline) return IoStatus::kTimeout;
  }
}

// Runs in the forked child. Other threads of the referee may have held locks
// at the fork, so it allocates nothing: `args` was built before.
[[noreturn]] void run_child(char* const* args, const std::string& dir, int in_read, int out_write,
                            int report_fd, pid_t parent) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) _exit(127);  // the referee is already gone
  ::signal(SIGPIPE, SIG_DFL);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
  ::dup2(in_read, STDIN_FILENO);
  ::dup2(out_write, STDOUT_FILENO);
  // No descriptor of the referee (log files, the other player's pipes) may
  // leak into the player.
  ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  StartFailure failure{0, 0};
  if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
    failure = {0, errno};
  } else {
    ::execvp(args[0], args);
    failure = {1, errno};
  }
  ssize_t ignored = ::write(report_fd, &failure, sizeof failure);
  (void)ignored;
  _exit(127);
}

}  // namespace

bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& dir, std::string* error) {
  stop(std::chrono::milliseconds(0));
  if (argv.empty()) {
    *error = "empty command";
    return false;
  }
  int in_pipe[2], out_pipe[2], report_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    ::close(in_pipe[0]), ::close(in_pipe[1]);
    return false;
  }
  if (::pipe2(report_pipe, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) ::close(fd);
    return false;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t parent = ::getpid();
  std::unique_lock<std::mutex> players_lock(g_players_mutex);
  pid_t pid = ::fork();
  if (pid == 0) run_child(args.data(), dir, in_pipe[0], out_pipe[1], report_pipe[1], parent);
  if (pid > 0) g_players.insert(pid);
  players_lock.unlock();
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(report_pipe[1]);
  if (pid < 0) {
    *error = std::string("fork: ") + std::strerror(errno);
    for (int fd : {in_pipe[1], out_pipe[0], report_pipe[0]}) ::close(fd);
    return false;
  }
  ::setpgid(pid, pid);  // also here, so that the group exists before we might signal it
  pid_ = pid;
  in_fd_ = in_pipe[1];
  out_fd_ = out_pipe[0];

  StartFailure failure{};
  ssize_t n;
  do {
    n = ::read(report_pipe[0], &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  ::close(report_pipe[0]);
  if (n == static_cast<ssize_t>(sizeof failure)) {
    *error =
        (failure.stage == 0 ? "cannot enter directory '" + dir + "': " : "cannot run '" + argv[0] + "': ") +
        std::strerror(failure.error);
    stop(std::chrono::milliseconds(0));
    return false;
  }
  ::fcntl(in_fd_, F_SETFL, ::fcntl(in_fd_, F_GETFL) | O_NONBLOCK);
  ::fcntl(out_fd_, F_SETFL, ::fcntl(out_fd_, F_GETFL) | O_NONBLOCK);
  return true;
}

IoStatus ChildProcess::write_message(const std::string& data, Clock::time_point deadline) {
  if (in_fd_ < 0) return IoStatus::kClosed;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(in_fd_, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return IoStatus::kClosed;  // EPIPE: the child is gone
    IoStatus s = wait_for(in_fd_, POLLOUT, deadline);
    if (s != IoStatus::kOk) return s;
  }
  return IoStatus::kOk;
}

IoStatus ChildProcess::read_some(std::string* out, Clock::time_point deadline) {
  if (out_fd_ < 0) return IoStatus::kClosed;
  while (true) {
    char buffer[4096];
    ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
    if (n > 0) {
      out->append(buffer, static_cast<size_t>(n));
      return IoStatus::kOk;
    }
    if (n == 0) return IoStatus::kClosed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return IoStatus::kClosed;
    IoStatus s = wait_for(out_fd_, POLLIN, deadline);
    if (s != IoStatus::kOk) return s;
  }
}

IoStatus ChildProcess::discard_pending() {
  if (out_fd_ < 0) return IoStatus::kClosed;
  // Bounded, so that a child that writes without pause cannot hold us here.
  for (int reads = 0; reads < 256; ++reads) {
    char buffer[4096];
    ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
    if (n > 0) continue;
    if (n == 0) return IoStatus::kClosed;
    if (errno == EINTR) continue;
    return errno == EAGAIN ? IoStatus::kOk : IoStatus::kClosed;
  }
  return IoStatus::kOk;
}

bool ChildProcess::has_exited(std::string* how) {
  // WNOWAIT leaves the child a zombie: its process group stays reserved
  // until stop() has signalled the group and reaped it.
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid != pid_) {
    return false;
  }
  if (info.si_code == CLD_EXITED) {
    *how = "exited with status " + std::to_string(info.si_status);
  } else {
    const char* name = ::strsignal(info.si_status);
    *how = "was killed by signal " + std::to_string(info.si_status) + " (" + (name ? name : "?") + ")";
  }
  return true;
}

std::string ChildProcess::describe_exit(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return "is not running";
  Clock::time_point deadline = Clock::now() + grace;
  std::string how;
  while (!has_exited(&how)) {
    if (Clock::now() >= deadline) return "closed its output";
    if (!sleep_until(std::min(deadline, Clock::now() + std::chrono::milliseconds(5))))
      return "closed its output";
  }
  return how;
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return;
  close_fd(&in_fd_);  // end of input: a well-behaved player ends now
  if (grace.count() > 0) {
    Clock::time_point deadline = Clock::now() + grace;
    std::string how;
    while (!has_exited(&how) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard<std::mutex> lock(g_players_mutex);
    g_players.erase(pid_);
  }
  close_fd(&out_fd_);
  pid_ = -1;
  // What it left outside its group has been handed to us by now.
  sweep_orphans();
}

void adopt_orphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

void reap_dead_orphans() {
  std::lock_guard<std::mutex> lock(g_players_mutex);
  for (const ChildEntry& child : children_of(::getpid())) {
    if (child.zombie && g_players.count(child.pid) == 0) ::waitpid(child.pid, nullptr, WNOHANG);
  }
}

bool sleep_until(Clock::time_point deadline) {
  while (true) {
    if (termination_requested()) return false;
    if (Clock::now() >= deadline) return true;
    pollfd fd{termination_fd(), POLLIN, 0};
    int n = ::poll(&fd, termination_fd() >= 0 ? 1 : 0, poll_timeout_ms(deadline));
    if (n > 0) return false;
  }
}

}  // namespace referee
