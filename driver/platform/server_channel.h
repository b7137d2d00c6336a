#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The two standard handles through which the server speaks to the player,
// read and written as raw bytes. One implementation per platform, chosen by
// the build (server_channel_posix.cpp, server_channel_windows.cpp).
class ServerChannel {
 public:
  // What read() returns when nothing arrived within its timeout.
  static constexpr long kTimedOut = -1;

  // `in_fd` and `out_fd` are C runtime descriptors (0 and 1 in the player).
  ServerChannel(int in_fd, int out_fd);
  ~ServerChannel();
  ServerChannel(const ServerChannel&) = delete;
  ServerChannel& operator=(const ServerChannel&) = delete;

  // Waits for input for at most `timeout_ms` (-1: without limit) and reads at
  // most `size` bytes. Returns the byte count, 0 at the end of input or on a
  // failed read, or kTimedOut. An input handed over in non-blocking mode is
  // waited on: no data yet is not the end.
  long read(char* buffer, size_t size, int timeout_ms);
  // Writes all bytes with one write (repeated only when the pipe takes part
  // of them, waiting for room). Returns what went wrong when the write
  // failed, or an empty string.
  std::string write(std::string_view bytes);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
