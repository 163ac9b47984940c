// What every picture of the report draws with: one drawing written as PNG and as SVG,
// the side colours, text, the map from above and its view, the marks of infections and
// kills.
#pragma once

#include <cairo.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "report/MapOutline.h"
#include "report/MatchLog.h"

namespace hf::report {

struct Rgb {
  double r, g, b;
};

// The game's own side colours (its "GameData"), so the pictures match the HUD.
constexpr Rgb kHumanColour{0.25, 0.6, 1.0};
constexpr Rgb kZombieColour{0.9, 0.2, 0.15};
constexpr Rgb kDeadColour{0.45, 0.45, 0.45};

Rgb SideColour(Side side);
void SetColour(cairo_t* cr, Rgb c, double alpha = 1);

using Drawing = std::function<void(cairo_t*)>;
// One drawing, twice: `stem`.png through an image surface, `stem`.svg through an SVG
// surface. False with `error` set when a file cannot be written.
bool WriteBoth(const std::filesystem::path& stem, int width, int height, const Drawing& draw,
               std::string& error);

void Text(cairo_t* cr, double x, double y, const std::string& text, double size = 13);
double TextWidth(cairo_t* cr, const std::string& text, double size);
// A white page with its title on the first line.
void Page(cairo_t* cr, double left, const std::string& title, double size);

// World (x, z) to picture pixels: x to the right, z up, one scale for both.
struct View {
  double minX = 0, maxZ = 0, scale = 1, left = 0, top = 0;
  double X(double x) const { return left + (x - minX) * scale; }
  double Y(double z) const { return top + (maxZ - z) * scale; }
};

constexpr int kMapSize = 800, kMargin = 20, kHeader = 30, kLegend = 30;

// A square view of `size` pixels (less the margins) at `top` that holds the map's
// shapes and every point of `extra`.
View FitView(const MapOutline& map, const std::vector<std::pair<double, double>>& extra,
             double top = kHeader + kMargin, int size = kMapSize);
void DrawShapes(cairo_t* cr, const MapOutline& map, const View& v);
// A bar of a round length (1, 2, 5, 10... m) with the length under it, its left end at
// (x, y).
void DrawDistanceScale(cairo_t* cr, const View& v, double x, double y);

struct Box {
  double x0, y0, x1, y1;
  bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// Where a name goes next to the point (x, y): the first of a few places round it, then
// farther above and below, that covers no name placed before. `placed` grows by it.
Box PlaceLabel(double x, double y, double width, double height, std::vector<Box>& placed);

void InfectionMark(cairo_t* cr, double x, double y);
void KillMark(cairo_t* cr, double x, double y);
void DrawMark(cairo_t* cr, const Mark& m, double x, double y);

}  // namespace hf::report
