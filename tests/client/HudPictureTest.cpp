// The match HUD as the client draws it into a real OpenGL window (a virtual display with
// Mesa's software renderer): the health bar's fill is as long as the health's share, a
// name bar never shows over an open menu, and scenery between the camera and a player
// hides the player's name bar.
#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define HF_LEAK_CHECK_OFF() __lsan_disable()
#define HF_LEAK_CHECK_ON() __lsan_enable()
#else
#define HF_LEAK_CHECK_OFF()
#define HF_LEAK_CHECK_ON()
#endif

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "VirtualDisplay.h"
#include "client/HudRenderer.h"
#include "client/NameBars.h"
#include "client/SceneRenderer.h"
#include "client/Window.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Screen.h"
#include "game/GameTypes.h"
#include "game/hud/ContextUIMenu.h"
#include "game/hud/GameUI.h"
#include "physics/BoxCollider.h"
#include "physics/PhysicsSetup.h"
#include "support/QuietApp.h"

namespace {

using hf::client::DrawnText;
using hf::client::SeenPlayer;
using hf::engine::Vector3;

constexpr int kWidth = 1280, kHeight = 720;

// A game App with the match HUD and physics, without a match around it.
std::unique_ptr<hf::engine::App> HudApp() {
  auto app = std::make_unique<hf::engine::App>(
      hf::testing_support::QuietConfig("hud", hf::GameRegistry(), HF_ASSETS_DIR));
  hf::physics::InstallPhysics(*app);
  hf::engine::AppScope scope(*app);
  hf::engine::SetScreenSize(*app, {static_cast<float>(kWidth), static_cast<float>(kHeight)});
  app->Instantiate("GameCanvas");
  app->Tick(0.02f);
  return app;
}

class HudPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the window system and the GL driver allocate for the process's life is theirs:
    // the leak check does not look while a window is open.
    HF_LEAK_CHECK_OFF();
    leakCheckOff_ = true;
    if (!display_.problem().empty()) GTEST_SKIP() << display_.problem();
    setenv("DISPLAY", display_.display().c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    try {
      window_ = std::make_unique<hf::client::Window>("hud picture", kWidth, kHeight, false, false);
    } catch (const std::exception& e) {
      GTEST_SKIP() << "no OpenGL 3.3 window: " << e.what();
    }
    app_ = HudApp();
  }
  void TearDown() override {
    app_.reset();
    window_.reset();
    if (leakCheckOff_) HF_LEAK_CHECK_ON();
  }

  // One frame of the HUD over a grey backdrop with `players` in view (their points given
  // straight in the window's -1..1 coordinates); its pixels, top row first.
  std::vector<unsigned char> Frame(const std::vector<SeenPlayer>& players = {}) {
    window_->BeginFrame();
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.3f, 0.3f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    hf::client::DrawHudOverlay(*app_, hud_, {players, hf::engine::Matrix4(1), Vector3(0, 0, -10)},
                               kWidth, kHeight, false, drawn_);
    window_->Render();
    std::vector<unsigned char> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    window_->Present();
    std::vector<unsigned char> top(rgb.size());
    std::size_t row = static_cast<std::size_t>(kWidth) * 3;
    for (int y = 0; y < kHeight; ++y)
      std::copy_n(rgb.begin() + static_cast<long>((kHeight - 1 - y) * row), row,
                  top.begin() + static_cast<long>(y * row));
    return top;
  }
  static const unsigned char* At(const std::vector<unsigned char>& p, int x, int y) {
    return &p[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3];
  }
  const hf::client::HudRenderer::ControlBox* Control(const std::string& path) const {
    for (const auto& c : hud_.controls())
      if (c.path == path) return &c;
    return nullptr;
  }
  const DrawnText* Drawn(const std::string& path) const {
    for (const DrawnText& t : drawn_)
      if (t.path == path) return &t;
    return nullptr;
  }

  hf::client_testing::VirtualDisplay display_;
  bool leakCheckOff_ = false;
  std::unique_ptr<hf::client::Window> window_;
  std::unique_ptr<hf::engine::App> app_;
  hf::client::HudRenderer hud_;
  std::vector<DrawnText> drawn_;
};

TEST_F(HudPicture, TheHealthBarIsFilledAsFarAsTheHealthGoes) {
  struct Case {
    float health, max;
  };
  for (Case c : {Case{442, 1000}, Case{100, 100}, Case{25, 100}, Case{0, 100}}) {
    {
      hf::engine::AppScope scope(*app_);
      hf::GameUI::Instance.Get(*app_)->SetHpSlider(c.health, c.max);
    }
    std::vector<unsigned char> picture = Frame();
    const auto* bar = Control("GameCanvas/HealthPanel/HpSlider");
    ASSERT_NE(bar, nullptr);
    // Along the bar's middle row, the share of the fill's red.
    int y = static_cast<int>((bar->min.y + bar->max.y) / 2);
    int x0 = static_cast<int>(bar->min.x) + 1, x1 = static_cast<int>(bar->max.x) - 1;
    int red = 0;
    for (int x = x0; x < x1; ++x) {
      const unsigned char* p = At(picture, x, y);
      red += p[0] > 170 && p[1] < 90 && p[2] < 90;
    }
    EXPECT_NEAR(static_cast<double>(red) / (x1 - x0), c.health / c.max, 0.02)
        << c.health << " of " << c.max;
  }
}

TEST_F(HudPicture, AnOpenMenuCoversTheNameBars) {
  // A player whose name bar falls inside the loadout menu's panel, in the human colour.
  std::vector<SeenPlayer> players = {{"Ghost", Vector3(0.2f, -0.3f, 0), Vector3(0.2f, -0.3f, 0), false}};
  auto barPixels = [&](const std::vector<unsigned char>& picture) {
    const DrawnText* bar = Drawn("client/NameBar");
    EXPECT_NE(bar, nullptr);
    if (!bar) return -1;
    int n = 0;
    for (int y = static_cast<int>(bar->y); y < static_cast<int>(bar->y + bar->h); ++y) {
      for (int x = static_cast<int>(bar->x); x < static_cast<int>(bar->x + bar->w); ++x) {
        const unsigned char* p = At(picture, x, y);
        n += std::abs(p[0] - 64) + std::abs(p[1] - 153) + std::abs(p[2] - 255) < 90;
      }
    }
    return n;
  };
  EXPECT_GT(barPixels(Frame(players)), 10) << "without a menu the name bar is seen";
  {
    hf::engine::AppScope scope(*app_);
    hf::ContextUIMenu::Instance.Get(*app_)->ShowList("First Weapon", {"Ak47", "M4A1"},
                                                     [](std::string) {});
  }
  Frame(players);  // the menu's entries are laid out in its first frame
  EXPECT_EQ(barPixels(Frame(players)), 0) << "the name bar shows over the open menu";
}

TEST(NameBarSight, SceneryBetweenTheCameraAndThePlayerHidesTheBar) {
  struct Case {
    const char* name;
    bool wall, trigger, partOfPlayer;
    bool seen;
  };
  const Case cases[] = {
      {"nothing between", false, false, false, true},
      {"a wall between", true, false, false, false},
      {"water (a trigger) between", true, true, false, true},
      {"another player between", true, false, true, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<hf::engine::App> app = HudApp();
    hf::engine::AppScope scope(*app);
    if (c.wall) {
      hf::engine::GameObject* root = app->CreateGameObject("Between");
      hf::engine::GameObject* wall = root;
      if (c.partOfPlayer) {
        root->SetTag("Human");
        wall = app->CreateGameObject("Body", &root->transform());
      }
      wall->transform().SetPosition(Vector3(0, 1.7f, 5));
      auto* box = wall->AddComponent<hf::physics::BoxCollider>();
      box->SetSize(Vector3(4, 4, 0.5f));
      box->SetIsTrigger(c.trigger);
    }
    app->Tick(0.02f);
    EXPECT_EQ(hf::client::InSight(*app, Vector3(0, 1.7f, 0), Vector3(0, 1.7f, 10)), c.seen)
        << c.name;
  }
}

}  // namespace
