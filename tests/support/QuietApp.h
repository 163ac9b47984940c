// App settings for tests: no log echo to the console, optional registry and assets.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/App.h"

namespace hf::testing_support {

inline engine::AppConfig QuietConfig(std::string label = "test",
                                     std::shared_ptr<const engine::TypeRegistry> registry = nullptr,
                                     std::filesystem::path assets = {}) {
  engine::AppConfig c;
  c.label = std::move(label);
  c.echoLog = false;
  c.registry = std::move(registry);
  c.assetsDir = std::move(assets);
  return c;
}

}  // namespace hf::testing_support
