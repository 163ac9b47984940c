// A match report: reads an event log and writes, into one folder, the two pictures of
// every round (PNG and SVG) and an index.html that shows them with each round's
// scoreboard, infections and kills.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "report/MatchLog.h"

namespace hf::report {

struct ReportOptions {
  std::filesystem::path log;
  std::filesystem::path outDir;
  std::filesystem::path assetsDir;  // empty: the build's assets
};

struct ReportResult {
  bool ok = false;
  std::string error;                  // why nothing (or not everything) was written
  std::vector<std::string> warnings;  // skipped lines, missing maps
  MatchLog match;
  std::filesystem::path index;  // the written index.html
};

ReportResult WriteMatchReport(const ReportOptions& options);

// The page itself, for the rounds of `match`; pictures are named by RoundFileStem.
std::string ReportHtml(const MatchLog& match, const std::vector<std::string>& warnings,
                       const std::string& logName);
// "round-01-Warehouse-r1"
std::string RoundFileStem(std::size_t index, const Round& round);
// Text safe between HTML tags and in attribute values.
std::string EscapeHtml(const std::string& text);

}  // namespace hf::report
