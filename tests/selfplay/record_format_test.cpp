/*
 * Tests the record file on disk and the label derived from a score. A small file is written and
 * read back, then copies of its bytes are damaged one way at a time and the reader has to throw an
 * error naming both the path and the fault. Damage is done on raw bytes, so these tests depend on
 * the header's layout.
 */
#include "training/records/record_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/scratch_dir.h"

namespace selfplay {
namespace {

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Value initialization zeroes whatever is not set here. The seed uses all eight bytes with
// different values, so a cut to 32 bits would show, and the second record differs from the first.
// The record count stays 0, as the writer fills it in.
RecordFile two_records() {
  RecordFile file{};
  file.header.seed = 0x123456789abcdef0ull;
  file.header.shard = 7;
  std::strcpy(file.header.policy, "random");
  file.records.resize(2);
  file.records[1].shot = 1;
  file.records[1].after[3] = 4.5f;
  file.records[1].label = 6;
  return file;
}

TEST(RecordFile, WrittenFileReadsBackWithItsHeaderAndNoTemporaryLeft) {
  ScratchDir dir;
  const std::string path = (dir.path() / "a.bin").string();
  write_record_file(path, two_records());
  const RecordFile back = read_record_file(path);
  EXPECT_EQ(back.header.record_count, 2u);
  EXPECT_EQ(back.header.seed, 0x123456789abcdef0ull);
  EXPECT_EQ(back.header.shard, 7u);
  EXPECT_STREQ(back.header.policy, "random");
  ASSERT_EQ(back.records.size(), 2u);
  EXPECT_EQ(back.records[1].after[3], 4.5f);
  EXPECT_EQ(back.records[1].label, 6);
  EXPECT_EQ(read_bytes(path).size(), kHeaderSize + 2 * sizeof(Record));
  // Counts the directory entries: only a.bin may remain after writing.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Each case damages a good two-record file; the reader must refuse it with
// a message that says why.
struct Damage {
  // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::string (*apply)(std::string bytes);
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

void put_u32(std::string& bytes, size_t offset, uint32_t value) { std::memcpy(&bytes[offset], &value, 4); }

const Damage kDamages[] = {
    {"EmptyFile", [](std::string) { return std::string(); }, "not a self-play record file"},
    {"ForeignFile", [](std::string b) { return "GIF89a" + b.substr(6); }, "not a self-play record file"},
    {"HeaderCut", [](std::string b) { return b.substr(0, 100); }, "truncated header"},
    {"LastRecordCut", [](std::string b) { return b.substr(0, b.size() - 1); }, "truncated"},
    {"LastRecordMissing", [](std::string b) { return b.substr(0, b.size() - sizeof(Record)); }, "truncated"},
    {"ExtraBytes", [](std::string b) { return b + "x"; }, "partial"},
    {"NewerVersion",
     [](std::string b) {
       // The format version sits at byte 8 of the header; one above the current version must be
       // reported as newer, not as damage.
       put_u32(b, 8, kFormatVersion + 1);
       return b;
     },
     "newer"},
    {"OtherRecordSize",
     [](std::string b) {
       // Byte 16 holds the record size. The rest of the file stays intact, so only this field can
       // cause the refusal.
       put_u32(b, 16, 256);
       return b;
     },
     "unsupported layout"},
};

class RecordFileRefusal : public ::testing::TestWithParam<Damage> {};

TEST_P(RecordFileRefusal, NamesTheFileAndTheFault) {
  ScratchDir dir;
  const std::string good = (dir.path() / "good.bin").string();
  write_record_file(good, two_records());
  const std::string path = dir.write("bad.bin", GetParam().apply(read_bytes(good)));
  try {
    read_record_file(path);
    FAIL() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordFileRefusal, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordFile, MissingFileIsRefused) {
  ScratchDir dir;
  EXPECT_THROW(read_record_file((dir.path() / "none.bin").string()), std::runtime_error);
}

TEST(RecordLabel, OutputSixIsTheBestOutcomeForTheEvenStones) {
  // The label is 3 minus the score, with the score first limited to -3..3: -1 gives 4, 1 gives 2,
  // and -8 counts as -3 and gives 6.
  const std::pair<int, int> cases[] = {{-8, 6}, {-3, 6}, {-1, 4}, {0, 3}, {1, 2}, {3, 0}, {5, 0}};
  for (const auto& [score, label] : cases) EXPECT_EQ(label_of(score), label) << score;
}

}  // namespace
}  // namespace selfplay
