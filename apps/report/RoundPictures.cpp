/*
 * Turns one round of the match log into its map picture and its timeline picture. Both entry
 * points first work out a mapping from world or time values to page pixels, then hand WriteBoth a
 * lambda that paints the page layer by layer. Later layers cover earlier ones, so the order of the
 * draw calls decides what stays readable. The helpers share the cairo context's state (colour,
 * line width, dash, current path), so they set what they need before drawing.
 */
#include "report/RoundPictures.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "report/Canvas.h"

namespace hf::report {
namespace {

// The new path drops any current point left by earlier drawing; otherwise cairo_arc would join it
// to the circle with a line. The white fill keeps the path so that the same circle can then be
// stroked as a ring in the side's colour.
void StartMark(cairo_t* cr, Rgb colour, double x, double y) {
  cairo_new_path(cr);
  cairo_arc(cr, x, y, 4.5, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  SetColour(cr, colour);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
}

// A filled dot, smaller than the start ring, so a player who ends where they began shows as a dot
// inside a ring.
void EndMark(cairo_t* cr, Rgb colour, double x, double y) {
  SetColour(cr, colour);
  cairo_new_path(cr);
  cairo_arc(cr, x, y, 3.5, 0, 2 * M_PI);
  cairo_fill(cr);
}

// Strokes one segment at a time, because a player can change side along the path and one cairo
// stroke has one colour. Start rings come in a second loop so that no path drawn later covers
// them.
void DrawPaths(cairo_t* cr, const Round& round, const View& v) {
  // A jump farther than anyone runs in a quarter second is a respawn: the path breaks.
  constexpr double kJump = 4.0;
  cairo_set_line_width(cr, 2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (const PlayerPath& path : round.paths) {
    for (std::size_t i = 1; i < path.points.size(); ++i) {
      const PosePoint& a = path.points[i - 1];
      const PosePoint& b = path.points[i];
      // Distance is taken on the ground plane, without height. A step of 3 by 3 is 4.24 and leaves
      // a gap; a step of 2 by 3 is 3.61 and is drawn.
      if (std::hypot(b.x - a.x, b.z - a.z) > kJump) continue;
      // The segment takes the side of its later point, so the colour changes on the step that
      // leads to the first pose on the new side.
      SetColour(cr, SideColour(b.side), 0.85);
      cairo_move_to(cr, v.X(a.x), v.Y(a.z));
      cairo_line_to(cr, v.X(b.x), v.Y(b.z));
      cairo_stroke(cr);
    }
  }
  for (const PlayerPath& path : round.paths) {
    if (path.points.empty()) continue;
    const PosePoint& first = path.points.front();
    StartMark(cr, SideColour(first.side), v.X(first.x), v.Y(first.z));
  }
}

// End points and their names, over the paths and marks, each name clear of the others
// and of the dots.
void DrawEnds(cairo_t* cr, const Round& round, const View& v) {
  constexpr double kLabelSize = 11, kLabelHeight = 13;
  // Boxes of 8 by 8 pixels around every end dot are gathered before the first name is placed, so
  // an early name can also avoid the dots of players handled later.
  std::vector<Box> placed;
  for (const PlayerPath& path : round.paths) {
    if (path.points.empty()) continue;
    const PosePoint& last = path.points.back();
    placed.push_back({v.X(last.x) - 4, v.Y(last.z) - 4, v.X(last.x) + 4, v.Y(last.z) + 4});
  }
  for (const PlayerPath& path : round.paths) {
    if (path.points.empty()) continue;
    const PosePoint& last = path.points.back();
    const double x = v.X(last.x), y = v.Y(last.z);
    EndMark(cr, SideColour(last.side), x, y);
    const Box b = PlaceLabel(x, y, TextWidth(cr, path.nick, kLabelSize), kLabelHeight, placed);
    // The point of the label's box nearest to the dot. With the dot at x 100 and a box from 120 to
    // 160 on the same height, cx is 120 and the gap is 20, more than 12, so the line is drawn; for
    // a dot inside the box the gap is 0.
    const double cx = std::clamp(x, b.x0, b.x1), cy = std::clamp(y, b.y0, b.y1);
    if (std::hypot(cx - x, cy - y) > 12) {  // moved away: a thin line leads back
      cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, 0.5);
      cairo_set_line_width(cr, 0.7);
      cairo_move_to(cr, x, y);
      cairo_line_to(cr, cx, cy);
      cairo_stroke(cr);
    }
    cairo_set_source_rgba(cr, 1, 1, 1, 0.7);  // readable over a busy map
    cairo_rectangle(cr, b.x0 - 1, b.y0, b.x1 - b.x0 + 2, b.y1 - b.y0);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    Text(cr, b.x0, b.y1 - 2, path.nick, kLabelSize);
  }
}

void DrawMarks(cairo_t* cr, const Round& round, const View& v) {
  for (const Mark& m : round.marks) {
    // Marks without a place on the map are left out here; the timeline draws by time and does not
    // need one.
    if (m.placed) DrawMark(cr, m, v.X(m.x), v.Y(m.z));
  }
}

// Lays the entries out from left to right, with y as the bottom of the row. The label lambda
// writes the text beside the symbol just drawn and then moves x on by the given width, so each
// symbol must be drawn before its label call. A longer text needs a larger width, or the next
// symbol runs into it.
void DrawLegend(cairo_t* cr, double y) {
  double x = kMargin;
  auto label = [&](const char* text, double width) {
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    Text(cr, x + 20, y - 3, text, 12);
    x += width;
  };
  for (Side side : {Side::Human, Side::Zombie, Side::Dead}) {
    SetColour(cr, SideColour(side));
    cairo_rectangle(cr, x, y - 9, 16, 4);
    cairo_fill(cr);
    label(SideName(side), 85);
  }
  StartMark(cr, kDeadColour, x + 7, y - 7);
  label("start", 70);
  EndMark(cr, kDeadColour, x + 7, y - 7);
  label("end", 60);
  InfectionMark(cr, x + 7, y - 7);
  label("infection", 100);
  KillMark(cr, x + 7, y - 7);
  label("kill", 60);
}

// Times are rounded to whole seconds of the log, not of the round: "Docks, round 2 (95 s to 210 s,
// not over)".
std::string Title(const Round& round) {
  return fmt::format("{}, round {} ({:.0f} s to {:.0f} s{})", round.map, round.number, round.start,
                     round.end, round.over ? "" : ", not over");
}

}  // namespace

// Cairo goes first because its font caches hold fontconfig objects, which must be released before
// FcFini tears fontconfig down. No cairo object may still be in use at this point.
void ReleaseFontCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

// Gathers the path points of all players so that FitView can take them into account beside the
// outline, then paints from the bottom up: outline, paths, infection and kill marks, end dots with
// names, legend. A missing map does not stop the picture; the title says so and the paths are
// still drawn.
bool DrawRoundMap(const Round& round, const MapOutline& map, const std::filesystem::path& stem,
                  std::string& error) {
  std::vector<std::pair<double, double>> points;
  for (const PlayerPath& p : round.paths)
    for (const PosePoint& q : p.points) points.emplace_back(q.x, q.z);
  const View v = FitView(map, points);
  const int height = kHeader + kMapSize + kLegend;
  return WriteBoth(
      stem, kMapSize, height,
      [&](cairo_t* cr) {
        Page(cr, kMargin, Title(round) + (map.found ? "" : " - map not found"), 15);
        DrawShapes(cr, map, v);
        DrawPaths(cr, round, v);
        DrawMarks(cr, round, v);
        DrawEnds(cr, round, v);
        DrawLegend(cr, height - 8);
      },
      error);
}

bool DrawRoundTimeline(const Round& round, const std::filesystem::path& stem, std::string& error) {
  constexpr int kWidth = 800, kHeight = 330, kLeft = 60, kRight = 20, kTop = 40, kBottom = 70;
  // Starting at 1 keeps the division in Y defined when the timeline is empty or all its counts are
  // zero.
  int most = 1;
  for (const SideCount& c : round.timeline) most = std::max({most, c.humans, c.zombies});
  // From the round's own start to its end (or where the log stops).
  const double t0 = round.start;
  // At least one second wide, so that X does not divide by zero for a round that ends at its
  // start.
  const double t1 = std::max(round.end, t0 + 1);
  // The plot is 720 pixels wide: in a 60 s round, 15 s after the start lies at 60 + 15/60 * 720 =
  // 240.
  auto X = [&](double t) { return kLeft + (t - t0) / (t1 - t0) * (kWidth - kLeft - kRight); };
  // Page y grows downwards, so counts are subtracted from the axis at 260. With a highest count of
  // 4, one player is 55 pixels up, at 205.
  auto Y = [&](int n) {
    return kHeight - kBottom - static_cast<double>(n) / most * (kHeight - kTop - kBottom);
  };
  const double axis = kHeight - kBottom;
  return WriteBoth(
      stem, kWidth, kHeight,
      [&](cairo_t* cr) {
        Page(cr, kLeft, "Humans and zombies, " + Title(round), 14);
        // Axes with a grid line per player count and a tick every 10 seconds.
        cairo_set_line_width(cr, 1);
        // Above ten players a line per count would crowd the axis: 10 gives 0, 1, 2 and so on,
        // while 11 gives 0, 5, 10.
        const int step = most > 10 ? 5 : 1;
        for (int n = 0; n <= most; n += step) {
          cairo_set_source_rgba(cr, 0, 0, 0, n == 0 ? 0.8 : 0.12);
          cairo_move_to(cr, kLeft, Y(n));
          cairo_line_to(cr, kWidth - kRight, Y(n));
          cairo_stroke(cr);
          cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
          Text(cr, kLeft - 22, Y(n) + 4, std::to_string(n), 11);
        }
        // Rounds longer than 200 s get a label every 30 s, so the numbers do not run together.
        const double tickEvery = (t1 - t0) > 200 ? 30 : 10;
        // The small tolerance keeps the last tick when rounding puts t0 + s a hair beyond t1.
        for (double s = 0; t0 + s <= t1 + 1e-9; s += tickEvery) {
          cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
          Text(cr, X(t0 + s) - 8, axis + 16, fmt::format("{:.0f}", s), 11);
        }
        Text(cr, kWidth / 2.0 - 60, axis + 32, "seconds into the round", 11);
        // Turns the page a quarter left so that the word reads upwards; the restore brings back
        // the normal axes for everything drawn after it.
        cairo_save(cr);
        cairo_translate(cr, 18, (kTop + axis) / 2 + 20);
        cairo_rotate(cr, -M_PI / 2);
        Text(cr, 0, 0, "players", 11);
        cairo_restore(cr);
        if (round.over) {
          cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
          const double dash = 4;
          cairo_set_dash(cr, &dash, 1, 0);
          cairo_move_to(cr, X(round.end), kTop);
          cairo_line_to(cr, X(round.end), axis);
          cairo_stroke(cr);
          // Back to solid lines; without this the side lines below would be dashed too.
          cairo_set_dash(cr, nullptr, 0, 0);
          Text(cr, X(round.end) - 64, kTop + 10, "round over", 11);
        }
        // Each side as a step line: a count holds until the next change.
        auto line = [&](Rgb colour, auto count) {
          if (round.timeline.empty()) return;
          SetColour(cr, colour);
          cairo_set_line_width(cr, 2.5);
          cairo_move_to(cr, X(round.timeline.front().t), Y(count(round.timeline.front())));
          for (std::size_t i = 1; i < round.timeline.size(); ++i) {
            // First level at the old count up to the moment of change, then straight up or down to
            // the new one. A fall from 5 to 4 at 12 s is a flat line at 5 to 12 s and then a drop.
            cairo_line_to(cr, X(round.timeline[i].t), Y(count(round.timeline[i - 1])));
            cairo_line_to(cr, X(round.timeline[i].t), Y(count(round.timeline[i])));
          }
          // No entry follows the last one, so its count is carried on to the right edge.
          cairo_line_to(cr, X(t1), Y(count(round.timeline.back())));
          cairo_stroke(cr);
        };
        line(kHumanColour, [](const SideCount& c) { return c.humans; });
        line(kZombieColour, [](const SideCount& c) { return c.zombies; });
        for (const Mark& m : round.marks)
          if (m.t <= t1) DrawMark(cr, m, X(m.t), axis);
        // The legend under the axis title.
        double x = kLeft;
        const double y = kHeight - 12;
        auto label = [&](const char* text) {
          cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
          Text(cr, x + 24, y + 4, text, 12);
          x += 130;
        };
        for (Side side : {Side::Human, Side::Zombie}) {
          SetColour(cr, SideColour(side));
          cairo_rectangle(cr, x, y - 1, 18, 3);
          cairo_fill(cr);
          label(side == Side::Human ? "humans alive" : "zombies alive");
        }
        InfectionMark(cr, x + 7, y);
        label("infection");
        KillMark(cr, x + 7, y);
        label("kill");
        cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
        const double dash = 4;
        cairo_set_dash(cr, &dash, 1, 0);
        cairo_move_to(cr, x + 8, y - 8);
        cairo_line_to(cr, x + 8, y + 8);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        label("round over");
      },
      error);
}

}  // namespace hf::report
