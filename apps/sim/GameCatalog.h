// What a script may name, read from the game's data before anything runs: the game
// modes with their maps, the control widgets of every scene and template (by object
// name and by path from a root), and the touch input names the game reads.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hf::engine {
class TypeRegistry;
}

namespace hf::sim {

enum class WidgetKind { Button, Dropdown, InputField, Slider, Toggle };
const char* WidgetKindName(WidgetKind kind);

struct ModeInfo {
  std::string name;
  std::vector<std::string> maps;
};

class GameCatalog {
 public:
  // Reads the modes and widgets under `assetsDir`. Problems go to `errors`.
  static GameCatalog Load(const std::filesystem::path& assetsDir,
                          std::shared_ptr<const engine::TypeRegistry> registry,
                          std::vector<std::string>& errors);

  const std::vector<ModeInfo>& modes() const { return modes_; }
  const ModeInfo* FindMode(std::string_view name) const;
  std::string ModeNames() const;  // "Infection, Outbreak, Survival"

  // The kinds of control widget on objects of that name or at that path; empty: none.
  std::set<WidgetKind> WidgetKinds(std::string_view nameOrPath) const;
  void AddWidget(const std::string& nameOrPath, WidgetKind kind);
  void AddMode(ModeInfo mode) { modes_.push_back(std::move(mode)); }

  // The touch input names the game reads.
  static bool IsAxis(std::string_view name);
  static bool IsButton(std::string_view name);
  static std::string AxisNames();
  static std::string ButtonNames();

 private:
  void ScanWidgets(const std::filesystem::path& assetsDir, std::vector<std::string>& errors);

  std::vector<ModeInfo> modes_;
  std::map<std::string, std::set<WidgetKind>, std::less<>> widgets_;
};

}  // namespace hf::sim
