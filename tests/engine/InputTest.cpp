/*
 * Checks what game code sees of buttons, keys, axes and touch pads when it reads them once per
 * frame. The tests feed the App's Input from outside and call Tick; the Sampler's Update stores
 * what it reads in that frame, and the stored frames are compared at the end. One Tick adds one
 * Frame, so the order of feeding and ticking decides which index shows which event.
 */
#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "support/QuietApp.h"
#include "engine/core/Component.h"
#include "engine/input/Input.h"
#include "engine/input/TouchPad.h"

namespace hf::engine {
namespace {

// Samples the input the way game components do, once per frame.
class Sampler : public Component {
 public:
  // One frame's readings: the Fire button's level and its two edges, the X key's down edge, a
  // joystick axis and a touch pad axis.
  struct Frame {
    bool held, down, up, key;
    float axis, touch;
  };
  std::vector<Frame> frames;
  void Update() override {
    Input& in = app().input();
    frames.push_back({in.GetButton("Fire"), in.GetButtonDown("Fire"), in.GetButtonUp("Fire"),
                      in.GetKeyDown(KeyCode::X), in.GetAxis("Joystick Vertical"), in.GetAxis("Touch X")});
  }
};

TEST(Input, ButtonEdgesLastOneFrame) {
  App app(testing_support::QuietConfig());
  auto* s = app.CreateGameObject("s")->AddComponent<Sampler>();
  Input& in = app.input();
  app.Tick(0.01f);
  in.SetButton("Fire", true);
  app.Tick(0.01f);
  app.Tick(0.01f);
  in.SetButton("Fire", false);
  app.Tick(0.01f);
  app.Tick(0.01f);
  in.TapButton("Fire");  // down and up between two frames
  app.Tick(0.01f);
  app.Tick(0.01f);
  ASSERT_EQ(s->frames.size(), 7u);
  struct Want { bool held, down, up; };
  // One row per tick: idle, pressed, still held, released, idle, then the tap spread over two
  // frames. The press shows first and the release one frame later, so a tap shorter than a frame
  // is not lost.
  const Want want[] = {{false, false, false}, {true, true, false},  {true, false, false},
                       {false, false, true},  {false, false, false}, {true, true, false},
                       {false, false, true}};
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s->frames[i].held, want[i].held);
    EXPECT_EQ(s->frames[i].down, want[i].down);
    EXPECT_EQ(s->frames[i].up, want[i].up);
  }
}

TEST(Input, AxesKeysAndTouchPads) {
  App app(testing_support::QuietConfig());
  auto* s = app.CreateGameObject("s")->AddComponent<Sampler>();
  Input& in = app.input();
  in.DefineTouchPad("main", "Touch X", "Touch Y");
  in.SetAxis("Joystick Vertical", 0.5f);
  in.TapKey(KeyCode::X);
  // Drags between two ticks add up: 3 + 2 reads as 5 on Touch X.
  in.DragTouchPad("main", {3, 1});
  in.DragTouchPad("main", {2, 0});
  app.Tick(0.01f);
  app.Tick(0.01f);  // a drag counts for one frame only
  app.input().SetTouchPadEnabled("main", false);
  in.DragTouchPad("main", {9, 9});  // ignored while disabled
  app.Tick(0.01f);
  ASSERT_EQ(s->frames.size(), 3u);
  EXPECT_FLOAT_EQ(s->frames[0].axis, 0.5f);
  EXPECT_FLOAT_EQ(s->frames[2].axis, 0.5f);  // axes hold their value
  EXPECT_TRUE(s->frames[0].key);
  EXPECT_FALSE(s->frames[1].key);
  EXPECT_FLOAT_EQ(s->frames[0].touch, 5);
  EXPECT_FLOAT_EQ(s->frames[1].touch, 0);
  EXPECT_FLOAT_EQ(s->frames[2].touch, 0);
  EXPECT_EQ(KeyCodeFromName("x"), KeyCode::X);
  EXPECT_EQ(KeyCodeFromName("Space"), KeyCode::Space);
  EXPECT_EQ(KeyCodeFromName("Nope"), KeyCode::None);
}

TEST(Input, DisablingATouchPadComponentSilencesIt) {
  App app(testing_support::QuietConfig());
  GameObject* o = app.CreateGameObject("pads");
  // Keeps Awake from running inside AddComponent, before the name is set.
  o->SetActive(false);
  auto* pad = o->AddComponent<TouchPad>();
  pad->padName = "fire";
  o->SetActive(true);  // Awake defines the pad with the configured name
  EXPECT_TRUE(app.input().IsTouchPadEnabled("fire"));
  pad->SetEnabled(false);
  EXPECT_FALSE(app.input().IsTouchPadEnabled("fire"));
}

}  // namespace
}  // namespace hf::engine
