#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ProcessResult {
  int status = -1;  // exit status, or -1 if the process did not exit normally
  std::string out;
  std::string err;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Registers a file or folder that the test program writes in the temporary
// folder, to be removed when the program ends; returns the path.
inline std::string removed_at_exit(const std::string& path) {
  struct Paths {
    std::vector<std::string> list;
    ~Paths() {
      for (const std::string& p : list) {
        std::error_code ignored;
        std::filesystem::remove_all(p, ignored);
      }
    }
  };
  static Paths paths;
  paths.list.push_back(path);
  return path;
}

// Runs `program` with `args` (no shell), capturing both output streams.
inline ProcessResult run_process(const std::string& program, const std::vector<std::string>& args) {
  const std::string base = ::testing::TempDir() + "proc_" + std::to_string(getpid());
  const std::string out_path = base + ".out", err_path = base + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ProcessResult result;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  return result;
}

// Runs `program` with each argument list and expects it to fail cleanly: a
// status above 0, nothing on standard output, and a message containing
// `prefix` on standard error.
inline void expect_clean_failures(const std::string& program,
                                  const std::vector<std::vector<std::string>>& cases,
                                  const std::string& prefix) {
  for (const auto& args : cases) {
    const ProcessResult r = run_process(program, args);
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_GT(r.status, 0) << line;
    EXPECT_TRUE(r.out.empty()) << line << ": " << r.out;
    EXPECT_NE(r.err.find(prefix), std::string::npos) << line << ": " << r.err;
  }
}
