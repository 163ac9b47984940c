// Reads object definitions (scene objects, templates) from JSON and checks them: known
// keys, component types and field names, existing templates, unique ids.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/data/ObjectDef.h"

namespace hf::engine {

class Resources;
class TypeRegistry;

struct DefParseContext {
  const TypeRegistry& registry;
  Resources& resources;
  std::string file;
  std::vector<std::string>& errors;
  std::set<std::string> ids;

  void Fail(const std::string& path, const std::string& what) {
    errors.push_back(file + ": " + (path.empty() ? "/" : path) + ": " + what);
  }
};

bool ParseObjectDef(const nlohmann::json& j, const std::string& path, ObjectDef& out,
                    DefParseContext& ctx);

}  // namespace hf::engine
