/*
 * Writes one JSON line per position by walking arrays that share indices: names with outcomes, and
 * positions with choices. `positions` must hold at least result.positions entries.
 */
#include "training/eval/eval_detail.h"

#include "tools/float_json/stones_json.h"

namespace eval {

using float_json::Json;

void write_detail(std::ostream& out, const std::vector<sim::Position>& positions, const TestResult& result) {
  for (int i = 0; i < result.positions; ++i) {
    Json choosers = Json::object();
    for (size_t c = 0; c < result.names.size(); ++c) {
      const ChooserOutcome& o = result.outcomes[c];
      const Choice& choice = o.choices[static_cast<size_t>(i)];
      Json scores = Json::array();
      // Scores lie flat, with one position's draws side by side: at 8 draws, position 2 owns
      // entries 16 to 23.
      for (int d = 0; d < result.draws; ++d)
        scores.push_back(o.scores[static_cast<size_t>(i) * result.draws + d]);
      // A choice without a prediction gets null, which keeps it apart from a predicted 0.
      choosers[result.names[c]] = {
          {"vx", choice.shot.vx},
          {"vy", choice.shot.vy},
          {"spin", choice.shot.spin},
          {"predicted", choice.rated ? Json(static_cast<float>(choice.predicted)) : Json()},
          {"scores", scores}};
    }
    out << Json{{"position", i},
                {"stones", float_json::stones_json(positions[static_cast<size_t>(i)])},
                {"choosers", choosers}}
               .dump()
        << '\n';
  }
}

}  // namespace eval
