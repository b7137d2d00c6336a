// curling-targets: training targets for candidate shots.
//
//   curling-targets --jobs IN --out OUT [--throws K] [--seed S] [--next-net FILE]
//                   [--samples N] [--heuristic-rest [--last-throws R] | --heuristic-reply [--play-out]]
//                   [--raw]
//                   [--picks P --search-net FILE | --heuristic-picks P] [--noise S1 S2] [--free-guard N]
//                   [--threads T]
//
// IN holds float32 rows of 36 values (x0 y0 .. x15 y15, u, v, spin, shot
// number). Each job is thrown K times (default 8) with the noise. OUT gets,
// per job, 8 float32 values: the target distribution over the seven classes
// and the mean expected points (classes weighted -3..+3) that the next
// network predicted for its chosen shots (0 at shot 15). Jobs before shot 15
// need --next-net, the network of the next shot, whose search rates N
// candidates per spin (default 64). With --heuristic-rest they need no
// network: each throw counts the class of the end's score when the heuristic
// plays the rest of the end for both sides; --last-throws R throws its last
// stone R times (default 1), each counting 1/R of the throw. With
// --heuristic-reply, the heuristic answers each throw with the next shot and
// --next-net is the network two shots on, whose search in the position that
// leaves counts (at shot 14 the end's score counts, with no network); with
// --play-out as well, that search's shot is thrown and the heuristic plays
// the rest of the end for both sides (its last stone --last-throws times), and
// the end's score counts. With --raw, OUT
// gets per job K rows of 34 values instead: the position after the throw,
// the foul flag and its score. With --picks P --search-net FILE, each job's
// own position is searched with that network at its own shot (N candidates
// per spin, drawn as the player draws them) and OUT gets per job the P
// candidates it rates best, best first: P rows of u, v, spin, rating. With
// --heuristic-picks P, OUT gets per job the heuristic's shot on its own
// position and P - 1 noisy throws of it, as the same rows (rating 0).
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "forward_cnn/network_loader.h"
#include "training/targets/target_maker.h"

namespace {

[[noreturn]] void usage(const std::string& why) {
  std::cerr << "curling-targets: " << why << "\n"
            << "usage: curling-targets --jobs IN --out OUT [--throws K] [--seed S] [--next-net FILE] "
               "[--samples N] [--heuristic-rest [--last-throws R] | --heuristic-reply [--play-out]] [--raw] "
               "[--picks P --search-net FILE | "
               "--heuristic-picks P] "
               "[--noise S1 S2] [--free-guard N] [--threads T]\n";
  std::exit(2);
}

long parse_int(const std::string& text, long lo, long hi, const std::string& name) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || value < lo || value > hi)
    usage("bad " + name + " '" + text + "'");
  return value;
}

float parse_sigma(const std::string& text) {
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(value >= 0.0f && value <= sim::kMaxNoiseSigma))
    usage("bad noise sigma '" + text + "'");
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  targets::TargetOptions options;
  std::string jobs_path, out_path, next_net;
  bool raw = false;
  int picks = 0, heuristic_picks = 0;
  std::string search_net;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--jobs") {
      jobs_path = next();
    } else if (arg == "--out") {
      out_path = next();
    } else if (arg == "--throws") {
      options.throws = static_cast<int>(parse_int(next(), 1, 1024, arg));
    } else if (arg == "--seed") {
      options.seed = static_cast<uint32_t>(parse_int(next(), 0, 4294967295L, arg));
    } else if (arg == "--next-net") {
      next_net = next();
    } else if (arg == "--samples") {
      options.samples = static_cast<int>(parse_int(next(), 1, 1000000, arg));
    } else if (arg == "--heuristic-rest") {
      options.heuristic_rest = true;
    } else if (arg == "--heuristic-reply") {
      options.heuristic_reply = true;
    } else if (arg == "--play-out") {
      options.play_out = true;
    } else if (arg == "--last-throws") {
      options.last_throws = static_cast<int>(parse_int(next(), 1, 1024, arg));
    } else if (arg == "--picks") {
      picks = static_cast<int>(parse_int(next(), 1, 1000000, arg));
    } else if (arg == "--heuristic-picks") {
      heuristic_picks = static_cast<int>(parse_int(next(), 1, 1000000, arg));
    } else if (arg == "--search-net") {
      search_net = next();
    } else if (arg == "--raw") {
      raw = true;
    } else if (arg == "--noise") {
      options.sigma1 = parse_sigma(next());
      options.sigma2 = parse_sigma(next());
    } else if (arg == "--free-guard") {
      options.free_guard = static_cast<int>(parse_int(next(), 0, 16, arg));
    } else if (arg == "--threads") {
      options.threads = static_cast<int>(parse_int(next(), 1, 256, arg));
    } else {
      usage("unknown argument '" + arg + "'");
    }
  }
  if (jobs_path.empty() || out_path.empty()) usage("--jobs and --out are required");
  if ((picks > 0) != !search_net.empty()) usage("--picks and --search-net go together");
  if (picks > 0 && (raw || !next_net.empty() || options.heuristic_rest))
    usage("--picks does not go with --raw, --next-net or --heuristic-rest");
  if (picks > 2L * options.samples) usage("--picks is more than the search draws (2 x --samples)");
  if (options.heuristic_reply && (options.heuristic_rest || raw || picks > 0 || heuristic_picks > 0))
    usage("--heuristic-reply does not go with --heuristic-rest, --raw, --picks or --heuristic-picks");
  if (options.play_out && !options.heuristic_reply) usage("--play-out needs --heuristic-reply");
  if (picks > 0) next_net = search_net;
  if (heuristic_picks > 0 && (picks > 0 || raw || !next_net.empty() || options.heuristic_rest))
    usage("--heuristic-picks does not go with --picks, --raw, --next-net or --heuristic-rest");

  try {
    const std::vector<targets::Job> jobs = targets::read_jobs(jobs_path);
    std::unique_ptr<Network> network;
    if (!next_net.empty()) {
      network = std::make_unique<Network>();
      std::ostringstream diagnostics;
      if (load_network(*network, next_net, diagnostics).status != LoadStatus::kLoaded) {
        std::cerr << "curling-targets: cannot load " << next_net << ": " << diagnostics.str() << "\n";
        return 1;
      }
    }
    const targets::TargetMaker maker(options, network.get());
    if (heuristic_picks > 0) {
      targets::write_floats(out_path, maker.heuristic_picks(jobs, heuristic_picks));
    } else if (picks > 0) {
      targets::write_floats(out_path, maker.picks(jobs, picks));
    } else if (raw) {
      targets::write_floats(out_path, maker.throws(jobs));
    } else {
      std::vector<float> predicted;
      const std::vector<float> t = maker.make(jobs, &predicted);
      std::vector<float> rows(jobs.size() * 8);
      for (size_t j = 0; j < jobs.size(); ++j) {
        for (int c = 0; c < 7; ++c) rows[j * 8 + c] = t[j * 7 + c];
        rows[j * 8 + 7] = predicted[j];
      }
      targets::write_floats(out_path, rows);
    }
  } catch (const std::exception& e) {
    std::cerr << "curling-targets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
