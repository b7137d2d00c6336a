// Process tests of the curling-net tool.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "forward_cnn/network_loader.h"
#include "tests/forward_cnn/test_files.h"

namespace {

// What one run leaves behind. The status is the exit code, or -1 if the pipe could not be opened
// or the shell did not exit normally.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

class CurlingNetTest : public ::testing::Test {
 protected:
  // Runs curling-net with `args` (already quoted for the shell) and the file
  // `input` (or nothing) on standard input.
  ToolRun run(const std::string& args, const std::string& input = "/dev/null") {
    // The pipe carries standard output only, so standard error goes through a file, which each run
    // overwrites.
    const std::string err_path = (dir_.path() / "stderr.txt").string();
    const std::string command =
        std::string("'") + CURLING_NET + "' " + args + " < '" + input + "' 2> '" + err_path + "'";
    ToolRun result{-1, "", ""};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char chunk[4096];
    // Reading to the end before closing the pipe keeps the tool from blocking on a full one. The
    // byte count is passed along, so zero bytes in the output survive.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) result.out.append(chunk, n);
    const int status = ::pclose(pipe);
    // The status belongs to the shell that popen starts, which passes on the exit code of the
    // tool.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after pclose has waited for the process, when the message is complete.
    std::ifstream err(err_path);
    result.err.assign(std::istreambuf_iterator<char>(err), {});
    return result;
  }

  // Keeps spaces and other special characters from the shell, provided the path holds no single
  // quote itself.
  std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

  // Writes `values` as little-endian float32 and returns the file's path.
  std::string write_floats(const std::vector<float>& values) {
    std::string bytes(values.size() * 4, '\0');
    for (size_t i = 0; i < values.size(); ++i) {
      uint32_t bits;
      std::memcpy(&bits, &values[i], 4);
      // Shifting puts the low byte first on any host: 1.0f has the bits 0x3F800000 and is written
      // as 00 00 80 3F.
      for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<char>(bits >> (8 * b));
    }
    // The name is fixed, so a second call in one test replaces the first input.
    return dir_.write("input.f32", bytes);
  }

  // Sparse 0/1 planes, like positions drawn onto the grid.
  std::vector<float> plane_input(size_t count) {
    std::vector<float> values(count);
    // Multiplying by a large odd number scatters the ones without a random generator, so the input
    // is the same in every run. Nine of the 97 remainders give a 1, about 9 % of the values; index
    // 0 is one of them.
    for (size_t i = 0; i < count; ++i) values[i] = (i * 2654435761u) % 97 < 9 ? 1.0f : 0.0f;
    return values;
  }

  // A file that cannot be opened reads as an empty string.
  std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Gives one number per line, so the size also checks the line count. A line that does not start
  // with a number counts as 0.
  static std::vector<double> lines_as_numbers(const std::string& text) {
    std::vector<double> values;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) values.push_back(std::strtod(line.c_str(), nullptr));
    return values;
  }

  static std::string repeat(const std::string& text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
  }

  ScratchDir dir_;
};

TEST_F(CurlingNetTest, SmallRandomSetLoadsAndEvaluatesToSevenShares) {
  const auto set = dir_.path() / "nets" / "small";  // parents are created too
  ASSERT_EQ(run("random " + quoted(set) + " --small --seed 11").status, 0);
  auto network = make_network();
  std::ostringstream diagnostics;
  // One network object takes all 16 files in turn, and the diagnostics collect over the whole
  // loop, so the single check after it covers every load.
  for (int i = 1; i <= 16; ++i) {
    const auto path = set / (std::to_string(i) + "net.txt");
    ASSERT_EQ(load_network(*network, path.string(), diagnostics).status, LoadStatus::kLoaded) << path;
    EXPECT_EQ(network->input_count(), 15 * 128 * 64);
    EXPECT_EQ(network->output_count(), 7);
  }
  EXPECT_EQ(diagnostics.str(), "");
  // The networks of one set must differ from each other although they come from one seed.
  EXPECT_NE(read_file(set / "1net.txt"), read_file(set / "2net.txt"));

  const std::string input = write_floats(plane_input(15 * 128 * 64));
  const ToolRun eval = run("eval " + quoted(set / "3net.txt"), input);
  ASSERT_EQ(eval.status, 0) << eval.err;
  const std::vector<double> shares = lines_as_numbers(eval.out);
  ASSERT_EQ(shares.size(), 7u);
  double sum = 0;
  for (double s : shares) {
    EXPECT_GT(s, 0.001);  // weights are scaled so no share vanishes
    EXPECT_LT(s, 0.999);
    sum += s;
  }
  EXPECT_NEAR(sum, 1.0, 1e-5);
}

TEST_F(CurlingNetTest, SameSeedGivesSameFilesAndOtherSeedsDiffer) {
  // Sets a and b share seed 7 and c gets 8. The second comparison is needed because a tool that
  // ignored its seed would pass the first.
  for (const char* name : {"a", "b", "c"}) {
    const std::string seed = std::strcmp(name, "c") == 0 ? "8" : "7";
    ASSERT_EQ(run("random " + quoted(dir_.path() / name) + " --small --seed " + seed).status, 0);
  }
  EXPECT_EQ(read_file(dir_.path() / "a" / "16net.txt"), read_file(dir_.path() / "b" / "16net.txt"));
  EXPECT_NE(read_file(dir_.path() / "a" / "16net.txt"), read_file(dir_.path() / "c" / "16net.txt"));
}

TEST_F(CurlingNetTest, DefaultSetHasTenLayersAndSevenOutputs) {
  const auto set = dir_.path() / "default";
  ASSERT_EQ(run("random " + quoted(set)).status, 0);
  const ToolRun info = run("info " + quoted(set / "16net.txt"));
  ASSERT_EQ(info.status, 0) << info.err;
  // 122880 is 15 * 128 * 64. In the parameter sum below, 16384 is 32 planes of 512 values, a
  // sixteenth of the 128 * 64 grid.
  EXPECT_NE(info.out.find("layers 10, input 122880 floats, output 7 floats"), std::string::npos) << info.out;
  // 16*15*25+16 + 32*16*9+32 + 32*32*9+32 + 16384*7+7 parameters.
  EXPECT_NE(info.out.find("total parameters 134599\n"), std::string::npos) << info.out;

  const ToolRun eval = run("eval " + quoted(set / "1net.txt"), write_floats(plane_input(15 * 128 * 64)));
  ASSERT_EQ(eval.status, 0) << eval.err;
  const std::vector<double> shares = lines_as_numbers(eval.out);
  ASSERT_EQ(shares.size(), 7u);
  double sum = 0;
  for (double s : shares) sum += s;
  EXPECT_NEAR(sum, 1.0, 1e-5);
}

TEST_F(CurlingNetTest, InfoListsEveryLayerWithShapesAndTotals) {
  // Convolution 2x4x4 -> 3x2x2 with a 3 x 3 kernel: 3 x 18 weights and 3
  // biases. ReLU. Pooling 2x2 that declares 9 input planes but reads the 3
  // it processes. Inner product 3 -> 2: 6 weights and 2 biases.
  const std::string text = "[ConvolutionLayer] a 2 b 4 c 4 d 3 e 2 f 2 g 3 h 3 i 1 j 0 k 0\n" +
                           repeat("0 ", 57) + "\n[ReLULayer]\n" +
                           "[PoolingLayer] p 0 a 9 b 2 c 2 d 3 e 1 f 1 g 2 h 2 i 2 j 0 k 0\n" +
                           "[InnerProductLayer] n 3 m 2\n" + repeat("1 ", 8);
  // The shapes follow from the text: (4 - 3) / 1 + 1 = 2 for the convolution and (2 - 2) / 2 + 1 =
  // 1 for the pooling, which leaves 3 planes of one value, just what the inner product takes.
  const ToolRun info = run("info " + quoted(dir_.write("net.txt", text)));
  ASSERT_EQ(info.status, 0) << info.err;
  std::istringstream lines(info.out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 8u) << info.out;  // heading, 4 layers, 3 summary lines
  // Kind, input shape, output shape, parameters and multiply-adds of each layer.
  const std::vector<std::vector<std::string>> expected = {
      {"1", "convolution", "3x3", "stride", "1", "pad", "0x0", "2x4x4", "3x2x2", "57", "216"},
      {"2", "relu", "3x2x2", "3x2x2", "0", "0"},
      {"3", "max-pooling", "2x2", "stride", "2", "pad", "0x0", "3x2x2", "3x1x1", "0", "0"},
      {"4", "inner-product", "3x1x1", "2x1x1", "8", "6"},
  };
  // Row 0 is the heading, hence i + 1. Splitting at white space makes the check independent of
  // column widths.
  for (size_t i = 0; i < expected.size(); ++i) {
    std::istringstream row(rows[i + 1]);
    std::vector<std::string> fields;
    for (std::string field; row >> field;) fields.push_back(field);
    EXPECT_EQ(fields, expected[i]) << rows[i + 1];
  }
  // The input count comes from the first layer, 2 * 4 * 4 = 32, and the output count from the
  // last.
  EXPECT_EQ(rows[5], "layers 4, input 32 floats, output 2 floats");
  EXPECT_EQ(rows[6], "total parameters " + std::to_string(57 + 8));
  // 3 x 18 x 4 for the convolution, 3 x 2 for the inner product.
  EXPECT_EQ(rows[7], "total multiply-adds per forward pass " + std::to_string(3 * 18 * 4 + 3 * 2));
}

TEST_F(CurlingNetTest, EvalOfNetworkWithoutLayersEchoesItsInput) {
  std::vector<float> input = plane_input(15 * 128 * 64);
  // A tiny negative number and one that needs nine significant digits test the printing: too few
  // digits would lose bits.
  input[5] = -1.25e-7f;
  input[6] = 3.14159274f;
  const ToolRun eval = run("eval " + quoted(dir_.write("empty.txt", "")), write_floats(input));
  ASSERT_EQ(eval.status, 0) << eval.err;
  const std::vector<double> values = lines_as_numbers(eval.out);
  ASSERT_EQ(values.size(), input.size());
  // The printed text is read as a double and narrowed again, and must give back exactly the float
  // that went in.
  for (size_t i = 0; i < input.size(); ++i) ASSERT_EQ(static_cast<float>(values[i]), input[i]) << "at " << i;
}

// One failing command line with what it must report. In the cases below, status 2 stands for wrong
// arguments and 1 for a command that was understood but could not be carried out.
struct Failure {
  const char* name;
  std::string args;     // after the tool's name; DIR stands for the scratch dir
  size_t input_floats;  // floats on standard input
  int status;
  const char* message;  // a part of standard error
};

// Lets GoogleTest show the case by its name in place of the raw bytes of the struct.
void PrintTo(const Failure& f, std::ostream* out) { *out << f.name; }

class CurlingNetFailure : public CurlingNetTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(CurlingNetFailure, ExitsNonZeroWithMessage) {
  // This network is valid and takes 3 floats, or 12 bytes, so inputs of 2 and 4 floats are 8 and
  // 16 bytes, one too short and one too long.
  dir_.write("small.txt", "[InnerProductLayer] n 3 m 1 1 1 1 0 [SoftmaxLayer]");
  // Two things are wrong here: an unknown layer name, and an inner product with 3 values where 3
  // weights and a bias need 4.
  dir_.write("bad.txt", "[Junk] [InnerProductLayer] n 3 m 1 1 1");
  std::string args = GetParam().args;
  // Each search starts from the front again, so the scratch path must not contain DIR itself or
  // the loop would not end.
  for (size_t at; (at = args.find("DIR")) != std::string::npos;) args.replace(at, 3, dir_.path().string());
  const ToolRun result = run(args, write_floats(std::vector<float>(GetParam().input_floats, 1.0f)));
  EXPECT_EQ(result.status, GetParam().status) << result.err;
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
  // A failed run must leave standard output empty, so that no partial result can be taken for a
  // real one.
  EXPECT_EQ(result.out, "");
}

// The file names used here are those written at the start of the test body. RandomDirIsAFile
// relies on small.txt being there, so that a plain file stands where the directory should go.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurlingNetFailure,
    ::testing::Values(
        Failure{"InfoMissingFile", "info DIR/absent.txt", 0, 1, "not found "},
        Failure{"InfoWithoutFile", "info", 0, 2, "usage: curling-net info FILE"},
        Failure{"InfoInvalidNetwork", "info DIR/bad.txt", 0, 1, "read error [Junk]?\ninvalid network "},
        Failure{"EvalShortInput", "eval DIR/small.txt", 2, 1, "takes exactly 3 float32 values (12 bytes)"},
        Failure{"EvalLongInput", "eval DIR/small.txt", 4, 1, "got more than 12 bytes"},
        Failure{"EvalMissingFile", "eval DIR/absent.txt", 3, 1, "curling-net eval: cannot use"},
        Failure{"RandomWithoutDir", "random --small", 0, 2, "missing DIR"},
        Failure{"RandomBadSeed", "random DIR/x --seed -3", 0, 2, "--seed needs a number"},
        Failure{"RandomSeedMissing", "random DIR/x --seed", 0, 2, "--seed needs a number"},
        Failure{"RandomUnknownOption", "random DIR/x --big", 0, 2, "unknown option --big"},
        Failure{"RandomTwoDirs", "random DIR/x DIR/y", 0, 2, "only one directory"},
        Failure{"RandomDirIsAFile", "random DIR/small.txt", 0, 1, "cannot create directory"}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

}  // namespace
