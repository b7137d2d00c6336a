#pragma once
// The self-play record file: a small header, then fixed-size little-endian
// records, one per shot. The layout is documented in the README; the Python
// reader in training/ mirrors it field for field.
#include <cstdint>
#include <string>
#include <vector>

// Records are written and read in memory order, which is the file's order
// only on a little-endian machine.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the record file is little-endian");

namespace selfplay {

constexpr char kMagic[8] = {'C', 'U', 'R', 'L', 'S', 'E', 'L', 'F'};
constexpr uint32_t kFormatVersion = 1;
constexpr uint32_t kHeaderSize = 512;
constexpr uint32_t kPolicyTextSize = 448;

// 512 bytes at the start of the file.
struct FileHeader {
  char magic[8];
  uint32_t version;
  uint32_t header_size;  // kHeaderSize
  uint32_t record_size;  // sizeof(Record)
  uint32_t reserved0;
  uint64_t record_count;
  uint64_t seed;
  uint32_t shard;
  uint32_t ends;  // ends asked for; record_count == 16 * ends
  float sigma1;
  float sigma2;
  int32_t free_guard;
  uint32_t reserved1;
  // The policy MIX as given, NUL-padded; a record's `policy` indexes its
  // comma-separated entries from 0.
  char policy[kPolicyTextSize];
};
static_assert(sizeof(FileHeader) == kHeaderSize, "header layout");

// 320 bytes per shot.
struct Record {
  int32_t end;       // end index within the file, from 0
  int32_t shot;      // shot number 0..15 (the thrown stone's index)
  float before[32];  // x0 y0 .. x15 y15 before the shot; (0, 0) not in play
  float u, v;        // the candidate in the search's window
  int32_t spin;
  float asked_vx, asked_vy;
  int32_t asked_spin;
  float thrown_vx, thrown_vy;  // after the throwing noise
  int32_t thrown_spin;
  float after[32];
  int32_t foul;       // 1 for a free-guard-zone foul
  int32_t end_score;  // the end's final score, positive when odd stones score
  int32_t label;      // clamp(-end_score, -3, 3) + 3
  int32_t policy;     // index of the policy entry that chose the shot
  uint32_t reserved;
};
static_assert(sizeof(Record) == 320, "record layout");

struct RecordFile {
  FileHeader header;
  std::vector<Record> records;
};

// The class a network output stands for, from the end's final score.
int32_t label_of(int32_t end_score);

// Reads a whole record file. Throws std::runtime_error with a message naming
// the file when it is missing, foreign, of a newer version or truncated.
RecordFile read_record_file(const std::string& path);

// Writes `file` to a temporary name beside `path` and renames it into place,
// so a half-written file never passes for data. Throws std::runtime_error.
void write_record_file(const std::string& path, const RecordFile& file);

}  // namespace selfplay
