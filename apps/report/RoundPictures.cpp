/*
 * Draws a round as a map seen from above and as a chart of side counts over time, using cairo.
 * Each public drawing function works out its layout first, then hands WriteBoth a callback that
 * runs twice, once for the PNG and once for the SVG, so the callback must not change what it
 * captures. The map is painted in layers (page, colliders, paths, marks, legend), and later ones
 * cover earlier ones. Colour, line width and dash live in the shared cairo context and outlast the
 * helper that set them, so each step sets what it depends on.
 */
#include "report/RoundPictures.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <fmt/format.h>

namespace hf::report {
namespace {

// Channels run from 0 to 1, as cairo takes them.
struct Rgb {
  double r, g, b;
};

// The game's own side colours (its "GameData"), so the pictures match the HUD.
constexpr Rgb kHuman{0.25, 0.6, 1.0};
constexpr Rgb kZombie{0.9, 0.2, 0.15};
constexpr Rgb kDead{0.45, 0.45, 0.45};
constexpr Rgb kWater{0.55, 0.75, 0.95};
constexpr Rgb kLadder{0.85, 0.65, 0.3};

// Whatever is neither human nor zombie gets the grey of the dead.
Rgb SideColour(Side side) {
  return side == Side::Human ? kHuman : side == Side::Zombie ? kZombie : kDead;
}

void SetColour(cairo_t* cr, Rgb c, double alpha = 1) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

using Drawing = std::function<void(cairo_t*)>;

// One drawing, twice: a PNG through an image surface, an SVG through an SVG surface.
bool WriteBoth(const std::filesystem::path& stem, int width, int height, const Drawing& draw,
               std::string& error) {
  // The endings are appended as text instead of being set as an extension, so a dot in the stem is
  // kept.
  const std::string png = stem.string() + ".png";
  const std::string svg = stem.string() + ".svg";
  // Cairo returns an inert error object instead of null when creation fails, and drawing on it
  // does nothing. The failure then shows in the status of the PNG write.
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(image);
  draw(cr);
  cairo_destroy(cr);
  cairo_status_t status = cairo_surface_write_to_png(image, png.c_str());
  cairo_surface_destroy(image);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = "cannot write '" + png + "': " + cairo_status_to_string(status);
    return false;
  }
  cairo_surface_t* vector = cairo_svg_surface_create(svg.c_str(), width, height);
  status = cairo_surface_status(vector);
  if (status == CAIRO_STATUS_SUCCESS) {
    cr = cairo_create(vector);
    draw(cr);
    cairo_destroy(cr);
    // Finishing writes out the rest of the SVG, so the status has to be read after it to catch
    // write errors, and before the surface is destroyed.
    cairo_surface_finish(vector);
    status = cairo_surface_status(vector);
  }
  cairo_surface_destroy(vector);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = "cannot write '" + svg + "': " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

// (x, y) is the left end of the baseline, not a top corner. The text takes whatever source colour
// is current.
void Text(cairo_t* cr, double x, double y, const std::string& text, double size = 13) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
  cairo_new_path(cr);  // text leaves a current point that the next shape would join
}

// World (x, z) to picture pixels: x to the right, z up, one scale for both.
struct View {
  double minX = 0, maxZ = 0, scale = 1, left = 0, top = 0;
  double X(double x) const { return left + (x - minX) * scale; }
  // Cairo's y grows downwards, so z is subtracted from the highest z to put larger z nearer the
  // top.
  double Y(double z) const { return top + (maxZ - z) * scale; }
};

// In pixels. The map picture is 800 wide and 30 + 800 + 30 = 860 high.
constexpr int kMapSize = 800, kMargin = 20, kHeader = 30, kLegend = 30;

// The bounds take in both collider corners and every pose, so a path that leaves the colliders, or
// has none to run over, still fits in the picture.
View FitView(const Round& round, const MapOutline& map) {
  double minX = 1e30, maxX = -1e30, minZ = 1e30, maxZ = -1e30;
  auto grow = [&](double x, double z) {
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minZ = std::min(minZ, z), maxZ = std::max(maxZ, z);
  };
  for (const Footprint& f : map.shapes)
    for (const auto& [x, z] : f.outline) grow(x, z);
  for (const PlayerPath& p : round.paths)
    for (const PosePoint& q : p.points) grow(q.x, q.z);
  // With no point at all the minimum is still above the maximum; a 20 by 20 square around the
  // origin stands in.
  if (minX > maxX) minX = -10, maxX = 10, minZ = -10, maxZ = 10;
  // The longer side sets the scale for both axes. The floor of 1 avoids a division by zero when
  // all points coincide.
  const double span = std::max({maxX - minX, maxZ - minZ, 1.0});
  View v;
  v.scale = (kMapSize - 2 * kMargin) / span;
  // Centres the shorter side. With x from 0 to 30 and z from 0 to 50, span is 50, scale is 760 /
  // 50 = 15.2 and minX becomes -10, so the drawing runs from pixel 172 to 628, with 172 left free
  // on both sides.
  v.minX = minX - (span - (maxX - minX)) / 2;
  v.maxZ = maxZ + (span - (maxZ - minZ)) / 2;
  v.left = kMargin;
  v.top = kHeader + kMargin;
  return v;
}

// Shapes are painted in list order, so the map's lowest-first sorting is what lets high things
// cover low ones.
void DrawShapes(cairo_t* cr, const MapOutline& map, const View& v) {
  double low = 1e30, high = -1e30;
  for (const Footprint& f : map.shapes) low = std::min(low, f.top), high = std::max(high, f.top);
  for (const Footprint& f : map.shapes) {
    cairo_new_path(cr);
    // On an empty path the first line_to only sets the starting point, so no separate move_to is
    // needed.
    for (const auto& [x, z] : f.outline) cairo_line_to(cr, v.X(x), v.Y(z));
    cairo_close_path(cr);
    switch (f.kind) {
      case Footprint::Kind::Water:
        SetColour(cr, kWater, 0.8);
        break;
      case Footprint::Kind::Ladder:
        SetColour(cr, kLadder);
        break;
      case Footprint::Kind::Trigger:
        cairo_set_source_rgba(cr, 0.6, 0.6, 0.6, 0.15);
        break;
      case Footprint::Kind::Solid: {
        // Higher is lighter: the ground darkest, the tops of towers nearly white.
        const double k = high > low ? (f.top - low) / (high - low) : 0.5;
        // Grey runs from 0.74 to 0.96: with tops from 0 to 10, a top of 5 gives 0.85. When all
        // tops are equal, k is fixed at 0.5 instead of dividing by zero.
        const double g = 0.74 + 0.22 * k;
        cairo_set_source_rgb(cr, g, g, g * 0.97);
        break;
      }
    }
    // Keeps the polygon in the context so that the outline below strokes the same path.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.2, 0.2, 0.2, 0.6);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
  }
}

void DrawPaths(cairo_t* cr, const Round& round, const View& v) {
  // A jump farther than anyone runs in a quarter second is a respawn: the path breaks.
  constexpr double kJump = 4.0;
  cairo_set_line_width(cr, 2);
  // Segments are stroked one by one, and round ends close the gaps where they meet at an angle.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (const PlayerPath& path : round.paths) {
    for (std::size_t i = 1; i < path.points.size(); ++i) {
      const PosePoint& a = path.points[i - 1];
      const PosePoint& b = path.points[i];
      // Measured on the ground plane, so a long fall does not break the path. A step of (3, 2) is
      // about 3.6 and is drawn; (3, 3) is about 4.2 and is skipped.
      if (std::hypot(b.x - a.x, b.z - a.z) > kJump) continue;
      // A segment takes the side of its end point, so the colour changes on the stretch leading to
      // the first pose as the new side.
      SetColour(cr, SideColour(b.side), 0.85);
      cairo_move_to(cr, v.X(a.x), v.Y(a.z));
      cairo_line_to(cr, v.X(b.x), v.Y(b.z));
      cairo_stroke(cr);
    }
    // A player with a single pose has no segment but still gets the dot and the name.
    if (!path.points.empty()) {
      const PosePoint& last = path.points.back();
      SetColour(cr, SideColour(last.side));
      cairo_new_path(cr);
      cairo_arc(cr, v.X(last.x), v.Y(last.z), 3.5, 0, 2 * M_PI);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
      Text(cr, v.X(last.x) + 5, v.Y(last.z) - 5, path.nick, 11);
    }
  }
}

// (x, y) is the centre, here and in KillMark, so the map, the timeline and the legend can share
// both.
void InfectionMark(cairo_t* cr, double x, double y) {
  cairo_new_path(cr);
  cairo_arc(cr, x, y, 7, 0, 2 * M_PI);
  SetColour(cr, kZombie);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

void KillMark(cairo_t* cr, double x, double y) {
  cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
  cairo_set_line_width(cr, 3);
  cairo_move_to(cr, x - 6, y - 6);
  cairo_line_to(cr, x + 6, y + 6);
  cairo_move_to(cr, x + 6, y - 6);
  cairo_line_to(cr, x - 6, y + 6);
  cairo_stroke(cr);
}

void DrawMark(cairo_t* cr, const Mark& m, double x, double y) {
  if (m.kind == Mark::Kind::Infection) {
    InfectionMark(cr, x, y);
  } else {
    KillMark(cr, x, y);
  }
}

void DrawMarks(cairo_t* cr, const Round& round, const View& v) {
  for (const Mark& m : round.marks) {
    // Marks whose victim had no known position are left off the map; the timeline still shows
    // them.
    if (m.placed) DrawMark(cr, m, v.X(m.x), v.Y(m.z));
  }
}

void DrawLegend(cairo_t* cr, double y) {
  double x = kMargin;
  // Each call moves the shared x on by 110 pixels, so the order of the calls is the order on the
  // page, and the marks further down continue from where the swatches stop.
  auto swatch = [&](Rgb c, const char* label) {
    SetColour(cr, c);
    cairo_rectangle(cr, x, y - 9, 18, 4);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    Text(cr, x + 24, y - 3, label, 12);
    x += 110;
  };
  swatch(kHuman, "human");
  swatch(kZombie, "zombie");
  swatch(kDead, "dead");
  InfectionMark(cr, x + 7, y - 7);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  Text(cr, x + 20, y - 3, "infection", 12);
  x += 110;
  KillMark(cr, x + 7, y - 7);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  Text(cr, x + 20, y - 3, "kill", 12);
}

std::string Title(const Round& round) {
  // Times are rounded to whole seconds, as in "Warehouse, round 1 (0 s to 95 s, not over)".
  return fmt::format("{}, round {} ({:.0f} s to {:.0f} s{})", round.map, round.number, round.start,
                     round.end, round.over ? "" : ", not over");
}

// A white page with its title on the first line.
void Page(cairo_t* cr, double left, const std::string& title, double size) {
  // Painting covers the whole surface, so this must come before any other drawing. Without it the
  // PNG would keep a transparent background.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  Text(cr, left, 22, title, size);
}

}  // namespace

// Call this only once drawing is finished and no cairo object is alive. Cairo drops its cached
// fonts first, since they can still refer to the fontconfig data that FcFini frees.
void ReleaseFontCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

bool DrawRoundMap(const Round& round, const MapOutline& map, const std::filesystem::path& stem,
                  std::string& error) {
  // Computed once, outside the callback, so the PNG and the SVG share the same scale and position.
  const View v = FitView(round, map);
  const int height = kHeader + kMapSize + kLegend;
  return WriteBoth(
      stem, kMapSize, height,
      [&](cairo_t* cr) {
        // A missing map only adds a note to the title; paths and marks are still drawn, fitted to
        // the poses alone.
        Page(cr, kMargin, Title(round) + (map.found ? "" : " - map not found"), 15);
        DrawShapes(cr, map, v);
        DrawPaths(cr, round, v);
        DrawMarks(cr, round, v);
        DrawLegend(cr, height - 8);
      },
      error);
}

bool DrawRoundTimeline(const Round& round, const std::filesystem::path& stem, std::string& error) {
  constexpr int kWidth = 800, kHeight = 300, kLeft = 50, kRight = 20, kTop = 40, kBottom = 40;
  // Starts at 1 so that Y never divides by zero when the timeline is empty or all its counts are
  // zero.
  int most = 1;
  for (const SideCount& c : round.timeline) most = std::max({most, c.humans, c.zombies});
  const double t0 = round.start;
  // The axis runs on to `until`, which can lie after the round's end, and is at least one second
  // long so that X never divides by zero.
  const double t1 = std::max(round.until, t0 + 1);
  // The plot is 730 pixels wide: in a round from 60 to 160, time 110 lands at 50 + 0.5 * 730 =
  // 415.
  auto X = [&](double t) { return kLeft + (t - t0) / (t1 - t0) * (kWidth - kLeft - kRight); };
  auto Y = [&](int n) {
    // The plot is 220 pixels high: with `most` at 4, a count of 1 lies 55 pixels above the axis,
    // at y = 205.
    return kHeight - kBottom - static_cast<double>(n) / most * (kHeight - kTop - kBottom);
  };
  return WriteBoth(
      stem, kWidth, kHeight,
      [&](cairo_t* cr) {
        Page(cr, kLeft, "Humans and zombies, " + Title(round), 14);
        // Axes with a grid line per player count and a tick every 10 seconds.
        cairo_set_line_width(cr, 1);
        // Above 10 players only every fifth count gets a line, so a peak of 12 is marked at 0, 5
        // and 10.
        const int step = most > 10 ? 5 : 1;
        for (int n = 0; n <= most; n += step) {
          cairo_set_source_rgba(cr, 0, 0, 0, n == 0 ? 0.8 : 0.12);
          cairo_move_to(cr, kLeft, Y(n));
          cairo_line_to(cr, kWidth - kRight, Y(n));
          cairo_stroke(cr);
          cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
          Text(cr, kLeft - 22, Y(n) + 4, std::to_string(n), 11);
        }
        // Spans over 200 seconds are labelled every 30, so 300 seconds take 11 labels instead of
        // 31.
        const double tickEvery = (t1 - t0) > 200 ? 30 : 10;
        // The small slack keeps a label that falls exactly on the right edge from being lost to
        // rounding.
        for (double s = 0; t0 + s <= t1 + 1e-9; s += tickEvery) {
          cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
          Text(cr, X(t0 + s) - 8, kHeight - kBottom + 16, fmt::format("{:.0f}", s), 11);
        }
        Text(cr, kWidth / 2.0 - 60, kHeight - 8, "seconds into the round", 11);
        // Drawn only for a finished round, because otherwise `end` is merely where the log stops.
        if (round.over) {
          cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
          const double dash = 4;
          cairo_set_dash(cr, &dash, 1, 0);
          cairo_move_to(cr, X(round.end), kTop);
          cairo_line_to(cr, X(round.end), kHeight - kBottom);
          cairo_stroke(cr);
          // The dash pattern stays in the context, so without this reset the step lines below
          // would be dashed too.
          cairo_set_dash(cr, nullptr, 0, 0);
          // Near the right edge the label moves to the left of the line: at X = 730, 730 + 80 is
          // not below 800, so the text starts at 666.
          const bool roomRight = X(round.end) + 80 < kWidth;
          Text(cr, roomRight ? X(round.end) + 4 : X(round.end) - 64, kTop + 10, "round over", 11);
        }
        // Each side as a step line: a count holds until the next change.
        auto line = [&](Rgb colour, auto count) {
          if (round.timeline.empty()) return;
          SetColour(cr, colour);
          cairo_set_line_width(cr, 2.5);
          cairo_move_to(cr, X(round.timeline.front().t), Y(count(round.timeline.front())));
          for (std::size_t i = 1; i < round.timeline.size(); ++i) {
            // First across at the old count, then straight up or down to the new one. With 3
            // humans from 10 s and 2 from 14 s, the line stays at 3 until 14 and drops there.
            cairo_line_to(cr, X(round.timeline[i].t), Y(count(round.timeline[i - 1])));
            cairo_line_to(cr, X(round.timeline[i].t), Y(count(round.timeline[i])));
          }
          // No entry marks the end of the timeline, so the last count is carried to the right
          // edge.
          cairo_line_to(cr, X(t1), Y(count(round.timeline.back())));
          cairo_stroke(cr);
        };
        line(kHuman, [](const SideCount& c) { return c.humans; });
        // Drawn second, so the zombie line covers the human one wherever the counts are equal.
        line(kZombie, [](const SideCount& c) { return c.zombies; });
        // Marks sit on the zero line at their own time, with or without a known position.
        for (const Mark& m : round.marks) DrawMark(cr, m, X(m.t), kHeight - kBottom);
      },
      error);
}

}  // namespace hf::report
