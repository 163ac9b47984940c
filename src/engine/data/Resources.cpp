/*
 * Finds resources by name in an index of the assets folder's JSON files and turns them into
 * templates, data assets or scene definitions. The first lookup builds the index, parsing each
 * file once and keeping the documents, so the loaders work from memory. Each loader tries its
 * cache, then the index, then parses the entry, collecting problems in a local list that Report
 * passes on. Templates and assets that fail to parse are remembered and not tried again, while a
 * failed scene is parsed anew on the next request.
 */
#include "engine/data/Resources.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/core/App.h"
#include "engine/data/DefParser.h"
#include "engine/data/FieldCodec.h"
#include "engine/data/TypeRegistry.h"

namespace hf::engine {

namespace fs = std::filesystem;

Resources::Resources(App& app, fs::path root) : app_(app), root_(std::move(root)) {}
Resources::~Resources() = default;

void Resources::BuildIndex() {
  if (indexed_) return;
  // Set before the work, so a missing folder is reported once rather than at each lookup.
  indexed_ = true;
  std::error_code ec;
  if (!fs::is_directory(root_, ec)) {
    app_.log().Error("Resources: the assets folder '" + root_.string() + "' does not exist");
    return;
  }
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());  // the same index on every machine
  for (auto& f : files) IndexFile(f);
  for (auto& e : indexErrors_) app_.log().Error(e);
}

void Resources::IndexFile(const fs::path& path) {
  std::string rel = fs::relative(path, root_).generic_string();
  std::string file = "assets/" + rel;
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  auto doc = std::make_shared<Json>();
  try {
    *doc = Json::parse(buffer.str());
  } catch (const Json::parse_error& e) {
    indexErrors_.push_back(file + ": not valid JSON: " + e.what());
    // Kept by file stem, since an unparsed file has no known name; Missing uses it to explain a
    // failed lookup.
    unreadable_[path.stem().string()] = indexErrors_.back();
    return;
  }
  if (!doc->is_object() || !doc->contains("kind") || !(*doc)["kind"].is_string()) {
    indexErrors_.push_back(file + ": /: a data file needs a \"kind\" (template, asset, assets, scene)");
    return;
  }
  std::string kind = (*doc)["kind"].get<std::string>();
  std::string stem = path.stem().string();
  // Drops ".json", which BuildIndex has already checked for: "ui/ChatMessage.json" becomes
  // "ui/ChatMessage".
  std::string relNoExt = rel.substr(0, rel.size() - 5);
  auto nameOf = [&](const Json& j, const std::string& fallback) {
    return j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : fallback;
  };
  // The first file to claim a name keeps it, and files come in sorted order. If templates
  // "menu/Button.json" and "ui/Button.json" both use the name "Button", it goes to the first and
  // the second is reported, yet "ui/Button" still finds the second through its path. Entries from
  // one file share its parsed document.
  auto add = [&](std::unordered_map<std::string, Entry>& map, Kind k, const std::string& name,
                 const std::string& pointer, bool alsoByPath) {
    Entry e{k, file, pointer, doc};
    if (!map.emplace(name, e).second) {
      indexErrors_.push_back(file + ": " + (pointer.empty() ? "/" : pointer) + ": the name '" + name +
                             "' is already taken by " + map.at(name).file);
    }
    if (alsoByPath && relNoExt != name) map.emplace(relNoExt, e);
  };
  if (kind == "template") {
    add(templatesByName_, Kind::Template, nameOf(*doc, stem), "", true);
  } else if (kind == "scene") {
    add(scenesByName_, Kind::Scene, nameOf(*doc, stem), "", false);
  } else if (kind == "asset") {
    add(assetsByName_, Kind::Asset, nameOf(*doc, stem), "", true);
  } else if (kind == "assets") {
    // A missing list becomes null here and fails the array test below.
    const Json& list = doc->contains("assets") ? (*doc)["assets"] : Json();
    if (!list.is_array()) {
      indexErrors_.push_back(file + ": /assets: expected a list of assets");
      return;
    }
    // A bad item is skipped and the others are still indexed. List items get no path alias, since
    // one file can hold several.
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::string pointer = "/assets/" + std::to_string(i);
      if (!list[i].is_object() || !list[i].contains("name") || !list[i]["name"].is_string()) {
        indexErrors_.push_back(file + ": " + pointer + ": an asset in a list needs a \"name\"");
        continue;
      }
      add(assetsByName_, Kind::Asset, list[i]["name"].get<std::string>(), pointer, false);
    }
  } else {
    indexErrors_.push_back(file + ": /kind: unknown kind '" + kind + "'");
  }
}

// Each kind has its own map, so a template and an asset may share a name. The result stays valid
// because the maps are filled only once.
const Resources::Entry* Resources::FindEntry(Kind kind, std::string_view name) {
  BuildIndex();
  auto& map = kind == Kind::Template ? templatesByName_ : kind == Kind::Asset ? assetsByName_ : scenesByName_;
  auto it = map.find(std::string(name));
  return it == map.end() ? nullptr : &it->second;
}

void Resources::Report(std::vector<std::string>* errors, std::vector<std::string> found) {
  if (errors) {
    for (auto& e : found) errors->push_back(std::move(e));
  } else {
    for (auto& e : found) app_.log().Error(e);
  }
}

std::string Resources::Missing(const char* what, const std::string& name) const {
  std::string msg = std::string("Resources: no ") + what + " named '" + name + "'";
  // Without a slash, find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole name.
  std::string stem = name.substr(name.find_last_of('/') + 1);
  if (auto it = unreadable_.find(stem); it != unreadable_.end()) msg += " (" + it->second + ")";
  return msg;
}

void Resources::WrongType(std::string_view name) {
  app_.log().Error("Resources: '" + std::string(name) + "' is not of the requested type");
}

// Caches by the name asked for, but tracks failure and loading by file, so asking by path after
// failing by name does not parse the definition again.
const Template* Resources::LoadTemplate(std::string_view nameView, std::vector<std::string>* errors) {
  std::string name(nameView);
  if (auto it = templates_.find(name); it != templates_.end()) return it->second.get();
  const Entry* e = FindEntry(Kind::Template, name);
  if (!e) {
    Report(errors, {Missing("template", name)});
    return nullptr;
  }
  std::string key = "template:" + e->file;
  if (failed_.count(key)) {
    Report(errors, {"Resources: template '" + name + "' could not be loaded (see earlier errors)"});
    return nullptr;
  }
  // Stops endless recursion when loading this template leads back to it, as when A contains B and
  // B contains A.
  if (loading_.count(key)) {
    Report(errors, {e->file + ": /: template '" + name + "' contains itself"});
    return nullptr;
  }
  loading_.insert(key);
  std::vector<std::string> found;
  auto t = std::make_unique<Template>();
  const Json& doc = *e->document;
  t->name = doc.contains("name") && doc["name"].is_string() ? doc["name"].get<std::string>()
                                                             : fs::path(e->file).stem().string();
  t->file = e->file;
  DefParseContext ctx{app_.registry(), *this, e->file, found, {}};
  bool ok = false;
  if (!doc.contains("root")) {
    ctx.Fail("", "a template needs a \"root\" object");
  } else {
    ok = ParseObjectDef(doc["root"], "/root", t->root, ctx);
  }
  // Cleared on success and failure alike; a leftover key would make a later load by the file's
  // other name look like a cycle.
  loading_.erase(key);
  if (!ok || !found.empty()) {
    failed_.insert(key);
    Report(errors, std::move(found));
    return nullptr;
  }
  // An instance root keeps the inner template's name, because Stage treats a name set here as an
  // override.
  if (!t->root.name && !t->root.instanceOf) t->root.name = t->name;
  const Template* out = t.get();
  templates_[name] = std::move(t);
  return out;
}

DataAsset* Resources::LoadAsset(std::string_view nameView, std::vector<std::string>* errors) {
  std::string name(nameView);
  if (auto it = assets_.find(name); it != assets_.end()) return it->second.get();
  const Entry* e = FindEntry(Kind::Asset, name);
  if (!e) {
    Report(errors, {Missing("asset", name)});
    return nullptr;
  }
  // The pointer tells apart assets from one list file, as in "asset:assets/items.json/assets/2".
  std::string key = "asset:" + e->file + e->pointer;
  if (failed_.count(key)) {
    Report(errors, {"Resources: asset '" + name + "' could not be loaded (see earlier errors)"});
    return nullptr;
  }
  const Json& def = e->pointer.empty() ? *e->document : e->document->at(Json::json_pointer(e->pointer));
  std::vector<std::string> found;
  auto fail = [&](const std::string& where, const std::string& what) {
    found.push_back(e->file + ": " + (where.empty() ? "/" : where) + ": " + what);
  };
  if (!def.contains("type") || !def["type"].is_string()) {
    fail(e->pointer, "an asset needs a \"type\"");
    failed_.insert(key);
    Report(errors, std::move(found));
    return nullptr;
  }
  std::string type = def["type"].get<std::string>();
  auto asset = app_.registry().CreateAsset(type);
  if (!asset) {
    fail(e->pointer + "/type", "unknown asset type '" + type + "'");
    failed_.insert(key);
    Report(errors, std::move(found));
    return nullptr;
  }
  asset->name_ = def.contains("name") && def["name"].is_string() ? def["name"].get<std::string>()
                                                                  : fs::path(e->file).stem().string();
  // Cached before its fields are read, so assets may refer to each other in a cycle.
  DataAsset* raw = asset.get();
  assets_[name] = std::move(asset);
  if (def.contains("fields")) {
    LoadContext lc;
    lc.app = &app_;
    lc.resources = this;
    lc.registry = &app_.registry();
    lc.file = e->file;
    // Loading a referenced asset or template reports into this list too, so a broken reference
    // makes this asset fail.
    lc.errors = &found;
    FieldReader reader(lc, e->pointer + "/fields");
    // Passed as the asset as well, so that ReadFields can convert it for fields declared by a base
    // type.
    app_.registry().ReadFields(*raw->typeInfo(), raw, def["fields"], reader, nullptr, raw);
  }
  if (!found.empty()) {
    assets_.erase(name);
    failed_.insert(key);
    Report(errors, std::move(found));
    return nullptr;
  }
  return raw;
}

// Takes ownership of a non-null asset and destroys one already cached under the same name.
// LoadAsset checks the cache first, so an added asset also hides an indexed one.
DataAsset* Resources::AddAsset(std::string name, std::unique_ptr<DataAsset> asset) {
  asset->name_ = name;
  if (!asset->typeInfo_) {
    // typeid on a reference gives the dynamic type, so the derived class is looked up.
    const DataAsset& a = *asset;
    asset->typeInfo_ = app_.registry().Find(std::type_index(typeid(a)));
  }
  DataAsset* raw = asset.get();
  assets_[std::move(name)] = std::move(asset);
  return raw;
}

std::shared_ptr<const SceneDef> Resources::LoadScene(std::string_view nameView,
                                                     std::vector<std::string>* errors) {
  std::string name(nameView);
  if (auto it = scenes_.find(name); it != scenes_.end()) return it->second;
  const Entry* e = FindEntry(Kind::Scene, name);
  if (!e) {
    Report(errors, {Missing("scene", name)});
    return nullptr;
  }
  std::vector<std::string> found;
  auto scene = std::make_shared<SceneDef>();
  scene->name = name;
  scene->file = e->file;
  DefParseContext ctx{app_.registry(), *this, e->file, found, {}};
  const Json& doc = *e->document;
  if (!doc.contains("objects") || !doc["objects"].is_array()) {
    ctx.Fail("/objects", "a scene needs a list of \"objects\"");
  } else {
    const Json& objs = doc["objects"];
    for (std::size_t i = 0; i < objs.size(); ++i) {
      ObjectDef d;
      // Goes on after a bad object, so that one load can report problems from the whole scene.
      if (ParseObjectDef(objs[i], "/objects/" + std::to_string(i), d, ctx)) scene->objects.push_back(std::move(d));
    }
  }
  if (!found.empty()) {
    Report(errors, std::move(found));
    return nullptr;
  }
  scenes_[name] = scene;
  return scene;
}

// Looks only in the index, so true does not mean that the scene will load.
bool Resources::HasScene(std::string_view name) { return FindEntry(Kind::Scene, name) != nullptr; }

std::vector<std::string> Resources::SceneNames() {
  BuildIndex();
  std::vector<std::string> out;
  for (auto& [n, e] : scenesByName_) out.push_back(n);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace hf::engine
