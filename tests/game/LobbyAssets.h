// The game's assets with the lobby's test maps and modes beside them: an App has one
// assets folder, so the two are put together once for the whole test program.
#pragma once

#include <filesystem>
#include <memory>

#include "support/TempDir.h"

namespace hf::testing {

inline const std::filesystem::path& LobbyAssets() {
  namespace fs = std::filesystem;
  static const std::unique_ptr<testing_support::TempDir> dir = [] {
    auto d = std::make_unique<testing_support::TempDir>("lobby-assets");
    fs::copy(HF_ASSETS_DIR, d->path(), fs::copy_options::recursive);
    fs::copy(fs::path(HF_TEST_ASSETS_DIR) / "lobby", d->path() / "lobby-test",
             fs::copy_options::recursive);
    return d;
  }();
  return dir->path();
}

}  // namespace hf::testing
