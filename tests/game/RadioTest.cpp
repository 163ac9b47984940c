// Radio phrases: picked from the context menu opened by the "Radio" button, shown,
// played and marked once on every client, with a cooldown for the sender.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HudFixture.h"
#include "MatchFixture.h"
#include "engine/audio/AudioSink.h"
#include "engine/core/App.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/core/NetworkObjectManager.h"
#include "game/hud/ContextUIMenu.h"
#include "game/hud/RadioManager.h"
#include "game/hud/StatsBar.h"
#include "game/player/PlayerManager.h"
#include "net/view/NetworkView.h"

namespace hf::testing {
namespace {

using Lines = std::vector<std::string>;

// Compares whole lines, markup included, so a test can tell a phrase shown once from one shown
// twice.
int Count(const Lines& lines, const std::string& line) {
  int n = 0;
  for (const auto& l : lines) n += l == line ? 1 : 0;
  return n;
}

struct RadioRoom : ::testing::Test {
  // The infection is put off to 1000, far beyond the few seconds a test runs, so no side changes
  // in the middle of one.
  MatchSim m{3, [](GameModeData& mode) { mode.timeToStartInfection = 1000; }};
  void SetUp() override {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(m.Enter(i));
    m.sim.RunFor(3);  // the join lines are gone
  }
  // Presses "Radio" on App i for one frame and taps entry `index` of the list it opens.
  void Choose(int i, std::size_t index) {
    engine::App& app = m.sim.app(i);
    // The button is held over at least one frame and then released, so the next call is a fresh
    // press.
    app.input().SetButton("Radio", true);
    m.sim.RunFor(0.05);
    app.input().SetButton("Radio", false);
    engine::AppScope scope(app);
    ContextUIMenu* menu = ContextUIMenu::Instance.Get(app).Get();
    ASSERT_TRUE(menu && menu->isOpen());
    ASSERT_EQ(menu->panelName->text, "Radio");
    ASSERT_LT(index, menu->entities.size());
    ASSERT_TRUE(menu->entities[index]->GetComponentInChildren<engine::Button>(true)->Click());
  }
  // Looks the player up in App i's own registry. Null means App i knows no such player or it has
  // no stats bar, so test for that before using the result.
  engine::GameObject* MarkOver(int i, const std::string& nick) {
    engine::AppScope scope(m.sim.app(i));
    PlayerManager* p = NetworkObjectManager::Instance()->GetPlayer(nick);
    return p && p->statsBar ? &p->statsBar->radioImage->gameObject() : nullptr;
  }
};

TEST_F(RadioRoom, APhraseReachesEveryClientOnceWithItsSoundAndMark) {
  const std::string line = "<color=red>Player1:</color> <color=green> (Radio) </color> Go go go!";
  Choose(0, 0);
  m.sim.RunFor(0.5);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Count(ChatLines(m.sim.app(i)), line), 1) << i;
    EXPECT_EQ(m.sim.app(i).audio().Count("RadioGogogo"), 1u) << i;
  }
  for (int i = 1; i < 3; ++i) {
    ASSERT_NE(MarkOver(i, "Player1"), nullptr);
    EXPECT_TRUE(MarkOver(i, "Player1")->activeSelf()) << i;
  }
  // One call to all targets counts as one send, though three clients show it.
  EXPECT_EQ(m.Sent(0, "PlayRadioMessage").size(), 1u);
  // About 1.7 s after the tap the mark must be gone; at 0.5 s it was still up.
  m.sim.RunFor(1.2);
  for (int i = 1; i < 3; ++i) EXPECT_FALSE(MarkOver(i, "Player1")->activeSelf()) << i;
}

TEST_F(RadioRoom, ASecondPhraseWithinTheDelayShowsTheCooldownToTheSenderOnly) {
  const std::string wait = "<color=red>Wait 8 seconds</color> ";
  Choose(0, 0);
  m.sim.RunFor(5);
  // The tap lands about 5.05 s after the first one. The notice still names the full 8 seconds, not
  // the 3 or so that remain.
  Choose(0, 1);
  m.sim.RunFor(0.3);
  EXPECT_EQ(ChatLines(m.sim.app(0)), Lines{wait});
  EXPECT_EQ(Count(ChatLines(m.sim.app(1)), wait), 0);
  EXPECT_EQ(m.Sent(0, "PlayRadioMessage").size(), 1u);
  m.sim.RunFor(3);  // 8 s after the first send
  // This tap comes at about 8.4 s. It goes through only because the refused one at 5.05 s did not
  // restart the delay.
  Choose(0, 1);
  m.sim.RunFor(0.3);
  EXPECT_EQ(m.Sent(0, "PlayRadioMessage").size(), 2u);
  EXPECT_EQ(Count(ChatLines(m.sim.app(2)),
                  "<color=red>Player1:</color> <color=green> (Radio) </color> Cover me!"),
            1);
}

TEST_F(RadioRoom, AnUnknownPhraseIsIgnoredWithALogLine) {
  {
    engine::AppScope scope(m.sim.app(1));
    // Calling the view directly skips the menu, which offers just known phrases. The target is
    // All, so the sender has to reject the name and log it too.
    RadioManager::Instance.Get(m.sim.app(1))
        ->GetComponent<net::NetworkView>()
        ->Call("PlayRadioMessage", net::RpcTarget::All, std::string("Nope"));
  }
  m.sim.RunFor(0.3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(ChatLines(m.sim.app(i)).empty()) << i;
    bool logged = false;
    for (const auto& l : m.sim.app(i).log().lines()) {
      logged = logged || l.text.find("unknown radio phrase 'Nope'") != std::string::npos;
    }
    EXPECT_TRUE(logged) << i;
  }
  EXPECT_FALSE(MarkOver(0, "Player2")->activeSelf());
}

}  // namespace
}  // namespace hf::testing
