/*
 * Reads and writes whole record files as raw memory images of the header and the record array.
 * Reading checks the magic, then the version and layout, then the record count against the file
 * size, and only then allocates the records. Writing fills in the layout fields itself and moves
 * the file into place once its bytes have been flushed without error. Failures leave as exceptions
 * whose message starts with the path concerned.
 */
#include "training/records/record_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace selfplay {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw std::runtime_error(path + ": " + what);
}

}  // namespace

// The sign flips so that high classes stand for even stones scoring: -2 gives class 5, 0 gives 3,
// and 4 is clamped to class 0.
int32_t label_of(int32_t end_score) { return std::clamp(-end_score, -3, 3) + 3; }

RecordFile read_record_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path, "cannot open");
  RecordFile file;
  in.read(reinterpret_cast<char*>(&file.header), sizeof(FileHeader));
  // The byte count is tested first, so a file shorter than the magic is called foreign. One with
  // the right magic but an incomplete header is reported as truncated below.
  if (in.gcount() < static_cast<std::streamsize>(sizeof(kMagic)) ||
      std::memcmp(file.header.magic, kMagic, sizeof(kMagic)) != 0)
    fail(path, "not a self-play record file");
  if (in.gcount() != static_cast<std::streamsize>(sizeof(FileHeader))) fail(path, "truncated header");
  const FileHeader& h = file.header;
  if (h.version > kFormatVersion)
    fail(path, "format version " + std::to_string(h.version) + " is newer than this program's " +
                   std::to_string(kFormatVersion));
  if (h.version != kFormatVersion || h.header_size != kHeaderSize || h.record_size != sizeof(Record))
    fail(path, "unsupported layout");
  // Bounded before allocating, so a corrupt count cannot ask for terabytes.
  in.seekg(0, std::ios::end);
  // Cannot wrap below zero, because a full header has already been read. A file of 5632 bytes has
  // a body of 5120, which is 16 records of 320.
  const uint64_t body = static_cast<uint64_t>(in.tellg()) - kHeaderSize;
  if (h.record_count != body / sizeof(Record) || body % sizeof(Record) != 0)
    fail(path, "truncated: header says " + std::to_string(h.record_count) + " records, file holds " +
                   std::to_string(body / sizeof(Record)) +
                   (body % sizeof(Record) ? " and a partial one" : ""));
  // The size check left the stream at the end of the file, so it must go back to the first record.
  in.seekg(kHeaderSize);
  file.records.resize(h.record_count);
  in.read(reinterpret_cast<char*>(file.records.data()),
          static_cast<std::streamsize>(h.record_count * sizeof(Record)));
  if (!in) fail(path, "read failed");
  return file;
}

void write_record_file(const std::string& path, const RecordFile& file) {
  // Works on a copy, so the caller's header keeps its values. Seed, shard, noise and policy text
  // are written as given; the magic, version, sizes and count are replaced below.
  FileHeader header = file.header;
  std::memcpy(header.magic, kMagic, sizeof(kMagic));
  header.version = kFormatVersion;
  header.header_size = kHeaderSize;
  header.record_size = sizeof(Record);
  header.record_count = file.records.size();
  const std::string temp = path + ".part";
  {
    // The enclosing block closes the stream before the rename.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) fail(temp, "cannot create");
    out.write(reinterpret_cast<const char*>(&header), sizeof(header));
    out.write(reinterpret_cast<const char*>(file.records.data()),
              static_cast<std::streamsize>(file.records.size() * sizeof(Record)));
    // Pushes buffered bytes out now, so that a full disk shows in the stream state tested next.
    out.flush();
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      fail(temp, "write failed");
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    fail(path, "cannot rename the finished file into place");
  }
}

}  // namespace selfplay
