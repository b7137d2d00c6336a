/*
 * Turns the command line into an EvalOptions, or into a help or error result. One loop matches
 * each name, passes its value to a strict parser and records the outcome in a single flag that is
 * tested at the end of each round. Checks that depend on several options, or on one being absent,
 * wait until the loop is over, so options may come in any order. When one is repeated, the later
 * value wins.
 */
#include "training/eval/eval_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace eval {

// The defaults quoted here are plain text. Those for samples, throws and seed are set in
// EvalOptions, so a change there must be repeated here.
const char kEvalUsage[] =
    "usage: curling-eval --data FILE --nets DIR --shot K [options]\n"
    "Per-shot strength test: the network search, the heuristic, a random candidate\n"
    "(and optionally a simulator-rated search) choose a shot for each position at shot K\n"
    "of FILE; every choice is thrown on the same noise draws and the end finished by\n"
    "the same continuation.\n"
    "  --positions N          first N positions of shot K (default: all)\n"
    "  --samples S[,S2...]    candidates per spin of the network search (default 150)\n"
    "  --throws D             noisy throws of each chosen shot (default 8)\n"
    "  --seed X               seed of every random draw (default 1)\n"
    "  --threads T            worker threads (default: the machine's cores)\n"
    "  --ceiling THROWS       add the search rated by THROWS simulated throws per candidate\n"
    "  --ceiling-samples N    candidates per spin of that search (default: the first S)\n"
    "  --versus DIR           also the search with DIR's network, paired with the first set's\n"
    "  --continuation heuristic|DIR  who finishes the end (default heuristic)\n"
    "  --opponent same|heuristic  who plays the other side's shots in it (default same)\n"
    "  --noise S1 S2          throwing noise sigmas (default 0.0725 0.29)\n"
    "  --free-guard N         shots 0 .. N-1 obey the free-guard-zone rule (default 5)\n"
    "  --hammer-worth W       also count each end at its worth in the match, holding the last\n"
    "                         stone worth W points (a score with it gives it up)\n"
    "  --detail FILE          write every position's stones, choices and scores to FILE,\n"
    "                         one JSON object a line\n";

namespace {

// Accepts the text only if strtoll consumed all of it: "12x" stops at the x and fails, and an
// empty string fails because `end` never moves. `*value` is left alone on failure.
bool parse_int(const char* text, long long low, long long high, long long* value) {
  // strtoll sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

bool parse_seed(const char* text, uint64_t* value) {
  if (*text == '-' || *text == '+') return false;  // strtoull would wrap "-1" around
  errno = 0;
  char* end = nullptr;
  // The whole 64-bit range is allowed; a larger number sets errno and fails.
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') return false;
  *value = v;
  return true;
}

bool parse_real(const char* text, double low, double high, double* value) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // The range test is written as a negated "inside" so that NaN, which strtod reads from "nan",
  // fails it; v < low || v > high would let it through.
  if (errno != 0 || end == text || *end != '\0' || !(v >= low && v <= high)) return false;
  *value = v;
  return true;
}

bool parse_sigma(const char* text, float* value) {
  double v = 0.0;
  if (!parse_real(text, 0.0, sim::kMaxNoiseSigma, &v)) return false;
  *value = static_cast<float>(v);
  return true;
}

// Splits at commas: for "150,300" the first round takes "150" and moves `start` to 4, the second
// finds no comma, takes "300" and returns. An empty item, as in "150,", fails in parse_int.
// Success therefore means at least one entry; order and duplicates are kept.
bool parse_sample_list(const std::string& text, std::vector<int>* samples) {
  samples->clear();
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    long long v = 0;
    if (!parse_int(item.c_str(), 1, 1000000, &v)) return false;
    samples->push_back(static_cast<int>(v));
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

}  // namespace

// Starts from fresh defaults, so nothing from an earlier call survives. After an error `options`
// may be partly filled and should not be used.
ParseResult parse_eval_options(int argc, const char* const* argv, int default_threads, EvalOptions* options) {
  *options = EvalOptions{};
  options->threads = default_threads;
  auto fail = [](const std::string& message) { return ParseResult{ParseStatus::kError, message}; };
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    // Help ends the parse at once, so later arguments and missing required options don't matter,
    // but a bad argument before it is reported first.
    if (name == "--help" || name == "-h") return {ParseStatus::kHelp, ""};
    const int needed = name == "--noise" ? 2 : 1;
    // Guarantees that argv[i + 1], and for --noise argv[i + 2], exist before they are read. A
    // trailing "--foo" is told it needs a value, since names are only matched further down.
    if (i + needed >= argc)
      return fail(name.rfind("--", 0) == 0 ? name + " needs a value" : "unknown argument " + name);
    const char* value = argv[i + 1];
    long long v = 0;
    bool ok = true;
    if (name == "--data") {
      options->data = value;
    } else if (name == "--nets") {
      options->nets = value;
    } else if (name == "--versus") {
      options->versus = value;
      ok = !options->versus.empty();
    } else if (name == "--continuation") {
      options->continuation = value;
    } else if (name == "--opponent") {
      const std::string who = value;
      ok = who == "same" || who == "heuristic";
      options->heuristic_opponent = who == "heuristic";
    } else if (name == "--shot") {
      ok = parse_int(value, 0, sim::kNumStones - 1, &v);
      // Here and in the similar branches the value is stored even if parsing failed; `v` is then
      // still 0, and the `ok` test below returns the error.
      options->shot_num = static_cast<int>(v);
    } else if (name == "--positions") {
      ok = parse_int(value, 1, 100000000, &v);
      options->positions = static_cast<int>(v);
    } else if (name == "--samples") {
      ok = parse_sample_list(value, &options->samples);
    } else if (name == "--throws") {
      ok = parse_int(value, 1, 100000, &v);
      options->draws = static_cast<int>(v);
    } else if (name == "--seed") {
      ok = parse_seed(value, &options->seed);
    } else if (name == "--threads") {
      ok = parse_int(value, 1, 1024, &v);
      options->threads = static_cast<int>(v);
    } else if (name == "--ceiling") {
      ok = parse_int(value, 1, 100000, &v);
      options->ceiling_throws = static_cast<int>(v);
    } else if (name == "--ceiling-samples") {
      ok = parse_int(value, 1, 1000000, &v);
      options->ceiling_samples = static_cast<int>(v);
    } else if (name == "--free-guard") {
      ok = parse_int(value, 0, sim::kNumStones, &v);
      options->rules.free_guard = static_cast<int>(v);
    } else if (name == "--hammer-worth") {
      ok = parse_real(value, 0.0, 10.0, &options->hammer_worth);
    } else if (name == "--detail") {
      options->detail = value;
      ok = !options->detail.empty();
    } else if (name == "--noise") {
      ok = parse_sigma(value, &options->rules.sigma1) && parse_sigma(argv[i + 2], &options->rules.sigma2);
    } else {
      return fail("unknown argument " + name);
    }
    if (!ok) return fail("bad value for " + name);
    // Skips the values just used; the loop's own increment skips the name.
    i += needed;
  }
  if (options->data.empty()) return fail("--data FILE is required");
  if (options->nets.empty()) return fail("--nets DIR is required");
  // The default of -1 marks an absent option, because shot 0 is a valid choice.
  if (options->shot_num < 0) return fail("--shot K is required");
  if (options->continuation.empty()) return fail("bad value for --continuation");
  // Done after the loop so that --samples may follow --ceiling: "--samples 150,600" gives 150.
  // front() relies on the list never being empty here.
  if (options->ceiling_samples == 0) options->ceiling_samples = options->samples.front();
  return {ParseStatus::kRun, ""};
}

}  // namespace eval
