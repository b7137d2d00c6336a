/*
 * Builds the referee's command line and turns the log it leaves behind into values a test can
 * check. A test hands the result of referee_command to run_program, then loads the records with
 * read_log and narrows them with of_type. Both steps meet in the "out" directory below the scratch
 * directory, so they need the same ScratchDir.
 */
#pragma once
// What the referee's process tests share: the programs under test, the
// referee's command line and readers of its log.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "sim/simulator.h"
#include "tests/support/scratch_dir.h"

using nlohmann::json;
using testing_support::read_file;
using testing_support::run_program;

inline const std::string kReferee = REFEREE_BIN;
inline const std::string kRandom = RANDOM_BIN;
inline const std::string kHeuristic = HEURISTIC_BIN;
inline const std::string kFake = FAKE_PLAYER_BIN;

// Quotes a path for the referee's command splitting.
inline std::string shell_quoted(const std::string& path) { return "'" + path + "'"; }

// A missing log reads as empty text and gives no records; a line that is not valid JSON makes
// json::parse throw.
inline std::vector<json> read_log(const std::filesystem::path& out_dir) {
  std::vector<json> records;
  std::istringstream lines(read_file(out_dir / "games.jsonl"));
  std::string line;
  while (std::getline(lines, line)) records.push_back(json::parse(line));
  return records;
}

inline std::vector<json> of_type(const std::vector<json>& records, const std::string& type) {
  std::vector<json> out;
  for (const json& r : records) {
    if (r["type"] == type) out.push_back(r);
  }
  return out;
}

inline sim::Position position_of(const json& pairs) {
  sim::Position p;
  for (int k = 0; k < sim::kNumStones; ++k) p[k] = {pairs[k][0].get<float>(), pairs[k][1].get<float>()};
  return p;
}

// Compares exactly, without a tolerance, and index by index: the same layout with two stones
// swapped counts as different.
inline bool same_stones(const sim::Position& a, const sim::Position& b) {
  for (int k = 0; k < sim::kNumStones; ++k) {
    if (a[k].x != b[k].x || a[k].y != b[k].y) return false;
  }
  return true;
}

// Each player is a whole command line in one argument, which the referee splits itself, so program
// paths go through shell_quoted first.
inline std::vector<std::string> referee_command(const ScratchDir& dir, const std::string& p1,
                                                const std::string& p2, std::vector<std::string> extra) {
  std::vector<std::string> argv = {kReferee, "--p1", p1, "--p2", p2, "--out", (dir.path() / "out").string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return argv;
}

inline void expect_all_gone(const std::filesystem::path& pid_file) {
  std::vector<pid_t> pids = testing_support::read_pids(pid_file);
  // Without this check a missing or empty pid file would let the loop below pass with nothing
  // tested.
  EXPECT_FALSE(pids.empty()) << "the fake player never ran";
  for (pid_t pid : pids)
    EXPECT_FALSE(testing_support::process_alive(pid)) << "process " << pid << " survived";
}
