// The HTML report in a real browser: Debian's chromium, headless, loads it
// without a console message, and a screenshot at the end of an end shows
// the stones where the log puts them.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "referee_runs.h"

namespace {

// The browser on PATH, or "" when there is none.
std::string find_chromium() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = dir + "/chromium";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::vector<std::string> chromium_command(const std::string& chromium, const ScratchDir& dir,
                                          std::vector<std::string> extra) {
  std::vector<std::string> argv = {chromium,
                                   "--headless",
                                   "--no-sandbox",
                                   "--disable-gpu",
                                   "--hide-scrollbars",
                                   "--force-device-scale-factor=1",
                                   "--window-size=1200,900",
                                   "--user-data-dir=" + (dir.path() / "profile").string(),
                                   "--enable-logging=stderr",
                                   "--v=0"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return argv;
}

struct Rgb {
  int r, g, b;
};

bool near(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40;
}

TEST(RefereeReport, PageLoadsCleanlyAndShowsTheStonesOfTheLog) {
  std::string chromium = find_chromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
  ScratchDir dir;
  auto run = run_program(
      referee_command(dir, shell_quoted(kHeuristic) + " --seed 1", shell_quoted(kRandom) + " --seed 2",
                      {"--ends", "2", "--pause", "0", "--seed", "4", "--html"}),
      dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::filesystem::path report = dir.path() / "out" / "report.html";
  std::string page = read_file(report);
  ASSERT_FALSE(page.empty()) << run.output;
  EXPECT_EQ(page.find("://"), std::string::npos) << "the report must not reach out to the network";
  EXPECT_EQ(page.find(" src="), std::string::npos) << "the report must not load other files";

  // Play the second end from its start along every shot's path; the
  // browser's virtual time runs the animation's timers at once.
  std::string base = "file://" + report.string();
  auto dom = run_program(
      chromium_command(chromium, dir,
                       {"--virtual-time-budget=120000", "--dump-dom", base + "#game=1&end=2&shot=0&play=1"}),
      dir.path(), 60);
  ASSERT_EQ(dom.exit_code, 0) << dom.output;
  EXPECT_NE(dom.output.find("data-ready=\"1\""), std::string::npos) << "the script did not run to its end";
  EXPECT_EQ(dom.output.find(":CONSOLE"), std::string::npos) << dom.output;
  EXPECT_NE(dom.output.find("16 of 16 shots played"), std::string::npos)
      << "the replay did not reach the end";

  std::string url = base + "#game=1&end=2&shot=16";
  std::filesystem::path png = dir.path() / "end2.png";
  auto shot =
      run_program(chromium_command(chromium, dir, {"--screenshot=" + png.string(), url}), dir.path(), 60);
  ASSERT_EQ(shot.exit_code, 0) << shot.output;
  EXPECT_EQ(shot.output.find(":CONSOLE"), std::string::npos) << shot.output;
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> image(
      cairo_image_surface_create_from_png(png.c_str()), cairo_surface_destroy);
  ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_format(image.get()), CAIRO_FORMAT_RGB24);
  const unsigned char* data = cairo_image_surface_get_data(image.get());
  int stride = cairo_image_surface_get_stride(image.get());
  auto pixel = [&](double x_m, double y_m, int down) {
    // The page draws the house at 100 pixels per metre from y = 2.85 m, at the page's top left.
    int x = static_cast<int>(std::lround(x_m * 100.0));
    int y = static_cast<int>(std::lround((y_m - 2.85) * 100.0)) + down;
    uint32_t argb = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    return Rgb{static_cast<int>((argb >> 16) & 255), static_cast<int>((argb >> 8) & 255),
               static_cast<int>(argb & 255)};
  };

  json end = of_type(read_log(dir.path() / "out"), "end").at(1);
  const Rgb seat_colour[2] = {{219, 26, 26}, {245, 204, 26}};
  int shown = 0;
  for (int k = 0; k < 16; ++k) {
    double x = end["stones"][k][0], y = end["stones"][k][1];
    if (x == 0 && y == 0) continue;
    int first = end["first"].get<int>() - 1;
    int seat = k % 2 == 0 ? first : 1 - first;
    // Below the stone's number, inside its coloured disc.
    Rgb seen = pixel(x, y, 8);
    EXPECT_TRUE(near(seen, seat_colour[seat]))
        << "stone " << k << " at " << x << ", " << y << ": " << seen.r << "," << seen.g << "," << seen.b;
    ++shown;
  }
  EXPECT_GT(shown, 0);
  // Ice where the log has no stone: the sheet's near corner, by the hog line.
  Rgb ice = pixel(0.2, 11.0, 0);
  EXPECT_TRUE(near(ice, {240, 248, 255})) << ice.r << "," << ice.g << "," << ice.b;
}

}  // namespace
