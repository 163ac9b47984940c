// The frame-rate counter, the spinning icon and the slider value label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/ui/Text.h"
#include "game/GameTypes.h"
#include "game/hud/FloatToStringText.h"
#include "game/hud/FpsDisplay.h"
#include "game/hud/RotateIcon.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

// Runs three small HUD components, each on a bare object in an app without a scene. Time moves
// only through app.Tick, so the frame-rate and spin results follow from the tick lengths, while
// the label is called directly.
class WidgetApp : public ::testing::Test {
 protected:
  WidgetApp() : app(testing_support::QuietConfig("widgets", GameRegistry(), HF_ASSETS_DIR)) {}
  engine::App app;
};

TEST_F(WidgetApp, FrameRateTextChangesAtMostOncePerInterval) {
  engine::AppScope scope(app);
  engine::GameObject* o = app.CreateGameObject("Fps");
  auto* text = o->AddComponent<engine::Text>();
  auto* fps = o->AddComponent<FpsDisplay>();
  fps->interval = 0.5f;
  int writes = 0;
  std::string shownText;
  for (int frame = 0; frame < 100; ++frame) {  // 2 s at 50 frames a second
    // Emptied before each tick so that a write is noticed even when it repeats the same number.
    text->text.clear();
    app.Tick(0.02f);
    if (!text->text.empty()) ++writes, shownText = text->text;
  }
  // 100 frames of 0.02 s make 2 s, which holds four intervals of 0.5 s; rounding may cost one.
  EXPECT_LE(writes, 4);
  EXPECT_GE(writes, 3);
  // The last frame may have written nothing, so the last text seen is put back.
  text->text = shownText;
  // The smoothed frame time nears 0.02 s: the rate shows as a whole number near 50.
  const int shown = std::stoi(text->text);
  EXPECT_GE(shown, 50);
  EXPECT_LE(shown, 120);
  EXPECT_EQ(text->text.find('.'), std::string::npos);
}

TEST_F(WidgetApp, IconSpinsClockwiseAtItsSpeed) {
  engine::AppScope scope(app);
  auto* icon = app.CreateGameObject("Icon")->AddComponent<RotateIcon>();
  for (int i = 0; i < 10; ++i) app.Tick(0.1f);
  // Ten ticks of 0.1 s turn the icon by 50 degrees; clockwise is negative z, read back as 310.
  EXPECT_NEAR(icon->transform().eulerAngles().z, 360 - 50, 0.05);
}

TEST_F(WidgetApp, ValueLabelUsesTheShortestGeneralForm) {
  engine::AppScope scope(app);
  engine::GameObject* o = app.CreateGameObject("Value");
  auto* label = o->AddComponent<FloatToStringText>();
  label->ui_text = o->AddComponent<engine::Text>();
  struct Case {
    float value;
    const char* text;
  } cases[] = {{1, "1"},   {0.5f, "0.5"},       {2.35f, "2.35"}, {-3.125f, "-3.125"},
               {10, "10"}, {1234567, "1234567"}};
  for (const Case& c : cases) {
    label->SetValue(c.value);
    // 1234567 has seven digits; a plain six-digit general format would give 1.23457e+06.
    EXPECT_EQ(label->ui_text->text, c.text);
  }
}

}  // namespace
}  // namespace hf::testing
