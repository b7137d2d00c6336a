/*
 * Reads the command line into an Options object and holds the help text. parse_options walks the
 * arguments once, using small converters that accept a value only if the whole text is a number in
 * range. Options may come in any order, so checks that involve several of them wait until the loop
 * is done. The first problem ends the parsing with a message in `error`, and the Options object
 * may then be partly filled, so it should be used only after kRun.
 */
#include "referee/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace referee {

namespace {

// Each slot runs two player processes and a thread; more than this is a typing error.
constexpr long long kMaxConcurrency = 256;

// Accepts the text only if all of it is a number within low and high, both included: "12" passes,
// "12x" and "" do not. On failure *value is left alone.
bool to_integer(const char* text, long long low, long long high, long long* value) {
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an old error would make a good number
  // look bad.
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

bool to_sigma(const char* text, float* value) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  // strtod also reads "nan" and "inf". A NaN would pass both range comparisons, since each is
  // false for it, so isfinite has to catch it. The range is checked on the double, before it is
  // narrowed to float.
  if (end == text || *end != '\0' || !std::isfinite(v) || v < 0.0 || v > sim::kMaxNoiseSigma) return false;
  *value = static_cast<float>(v);
  return true;
}

// Checks only that the number is finite; the range is left to the caller.
bool to_real(const char* text, double* value) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

}  // namespace

// The defaults and limits are plain text here, so a change to GameSettings or to a range in
// parse_options has to be repeated in this string.
std::string usage_text() {
  return "usage: curling-referee [options] --p1 \"CMD ARGS\" --p2 \"CMD ARGS\"\n"
         "Plays curling games between two player programs, as the reference game server does.\n"
         "\n"
         "  --p1 CMD, --p2 CMD   the two player commands, split into words as a shell would\n"
         "                       (quotes and backslashes) but run without a shell\n"
         "  --p1-dir DIR         working directory of player 1 (default: the current one);\n"
         "  --p2-dir DIR         a program path with a slash is taken from the current one\n"
         "  --ends N             ends per game, 1 to 10 (default 10)\n"
         "  --time MS            thinking time per player per game in ms (default 219000)\n"
         "  --p1-time MS         thinking time of the --p1 program, whichever seat it has\n"
         "  --p2-time MS         (default: --time)\n"
         "  --noise S1 S2        throwing noise sigmas (default 0.0725 0.29)\n"
         "  --free-guard N       shots under the free-guard-zone rule (default 5)\n"
         "  --seed N             seed of the throwing noise (default: random, printed)\n"
         "  --games N            games in the series; seats alternate (default 1)\n"
         "  --concurrency N      games played side by side, each with its own pair of\n"
         "                       player processes (default 1)\n"
         "  --sprt ELO0 ELO1     stop the series once a sequential test decides between\n"
         "                       H0 Elo <= ELO0 and H1 Elo >= ELO1 for the --p1 program,\n"
         "                       over pairs of games; --games is then the maximum\n"
         "  --alpha A, --beta B  the test's error rates (default 0.05 each)\n"
         "  --pause MS           pause between two messages to a player (default 100, 0 allowed)\n"
         "  --ready-timeout MS   time a player has to answer ISREADY (default 15000)\n"
         "  --out DIR            output directory: games.jsonl and pictures (default referee-out)\n"
         "  --html               also write OUT/report.html: summary, scoreboards and a\n"
         "                       replay of every end, to open in a browser\n"
         "  --names A B          names of the two programs (default: from the commands)\n"
         "  --help               this text\n";
}

// Makes a name printable as one word of at most 40 bytes: "my bot" becomes "my_bot", and an empty
// name becomes "player".
std::string clean_name(const std::string& name) {
  std::string out;
  for (char c : name) {
    // Where char is signed, bytes from 128 up are negative and would count as below a space; the
    // cast keeps them, so UTF-8 letters are not replaced.
    unsigned char u = static_cast<unsigned char>(c);
    out += (u <= ' ' || u == 127) ? '_' : c;
    if (out.size() == 40) break;
  }
  return out.empty() ? "player" : out;
}

ParseStatus parse_options(int argc, char** argv, Options* o, std::string* error) {
  // With argc 5 and an option at index 4, 4 + 1 < 5 is false: the value is missing. This has to be
  // asked before argv[i + 1] is read, which the callers ensure by the order of their ||
  // conditions.
  auto need = [&](int i, int count) {
    if (i + count < argc) return true;
    *error = std::string(argv[i]) + " needs " + (count == 1 ? "a value" : "two values");
    return false;
  };
  auto integer = [&](int i, long long low, long long high, long long* value) {
    if (to_integer(argv[i + 1], low, high, value)) return true;
    *error = std::string(argv[i]) + ": '" + argv[i + 1] + "' is not a whole number from " +
             std::to_string(low) + " to " + std::to_string(high);
    return false;
  };
  // Kept aside because --alpha or --beta may come before the --sprt they belong to; they are
  // merged after the loop.
  std::optional<double> alpha, beta;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    long long v = 0;
    // Help ends the parsing at once: mistakes after it go unnoticed, while one before it is
    // reported instead.
    if (a == "--help" || a == "-h") return ParseStatus::kHelp;
    if (a == "--html") {
      o->html = true;
      continue;
    }
    if (a == "--p1" || a == "--p2" || a == "--p1-dir" || a == "--p2-dir" || a == "--out") {
      if (!need(i, 1)) return ParseStatus::kError;
      // Steps onto the value, which the loop's own ++i then leaves behind. The value is taken as
      // it is, even if it looks like an option, and a repeated option overrides the earlier one.
      std::string value = argv[++i];
      if (a == "--p1") o->commands[0] = value;
      if (a == "--p2") o->commands[1] = value;
      if (a == "--p1-dir") o->dirs[0] = value;
      if (a == "--p2-dir") o->dirs[1] = value;
      if (a == "--out") o->out_dir = value;
    } else if (a == "--ends") {
      if (!need(i, 1) || !integer(i, 1, 10, &v)) return ParseStatus::kError;
      o->game.ends = static_cast<int>(v);
      ++i;
    } else if (a == "--time" || a == "--p1-time" || a == "--p2-time") {
      if (!need(i, 1) || !integer(i, 0, 1000000000LL, &v)) return ParseStatus::kError;
      if (a == "--time") o->game.time_ms = v;
      if (a == "--p1-time") o->program_time_ms[0] = v;
      if (a == "--p2-time") o->program_time_ms[1] = v;
      ++i;
    } else if (a == "--free-guard") {
      if (!need(i, 1) || !integer(i, 0, 16, &v)) return ParseStatus::kError;
      o->game.free_guard = static_cast<int>(v);
      ++i;
    } else if (a == "--seed") {
      // The upper limit is the largest 32-bit unsigned value, so the cast below loses nothing.
      if (!need(i, 1) || !integer(i, 0, 4294967295LL, &v)) return ParseStatus::kError;
      o->seed = static_cast<uint32_t>(v);
      ++i;
    } else if (a == "--games") {
      if (!need(i, 1) || !integer(i, 1, 1000000, &v)) return ParseStatus::kError;
      o->games = static_cast<int>(v);
      ++i;
    } else if (a == "--concurrency") {
      if (!need(i, 1) || !integer(i, 1, kMaxConcurrency, &v)) return ParseStatus::kError;
      o->concurrency = static_cast<int>(v);
      ++i;
    } else if (a == "--pause") {
      if (!need(i, 1) || !integer(i, 0, 60000, &v)) return ParseStatus::kError;
      o->pause_ms = v;
      ++i;
    } else if (a == "--ready-timeout") {
      if (!need(i, 1) || !integer(i, 1, 3600000, &v)) return ParseStatus::kError;
      o->game.ready_timeout = std::chrono::milliseconds(v);
      ++i;
    } else if (a == "--sprt") {
      if (!need(i, 2)) return ParseStatus::kError;
      // Starts from the settings' default error rates, or from an earlier --sprt, whose Elo values
      // are then replaced.
      SprtSettings sprt = o->sprt.value_or(SprtSettings{});
      // Both values are converted before they are compared: "0 5" passes, while "5 0" and "5 5"
      // are refused because ELO0 must be the smaller.
      if (!to_real(argv[i + 1], &sprt.elo0) || !to_real(argv[i + 2], &sprt.elo1) || sprt.elo0 >= sprt.elo1 ||
          std::fabs(sprt.elo0) > 2000 || std::fabs(sprt.elo1) > 2000) {
        *error = "--sprt needs two Elo values ELO0 < ELO1, from -2000 to 2000";
        return ParseStatus::kError;
      }
      o->sprt = sprt;
      i += 2;
    } else if (a == "--alpha" || a == "--beta") {
      double rate = 0.0;
      if (!need(i, 1)) return ParseStatus::kError;
      if (!to_real(argv[i + 1], &rate) || rate <= 0.0 || rate >= 0.5) {
        *error = a + " needs an error rate above 0 and below 0.5";
        return ParseStatus::kError;
      }
      (a == "--alpha" ? alpha : beta) = rate;
      ++i;
    } else if (a == "--noise") {
      if (!need(i, 2)) return ParseStatus::kError;
      if (!to_sigma(argv[i + 1], &o->game.sigma1) || !to_sigma(argv[i + 2], &o->game.sigma2)) {
        *error = "--noise needs two sigmas from 0 to 100";
        return ParseStatus::kError;
      }
      i += 2;
    } else if (a == "--names") {
      if (!need(i, 2)) return ParseStatus::kError;
      o->names = {clean_name(argv[i + 1]), clean_name(argv[i + 2])};
      i += 2;
    } else {
      *error = "unknown option '" + a + "'";
      return ParseStatus::kError;
    }
  }
  // An option given an empty string counts as missing too.
  if (o->commands[0].empty() || o->commands[1].empty()) {
    *error = "both --p1 and --p2 are needed";
    return ParseStatus::kError;
  }
  // Can only be decided here, since --sprt may follow the rates on the command line.
  if ((alpha || beta) && !o->sprt) {
    *error = "--alpha and --beta belong to --sprt";
    return ParseStatus::kError;
  }
  if (o->sprt) {
    if (alpha) o->sprt->alpha = *alpha;
    if (beta) o->sprt->beta = *beta;
    // The test works on pairs of games, so one game could never decide it. As --games defaults to
    // 1, --sprt has to come with a --games of its own.
    if (o->games < 2) {
      *error = "--sprt needs --games of at least 2 (a pair of games)";
      return ParseStatus::kError;
    }
  }
  return ParseStatus::kRun;
}

}  // namespace referee
