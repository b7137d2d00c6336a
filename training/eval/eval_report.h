#pragma once
// Figures of a per-shot test and how curling-eval prints them.
#include <cstdio>
#include <string>
#include <vector>

#include "training/eval/per_shot_test.h"

namespace eval {

// Standard errors treat positions as the independent units: the draws of
// one position share its chosen shot.
struct ChooserSummary {
  std::string name;
  double mean = 0.0;  // end score for the thrower of the shot, in points
  double se = 0.0;
  double diff = 0.0;  // paired difference to the reference chooser
  double diff_se = 0.0;
  int rated = 0;           // positions where the chooser predicted its shot's value
  double predicted = 0.0;  // mean prediction over those positions
  double realised = 0.0;   // mean result over the same positions
  double spin1 = 0.0;      // share of chosen shots with spin 1
};

std::vector<ChooserSummary> summarize(const TestResult& result, size_t reference);

// The paired difference of two choosers on the same positions and draws, as
// `ChooserSummary::diff` is to the reference: far tighter than the two
// figures against the heuristic when the choosers often agree.
struct PairedSummary {
  std::string first, second;
  double diff = 0.0;
  double se = 0.0;
};

PairedSummary paired(const TestResult& result, size_t first, size_t second);

// The table, one line per chooser, a line per pair ("A - B D +- E points"),
// then the closing line
// "shot K: network - heuristic D +- E points (network A, heuristic B, random C)".
void print_report(std::FILE* out, const std::string& heading, const std::vector<ChooserSummary>& rows,
                  int shot_num, size_t network, size_t heuristic, size_t random,
                  const std::vector<PairedSummary>& pairs = {});

}  // namespace eval
