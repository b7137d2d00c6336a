/*
 * Paints one finished end onto a cairo image in memory and saves it as a PNG. Places on the sheet
 * are given in metres and turned into pixels by px() and py(), while text, line widths and the
 * heading are laid out in pixels directly. Sheet, stones and heading are painted in that order,
 * and each covers what lies beneath it. The drawing helpers share the cairo context, including its
 * colour, so a colour has to be set before the text or shape that uses it.
 */
#include "referee/house_picture.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace referee {

namespace {

constexpr double kScale = 100.0;  // pixels per metre
constexpr double kSheetWidth = 4.75;
constexpr double kTopY = 2.85;     // a little behind the back line
constexpr double kBottomY = 11.5;  // a little before the hog line
constexpr double kHogY = 11.28;
// In pixels, unlike the sheet measures above: the strip over the sheet that holds the heading.
constexpr double kHeader = 84.0;
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kIce{0.94, 0.97, 1.0};
constexpr Rgb kBlue{0.50, 0.66, 0.92};  // pale rings, so that the stones stand out
constexpr Rgb kRed{0.96, 0.66, 0.66};
constexpr Rgb kWhite{1.0, 1.0, 1.0};
constexpr Rgb kLine{0.25, 0.25, 0.3};
constexpr Rgb kGranite{0.22, 0.22, 0.25};
constexpr Rgb kSeatColour[2] = {{0.86, 0.10, 0.10}, {0.96, 0.80, 0.10}};

void set(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

double px(double x) { return x * kScale; }
double py(double y) { return kHeader + (y - kTopY) * kScale; }

void disc(cairo_t* cr, double x, double y, double radius, Rgb colour) {
  // Drawing text leaves a current point behind, and cairo_arc would join it to the circle with a
  // line; a new path forgets it.
  cairo_new_path(cr);
  cairo_arc(cr, px(x), py(y), radius * kScale, 0, 2 * kPi);
  set(cr, colour);
  cairo_fill(cr);
}

// The end points are in metres but the width is in pixels.
void line(cairo_t* cr, double x0, double y0, double x1, double y1, double width) {
  cairo_new_path(cr);
  cairo_move_to(cr, px(x0), py(y0));
  cairo_line_to(cr, px(x1), py(y1));
  cairo_set_line_width(cr, width);
  set(cr, kLine);
  cairo_stroke(cr);
}

void text_at(cairo_t* cr, double x, double y, const std::string& text, double size, bool bold) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
}

// Centres the inked box of the text on (x, y), not its advance width or baseline. With a width of
// 8 and an x bearing of 1, x = 100 starts the text at 95, so the ink runs from 96 to 104. The font
// must be chosen before measuring, as the extents depend on it.
void centred_text(cairo_t* cr, double x, double y, const std::string& text, double size) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, text.c_str(), &ext);
  cairo_move_to(cr, x - ext.width / 2 - ext.x_bearing, y - ext.height / 2 - ext.y_bearing);
  cairo_show_text(cr, text.c_str());
}

void draw_sheet(cairo_t* cr) {
  set(cr, kIce);
  cairo_rectangle(cr, 0, kHeader, px(kSheetWidth), (kBottomY - kTopY) * kScale);
  cairo_fill(cr);
  // Largest disc first: each smaller one covers the middle of the one before, and what stays
  // visible forms the rings.
  disc(cr, sim::kTeeX, sim::kTeeY, 1.83, kBlue);
  disc(cr, sim::kTeeX, sim::kTeeY, 1.22, kWhite);
  disc(cr, sim::kTeeX, sim::kTeeY, 0.61, kRed);
  disc(cr, sim::kTeeX, sim::kTeeY, 0.15, kWhite);
  line(cr, 0, sim::kTeeY, kSheetWidth, sim::kTeeY, 1.0);                // tee line
  line(cr, 0, sim::kTeeY - 1.83, kSheetWidth, sim::kTeeY - 1.83, 1.5);  // back line
  line(cr, sim::kTeeX, kTopY, sim::kTeeX, kBottomY, 1.0);               // centre line
  line(cr, 0, kHogY, kSheetWidth, kHogY, 4.0);                          // hog line
}

void draw_stones(cairo_t* cr, const EndRecord& end) {
  // The seat follows from the index and end.first, which has to be 1 or 2. With first = 2, stone 0
  // gets seat 2 - 1 = 1 and stone 1 gets seat 2 - 2 = 0.
  for (int k = 0; k < sim::kNumStones; ++k) {
    const sim::Stone& s = end.stones[k];
    if (!s.present()) continue;
    // Even stones belong to the player who threw first in this end.
    int seat = (k % 2 == 0) ? end.first - 1 : 2 - end.first;
    // The coloured disc on top is smaller, which leaves a granite rim around it.
    disc(cr, s.x, s.y, sim::kStoneRadius, kGranite);
    disc(cr, s.x, s.y, sim::kStoneRadius * 0.72, kSeatColour[seat]);
    set(cr, seat == 0 ? kWhite : Rgb{0.1, 0.1, 0.1});
    centred_text(cr, px(s.x), py(s.y), std::to_string(k), 13.0);
  }
}

void draw_heading(cairo_t* cr, const EndRecord& end) {
  set(cr, kWhite);
  // draw_sheet starts below this strip and a new RGB24 image is black, so the black text needs
  // this white ground. It also covers the edge of a stone that reaches above the sheet.
  cairo_rectangle(cr, 0, 0, px(kSheetWidth), kHeader);
  cairo_fill(cr);
  set(cr, Rgb{0, 0, 0});
  std::string title = "Game " + std::to_string(end.game) + ", end " + std::to_string(end.end) + " of " +
                      std::to_string(end.board.ends);
  text_at(cr, 10, 22, title, 17, true);
  std::array<int, 2> total = end.board.total();
  for (int seat = 0; seat < 2; ++seat) {
    // Baselines at 44 and 64, which leaves room for the last line at 80 within the 84 pixels of
    // the heading.
    double y = 44 + seat * 20;
    set(cr, kSeatColour[seat]);
    cairo_rectangle(cr, 10, y - 12, 14, 14);
    cairo_fill(cr);
    set(cr, Rgb{0, 0, 0});
    text_at(cr, 30, y, end.board.names[seat] + ": " + std::to_string(total[seat]), 14, false);
  }
  // The sign names the scorer: 2 reads as two for player 1, -2 as two for player 2, and 0 as a
  // blank end.
  std::string score = end.score == 0 ? "blank end"
                                     : end.board.names[end.score > 0 ? 0 : 1] + " scores " +
                                           std::to_string(std::abs(end.score));
  text_at(cr, 10, 80, "This end: " + score, 12, false);
}

}  // namespace

// No cairo object may be alive at this point. Cairo is reset first because its font caches can
// hold fontconfig objects, which have to be released before FcFini.
void release_picture_caches() {
  cairo_debug_reset_static_data();
  FcFini();
}

// The numbers are padded to two digits but not cut: game 100 gives "game100_end03.png".
std::string house_png_name(int game, int end) {
  char name[64];
  std::snprintf(name, sizeof name, "game%02d_end%02d.png", game, end);
  return name;
}

bool write_house_png(const std::string& path, const EndRecord& end, std::string* error) {
  int width = static_cast<int>(std::ceil(px(kSheetWidth)));
  int height = static_cast<int>(std::ceil(kHeader + (kBottomY - kTopY) * kScale));
  // Cairo returns an object in an error state instead of null, so a surface that could not be
  // created shows up in the status of the write below. The context is declared second and is
  // therefore released before its surface.
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_BEST);
  draw_sheet(cr.get());
  draw_stones(cr.get(), end);
  draw_heading(cr.get(), end);
  cairo_surface_flush(surface.get());
  cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = path + ": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace referee
