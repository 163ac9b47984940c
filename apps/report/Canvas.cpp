/*
 * Runs one drawing against two cairo surfaces to get a PNG and an SVG file, and supplies the
 * pieces such a drawing is made of. Page has to come first, since it paints over the whole
 * surface. FitView turns the extent of the map into a View, and the shapes and the distance scale
 * take their pixels from that View. The pieces share the state of the cairo context: the marks,
 * shapes and scale set their own colours, while Text draws in whatever colour is current.
 */
#include "report/Canvas.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace hf::report {
namespace {

constexpr Rgb kWater{0.55, 0.75, 0.95};
constexpr Rgb kLadder{0.85, 0.65, 0.3};

}  // namespace

Rgb SideColour(Side side) {
  return side == Side::Human ? kHumanColour : side == Side::Zombie ? kZombieColour : kDeadColour;
}

void SetColour(cairo_t* cr, Rgb c, double alpha) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// The drawing runs once per surface, so it must give the same result both times and must not use
// up anything it captured. The PNG comes first: when the SVG fails, the PNG is already on disk and
// the result is still false.
bool WriteBoth(const std::filesystem::path& stem, int width, int height, const Drawing& draw,
               std::string& error) {
  const std::string png = stem.string() + ".png";
  const std::string svg = stem.string() + ".svg";
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(image);
  draw(cr);
  cairo_destroy(cr);
  // Cairo keeps the first error of a surface, so a surface that could not be created is reported
  // here too and needs no check of its own before drawing.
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
    // Finishing writes out what is left of the SVG, so the status is read again afterwards: a
    // failure to write may only show at this point.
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

// The point (x, y) is the left end of the baseline, not the top of the letters.
void Text(cairo_t* cr, double x, double y, const std::string& text, double size) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
  cairo_new_path(cr);  // text leaves a current point that the next shape would join
}

// The longer side of the bounds fills the view and the shorter one is centred. With the default
// size, bounds of 40 by 20 give a span of 40 and a scale of (800 - 40) / 40 = 19 pixels per unit;
// maxZ moves up by 10, which leaves equal room above and below.
View FitView(const MapOutline& map, const std::vector<std::pair<double, double>>& extra, double top,
             int size) {
  double minX = 1e30, maxX = -1e30, minZ = 1e30, maxZ = -1e30;
  auto grow = [&](double x, double z) {
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minZ = std::min(minZ, z), maxZ = std::max(maxZ, z);
  };
  for (const Footprint& f : map.shapes)
    for (const auto& [x, z] : f.outline) grow(x, z);
  for (const auto& [x, z] : extra) grow(x, z);
  // The bounds are still inverted only if no point was added; a 20 by 20 area round the origin
  // then stands in.
  if (minX > maxX) minX = -10, maxX = 10, minZ = -10, maxZ = 10;
  // The floor of 1 keeps the division below finite when all points coincide.
  const double span = std::max({maxX - minX, maxZ - minZ, 1.0});
  View v;
  v.scale = (size - 2 * kMargin) / span;
  v.minX = minX - (span - (maxX - minX)) / 2;
  v.maxZ = maxZ + (span - (maxZ - minZ)) / 2;
  v.left = kMargin;
  v.top = top;
  return v;
}

void DrawShapes(cairo_t* cr, const MapOutline& map, const View& v) {
  double low = 1e30, high = -1e30;
  // The range covers shapes of every kind, so a high trigger also darkens the solids below it.
  for (const Footprint& f : map.shapes) low = std::min(low, f.top), high = std::max(high, f.top);
  for (const Footprint& f : map.shapes) {
    cairo_new_path(cr);
    // After cairo_new_path there is no current point, so the first cairo_line_to acts as a move
    // and the outline needs no special first step.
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
        // Grey runs from 0.74 to 0.96. With tops from 0 to 10, a shape reaching 5 gets k = 0.5 and
        // a grey of 0.85, the same as when all tops are equal.
        const double g = 0.74 + 0.22 * k;
        cairo_set_source_rgb(cr, g, g, g * 0.97);
        break;
      }
    }
    // The path has to survive the fill, as the stroke below outlines the same polygon.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.2, 0.2, 0.2, 0.6);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
  }
}

void InfectionMark(cairo_t* cr, double x, double y) {
  // An arc is joined by a line to any current point, so the path is emptied first.
  cairo_new_path(cr);
  cairo_arc(cr, x, y, 7, 0, 2 * M_PI);
  SetColour(cr, kZombieColour);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

void KillMark(cairo_t* cr, double x, double y) {
  // Expects an empty path on entry: the two strokes are added to whatever path is there, and all
  // of it is stroked.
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

void Page(cairo_t* cr, double left, const std::string& title, double size) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  Text(cr, left, 22, title, size);
}

double TextWidth(cairo_t* cr, const std::string& text, double size) {
  // Must select the same font as Text, or right-aligned texts would miss their edge.
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  // The advance, unlike the inked width, includes the space at the sides of the letters.
  return e.x_advance;
}

void DrawDistanceScale(cairo_t* cr, const View& v, double x, double y) {
  // The longest round length that fits in about a sixth of the picture.
  double metres = 1;
  // The lengths rise, so the last one that fits wins. At 19 pixels per metre the limit is 800 / 6
  // = 133 pixels: 5 m takes 95 and fits, 10 m takes 190 and does not. If not even 1 m fits, 1
  // stays.
  for (double m : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0})
    if (m * v.scale <= kMapSize / 6.0) metres = m;
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, x, y - 4);
  cairo_line_to(cr, x, y);
  cairo_line_to(cr, x + metres * v.scale, y);
  cairo_line_to(cr, x + metres * v.scale, y - 4);
  cairo_stroke(cr);
  Text(cr, x, y + 13, fmt::format("{:.0f} m", metres), 11);
}

Box PlaceLabel(double x, double y, double width, double height, std::vector<Box>& placed) {
  // Offsets of the text's baseline start from the point, best place first: right above, right
  // below, left above, left below. The loop then adds places on the right only, one label height
  // farther each step; with a height of 14 the first two are at -19 and 28.
  std::vector<std::pair<double, double>> spots = {
      {5, -5}, {5, 14}, {-5 - width, -5}, {-5 - width, 14}};
  for (int step = 1; step <= 12; ++step) {
    spots.push_back({5, -5 - step * height});
    spots.push_back({5, 14 + step * height});
  }
  Box chosen{};
  bool found = false;
  for (const auto& [dx, dy] : spots) {
    // Turns the baseline into a box that reaches 2 pixels below it, for the descenders.
    const Box b{x + dx, y + dy - height + 2, x + dx + width, y + dy + 2};
    // Only the left and right edges of the picture are checked; a label may go past the top or
    // bottom.
    if (b.x0 < 0 || b.x1 > kMapSize) continue;
    if (std::none_of(placed.begin(), placed.end(), [&](const Box& o) { return o.Overlaps(b); })) {
      chosen = b;
      found = true;
      break;
    }
  }
  // With every place taken, the name goes to the first one, right above the point, and may cover
  // another. It is still recorded, so later names avoid it.
  if (!found) chosen = Box{x + 5, y - 5 - height + 2, x + 5 + width, y - 3};
  placed.push_back(chosen);
  return chosen;
}

}  // namespace hf::report
