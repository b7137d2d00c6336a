/*
 * Feeds a table of argument lists to parse_bench_options() and checks its verdict, then the parsed
 * fields of the lists it accepts.
 */
#include "bench/curling_bench/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct OptionsCase {
  std::vector<const char*> args;  // after the program name
  bool accepted;
  // Refused rows leave these out, since the fields are compared only after acceptance.
  const char* dir = "";  // the rest when accepted
  bool generate = false;
  double seconds = 0.0;
};

TEST(BenchOptions, AcceptsTheDocumentedFormsAndRefusesTheRest) {
  const OptionsCase cases[] = {
      {{}, true, "nets/", false, 0.3},
      {{"other"}, true, "other/", false, 0.3},
      {{"other/"}, true, "other/", false, 0.3},
      {{"--generate", "--seconds", "1.5"}, true, "nets/", true, 1.5},
      {{"--seconds", "60", "x"}, true, "x/", false, 60.0},
      {{""}, false},  // an empty directory name
      {{"a", "b"}, false},
      {{"--fast"}, false},
      {{"--seconds"}, false},
      {{"--seconds", ""}, false},
      {{"--seconds", "0"}, false},
      {{"--seconds", "-1"}, false},
      {{"--seconds", "nan"}, false},
      {{"--seconds", "61"}, false},
      {{"--seconds", "2s"}, false},
  };
  for (const OptionsCase& c : cases) {
    // Slot 0 is the program name, as in main(), so even the empty row passes one argument.
    std::vector<const char*> argv = {"curling-bench"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string line;
    // The quotes make an empty argument visible in the failure text.
    for (const char* a : c.args) line += std::string("'") + a + "' ";
    BenchOptions options;
    // A wrong verdict ends the whole test here, before fields that were not parsed could be
    // compared.
    ASSERT_EQ(parse_bench_options(static_cast<int>(argv.size()), argv.data(), "nets/", &options), c.accepted)
        << line;
    if (!c.accepted) continue;
    EXPECT_EQ(options.dir, c.dir) << line;
    EXPECT_EQ(options.generate, c.generate) << line;
    EXPECT_EQ(options.seconds, c.seconds) << line;
  }
}

}  // namespace
