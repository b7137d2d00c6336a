#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// A program started with pipes on its standard input and output, for tests
// and benchmarks that talk to a process. Every wait has a timeout, so a hung
// child cannot hang the caller; the destructor kills and reaps it.
class ChildProcess {
 public:
  // Runs `program` with `args` in the directory `cwd`; standard error is
  // shared with the caller.
  ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Writes all bytes to the child's standard input with one write call
  // (repeated only if the pipe takes part of them). False once the child is gone.
  bool write_input(std::string_view bytes);
  void close_input();
  // What the child writes until `count` bytes have come, its output ends or
  // `timeout_ms` pass.
  std::string read_output(size_t count, int timeout_ms);
  // What one read returns once output is there, within `timeout_ms`.
  std::string read_chunk(int timeout_ms);
  // Everything until the child's output ends or `timeout_ms` pass.
  std::string read_all_output(int timeout_ms);
  // Exit status, 128 + signal for a killed child, or -1 when it did not end
  // within `timeout_ms` (it is killed then).
  int wait_exit(int timeout_ms);

 private:
  pid_t pid_ = -1;
  int input_fd_ = -1;
  int output_fd_ = -1;
  int status_ = -1;
};

// Runs a program to its end with no input; returns its exit status as
// wait_exit() does.
int run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                int timeout_ms);
