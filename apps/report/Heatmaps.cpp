/*
 * Gathers weighted points per map from a match log, spreads them into a grid of densities and
 * paints that grid over the map. CollectHeat sorts marks and poses into the three kinds;
 * DrawHeatmap takes one kind of one map, has MakeHeatGrid bin and smooth its points, and turns the
 * result into a small image that cairo stretches over the shapes. The colours are relative to the
 * highest density of the same grid, so equal colours in two pictures need not mean equal
 * densities; the number at the end of the colour scale gives the real value.
 */
#include "report/Heatmaps.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "report/Canvas.h"

namespace hf::report {
namespace {

constexpr double kSmoothing = 1.5;  // metres, the Gaussian's sigma

// Low to high: pale yellow through orange to dark red, more opaque as it rises.
void Ramp(double k, double& r, double& g, double& b, double& a) {
  k = std::clamp(k, 0.0, 1.0);
  // Red stays full up to k = 0.6 and then falls to 0.65, which darkens the top end. At k = 1 the
  // colour is (0.65, 0.05, 0) with an opacity of 0.9.
  r = 1.0 - 0.35 * std::max(0.0, k - 0.6) / 0.4;
  g = 0.95 - 0.9 * k;
  b = 0.3 * (1 - k);
  a = 0.35 + 0.55 * k;
}

std::vector<double> Kernel(double cell) {
  // The kernel is cut off at three sigmas, 4.5 m. Cells of 0.5 m give a radius of 9 and 19
  // weights; cells of 1 m give a radius of 5 and 11 weights.
  const int radius = static_cast<int>(std::ceil(3 * kSmoothing / cell));
  std::vector<double> k(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    k[i + radius] = std::exp(-0.5 * (i * cell / kSmoothing) * (i * cell / kSmoothing));
    sum += k[i + radius];
  }
  // With the weights summing to 1, smoothing moves weight between cells without adding any.
  for (double& v : k) v /= sum;
  return k;
}

}  // namespace

const char* HeatKindName(HeatKind kind) {
  switch (kind) {
    case HeatKind::HumansLost:
      return "humans-lost";
    case HeatKind::ZombiesKilled:
      return "zombies-killed";
    case HeatKind::Presence:
      return "presence";
  }
  return "?";
}

const char* HeatKindTitle(HeatKind kind) {
  switch (kind) {
    case HeatKind::HumansLost:
      return "Where humans die or turn";
    case HeatKind::ZombiesKilled:
      return "Where zombies are killed";
    case HeatKind::Presence:
      return "Where players spend time";
  }
  return "?";
}

const char* HeatKindUnit(HeatKind kind) {
  return kind == HeatKind::Presence ? "player-seconds per m\u00b2" : "events per m\u00b2";
}

std::vector<MapHeat> CollectHeat(const MatchLog& log) {
  std::vector<MapHeat> out;
  for (const Round& r : log.rounds) {
    auto it =
        std::find_if(out.begin(), out.end(), [&](const MapHeat& h) { return h.map == r.map; });
    if (it == out.end()) {
      out.push_back(MapHeat{r.map, {}});
      // push_back may move the vector's storage, so the iterator is taken anew.
      it = out.end() - 1;
    }
    for (const Mark& m : r.marks) {
      // A mark without a position cannot go on a map, so the event counts in the log but not here.
      if (!m.placed) continue;
      // The side is tested before the kind, so a human who was killed and one who was infected
      // both count as lost.
      if (m.victimSide == Side::Human) {
        it->points[static_cast<int>(HeatKind::HumansLost)].push_back({m.x, m.z, 1});
      } else if (m.kind == Mark::Kind::Kill) {
        it->points[static_cast<int>(HeatKind::ZombiesKilled)].push_back({m.x, m.z, 1});
      }
    }
    // Each living pose stands for the time until the next one, within the round.
    for (const PlayerPath& p : r.paths) {
      for (std::size_t i = 0; i < p.points.size(); ++i) {
        const PosePoint& a = p.points[i];
        // Zero for the last pose of a path, for a gap of more than a second, and for poses after
        // the round's end. Poses at 10.0 and 10.4 in a round that ends at 10.3 give a weight of
        // 0.3.
        const double dt = PoseSeconds(p, i, r.end);
        if (a.side == Side::Dead || dt <= 0) continue;
        it->points[static_cast<int>(HeatKind::Presence)].push_back({a.x, a.z, dt});
      }
    }
  }
  return out;
}

HeatGrid MakeHeatGrid(const MapOutline& map, const std::vector<HeatPoint>& points) {
  double minX = 1e30, maxX = -1e30, minZ = 1e30, maxZ = -1e30;
  auto grow = [&](double x, double z) {
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minZ = std::min(minZ, z), maxZ = std::max(maxZ, z);
  };
  for (const Footprint& f : map.shapes)
    for (const auto& [x, z] : f.outline) grow(x, z);
  for (const HeatPoint& p : points) grow(p.x, p.z);
  if (minX > maxX) minX = -10, maxX = 10, minZ = -10, maxZ = 10;
  HeatGrid g;
  const double span = std::max(maxX - minX, maxZ - minZ);
  // Up to a span of 150 m the cells are 0.5 m; a span of 300 m gives cells of 1 m. The longer side
  // thus stays at about 320 cells at most, padding included.
  g.cell = std::max(0.5, span / 300);  // a fine grid, but not an endless one
  // Room for the kernel round the outermost points, so that their smoothed weight is not cut off
  // at the border.
  const double pad = 3 * kSmoothing;
  g.minX = minX - pad;
  g.minZ = minZ - pad;
  // A map 20 m wide with cells of 0.5 m gets (20 + 9) / 0.5 + 1 = 59 columns.
  g.cols = static_cast<int>(std::ceil((maxX - minX + 2 * pad) / g.cell)) + 1;
  g.rows = static_cast<int>(std::ceil((maxZ - minZ + 2 * pad) / g.cell)) + 1;
  std::vector<double> raw(static_cast<std::size_t>(g.cols) * g.rows, 0.0);
  for (const HeatPoint& p : points) {
    // The bounds include every point, so the clamp only matters for rounding at the edges.
    const int c = std::clamp(static_cast<int>((p.x - g.minX) / g.cell), 0, g.cols - 1);
    const int r = std::clamp(static_cast<int>((p.z - g.minZ) / g.cell), 0, g.rows - 1);
    raw[static_cast<std::size_t>(r) * g.cols + c] += p.weight;
    g.total += p.weight;
  }
  // A Gaussian is separable: along the rows, then along the columns.
  const std::vector<double> k = Kernel(g.cell);
  const int radius = static_cast<int>(k.size() / 2);
  std::vector<double> across(raw.size(), 0.0);
  for (int r = 0; r < g.rows; ++r)
    for (int c = 0; c < g.cols; ++c) {
      const double v = raw[static_cast<std::size_t>(r) * g.cols + c];
      // Most cells can be empty and add nothing, so skipping them saves the whole inner loop.
      if (v == 0) continue;
      for (int i = -radius; i <= radius; ++i)
        if (c + i >= 0 && c + i < g.cols)
          across[static_cast<std::size_t>(r) * g.cols + c + i] += v * k[i + radius];
    }
  g.values.assign(raw.size(), 0.0);
  // Turns weight per cell into weight per square metre, so densities do not depend on the cell
  // size: a cell of 0.5 m covers 0.25 square metres, and its weight is multiplied by 4.
  const double perSquareMetre = 1 / (g.cell * g.cell);
  for (int r = 0; r < g.rows; ++r)
    for (int c = 0; c < g.cols; ++c) {
      const double v = across[static_cast<std::size_t>(r) * g.cols + c];
      if (v == 0) continue;
      for (int i = -radius; i <= radius; ++i)
        if (r + i >= 0 && r + i < g.rows)
          g.values[static_cast<std::size_t>(r + i) * g.cols + c] +=
              v * k[i + radius] * perSquareMetre;
    }
  // The maximum starts at 0 and stays there without points; DrawHeatmap checks for that before
  // dividing by it.
  for (double v : g.values) g.max = std::max(g.max, v);
  return g;
}

bool DrawHeatmap(const MapOutline& map, const MapHeat& heat, HeatKind kind,
                 const std::filesystem::path& stem, std::string& error) {
  const std::vector<HeatPoint>& points = heat.Of(kind);
  const HeatGrid grid = MakeHeatGrid(map, points);
  // The grid without its padding, so the view also holds points that lie outside the map's shapes.
  // Rounding up to whole cells can make it slightly larger than the true bounds.
  std::vector<std::pair<double, double>> corners = {
      {grid.minX + 3 * kSmoothing, grid.minZ + 3 * kSmoothing},
      {grid.minX + grid.cols * grid.cell - 3 * kSmoothing,
       grid.minZ + grid.rows * grid.cell - 3 * kSmoothing}};
  const View v = FitView(map, corners);
  constexpr int kScaleBand = 50;
  const int height = kHeader + kMapSize + kScaleBand;

  // The densities as a small image, one pixel a cell, painted scaled over the map.
  cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, grid.cols, grid.rows);
  // Cairo requires a flush before its pixels are touched directly, and cairo_surface_mark_dirty
  // afterwards.
  cairo_surface_flush(layer);
  unsigned char* data = cairo_image_surface_get_data(layer);
  // The distance between rows in bytes, which cairo chooses; it must not be assumed to be four
  // times the columns.
  const int stride = cairo_image_surface_get_stride(layer);
  for (int r = 0; r < grid.rows; ++r) {
    // Row 0 of the grid has the lowest z, but row 0 of an image is its top, so the rows are
    // flipped: with 50 rows, grid row 0 goes to image row 49.
    auto* row =
        reinterpret_cast<uint32_t*>(data + static_cast<std::size_t>(grid.rows - 1 - r) * stride);
    for (int c = 0; c < grid.cols; ++c) {
      const double k = grid.max > 0 ? grid.At(c, r) / grid.max : 0;
      // Below 2% of the maximum a cell is fully transparent, so the faint tails of the smoothing
      // do not tint the map.
      if (k < 0.02) {
        row[c] = 0;
        continue;
      }
      // Here cr is the red part of the colour, not a cairo context as in the drawing below.
      double cr, cg, cb, ca;
      Ramp(k, cr, cg, cb, ca);
      auto byte = [](double x) { return static_cast<uint32_t>(std::lround(x * 255)); };
      // Premultiplied ARGB, as cairo keeps it.
      row[c] = byte(ca) << 24 | byte(cr * ca) << 16 | byte(cg * ca) << 8 | byte(cb * ca);
    }
  }
  cairo_surface_mark_dirty(layer);

  const bool ok = WriteBoth(
      stem, kMapSize, height,
      [&](cairo_t* cr) {
        // Presence has one point per living pose, so their number says little; the summed seconds
        // are shown instead.
        const std::string what =
            kind == HeatKind::Presence
                ? fmt::format("{:.0f} player-seconds", grid.total)
                : fmt::format("{} event{}", points.size(), points.size() == 1 ? "" : "s");
        Page(cr, kMargin, fmt::format("{} on {} ({})", HeatKindTitle(kind), heat.map, what), 15);
        DrawShapes(cr, map, v);
        cairo_save(cr);
        // The layer's top left corner is the smallest x and the largest z of the grid. After the
        // scaling one layer pixel covers exactly one cell; the save and restore keep this out of
        // the dots and texts that follow.
        cairo_translate(cr, v.X(grid.minX), v.Y(grid.minZ + grid.rows * grid.cell));
        cairo_scale(cr, grid.cell * v.scale, grid.cell * v.scale);
        cairo_set_source_surface(cr, layer, 0, 0);
        // Blends neighbouring cells instead of showing them as blocks. The filter belongs to the
        // source pattern, so it has to be set after the source.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_paint(cr);
        cairo_restore(cr);
        if (kind != HeatKind::Presence) {
          for (const HeatPoint& p : points) {
            cairo_new_path(cr);
            cairo_arc(cr, v.X(p.x), v.Y(p.z), 2.5, 0, 2 * M_PI);
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            cairo_fill(cr);
          }
        }
        // The colour scale, from nothing to the highest density, and a distance scale.
        const double y = kHeader + kMapSize + 12;
        const double x0 = kMargin, width = 300;
        for (int i = 0; i < 100; ++i) {
          double r, g, b, a;
          Ramp(i / 99.0, r, g, b, a);
          // The first two strips, at 0 and 1/99, lie under the 2% limit and are drawn almost
          // clear, as the layer leaves such cells out.
          cairo_set_source_rgba(cr, r, g, b, i < 2 ? 0.05 : a);
          // Each strip is 3 pixels wide and overlaps the next by half a pixel, which hides the
          // seams.
          cairo_rectangle(cr, x0 + i * width / 100, y, width / 100 + 0.5, 12);
          cairo_fill(cr);
        }
        cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, x0, y, width, 12);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        Text(cr, x0, y + 26, "0", 11);
        const std::string top = fmt::format("{:.2g}", grid.max);
        Text(cr, x0 + width - TextWidth(cr, top, 11), y + 26, top, 11);
        Text(cr, x0 + width + 12, y + 10,
             fmt::format("{}, smoothed over {} m", HeatKindUnit(kind), kSmoothing), 11);
        if (kind != HeatKind::Presence)
          Text(cr, x0 + width + 12, y + 26, "dots: one event each", 11);
        DrawDistanceScale(cr, v, kMapSize - kMargin - 160, y + 12);
      },
      error);
  // Both runs of the drawing paint from the layer, so it is released only after WriteBoth has
  // returned, on failure as well.
  cairo_surface_destroy(layer);
  return ok;
}

}  // namespace hf::report
