// Anonymous pipes on Windows have no overlapped reads and no read with a
// timeout, and PeekNamedPipe fails under Wine on the pipes it hands over. So
// a reader thread blocks in ReadFile and hands the bytes over; the command
// loop waits for them with a timeout.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "driver/platform/server_channel.h"

namespace {

// Bytes the reader thread holds at most before it stops reading, so that a
// server that floods a busy player fills the pipe as on Linux, not the memory.
constexpr size_t kMaxHeldBytes = 65536;

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Shared by the command loop and the reader thread. The thread may outlive
// the channel (it can be blocked in ReadFile when the loop ends), so both
// own it.
struct Inbox {
  std::mutex mutex;
  std::condition_variable changed;
  std::string bytes;
  bool ended = false;
};

void read_until_end(HANDLE input, std::shared_ptr<Inbox> inbox) {
  char buffer[1024];
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(inbox->mutex);
      inbox->changed.wait(lock, [&] { return inbox->bytes.size() < kMaxHeldBytes; });
    }
    DWORD n = 0;
    const BOOL ok = ReadFile(input, buffer, sizeof buffer, &n, nullptr);
    std::lock_guard<std::mutex> lock(inbox->mutex);
    // A closed pipe fails with ERROR_BROKEN_PIPE; a file or a Unix pipe under
    // Wine reads 0 bytes at its end.
    if (!ok || n == 0) {
      inbox->ended = true;
      inbox->changed.notify_all();
      return;
    }
    inbox->bytes.append(buffer, n);
    inbox->changed.notify_all();
  }
}

}  // namespace

struct ServerChannel::Impl {
  HANDLE input;
  HANDLE output;
  std::shared_ptr<Inbox> inbox;
};

ServerChannel::ServerChannel(int in_fd, int out_fd)
    : impl_(new Impl{handle_of(in_fd), handle_of(out_fd), std::make_shared<Inbox>()}) {
  // The network loader's lines go through the C runtime to the same output;
  // like the replies they are raw bytes, with no CR added before LF.
  _setmode(out_fd, _O_BINARY);
  std::thread(read_until_end, impl_->input, impl_->inbox).detach();
}

ServerChannel::~ServerChannel() = default;

long ServerChannel::read(char* buffer, size_t size, int timeout_ms) {
  Inbox& inbox = *impl_->inbox;
  std::unique_lock<std::mutex> lock(inbox.mutex);
  auto has_news = [&] { return !inbox.bytes.empty() || inbox.ended; };
  if (timeout_ms < 0) {
    inbox.changed.wait(lock, has_news);
  } else if (!inbox.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), has_news)) {
    return kTimedOut;
  }
  if (inbox.bytes.empty()) return 0;
  const size_t n = std::min(size, inbox.bytes.size());
  std::memcpy(buffer, inbox.bytes.data(), n);
  inbox.bytes.erase(0, n);
  inbox.changed.notify_all();
  return static_cast<long>(n);
}

std::string ServerChannel::write(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(impl_->output, bytes.data() + done, chunk, &n, nullptr))
      return "WriteFile failed with error " + std::to_string(GetLastError());
    if (n == 0) return "WriteFile wrote nothing";
    done += n;
  }
  return {};
}
