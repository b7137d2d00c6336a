#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/platform/server_channel.h"

namespace {

enum class Wait { kReady, kTimeout, kError };

// Waits until `fd` is ready for `events` (a hang-up counts: the next read or
// write then sees it), or for `timeout_ms` (-1: no limit).
Wait wait_for(int fd, short events, int timeout_ms) {
  for (;;) {
    pollfd pfd{fd, events, 0};
    const int r = poll(&pfd, 1, timeout_ms);
    if (r > 0) return Wait::kReady;
    if (r == 0) return Wait::kTimeout;
    if (errno != EINTR) return Wait::kError;
  }
}

// A descriptor that the server handed over in non-blocking mode has nothing
// to give or no room yet; that is no failure.
bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

struct ServerChannel::Impl {
  int in_fd;
  int out_fd;
};

ServerChannel::ServerChannel(int in_fd, int out_fd) : impl_(new Impl{in_fd, out_fd}) {}

ServerChannel::~ServerChannel() = default;

long ServerChannel::read(char* buffer, size_t size, int timeout_ms) {
  if (timeout_ms >= 0 && wait_for(impl_->in_fd, POLLIN, timeout_ms) == Wait::kTimeout) return kTimedOut;
  for (;;) {
    const ssize_t n = ::read(impl_->in_fd, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && would_block(errno) && wait_for(impl_->in_fd, POLLIN, -1) != Wait::kError) continue;
    return n > 0 ? static_cast<long>(n) : 0;
  }
}

std::string ServerChannel::write(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(impl_->out_fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && would_block(errno) && wait_for(impl_->out_fd, POLLOUT, -1) != Wait::kError) continue;
    if (n < 0) return std::strerror(errno);
    // A write of a non-empty reply that takes nothing would repeat forever.
    if (n == 0) return std::strerror(EIO);
    done += static_cast<size_t>(n);
  }
  return {};
}
