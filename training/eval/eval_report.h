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
  double mean = 0.0;  // end score for the thrower of the shot (or its worth), in points
  double se = 0.0;
  double diff = 0.0;  // paired difference to the reference chooser
  double diff_se = 0.0;
  int rated = 0;           // positions where the chooser predicted its shot's value
  double predicted = 0.0;  // mean prediction over those positions
  double realised = 0.0;   // mean result over the same positions
  double spin1 = 0.0;      // share of chosen shots with spin 1
};

// How an end's score counts. With `hammer` 0 it is the score itself. Else
// it is the score's worth in the match: the side with the last stone (the
// odd shots' side) gives it up when it scores and keeps it otherwise, so a
// score of the side that throws `shot_num` counts `hammer` points less when
// that side has the last stone and scores, and `hammer` points more when it
// has not and the other side scores.
struct Worth {
  int shot_num = 0;
  double hammer = 0.0;  // what holding the last stone for the next end is worth, in points
};

double worth_of(int score, const Worth& worth);

std::vector<ChooserSummary> summarize(const TestResult& result, size_t reference, const Worth& worth = {});

// The paired difference of two choosers on the same positions and draws, as
// `ChooserSummary::diff` is to the reference: far tighter than the two
// figures against the heuristic when the choosers often agree.
struct PairedSummary {
  std::string first, second;
  double diff = 0.0;
  double se = 0.0;
};

PairedSummary paired(const TestResult& result, size_t first, size_t second, const Worth& worth = {});

// The heading and the table, one line per chooser, a line per pair
// ("A - B D +- E points"), then the closing line
// "shot K: network - heuristic D +- E points (network A, heuristic B, random C)".
void print_report(std::FILE* out, const std::string& heading, const std::vector<ChooserSummary>& rows,
                  int shot_num, size_t network, size_t heuristic, size_t random,
                  const std::vector<PairedSummary>& pairs = {});
void print_table(std::FILE* out, const std::string& heading, const std::vector<ChooserSummary>& rows,
                 const std::vector<PairedSummary>& pairs = {});
void print_closing_line(std::FILE* out, const std::vector<ChooserSummary>& rows, int shot_num, size_t network,
                        size_t heuristic, size_t random);

// The same figures at the match's worth: the means and paired differences
// alone (the network predicts end scores, not worth), a line per pair
// ("A - B D +- E points of worth").
void print_worth_table(std::FILE* out, const Worth& worth, const std::vector<ChooserSummary>& rows,
                       const std::vector<PairedSummary>& pairs = {});

}  // namespace eval
