// The client's two bridges to the game: the HUD drawn from the widget models must put
// each control where the person sees it, so that a click there acts on it; and keyboard
// and mouse must arrive as the touch input the game reads.
#include <gtest/gtest.h>

#include <imgui.h>

#include <string>

#include "client/HudRenderer.h"
#include "client/InputMapper.h"
#include "client/OffscreenImGui.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiDump.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "game/GameTypes.h"
#include "net/sim/SimHarness.h"
#include "physics/PhysicsSetup.h"
#include "services/AdvertService.h"
#include "services/DeviceInfo.h"

namespace {

using hf::client::DrawnText;
using hf::client::HudRenderer;

constexpr float kWidth = 1280, kHeight = 720;

class ClientLobby : public ::testing::Test {
 protected:
  void SetUp() override {
    hf::net::SimOptions o;
    o.clients = 1;
    o.registry = hf::GameRegistry();
    o.setupApp = [](hf::engine::App& app, int) {
      hf::physics::InstallPhysics(app);
      hf::services::InstallDeviceInfo(app, app.label());
      hf::services::InstallAdvertService(app);
    };
    sim_ = std::make_unique<hf::net::SimHarness>(std::move(o));
    hf::engine::SetScreenSize(app(), {kWidth, kHeight});
    {
      hf::engine::AppScope scope(app());
      ASSERT_TRUE(app().LoadSceneNow("Lobby"));
    }
    sim_->RunFor(1.0);
    imgui_ = std::make_unique<hf::client::OffscreenImGui>(kWidth, kHeight);
  }
  void TearDown() override {
    imgui_.reset();
    sim_.reset();
  }
  hf::engine::App& app() { return sim_->app(0); }

  // One HUD frame with the mouse at `at`, its left button as given.
  void Frame(ImVec2 at, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    hud_.Draw(app(), kWidth, kHeight, true);
    ImGui::Render();
  }
  void ClickAt(ImVec2 at) {
    Frame(at, false);
    Frame(at, true);
    Frame(at, false);
    sim_->RunFor(0.1);
  }
  const DrawnText* Shown(const std::string& text) {
    for (const DrawnText& t : hud_.texts())
      if (t.text == text) return &t;
    return nullptr;
  }
  static ImVec2 Centre(const DrawnText& t) { return ImVec2(t.x + t.w / 2, t.y + t.h / 2); }

  std::unique_ptr<hf::net::SimHarness> sim_;
  std::unique_ptr<hf::client::OffscreenImGui> imgui_;
  HudRenderer hud_;
};

TEST_F(ClientLobby, AClickWhereAButtonIsDrawnPressesIt) {
  Frame(ImVec2(0, 0), false);
  const DrawnText* create = Shown("Create room");
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(hf::engine::DumpVisibleUi(app()).find("CreateServerPanel"), std::string::npos);
  // A click beside the button does nothing; on it, the create-room panel opens.
  ClickAt(ImVec2(create->x + create->w / 2, create->y - 60));
  EXPECT_EQ(hf::engine::DumpVisibleUi(app()).find("CreateServerPanel"), std::string::npos);
  EXPECT_FALSE(hud_.OverControl(create->x + create->w / 2, create->y - 60));
  EXPECT_TRUE(hud_.OverControl(Centre(*create).x, Centre(*create).y));
  ClickAt(Centre(*create));
  EXPECT_NE(hf::engine::DumpVisibleUi(app()).find("CreateServerPanel"), std::string::npos)
      << hf::engine::DumpVisibleUi(app());
}

TEST_F(ClientLobby, DraggingTheSensitivitySliderSetsItsValue) {
  Frame(ImVec2(0, 0), false);
  const DrawnText* label = Shown("Sensitivity");
  ASSERT_NE(label, nullptr);
  const DrawnText* value = nullptr;
  for (const DrawnText& t : hud_.texts())
    if (t.path.find("SensitivityValue") != std::string::npos) value = &t;
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->text, "1");
  // The bar lies just under its label and spans from the label's left to the value's right.
  float left = label->x - 40, right = value->x + value->w + 30;
  ImVec2 middle((left + right) / 2, label->y + label->h + 15);
  Frame(middle, false);
  Frame(middle, true);
  Frame(middle, true);
  Frame(middle, false);
  sim_->RunFor(0.1);
  Frame(ImVec2(0, 0), false);
  value = nullptr;
  for (const DrawnText& t : hud_.texts())
    if (t.path.find("SensitivityValue") != std::string::npos) value = &t;
  ASSERT_NE(value, nullptr);
  EXPECT_NE(value->text, "1") << "the drag did not move the slider";
}

TEST_F(ClientLobby, ALabelFitsItsBoxOnOneLine) {
  // A weapon slot's name box, as the slot bar has it; one long word and a few short ones.
  hf::engine::GameObject* canvas = app().Find("Canvas");
  ASSERT_NE(canvas, nullptr);
  struct Case {
    const char* text;
    bool oneLine;  // a single word stays on one line; words may wrap
  };
  for (Case c : {Case{"FreezeGrenade", true}, Case{"Knife", true}, Case{"a b c d e f g h i j", false}}) {
    hf::engine::GameObject* box = app().CreateGameObject("SlotName", &canvas->transform());
    box->AddComponent<hf::engine::RectTransform>()->SetSizeDelta({140, 30});
    auto* label = box->AddComponent<hf::engine::Text>();
    label->text = c.text;
    label->fontSize = 22;
    Frame(ImVec2(0, 0), false);
    const DrawnText* drawn = Shown(c.text);
    ASSERT_NE(drawn, nullptr) << c.text;
    float scale = canvas->GetComponent<hf::engine::Canvas>()->scaleFactor();
    EXPECT_LE(drawn->w, 140 * scale + 0.5f) << c.text << " is wider than its box";
    if (c.oneLine) {
      EXPECT_LE(drawn->h, 22 * scale * 1.5f) << c.text << " wraps";
    }
    app().DestroyImmediate(box);
  }
}

SDL_Event Key(SDL_Keycode key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = key;
  return e;
}

TEST_F(ClientLobby, KeysAndMouseArriveAsTheTouchInput) {
  hf::engine::Input& in = app().input();
  in.DefineTouchPad("Touchpad", "Touch X", "Touch Y");
  // The look axes live for one frame: read them as the game does, during it.
  float touchX = 0, touchY = 0;
  app().AddAfterUpdateHook([&] {
    touchX = in.GetAxis("Touch X");
    touchY = in.GetAxis("Touch Y");
  });
  hf::client::InputMapper mapper(0.5f);
  int slot = -1;
  auto feed = [&](const SDL_Event& e, bool captured) {
    return mapper.Handle(app(), e, captured, true, slot);
  };
  feed(Key(SDLK_w, true), true);
  feed(Key(SDLK_d, true), true);
  feed(Key(SDLK_r, true), true);
  SDL_Event fire{};
  fire.type = SDL_MOUSEBUTTONDOWN;
  fire.button.button = SDL_BUTTON_LEFT;
  feed(fire, true);
  SDL_Event look{};
  look.type = SDL_MOUSEMOTION;
  look.motion.xrel = 10;
  look.motion.yrel = -4;
  feed(look, true);
  mapper.Apply(app(), true);
  sim_->Step();
  EXPECT_EQ(in.GetAxis("Joystick Vertical"), 1);
  EXPECT_EQ(in.GetAxis("Joystick Horizontal"), 1);
  EXPECT_TRUE(in.GetButton("Fire"));
  EXPECT_TRUE(in.GetButton("Reload"));
  EXPECT_FLOAT_EQ(touchX, 5);
  EXPECT_FLOAT_EQ(touchY, 2);

  // Released keys stop; with the mouse free (menus), motion does not look and a click does not
  // fire.
  feed(Key(SDLK_w, false), false);
  SDL_Event up = fire;
  up.type = SDL_MOUSEBUTTONUP;
  feed(up, false);
  feed(look, false);
  feed(fire, false);
  mapper.Apply(app(), true);
  sim_->Step();
  EXPECT_EQ(in.GetAxis("Joystick Vertical"), 0);
  EXPECT_FALSE(in.GetButton("Fire"));
  EXPECT_FLOAT_EQ(touchX, 0);

  // Number keys pick weapon slots, counted from 0.
  EXPECT_TRUE(feed(Key(SDLK_3, true), true));
  EXPECT_EQ(slot, 2);
  EXPECT_FALSE(feed(Key(SDLK_q, true), true));
}

}  // namespace

namespace {

// A list in a scroll view on a canvas of its own: five rows of 80 in a viewport of 200.
class ClientScrollList : public ClientLobby {
 protected:
  void SetUp() override {
    ClientLobby::SetUp();
    using namespace hf::engine;
    for (GameObject* root : app().RootObjects())
      if (root->GetComponent<Canvas>()) root->SetActive(false);
    GameObject* canvas = app().CreateGameObject("List");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    GameObject* view = app().CreateGameObject("View", &canvas->transform());
    view->AddComponent<RectTransform>()->SetSizeDelta({400, 200});
    scroll_ = view->AddComponent<ScrollRect>();
    GameObject* content = app().CreateGameObject("Content", &view->transform());
    auto* contentRect = content->AddComponent<RectTransform>();
    contentRect->SetAnchorMin({0.5f, 1});
    contentRect->SetAnchorMax({0.5f, 1});
    contentRect->SetPivot({0.5f, 1});
    contentRect->SetSizeDelta({400, 0});
    content->AddComponent<VerticalLayoutGroup>()->fitHeight = true;
    scroll_->content = contentRect;
    for (int i = 0; i < 5; ++i) {
      GameObject* row = app().CreateGameObject("Row" + std::to_string(i), &content->transform());
      row->AddComponent<RectTransform>()->SetSizeDelta({400, 80});
      row->AddComponent<Button>();
      row->AddComponent<Text>()->text = "row " + std::to_string(i);
    }
    sim_->RunFor(0.1);
  }
  hf::engine::ScrollRect* scroll_ = nullptr;
};

TEST_F(ClientScrollList, RowsAreCutAtTheViewportAndTheWheelScrollsThem) {
  // The viewport spans y 260 to 460 of the window; the third row, 420 to 500, is half in it.
  Frame(ImVec2(0, 0), false);
  ASSERT_NE(Shown("row 2"), nullptr);
  EXPECT_EQ(Shown("row 3"), nullptr);
  EXPECT_TRUE(hud_.OverControl(640, 440));
  EXPECT_FALSE(hud_.OverControl(640, 480)) << "a row is usable outside the viewport";

  // One notch down over the list moves it up by 40 of its 200 scrollable units.
  ImGui::GetIO().MouseWheel = -1;
  Frame(ImVec2(640, 300), false);
  ImGui::GetIO().MouseWheel = 0;
  EXPECT_FLOAT_EQ(scroll_->verticalNormalizedPosition(), 0.8f);
  // Beside the list the wheel leaves it alone.
  ImGui::GetIO().MouseWheel = 1;
  Frame(ImVec2(100, 300), false);
  ImGui::GetIO().MouseWheel = 0;
  EXPECT_FLOAT_EQ(scroll_->verticalNormalizedPosition(), 0.8f);
}

}  // namespace
