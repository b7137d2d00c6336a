#pragma once

#include <string>

// Writes one network of the default architecture (the one `curling-net
// random` writes, seed 1, weights of shot 0) to DIR/placeholder_net.txt and
// returns its path, or an empty string when it cannot be written.
std::string write_placeholder_network(const std::string& dir);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object is destroyed.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::string& path() const { return path_; }  // empty if none could be made

 private:
  std::string path_;
};
