/*
 * Backs path-based parsers with real files in one temporary directory, which the first instance
 * creates and the whole process shares.
 */
#include "fuzz/scratch_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

std::string process_dir() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "curling-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    // Static because the captureless handler cannot hold it, and constructed before the atexit
    // call so that it outlives the handler's run.
    static const std::string removed = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed, ignored);
    });
    return pattern;
  }();
  return dir;
}

}  // namespace

ScratchFile::ScratchFile(const std::string& name) : dir_(process_dir()), path_(dir_ + "/" + name) {}

const std::string& ScratchFile::write(const uint8_t* data, size_t size) const {
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffer, so a write that fails late is still caught below.
  out.close();
  if (!out) {
    std::perror(path_.c_str());
    std::abort();
  }
  return path_;
}
