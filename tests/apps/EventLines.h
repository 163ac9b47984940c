// The lines of an event log (JSON Lines text) of one type, optionally of one App.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "sim/ValueJson.h"

namespace hf::sim {

inline std::vector<Json> Lines(const std::string& text, const std::string& type,
                               const std::string& app = "") {
  std::vector<Json> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    Json e = Json::parse(line);
    if (e["type"] == type && (app.empty() || e["app"] == app)) out.push_back(e);
  }
  return out;
}

}  // namespace hf::sim
