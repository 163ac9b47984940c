// Whole simulator runs on the virtual clock: phones that start at the load screen and
// meet in one room by the default flow or by a script, devices with and without a
// stored nickname, what the event log records, and the same log from the same seed.
#include "CaseName.h"
#include "ExampleRuns.h"
#include "game/core/GameExtensions.h"
#include "game/core/PlayerProperties.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/ui/Text.h"
#include "game/hud/GameUI.h"
#include "net/client/RoomClient.h"
#include "net/sim/SimHarness.h"
#include "sim/Simulator.h"

namespace hf::sim {
namespace {

namespace fs = std::filesystem;

// Gives one Json per log line, in file order. The newline that ends the last line adds no extra
// entry, but a blank or broken line makes the parse throw, which fails the calling test.
std::vector<Json> ParseLines(const std::string& text) {
  std::vector<Json> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
  return out;
}

// Picks events by type and, when an app is named, by the phone that wrote them; an empty app means
// the events of all phones. Log order is kept, and callers lean on that when they compare scene
// lists or read element 0.
std::vector<Json> OfType(const std::vector<Json>& events, const std::string& type,
                         const std::string& app = "") {
  std::vector<Json> out;
  for (const Json& e : events) {
    if (e["type"] == type && (app.empty() || e["app"] == app)) out.push_back(e);
  }
  return out;
}

// A script file of its own, removed afterwards.
class ScriptFile {
 public:
  explicit ScriptFile(const std::string& text) {
    static int made = 0;
    // The process id keeps test processes running side by side apart, and the counter keeps two
    // scripts of one process apart: the first file ends in "-1.json", the second in "-2.json".
    path_ = fs::temp_directory_path() / ("hf-sim-script-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(++made) + ".json");
    // The stream is a temporary, so it is flushed and closed when this statement ends, and the
    // script is complete on disk before a Simulator opens it.
    std::ofstream(path_) << text;
  }
  // The file lives only as long as this object, so a test declares it before the Simulator that
  // reads it.
  ~ScriptFile() { fs::remove(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(SimulatorTest, ThreePhonesMeetInOneRoomOnAMapByTheDefaultFlow) {
  std::ostringstream log, notes;
  Simulator sim(QuietConfig(3, 20), notes, &log);
  RunResult r = sim.Run();
  // A near match, because the run advances in steps: anything from 19.979 to 20.021 simulated
  // seconds passes.
  EXPECT_NEAR(r.simulatedSeconds, 20, 0.021);
  EXPECT_EQ(notes.str(), "") << "the default flow ran into trouble";

  // The first mode, and a map of it, through the lobby's widgets.
  EXPECT_EQ(sim.mode(), "Infection");
  // Either map will do; the checks below compare with sim.map() rather than a fixed name, so they
  // hold for both.
  EXPECT_TRUE(sim.map() == "Warehouse" || sim.map() == "Outpost") << sim.map();
  net::SimHarness& h = sim.harness();
  const net::Room* room = h.client(0).CurrentRoom();
  // Stops the test here if the first phone is in no room, since the lines below read through the
  // pointer.
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->maxPlayers, 3) << "the room is sized for the phones of the run";
  EXPECT_EQ(room->playerCount(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(h.app(i).label());
    ASSERT_TRUE(h.client(i).InRoom());
    EXPECT_EQ(h.client(i).CurrentRoom()->name, room->name);
    // A match scene carries its map's name, so this shows that the phone loaded the map and did
    // not stay in the lobby.
    EXPECT_EQ(h.app(i).scene().name(), sim.map());
    // Client indexes start at 0 and the stored names at 1: client 0 is "Player1", client 2 is
    // "Player3".
    EXPECT_EQ(h.client(i).NickName(), "Player" + std::to_string(i + 1))
        << "the device's stored name";
  }

  std::vector<Json> events = ParseLines(log.str());
  ASSERT_FALSE(events.empty());
  // The result's count must equal the number of lines written, so an event that is counted but not
  // logged, or the reverse, shows up here.
  EXPECT_EQ(r.events, events.size());
  double last = 0;
  for (const Json& e : events) {
    ASSERT_TRUE(e.contains("t") && e.contains("app") && e.contains("type")) << e.dump();
    // Equal times are allowed, since several events may fall in the same step; only a step
    // backwards fails.
    EXPECT_GE(e["t"].get<double>(), last) << "events come in time order: " << e.dump();
    last = e["t"].get<double>();
  }
  for (const char* app : {"Player1", "Player2", "Player3"}) {
    SCOPED_TRACE(app);
    std::vector<std::string> scenes;
    for (const Json& e : OfType(events, "scene", app)) scenes.push_back(e["name"]);
    // The whole list is compared, so a scene that is skipped, loaded twice or loaded out of order
    // fails as well as a wrong name.
    EXPECT_EQ(scenes, (std::vector<std::string>{"LoadScreen", "Lobby", sim.map()}));
    EXPECT_FALSE(OfType(events, "prop", app).empty());
    EXPECT_FALSE(OfType(events, "hud", app).empty());
  }
  // The creator wrote the room's mode and map; the master sends the match's calls.
  std::map<std::string, Json> roomProps;
  // Events are read in log order and a later write replaces an earlier one, so the map ends with
  // the last value logged for each room key. A key that was never written reads as null below and
  // fails the comparison.
  for (const Json& e : OfType(events, "prop", "Player1")) {
    if (e["scope"] == "room") roomProps[e["key"]] = e["value"];
  }
  EXPECT_EQ(roomProps["GameMode"], "Infection");
  EXPECT_EQ(roomProps["Map"], sim.map());
  std::vector<Json> sent = OfType(events, "rpc_send", "Player1");
  // Element 0 is read next, so an empty list has to end the test first.
  ASSERT_FALSE(sent.empty());
  EXPECT_TRUE(sent[0]["args"].is_array());
  EXPECT_TRUE(sent[0]["view"].is_number_integer());
  std::vector<Json> received = OfType(events, "rpc_recv", "Player2");
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received[0]["sender"], "Player1");
  // The HUD clock counts down on every phone.
  bool clock = false;
  // One matching line is enough: the flag stays true once some timer text has read exactly
  // "02:29".
  for (const Json& e : OfType(events, "hud", "Player3"))
    clock |= e["widget"] == "timer" && e["text"] == "02:29";
  EXPECT_TRUE(clock);
  bool joinLine = false;
  for (const Json& e : OfType(events, "chat", "Player1"))
    joinLine |= e["text"] == "Player3 has connected";
  EXPECT_TRUE(joinLine) << "the chat announces the joiners on the creator's phone";
}

TEST(SimulatorTest, FreshDevicesGetTheLobbysDrawnNames) {
  std::ostringstream log, notes;
  SimConfig c = QuietConfig(2, 5);
  c.freshDevices = true;
  Simulator sim(c, notes, &log);
  sim.Run();
  // regex_match needs the entire name to fit, so "Noob0" to "Noob3" pass while "Noob4" or a name
  // with a suffix such as "Noob1 (2)" fails.
  std::regex noob("Noob[0-3]");
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(std::regex_match(sim.harness().client(i).NickName(), noob))
        << sim.harness().client(i).NickName();
  }
  // Before the lobby draws a name, lines carry no "nick".
  std::vector<Json> events = ParseLines(log.str());
  ASSERT_FALSE(events.empty());
  EXPECT_FALSE(events.front().contains("nick"));
  // The last line may come from either phone; by then it must carry a drawn name.
  EXPECT_TRUE(std::regex_match(events.back()["nick"].get<std::string>(), noob));
}

TEST(SimulatorTest, TheSameSeedGivesTheSameEventLog) {
  // Each call builds a new Simulator with its own streams, so nothing but the seed differs between
  // calls and nothing is handed from one run to the next inside the test.
  auto run = [](std::uint64_t seed) {
    std::ostringstream log, notes;
    Simulator sim(QuietConfig(3, 15, seed), notes, &log);
    sim.Run();
    return log.str();
  };
  std::string first = run(42), second = run(42), other = run(43);
  // Without this, two empty or very short logs would count as equal and the comparison below would
  // prove little.
  ASSERT_GT(std::count(first.begin(), first.end(), '\n'), 50);
  // The strings are compared inside EXPECT_TRUE so that a failure prints the short message and not
  // two complete logs.
  EXPECT_TRUE(first == second) << "two runs with one seed wrote different logs";
  EXPECT_FALSE(first == other) << "the seed does not reach the run";
}

TEST(SimulatorTest, AScriptCreatesJoinsRenamesAndChats) {
  // Player2 is renamed at 3.5, before it joins, so it enters the room as "Zed". The later join
  // still says "Player2", because steps address a phone by its label, not by its nickname, or by
  // index as in the last step, where 1 is also Player2. Create and join share time 4: a join step
  // waits for its room to appear.
  ScriptFile script(R"({"steps": [
    {"at": 3.5, "client": "Player2", "action": "menu", "widget": "NickName", "choice": "Zed"},
    {"at": 4, "client": "Player1", "action": "create", "name": "Arena", "mode": "Survival", "map": "Warehouse", "size": 5},
    {"at": 4, "client": "Player2", "action": "join", "name": "Arena"},
    {"at": 12, "client": "Player1", "action": "chat", "text": "hello there"},
    {"at": 13, "client": 1, "action": "axis", "name": "Joystick Vertical", "value": 1}
  ]})");
  std::ostringstream log, notes;
  SimConfig c = QuietConfig(2, 15);
  c.scriptFile = script.path();
  Simulator sim(c, notes, &log);
  sim.Run();
  EXPECT_EQ(notes.str(), "");

  net::SimHarness& h = sim.harness();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(h.client(i).InRoom()) << h.app(i).label();
    EXPECT_EQ(h.client(i).CurrentRoom()->name, "Arena");
    EXPECT_EQ(h.app(i).scene().name(), "Warehouse");
  }
  // The script's size wins over the number of phones: 5 places for a run of 2.
  EXPECT_EQ(h.client(0).CurrentRoom()->maxPlayers, 5);
  EXPECT_EQ(h.client(1).NickName(), "Zed");

  std::vector<Json> events = ParseLines(log.str());
  std::map<std::string, Json> roomProps;
  for (const Json& e : OfType(events, "prop", "Player1")) {
    if (e["scope"] == "room") roomProps[e["key"]] = e["value"];
  }
  EXPECT_EQ(roomProps["GameMode"], "Survival");
  EXPECT_EQ(roomProps["Map"], "Warehouse");
  // The chat line reaches the other phone, which by then goes by its new name.
  bool heard = false;
  for (const Json& e : OfType(events, "chat", "Player2")) {
    // The received text has the sender's name put in front of what the script typed. The event's
    // "app" is still "Player2" while its "nick" is "Zed", which is why the filter above uses the
    // label.
    if (e["text"] == "Player1: hello there") {
      heard = true;
      EXPECT_EQ(e["nick"], "Zed");
      EXPECT_GE(e["t"].get<double>(), 12.0);
    }
  }
  EXPECT_TRUE(heard);
  bool sent = false;
  // The method name must match the logged call letter for letter, including its spelling.
  for (const Json& e : OfType(events, "rpc_send", "Player1"))
    sent |= e["method"] == "PostChatMassage";
  EXPECT_TRUE(sent);
}

TEST(SimulatorTest, AScriptSendsARadioPhraseThroughTheRadioList) {
  // The step at 12 uses a phrase from the radio list and the step at 13 one that is not in it. The
  // second must leave a note without disturbing the first.
  ScriptFile script(R"({"steps": [
    {"at": 4, "client": "Player1", "action": "create", "name": "Arena", "mode": "Survival", "map": "Outpost", "size": 3},
    {"at": 4, "client": "Player2", "action": "join", "name": "Arena"},
    {"at": 12, "client": "Player2", "action": "radio", "choice": "Cover me"},
    {"at": 13, "client": "Player1", "action": "radio", "choice": "Sing along"}
  ]})");
  std::ostringstream log, notes;
  SimConfig c = QuietConfig(2, 15);
  c.scriptFile = script.path();
  Simulator sim(c, notes, &log);
  sim.Run();
  // A phrase the list lacks is reported with the ones it has.
  EXPECT_NE(
      notes.str().find("the radio list has no phrase 'Sing along' (it has: Go go go, Cover me"),
      std::string::npos)
      << notes.str();
  std::vector<Json> events = ParseLines(log.str());
  for (const char* app : {"Player1", "Player2"}) {
    // These are counts and not flags, so a phrase delivered twice to a phone fails. The sender's
    // own phone is checked too: it shows the line and plays the clip once, like the other.
    int lines = 0, sounds = 0;
    for (const Json& e : OfType(events, "chat", app))
      lines += e["text"] == "Player2:  (Radio)  Cover me!";
    for (const Json& e : OfType(events, "sound", app)) sounds += e["clip"] == "RadioCoverme";
    EXPECT_EQ(lines, 1) << app;
    EXPECT_EQ(sounds, 1) << app;
  }
  // A single call from Player2 accounts for the line on both phones.
  int sent = 0;
  for (const Json& e : OfType(events, "rpc_send", "Player2"))
    sent += e["method"] == "PlayRadioMessage";
  EXPECT_EQ(sent, 1);
}

TEST(SimulatorTest, AScriptInfectsAndKillsWithTheGamesOwnCalls) {
  // Three phones; Player2 is made the first zombie and infects Player3, then Player1 (the
  // last human) is infected: a zombie win, ended by the master.
  ScriptFile script(R"({"steps": [
    {"at": 4, "client": "Player1", "action": "create", "name": "Arena", "mode": "Infection", "map": "Warehouse", "size": 3},
    {"at": 4, "client": "Player2", "action": "join", "name": "Arena"},
    {"at": 4, "client": "Player3", "action": "join", "name": "Arena"},
    {"at": 12, "client": "Player1", "action": "infect", "victim": "Player2", "by": "Infection"},
    {"at": 13, "client": "Player2", "action": "infect", "victim": "Player3"},
    {"at": 14, "client": "Player3", "action": "kill", "by": "Player1"}
  ]})");
  // In an infect step the client is the one who infects unless "by" names another, so the step at
  // 13 logs Player2 as killer. In a kill step the client is the victim and "by" the killer, so the
  // step at 14 logs Player1 killing Player3.
  std::ostringstream log, notes;
  SimConfig c = QuietConfig(3, 16);
  c.scriptFile = script.path();
  c.referee = false;  // the script's phone plays the master's part
  Simulator sim(c, notes, &log);
  sim.Run();
  EXPECT_EQ(notes.str(), "");
  std::vector<Json> events = ParseLines(log.str());
  std::set<std::string> lines;
  // The lines go into a set, so their order and repeats do not matter, but a pair beyond the three
  // expected ones fails.
  for (const Json& e : OfType(events, "killfeed", "Player1")) {
    lines.insert(e["killer"].get<std::string>() + ">" + e["killed"].get<std::string>());
  }
  EXPECT_EQ(lines, (std::set<std::string>{"Infection>Player2", "Player2>Player3", "Player1>Player3"}));
  net::SimHarness& h = sim.harness();
  // Scores are read from Player1's copy of the player list, so they also show that the changes
  // made by the other phones' steps arrived there.
  net::Player* p2 = FindByName(h.client(0).PlayerList(), "Player2");
  net::Player* p3 = FindByName(h.client(0).PlayerList(), "Player3");
  ASSERT_TRUE(p2 && p3);
  // The one kill is Player3's infection at 13.
  EXPECT_EQ(PlayerProperties::GetKills(*p2), 1);
  EXPECT_EQ(PlayerProperties::GetDeaths(*p3), 2);  // infected once, killed once
  EXPECT_EQ(PlayerProperties::GetDeaths(*p2), 0);  // the first zombie dies no death
}

TEST(SimulatorTest, TwoPhonesOfOneNameEachGetOnlyTheirOwnKillsAndDeaths) {
  // Player2 and Player3 both call themselves "Twin"; Player3 joins second and plays as
  // "Twin (2)". The first Twin kills Player1, then Player1 kills the second Twin.
  ScriptFile script(R"({"steps": [
    {"at": 3.5, "client": "Player2", "action": "menu", "widget": "NickName", "choice": "Twin"},
    {"at": 3.5, "client": "Player3", "action": "menu", "widget": "NickName", "choice": "Twin"},
    {"at": 4, "client": "Player1", "action": "create", "name": "Arena", "mode": "Survival", "map": "Warehouse", "size": 4},
    {"at": 4, "client": "Player2", "action": "join", "name": "Arena"},
    {"at": 7, "client": "Player3", "action": "join", "name": "Arena"},
    {"at": 14, "client": "Player1", "action": "kill", "by": "Twin"},
    {"at": 16, "client": "Player3", "action": "kill", "by": "Player1"}
  ]})");
  // The joins at 4 and 7 lie three seconds apart so that Player2 is in the room first and keeps
  // the plain name. "by" takes the name used in the match, so "Twin" at 14 means Player2 alone.
  std::ostringstream log, notes;
  SimConfig c = QuietConfig(3, 18);
  c.scriptFile = script.path();
  Simulator sim(c, notes, &log);
  sim.Run();
  EXPECT_EQ(notes.str(), "");
  net::SimHarness& h = sim.harness();
  EXPECT_EQ(h.client(1).NickName(), "Twin");
  EXPECT_EQ(h.client(2).NickName(), "Twin (2)");
  // Each phone's own player list is checked, as a score credited to the wrong twin might show on
  // only some of them.
  for (int viewer = 0; viewer < 3; ++viewer) {
    std::map<std::string, std::string> scores;
    for (net::Player* p : h.client(viewer).PlayerList()) {
      // Written as kills/deaths. Player1 dies at 14 and kills at 16, giving "1/1"; Twin has only
      // the kill, "1/0"; Twin (2) only the death, "0/1". Two players sharing a nickname would fall
      // into one entry and fail the comparison.
      scores[p->nickName] = std::to_string(PlayerProperties::GetKills(*p)) + "/" +
                            std::to_string(PlayerProperties::GetDeaths(*p));
    }
    EXPECT_EQ(scores, (std::map<std::string, std::string>{
                          {"Player1", "1/1"}, {"Twin", "1/0"}, {"Twin (2)", "0/1"}}))
        << h.app(viewer).label();
  }
  std::vector<Json> events = ParseLines(log.str());
  std::set<std::string> lines;
  for (const Json& e : OfType(events, "killfeed", "Player2")) {
    lines.insert(e["killer"].get<std::string>() + ">" + e["killed"].get<std::string>());
  }
  EXPECT_EQ(lines, (std::set<std::string>{"Twin>Player1", "Player1>Twin (2)"}));
}

TEST(SimulatorTest, AScriptWalksJumpsCrouchesDivesAndClimbs) {
  // Up the gentle ramp onto the deck, a jump, a crouch and back up, a jump into the pool
  // and strokes down under the water, then up the tower's ladder, over its top and off the
  // far edge.
  ScriptFile script(R"({"steps": [
    {"at": 4, "client": "Player1", "action": "create", "name": "Moves", "mode": "Infection", "map": "Warehouse", "size": 2},
    {"at": 12, "client": 0, "action": "place", "pos": [-3, 1.08, -7], "yaw": 90},
    {"at": 12.5, "client": 0, "action": "axis", "name": "Joystick Vertical", "value": 1, "for": 1},
    {"at": 14, "client": 0, "action": "button", "name": "Jump", "for": 0.3},
    {"at": 15, "client": 0, "action": "button", "name": "Sit", "tap": true},
    {"at": 16, "client": 0, "action": "button", "name": "Sit", "tap": true},
    {"at": 17, "client": 0, "action": "place", "pos": [-7, 1.5, -2], "yaw": 270},
    {"at": 17.5, "client": 0, "action": "touch", "delta": [0, -6], "for": 0.3},
    {"at": 17.5, "client": 0, "action": "button", "name": "Run", "for": 3},
    {"at": 20.5, "client": 0, "action": "touch", "delta": [0, 6], "for": 0.3},
    {"at": 21, "client": 0, "action": "place", "pos": [4.5, 1.08, 1.4], "yaw": 0},
    {"at": 21.5, "client": 0, "action": "axis", "name": "Joystick Vertical", "value": 1, "for": 3}
  ]})");
  // "for" holds an input for that many seconds, while "tap" is a single press. The touch at 20.5
  // reverses the one at 17.5, undoing the downward look before the ladder. The last push runs from
  // 21.5 to 24.5, so a 27 second run leaves 2.5 seconds for the fall and its events.
  std::ostringstream log, notes;
  SimConfig c = QuietConfig(1, 27);
  c.scriptFile = script.path();
  Simulator sim(c, notes, &log);
  sim.Run();
  EXPECT_EQ(notes.str(), "");
  std::vector<Json> events = ParseLines(log.str());
  std::vector<int> postures;
  for (const Json& e : OfType(events, "posture", "Player1")) {
    // Posture events from before the first place step at 12 are dropped, since they belong to
    // entering the match and not to the scripted moves.
    if (e["t"].get<double>() >= 12) postures.push_back(e["state"].get<int>());
  }
  EXPECT_EQ(postures, (std::vector<int>{1, 0, 2, 0}));
  std::map<std::string, double> firstHeard;
  for (const Json& e : OfType(events, "sound", "Player1")) {
    // emplace does nothing when the clip is already present, so each entry keeps the time the clip
    // was first heard.
    firstHeard.emplace(e["clip"].get<std::string>(), e["t"].get<double>());
  }
  // Checked before the lookup below, because operator[] would insert a missing clip with time 0.
  ASSERT_TRUE(firstHeard.count("EnterPoolSplash"));
  EXPECT_GE(firstHeard["EnterPoolSplash"], 17);
  EXPECT_TRUE(firstHeard.count("Underwater"));
  ASSERT_TRUE(firstHeard.count("BodyHit")) << "the drop off the tower hurts";
  // The first such sound must come after the climb starts at 21.5, so none of the earlier jumps
  // may have hurt the player.
  EXPECT_GT(firstHeard["BodyHit"], 21.5);
  std::vector<std::string> hp;
  for (const Json& e : OfType(events, "hud", "Player1")) {
    if (e["widget"] == "hp" && e["t"].get<double>() > 21.5) hp.push_back(e["text"].get<std::string>());
  }
  // Exactly one health change is expected after 21.5, so the fall takes health once; the assertion
  // also guards the read of hp[0].
  ASSERT_EQ(hp.size(), 1u);
  EXPECT_LT(std::stoi(hp[0]), 60);
}

// A kill feed line as the line template is laid out: its first active label shows the
// victim, the second the killer.
engine::GameObject* PostFeedLine(engine::App& app,
                                 const std::vector<std::pair<std::string, bool>>& labels) {
  // The scope stays open to the end of the function, so all objects below are created while it
  // names this phone's app.
  engine::AppScope scope(app);
  GameUI* ui = GameUI::Instance.Get(app).Get();
  // Null tells the caller that this phone has no match HUD to hang a line on; nothing has been
  // created by then.
  if (!ui || !ui->kill_feed_root) return nullptr;
  engine::GameObject* line = app.CreateGameObject("KillFeedElement", ui->kill_feed_root.Get());
  for (const auto& [text, active] : labels) {
    engine::GameObject* label = app.CreateGameObject("Label", &line->transform());
    label->AddComponent<engine::Text>()->text = text;
    // Inactive labels are still created and keep their place among the children, so a reader of
    // the line has to skip them and not just take the first two.
    label->SetActive(active);
  }
  return line;
}

TEST(SimulatorTest, KillFeedLinesOnTheHudAreRecordedOncePerLine) {
  std::ostringstream log, notes;
  Simulator sim(QuietConfig(2, 6), notes, &log);
  // The run is finished before any line is posted; the Step calls below carry the same simulation
  // on by hand.
  sim.Run();
  engine::App& app = sim.harness().app(1);
  // The hidden label comes first and the victim's name sits in a colour tag. The event must skip
  // the former and strip the latter, leaving "Player2" killed by "Infection".
  engine::GameObject* line = PostFeedLine(
      app, {{"hidden", false}, {"<color=#3C78FF>Player2</color>", true}, {"Infection", true}});
  ASSERT_NE(line, nullptr) << "the phone has no match HUD";
  sim.Step();
  // The line is still on the HUD in this second step, so recording per step instead of per line
  // would log it twice and break the count of 2 below.
  sim.Step();
  PostFeedLine(app, {{"Player1", true}, {"Player2", true}});
  sim.Step();

  // No app is given here, so the count also shows that the other phone logged no kill feed line of
  // its own.
  std::vector<Json> feed = OfType(ParseLines(log.str()), "killfeed");
  ASSERT_EQ(feed.size(), 2u);
  EXPECT_EQ(feed[0]["app"], "Player2");
  EXPECT_EQ(feed[0]["killed"], "Player2");
  EXPECT_EQ(feed[0]["killer"], "Infection");
  EXPECT_EQ(feed[1]["killed"], "Player1");
  EXPECT_EQ(feed[1]["killer"], "Player2");
}

TEST(SimulatorTest, AStepThatCannotBeDoneIsReportedAndTheRunGoesOn) {
  // Nobody creates "Nowhere": the join waits its patience out, then is reported.
  ScriptFile script(R"([{"at": 1, "client": 0, "action": "join", "name": "Nowhere"}])");
  std::ostringstream log, notes;
  // The step starts at 1, may wait kStepPatienceSeconds, and the last second leaves time for the
  // report before the run ends.
  SimConfig c = QuietConfig(1, 1 + kStepPatienceSeconds + 1);
  c.scriptFile = script.path();
  Simulator sim(c, notes, &log);
  RunResult r = sim.Run();
  // The failed step must not cut the run short: the full duration is still simulated.
  EXPECT_NEAR(r.simulatedSeconds, c.durationSeconds, 0.021);
  EXPECT_NE(notes.str().find("step 0: join not done"), std::string::npos) << notes.str();
  EXPECT_NE(notes.str().find("'Nowhere'"), std::string::npos) << notes.str();
}

// One mistaken setup per row: a change to the configuration, a script, or both, and a piece of
// text the refusal has to contain.
struct RefusedRun {
  const char* what;
  // May be empty when the script alone is at fault; the test checks it before calling, since
  // calling an empty std::function throws.
  std::function<void(SimConfig&)> change;
  std::string script;  // empty: none
  std::string mustSay;
};

class SimulatorRefusalTest : public ::testing::TestWithParam<RefusedRun> {};

TEST_P(SimulatorRefusalTest, RefusesBeforeAnythingRuns) {
  const RefusedRun& c = GetParam();
  SimConfig config = QuietConfig(2, 10);
  if (c.change) c.change(config);
  // Declared outside the if so that the file still exists when the constructor below reads it.
  std::unique_ptr<ScriptFile> script;
  if (!c.script.empty()) {
    script = std::make_unique<ScriptFile>(c.script);
    config.scriptFile = script->path();
  }
  std::ostringstream log, notes;
  try {
    Simulator sim(config, notes, &log);
    // Reached only if the constructor did not throw. FAIL records the failure and returns, so the
    // handler below does not catch it.
    FAIL() << c.what << ": the run was accepted";
  } catch (const std::runtime_error& e) {
    // Any runtime_error is caught, but only these two types pass: a mistake must be reported as
    // one of the script or of the usage, not as some failure further in.
    EXPECT_TRUE(dynamic_cast<const ScriptError*>(&e) || dynamic_cast<const UsageError*>(&e))
        << e.what();
    EXPECT_NE(std::string(e.what()).find(c.mustSay), std::string::npos) << e.what();
  }
  EXPECT_EQ(log.str(), "") << "nothing may run before the configuration is checked";
}

// Every row starts from two phones, so "Player3" and 3 bots are each one too many. In the row with
// "Player3" the step follows a line break after the bracket, hence ":2:" for the line, step 0 for
// the first step and /0/client for the place in the JSON.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, SimulatorRefusalTest,
    ::testing::Values(RefusedRun{"unknown mode", [](SimConfig& c) { c.mode = "Deathmatch"; }, "",
                                 "no game mode 'Deathmatch'"},
                      RefusedRun{"map of another mode",
                                 [](SimConfig& c) {
                                   // The mode is a valid one, so the refusal has to come from the
                                   // map and not from the mode.
                                   c.mode = "Survival";
                                   c.map = "Moon";
                                 },
                                 "", "the mode 'Survival' has no map 'Moon'"},
                      RefusedRun{"script naming a client past the run",
                                 {},
                                 "[\n{\"at\": 1, \"client\": \"Player3\", \"action\": \"pause\"}]",
                                 ":2: step 0 (/0/client)"},
                      RefusedRun{"script with an unknown widget",
                                 {},
                                 R"([{"at": 1, "client": 0, "action": "menu", "widget": "Nope"}])",
                                 "no control widget 'Nope'"},
                      RefusedRun{"mode beside a script", [](SimConfig& c) { c.mode = "Survival"; },
                                 R"([{"at": 1, "client": 0, "action": "pause"}])",
                                 "a script creates its own rooms"},
                      RefusedRun{"more bots than phones", [](SimConfig& c) { c.bots = 3; }, "",
                                 "--bots 3: the run has only 2 phones"},
                      RefusedRun{"an unknown bot profile",
                                 [](SimConfig& c) { c.botProfile = "godlike"; }, "",
                                 "no profile 'godlike'"}),
    CaseName<RefusedRun>);

}  // namespace
}  // namespace hf::sim
