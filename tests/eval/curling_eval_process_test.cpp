// curling-eval as a user runs it, on a tiny record file and small networks.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/eval/eval_fixtures.h"
#include "tests/search/run_process.h"
#include "tests/support/scratch_dir.h"

namespace {

// Runs the curling-eval program as a child process and checks its exit status, report and error
// text. The suite first writes a scratch folder with two record files and a set of small networks,
// which the tests then pass to the program by path. Reports are cut into lines and compared either
// word for word or with their figures masked, since the wording is fixed but the figures depend on
// random networks. Tests add further files to the same folder, so a new test needs names of its
// own there.
const std::string kTool = CURLING_EVAL_PATH;

// GoogleTest builds a fresh fixture object for each test, so the folder hangs on a static pointer:
// the inputs are written once and every test of the suite finds them. What one test adds stays
// there for the tests after it.
class CurlingEval : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    const std::string root = dir_->path().string();
    std::filesystem::create_directory(root + "/nets");
    write_small_network_set(root + "/nets", 3);
    // Four ends of 16 stones give four records of each shot from 0 to 15, so a test can ask for at
    // most 4 different positions of a shot.
    selfplay::write_record_file(root + "/ends.rec", drawn_records(4, 16, 21));
    // One end of 10 stones stops at shot 9. The "no record of the shot" case asks this file for
    // shot 12 and relies on that.
    selfplay::write_record_file(root + "/short.rec", drawn_records(1, 10, 22));
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string path(const std::string& name) { return (dir_->path() / name).string(); }

  static ScratchDir* dir_;
};
ScratchDir* CurlingEval::dir_ = nullptr;

// The newline that closes the text adds no empty line: "a\nb\n" gives two entries. The line counts
// below depend on this. Empty text gives an empty vector.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// `line` with every number of exactly three decimals (-?D+.DDD) replaced by
// '#'. (std::regex would do, but GCC 12 warns inside <regex> when it
// instruments the code for the sanitizers.)
std::string with_decimals_masked(const std::string& line) {
  // Answers false past the end of the line, so the look-ahead below needs no length checks of its
  // own. The cast is needed because isdigit is undefined for negative char values.
  auto digit = [&](size_t i) { return i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); };
  std::string masked;
  // Tries to match a number at i; on failure it copies one character and tries again at the next.
  // "0.333 +- 0.882" becomes "# +- #": the minus of "+-" has no digit after it and is copied. A
  // "nan" is copied too, so a missing figure makes a masked comparison fail.
  for (size_t i = 0; i < line.size();) {
    size_t point = i + (line[i] == '-' ? 1 : 0);
    const size_t first = point;
    while (digit(point)) ++point;
    // The test for a fourth digit keeps "1.2345" as it is, so a figure printed with the wrong
    // precision shows up in the comparison.
    if (point > first && point < line.size() && line[point] == '.' && digit(point + 1) && digit(point + 2) &&
        digit(point + 3) && !digit(point + 4)) {
      masked += '#';
      // Steps over the point and its three decimals; point still stands on the '.' here.
      i = point + 4;
    } else {
      masked += line[i++];
    }
  }
  return masked;
}

TEST_F(CurlingEval, PrintsTheSameReportOnOneAndOnThreeThreads) {
  const std::vector<std::string> args = {"--data",
                                         path("ends.rec"),
                                         "--nets",
                                         path("nets"),
                                         "--shot",
                                         "15",
                                         "--positions",
                                         "4",
                                         "--samples",
                                         "3,6",
                                         "--throws",
                                         "2",
                                         "--ceiling",
                                         "2",
                                         "--ceiling-samples",
                                         "2",
                                         "--seed",
                                         "9"};
  std::vector<std::string> one = args, three = args;
  // The runs differ in the thread count alone and share the seed, so equal output shows that the
  // figures do not depend on how the work is divided.
  one.insert(one.end(), {"--threads", "1"});
  three.insert(three.end(), {"--threads", "3"});
  const ProcessResult a = run_process(kTool, one);
  const ProcessResult b = run_process(kTool, three);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(a.out, b.out);

  const std::vector<std::string> lines = lines_of(a.out);
  ASSERT_EQ(lines.size(), 8u) << a.out;  // heading, column names, five choosers, closing line
  // The two values of --samples give two network rows, and "2x2" comes from --ceiling and
  // --ceiling-samples. The trailing spaces keep "network@3" from matching a row such as
  // "network@30".
  const char* rows[] = {"network@3 ", "network@6 ", "heuristic ", "random ", "ceiling@2x2 "};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[2 + i].rfind(rows[i], 0), 0u) << lines[2 + i];
  EXPECT_EQ(with_decimals_masked(lines.back()),
            "shot 15: network - heuristic # +- # points (network #, heuristic #, random #)")
      << lines.back();
  // The mask takes a leading minus into its '#', so "+- -0.120" would pass the comparison above.
  // This check catches it.
  EXPECT_EQ(lines.back().find("+- -"), std::string::npos) << "the spread has no sign: " << lines.back();
}

TEST_F(CurlingEval, FinishesEarlierShotsWithANetworkSet) {
  // Shot 13 leaves shots 14 and 15 to be played after it, so the continuation set has stones to
  // choose for.
  for (const char* opponent : {"same", "heuristic"}) {
    const ProcessResult r =
        run_process(kTool, {"--data", path("ends.rec"), "--nets", path("nets"), "--shot", "13", "--positions",
                            "2", "--samples", "2", "--throws", "2", "--continuation", path("nets"),
                            "--opponent", opponent, "--threads", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string heading = lines_of(r.out).front();
    const bool against = std::string(opponent) == "heuristic";
    EXPECT_NE(heading.find("continuation " + path("nets") + (against ? " against the heuristic" : "")),
              std::string::npos)
        << heading;
    // The search above finds its text even when more follows it, so it would accept "against the
    // heuristic" in the "same" run. This line demands that the word is absent there.
    EXPECT_EQ(heading.find("against") != std::string::npos, against) << heading;
    EXPECT_EQ(lines_of(r.out).back().rfind("shot 13: network - heuristic ", 0), 0u) << r.out;
  }
}

TEST_F(CurlingEval, PairsTheSearchOfASecondSetWithTheFirst) {
  const std::string other = path("other");
  std::filesystem::create_directory(other);
  write_small_network_set(other, 5);
  // Only the second set varies between the two runs, so a change in the pair lines comes from the
  // networks.
  auto run = [&](const std::string& versus) {
    return run_process(
        kTool, {"--data", path("ends.rec"), "--nets", path("nets"), "--shot", "15", "--positions", "4",
                "--samples", "3,5", "--throws", "2", "--versus", versus, "--threads", "2"});
  };
  // The same set draws the same candidates and rates them alike: no difference.
  const ProcessResult same = run(path("nets"));
  ASSERT_EQ(same.status, 0) << same.err;
  const std::vector<std::string> lines = lines_of(same.out);
  ASSERT_EQ(lines.size(), 11u)
      << same.out;  // heading, names, 4 network rows, heuristic, random, 2 pairs, closing
  EXPECT_NE(lines[0].find("versus " + path("nets")), std::string::npos) << lines[0];
  // Index 6 follows the heading, the column names, the first set's two rows, the heuristic and the
  // random chooser. The second set's rows come after those, then the two pairs at 8 and 9.
  EXPECT_EQ(lines[6].rfind("versus@3 ", 0), 0u) << lines[6];
  EXPECT_EQ(lines[8], "network@3 - versus@3 0.000 +- 0.000 points");
  EXPECT_EQ(lines[9], "network@5 - versus@5 0.000 +- 0.000 points");
  EXPECT_EQ(lines[10].rfind("shot 15: network - heuristic ", 0), 0u) << lines[10];

  const ProcessResult different = run(other);
  ASSERT_EQ(different.status, 0) << different.err;
  EXPECT_EQ(with_decimals_masked(lines_of(different.out)[8]), "network@3 - versus@3 # +- # points")
      << different.out;
  // The line from the same set is all zeros, so this asks for a difference or a spread that is
  // visible at three decimals. It rests on network seeds 3 and 5 with these records; other seeds
  // could happen to score alike.
  EXPECT_NE(lines_of(different.out)[8], lines[8]) << "two random sets should not choose alike";
}

TEST_F(CurlingEval, AddsTheFiguresAtTheMatchsWorthBeforeTheClosingLine) {
  auto run = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {
        "--data",   path("ends.rec"), "--nets", path("nets"), "--shot", "14",        "--positions",
        "3",        "--samples",      "3",      "--throws",   "2",      "--threads", "2",
        "--versus", path("nets")};
    args.insert(args.end(), more.begin(), more.end());
    return run_process(kTool, args);
  };
  const ProcessResult plain = run({});
  const ProcessResult worth = run({"--hammer-worth", "1.3"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(worth.status, 0) << worth.err;
  // A worth of 0 must act as if the option were absent, with no extra block in the report.
  EXPECT_EQ(run({"--hammer-worth", "0"}).out, plain.out);

  // The plain report stands as it was, with the worth's lines before its closing line.
  const std::vector<std::string> a = lines_of(plain.out), b = lines_of(worth.out);
  ASSERT_EQ(a.size(), 8u) << plain.out;  // heading, names, network, heuristic, random, versus, pair, closing
  // The seven lines are a title, column names, four chooser rows and one pair. They take indices 7
  // to 13, between the plain report's pair line at 6 and the closing line, now at 14.
  ASSERT_EQ(b.size(), a.size() + 7) << worth.out;
  for (size_t i = 0; i + 1 < a.size(); ++i) EXPECT_EQ(b[i], a[i]);
  EXPECT_EQ(b.back(), a.back());
  EXPECT_EQ(b[7], "at the match's worth, the last stone worth 1.300 points:");
  EXPECT_EQ(b[9].rfind("network@3 ", 0), 0u) << b[9];
  EXPECT_EQ(b[13], "network@3 - versus@3 0.000 +- 0.000 points of worth");
}

// The closing line's "heuristic B" figure.
double heuristic_figure(const std::string& closing) {
  // The closing line names the heuristic twice. Starting at the bracket skips "network -
  // heuristic", so "(network 1.000, heuristic 0.667, ..." gives 0.667.
  const size_t at = closing.find("heuristic ", closing.find('('));
  // The 10 is the length of "heuristic ", and stod stops at the comma after the figure. When the
  // text is not found, 1e9 makes the caller's comparison fail with the report shown, where stod
  // would throw.
  return at == std::string::npos ? 1e9 : std::stod(closing.substr(at + 10));
}

TEST_F(CurlingEval, WritesEveryPositionsChoicesToTheDetailFile) {
  const std::string file = path("detail.jsonl");
  const ProcessResult r =
      run_process(kTool, {"--data", path("ends.rec"), "--nets", path("nets"), "--shot", "14", "--positions",
                          "3", "--samples", "3", "--throws", "2", "--threads", "2", "--detail", file});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream in(file);
  std::vector<nlohmann::json> lines;
  // Each line must be a whole JSON value by itself; parse throws on a broken one, which fails the
  // test.
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(lines.size(), 3u);
  double heuristic_sum = 0.0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const nlohmann::json& p = lines[i];
    EXPECT_EQ(p["position"], i);
    EXPECT_EQ(p["stones"].size(), 16u);
    ASSERT_EQ(p["choosers"].size(), 3u) << p.dump();
    EXPECT_TRUE(p["choosers"]["network@3"]["predicted"].is_number()) << p.dump();
    // The heuristic makes no prediction, and the file says so with null, which a reader cannot
    // take for a predicted 0.
    EXPECT_TRUE(p["choosers"]["heuristic"]["predicted"].is_null()) << p.dump();
    ASSERT_EQ(p["choosers"]["heuristic"]["scores"].size(), 2u);
    for (const auto& s : p["choosers"]["heuristic"]["scores"]) heuristic_sum += s.get<int>();
  }
  // The file's scores are the report's: the heuristic's mean over all throws.
  EXPECT_NEAR(heuristic_sum / 6.0, heuristic_figure(lines_of(r.out).back()), 0.0005) << r.out;

  // A run refused for its inputs leaves an earlier file as it was.
  std::filesystem::create_directory(path("no_nets"));
  dir_->write("kept.jsonl", "earlier\n");
  // The folder without networks stops the run after its command line is accepted. The old content
  // survives only if the detail file is not emptied before the inputs have loaded.
  const ProcessResult refused = run_process(kTool, {"--data", path("ends.rec"), "--nets", path("no_nets"),
                                                    "--shot", "15", "--detail", path("kept.jsonl")});
  EXPECT_EQ(refused.status, 1) << refused.err;
  std::ifstream kept(path("kept.jsonl"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "earlier\n");
}

struct BadRun {
  const char* name;
  std::vector<std::string> args;  // "@X" stands for the scratch file X
  // The cases expect 2 for a command line that is refused, and 1 when a named file or folder
  // cannot be used.
  int status;
  const char* message;
};

TEST_F(CurlingEval, RefusesBadInputWithAMessage) {
  dir_->write("notes.txt", "not records\n");
  std::filesystem::create_directory(path("empty"));
  std::filesystem::create_directory(path("three"));
  {
    // An inner product of all-zero weights and biases, with 3 outputs.
    std::ofstream out(path("three/16net.txt"));
    // The closing brace of this block destroys the stream, which flushes and closes the file
    // before the program reads it. The name matters: shot 15 is expected to load 16net.txt.
    out << "[InnerProductLayer] in 122880 out 3\n";
    for (int i = 0; i < 3 * 122880 + 3; ++i) out << "0 ";
  }
  // Each case is meant to fail for the one reason in its message, so a new case should be correct
  // in everything checked before that point. The empty --versus value has no '@' and reaches the
  // program as an empty argument, unlike "@empty", which names a folder without networks.
  const std::vector<BadRun> cases = {
      {"nothing", {}, 2, "--data FILE is required"},
      {"no shot", {"--data", "@ends.rec", "--nets", "@nets"}, 2, "--shot K is required"},
      {"shot out of range",
       {"--data", "@ends.rec", "--nets", "@nets", "--shot", "16"},
       2,
       "bad value for --shot"},
      {"empty sample",
       {"--data", "@ends.rec", "--nets", "@nets", "--shot", "15", "--samples", "3,,4"},
       2,
       "bad value for --samples"},
      {"zero throws",
       {"--data", "@ends.rec", "--nets", "@nets", "--shot", "15", "--throws", "0"},
       2,
       "bad value for --throws"},
      {"negative seed",
       {"--data", "@ends.rec", "--nets", "@nets", "--shot", "15", "--seed", "-1"},
       2,
       "bad value for --seed"},
      {"one sigma",
       {"--data", "@ends.rec", "--nets", "@nets", "--shot", "15", "--noise", "0.1"},
       2,
       "--noise needs a value"},
      {"huge sigma",
       {"--data", "@ends.rec", "--nets", "@nets", "--shot", "15", "--noise", "0.1", "1e9"},
       2,
       "bad value for --noise"},
      {"negative worth of the last stone",
       {"--data", "@ends.rec", "--nets", "@nets", "--shot", "15", "--hammer-worth", "-1"},
       2,
       "bad value for --hammer-worth"},
      {"unknown option", {"--data", "@ends.rec", "--frobnicate", "1"}, 2, "unknown argument --frobnicate"},
      {"missing data", {"--data", "@absent.rec", "--nets", "@nets", "--shot", "15"}, 1, "cannot open"},
      {"foreign data",
       {"--data", "@notes.txt", "--nets", "@nets", "--shot", "15"},
       1,
       "not a self-play record file"},
      {"no record of the shot",
       {"--data", "@short.rec", "--nets", "@nets", "--shot", "12"},
       1,
       "no record of shot 12"},
      {"missing network", {"--data", "@ends.rec", "--nets", "@empty", "--shot", "15"}, 1, "not found"},
      {"network of three outputs",
       {"--data", "@ends.rec", "--nets", "@three", "--shot", "15"},
       1,
       "gives 3 outputs, the search reads 7"},
      {"missing second set",
       {"--data", "@ends.rec", "--nets", "@nets", "--shot", "15", "--versus", "@empty"},
       1,
       "not found"},
      {"empty second set",
       {"--data", "@ends.rec", "--nets", "@nets", "--shot", "15", "--versus", ""},
       2,
       "bad value for --versus"},
      {"unknown opponent",
       {"--data", "@ends.rec", "--nets", "@nets", "--shot", "14", "--opponent", "random"},
       2,
       "bad value for --opponent"},
      {"missing continuation",
       {"--data", "@ends.rec", "--nets", "@nets", "--shot", "14", "--continuation", "@empty"},
       1,
       "not found"},
      {"detail file in a folder",
       {"--data", "@ends.rec", "--nets", "@nets", "--shot", "15", "--detail", "@empty"},
       1,
       "cannot write"},
  };
  for (const BadRun& c : cases) {
    std::vector<std::string> args;
    // "@nets" becomes the full path of nets in the scratch folder; other arguments pass unchanged.
    for (const std::string& a : c.args) args.push_back(a.rfind('@', 0) == 0 ? path(a.substr(1)) : a);
    const ProcessResult r = run_process(kTool, args);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    // Refused runs must leave standard output empty, so that a script reading it cannot take an
    // error for a report.
    EXPECT_TRUE(r.out.empty()) << c.name << ": " << r.out;
  }
  // Help succeeds without --data, while the empty command line above ends with 2.
  EXPECT_EQ(run_process(kTool, {"--help"}).status, 0);
}

}  // namespace
