// The version check and the adverts on real game Apps, against the real backend on
// loopback: the update panel in the lobby and on every return to it, the failure log
// lines, title data that arrives outside the lobby, and when adverts are shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "GameSim.h"
#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "engine/ui/Text.h"
#include "game/core/GameVersion.h"
#include "game/lobby/Advertising.h"
#include "game/lobby/BackendManager.h"
#include "game/lobby/Lobby.h"
#include "game/lobby/ServerListElement.h"
#include "services/AdvertService.h"
#include "services/BackendClient.h"
#include "services/BackendHost.h"
#include "services/DeviceInfo.h"
#include "LobbyAssets.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

namespace fs = std::filesystem;
using engine::App;
using engine::LogLevel;
using testing_support::TempDir;

constexpr const char* kMatchScene = "LobbyArena";

// The defaults make a phone that can log in and is older than a published 1.6, so a test names
// only what it changes.
struct Device {
  std::string appVersion = "1.5";
  bool hasIdentity = true;
};

// A test publishes title data, starts a phone, loads a scene and adds a BackendManager, then waits
// for the answers. Publishing has to come first because the phone asks for the data once it has
// logged in. An ASSERT in a helper ends that helper only, and the test goes on with the failure
// recorded.
class VersionCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Port 0 lets the system pick a free port, so StartPhone takes the address from url() instead
    // of a constant.
    backend_ = services::BackendHost::Start(dir_.path() / "backend.db", "127.0.0.1", 0, {}, error);
    ASSERT_TRUE(backend_) << error;
  }

  void Publish(const std::string& key, const std::string& value) {
    std::string error;
    ASSERT_TRUE(backend_->store().SetTitleData(key, value, error)) << error;
  }

  // One phone of the game with the backend client, its identity and the advert service.
  void StartPhone(Device device = {}) {
    net::SimOptions o = GameOptions(1);
    o.assetsDir = LobbyAssets();
    auto base = o.setupApp;
    std::string url = backend_->url();
    // Everything is captured by value because the function is handed to the harness and must not
    // depend on these locals staying alive.
    o.setupApp = [base, url, device](App& app, int index) {
      base(app, index);
      services::BackendClientSettings s;
      s.baseUrl = url;
      s.waitForReplies = true;
      services::InstallBackendClient(app, s);
      if (device.hasIdentity) services::InstallDeviceInfo(app, "Pixel " + std::to_string(index));
      services::InstallAdvertService(app, {true, 0.0});
      auto settings = std::make_unique<GameSettings>();
      settings->version = device.appVersion;
      settings->backendTitleId = "hordefall";
      settings->advertAppKey = "00112233445566778899aabbccddeeff0011223344556677";
      app.resources().AddAsset("GameSettings", std::move(settings));
    };
    // A second call replaces the earlier phone, so references taken from app() or a component
    // before it must not be used afterwards. The backend and its data stay.
    sim_ = std::make_unique<net::SimHarness>(std::move(o));
  }

  App& app() { return sim_->app(0); }
  services::BackendClient& client() { return *services::BackendClient::Of(app()); }

  void Load(const std::string& scene) {
    engine::AppScope scope(app());
    ASSERT_TRUE(app().LoadSceneNow(scene));
  }
  // The version check as a component of the current scene, as the load screen has it.
  BackendManager& AddBackendManager() {
    engine::AppScope scope(app());
    return *app().CreateGameObject("BackendManager")->AddComponent<BackendManager>();
  }
  // Steps until the backend has answered everything asked so far.
  void RunUntilAnswered() {
    // The manager needs a step to send its login; without it nothing would be pending and the wait
    // would end at once.
    sim_->Step();
    ASSERT_TRUE(sim_->RunUntil([&] { return client().pending() == 0; }, 10));
    sim_->Step();
  }
  // False also when the scene has no Lobby, so a test that expects no panel loads the lobby first.
  bool PanelShown() {
    Lobby* lobby = app().FindObjectOfType<Lobby>();
    return lobby && lobby->needUpdatePanel && lobby->needUpdatePanel->activeSelf();
  }

  // Members are destroyed in reverse order: the phone goes first, then the backend it talks to,
  // then the directory holding the backend's database.
  TempDir dir_{"version-check"};
  std::unique_ptr<services::BackendHost> backend_;
  std::unique_ptr<net::SimHarness> sim_;
};

TEST_F(VersionCheck, ANewerPublishedVersionShowsThePanelInTheLobbyAndOnEveryReturn) {
  struct Case {
    const char* published;
    const char* app;
    bool update;
  };
  // Versions are compared as decimal numbers, so a published 1.9 against 1.10 compares 1.9 with
  // 1.1 and asks for an update, while text that does not parse on either side asks for none.
  const Case cases[] = {
      {"1.6", "1.5", true},    {"1.5", "1.5", false},
      {"1.10", "1.9", false},  // numeric: 1.10 is less than 1.9
      {"1.9", "1.10", true},   {"2", "1.5", true},
      {"1.6", "1.5.1", false},  // an application version that is not a number ends the check
      {"soon", "1.5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.published) + " published, app " + c.app);
    Publish("Version", c.published);
    StartPhone({c.app});
    Load("Lobby");
    BackendManager& manager = AddBackendManager();
    RunUntilAnswered();
    EXPECT_EQ(manager.needUpdate, c.update);
    EXPECT_EQ(PanelShown(), c.update) << "at once, with the lobby open";
    // Two round trips, so that a panel shown on the first return but not on the next one is
    // caught.
    for (const char* away : {kMatchScene, "Lobby", kMatchScene, "Lobby"}) {
      Load(away);
      sim_->Step();
    }
    EXPECT_EQ(PanelShown(), c.update) << "after returns to the lobby";
    // The message is built only when the check fails, and then at least one line exists for back()
    // to return.
    EXPECT_EQ(app().log().Count(LogLevel::Error), 0u) << app().log().lines().back().text;
  }
}

TEST_F(VersionCheck, TitleDataThatArrivesDuringAMatchShowsNothingUntilTheNextLobby) {
  Publish("Version", "1.6");
  StartPhone();
  // The manager is created in the match, so the answer arrives with no lobby open; the result has
  // to last into the next scene.
  Load(kMatchScene);
  BackendManager& manager = AddBackendManager();
  RunUntilAnswered();
  EXPECT_TRUE(manager.needUpdate);
  EXPECT_EQ(app().log().Count(LogLevel::Error, "update panel"), 0u);
  Load("Lobby");
  // No step has run since the load, so the panel must come up as part of loading the lobby.
  EXPECT_TRUE(PanelShown());
}

TEST_F(VersionCheck, TitleDataWithoutAVersionLogsNoVersionFound) {
  // Some other key makes the title data non-empty, so only the missing Version can cause the log
  // line.
  Publish("Motd", "welcome");
  StartPhone();
  Load("Lobby");
  AddBackendManager();
  RunUntilAnswered();
  EXPECT_TRUE(app().log().Contains(LogLevel::Log, "No Version Found"));
  EXPECT_FALSE(PanelShown());
}

TEST_F(VersionCheck, AFailedLoginLogsItsThreeLinesAndAsksNothingMore) {
  Publish("Version", "1.6");
  StartPhone({"1.5", /*hasIdentity=*/false});  // no device identifier: the backend refuses
  Load("Lobby");
  app().log().Clear();
  BackendManager& manager = AddBackendManager();
  RunUntilAnswered();
  // Another second gives an unwanted follow-up request time to be sent before requests are
  // counted.
  sim_->RunFor(1);
  std::vector<engine::LogLine> failure;
  for (const engine::LogLine& l : app().log().lines()) {
    if (l.level != LogLevel::Log) failure.push_back(l);
  }
  ASSERT_EQ(failure.size(), 3u);
  EXPECT_EQ(failure[0].level, LogLevel::Warning);
  EXPECT_EQ(failure[0].text, "Something went wrong with your first API call.  :(");
  EXPECT_EQ(failure[1].level, LogLevel::Error);
  EXPECT_EQ(failure[1].text, "Here's some debug information:");
  EXPECT_EQ(failure[2].level, LogLevel::Error);
  // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the line free.
  EXPECT_EQ(failure[2].text.rfind("HTTP 400 InvalidRequest", 0), 0u) << failure[2].text;
  // The backend counts a request once its reply is written, which may be after the phone
  // has read that reply; once the backend has shut down, every request it took is counted.
  backend_->server().Stop();
  EXPECT_EQ(backend_->server().requestCount(), 1u) << "no title data is asked for";
  EXPECT_FALSE(manager.needUpdate);
  EXPECT_FALSE(PanelShown());
}

TEST_F(VersionCheck, AFailedTitleDataRequestIsLoggedAndShowsNothing) {
  Publish("Version", "1.6");
  StartPhone();
  Load("Lobby");
  BackendManager& manager = AddBackendManager();
  // Exactly one step: the login must leave with the real address, and the address must change
  // before its answer triggers the next request.
  sim_->Step();  // the login is on its way to the backend
  std::uint16_t closed = 0;
  {
    std::string error;
    // A second backend is started only to learn a port that was free; it closes at the end of the
    // block, leaving nothing to answer there. Its own database file keeps it apart from the first.
    auto gone = services::BackendHost::Start(dir_.path() / "gone.db", "127.0.0.1", 0, {}, error);
    ASSERT_TRUE(gone) << error;
    closed = gone->port();
  }
  // The title data request goes to a backend that is no longer there.
  client().settings().baseUrl = "http://127.0.0.1:" + std::to_string(closed);
  RunUntilAnswered();
  EXPECT_TRUE(app().log().Contains(LogLevel::Log, "Logged in to the backend"));
  EXPECT_TRUE(app().log().Contains(LogLevel::Log, "Got error getting titleData:"));
  EXPECT_EQ(app().log().Count(LogLevel::Log, "ConnectionError"), 1u);
  EXPECT_FALSE(manager.needUpdate);
  EXPECT_FALSE(PanelShown());
}

TEST_F(VersionCheck, TheLoadScreenStartsTheAdvertsAndTheCheckThatOutlivesIt) {
  Publish("Version", "1.6");
  StartPhone();
  // No manager is added by hand here; the load screen has its own and moves on to the lobby by
  // itself.
  Load("LoadScreen");
  services::AdvertService& ads = *services::AdvertService::Of(app());
  EXPECT_TRUE(ads.initialized());
  ASSERT_TRUE(sim_->RunUntil([&] { return app().scene().name() == "Lobby"; }, 10));
  EXPECT_TRUE(PanelShown()) << "the answer came during the load screen and shows in the lobby";
  EXPECT_EQ(app().FindObjectsOfType<BackendManager>().size(), 1u);
  EXPECT_EQ(ads.initializeCount(), 1);
  // The version labels of both scenes show the application's version.
  for (engine::Text* t : app().FindObjectsOfType<engine::Text>()) {
    if (t->gameObject().name() == "VersionText") {
      EXPECT_EQ(t->text, "1.5");
    }
  }
}

TEST(GameVersion, VersionsParseAsInvariantDecimalNumbers) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  };
  // Spaces around the number and a leading plus are accepted. The rest of the text must all be the
  // number, so 1.0.0 is refused rather than read as 1.0, and nan is refused although it names a
  // float value.
  const Case cases[] = {
      {"1.6", true, 1.6f},  {" 1.10 ", true, 1.1f}, {"2", true, 2.0f},
      {"+1.5", true, 1.5f}, {"1,6", false, 0},      {"1.0.0", false, 0},
      {"", false, 0},       {"nan", false, 0},      {"v1.6", false, 0},
  };
  for (const Case& c : cases) {
    float value = -1;
    EXPECT_EQ(ParseVersion(c.text, value), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_FLOAT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(GameVersion, TheShippedSettingsHoldANumericVersionAndTheServiceKeys) {
  App app(testing_support::QuietConfig("settings", GameRegistry(), HF_ASSETS_DIR));
  engine::AppScope scope(app);
  const GameSettings* settings = CurrentGameSettings();
  ASSERT_NE(settings, nullptr);
  float version = 0;
  EXPECT_TRUE(ParseVersion(settings->version, version)) << settings->version;
  EXPECT_EQ(ApplicationVersion(), settings->version);
  EXPECT_FALSE(settings->backendTitleId.empty());
  EXPECT_EQ(settings->advertAppKey.size(), 48u);
  EXPECT_EQ(settings->advertAppKey.find_first_not_of("0123456789abcdefABCDEF"), std::string::npos);
}

// Adverts: the lobby's room rows and the timed control.
class Adverts : public VersionCheck {
 protected:
  Advertising& LobbyAdvertising() {
    Advertising* a = app().FindObjectOfType<Advertising>();
    EXPECT_NE(a, nullptr);
    return *a;
  }
};

TEST_F(Adverts, NoSceneButTheLoadScreenStartsTheService) {
  StartPhone();
  Load("Lobby");
  Load(kMatchScene);
  {
    engine::AppScope scope(app());
    app().CreateGameObject("Ads")->AddComponent<Advertising>();
  }
  Load("Lobby");
  EXPECT_FALSE(services::AdvertService::Of(app())->initialized());
  Load("LoadScreen");
  EXPECT_TRUE(services::AdvertService::Of(app())->initialized());
}

TEST_F(Adverts, TwoQuickJoinsFromTheRoomListShowTwoAdverts) {
  StartPhone();
  // Loading the lobby alone leaves the advert service unstarted, so the load screen has to come
  // first for adverts to be counted.
  Load("LoadScreen");
  Load("Lobby");
  sim_->Step();
  engine::AppScope scope(app());
  ServerListElement* row = app().CreateGameObject("Row")->AddComponent<ServerListElement>();
  row->room_info.name = "Room 1";
  row->room_info.players = 1;
  row->room_info.maxPlayers = 10;
  row->JoinServer();
  // Joins are not held to the timed control's interval: two in a row count 2.
  row->JoinServer();
  EXPECT_EQ(services::AdvertService::Of(app())->shownCount(), 2);
  // A full room is not joined, and shows nothing.
  row->room_info.players = 10;
  row->JoinServer();
  EXPECT_EQ(services::AdvertService::Of(app())->shownCount(), 2);
}

TEST_F(Adverts, TheTimedAdvertShowsAtMostOnceInItsInterval) {
  StartPhone();
  Load("LoadScreen");
  Load("Lobby");
  services::AdvertService& ads = *services::AdvertService::Of(app());
  Advertising& advertising = LobbyAdvertising();
  {
    engine::AppScope scope(app());
    advertising.ShowInterstitialTimer();
    advertising.ShowInterstitialTimer();
  }
  EXPECT_EQ(ads.shownCount(), 1);
  EXPECT_FALSE(advertising.timerFinish);
  sim_->RunFor(49);
  {
    engine::AppScope scope(app());
    // A refused call must not restart the interval: at 50.5 s the timer has finished, which it
    // could not have done if it began again at 49.
    advertising.ShowInterstitialTimer();
  }
  EXPECT_EQ(ads.shownCount(), 1) << "49 s after the first";
  sim_->RunFor(1.5);
  EXPECT_TRUE(advertising.timerFinish);
  {
    engine::AppScope scope(app());
    advertising.ShowInterstitialTimer();
  }
  EXPECT_EQ(ads.shownCount(), 2);
}

}  // namespace
}  // namespace hf::testing
