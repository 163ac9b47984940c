/*
 * Summarises collected frame samples as quantiles and shares and prints them as a small table.
 * Both quantile methods build a list with one value per sample and hand it to Quantile, so they
 * sort copies and the samples keep their order. Report calls them for the frame and then for the
 * parts; with no samples the figures come out as 0.
 */
#include "client/FrameStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <ostream>

namespace hf::client {
namespace {

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Nearest rank: the smallest value with at least q of all values at or below it.
  double rank = std::ceil(std::clamp(q, 0.0, 1.0) * static_cast<double>(values.size()));
  // Ranks count from 1, indexes from 0. With 10 values, q 0.5 gives rank 5 and index 4, and q 0.99
  // gives rank 10, the largest; q 0 gives rank 0 and is held at index 0.
  std::size_t i = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
  return values[std::min(i, values.size() - 1)];
}

}  // namespace

const char* FramePartName(FramePart part) {
  switch (part) {
    case FramePart::Game:
      return "game";
    case FramePart::Phones:
      return "bots+server";
    case FramePart::Scene:
      return "scene";
    case FramePart::Hud:
      return "hud";
    case FramePart::Present:
      return "present";
  }
  return "?";
}

double FrameSample::total() const {
  return std::accumulate(ms.begin(), ms.end(), 0.0);
}

double FrameStats::TotalQuantile(double q) const {
  std::vector<double> v;
  v.reserve(samples_.size());
  // Each frame is summed before sorting, because the quantiles of the parts do not add up to the
  // quantile of the frame.
  for (const FrameSample& s : samples_) v.push_back(s.total());
  return Quantile(std::move(v), q);
}

double FrameStats::PartQuantile(FramePart part, double q) const {
  std::vector<double> v;
  v.reserve(samples_.size());
  for (const FrameSample& s : samples_) v.push_back(s.ms[static_cast<std::size_t>(part)]);
  return Quantile(std::move(v), q);
}

double FrameStats::Share(FramePart part) const {
  double all = 0, mine = 0;
  for (const FrameSample& s : samples_) {
    all += s.total();
    mine += s.ms[static_cast<std::size_t>(part)];
  }
  // A ratio of sums, so long frames weigh more than short ones.
  return all > 0 ? mine / all : 0;
}

void FrameStats::Report(std::ostream& out, int players) const {
  char line[160];
  std::snprintf(line, sizeof line, "frames %zu, players %d\n", samples_.size(), players);
  out << line;
  std::snprintf(line, sizeof line, "frame        median %7.2f ms   p99 %7.2f ms\n",
                TotalQuantile(0.5), TotalQuantile(0.99));
  out << line;
  for (std::size_t i = 0; i < kFrameParts; ++i) {
    // The cast relies on FramePart running from 0 without gaps up to kFrameParts - 1; a new part
    // must raise that count too.
    auto part = static_cast<FramePart>(i);
    std::snprintf(line, sizeof line, "%-12s median %7.2f ms   p99 %7.2f ms   share %5.1f %%\n",
                  FramePartName(part), PartQuantile(part, 0.5), PartQuantile(part, 0.99),
                  100 * Share(part));
    out << line;
  }
}

}  // namespace hf::client
