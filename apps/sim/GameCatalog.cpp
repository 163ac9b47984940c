/*
 * Collects what a script may refer to: the game modes with their maps, and the widgets by name and
 * path. Modes come from the game's own database asset, loaded through a temporary App; widgets
 * come from reading the scene and template JSON files directly and walking their object trees,
 * with template instances expanded in place. Problems are added to the caller's error list and do
 * not stop the load, so a catalog comes back even when parts of it are empty. Axis and button
 * names are fixed lists.
 */
#include "sim/GameCatalog.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "game/match/GameModeDatabase.h"

namespace hf::sim {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The touch input layer's names, as the game reads them.
constexpr std::array<std::string_view, 6> kAxes = {
    "Joystick Horizontal",  "Joystick Vertical", "Joystick HorizontalRaw",
    "Joystick VerticalRaw", "Touch X",           "Touch Y"};
constexpr std::array<std::string_view, 7> kButtons = {"Fire", "Reload", "Jump", "Sit",
                                                      "Score", "Radio", "Run"};

template <std::size_t N>
std::string Join(const std::array<std::string_view, N>& names) {
  std::string out;
  for (std::string_view n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// Leaves kind unset when it returns false, so callers may read it only after true.
bool KindOfType(const std::string& type, WidgetKind& kind) {
  static const std::map<std::string, WidgetKind, std::less<>> kTypes = {
      {"Button", WidgetKind::Button},
      {"Dropdown", WidgetKind::Dropdown},
      {"InputField", WidgetKind::InputField},
      {"Slider", WidgetKind::Slider},
      {"Toggle", WidgetKind::Toggle}};
  auto it = kTypes.find(type);
  if (it == kTypes.end()) return false;
  kind = it->second;
  return true;
}

// A missing key and a value that is not a string both give an empty string, which the callers
// treat as "not set".
std::string StringField(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Walks object definitions as the scene and template files write them.
class WidgetWalker {
 public:
  WidgetWalker(GameCatalog& catalog, const std::map<std::string, const json*>& templates)
      : catalog_(catalog), templates_(templates) {}

  // Registers the widgets of one object and everything below it. An object "Play" under
  // "Menu/Panel" gets the path "Menu/Panel/Play"; an instance without a name takes its template
  // root's name. An unknown template is passed over, but the object's own components and children
  // still count.
  void Walk(const json& obj, const std::string& parentPath, int depth) {
    if (!obj.is_object() || depth > kMaxDepth) return;
    const json* root = nullptr;
    if (std::string t = StringField(obj, "template"); !t.empty()) {
      auto it = templates_.find(t);
      if (it != templates_.end()) root = it->second;
    }
    std::string name = StringField(obj, "name");
    if (name.empty() && root) name = StringField(*root, "name");
    std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    AddComponents(obj, name, path);
    if (root) {
      // The instance is the template's root under the instance's name.
      AddComponents(*root, name, path);
      WalkChildren(*root, path, depth);
    }
    WalkChildren(obj, path, depth);
  }

 private:
  // Bounds the recursion: a template that contains an instance of itself would otherwise expand
  // without end.
  static constexpr int kMaxDepth = 64;

  void AddComponents(const json& obj, const std::string& name, const std::string& path) {
    auto comps = obj.find("components");
    if (comps == obj.end() || !comps->is_array()) return;
    for (const json& c : *comps) {
      WidgetKind kind;
      if (c.is_object() && KindOfType(StringField(c, "type"), kind)) {
        // Each widget is entered under its bare name and its full path, so a lookup works with
        // either. For an object at the top both are the same text, and the set drops the repeat.
        if (!name.empty()) catalog_.AddWidget(name, kind);
        if (!path.empty()) catalog_.AddWidget(path, kind);
      }
    }
  }

  void WalkChildren(const json& obj, const std::string& path, int depth) {
    auto children = obj.find("children");
    if (children == obj.end() || !children->is_array()) return;
    for (const json& child : *children) Walk(child, path, depth + 1);
  }

  GameCatalog& catalog_;
  const std::map<std::string, const json*>& templates_;
};

}  // namespace

const char* WidgetKindName(WidgetKind kind) {
  switch (kind) {
    case WidgetKind::Button:
      return "button";
    case WidgetKind::Dropdown:
      return "dropdown";
    case WidgetKind::InputField:
      return "input field";
    case WidgetKind::Slider:
      return "slider";
    case WidgetKind::Toggle:
      return "toggle";
  }
  return "widget";
}

GameCatalog GameCatalog::Load(const fs::path& assetsDir,
                              std::shared_ptr<const engine::TypeRegistry> registry,
                              std::vector<std::string>& errors) {
  GameCatalog catalog;
  engine::AppConfig config;
  config.label = "catalog";
  config.assetsDir = assetsDir;
  config.registry = std::move(registry);
  config.echoLog = false;
  engine::App app(config);
  engine::AppScope scope(app);
  std::vector<std::string> loadErrors;
  auto* db =
      dynamic_cast<GameModeDatabase*>(app.resources().LoadAsset("GameModeDatabase", &loadErrors));
  // Load errors are passed on only when the database is missing; the widget scan below runs in
  // both cases.
  if (!db) {
    errors.push_back("the game's data has no readable \"GameModeDatabase\"");
    errors.insert(errors.end(), loadErrors.begin(), loadErrors.end());
  } else {
    for (const GameModeData* m : db->gameMods) {
      if (m) catalog.modes_.push_back({m->name(), m->maps});
    }
  }
  catalog.ScanWidgets(app.resources().root(), errors);
  return catalog;
}

// Works in passes: list the files, parse them, index the templates by name, then walk. The index
// must be complete before the walk, because an object may use a template whose file sorts later.
void GameCatalog::ScanWidgets(const fs::path& assetsDir, std::vector<std::string>& errors) {
  std::error_code ec;
  std::vector<fs::path> files;
  // The error_code forms keep a listing failure from throwing. It ends the loop and is reported,
  // and the files found until then are still scanned.
  for (auto it = fs::recursive_directory_iterator(assetsDir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
  }
  if (ec)
    errors.push_back("cannot list the assets folder '" + assetsDir.string() + "': " + ec.message());
  // Directory order is unspecified. Sorting fixes which file wins when two templates share a name:
  // the later path replaces the earlier one in the index.
  std::sort(files.begin(), files.end());

  std::vector<std::pair<fs::path, json>> documents;
  for (const fs::path& file : files) {
    std::ifstream in(file);
    json doc = json::parse(in, nullptr, false);
    // Broken files are the resource loader's to report; the game would not load them.
    if (!doc.is_discarded() && doc.is_object()) documents.emplace_back(file, std::move(doc));
  }
  std::map<std::string, const json*> templates;
  for (const auto& [file, doc] : documents) {
    if (StringField(doc, "kind") != "template" || !doc.contains("root")) continue;
    std::string name = StringField(doc, "name");
    // A template without a name goes by its file name, so "Row.json" becomes "Row". The index
    // points into documents, which must therefore stay unchanged until the walk is done.
    templates[name.empty() ? file.stem().string() : name] = &doc["root"];
  }
  WidgetWalker walker(*this, templates);
  for (const auto& [file, doc] : documents) {
    std::string kind = StringField(doc, "kind");
    if (kind == "scene") {
      if (auto objs = doc.find("objects"); objs != doc.end() && objs->is_array()) {
        for (const json& o : *objs) walker.Walk(o, "", 0);
      }
    } else if (kind == "template" && doc.contains("root")) {
      // Code instantiates templates at the root of the scene (the HUD, lobby rows).
      walker.Walk(doc["root"], "", 0);
    }
  }
}

// The result points into this catalog's own list and must not be used after the catalog is gone;
// null means no mode has exactly this name.
const ModeInfo* GameCatalog::FindMode(std::string_view name) const {
  for (const ModeInfo& m : modes_) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

std::string GameCatalog::ModeNames() const {
  std::string out;
  for (const ModeInfo& m : modes_) {
    if (!out.empty()) out += ", ";
    out += m.name;
  }
  return out;
}

// Gives a set because objects in different scenes may share a name yet carry different widgets; an
// unknown name gives an empty set.
std::set<WidgetKind> GameCatalog::WidgetKinds(std::string_view nameOrPath) const {
  auto it = widgets_.find(nameOrPath);
  return it == widgets_.end() ? std::set<WidgetKind>{} : it->second;
}

void GameCatalog::AddWidget(const std::string& nameOrPath, WidgetKind kind) {
  widgets_[nameOrPath].insert(kind);
}

// The match is exact, including case and spaces: "Touch X" is an axis, "touch x" is not.
bool GameCatalog::IsAxis(std::string_view name) {
  return std::find(kAxes.begin(), kAxes.end(), name) != kAxes.end();
}

bool GameCatalog::IsButton(std::string_view name) {
  return std::find(kButtons.begin(), kButtons.end(), name) != kButtons.end();
}

std::string GameCatalog::AxisNames() {
  return Join(kAxes);
}
std::string GameCatalog::ButtonNames() {
  return Join(kButtons);
}

}  // namespace hf::sim
