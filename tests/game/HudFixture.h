// Shared pieces of the HUD and chat tests: an assets folder made of the game's own
// templates and data plus two small scenes of the tests ("HudMatch" with the chat and the
// HUD, and a stand-in "Lobby"), so that these tests do not depend on the maps and the
// lobby; a room whose clients all stand in "HudMatch"; and readers for the chat lines.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GameSim.h"
#include "engine/core/App.h"
#include "engine/ui/Text.h"
#include "game/GameTypes.h"
#include "game/hud/ChatManager.h"
#include "game/hud/GameUI.h"
#include "net/client/RoomClient.h"
#include "net/sim/SimHarness.h"
#include "support/QuietApp.h"

namespace hf::testing {

namespace fs = std::filesystem;

class HudAssets {
 public:
  static const fs::path& Dir() {
    static HudAssets assets;
    return assets.dir_;
  }

 private:
  HudAssets() {
    dir_ = fs::temp_directory_path() / ("hf-hud-assets-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The game's scenes stay out: the test scenes replace the lobby and the maps.
    for (const auto& entry : fs::directory_iterator(HF_ASSETS_DIR)) {
      std::string folder = entry.path().filename().string();
      if (folder == "scenes" || folder == "maps") continue;
      fs::copy(entry.path(), dir_ / folder, fs::copy_options::recursive);
    }
    fs::copy(fs::path(HF_TEST_ASSETS_DIR) / "hud", dir_ / "hud", fs::copy_options::recursive);
  }
  ~HudAssets() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

inline net::SimOptions HudOptions(int clients) {
  net::SimOptions o = GameOptions(clients);
  o.assetsDir = HudAssets::Dir();
  return o;
}

inline constexpr const char* kHudScene = "HudMatch";

// Client i enters room "R" (creating it when i == 0, with `playerTtlMs` for its players)
// and stands in "HudMatch".
inline bool EnterHudMatch(net::SimHarness& sim, int i, std::uint32_t playerTtlMs = 0) {
  net::RoomClient& c = sim.client(i);
  c.automaticallySyncScene = true;
  if (c.state() == net::ClientState::Disconnected) {
    c.SetNickName(sim.app(i).label());
    c.ConnectUsingSettings("test");
  }
  if (!sim.RunUntil([&] { return c.InLobby(); }, 5)) return false;
  if (i == 0) {
    net::RoomOptions o;
    o.maxPlayers = 8;
    o.playerTtlMs = playerTtlMs;
    c.CreateRoom("R", o);
    if (!sim.RunUntil([&] { return c.InRoom(); }, 5)) return false;
    c.LoadLevel(kHudScene);
  } else {
    c.JoinRoom("R");
    if (!sim.RunUntil([&] { return c.InRoom(); }, 5)) return false;
  }
  return sim.RunUntil([&] { return sim.app(i).scene().name() == kHudScene; }, 5);
}

// A lone App of the game's types with the HUD built from "GameCanvas", one frame in.
class CanvasApp : public ::testing::Test {
 protected:
  static constexpr float kCanvasFrame = 0.02f;

  explicit CanvasApp(const char* name)
      : app(testing_support::QuietConfig(name, GameRegistry(), HF_ASSETS_DIR)) {
    engine::AppScope scope(app);
    app.Instantiate("GameCanvas");
    app.Tick(kCanvasFrame);
  }
  // Frames of kCanvasFrame for `seconds`.
  void Run(float seconds) {
    engine::AppScope scope(app);
    for (float t = 0; t < seconds - 1e-4f; t += kCanvasFrame) app.Tick(kCanvasFrame);
  }

  engine::App app;
};

// The error lines of the App's log, one a line.
inline std::string ErrorLines(engine::App& app) {
  std::string out;
  for (const engine::LogLine& l : app.log().lines()) {
    if (l.level == engine::LogLevel::Error) out += l.text + "\n";
  }
  return out;
}

inline GameUI* HudOf(engine::App& app) {
  return GameUI::Instance.Get(app).Get();
}
inline ChatManager* ChatOf(engine::App& app) {
  return ChatManager::Instance.Get(app).Get();
}

// The texts of the chat lines of `app`, top to bottom.
inline std::vector<std::string> ChatLines(engine::App& app) {
  std::vector<std::string> out;
  GameUI* ui = HudOf(app);
  engine::Transform* root = ui ? ui->chat_panel_settings.chat_root.Get() : nullptr;
  if (!root) return out;
  for (engine::Transform* t : root->children()) {
    if (t->gameObject().destroyPending()) continue;
    auto* text = t->gameObject().GetComponent<engine::Text>();
    out.push_back(text ? text->text : "<no text>");
  }
  return out;
}

}  // namespace hf::testing
