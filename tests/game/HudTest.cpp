// The match HUD: the GameCanvas template's wiring, the win panels, the health bar, the
// damage text and its one-second routine, and leaving the match for the lobby.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HudFixture.h"
#include "engine/core/App.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiDump.h"
#include "game/GameTypes.h"
#include "game/hud/ChatMessage.h"
#include "game/hud/GameUI.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

// Runs the match HUD inside a bare App, or inside two simulated clients where leaving a match
// matters, and reads results back from the widgets. HudApp builds the canvas once per test; the
// tests then call GameUI directly, advance time with Frames and compare label texts or panel
// visibility. Time moves only through ticks of this length, so 50 frames make one second and the
// frame counts in the damage tests are computed from it.
constexpr float kFrame = 0.02f;

// A lone App with the HUD built from "GameCanvas", as the match controller builds it.
class HudApp : public ::testing::Test {
 protected:
  // The scope covers the instantiation only. The test bodies here run outside it and reach the HUD
  // through GameUI::Instance.Get(app), which takes the App explicitly.
  HudApp() : app(testing_support::QuietConfig("hud", GameRegistry(), HF_ASSETS_DIR)) {
    engine::AppScope scope(app);
    canvas = app.Instantiate("GameCanvas");
  }

  // Dereferences the App's instance without a check, so it needs the canvas to have been built.
  // The wiring test asserts the instance before it calls this.
  GameUI& ui() { return *GameUI::Instance.Get(app).Get(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) app.Tick(kFrame);
  }
  std::string DamageText() { return ui().damageText->text; }

  engine::App app;
  engine::GameObject* canvas = nullptr;
};

// Compares each serialized reference of GameUI with the scene path it should point to, so a
// renamed or moved object in the template fails here with the field's name.
TEST_F(HudApp, CanvasWiresEveryWidgetToItsField) {
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(ErrorLines(app), "");
  ASSERT_NE(GameUI::Instance.Get(app).Get(), nullptr);
  EXPECT_EQ(GameUI::Instance.Get(app).Get(), canvas->GetComponent<GameUI>());

  GameUI& u = ui();
  // Generic because the fields refer to different component types. An unset reference becomes null
  // instead of being dereferenced, which lets the loop below report the field by name.
  auto objectOf = [](auto& ref) -> engine::GameObject* {
    return ref ? &ref->gameObject() : nullptr;
  };
  struct Case {
    const char* field;
    engine::GameObject* object;
    const char* path;
  } cases[] = {
      {"main_panel", u.local_shop_panel_settings.main_panel.Get(), "GameCanvas/ShopPanel"},
      {"first_panel", u.local_shop_panel_settings.first_panel.Get(),
       "GameCanvas/ShopPanel/FirstPanel"},
      {"second_panel", u.local_shop_panel_settings.second_panel.Get(),
       "GameCanvas/ShopPanel/SecondPanel"},
      {"chat_root", objectOf(u.chat_panel_settings.chat_root), "GameCanvas/ChatPanel/ChatRoot"},
      {"mainPanel", objectOf(u.playerScoreSettings.mainPanel), "GameCanvas/ScorePanel"},
      {"humanRoot", objectOf(u.playerScoreSettings.humanRoot), "GameCanvas/ScorePanel/HumanRoot"},
      {"zombieRoot", objectOf(u.playerScoreSettings.zombieRoot),
       "GameCanvas/ScorePanel/ZombieRoot"},
      {"human_win_panel", u.human_win_panel.Get(), "GameCanvas/HumanWinPanel"},
      {"zombie_win_panel", u.zombie_win_panel.Get(), "GameCanvas/ZombieWinPanel"},
      {"timer", objectOf(u.timer), "GameCanvas/Timer"},
      {"hp", objectOf(u.hp), "GameCanvas/HealthPanel/Hp"},
      {"bullets", objectOf(u.bullets), "GameCanvas/Bullets"},
      {"rayInfo", objectOf(u.rayInfo), "GameCanvas/RayInfo"},
      {"hp_slider", objectOf(u.hp_slider), "GameCanvas/HealthPanel/HpSlider"},
      {"kill_feed_root", objectOf(u.kill_feed_root), "GameCanvas/KillFeed"},
      {"weaponSlotsRoot", objectOf(u.weaponSlotsRoot), "GameCanvas/WeaponSlots"},
      {"damageText", objectOf(u.damageText), "GameCanvas/DamageText"},
  };
  for (const Case& c : cases) {
    // A null object ends the test, since ObjectPath needs a real one. A wrong path is only
    // recorded, so one run lists all the misplaced fields.
    ASSERT_NE(c.object, nullptr) << c.field;
    EXPECT_EQ(engine::ObjectPath(*c.object), c.path) << c.field;
  }

  // Hidden until a round ends or the score control is held.
  EXPECT_FALSE(u.human_win_panel->activeSelf());
  EXPECT_FALSE(u.zombie_win_panel->activeSelf());
  EXPECT_FALSE(u.playerScoreSettings.mainPanel->gameObject().activeSelf());
  EXPECT_FALSE(u.local_shop_panel_settings.main_panel->activeSelf());
}

// Reads the calls stored on the two events, method name and target, without firing them. The names
// are compared as strings, so renaming either handler has to be matched in the template and here.
TEST_F(HudApp, ChatInputAndLeaveButtonCallTheirHandlers) {
  engine::GameObject* input = app.Find("GameCanvas/ChatPanel/ChatInput");
  ASSERT_NE(input, nullptr);
  ASSERT_NE(input->GetComponent<ChatMessage>(), nullptr);
  auto* field = input->GetComponent<engine::InputField>();
  ASSERT_NE(field, nullptr);
  // Exactly one call: the size guards the index below, and a second entry would send the message
  // twice.
  ASSERT_EQ(field->onEndEdit.persistentCalls().size(), 1u);
  EXPECT_EQ(field->onEndEdit.persistentCalls()[0].method, "SendMessageToChat");
  EXPECT_EQ(field->onEndEdit.persistentCalls()[0].target.Get(), input);

  engine::GameObject* leave = app.Find("GameCanvas/LeaveButton");
  ASSERT_NE(leave, nullptr);
  auto* button = leave->GetComponent<engine::Button>();
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(button->onClick.persistentCalls().size(), 1u);
  EXPECT_EQ(button->onClick.persistentCalls()[0].method, "Disconnect");
  EXPECT_EQ(button->onClick.persistentCalls()[0].target.Get(), canvas);
}

// Each row starts with both panels hidden, because the row before it ends with HideWinPanel. The
// Spectator row fixes that a type other than Human gets the zombie panel.
TEST_F(HudApp, WinPanelShowsHumansOnlyForHumansAndHideClearsBoth) {
  struct Case {
    PlayerType type;
    bool human, zombie;
  } cases[] = {
      {PlayerType::Human, true, false},
      {PlayerType::Zombie, false, true},
      {PlayerType::Spectator, false, true},
  };
  for (const Case& c : cases) {
    ui().ShowWinPanel(c.type);
    EXPECT_EQ(ui().human_win_panel->activeSelf(), c.human) << static_cast<int>(c.type);
    EXPECT_EQ(ui().zombie_win_panel->activeSelf(), c.zombie) << static_cast<int>(c.type);
    ui().HideWinPanel();
    EXPECT_FALSE(ui().human_win_panel->activeSelf());
    EXPECT_FALSE(ui().zombie_win_panel->activeSelf());
  }
  // Two shows with no hide between them: a single HideWinPanel has to clear whatever both calls
  // left visible.
  ui().ShowWinPanel(PlayerType::Human);
  ui().ShowWinPanel(PlayerType::Zombie);
  ui().HideWinPanel();
  EXPECT_FALSE(ui().human_win_panel->activeSelf());
  EXPECT_FALSE(ui().zombie_win_panel->activeSelf());
}

TEST_F(HudApp, HpSliderTakesTheMaximumThenTheValueAndShowsTheNumber) {
  struct Case {
    float health, max;
    const char* shown;
  } cases[] = {
      {87.5f, 100, "87.5"},
      {100, 100, "100"},
      {150, 200, "150"},  // above the old maximum: it must be raised first
      {0, 100, "0"},
      {33.333333f, 100, "33.33333"},
      {1234567, 2000000, "1234567"},
  };
  for (const Case& c : cases) {
    // Puts the slider back to one known maximum, so no row depends on the one before it. In the
    // last row a value of 1234567 would be held at 100 if it were set before the new maximum.
    ui().hp_slider->SetMaxValue(100);
    ui().SetHpSlider(c.health, c.max);
    EXPECT_FLOAT_EQ(ui().hp_slider->maxValue(), c.max) << c.shown;
    EXPECT_FLOAT_EQ(ui().hp_slider->value(), c.health) << c.shown;
    EXPECT_EQ(ui().hp->text, c.shown);
  }
}

// Seven digits are kept: 33.333333 loses its last 3, and 12345678, with eight digits before the
// point, turns into 1.234568E+07 with the last digit rounded up. Negative zero prints without its
// sign, and exponents have at least two digits.
TEST(GameUIFormat, GeneralFormatHasUpToSevenSignificantDigits) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {100, "100"},
      {87.5f, "87.5"},
      {40, "40"},
      {0.1f, "0.1"},
      {33.333333f, "33.33333"},
      {-5, "-5"},
      {-0.0f, "0"},
      {1234567, "1234567"},
      {12345678, "1.234568E+07"},
      {0.00001f, "1E-05"},
      {0.5f, "0.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatGeneral(c.value), c.text) << c.text;
}

// The second call comes at frame 30, so the label is due to clear at frame 80. A first routine
// left running would clear it at frame 50, which the check at frame 55 would catch. The last two
// checks stand at frames 78 and 81, on either side of the due time.
TEST_F(HudApp, DamageTextStaysUntilOneSecondAfterTheLastCall) {
  ui().ShowTakeDamage(60);
  EXPECT_EQ(DamageText(), "60 HP");
  Frames(30);  // 0.6 s
  ui().ShowTakeDamage(40);
  EXPECT_EQ(DamageText(), "40 HP");
  Frames(25);  // 1.1 s: past the first call's second
  EXPECT_EQ(DamageText(), "40 HP");
  Frames(23);  // 1.56 s
  EXPECT_EQ(DamageText(), "40 HP");
  Frames(3);  // 1.62 s
  EXPECT_EQ(DamageText(), "");
}

// The routine does not compare the text before clearing, so another text written to the same label
// within the second is lost too. The checks stand at 0.96 s and 1.02 s.
TEST_F(HudApp, DamageRoutineClearsWhateverTheLabelHoldsAfterItsSecond) {
  ui().ShowTakeDamage(87.5f);
  EXPECT_EQ(DamageText(), "87.5 HP");
  ui().damageText->text = "<color=yellow>Time to infection </color> <color=red>9</color> ";
  Frames(48);
  EXPECT_NE(DamageText(), "");
  Frames(3);
  EXPECT_EQ(DamageText(), "");
}

TEST(GameUIDisconnect, LeavesTheRoomAsInactiveDisconnectsAndLoadsTheLobbyAfterAMoment) {
  net::SimHarness sim(HudOptions(2));
  // The 60 s lifetime for a departed player's slot is far longer than all waits in this test, so
  // the slot cannot run out before the last check.
  ASSERT_TRUE(EnterHudMatch(sim, 0, /*playerTtlMs=*/60000));
  ASSERT_TRUE(EnterHudMatch(sim, 1));
  // Read while client 1 is still in the room; client 0 uses the number at the end to look up the
  // slot.
  const std::int32_t leaver = sim.client(1).LocalPlayer().actorNumber;

  engine::GameObject* leave = sim.app(1).Find("GameCanvas/LeaveButton");
  ASSERT_NE(leave, nullptr);
  const double clickedAt = sim.now();
  {
    engine::AppScope scope(sim.app(1));
    ASSERT_TRUE(leave->GetComponent<engine::Button>()->Click());
  }
  // No simulation step has run since the click, so the handler itself must disconnect rather than
  // leave it to a later frame.
  EXPECT_EQ(sim.client(1).state(), net::ClientState::Disconnected);

  // Together with the 0.3 s limit below this brackets the delay: the HUD scene is still there
  // after 0.15 s, and the lobby has to be loaded by 0.3 s.
  sim.RunFor(0.15);
  EXPECT_EQ(sim.app(1).scene().name(), kHudScene);  // not at once
  ASSERT_TRUE(sim.RunUntil([&] { return sim.app(1).scene().name() == "Lobby"; }, 2));
  EXPECT_LE(sim.now() - clickedAt, 0.3);
  EXPECT_EQ(sim.client(1).state(), net::ClientState::Disconnected);

  // The room keeps the slot of a player who left as inactive.
  ASSERT_TRUE(sim.RunUntil(
      [&] {
        // Asked of the client that stayed, which learns of the departure over the network. A null
        // player only keeps the wait going until its limit.
        net::Player* p = sim.client(0).CurrentRoom()->GetPlayer(leaver);
        return p && p->isInactive;
      },
      2));
}

}  // namespace
}  // namespace hf::testing
