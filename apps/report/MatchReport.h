// A match report: reads an event log and writes, into one folder, an index.html with
// the match's summary, the per-player and per-weapon tables, the heatmaps of each map
// and, per round, its pictures (map, timeline, infection tree; PNG and SVG), scoreboard
// and events; the replay page with its data; with `json`, report.json as well.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "report/Heatmaps.h"
#include "report/MatchLog.h"
#include "report/MatchStats.h"

namespace hf::report {

struct ReportOptions {
  std::filesystem::path log;
  std::filesystem::path outDir;
  std::filesystem::path assetsDir;  // empty: the build's assets
  bool json = false;                // also write report.json
};

struct ReportResult {
  bool ok = false;
  std::string error;                  // why nothing (or not everything) was written
  std::vector<std::string> warnings;  // skipped lines, missing maps
  MatchLog match;
  std::filesystem::path index;  // the written index.html
  std::filesystem::path json;   // the written report.json, when asked for
};

ReportResult WriteMatchReport(const ReportOptions& options);

// The page itself, for the rounds of `match`; pictures are named by RoundFileStem and
// HeatmapFileStem.
std::string ReportHtml(const MatchLog& match, const MatchStats& stats,
                       const std::vector<MapHeat>& heat, const std::vector<std::string>& warnings,
                       const std::string& logName);
// "round-01-Warehouse-r1"
std::string RoundFileStem(std::size_t index, const Round& round);
// "heat-Warehouse-presence"
std::string HeatmapFileStem(const std::string& map, HeatKind kind);
// Text safe between HTML tags and in attribute values.
std::string EscapeHtml(const std::string& text);

}  // namespace hf::report
