#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A file in a directory of the fuzzer process's own, rewritten for every
// input of the harnesses whose parser reads a path. The directory is removed
// when the process exits.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& name);
  // Replaces the file's contents; returns its path.
  const std::string& write(const uint8_t* data, size_t size) const;
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::string path_;
};
