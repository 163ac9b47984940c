// The desktop client as a person starts it: under a virtual X server with Mesa's software
// OpenGL it must draw the lobby where the lobby's widgets are and a match with its map
// and scoreboard, and without a usable
// display or with bad options it must say so and exit, never hang.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "VirtualDisplay.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using hf::client_testing::VirtualDisplay;
using hf::testing_support::ChildProcess;
using hf::testing_support::TempDir;
using Clock = std::chrono::steady_clock;

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const {
    return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)) *
                3];
  }
};

bool ReadPicture(const std::filesystem::path& path, Picture& out) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> out.width >> out.height >> maxValue;
  in.get();
  if (magic != "P6" || maxValue != 255 || out.width <= 0 || out.height <= 0) return false;
  out.rgb.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 3);
  in.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(out.rgb.size()));
  return static_cast<bool>(in);
}

struct HudText {
  int x, y, w, h;
  std::string path, text;
};

// What the client's list says: the scene's lines ("shapes 40", "bodies 2", "weapon x0 y0
// x1 y1" ...) by their word, and the HUD's texts.
struct HudList {
  std::map<std::string, std::vector<int>> facts;
  std::vector<HudText> texts;
  // The first number of a scene line; -1 without one.
  int first(const std::string& word) const {
    auto it = facts.find(word);
    return it == facts.end() || it->second.empty() ? -1 : it->second[0];
  }
};

HudList ReadHudList(const std::filesystem::path& path) {
  HudList out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    if (!line.empty() && std::isalpha(static_cast<unsigned char>(line[0])) &&
        line.find('|') == std::string::npos) {
      std::string word;
      s >> word;
      std::vector<int> values;
      for (int v = 0; s >> v;) values.push_back(v);
      out.facts[word] = values;
      continue;
    }
    HudText t{};
    s >> t.x >> t.y >> t.w >> t.h;
    std::string rest;
    std::getline(s, rest);
    auto bar = rest.find('|');
    if (bar == std::string::npos) continue;
    t.path = rest.substr(1, bar - 1);
    t.text = rest.substr(bar + 1);
    out.texts.push_back(t);
  }
  return out;
}

// Pixels inside the box that differ clearly from `base`: drawn glyphs over a panel.
int Contrasting(const Picture& p, const HudText& t, const unsigned char* base) {
  int n = 0;
  for (int y = std::max(0, t.y); y < std::min(p.height, t.y + t.h); ++y) {
    for (int x = std::max(0, t.x); x < std::min(p.width, t.x + t.w); ++x) {
      const unsigned char* c = p.at(x, y);
      if (std::abs(c[0] - base[0]) + std::abs(c[1] - base[1]) + std::abs(c[2] - base[2]) > 150) ++n;
    }
  }
  return n;
}

// The share of the lowest quarter of the picture that clearly differs from the clear
// colour of the sky (the renderer's backdrop, also the fog's colour).
double NotSky(const Picture& p) {
  const int sky[3] = {140, 166, 199};
  int differ = 0, all = 0;
  for (int y = p.height * 3 / 4; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x, ++all) {
      const unsigned char* c = p.at(x, y);
      if (std::abs(c[0] - sky[0]) + std::abs(c[1] - sky[1]) + std::abs(c[2] - sky[2]) > 30)
        ++differ;
    }
  }
  return all ? static_cast<double>(differ) / all : 0;
}

// Runs the client through the shell so that its stderr can be read with its stdout.
struct Outcome {
  int exitCode = -1;
  bool finished = false;
  std::string output;
};

// The shell command that starts the client with its stderr joined to its stdout.
std::string ClientCommand(const std::string& environment, const std::string& args) {
  // The sanitizers' leak check would report the GL driver's own allocations.
  return "ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 " + environment + " " +
         std::string(HF_CLIENT_BINARY) + " " + args + " 2>&1";
}

Outcome RunClient(const std::string& environment, const std::string& args, int timeoutSeconds) {
  ChildProcess child("/bin/sh", {"-c", ClientCommand(environment, args)});
  Outcome o;
  auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  for (const std::string& line : child.ReadRest(deadline)) o.output += line + "\n";
  o.finished = child.WaitExit(deadline);
  o.exitCode = child.exitCode();
  return o;
}

// Whether the client gave up for want of OpenGL 3.3, which the display may not offer.
bool NoOpenGL(int exitCode, const std::string& output) {
  return exitCode == 2 && output.find("OpenGL 3.3") != std::string::npos;
}

// The client as a test runs it: its window on a virtual display (started when first
// needed), with a device profile, the list of what it drew and its picture in a folder of
// the test's own.
class ClientProgram : public ::testing::Test {
 protected:
  // The virtual display's name; without a display server the test is skipped (callers
  // return when IsSkipped()).
  std::string Display() {
    if (!x_) x_ = std::make_unique<VirtualDisplay>();
    if (!x_->problem().empty())
      [&] { GTEST_SKIP() << "no display server for the client's picture: " << x_->problem(); }();
    return x_->display();
  }
  // Runs the client on the display (without vsync, on the test's profile, writing the
  // list) with `args`; the test fails unless it exits 0 within 90 s, and is skipped without
  // a display or OpenGL 3.3. Callers return when HasFatalFailure() || IsSkipped().
  Outcome Play(const std::string& args) {
    std::string display = Display();
    if (IsSkipped()) return {};
    Outcome o = RunClient("DISPLAY=" + display,
                          "--no-vsync --profile " + profile().string() + " " + args +
                              " --hud-list " + list().string(),
                          90);
    [&] {
      ASSERT_TRUE(o.finished) << o.output;
      if (NoOpenGL(o.exitCode, o.output))
        GTEST_SKIP() << "the display offers no OpenGL 3.3: " << o.output;
      ASSERT_EQ(o.exitCode, 0) << o.output;
    }();
    return o;
  }
  std::filesystem::path profile() const { return dir_.path() / "profile"; }
  std::filesystem::path list() const { return dir_.path() / "list.txt"; }
  std::filesystem::path shot() const { return dir_.path() / "shot.ppm"; }
  // A 1280x720 window whose last frame is written as the picture.
  std::string PictureArgs() const {
    return "--width 1280 --height 720 --screenshot " + shot().string();
  }

  std::unique_ptr<VirtualDisplay> x_;
  TempDir dir_{"client"};
};

TEST_F(ClientProgram, DrawsTheLobbyWhereItsWidgetsAre) {
  Play(PictureArgs() + " --capture-when \"Create room\" --exit-after 60");
  if (HasFatalFailure() || IsSkipped()) return;

  Picture p;
  ASSERT_TRUE(ReadPicture(shot(), p));
  EXPECT_EQ(p.width, 1280);
  EXPECT_EQ(p.height, 720);
  std::vector<HudText> texts = ReadHudList(list()).texts;
  std::map<std::string, HudText> byName;
  for (const HudText& t : texts) byName[t.text] = t;
  for (const char* wanted : {"Refresh", "Create room", "Sensitivity", "Bloom"})
    ASSERT_TRUE(byName.count(wanted)) << "the lobby shows no '" << wanted << "'";
  bool nick = false;
  for (const HudText& t : texts)
    nick = nick || (t.path.find("NickName") != std::string::npos && !t.text.empty());
  EXPECT_TRUE(nick) << "the nickname field is empty";

  // Where the lobby places them: the list's buttons below the middle, Refresh left of
  // Create room, the settings at the top right.
  const HudText& refresh = byName["Refresh"];
  const HudText& create = byName["Create room"];
  EXPECT_GT(refresh.y, p.height / 2);
  EXPECT_GT(create.y, p.height / 2);
  EXPECT_LT(refresh.x + refresh.w, create.x);
  EXPECT_GT(byName["Sensitivity"].x, p.width / 2);
  EXPECT_LT(byName["Sensitivity"].y, p.height / 3);

  // The texts are really in the picture: glyph pixels stand out from the panel behind them,
  // and the backdrop away from every widget is one plain colour.
  const unsigned char* corner = p.at(p.width / 2, 20);
  for (const char* name : {"Refresh", "Create room", "Sensitivity"}) {
    const HudText& t = byName[name];
    unsigned char panel[3] = {p.at(t.x, t.y)[0], p.at(t.x, t.y)[1], p.at(t.x, t.y)[2]};
    EXPECT_GT(Contrasting(p, t, panel), t.w * t.h / 20)
        << name << " is not drawn where the list says";
  }
  const unsigned char* other = p.at(p.width / 2 + 40, 30);
  EXPECT_LE(std::abs(corner[0] - other[0]) + std::abs(corner[1] - other[1]) +
                std::abs(corner[2] - other[2]),
            6);
}

// The desktop lobby's own panel: the player's record and this week's top ten, read from
// the embedded backend once the game has logged in, clear of the lobby's widgets.
TEST_F(ClientProgram, TheLobbyShowsThePlayersRecordAndTheWeeksTopTen) {
  Play(PictureArgs() + " --capture-when \"not ranked this week\" --exit-after 60");
  if (HasFatalFailure() || IsSkipped()) return;
  std::vector<HudText> texts = ReadHudList(list()).texts;
  std::vector<HudText> panel, lobby;
  for (const HudText& t : texts) (t.path == "client/AccountPanel" ? panel : lobby).push_back(t);
  std::vector<std::string> lines;
  for (const HudText& t : panel) lines.push_back(t.text);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Your record", "Matches 0   Rounds won 0",
                       "Kills 0   Deaths 0   Infections 0", "Human 0m   Zombie 0m", "",
                       "This week's top 10 (kills)", "No matches yet this week",
                       "You: not ranked this week"}));
  for (const HudText& p : panel) {
    if (p.text.empty()) continue;
    for (const HudText& l : lobby) {
      if (l.text.empty()) continue;
      bool apart = p.x + p.w <= l.x || l.x + l.w <= p.x || p.y + p.h <= l.y || l.y + l.h <= p.y;
      EXPECT_TRUE(apart) << "'" << p.text << "' covers the lobby's '" << l.text << "'";
    }
  }
}

// The first map of the first mode in the game's mode list, as the data asset has them.
std::string FirstModesFirstMap() {
  std::ifstream in(std::string(HF_ASSETS_DIR) + "/data/GameModes.json");
  nlohmann::json data = nlohmann::json::parse(in);
  std::string first;
  for (const auto& a : data["assets"])
    if (a["type"] == "GameModeDatabase") first = a["fields"]["gameMods"][0];
  for (const auto& a : data["assets"])
    if (a["type"] == "GameModeData" && a["name"] == first) return a["fields"]["maps"][0];
  return "";
}

TEST_F(ClientProgram, DrawsAMatchWithItsMapAndScoreboard) {
  Outcome o =
      Play(PictureArgs() + " --create-room --hold Score --capture-when Zombies --exit-after 60");
  if (HasFatalFailure() || IsSkipped()) return;
  // Without --mode and --map the room is the first mode's first map, not a random one.
  std::string map = FirstModesFirstMap();
  ASSERT_FALSE(map.empty());
  EXPECT_NE(o.output.find("hordefall: scene " + map + "\n"), std::string::npos) << o.output;

  Picture p;
  ASSERT_TRUE(ReadPicture(shot(), p));
  HudList hud = ReadHudList(list());
  const std::vector<HudText>& texts = hud.texts;
  EXPECT_GT(hud.first("shapes"), 10) << "the map's colliders are not drawn";
  EXPECT_EQ(hud.first("bloom"), 0) << "bloom is off on a new device";
  std::map<std::string, HudText> byPath;
  for (const HudText& t : texts) byPath[t.path] = t;
  auto shows = [&](const std::string& part, const std::string& text) {
    for (const HudText& t : texts)
      if (t.path.find(part) != std::string::npos && (text.empty() || t.text == text)) return true;
    return false;
  };
  EXPECT_TRUE(shows("GameCanvas/LeaveButton", "Leave"));
  EXPECT_TRUE(shows("GameCanvas/HealthPanel/Hp", "100"));
  // The scoreboard, held open, lists the player under the humans.
  EXPECT_TRUE(shows("ScorePanel/HumansTitle", "Humans"));
  EXPECT_TRUE(shows("ScorePanel/ZombiesTitle", "Zombies"));
  EXPECT_TRUE(shows("ScorePanel/HumanRoot/PlayerListElement/Nickname", ""));

  // The map is drawn: the lower part of the view, where the ground and the nearer
  // scenery are whichever way the player faces, is mostly not the colour of the sky.
  EXPECT_GT(NotSky(p), 0.5) << "the map's ground is not drawn";

  // The held knife in the lower right, in the hand that holds it: warm skin-coloured
  // pixels, which neither the sky nor the map's surfaces have.
  ASSERT_EQ(hud.facts["weapon"].size(), 4u);
  const std::vector<int>& box = hud.facts["weapon"];
  EXPECT_GT(box[0], p.width / 2);
  EXPECT_GT(box[1], p.height / 2);
  int skin = 0, all = 0;
  for (int y = std::max(0, box[1]); y < std::min(p.height, box[3]); ++y) {
    for (int x = std::max(0, box[0]); x < std::min(p.width, box[2]); ++x, ++all) {
      const unsigned char* c = p.at(x, y);
      if (c[0] > 150 && c[0] - c[2] > 40 && c[1] > 110) ++skin;
    }
  }
  EXPECT_GT(skin, all / 50) << "no hand drawn where the first-person weapon is";
}

TEST_F(ClientProgram, BotsJoinTheRoomAndAreDrawnAsBodies) {
  // The bots join through their lobbies within moments; the capture comes well after.
  Play("--width 1280 --height 720 --create-room --bots 2 --hold Score --exit-after 25");
  if (HasFatalFailure() || IsSkipped()) return;
  HudList hud = ReadHudList(list());
  const std::vector<HudText>& texts = hud.texts;
  ASSERT_FALSE(hud.facts["bodies"].empty());
  EXPECT_GE(hud.facts["bodies"][0], 2) << "the bots' players are not drawn";
  // By then one of the three may be infected: the scoreboard lists all three on its sides.
  int rows = 0;
  for (const HudText& t : texts)
    rows += t.path.find("Root/PlayerListElement/Nickname") != std::string::npos;
  EXPECT_EQ(rows, 3) << "the scoreboard does not list the person and the two bots";
}

TEST_F(ClientProgram, TheBloomSettingSendsTheViewThroughTheBloomPass) {
  // A device that has bloom switched on.
  std::filesystem::create_directories(profile() / "Desktop");
  std::ofstream(profile() / "Desktop" / "settings.json") << R"({"PlayerName": "Glow", "Bloom": 1})";
  Play(PictureArgs() + " --create-room --capture-when 100 --exit-after 60");
  if (HasFatalFailure() || IsSkipped()) return;
  HudList hud = ReadHudList(list());
  EXPECT_EQ(hud.first("bloom"), 1);
  EXPECT_GT(hud.first("shapes"), 10);
  // The pass hands the whole view on: the map below, nothing turned black.
  Picture p;
  ASSERT_TRUE(ReadPicture(shot(), p));
  EXPECT_GT(NotSky(p), 0.5) << "the map's ground is not drawn";
  double sum = 0;
  for (unsigned char c : p.rgb) sum += c;
  EXPECT_GT(sum / static_cast<double>(p.rgb.size()), 40) << "the bloom pass darkened the view";
}

// A UDP port on which nothing listens: bound once to find it free, then let go.
int UnusedUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

TEST_F(ClientProgram, SaysSoWhenTheServerDoesNotAnswer) {
  std::string server = "127.0.0.1:" + std::to_string(UnusedUdpPort());
  Outcome o = Play("--server " + server + " --capture-when \"does not answer\" --exit-after 60");
  if (HasFatalFailure() || IsSkipped()) return;
  EXPECT_NE(o.output.find(server + " does not answer"), std::string::npos) << o.output;
  bool shown = false;
  for (const HudText& t : ReadHudList(list()).texts)
    shown =
        shown || (t.path == "client/Notice" && t.text.find("does not answer") != std::string::npos);
  EXPECT_TRUE(shown) << "the window does not say that the server does not answer";
}

TEST_F(ClientProgram, ALostConnectionInAMatchReturnsToTheLobbyAndSaysSo) {
  std::string display = Display();
  if (IsSkipped()) return;
  ChildProcess server(HF_SERVER_BINARY, {"--host", "127.0.0.1", "--port", "0", "--no-backend"},
                      true);
  ASSERT_TRUE(server.started()) << server.error();
  std::string port;
  auto until = Clock::now() + std::chrono::seconds(15);
  while (auto line = server.ReadLine(until)) {
    auto at = line->find("listening on 127.0.0.1:");
    if (at != std::string::npos) {
      port = line->substr(at + std::string("listening on 127.0.0.1:").size());
      break;
    }
  }
  ASSERT_FALSE(port.empty()) << "the room server did not say where it listens";

  ChildProcess client(
      "/bin/sh",
      {"-c", ClientCommand("DISPLAY=" + display, "--no-vsync --profile " + profile().string() +
                                                     " --server 127.0.0.1:" + port +
                                                     " --create-room --capture-when \"was lost\" "
                                                     "--exit-after 80 --hud-list " +
                                                     list().string())});
  ASSERT_TRUE(client.started());
  // Into the match (load screen, lobby, room), then the server goes away.
  std::string output;
  auto inMatch = Clock::now() + std::chrono::seconds(60);
  while (auto line = client.ReadLine(inMatch)) {
    output += *line + "\n";
    // The local player's set-up: its weapons or its body, whichever logs first.
    if (line->find("Setup Player") != std::string::npos ||
        line->find("SetupWeapons") != std::string::npos)
      break;
  }
  server.Signal(SIGTERM);
  for (const std::string& line : client.ReadRest(Clock::now() + std::chrono::seconds(60)))
    output += line + "\n";
  ASSERT_TRUE(client.WaitExit(Clock::now() + std::chrono::seconds(10))) << output;
  if (NoOpenGL(client.exitCode(), output))
    GTEST_SKIP() << "the display offers no OpenGL 3.3: " << output;
  ASSERT_EQ(client.exitCode(), 0) << output;
  ASSERT_TRUE(output.find("Setup Player") != std::string::npos ||
              output.find("SetupWeapons") != std::string::npos)
      << "the client never reached the match:\n"
      << output;
  EXPECT_NE(output.find("was lost"), std::string::npos) << output;
  bool notice = false, lobby = false;
  for (const HudText& t : ReadHudList(list()).texts) {
    notice = notice || (t.path == "client/Notice" && t.text.find("was lost") != std::string::npos);
    lobby = lobby || t.path.rfind("Canvas/", 0) == 0;
  }
  EXPECT_TRUE(notice) << "the window does not say that the connection was lost";
  EXPECT_TRUE(lobby) << "the client did not return to the lobby";
}

TEST_F(ClientProgram, RefusesWhatItCannotUse) {
  struct Case {
    const char* name;
    std::string environment, args;
    int exitCode;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no display", "DISPLAY=:9999 WAYLAND_DISPLAY=", "--exit-after 1", 2, "no display"},
      {"server without port", "", "--server localhost", 2, "HOST:PORT"},
      {"port out of range", "", "--server localhost:70000", 2, "HOST:PORT"},
      {"capture without time", "", "--screenshot x.ppm", 2, "--exit-after"},
      {"capture condition without time", "", "--capture-when Leave", 2, "--exit-after"},
      {"create and join", "", "--create-room --join Room", 2, "exclude"},
      {"unknown bot profile", "", "--bots 2 --bot-profile wizard", 2, "no profile 'wizard'"},
      {"too many bots", "", "--bots 64", 2, "--bots"},
      {"no frames to measure", "", "--bench-frames 0", 2, "--bench-frames"},
  };
  for (const Case& c : cases) {
    Outcome o = RunClient(c.environment, c.args, 30);
    ASSERT_TRUE(o.finished) << c.name << ": still running";
    EXPECT_EQ(o.exitCode, c.exitCode) << c.name << ": " << o.output;
    EXPECT_NE(o.output.find(c.message), std::string::npos) << c.name << ": " << o.output;
  }
}

TEST_F(ClientProgram, HelpListsTheKeys) {
  Outcome o = RunClient("", "--help", 30);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.exitCode, 0);
  for (const char* key : {"W A S D", "reload", "scoreboard", "weapon slots", "--server",
                          "--fullscreen", "--no-vsync"})
    EXPECT_NE(o.output.find(key), std::string::npos) << key;
}

}  // namespace
