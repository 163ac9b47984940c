// The full-screen tints: the screen shows the tint switched on last among those still
// on, an effect switched on twice needs two removals, and unknown names change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HudFixture.h"
#include "engine/core/App.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiDump.h"
#include "game/GameTypes.h"
#include "game/hud/ScreenEffect.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

// Builds a quiet app with the whole GameCanvas in it and drives the ScreenEffect that the canvas
// registers as the app's Instance. The tests switch effects on and off by name, then read the
// result back two ways: Shown() turns the screen's colour into an effect name, and ActiveNames()
// copies the list of effects still on. The constructor's scope ends with it, so each test that
// switches effects opens its own AppScope first.
class ScreenEffectApp : public ::testing::Test {
 protected:
  ScreenEffectApp() : app(testing_support::QuietConfig("tint", GameRegistry(), HF_ASSETS_DIR)) {
    engine::AppScope scope(app);
    app.Instantiate("GameCanvas");
  }
  ScreenEffect& effects() { return *ScreenEffect::Instance.Get(app).Get(); }
  // The effect name whose colour the screen shows, or "" while it is hidden.
  std::string Shown() {
    // An inactive screen object counts as hidden whatever colour it still holds, so activity is
    // tested before colour.
    engine::Image& screen = *effects().screen;
    if (!screen.gameObject().activeSelf()) return "";
    for (const Effect& e : effects().effects) {
      // The first effect with the same colour wins, so this names the right one only while the
      // colours differ, which the first test checks.
      if (e.color == screen.color) return e.name;
    }
    return "<other colour>";
  }
  // Oldest first, with an effect that was switched on twice listed twice.
  std::vector<std::string> ActiveNames() {
    std::vector<std::string> out;
    for (const Effect& e : effects().activeEffects) out.push_back(e.name);
    return out;
  }

  engine::App app;
};

TEST_F(ScreenEffectApp, CanvasDefinesBloodAndFreezeOverAHiddenScreen) {
  EXPECT_EQ(ErrorLines(app), "");
  ASSERT_NE(ScreenEffect::Instance.Get(app).Get(), nullptr);
  ASSERT_TRUE(effects().screen);
  EXPECT_EQ(engine::ObjectPath(effects().screen->gameObject()), "GameCanvas/ScreenEffect/Screen");
  EXPECT_FALSE(effects().screen->gameObject().activeSelf());
  EXPECT_TRUE(effects().activeEffects.empty());
  // Must stop the test on failure, since the next lines index both entries.
  ASSERT_EQ(effects().effects.size(), 2u);
  EXPECT_EQ(effects().effects[0].name, "Blood");
  EXPECT_EQ(effects().effects[1].name, "Freeze");
  EXPECT_NE(effects().effects[0].color, effects().effects[1].color);
  // Drawn first, so every other widget of the HUD lies on top of the tint.
  EXPECT_EQ(effects().transform().GetSiblingIndex(), 0);
}

TEST_F(ScreenEffectApp, TheLatestEffectStillOnIsShown) {
  enum Op { On, Off, AllOff };
  struct Step {
    Op op;
    // Ignored by AllOff steps, which pass "".
    const char* name;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    // "" stands for a hidden screen, as in Shown().
    std::string shown;
    std::vector<std::string> active;
  } cases[] = {
      {"one on", {{On, "Blood"}}, "Blood", {"Blood"}},
      {"the newer covers the older",
       {{On, "Blood"}, {On, "Freeze"}},
       "Freeze",
       {"Blood", "Freeze"}},
      {"removing the newer uncovers the older",
       {{On, "Blood"}, {On, "Freeze"}, {Off, "Freeze"}},
       "Blood",
       {"Blood"}},
      {"removing both hides the screen",
       {{On, "Blood"}, {On, "Freeze"}, {Off, "Freeze"}, {Off, "Blood"}},
       "",
       {}},
      {"removing the older keeps the newer",
       {{On, "Blood"}, {On, "Freeze"}, {Off, "Blood"}},
       "Freeze",
       {"Freeze"}},
      {"twice on, once off stays on",
       {{On, "Freeze"}, {On, "Freeze"}, {Off, "Freeze"}},
       "Freeze",
       {"Freeze"}},
      {"off removes the first occurrence only",
       {{On, "Freeze"}, {On, "Blood"}, {On, "Freeze"}, {Off, "Freeze"}},
       "Freeze",
       {"Blood", "Freeze"}},
      {"off of an effect that is not on", {{Off, "Blood"}}, "", {}},
      {"off of one that is not on keeps the rest",
       {{On, "Freeze"}, {Off, "Blood"}},
       "Freeze",
       {"Freeze"}},
      {"all off", {{On, "Blood"}, {On, "Freeze"}, {On, "Blood"}, {AllOff, ""}}, "", {}},
      {"on again after all off",
       {{On, "Blood"}, {AllOff, ""}, {On, "Freeze"}},
       "Freeze",
       {"Freeze"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::AppScope scope(app);
    // The cases share one app, so each starts by dropping what the case before left on.
    effects().DisableAllEffect();
    for (const Step& s : c.steps) {
      if (s.op == On) effects().ActiveEffect(s.name);
      if (s.op == Off) effects().DisableEffect(s.name);
      if (s.op == AllOff) effects().DisableAllEffect();
    }
    EXPECT_EQ(Shown(), c.shown);
    // The list tells apart what the screen alone cannot. For Freeze, Blood, Freeze with Freeze
    // taken off, dropping the first leaves Blood, Freeze; dropping the last would leave Freeze,
    // Blood.
    EXPECT_EQ(ActiveNames(), c.active);
    EXPECT_EQ(engine::IsWidgetVisible(*effects().screen), !c.shown.empty());
  }
  // Switching off a known effect that is not on is no error, unlike an unknown name.
  EXPECT_EQ(ErrorLines(app), "");
}

TEST_F(ScreenEffectApp, AnUnknownNameIsAnErrorAndChangesNothing) {
  engine::AppScope scope(app);
  // A tint is already on, so a change made by the unknown name would show.
  effects().ActiveEffect("Blood");
  effects().ActiveEffect("Fire");
  EXPECT_EQ(Shown(), "Blood");
  EXPECT_EQ(ActiveNames(), std::vector<std::string>{"Blood"});
  effects().DisableEffect("Fire");
  EXPECT_EQ(Shown(), "Blood");
  EXPECT_EQ(ActiveNames(), std::vector<std::string>{"Blood"});
  // Two lines: one from ActiveEffect and one from DisableEffect. The third "Fire" comes after this
  // count.
  EXPECT_EQ(app.log().Count(engine::LogLevel::Error, "no effect 'Fire'"), 2u) << ErrorLines(app);

  effects().DisableAllEffect();
  effects().ActiveEffect("Fire");
  EXPECT_EQ(Shown(), "");  // a hidden screen stays hidden
}

}  // namespace
}  // namespace hf::testing
