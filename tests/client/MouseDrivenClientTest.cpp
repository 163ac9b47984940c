// The desktop client driven as a person drives it: real pointer clicks and key presses
// on its window (sent to the virtual X server by xdotool), read back from what the window
// draws and from where the game went. The lobby's slider moves to where its track is
// clicked, the create panel's dropdowns open and take the entry clicked, the room is made
// with what was chosen, Escape closes the loadout menu, and Leave returns to the lobby
// without telling of a lost connection (nor does quitting).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "VirtualDisplay.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using hf::testing_support::ChildProcess;
using hf::testing_support::TempDir;
using Clock = std::chrono::steady_clock;

struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int cx() const { return (x0 + x1) / 2; }
  int cy() const { return (y0 + y1) / 2; }
};

// The client's live list: its controls ("control x0 y0 x1 y1 path") and its drawn texts
// ("x y w h path|text").
struct LiveList {
  std::vector<std::pair<std::string, Box>> controls;
  std::vector<std::pair<std::string, std::string>> texts;  // path, text
  std::vector<Box> textBoxes;

  const Box* control(const std::string& path) const {
    for (const auto& [p, b] : controls)
      if (p == path) return &b;
    return nullptr;
  }
  // The text drawn at `path`, or "" when none is.
  std::string text(const std::string& path) const {
    for (const auto& [p, t] : texts)
      if (p == path) return t;
    return "";
  }
  bool shows(const std::string& pathPart) const {
    for (const auto& [p, t] : texts)
      if (p.find(pathPart) != std::string::npos) return true;
    return false;
  }
};

LiveList ReadLive(const std::filesystem::path& file) {
  LiveList out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    if (line.rfind("control ", 0) == 0) {
      std::string word, path;
      Box b;
      s >> word >> b.x0 >> b.y0 >> b.x1 >> b.y1 >> path;
      out.controls.emplace_back(path, b);
      continue;
    }
    auto bar = line.find('|');
    if (bar == std::string::npos) continue;
    Box b;
    int w = 0, h = 0;
    s >> b.x0 >> b.y0 >> w >> h;
    b.x1 = b.x0 + w;
    b.y1 = b.y0 + h;
    // The path runs from after the four numbers to the bar (it may hold spaces).
    std::string path = line.substr(0, bar).substr(static_cast<std::size_t>(s.tellg()) + 1);
    out.texts.emplace_back(path, line.substr(bar + 1));
    out.textBoxes.push_back(b);
  }
  return out;
}

// A command's first line of output, or "" when it fails.
std::string FirstLine(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    if (fgets(buf, sizeof buf, p)) out = buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class MouseDrivenClient : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x_.problem().empty()) GTEST_SKIP() << x_.problem();
    if (!std::filesystem::exists("/usr/bin/xdotool"))
      GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    display_ = x_.display();
  }
  void TearDown() override {
    if (client_) {
      client_->Signal(SIGKILL);
      client_->WaitExit(Clock::now() + std::chrono::seconds(5));
    }
  }

  void Start(const std::string& args) {
    // exec: the shell becomes the client, so that a signal reaches it.
    std::string command = "exec env ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 DISPLAY=" +
                          display_ + " " + HF_CLIENT_BINARY + " --no-vsync --profile " +
                          profile().string() + " --width 1280 --height 720 --hud-list " +
                          list().string() + " --hud-list-live " + args + " 2>&1";
    client_ = std::make_unique<ChildProcess>("/bin/sh", std::vector<std::string>{"-c", command});
    ASSERT_TRUE(client_->started());
  }

  // Reads the client's output and its live list until `done` holds, for up to `seconds`.
  bool Await(const std::function<bool(const LiveList&)>& done, int seconds = 40) {
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
      while (auto line = client_->ReadLine(Clock::now() + std::chrono::milliseconds(50)))
        output_ += *line + "\n";
      if (client_->Exited()) return false;
      if (done(ReadLive(list()))) return true;
    }
    return false;
  }
  bool AwaitLine(const std::string& text, int seconds = 60) {
    std::size_t from = output_.size();
    return Await([&](const LiveList&) { return output_.find(text, from) != std::string::npos; },
                 seconds);
  }

  void Click(int x, int y) {
    std::string window =
        FirstLine("DISPLAY=" + display_ + " xdotool search --sync --name Hordefall 2>/dev/null");
    ASSERT_FALSE(window.empty()) << "no client window on " << display_;
    std::string command = "DISPLAY=" + display_ + " xdotool mousemove --window " + window + " " +
                          std::to_string(x) + " " + std::to_string(y) + " click 1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  void Key(const std::string& key) {
    std::string window =
        FirstLine("DISPLAY=" + display_ + " xdotool search --sync --name Hordefall 2>/dev/null");
    ASSERT_FALSE(window.empty());
    std::string command = "DISPLAY=" + display_ + " xdotool key --window " + window + " " + key;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // Clicks a control of the live list at a share of its width (0.5: its middle).
  void ClickControl(const std::string& path, float along = 0.5f) {
    LiveList live;
    ASSERT_TRUE(Await([&](const LiveList& l) {
      live = l;
      return l.control(path) != nullptr;
    })) << "the window shows no control "
        << path << "\n"
        << output_;
    const Box* b = live.control(path);
    Click(b->x0 + static_cast<int>(static_cast<float>(b->x1 - b->x0) * along), b->cy());
  }

  std::filesystem::path profile() const { return dir_.path() / "profile"; }
  std::filesystem::path list() const { return dir_.path() / "live.txt"; }

  TempDir dir_{"mouse"};
  hf::client_testing::VirtualDisplay x_;
  std::unique_ptr<ChildProcess> client_;
  std::string display_, output_;
};

TEST_F(MouseDrivenClient, ChoosesARoomWithTheMousePlaysAndLeaves) {
  Start("--exit-after 300");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Await([](const LiveList& l) { return l.shows("OpenCreateServer/Label"); }, 90))
      << "the lobby never showed:\n"
      << output_;

  // A click three quarters along the sensitivity track (0 to 10) puts it at 7.5, shown as
  // a person reads it.
  const std::string sensitivity = "Canvas/MainMenuPanel/Settings/Sensitivity";
  ClickControl(sensitivity, 0.75f);
  EXPECT_TRUE(Await([&](const LiveList& l) { return l.text(sensitivity + "Value") == "7.5"; }))
      << ReadLive(list()).text(sensitivity + "Value");

  ClickControl("Canvas/MainMenuPanel/OpenCreateServer");
  // "Max players" shows its number, and a click on its track (2 to 30) a quarter along
  // makes it 9.
  const std::string maxPlayers = "Canvas/CreateServerPanel/MaxPlayers";
  ASSERT_TRUE(Await([&](const LiveList& l) { return l.text(maxPlayers + "Value") == "10"; }));
  ClickControl(maxPlayers, 0.25f);
  EXPECT_TRUE(Await([&](const LiveList& l) { return l.text(maxPlayers + "Value") == "9"; }));

  // Each dropdown opens on a click, lists its entries, and takes the one clicked.
  std::string chosen[2];
  const char* dropdowns[2] = {"Canvas/CreateServerPanel/GameMode", "Canvas/CreateServerPanel/Map"};
  for (int d = 0; d < 2; ++d) {
    const std::string path = dropdowns[d];
    ClickControl(path);
    LiveList open;
    ASSERT_TRUE(Await([&](const LiveList& l) {
      open = l;
      return l.shows(path + "/Item 1");
    })) << path
        << " did not open a list of its entries";
    // The last entry that is not the one already chosen (the lobby preselects at random).
    std::size_t last = open.texts.size();
    for (std::size_t i = 0; i < open.texts.size(); ++i)
      if (open.texts[i].first.rfind(path + "/Item ", 0) == 0 &&
          open.texts[i].second != open.text(path + "/Label"))
        last = i;
    ASSERT_LT(last, open.texts.size()) << path << " offers nothing else to choose";
    chosen[d] = open.texts[last].second;
    Click(open.textBoxes[last].cx(), open.textBoxes[last].cy());
    EXPECT_TRUE(Await([&](const LiveList& l) {
      return l.text(path + "/Label") == chosen[d] && !l.shows(path + "/Item");
    })) << path
        << " did not take '" << chosen[d] << "'";
  }

  // The room is made with that map: the client goes there.
  ClickControl("Canvas/CreateServerPanel/Create");
  ASSERT_TRUE(AwaitLine("hordefall: scene " + chosen[1] + "\n")) << output_;

  // The loadout menu opens with the match; Escape closes it and the knife stays in hand.
  ASSERT_TRUE(Await([](const LiveList& l) { return l.shows("GameCanvas/ContextMenu/Title"); }))
      << "no loadout menu in the match";
  Key("Escape");
  EXPECT_TRUE(Await([](const LiveList& l) {
    return !l.shows("GameCanvas/ContextMenu") && l.text("GameCanvas/WeaponSlots/Knife/Name") == "Knife";
  }));

  // Leave: back in the lobby, with no word of a lost connection.
  ClickControl("GameCanvas/LeaveButton");
  ASSERT_TRUE(AwaitLine("hordefall: scene Lobby\n")) << output_;
  ASSERT_TRUE(Await([](const LiveList& l) { return l.shows("OpenCreateServer/Label"); }));
  EXPECT_FALSE(ReadLive(list()).shows("client/Notice"));

  // Quitting says nothing of a loss either.
  client_->Signal(SIGTERM);
  for (const std::string& line : client_->ReadRest(Clock::now() + std::chrono::seconds(30)))
    output_ += line + "\n";
  ASSERT_TRUE(client_->WaitExit(Clock::now() + std::chrono::seconds(10)));
  EXPECT_EQ(client_->exitCode(), 0) << output_;
  EXPECT_EQ(output_.find("was lost"), std::string::npos) << output_;

  // The slider's value is the device's setting now.
  std::ifstream settings(profile() / "Desktop" / "settings.json");
  std::string stored((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
  EXPECT_NE(stored.find("7.5"), std::string::npos) << stored;
}

}  // namespace
