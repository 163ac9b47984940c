// The device settings of look sensitivity and bloom: fresh-device values, stored values
// read once per run and refused when a slider could never have written them, changes
// written through, and the settings panel's slider and toggle with the camera's bloom.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "GameSim.h"
#include "engine/core/App.h"
#include "engine/effects/BloomEffect.h"
#include "engine/settings/SettingsStore.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiDump.h"
#include "game/GameTypes.h"
#include "game/settings/BloomHelper.h"
#include "game/settings/GlobalSettings.h"
#include "net/client/RoomClient.h"
#include "net/sim/SimHarness.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

namespace fs = std::filesystem;

// A device profile folder of its own, removed at the end.
class Device {
 public:
  Device() {
    static int n = 0;
    dir_ = fs::temp_directory_path() /
           ("hf-settings-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~Device() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void Write(const std::string& json) { std::ofstream(dir_ / "settings.json") << json; }
  engine::AppConfig Config() const {
    engine::AppConfig c = testing_support::QuietConfig("phone", GameRegistry(), HF_ASSETS_DIR);
    c.profileDir = dir_;
    return c;
  }

 private:
  fs::path dir_;
};

std::size_t SettingsLines(engine::App& app, engine::LogLevel level) {
  std::size_t n = 0;
  for (const engine::LogLine& l : app.log().lines()) {
    if (l.level == level && l.text.rfind("Settings: stored", 0) == 0) ++n;
    if (l.level == level && l.text.rfind("Settings: no stored", 0) == 0) ++n;
  }
  return n;
}

TEST(GlobalSettingsTest, AFreshDeviceLooksAtOneWithoutBloom) {
  Device device;
  engine::App app(device.Config());
  EXPECT_EQ(GlobalSettings::GetSensetivity(app), 1);
  EXPECT_FALSE(GlobalSettings::GetBloom(app));
  EXPECT_EQ(SettingsLines(app, engine::LogLevel::Warning), 0u);
  EXPECT_EQ(SettingsLines(app, engine::LogLevel::Log), 1u);  // no bloom stored yet
  // Reading creates nothing on the device.
  EXPECT_FALSE(app.settings().HasKey(GlobalSettings::kSensitivityKey));
  EXPECT_FALSE(app.settings().HasKey(GlobalSettings::kBloomKey));
}

TEST(GlobalSettingsTest, StoredValuesAreReadAndBadOnesFallBackWithOneLine) {
  struct Case {
    const char* file;
    float sensitivity;
    bool bloom;
    std::size_t warnings;  // lines about a refused value
    std::size_t notes;     // lines about a missing bloom value
  } cases[] = {
      {R"({"Sensivity": 2.5, "Bloom": 1})", 2.5f, true, 0, 0},
      {R"({"Sensivity": 3, "Bloom": 0})", 3, false, 0, 0},
      {R"({"Sensivity": 0, "Bloom": 1.0})", 0, true, 0, 0},
      {R"({"Sensivity": 10, "Bloom": 2})", 10, false, 0, 0},  // only 1 is on
      {R"({"Sensivity": "fast", "Bloom": 1})", 1, true, 1, 0},
      {R"({"Sensivity": -0.5, "Bloom": 1})", 1, true, 1, 0},
      {R"({"Sensivity": 10.5, "Bloom": 1})", 1, true, 1, 0},
      {R"({"Sensivity": 1e39, "Bloom": 1})", 1, true, 1, 0},
      {R"({"Sensivity": 0.75})", 0.75f, false, 0, 1},
      {R"({"Sensivity": 0.75, "Bloom": "on"})", 0.75f, false, 1, 0},
      {R"({"Sensivity": 0.75, "Bloom": 1.5})", 0.75f, false, 1, 0},
      {R"({"PlayerName": "Noob2"})", 1, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Device device;
    device.Write(c.file);
    engine::App app(device.Config());
    EXPECT_EQ(GlobalSettings::GetSensetivity(app), c.sensitivity);
    EXPECT_EQ(GlobalSettings::GetBloom(app), c.bloom);
    // Asked again: the same values, and no more lines.
    EXPECT_EQ(GlobalSettings::GetSensetivity(app), c.sensitivity);
    EXPECT_EQ(GlobalSettings::GetBloom(app), c.bloom);
    EXPECT_EQ(SettingsLines(app, engine::LogLevel::Warning), c.warnings);
    EXPECT_EQ(SettingsLines(app, engine::LogLevel::Log), c.notes);
  }
}

TEST(GlobalSettingsTest, EachValueIsReadOnceAndChangesAreWrittenThrough) {
  Device device;
  device.Write(R"({"Sensivity": 2, "Bloom": 0})");
  {
    engine::App app(device.Config());
    EXPECT_EQ(GlobalSettings::GetSensetivity(app), 2);
    EXPECT_FALSE(GlobalSettings::GetBloom(app));
    // The store changing under it later does not matter: the value read is the truth.
    app.settings().SetFloat(GlobalSettings::kSensitivityKey, 5);
    app.settings().SetInt(GlobalSettings::kBloomKey, 1);
    EXPECT_EQ(GlobalSettings::GetSensetivity(app), 2);
    EXPECT_FALSE(GlobalSettings::GetBloom(app));
    // Its own changes go to the store at once.
    GlobalSettings::SetSensetivity(app, 0.5f);
    GlobalSettings::SetBloom(app, true);
    EXPECT_EQ(app.settings().GetFloat(GlobalSettings::kSensitivityKey), 0.5f);
    EXPECT_EQ(app.settings().GetInt(GlobalSettings::kBloomKey), 1);
    GlobalSettings::SetBloom(app, false);
    EXPECT_EQ(app.settings().GetInt(GlobalSettings::kBloomKey), 0);
    GlobalSettings::SetBloom(app, true);
  }
  // The next run of the app on the device starts with them.
  engine::App again(device.Config());
  EXPECT_EQ(GlobalSettings::GetSensetivity(again), 0.5f);
  EXPECT_TRUE(GlobalSettings::GetBloom(again));
  // Two devices in one process never share their values.
  Device other;
  engine::App second(other.Config());
  EXPECT_EQ(GlobalSettings::GetSensetivity(second), 1);
  EXPECT_FALSE(GlobalSettings::GetBloom(second));
}

// The match HUD with its settings panel, and a camera that can carry the bloom.
class SettingsPanel : public ::testing::Test {
 protected:
  void Open(const std::string& stored) {
    device.Write(stored);
    app.emplace(device.Config());
    engine::AppScope scope(*app);
    ASSERT_NE(app->Instantiate("GameCanvas"), nullptr);
    slider = app->Find("GameCanvas/Settings/Sensitivity")->GetComponent<engine::Slider>();
    valueText = app->Find("GameCanvas/Settings/SensitivityValue")->GetComponent<engine::Text>();
    toggle = app->Find("GameCanvas/Settings/Bloom")->GetComponent<engine::Toggle>();
  }
  // A match camera as the player template makes it: bloom off in the scene.
  engine::BloomEffect* AddCamera() {
    engine::AppScope scope(*app);
    engine::GameObject* camera = app->CreateGameObject("Camera");
    camera->SetActive(false);
    auto* bloom = camera->AddComponent<engine::BloomEffect>();
    bloom->SetEnabled(false);
    camera->AddComponent<BloomHelper>()->bloomOptimized = bloom;
    camera->SetActive(true);
    return bloom;
  }
  bool DumpShowsBloom() {
    return engine::DumpVisibleUi(*app).find("Camera: bloom intensity=") != std::string::npos;
  }

  Device device;
  std::optional<engine::App> app;
  engine::Slider* slider = nullptr;
  engine::Text* valueText = nullptr;
  engine::Toggle* toggle = nullptr;
};

TEST_F(SettingsPanel, TheSliderShowsTheStoredValueAndAppliesMovesAtOnce) {
  Open(R"({"Sensivity": 2.5})");
  EXPECT_EQ(slider->value(), 2.5f);
  EXPECT_EQ(valueText->text, "2.5");
  engine::AppScope scope(*app);
  ASSERT_TRUE(slider->Drag(4));
  EXPECT_EQ(GlobalSettings::GetSensetivity(*app), 4);
  EXPECT_EQ(valueText->text, "4");
  EXPECT_EQ(app->settings().GetFloat(GlobalSettings::kSensitivityKey), 4);
  ASSERT_TRUE(slider->Drag(0.35f));
  EXPECT_EQ(valueText->text, "0.35");
  EXPECT_NE(engine::DumpVisibleUi(*app).find("GameCanvas/Settings/Sensitivity: slider 0.35/10"),
            std::string::npos);
}

TEST_F(SettingsPanel, TheToggleSwitchesTheCamerasBloomAtOnceOrOnlyStoresIt) {
  Open("{}");
  EXPECT_FALSE(toggle->isOn());
  engine::AppScope scope(*app);
  // No camera yet (the lobby): the switch is only stored...
  ASSERT_TRUE(toggle->Click());
  EXPECT_TRUE(GlobalSettings::GetBloom(*app));
  EXPECT_EQ(app->settings().GetInt(GlobalSettings::kBloomKey), 1);
  // ...and the next camera starts with it.
  engine::BloomEffect* bloom = AddCamera();
  EXPECT_TRUE(bloom->enabled());
  EXPECT_TRUE(DumpShowsBloom());
  // With a camera, the switch acts at once, both ways.
  ASSERT_TRUE(toggle->Click());
  EXPECT_FALSE(bloom->enabled());
  EXPECT_FALSE(DumpShowsBloom());
  EXPECT_EQ(app->settings().GetInt(GlobalSettings::kBloomKey), 0);
  ASSERT_TRUE(toggle->Click());
  EXPECT_TRUE(bloom->enabled());
}

TEST_F(SettingsPanel, BloomStoredOnStartsTheMatchWithItAndOffLeavesTheScenesChoice) {
  Open(R"({"Bloom": 1})");
  EXPECT_TRUE(toggle->isOn());
  EXPECT_TRUE(AddCamera()->enabled());

  Open(R"({"Bloom": 2})");
  EXPECT_FALSE(toggle->isOn());
  EXPECT_FALSE(AddCamera()->enabled());
  EXPECT_FALSE(DumpShowsBloom());
}

TEST(LobbySettings, TheMainMenuShowsTheSettingsAndStoresASwitchForTheNextMatch) {
  net::SimHarness sim(GameOptions(1));
  engine::App& app = sim.app(0);
  ASSERT_TRUE(app.LoadSceneNow("Lobby"));
  const std::string panel = "Canvas/MainMenuPanel/Settings/";
  ASSERT_TRUE(sim.RunUntil([&] { return app.Find(panel + "Bloom") != nullptr; }, 5));
  std::string dump = engine::DumpVisibleUi(app);
  EXPECT_NE(dump.find(panel + "Sensitivity: slider 1/10"), std::string::npos) << dump;
  EXPECT_NE(dump.find(panel + "SensitivityValue: text \"1\""), std::string::npos) << dump;
  EXPECT_NE(dump.find(panel + "Bloom: toggle off"), std::string::npos) << dump;
  engine::AppScope scope(app);
  ASSERT_TRUE(app.Find(panel + "Bloom")->GetComponent<engine::Toggle>()->Click());
  EXPECT_EQ(app.settings().GetInt(GlobalSettings::kBloomKey), 1);
  EXPECT_EQ(engine::DumpVisibleUi(app).find(": bloom"),
            std::string::npos);  // no camera effect here
}

}  // namespace
}  // namespace hf::testing
