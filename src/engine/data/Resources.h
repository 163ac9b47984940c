// Resources loaded by name from the assets folder: templates, data assets and scene
// definitions, each read and checked once and then cached for the App.
//
// Every *.json file under the folder declares its kind: "template", "asset", "assets"
// (several data assets in one file) or "scene". A resource is found by its name or by
// its path under the folder without the extension ("ui/ChatMessage").
#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/data/DataAsset.h"
#include "engine/data/ObjectDef.h"

namespace hf::engine {

class App;

class Resources {
 public:
  Resources(App& app, std::filesystem::path root);
  ~Resources();

  const std::filesystem::path& root() const { return root_; }

  // Null when missing or broken. Problems go to `errors` when given, else to the log.
  const Template* LoadTemplate(std::string_view name, std::vector<std::string>* errors = nullptr);
  DataAsset* LoadAsset(std::string_view name, std::vector<std::string>* errors = nullptr);
  template <class T>
  T* Load(std::string_view name) {
    DataAsset* a = LoadAsset(name);
    T* t = dynamic_cast<T*>(a);
    if (a && !t) WrongType(name);
    return t;
  }
  std::shared_ptr<const SceneDef> LoadScene(std::string_view name,
                                            std::vector<std::string>* errors = nullptr);
  bool HasScene(std::string_view name);
  std::vector<std::string> SceneNames();
  // Adds an asset made in code under its name (tests, generated data).
  DataAsset* AddAsset(std::string name, std::unique_ptr<DataAsset> asset);

 private:
  enum class Kind { Template, Asset, Scene };
  struct Entry {
    Kind kind;
    std::string file;     // path for messages
    std::string pointer;  // JSON pointer of the definition in its file
    std::shared_ptr<const nlohmann::json> document;
  };

  void BuildIndex();
  void IndexFile(const std::filesystem::path& path);
  const Entry* FindEntry(Kind kind, std::string_view name);
  void Report(std::vector<std::string>* errors, std::vector<std::string> found);
  void WrongType(std::string_view name);
  std::string Missing(const char* what, const std::string& name) const;

  App& app_;
  std::filesystem::path root_;
  bool indexed_ = false;
  std::unordered_map<std::string, Entry> templatesByName_, assetsByName_, scenesByName_;
  std::vector<std::string> indexErrors_;
  std::unordered_map<std::string, std::string> unreadable_;  // file stem -> why
  std::unordered_map<std::string, std::unique_ptr<Template>> templates_;
  std::unordered_map<std::string, std::unique_ptr<DataAsset>> assets_;
  std::unordered_map<std::string, std::shared_ptr<const SceneDef>> scenes_;
  std::set<std::string> failed_;
  std::set<std::string> loading_;
};

}  // namespace hf::engine
