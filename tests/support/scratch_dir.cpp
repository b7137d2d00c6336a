/*
 * Creates a uniquely named directory on construction, writes files into it on request and deletes
 * the whole tree on destruction.
 */
#include "tests/support/scratch_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "curling-test-XXXXXX").string();
  // Without a temporary directory no test that needs one can mean anything.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  // Copied only now, because mkdtemp replaces the XXXXXX in place.
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::write(const std::string& name, const std::string& contents) const {
  const std::filesystem::path file = path_ / name;
  std::ofstream out(file, std::ios::binary);
  out << contents;
  return file.string();
}
