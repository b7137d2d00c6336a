// curling-selfplay as a user runs it: generate, dump, and the refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/search/run_process.h"
#include "tests/support/scratch_dir.h"
#include "training/records/record_format.h"

namespace selfplay {
namespace {

const std::string kTool = CURLING_SELFPLAY_PATH;

// A newline at the very end adds no extra line, so the result can be compared directly with the
// number of records.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The size is asserted first because the loop indexes 16 pairs. Values are read as float and
// compared exactly, so the printed digits must restore the same number.
void expect_stones(const nlohmann::json& j, const float* xy) {
  ASSERT_EQ(j.size(), 16u);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(j[k][0].get<float>(), xy[2 * k]);
    EXPECT_EQ(j[k][1].get<float>(), xy[2 * k + 1]);
  }
}

TEST(SelfplayTool, DumpPrintsEveryRecordWithItsKeysAndExactNumbers) {
  ScratchDir dir;
  const std::string path = (dir.path() / "s.bin").string();
  // The order of the MIX matters below: random is entry 0 and heuristic entry 1, which is how a
  // record's policy index is turned back into a name.
  const ProcessResult made = run_process(
      kTool, {"generate", "--out", path, "--ends", "1", "--seed", "3", "--policy", "random:1,heuristic:1"});
  ASSERT_EQ(made.status, 0) << made.err;
  // The library's reader supplies the expected values, so the dump is checked against the file and
  // not against numbers written into the test.
  const RecordFile file = read_record_file(path);
  const ProcessResult dumped = run_process(kTool, {"dump", path});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  const std::vector<std::string> lines = lines_of(dumped.out);
  ASSERT_EQ(lines.size(), file.records.size());

  const std::vector<std::string> keys = {"end",   "shot", "before",    "candidate", "asked", "thrown",
                                         "after", "foul", "end_score", "label",     "policy"};
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    // ordered_json keeps the keys in the order they were printed; the plain json type would sort
    // them by name and hide a change of order.
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(lines[i]);
    std::vector<std::string> got;
    for (const auto& item : j.items()) got.push_back(item.key());
    EXPECT_EQ(got, keys);
    const Record& r = file.records[i];
    EXPECT_EQ(j["end"], r.end);
    EXPECT_EQ(j["shot"], r.shot);
    expect_stones(j["before"], r.before);
    expect_stones(j["after"], r.after);
    // Shortest digits that still read back to the very same float.
    EXPECT_EQ(j["candidate"][0].get<float>(), r.u);
    EXPECT_EQ(j["candidate"][1].get<float>(), r.v);
    EXPECT_EQ(j["candidate"][2], r.spin);
    EXPECT_EQ(j["asked"]["vx"].get<float>(), r.asked_vx);
    EXPECT_EQ(j["asked"]["vy"].get<float>(), r.asked_vy);
    EXPECT_EQ(j["asked"]["spin"], r.asked_spin);
    EXPECT_EQ(j["thrown"]["vx"].get<float>(), r.thrown_vx);
    EXPECT_EQ(j["thrown"]["vy"].get<float>(), r.thrown_vy);
    // The record stores an integer but the dump must print true or false; a JSON number never
    // equals a JSON boolean, so 0 or 1 would fail here.
    EXPECT_EQ(j["foul"], r.foul != 0);
    EXPECT_EQ(j["end_score"], r.end_score);
    EXPECT_EQ(j["label"], r.label);
    EXPECT_EQ(j["policy"], r.policy == 0 ? "random" : "heuristic");
  }
}

TEST(SelfplayTool, DumpRefusesDamagedFilesWithStatusOne) {
  ScratchDir dir;
  const std::string path = (dir.path() / "s.bin").string();
  ASSERT_EQ(
      run_process(kTool, {"generate", "--out", path, "--ends", "1", "--seed", "3", "--policy", "random"})
          .status,
      0);
  const std::string bytes = read_file(path);
  const std::pair<std::string, std::string> cases[] = {
      {dir.write("cut.bin", bytes.substr(0, bytes.size() - 10)), "truncated"},
      {dir.write("foreign.bin", std::string(600, 'x')), "not a self-play record file"},
      {(dir.path() / "missing.bin").string(), "cannot open"},
  };
  for (const auto& [file, message] : cases) {
    const ProcessResult r = run_process(kTool, {"dump", file});
    // Status 1 stands for a file that cannot be used, while wrong arguments give 2, as the next
    // test checks.
    EXPECT_EQ(r.status, 1) << file;
    // The cut file loses only its last 10 bytes, so its earlier records are still whole. Even so
    // nothing may be printed, which means the file must be checked before the first line goes out.
    EXPECT_EQ(r.out, "") << file;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
}

TEST(SelfplayTool, GenerateRefusesBadArgumentsWithoutWritingAFile) {
  ScratchDir dir;
  const std::string out = (dir.path() / "o.bin").string();
  // Most cases add one fault to an otherwise complete command. Leaving out --ends or --seed is a
  // fault too, so neither has a silent default. The two --noise cases cover a missing second
  // number and one that is too large.
  const std::vector<std::vector<std::string>> cases = {
      {"generate"},
      {"generate", "--out", out, "--ends", "1"},
      {"generate", "--out", out, "--seed", "1"},
      {"generate", "--out", out, "--ends", "0", "--seed", "1"},
      {"generate", "--out", out, "--ends", "100001", "--seed", "1"},
      {"generate", "--out", out, "--ends", "-1", "--seed", "1"},
      {"generate", "--out", out, "--ends", "1", "--seed", "x"},
      {"generate", "--out", out, "--ends", "1", "--seed", "1", "--threads", "0"},
      {"generate", "--out", out, "--ends", "1", "--seed", "1", "--noise", "0.1"},
      {"generate", "--out", out, "--ends", "1", "--seed", "1", "--noise", "0.1", "101"},
      {"generate", "--out", out, "--ends", "1", "--seed", "1", "--free-guard", "17"},
      {"generate", "--out", out, "--ends", "1", "--seed", "1", "--policy", "greedy"},
      {"generate", "--out", out, "--ends", "1", "--seed", "1", "--policy", std::string(448, 'r')},
      {"generate", "--out", out, "--ends", "1", "--seed", "1", "--bogus"},
      {"dump"},
      {"bogus"},
  };
  for (const auto& args : cases) {
    const ProcessResult r = run_process(kTool, args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find("usage"), std::string::npos) << args.back();
  }
  // One check after the loop is enough, because the cases that name an output file share this path
  // and a file left by one of them would still be there.
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace selfplay
