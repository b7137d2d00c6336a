// The self-play record reader on arbitrary files: it either refuses a file
// with std::runtime_error or returns records that the writer turns back into
// exactly the bytes that were read.
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_file.h"
#include "training/records/record_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFile input("records.bin");
  static const ScratchFile output("rewritten.bin");
  selfplay::RecordFile file;
  try {
    file = selfplay::read_record_file(input.write(data, size));
  } catch (const std::runtime_error&) {
    return 0;
  }
  FUZZ_CHECK(file.records.size() == file.header.record_count, "%zu records, the header says %llu",
             file.records.size(), static_cast<unsigned long long>(file.header.record_count));
  selfplay::write_record_file(output.path(), file);
  std::ifstream in(output.path(), std::ios::binary);
  const std::string rewritten((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FUZZ_CHECK(rewritten == std::string(reinterpret_cast<const char*>(data), size),
             "the file does not round-trip");
  return 0;
}
