// The lobby and the load screen on real Apps against the embedded room server: the
// nickname, the mode and map selectors, creating a room, the room list and its rows,
// joining, the panels, the web links, and the load screen's way to the lobby. Most
// tests use small test-only modes whose maps are tiny scenes, so that they do not
// depend on the content of the real maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "GameSim.h"
#include "LobbyAssets.h"
#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "engine/settings/SettingsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiDump.h"
#include "game/core/GameExtensions.h"
#include "game/core/GameVersion.h"
#include "game/lobby/LoadScreen.h"
#include "game/lobby/Lobby.h"
#include "game/lobby/ServerListElement.h"
#include "game/match/GameModeDatabase.h"

namespace hf::testing {
namespace {

namespace fs = std::filesystem;
using engine::App;
using engine::AppScope;
using engine::LogLevel;
using testing_support::TempDir;

// Replaces the game's modes by the test modes Alpha, Beta and Gamma.
void InstallTestModes(App& app) {
  // The new database goes in under the name of the game's own, so it must be added before the
  // Lobby scene is loaded and reads it. The order of the names is the order in which the mode
  // selector lists them.
  auto db = std::make_unique<GameModeDatabase>();
  for (const char* name : {"Alpha", "Beta", "Gamma"}) {
    db->gameMods.push_back(app.resources().Load<GameModeData>(name));
  }
  app.resources().AddAsset("GameModeDatabase", std::move(db));
}

// The maps of the Alpha mode in the order of its asset; it has to change together with that asset.
const std::vector<std::string> kAlphaMaps = {"LobbyArena", "LobbyYard", "LobbyDock"};

// Wraps the setup of the normal game options instead of replacing it: the base setup runs first
// and the test modes go in after it. The lambda holds copies of both values because it is called
// long after this function has returned.
net::SimOptions LobbyOptions(int clients, bool testModes = true) {
  net::SimOptions o = GameOptions(clients);
  o.assetsDir = LobbyAssets();
  auto base = o.setupApp;
  o.setupApp = [base, testModes](App& app, int index) {
    if (base) base(app, index);
    if (testModes) InstallTestModes(app);
  };
  return o;
}

// Returns a reference, so there is no null for a caller to test. The expectation records which App
// lacked a lobby, and the exception then ends the test body before anything is dereferenced.
Lobby& LobbyOf(App& app) {
  Lobby* lobby = app.FindObjectOfType<Lobby>();
  EXPECT_NE(lobby, nullptr) << app.label() << " shows no lobby";
  if (!lobby) throw std::runtime_error("no lobby");
  return *lobby;
}

// The name of the one lobby panel that is shown; "" when none or several are.
std::string ShownPanel(App& app) {
  std::string shown;
  int count = 0;
  for (const Panel& p : LobbyOf(app).lobbyPanels.panels) {
    if (p.panel && p.panel->activeSelf()) {
      shown = p.name;
      ++count;
    }
  }
  // Two visible panels give the same empty result as none, so comparing with a name also proves
  // that no other panel is shown.
  return count == 1 ? shown : "";
}

std::vector<std::string> OptionTexts(const engine::Dropdown& d) {
  std::vector<std::string> out;
  for (const auto& o : d.options()) out.push_back(o.text);
  return out;
}

// Returns -1 for a text that is not listed. CreateRoomAsUser hands the result straight to Choose
// and asserts that the choice was accepted.
int IndexOf(const engine::Dropdown& d, const std::string& text) {
  auto texts = OptionTexts(d);
  auto it = std::find(texts.begin(), texts.end(), text);
  return it == texts.end() ? -1 : static_cast<int>(it - texts.begin());
}

// A user's click on the button at `path` (from a root object of the scene).
bool Click(App& app, const std::string& path) {
  // The lookup finds active objects, so a button on a hidden panel counts as absent and the right
  // panel has to be opened first. Expectations are used because a function with a result cannot
  // assert; the null checks carry a failure through to false.
  engine::GameObject* go = app.Find(path);
  EXPECT_NE(go, nullptr) << "no active object " << path;
  engine::Button* button = go ? go->GetComponent<engine::Button>() : nullptr;
  EXPECT_NE(button, nullptr) << path << " is no button";
  return button && button->Click();
}

// Loads "Lobby" in App i and waits until its main menu shows.
bool EnterLobby(net::SimHarness& sim, int i) {
  if (!sim.app(i).LoadSceneNow("Lobby")) return false;
  // Both conditions are needed: the client may be in the lobby a moment before the panel has
  // switched. The wait gives up after 5 simulated seconds.
  return sim.RunUntil(
      [&] { return sim.client(i).InLobby() && ShownPanel(sim.app(i)) == "MainMenu"; }, 5);
}

// The user of App i opens the create panel, picks the mode and the map, fills in the
// name and creates the room.
void CreateRoomAsUser(net::SimHarness& sim, int i, const std::string& name, const std::string& mode,
                      const std::string& map) {
  // Has to start on the main menu, where the first button is. The mode is chosen before the map
  // because a mode change replaces the map list. It returns as soon as Create is clicked, with no
  // room yet, so callers wait for the room or the new scene. A failed assertion leaves this helper
  // only.
  App& app = sim.app(i);
  Lobby& lobby = LobbyOf(app);
  ASSERT_TRUE(Click(app, "Canvas/MainMenuPanel/OpenCreateServer"));
  ASSERT_EQ(ShownPanel(app), "CreateServer");
  engine::Dropdown& mods = *lobby.serverSettings.serverMods;
  ASSERT_TRUE(mods.Choose(IndexOf(mods, mode))) << mode;
  engine::Dropdown& maps = *lobby.serverSettings.serverMaps;
  ASSERT_TRUE(maps.Choose(IndexOf(maps, map))) << map;
  ASSERT_TRUE(lobby.serverSettings.server_name->Submit(name));
  ASSERT_TRUE(Click(app, "Canvas/CreateServerPanel/Create"));
}

// The rows under the room list root, in order.
std::vector<ServerListElement*> Rows(App& app) {
  std::vector<ServerListElement*> out;
  // Walks the scene instead of the lobby's own list, so rows that a refresh failed to remove are
  // seen as well. Children without a row component are passed over.
  engine::Transform* root = LobbyOf(app).serverSettings.server_list_root.Get();
  for (engine::Transform* child : root->children()) {
    if (auto* row = child->gameObject().GetComponent<ServerListElement>()) out.push_back(row);
  }
  return out;
}

// Name, map, mode, players: the expected lists in the tests below use this order.
std::vector<std::string> Labels(const ServerListElement& row) {
  return {row.server_name->text, row.server_map->text, row.server_mode->text,
          row.server_players->text};
}

// --- start-up -----------------------------------------------------------------------

TEST(LobbyStart, ConnectsWithTheGameVersionAndShowsTheMainMenuOnceInTheLobby) {
  net::SimHarness sim(LobbyOptions(1));
  App& app = sim.app(0);
  ASSERT_TRUE(app.LoadSceneNow("Lobby"));
  // No step has run yet, so this is the state the scene load itself leaves behind.
  EXPECT_EQ(ShownPanel(app), "Connect");
  EXPECT_EQ(sim.client(0).logLevel, net::NetworkLogLevel::Full);
  EXPECT_EQ(sim.client(0).gameVersion(), kGameVersion);
  // Scene synchronisation is off until the lobby is joined and on afterwards; the two checks stand
  // on either side of that change.
  EXPECT_FALSE(sim.client(0).automaticallySyncScene);
  ASSERT_TRUE(sim.RunUntil([&] { return ShownPanel(app) == "MainMenu"; }, 5));
  EXPECT_TRUE(sim.client(0).InLobby());
  EXPECT_TRUE(sim.client(0).automaticallySyncScene);
  // GameExtensions::GameModeDatabase takes no App, so it needs a current one from the scope.
  AppScope scope(app);
  EXPECT_EQ(LobbyOf(app).gameModeDatabase, GameExtensions::GameModeDatabase());
  EXPECT_NE(LobbyOf(app).serverSettings.server_list_element, nullptr);
}

// Loads the scene with the game's real modes and checks what other code and the tests here rely
// on: panel names, the tagged camera, the slider's range and the selectors' contents.
TEST(LobbyStart, TheSceneKeepsItsContract) {
  net::SimHarness sim(LobbyOptions(1, /*testModes=*/false));
  App& app = sim.app(0);
  ASSERT_TRUE(app.LoadSceneNow("Lobby"));
  EXPECT_EQ(app.log().Count(LogLevel::Error), 0u);
  Lobby& lobby = LobbyOf(app);
  ASSERT_NE(lobby.lobbyPanels.GetPanelByName("Connect"), nullptr);
  ASSERT_NE(lobby.lobbyPanels.GetPanelByName("MainMenu"), nullptr);
  ASSERT_NE(app.FindWithTag("MainCamera"), nullptr);
  ASSERT_TRUE(lobby.needUpdatePanel);
  EXPECT_FALSE(lobby.needUpdatePanel->activeSelf());

  engine::Slider& players = *lobby.serverSettings.server_max_player;
  // These limits also bound the room sizes used below, where 2 and 30 are created as the smallest
  // and the largest room.
  EXPECT_EQ(players.minValue(), 2);
  EXPECT_EQ(players.maxValue(), 30);
  EXPECT_TRUE(players.wholeNumbers());
  EXPECT_EQ(players.value(), 10);

  // The real modes, in database order, and the maps of the one that is selected.
  engine::Dropdown& mods = *lobby.serverSettings.serverMods;
  EXPECT_EQ(OptionTexts(mods), (std::vector<std::string>{"Infection", "Outbreak", "Survival"}));
  // The start-up mode is drawn at random, so the expected maps are looked up from whichever mode
  // is selected instead of being written down.
  const GameModeData* mode = lobby.gameModeDatabase->GetMode(mods.selectedText());
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(OptionTexts(*lobby.serverSettings.serverMaps), mode->maps);
}

// --- nickname -----------------------------------------------------------------------

TEST(LobbyNickname, AFreshDeviceDrawsNoob0To3AndStoresIt) {
  // Each App draws one of four names. With 24 independent draws the chance that some name never
  // appears is about 4 * 0.75^24, or 0.4 percent.
  constexpr int kApps = 24;
  net::SimHarness sim(LobbyOptions(kApps));
  std::set<std::string> drawn;
  for (int i = 0; i < kApps; ++i) {
    App& app = sim.app(i);
    // Proves that the profile is empty before the load; a stored name would be kept and nothing
    // would be drawn.
    ASSERT_FALSE(app.settings().HasKey("PlayerName"));
    ASSERT_TRUE(app.LoadSceneNow("Lobby"));
    std::string nick = LobbyOf(app).nicknameSettings.nick_name->text();
    EXPECT_TRUE(std::regex_match(nick, std::regex("Noob[0-3]"))) << nick;
    // The field, the stored setting and the room client must agree from the start, before any
    // connection exists.
    EXPECT_EQ(app.settings().GetString("PlayerName"), nick);
    EXPECT_EQ(sim.client(i).NickName(), nick);
    drawn.insert(nick);
  }
  // Every App has a seed of its own; a draw that ignored the range would miss some.
  EXPECT_EQ(drawn, (std::set<std::string>{"Noob0", "Noob1", "Noob2", "Noob3"}));
}

// Three runs share one profile folder. Each block destroys its harness before the next one starts,
// so the name can only come back from what was stored.
TEST(LobbyNickname, AnEditedNameIsStoredAndLaterStartsKeepIt) {
  TempDir profiles("lobby-profiles");
  std::string first;
  {
    net::SimOptions o = LobbyOptions(1);
    o.profileRoot = profiles.path();
    net::SimHarness sim(o);
    ASSERT_TRUE(EnterLobby(sim, 0));
    first = LobbyOf(sim.app(0)).nicknameSettings.nick_name->text();
  }
  {
    net::SimOptions o = LobbyOptions(1);
    o.profileRoot = profiles.path();
    net::SimHarness sim(o);
    ASSERT_TRUE(EnterLobby(sim, 0));
    Lobby& lobby = LobbyOf(sim.app(0));
    EXPECT_EQ(lobby.nicknameSettings.nick_name->text(), first);
    // The user's edit goes through the field's end-of-edit event.
    ASSERT_TRUE(lobby.nicknameSettings.nick_name->Submit("  Зомби 42  "));
    EXPECT_EQ(sim.app(0).settings().GetString("PlayerName"), "  Зомби 42  ");
    EXPECT_EQ(sim.client(0).NickName(), "  Зомби 42  ");
  }
  {
    net::SimOptions o = LobbyOptions(1);
    o.profileRoot = profiles.path();
    net::SimHarness sim(o);
    // The last run only loads the scene and does not wait for the lobby: the stored name has to be
    // in place before the connection is made. Its spaces at both ends are kept.
    ASSERT_TRUE(sim.app(0).LoadSceneNow("Lobby"));
    EXPECT_EQ(LobbyOf(sim.app(0)).nicknameSettings.nick_name->text(), "  Зомби 42  ");
    EXPECT_EQ(sim.client(0).NickName(), "  Зомби 42  ");
  }
}

TEST(LobbyNickname, ABlankNameIsRefusedWithAMessageAndALongOneIsCut) {
  net::SimHarness sim(LobbyOptions(1));
  ASSERT_TRUE(EnterLobby(sim, 0));
  Lobby& lobby = LobbyOf(sim.app(0));
  engine::InputField& field = *lobby.nicknameSettings.nick_name;
  // Gives a known good name to fall back to, so that each refusal below can be seen to restore it
  // in the field, the client and the settings.
  ASSERT_TRUE(field.Submit("Keeper"));
  // Spaces alone count as blank, even though the previous test shows that spaces around other
  // letters are stored untouched.
  for (const char* blank : {"", "   "}) {
    SCOPED_TRACE(std::string("'") + blank + "'");
    ASSERT_TRUE(field.Submit(blank));
    EXPECT_EQ(lobby.lobbyMessage->text, "A nickname needs at least one letter");
    EXPECT_EQ(field.text(), "Keeper");
    EXPECT_EQ(sim.client(0).NickName(), "Keeper");
    EXPECT_EQ(sim.app(0).settings().GetString("PlayerName"), "Keeper");
  }
  // Set past the field's own limit, as a script or an old stored name may.
  {
    AppScope scope(sim.app(0));
    lobby.SetNickname("AVeryLongNicknameIndeed");
  }
  // Cut to 16 characters from 23, and the field shows the shortened name as well.
  EXPECT_EQ(sim.client(0).NickName(), "AVeryLongNicknam");
  EXPECT_EQ(field.text(), "AVeryLongNicknam");
  // An accepted name also clears the message left by the refusals.
  EXPECT_EQ(lobby.lobbyMessage->text, "");
}

// --- modes and maps -----------------------------------------------------------------

TEST(LobbyModes, ChangingTheModeReplacesTheMapListWithThatModesMaps) {
  net::SimHarness sim(LobbyOptions(1));
  ASSERT_TRUE(EnterLobby(sim, 0));
  Lobby& lobby = LobbyOf(sim.app(0));
  ASSERT_TRUE(Click(sim.app(0), "Canvas/MainMenuPanel/OpenCreateServer"));
  engine::Dropdown& mods = *lobby.serverSettings.serverMods;
  engine::Dropdown& maps = *lobby.serverSettings.serverMaps;
  ASSERT_EQ(OptionTexts(mods), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));

  // Beta comes twice, so its single map replaces the longer list of another mode more than once. A
  // selector that appended maps or kept an old index would fail here.
  struct Case {
    std::string mode;
    std::vector<std::string> maps;
  } cases[] = {{"Beta", {"LobbyYard"}},
               {"Alpha", kAlphaMaps},
               {"Gamma", {"LobbyDock", "LobbyArena"}},
               {"Beta", {"LobbyYard"}}};
  for (const Case& c : cases) {
    if (mods.selectedText() == c.mode) {
      // The starting mode is random. If it is already the wanted one, the selection first moves to
      // the next of the three, because choosing the same entry again would be no change and would
      // not rebuild the maps.
      ASSERT_TRUE(mods.Choose((mods.value() + 1) % 3));
    }
    ASSERT_TRUE(mods.Choose(IndexOf(mods, c.mode)));
    EXPECT_EQ(OptionTexts(maps), c.maps) << c.mode;
    // An index left over from a longer list would point past the end: index 2 from Alpha's three
    // maps is out of range for Beta's one.
    EXPECT_LT(maps.value(), static_cast<int>(c.maps.size())) << c.mode;
    EXPECT_EQ(maps.captionText->text, maps.selectedText()) << c.mode;
  }
}

TEST(LobbyModes, EachStartPreselectsARandomModeAndMap) {
  // A given mode is absent from 16 independent draws with a chance of (2/3)^16, about 0.15
  // percent; the same holds for each of Alpha's three maps.
  constexpr int kApps = 16;
  net::SimHarness sim(LobbyOptions(kApps));
  std::set<std::string> modes, alphaMaps;
  for (int i = 0; i < kApps; ++i) {
    ASSERT_TRUE(sim.app(i).LoadSceneNow("Lobby"));
    Lobby& lobby = LobbyOf(sim.app(i));
    engine::Dropdown& mods = *lobby.serverSettings.serverMods;
    modes.insert(mods.selectedText());
    // Reselecting the mode draws the map again.
    mods.SetValue(IndexOf(mods, "Beta"));
    // The detour over Beta ensures that this is a real change of mode, whichever one was drawn at
    // start.
    mods.SetValue(IndexOf(mods, "Alpha"));
    alphaMaps.insert(lobby.serverSettings.serverMaps->selectedText());
  }
  EXPECT_EQ(modes.size(), 3u);
  EXPECT_EQ(alphaMaps, (std::set<std::string>(kAlphaMaps.begin(), kAlphaMaps.end())));
}

// --- creating a room ----------------------------------------------------------------

TEST(LobbyCreate, TheRoomTakesNameSizeModeAndMapFromTheWidgets) {
  // Each row runs in a new simulation. The expected name is a pattern matched against the whole
  // room name: an empty field gives "Room " and a number from 1 to 9999 without leading zeros.
  struct Case {
    const char* label;
    std::string typedName;
    float sliderValue;
    bool wholeNumbers;
    std::string expectedName;  // a pattern
    int expectedMaxPlayers;
  } cases[] = {
      {"typed name", "Zombies only", 10, true, "Zombies only", 10},
      {"empty name", "", 10, true, "Room [1-9][0-9]{0,3}", 10},
      {"fraction truncated", "Fraction", 10.7f, false, "Fraction", 10},
      {"largest", "Big", 30, true, "Big", 30},
      {"smallest", "Duel", 2, true, "Duel", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    net::SimHarness sim(LobbyOptions(1));
    ASSERT_TRUE(EnterLobby(sim, 0));
    Lobby& lobby = LobbyOf(sim.app(0));
    engine::Slider& slider = *lobby.serverSettings.server_max_player;
    // Has to come before SetValue: with whole numbers still on, the slider could not hold 10.7,
    // and the truncation to 10 would go untested.
    slider.SetWholeNumbers(c.wholeNumbers);
    slider.SetValue(c.sliderValue);
    // LobbyArena is the second map of Gamma, so a room that took the first map of the list instead
    // of the selected one would be noticed.
    CreateRoomAsUser(sim, 0, c.typedName, "Gamma", "LobbyArena");
    // Creating switches no panel itself.
    EXPECT_EQ(ShownPanel(sim.app(0)), "CreateServer");
    ASSERT_TRUE(sim.RunUntil([&] { return sim.app(0).scene().name() == "LobbyArena"; }, 5));

    const net::Room* room = sim.client(0).CurrentRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(std::regex_match(room->name, std::regex(c.expectedName))) << room->name;
    EXPECT_EQ(room->maxPlayers, c.expectedMaxPlayers);
    EXPECT_EQ(*room->Get("Map")->get<std::string>(), "LobbyArena");
    EXPECT_EQ(*room->Get("GameMode")->get<std::string>(), "Gamma");
    // These are the two properties the room list shows to players outside the room. The rows read
    // their map and mode from them, so a key dropped here would leave those labels empty.
    EXPECT_EQ(room->lobbyKeys, (std::vector<std::string>{"Map", "GameMode"}));
    EXPECT_TRUE(room->isOpen);
    EXPECT_TRUE(room->isVisible);
  }
}

TEST(LobbyCreate, AnUnnamedRoomDrawsItsNumberAnew) {
  constexpr int kApps = 6;
  net::SimHarness sim(LobbyOptions(kApps));
  std::set<std::string> names;
  for (int i = 0; i < kApps; ++i) ASSERT_TRUE(EnterLobby(sim, i));
  // All six requests go out with no step between them. A name that is already taken makes a
  // creation fail, so two equal numbers would keep one client out of a room and the wait below
  // would time out. With 9999 numbers that chance is about 0.15 percent.
  for (int i = 0; i < kApps; ++i) CreateRoomAsUser(sim, i, "", "Beta", "LobbyYard");
  ASSERT_TRUE(sim.RunUntil(
      [&] {
        for (int i = 0; i < kApps; ++i) {
          if (!sim.client(i).InRoom()) return false;
        }
        return true;
      },
      5));
  for (int i = 0; i < kApps; ++i) names.insert(sim.client(i).CurrentRoom()->name);
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kApps));
}

// --- the room list ------------------------------------------------------------------

TEST(LobbyRoomList, RowsShowEachRoomAndAnEmptyListRemovesThem) {
  // Clients 0 and 1 create the rooms, 2 and 3 join the first one, and 4 only watches the list.
  net::SimHarness sim(LobbyOptions(5));
  ASSERT_TRUE(EnterLobby(sim, 0));
  ASSERT_TRUE(EnterLobby(sim, 1));
  ASSERT_TRUE(EnterLobby(sim, 4));
  LobbyOf(sim.app(0)).serverSettings.server_max_player->SetValue(10);
  CreateRoomAsUser(sim, 0, "Night shift", "Alpha", "LobbyDock");
  LobbyOf(sim.app(1)).serverSettings.server_max_player->SetValue(4);
  CreateRoomAsUser(sim, 1, "Yard", "Beta", "LobbyYard");
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(0).InRoom() && sim.client(1).InRoom(); }, 5));
  // Two more players in the first room, joined without a lobby of their own.
  for (int i : {2, 3}) sim.client(i).ConnectUsingSettings(kGameVersion);
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(2).InLobby() && sim.client(3).InLobby(); }, 5));
  sim.client(2).JoinRoom("Night shift");
  sim.client(3).JoinRoom("Night shift");
  App& viewer = sim.app(4);
  // The list reaches the viewer over the network, so the test waits for the exact player counts
  // and not just for both names. Otherwise the rows could be built while a join is still under
  // way.
  auto listed = [&](const std::string& name, int players) {
    for (const net::RoomInfo& r : sim.client(4).RoomList()) {
      if (r.name == name && r.players == players) return true;
    }
    return false;
  };
  ASSERT_TRUE(sim.RunUntil([&] { return listed("Night shift", 3) && listed("Yard", 1); }, 5));

  // Refreshing twice leaves one row per room, not two.
  ASSERT_TRUE(Click(viewer, "Canvas/MainMenuPanel/Refresh"));
  ASSERT_TRUE(Click(viewer, "Canvas/MainMenuPanel/Refresh"));
  // Lets the frame end, so that rows removed by the second refresh have left the list root before
  // they are counted.
  sim.Step();
  // Built from the viewer's own room list because the test does not fix which room comes first.
  // This way the order of the rows is checked along with their texts.
  std::vector<std::vector<std::string>> expected;
  for (const net::RoomInfo& r : sim.client(4).RoomList()) {
    expected.push_back({r.name, r.name == "Yard" ? "LobbyYard" : "LobbyDock",
                        r.name == "Yard" ? "Beta" : "Alpha", r.name == "Yard" ? "1/4" : "3/10"});
  }
  std::vector<ServerListElement*> rows = Rows(viewer);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(LobbyOf(viewer).serverSettings.server_list_elements.size(), 2u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(Labels(*rows[i]), expected[i]);
    EXPECT_EQ(rows[i]->transform().localScale(), engine::Vector3(1.0f));
  }
  // The rows stand one under the other in list order, a row's height and the spacing
  // apart, and the list's content is as tall as they need.
  EXPECT_EQ(rows[0]->transform().localPosition().x, 0.0f);
  EXPECT_EQ(rows[1]->transform().localPosition().x, 0.0f);
  // 80 for a row's height plus 10 for the spacing. The content height below adds 20 of padding at
  // each end: 20 + 80 + 10 + 80 + 20 = 210.
  EXPECT_FLOAT_EQ(rows[0]->transform().localPosition().y - rows[1]->transform().localPosition().y,
                  90.0f);
  auto* content = LobbyOf(viewer)
                      .serverSettings.server_list_root->gameObject()
                      .GetComponent<engine::RectTransform>();
  EXPECT_FLOAT_EQ(content->size().y, 20 + 80 + 10 + 80 + 20);

  // A room goes away when its last player leaves, so all four have to go before the list can be
  // empty.
  for (int i : {0, 1, 2, 3}) sim.client(i).LeaveRoom();
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(4).RoomList().empty(); }, 5));
  ASSERT_TRUE(Click(viewer, "Canvas/MainMenuPanel/Refresh"));
  sim.Step();
  // A refresh with no rooms still has to clear the old rows, both from the scene and from the
  // lobby's own list.
  EXPECT_TRUE(Rows(viewer).empty());
  EXPECT_TRUE(LobbyOf(viewer).serverSettings.server_list_elements.empty());
}

TEST(LobbyRoomList, ARowShowsPlayersOfMaximumAndMissingPropertiesAsEmpty) {
  net::SimHarness sim(LobbyOptions(1));
  ASSERT_TRUE(sim.app(0).LoadSceneNow("Lobby"));
  // The row stands alone, outside any list: Setup needs nothing but the room data.
  engine::GameObject* go = sim.app(0).Instantiate("ServerListElement");
  ASSERT_NE(go, nullptr);
  auto* row = go->GetComponent<ServerListElement>();
  ASSERT_NE(row, nullptr);
  // The room fields are name, properties, players and maximum. In the last row Map holds an
  // integer, and a value of the wrong type is shown as empty just like an absent one.
  struct Case {
    net::RoomInfo room;
    std::vector<std::string> labels;
  } cases[] = {
      {{"A", {{"Map", engine::Value("LobbyArena")}, {"GameMode", engine::Value("Alpha")}}, 3, 10},
       {"A", "LobbyArena", "Alpha", "3/10"}},
      {{"Full", {{"Map", engine::Value("LobbyYard")}, {"GameMode", engine::Value("Beta")}}, 10, 10},
       {"Full", "LobbyYard", "Beta", "10/10"}},
      {{"Bare", {}, 0, 255}, {"Bare", "", "", "0/255"}},
      {{"Odd", {{"Map", engine::Value(std::int32_t{7})}}, 1, 2}, {"Odd", "", "", "1/2"}},
  };
  // One row object serves all the cases, so Setup has to overwrite every label: "Bare" follows
  // "Full" and would otherwise still show LobbyYard and Beta.
  for (const Case& c : cases) {
    row->Setup(c.room);
    EXPECT_EQ(Labels(*row), c.labels) << c.room.name;
    EXPECT_EQ(row->room_info, c.room);
  }
}

// --- joining ------------------------------------------------------------------------

TEST(LobbyJoin, AJoinerFromTheRoomListLoadsTheRoomsMapWhateverItsOwnSelectorShows) {
  struct Case {
    const char* label;
    // Off: only the lobby's own load can bring the joiner to the map, as the room
    // network's scene synchronisation would otherwise load it too.
    bool joinerSceneSync;
  } cases[] = {{"the lobby's own load", false}, {"with scene synchronisation", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    net::SimHarness sim(LobbyOptions(2));
    ASSERT_TRUE(EnterLobby(sim, 0));
    ASSERT_TRUE(EnterLobby(sim, 1));
    CreateRoomAsUser(sim, 0, "Arena night", "Alpha", "LobbyArena");
    ASSERT_TRUE(sim.RunUntil([&] { return sim.app(0).scene().name() == "LobbyArena"; }, 5));

    App& joiner = sim.app(1);
    Lobby& lobby = LobbyOf(joiner);
    engine::Dropdown& mods = *lobby.serverSettings.serverMods;
    ASSERT_TRUE(Click(joiner, "Canvas/MainMenuPanel/OpenCreateServer"));
    ASSERT_TRUE(mods.Choose(IndexOf(mods, "Beta")));
    // The joiner's own selector now shows a different map from the room's LobbyArena. A join that
    // used the selector would load the wrong scene.
    ASSERT_EQ(lobby.serverSettings.serverMaps->selectedText(), "LobbyYard");
    // Back to the main menu, because Refresh and the room list can only be clicked while that
    // panel is active.
    ASSERT_TRUE(Click(joiner, "Canvas/CreateServerPanel/Back"));
    ASSERT_TRUE(sim.RunUntil([&] { return sim.client(1).RoomList().size() == 1; }, 5));
    ASSERT_TRUE(Click(joiner, "Canvas/MainMenuPanel/Refresh"));
    sim.Step();
    ASSERT_EQ(Rows(joiner).size(), 1u);
    // Set this late because joining the lobby switches it on; an earlier value would be
    // overwritten.
    sim.client(1).automaticallySyncScene = c.joinerSceneSync;
    ASSERT_TRUE(Click(joiner, "Canvas/MainMenuPanel/ServerList/Content/ServerListElement/Join"));
    // Both follow from the click itself, with no step in between: the waiting panel is up and the
    // request is on its way.
    EXPECT_EQ(ShownPanel(joiner), "Connect");
    EXPECT_EQ(sim.client(1).state(), net::ClientState::Joining);

    ASSERT_TRUE(sim.RunUntil([&] { return joiner.scene().name() == "LobbyArena"; }, 5));
    // The creator has to stay on its map; a joiner's arrival must not move it.
    EXPECT_EQ(sim.app(0).scene().name(), "LobbyArena");
    ASSERT_NE(sim.client(1).CurrentRoom(), nullptr);
    EXPECT_EQ(sim.client(1).CurrentRoom()->name, "Arena night");
    EXPECT_EQ(sim.client(1).CurrentRoom()->playerCount(), 2u);
    // The room knows each player by the nickname the lobby gave it.
    std::vector<std::string> others;
    for (net::Player* p : sim.client(0).PlayerListOthers()) others.push_back(p->nickName);
    // Seen from the creator's side and compared with the joiner's stored name, so the name has
    // travelled from the settings through the client into the room.
    EXPECT_EQ(others, std::vector<std::string>{sim.app(1).settings().GetString("PlayerName")});
    // What follows needs synchronisation, so the case without it ends here.
    if (!c.joinerSceneSync) continue;

    // A later map change of the master reaches the joiner.
    sim.client(0).LoadLevel("LobbyDock");
    EXPECT_TRUE(sim.RunUntil(
        [&] {
          return sim.app(0).scene().name() == "LobbyDock" && joiner.scene().name() == "LobbyDock";
        },
        5));
  }
}

TEST(LobbyJoin, AFullRoomsRowDoesNothing) {
  // Client 0 owns the room, client 1 fills it without opening a lobby scene, and client 2 looks at
  // the row.
  net::SimHarness sim(LobbyOptions(3));
  ASSERT_TRUE(EnterLobby(sim, 0));
  ASSERT_TRUE(EnterLobby(sim, 2));
  LobbyOf(sim.app(0)).serverSettings.server_max_player->SetValue(2);
  CreateRoomAsUser(sim, 0, "Pair", "Beta", "LobbyYard");
  sim.client(1).ConnectUsingSettings(kGameVersion);
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(1).InLobby() && sim.client(0).InRoom(); }, 5));
  sim.client(1).JoinRoom("Pair");
  App& viewer = sim.app(2);
  ASSERT_TRUE(sim.RunUntil(
      [&] {
        // The row has to be built from a list that already says 2 of 2. A row made earlier would
        // still show a free place, and clicking it would send a join.
        return sim.client(2).RoomList().size() == 1 && sim.client(2).RoomList()[0].players == 2;
      },
      5));
  ASSERT_TRUE(Click(viewer, "Canvas/MainMenuPanel/Refresh"));
  sim.Step();
  ASSERT_EQ(Rows(viewer).size(), 1u);
  EXPECT_EQ(Rows(viewer)[0]->server_players->text, "2/2");

  // The button itself accepts the click, so it is the row's handler that has to see that the room
  // is full.
  ASSERT_TRUE(Click(viewer, "Canvas/MainMenuPanel/ServerList/Content/ServerListElement/Join"));
  // Checked before any step: a request that was sent would show as Joining here. The half second
  // afterwards would reveal a late change of panel, scene or room.
  EXPECT_EQ(sim.client(2).state(), net::ClientState::InLobby) << "a join was asked for";
  sim.RunFor(0.5);
  EXPECT_EQ(ShownPanel(viewer), "MainMenu");
  EXPECT_TRUE(sim.client(2).InLobby());
  EXPECT_EQ(viewer.scene().name(), "Lobby");
  EXPECT_EQ(sim.client(2).CurrentRoom(), nullptr);
}

TEST(LobbyJoin, AFailedJoinShowsTheRememberedPanelAndStaysInTheLobby) {
  net::SimHarness sim(LobbyOptions(2));
  ASSERT_TRUE(EnterLobby(sim, 0));
  ASSERT_TRUE(EnterLobby(sim, 1));
  CreateRoomAsUser(sim, 0, "Short lived", "Beta", "LobbyYard");
  App& viewer = sim.app(1);
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(1).RoomList().size() == 1; }, 5));
  ASSERT_TRUE(Click(viewer, "Canvas/MainMenuPanel/Refresh"));
  sim.Step();
  ASSERT_EQ(Rows(viewer).size(), 1u);

  // The room closes while its row is still shown.
  sim.client(0).LeaveRoom();
  // The client's list is empty, but no refresh was clicked, so the old row is still there to
  // press.
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(1).RoomList().empty(); }, 5));
  ASSERT_TRUE(Click(viewer, "Canvas/MainMenuPanel/ServerList/Content/ServerListElement/Join"));
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(1).InLobby(); }, 5));
  sim.Step();
  // The row's join remembered "Connect" itself, which has no controls: the room list
  // comes back instead, with the reason.
  EXPECT_EQ(ShownPanel(viewer), "MainMenu");
  // The lobby puts its own words in front of the reason the server gave.
  EXPECT_EQ(LobbyOf(viewer).lobbyMessage->text, "Could not join the room: Game does not exist");
  EXPECT_EQ(viewer.scene().name(), "Lobby");
  EXPECT_GE(viewer.log().Count(LogLevel::Warning, "join failed"), 1u);

  // A failure after the player opened another panel brings that panel back.
  {
    AppScope scope(viewer);
    // Switching through the lobby makes CreateServer the remembered panel, the one a failed join
    // should return to.
    LobbyOf(viewer).ActivePanel("CreateServer");
  }
  // Hides the panel object directly, which leaves the remembered name as it is. The index relies
  // on CreateServer being the third panel of the scene; if another one were hidden, the wait below
  // would be met before the join had failed.
  LobbyOf(viewer).lobbyPanels.panels[2].panel->SetActive(false);
  // Asks the client directly instead of clicking a row, since a row would switch to Connect first
  // and change what is remembered.
  sim.client(1).JoinRoom("Nowhere");
  ASSERT_TRUE(sim.RunUntil([&] { return ShownPanel(viewer) == "CreateServer"; }, 5));
  EXPECT_TRUE(sim.client(1).InLobby());
}

// Walks one player through two failures in a row, a full room and a taken name, and checks after
// each that the panel still works and names the reason. A successful creation at the end shows
// that nothing is left blocked.
TEST(LobbyJoin, AFailedJoinOrCreateLeavesAUsablePanelAndSaysWhy) {
  net::SimHarness sim(LobbyOptions(3));
  ASSERT_TRUE(EnterLobby(sim, 0));
  ASSERT_TRUE(EnterLobby(sim, 2));
  LobbyOf(sim.app(0)).serverSettings.server_max_player->SetValue(2);
  CreateRoomAsUser(sim, 0, "Pair", "Beta", "LobbyYard");
  App& viewer = sim.app(2);
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(2).RoomList().size() == 1; }, 5));
  ASSERT_TRUE(Click(viewer, "Canvas/MainMenuPanel/Refresh"));
  sim.Step();
  ASSERT_EQ(Rows(viewer).size(), 1u);
  // The stale text matters: the row still believes in a free place, so its click sends a join,
  // unlike in the test for a full row.
  EXPECT_EQ(Rows(viewer)[0]->server_players->text, "1/2");
  // The room fills up while the viewer's row still shows a free place.
  sim.client(1).ConnectUsingSettings(kGameVersion);
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(1).InLobby(); }, 5));
  sim.client(1).JoinRoom("Pair");
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(1).InRoom(); }, 5));

  ASSERT_TRUE(Click(viewer, "Canvas/MainMenuPanel/ServerList/Content/ServerListElement/Join"));
  EXPECT_EQ(ShownPanel(viewer), "Connect");
  // Connect has no controls, so staying on it would leave the player stuck. The wait ends once the
  // main menu is back.
  ASSERT_TRUE(sim.RunUntil([&] { return ShownPanel(viewer) == "MainMenu"; }, 5));
  Lobby& lobby = LobbyOf(viewer);
  EXPECT_EQ(lobby.lobbyMessage->text, "Could not join the room: Game full");
  // A text that is set on a hidden widget would pass the comparison above, so visibility is
  // checked on its own.
  EXPECT_TRUE(engine::IsWidgetVisible(*lobby.lobbyMessage));
  // The panel's controls work: the list refreshes and the create panel opens.
  ASSERT_TRUE(Click(viewer, "Canvas/MainMenuPanel/Refresh"));
  ASSERT_TRUE(Click(viewer, "Canvas/MainMenuPanel/OpenCreateServer"));
  EXPECT_EQ(ShownPanel(viewer), "CreateServer");
  EXPECT_EQ(lobby.lobbyMessage->text, "") << "a message goes with the panel it was given on";

  // A room of a name that is taken: the create panel stays, with the reason.
  ASSERT_TRUE(lobby.serverSettings.server_name->Submit("Pair"));
  ASSERT_TRUE(Click(viewer, "Canvas/CreateServerPanel/Create"));
  // The message was empty just before, so any text at all means that the answer has arrived. Its
  // wording is compared afterwards, which gives a clearer failure than a timeout.
  ASSERT_TRUE(sim.RunUntil([&] { return !lobby.lobbyMessage->text.empty(); }, 5));
  EXPECT_EQ(lobby.lobbyMessage->text,
            "Could not create the room: A game with this name already exists");
  EXPECT_EQ(ShownPanel(viewer), "CreateServer");
  EXPECT_TRUE(sim.client(2).InLobby());
  // Only the name is changed; the mode and map stay as the selectors have them, and the same panel
  // can be used again at once.
  ASSERT_TRUE(lobby.serverSettings.server_name->Submit("Trio"));
  ASSERT_TRUE(Click(viewer, "Canvas/CreateServerPanel/Create"));
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(2).InRoom(); }, 5));
  EXPECT_EQ(sim.client(2).CurrentRoom()->name, "Trio");
}

// Two rooms and two viewers: the layout is read from the text dump of the first viewer, then each
// viewer joins a different room through the button inside its row.
TEST(LobbyJoin, EveryListedRoomHasARowOfItsOwnToReadAndClick) {
  net::SimHarness sim(LobbyOptions(4));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(EnterLobby(sim, i));
  CreateRoomAsUser(sim, 0, "North", "Alpha", "LobbyArena");
  CreateRoomAsUser(sim, 1, "South", "Beta", "LobbyYard");
  for (int viewer : {2, 3}) {
    ASSERT_TRUE(sim.RunUntil([&] { return sim.client(viewer).RoomList().size() == 2; }, 5));
    ASSERT_TRUE(Click(sim.app(viewer), "Canvas/MainMenuPanel/Refresh"));
  }
  sim.Step();

  // Each row's labels have a place of their own, the rows in list order from the top.
  std::string dump = engine::DumpVisibleUi(sim.app(2));
  // Captures the room name, then x, then y, so group 3 below is the height. Names are matched as
  // word characters only, which is why the rooms here have one-word names.
  std::regex nameLine(
      R"re(Content/ServerListElement/ServerName: text "(\w+)" at=(-?[\d.]+),(-?[\d.]+))re");
  std::vector<std::string> names;
  std::vector<float> heights;
  for (auto it = std::sregex_iterator(dump.begin(), dump.end(), nameLine);
       it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
    heights.push_back(std::stof((*it)[3]));
  }
  std::vector<std::string> listed;
  for (const net::RoomInfo& r : sim.client(2).RoomList()) listed.push_back(r.name);
  EXPECT_EQ(names, listed) << dump;
  ASSERT_EQ(heights.size(), 2u) << dump;
  // A larger y is higher on the screen, so the first listed room has to stand above the second.
  EXPECT_GT(heights[0], heights[1]) << dump;

  // Each viewer joins one of the two rooms by its own row.
  for (int viewer : {2, 3}) {
    // Viewer 2 takes the first listed room and viewer 3 the second. The names come from the list,
    // as their order is not fixed by the test.
    const std::string& wanted = listed[static_cast<std::size_t>(viewer - 2)];
    bool clicked = false;
    for (ServerListElement* row : Rows(sim.app(viewer))) {
      if (row->server_name->text != wanted) continue;
      // Searched inside the row because all rows share the object name ServerListElement; a path
      // from the scene root could not tell them apart.
      engine::Transform* join = row->transform().Find("Join");
      ASSERT_NE(join, nullptr);
      auto* button = join->gameObject().GetComponent<engine::Button>();
      ASSERT_TRUE(engine::IsWidgetVisible(*button));
      clicked = button->Click();
    }
    // Without this flag a row that was never found would pass silently here and surface only as a
    // timeout below.
    ASSERT_TRUE(clicked) << wanted;
  }
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(2).InRoom() && sim.client(3).InRoom(); }, 5));
  EXPECT_EQ(sim.client(2).CurrentRoom()->name, listed[0]);
  EXPECT_EQ(sim.client(3).CurrentRoom()->name, listed[1]);
}

TEST(LobbyJoin, AJoinerWhoseNameIsTakenInTheRoomPlaysUnderANumberedOne) {
  net::SimHarness sim(LobbyOptions(3));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(EnterLobby(sim, i));
    // All three store the same name before any room exists, so the clash comes up only when they
    // meet in one room.
    ASSERT_TRUE(LobbyOf(sim.app(i)).nicknameSettings.nick_name->Submit("Noob2"));
  }
  CreateRoomAsUser(sim, 0, "Twins", "Beta", "LobbyYard");
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(0).InRoom(); }, 5));
  // One joins after the other, waiting each time. That fixes who becomes number 2 and who number
  // 3; joins sent together could arrive in either order.
  for (int i : {1, 2}) {
    sim.client(i).JoinRoom("Twins");
    ASSERT_TRUE(sim.RunUntil([&] { return sim.client(i).InRoom(); }, 5));
  }
  sim.RunFor(0.5);
  for (int viewer = 0; viewer < 3; ++viewer) {
    std::vector<std::string> names;
    for (net::Player* p : sim.client(viewer).PlayerList()) names.push_back(p->nickName);
    // Every client must show the same three names in the same order, including the renamed players
    // themselves.
    EXPECT_EQ(names, (std::vector<std::string>{"Noob2", "Noob2 (2)", "Noob2 (3)"})) << viewer;
  }
  // The device keeps the name its player chose.
  EXPECT_EQ(sim.app(2).settings().GetString("PlayerName"), "Noob2");
}

// --- connection ---------------------------------------------------------------------

TEST(LobbyConnection, ALostConnectionIsMadeAgainAtOnce) {
  net::SimHarness sim(LobbyOptions(1));
  ASSERT_TRUE(EnterLobby(sim, 0));
  // Repeated because a reconnection that worked once could still leave a counter or a subscription
  // behind that spoils the next one.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    sim.client(0).Disconnect();
    sim.Step();
    EXPECT_EQ(ShownPanel(sim.app(0)), "Connect");
    // One step after the loss the client is already connecting again, with no wait, and it uses
    // the same game version as before.
    EXPECT_NE(sim.client(0).state(), net::ClientState::Disconnected);
    EXPECT_EQ(sim.client(0).gameVersion(), kGameVersion);
    ASSERT_TRUE(sim.RunUntil([&] { return ShownPanel(sim.app(0)) == "MainMenu"; }, 5));
    EXPECT_TRUE(sim.client(0).InLobby());
  }
}

// A lobby whose server cannot be reached keeps its App running frames: it tries again
// after waits that double, says so on the "Connect" panel, and logs a bounded number
// of lines.
TEST(LobbyConnection, AServerOutOfReachIsTriedAgainLaterAndLaterWhileFramesGoOn) {
  struct Case {
    const char* label;
    bool resolves;  // false: the host name does not resolve; true: nobody listens there
    const char* reason;
  } cases[] = {
      {"a host that does not resolve", false, "cannot resolve host 'nowhere.invalid'"},
      {"a server that is down", true, "connection to the server lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Built without the harness so that the test owns the connect function and the clock: it
    // counts the attempts and lets 30 seconds pass without real waiting.
    net::VirtualTimeSource clock;
    net::LoopbackNetwork network(clock);
    net::ClientSettings settings;
    settings.time = &clock;
    int attempts = 0;
    // The two ways to fail: a null transport with the reason in `error`, or a transport to an
    // address where nobody listens, which fails only after it has been handed over.
    settings.connect = [&](std::string& error) -> std::unique_ptr<net::Transport> {
      ++attempts;
      if (c.resolves) return network.Connect("nobody-listens-here");
      error = "cannot resolve host 'nowhere.invalid'";
      return nullptr;
    };
    engine::AppConfig config;
    config.assetsDir = LobbyAssets();
    config.registry = GameRegistry();
    config.echoLog = false;
    App app(config);
    net::InstallRoomClient(app, settings);
    InstallTestModes(app);
    ASSERT_TRUE(app.LoadSceneNow("Lobby"));
    const float dt = 0.02f;
    for (int frame = 0; frame < 1500; ++frame) {
      // The network clock and the App advance by the same amount in each frame. If one stood
      // still, waits and timeouts measured on it would never end. 1500 frames of 0.02 s make 30 s.
      clock.AdvanceSeconds(dt);
      app.Tick(dt);
    }
    EXPECT_NEAR(app.clock().time(), 30.0f, 0.1f);
    // At once, then 0.5, 1, 2, 4, 8 and 10 s apart.
    EXPECT_GE(attempts, 6);
    // The waits of 0.5, 1, 2, 4, 8 and 10 s add up to 25.5 s, and another 10 s would not fit into
    // the 30. The range leaves room for the time a failure needs to be noticed.
    EXPECT_LE(attempts, 9);
    // Errors and warnings together may come to two lines per attempt, so the log grows with the
    // attempts and not with the 1500 frames.
    EXPECT_LE(app.log().Count(LogLevel::Error) + app.log().Count(LogLevel::Warning),
              static_cast<std::size_t>(2 * attempts));
    EXPECT_EQ(ShownPanel(app), "Connect");
    std::string status = LobbyOf(app).connectionStatus->text;
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // number of seconds behind it changes from frame to frame and is left open.
    EXPECT_EQ(
        status.rfind(
            std::string("No connection to the server (") + c.reason + "). Trying again in ", 0),
        0u)
        << status;
  }
}

TEST(LobbyConnection, OnceTheLobbyIsJoinedTheNextLossIsAnsweredAtOnceAgain) {
  // No simulated clients: the harness only supplies the server and its network, and the App below
  // is stepped by hand so that its connection attempts can be counted.
  net::SimHarness sim(LobbyOptions(0));
  net::VirtualTimeSource clock;  // the phone's own, stepped with the run's frames
  net::ClientSettings settings;
  settings.time = &clock;
  int attempts = 0;
  net::LoopbackNetwork* network = sim.loopback();
  settings.connect = [&](std::string& error) -> std::unique_ptr<net::Transport> {
    // The server comes within reach at the fourth attempt.
    if (++attempts < 4) {
      error = "server not up yet";
      return nullptr;
    }
    return network->Connect(net::kSimServerAddress);
  };
  engine::AppConfig config;
  config.assetsDir = LobbyAssets();
  config.registry = GameRegistry();
  config.echoLog = false;
  App app(config);
  net::RoomClient& client = net::InstallRoomClient(app, settings);
  InstallTestModes(app);
  ASSERT_TRUE(app.LoadSceneNow("Lobby"));
  // Server first, then the clock, then the App, each by one frame, so that both sides keep the
  // same pace.
  auto frame = [&] {
    sim.Step();
    clock.AdvanceSeconds(0.02);
    app.Tick(0.02f);
  };
  // At once, 0.5 s and 1 s later: the fourth attempt, 1.5 s in, gets through.
  for (int i = 0; i < 150 && ShownPanel(app) != "MainMenu"; ++i) frame();
  ASSERT_EQ(ShownPanel(app), "MainMenu");
  // Three refusals and one success, with no further attempt made while the connection was being
  // set up.
  EXPECT_EQ(attempts, 4);
  EXPECT_NEAR(app.clock().time(), 1.5f, 0.2f);

  client.Disconnect();
  frame();
  // The earlier failures had already lengthened the wait. Reaching the lobby must reset it, so the
  // fifth attempt comes within the very next frame.
  EXPECT_EQ(attempts, 5) << "no wait after a connection that worked";
  EXPECT_EQ(LobbyOf(app).connectionStatus->text, "Connecting...");
  for (int i = 0; i < 50 && ShownPanel(app) != "MainMenu"; ++i) frame();
  EXPECT_EQ(ShownPanel(app), "MainMenu");
}

TEST(LobbyConnection, ALobbyLoadedWhileAlreadyConnectedShowsItsMenu) {
  net::SimHarness sim(LobbyOptions(1));
  // The client is in the lobby before the scene exists, so no joined event will follow. The lobby
  // has to look at the state it finds on loading, or it would stay on Connect for good.
  ASSERT_TRUE(sim.ConnectAll(kGameVersion));
  ASSERT_TRUE(sim.app(0).LoadSceneNow("Lobby"));
  sim.Step();
  EXPECT_EQ(ShownPanel(sim.app(0)), "MainMenu");
  EXPECT_TRUE(sim.client(0).automaticallySyncScene);
}

// --- panels -------------------------------------------------------------------------

TEST(LobbyPanelSwitch, OnePanelShowsAtATimeAndThePreviousOneIsRemembered) {
  net::SimHarness sim(LobbyOptions(1));
  App& app = sim.app(0);
  ASSERT_TRUE(app.LoadSceneNow("Lobby"));
  AppScope scope(app);
  LobbyPanels& panels = LobbyOf(app).lobbyPanels;

  // A second instance with the same panels but no switch made yet, so nothing is remembered. With
  // no panels at all there is nothing to fall back to and the result is null.
  LobbyPanels fresh;
  fresh.panels = panels.panels;
  ASSERT_NE(fresh.GetPreviousPanel(), nullptr);
  EXPECT_EQ(fresh.GetPreviousPanel()->name, "Connect") << "the first panel is the fallback";
  EXPECT_EQ(LobbyPanels().GetPreviousPanel(), nullptr);

  EXPECT_EQ(panels.GetPanelByName("mainmenu"), nullptr) << "names are case-sensitive";
  ASSERT_NE(panels.GetPanelByName("MainMenu"), nullptr);

  for (const char* name : {"MainMenu", "CreateServer", "Connect", "CreateServer"}) {
    panels.ActivePanel(name);
    EXPECT_EQ(ShownPanel(app), name);
    // Despite its name, GetPreviousPanel gives the panel most recently switched to, not the one
    // before it. That is what lets a failed join return to the panel the player was on.
    EXPECT_EQ(panels.GetPreviousPanel()->name, name);
  }
  // Several panels shown by hand are all hidden by the next switch.
  for (Panel& p : panels.panels) p.panel->SetActive(true);
  // Shows the remembered CreateServer and hides all the others, including panels that were not
  // shown through ActivePanel.
  LobbyOf(app).ActivePriviousPanel();
  EXPECT_EQ(ShownPanel(app), "CreateServer");

  // Counted beforehand so that the check looks only at the error from the unknown name.
  std::size_t errors = app.log().Count(LogLevel::Error);
  panels.ActivePanel("Settings");
  EXPECT_EQ(app.log().Count(LogLevel::Error), errors + 1);
  EXPECT_EQ(ShownPanel(app), "CreateServer") << "an unknown name changes nothing";
  EXPECT_EQ(panels.GetPreviousPanel()->name, "CreateServer");
}

// --- web links ----------------------------------------------------------------------

TEST(LobbyLinks, TheButtonsOpenTheConfiguredAddresses) {
  net::SimHarness sim(LobbyOptions(1));
  App& app = sim.app(0);
  ASSERT_TRUE(EnterLobby(sim, 0));
  Lobby& lobby = LobbyOf(app);
  // Checked first, so that an unusable address in the scene fails here and not as an absent log
  // line further down.
  ASSERT_TRUE(IsOpenableUrl(lobby.privacyPolicyUrl));
  ASSERT_TRUE(IsOpenableUrl(lobby.googlePlayAppPageUrl));
  ASSERT_TRUE(Click(app, "Canvas/MainMenuPanel/PrivacyPolicy"));
  // The log line stands in for the browser: it carries the full address, so two buttons wired to
  // each other's address would be caught.
  EXPECT_TRUE(app.log().Contains(LogLevel::Log,
                                 "Opening in the system browser: " + lobby.privacyPolicyUrl));
  ASSERT_TRUE(Click(app, "Canvas/MainMenuPanel/RateGame"));
  EXPECT_TRUE(app.log().Contains(LogLevel::Log,
                                 "Opening in the system browser: " + lobby.googlePlayAppPageUrl));

  // Replaces the configured address with one of another scheme. The button still works, but the
  // count of opened pages stays the same and one error is logged instead.
  lobby.googlePlayAppPageUrl = "intent://details?id=x#Intent;end";
  std::size_t opened = app.log().Count(LogLevel::Log, "Opening in the system browser");
  ASSERT_TRUE(Click(app, "Canvas/MainMenuPanel/RateGame"));
  EXPECT_EQ(app.log().Count(LogLevel::Log, "Opening in the system browser"), opened);
  EXPECT_EQ(app.log().Count(LogLevel::Error, "is not an https address"), 1u);
}

TEST(LobbyLinks, OnlyHttpsAddressesAreOpened) {
  // The scheme is compared in lower case only, something has to follow it, and spaces and control
  // characters are refused anywhere. The last entry passes its length, 20 characters plus the zero
  // byte and the x, because a plain literal would end at the zero byte and lose both.
  struct Case {
    std::string url;
    bool openable;
  } cases[] = {
      {"https://play.google.com/store/apps/details?id=org.hordefall.game", true},
      {"https://hordefall.example.org/privacy-policy", true},
      {"", false},
      {"https://", false},
      {"http://hordefall.example.org/privacy-policy", false},
      {"HTTPS://hordefall.example.org", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n", false},
      {std::string("https://example.org/\0x", 22), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOpenableUrl(c.url), c.openable) << c.url;
}

// --- load screen --------------------------------------------------------------------

TEST(LoadScreen, FillsItsBarOverThreeSecondsThenLoadsTheLobby) {
  net::SimHarness sim(LobbyOptions(1));
  App& app = sim.app(0);
  ASSERT_TRUE(app.LoadSceneNow("LoadScreen"));
  EXPECT_EQ(app.log().Count(LogLevel::Error), 0u);
  ASSERT_NE(app.FindWithTag("MainCamera"), nullptr);
  LoadScreen* screen = app.FindObjectOfType<LoadScreen>();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->time, 3.0f);
  // Held weakly: they go with the scene once the lobby is loaded.
  engine::Ref<engine::Slider> slider = screen->progressSlider;
  engine::Ref<engine::Text> text = screen->progressText;
  ASSERT_TRUE(slider && text);

  // The percentage is cut, not rounded: 0.5 / 3 is 16.67 percent and shows as 16%. The other times
  // divide evenly, such as 1.26 / 3 = 0.42.
  struct Checkpoint {
    double at;  // seconds since the load
    float progress;
    const char* shown;
  } checkpoints[] = {
      {0.5, 1 / 6.0f, "16%"}, {1.26, 0.42f, "42%"}, {1.5, 0.5f, "50%"}, {2.94, 0.98f, "98%"}};
  float last = slider->normalizedValue();
  EXPECT_EQ(last, 0.0f);
  for (const Checkpoint& c : checkpoints) {
    // The small tolerance keeps rounding in the summed frame times from adding a step beyond the
    // checkpoint. Each step also checks that the scene has not been left early and that the bar
    // has not moved back.
    while (sim.now() < c.at - 1e-6) {
      sim.Step();
      ASSERT_EQ(app.scene().name(), "LoadScreen") << "left at " << sim.now();
      ASSERT_GE(slider->normalizedValue(), last) << "the bar never goes back";
      last = slider->normalizedValue();
    }
    EXPECT_NEAR(slider->normalizedValue(), c.progress, 1e-3) << c.at;
    EXPECT_EQ(text->text, c.shown) << c.at;
  }
  // Starts from the last checkpoint at 2.94 s, so a 0.2 s limit is enough; the check below then
  // ties the change to 3 s within about one frame.
  ASSERT_TRUE(sim.RunUntil([&] { return app.scene().name() == "Lobby"; }, 0.2));
  EXPECT_NEAR(sim.now(), 3.0, 0.03);
  // The lobby that follows starts as usual.
  EXPECT_TRUE(sim.RunUntil([&] { return ShownPanel(app) == "MainMenu"; }, 5));
}

TEST(LoadScreen, LoadLobbyReplacesTheScene) {
  net::SimHarness sim(LobbyOptions(1));
  App& app = sim.app(0);
  ASSERT_TRUE(app.LoadSceneNow("LoadScreen"));
  // Called directly, without waiting for the bar. The change of scene is complete after one step,
  // and the old scene's LoadScreen is gone with it.
  app.FindObjectOfType<LoadScreen>()->LoadLobby();
  sim.Step();
  EXPECT_EQ(app.scene().name(), "Lobby");
  EXPECT_EQ(app.FindObjectOfType<LoadScreen>(), nullptr);
}

}  // namespace
}  // namespace hf::testing
