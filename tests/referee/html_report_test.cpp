#include "referee/html_report.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlReport, DataCannotCloseItsScriptElement) {
  nlohmann::ordered_json data = {{"names", {"</script><script>alert(1)</script>", "a</b"}}};
  std::string safe = referee::script_safe(data.dump());
  EXPECT_EQ(safe.find("</"), std::string::npos) << safe;
  EXPECT_EQ(nlohmann::ordered_json::parse(safe), data);
}

// Each frame lists only the stones whose millimetre changed, so that a
// still stone costs nothing; a stone that leaves play shows as 0, 0.
TEST(HtmlReport, PathFramesHoldOnlyTheStonesThatMoved) {
  sim::Position before{};
  before[0] = {2.375f, 4.88f};
  std::vector<sim::Position> frames(3, before);
  frames[0][1] = {2.375f, 41.28f};
  frames[1][1] = {2.3754f, 41.0f};  // under half a millimetre across: only y changes
  frames[2][0] = {};                // knocked out
  frames[2][1] = {2.5f, 40.5f};
  nlohmann::ordered_json path = referee::path_json(before, frames);
  EXPECT_EQ(path.dump(), "[[1,2375,41280],[1,2375,41000],[0,0,0,1,2500,40500]]");
}

}  // namespace
