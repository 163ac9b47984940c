// The match report as one JSON document for other tools, and the replay's data (a part
// of it). The document's shape is written down in docs/report-json.md and, field by
// field, in docs/report-json-shape.json.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/Heatmaps.h"
#include "report/MapOutline.h"
#include "report/MatchLog.h"
#include "report/MatchStats.h"

namespace hf::report {

using Json = nlohmann::json;

// Everything the report shows; `maps` holds the outline of every round's map.
Json ReportDocument(const MatchLog& match, const MatchStats& stats,
                    const std::vector<MapHeat>& heat, const std::vector<std::string>& warnings,
                    const std::string& logName);

// What the replay page plays: every round's poses, shots and marks, times from the
// round's start, players by index; and every map's footprints.
Json ReplayData(const MatchLog& match, const std::vector<const MapOutline*>& maps);

}  // namespace hf::report
