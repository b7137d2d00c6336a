#include "referee/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <initializer_list>

namespace referee {

namespace {

// Atomic, since every slot thread reads it while the handler may run on any
// thread; a lock-free atomic is safe in a signal handler.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
int g_pipe[2] = {-1, -1};

void on_signal(int signal) {
  int saved_errno = errno;  // the interrupted code may be about to read it
  g_signal = signal;
  if (g_pipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = ::write(g_pipe[1], &byte, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

}  // namespace

void install_termination_handlers() {
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  // A player that has gone away shows up as a failed write, not a signal.
  signal(SIGPIPE, SIG_IGN);
}

bool termination_requested() { return g_signal != 0; }
int termination_signal() { return g_signal; }
int termination_fd() { return g_pipe[0]; }

}  // namespace referee
