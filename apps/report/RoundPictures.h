// The pictures of one round, drawn with cairo, each as PNG and as SVG from the same
// drawing code: the map from above with every player's path coloured by side and the
// infections and kills marked, and the timeline of humans against zombies.
#pragma once

#include <filesystem>
#include <string>

#include "report/MapOutline.h"
#include "report/MatchLog.h"

namespace hf::report {

// Writes `stem`.png and `stem`.svg. False with `error` set when a file cannot be written.
bool DrawRoundMap(const Round& round, const MapOutline& map, const std::filesystem::path& stem,
                  std::string& error);
bool DrawRoundTimeline(const Round& round, const std::filesystem::path& stem, std::string& error);

// Frees what the font machinery behind the pictures' text keeps for the process (leak
// checkers count it). Call when no more pictures will be drawn.
void ReleaseFontCaches();

}  // namespace hf::report
