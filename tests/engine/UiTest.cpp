/*
 * Tests the UI widgets by building them in an App, or by loading templates from the test assets,
 * and driving them from code. Setters stand for changes made by code, while Click, Choose, Submit
 * and Drag stand for user actions, which may be refused. Results are checked through values,
 * through lists that listeners fill in order, and through the text dump of what is visible. Layout
 * groups and colour fades advance with App::Tick, so those tests tick before they look, or rebuild
 * a group directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/core/App.h"
#include "engine/core/Component.h"
#include "engine/data/Resources.h"
#include "engine/data/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/FadeGroup.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Screen.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiDump.h"
#include "engine/ui/UiTypes.h"
#include "engine/ui/VerticalLayoutGroup.h"

namespace hf::engine {
namespace {

// With %g whole values carry no decimals, so 5.0f is written "5" and the expected strings stay
// short. Six significant digits, a sign and an exponent fit easily in 32 bytes.
std::string Num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// The target of the data files' persistent calls: it writes down every call it gets.
class Receiver : public Component {
 public:
  // One list for all methods, so a test can check the order of calls across different widgets too.
  std::vector<std::string> calls;
  void Ping() { calls.push_back("Ping"); }
  void TakeFloat(float v) { calls.push_back("TakeFloat " + Num(v)); }
  void TakeBool(bool v) { calls.push_back(std::string("TakeBool ") + (v ? "true" : "false")); }
  void TakeString(std::string v) { calls.push_back("TakeString " + v); }
};

// Engine types and Receiver share one registry, which lets a template name both. The strings given
// to Message are the names data files use; a method left out cannot be called from data, as the
// 'Pong' case below shows.
std::shared_ptr<const TypeRegistry> UiRegistry() {
  auto r = std::make_shared<TypeRegistry>();
  RegisterEngineTypes(*r);
  r->AddComponent<Receiver>("Receiver")
      .Message("Ping", &Receiver::Ping)
      .Message("TakeFloat", &Receiver::TakeFloat)
      .Message("TakeBool", &Receiver::TakeBool)
      .Message("TakeString", &Receiver::TakeString);
  return r;
}

// Turning the echo off does not stop the log from being kept: tests still count errors through
// app.log(). The path is joined by literal concatenation, so the macro must expand to a string
// literal.
AppConfig UiConfig() {
  AppConfig c;
  c.echoLog = false;
  c.assetsDir = HF_TEST_ASSETS_DIR "/ui";
  c.registry = UiRegistry();
  return c;
}

// Gives null both for a missing object and for an object without a T, so callers that use the
// result at once depend on the path and type being right.
template <class T>
T* Widget(App& app, const char* path) {
  GameObject* o = app.Find(path);
  return o ? o->GetComponent<T>() : nullptr;
}

// Replays setter calls in a given order and checks the final value as well as each event. A new
// slider goes from 0 to 1, which is why 87.5 set before the max becomes 1.
TEST(UiSlider, ValueStaysInRangeWhateverTheOrderOfSetting) {
  enum Kind { Min, Max, Value, Whole };
  struct Step {
    Kind kind;
    float v;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    float value;
    // Expected notifications in order, including those caused by a range change. With max 100,
    // value 50, then max 40, the slider reports 50 and then 40.
    std::vector<float> events;
  };
  // Rounding applies both to the value held when whole numbers are switched on (10.5 becomes 10,
  // the even neighbour) and to values set later (10.7 becomes 11). A value clamped back to what is
  // held, as 250 is to 100, reports nothing.
  const std::vector<Case> cases = {
      {"max then value, as the health bar sets it", {{Max, 100}, {Value, 87.5f}}, 87.5f, {87.5f}},
      {"value first is clamped by the old range", {{Value, 87.5f}, {Max, 100}}, 1, {1}},
      {"lowering the max pulls the value down", {{Max, 100}, {Value, 50}, {Max, 40}}, 40, {50, 40}},
      {"raising the min pushes the value up", {{Max, 100}, {Value, 5}, {Min, 10}}, 10, {5, 10}},
      {"setting what it holds is no change",
       {{Max, 10}, {Value, 3}, {Value, 3}, {Max, 10}},
       3,
       {3}},
      {"whole numbers round the value held, halves to even",
       {{Max, 100}, {Value, 10.5f}, {Whole, 1}},
       10,
       {10.5f, 10}},
      {"whole numbers round what is set", {{Whole, 1}, {Max, 100}, {Value, 10.7f}}, 11, {11}},
      {"a clamped value that lands where it was is no change",
       {{Max, 100}, {Value, 100}, {Value, 250}},
       100,
       {100}},
  };
  App app(UiConfig());
  for (const Case& c : cases) {
    auto* slider = app.CreateGameObject("slider")->AddComponent<Slider>();
    std::vector<float> events;
    // The list belongs to one case and the listener refers to it, so a slider must not be changed
    // once its case is over.
    slider->onValueChanged.AddListener([&](float v) { events.push_back(v); });
    for (const Step& s : c.steps) {
      switch (s.kind) {
        case Min:
          slider->SetMinValue(s.v);
          break;
        case Max:
          slider->SetMaxValue(s.v);
          break;
        case Value:
          slider->SetValue(s.v);
          break;
        case Whole:
          // Whole uses the step's number as a flag: anything but 0 switches rounding on.
          slider->SetWholeNumbers(s.v != 0);
          break;
      }
    }
    // Exact comparison works because the expected values have exact float forms, such as 87.5.
    EXPECT_EQ(slider->value(), c.value) << c.name;
    EXPECT_EQ(events, c.events) << c.name;
  }
}

// A bar's fill runs from the slider's left edge to where its value stands, whichever way
// the value and the range were set.
TEST(UiSlider, TheFillRectShowsTheValue) {
  struct Case {
    const char* name;
    float min, max, value;
    // Equals 300 * (value - min) / (max - min). For the range 2 to 30 at 16 that is 300 * 14 / 28
    // = 150.
    float width;  // of the fill, in a slider 300 wide
  };
  const std::vector<Case> cases = {
      {"a health bar at 442 of 1000", 0, 1000, 442, 132.6f},
      {"a loading bar at 37 %", 0, 1, 0.37f, 111},
      {"a range that does not start at 0", 2, 30, 16, 150},
      {"empty", 0, 100, 0, 0},
      {"full", 0, 100, 100, 300},
  };
  App app(UiConfig());
  for (const Case& c : cases) {
    GameObject* bar = app.CreateGameObject("bar");
    auto* barRect = bar->AddComponent<RectTransform>();
    barRect->SetSizeDelta({300, 30});
    GameObject* fillObject = app.CreateGameObject("Fill", &bar->transform());
    auto* fill = fillObject->AddComponent<RectTransform>();
    // Stretched anchors and a zero size delta make the fill as large as the bar to begin with, so
    // a narrower width can come just from the slider.
    fill->SetAnchorMin({0, 0});
    fill->SetAnchorMax({1, 1});
    fill->SetSizeDelta({0, 0});
    auto* slider = bar->AddComponent<Slider>();
    // Assigned before the range and value, so that the setters below have a fill to act on.
    slider->fillRect = fill;
    // The max goes first because a new slider ends at 1, and a min of 2 would otherwise stand
    // above the max for a moment.
    slider->SetMaxValue(c.max);
    slider->SetMinValue(c.min);
    slider->SetValue(c.value);
    EXPECT_NEAR(fill->size().x, c.width, 1e-3f) << c.name;
    EXPECT_NEAR(fill->size().y, 30, 1e-3f) << c.name;
    // Its left edge is the bar's.
    float left = fillObject->transform().localPosition().x + fill->rect().position.x;
    // The local position is where the fill's pivot sits and the rect's position is its corner seen
    // from that pivot, so their sum is the left edge in the bar's space. At 132.6 wide with a
    // centred pivot: -83.7 - 66.3 = -150, the bar's own left edge.
    EXPECT_NEAR(left, barRect->rect().position.x, 1e-3f) << c.name;
  }
}

// All three widgets write to one journal, so a missing, extra or misplaced event shows up in a
// single comparison.
TEST(UiEvents, FireOnlyOnRealChanges) {
  App app(UiConfig());
  GameObject* o = app.CreateGameObject("widgets");
  auto* toggle = o->AddComponent<Toggle>();
  auto* dropdown = o->AddComponent<Dropdown>();
  auto* input = o->AddComponent<InputField>();
  std::vector<std::string> j;
  toggle->onValueChanged.AddListener(
      [&](bool on) { j.push_back(on ? "toggle on" : "toggle off"); });
  dropdown->onValueChanged.AddListener(
      [&](int v) { j.push_back("dropdown " + std::to_string(v)); });
  input->onValueChanged.AddListener([&](std::string s) { j.push_back("input " + s); });

  // Of these four calls just the first is reported: the second repeats the state, the third is
  // silent by design, and the fourth finds the toggle off already.
  toggle->SetIsOn(true);
  toggle->SetIsOn(true);
  toggle->SetIsOnWithoutNotify(false);
  toggle->SetIsOn(false);

  dropdown->SetValue(1);  // no options yet: ignored
  dropdown->AddOptions(std::vector<std::string>{"A", "B", "C"});
  dropdown->SetValue(2);
  dropdown->SetValue(5);  // clamped to 2: the same
  // Clamped up to 0, which differs from 2 and so is reported. Clearing the options afterwards
  // leaves the value at 0 and adds no event.
  dropdown->SetValue(-3);
  dropdown->ClearOptions();

  input->SetCharacterLimit(5);
  input->SetText("abcdefgh");
  input->SetText("abcdeXYZ");  // cut to what it already holds
  // Lowering the limit also cuts the text already held, from "abcde" to "abc", and that counts as
  // a change.
  input->SetCharacterLimit(3);
  input->SetTextWithoutNotify("");

  EXPECT_EQ(j, (std::vector<std::string>{"toggle on", "dropdown 2", "dropdown 0", "input abcde",
                                         "input abc"}));
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(dropdown->value(), 0);
  EXPECT_EQ(input->text(), "");
}

// Follows calls stored in the Menu template from widget to Receiver: their order against code
// listeners, argument conversion, and what remains when listeners are removed or the target is
// destroyed.
TEST(UiEvents, PersistentCallsFromADataFileReachTheNamedMethods) {
  App app(UiConfig());
  ASSERT_NE(app.Instantiate("Menu"), nullptr);
  auto* receiver = Widget<Receiver>(app, "Menu/Receiver");
  ASSERT_NE(receiver, nullptr);
  EXPECT_TRUE(receiver->calls.empty()) << "reading the values from the file fires nothing";

  auto* play = Widget<Button>(app, "Menu/Play");
  auto* slider = Widget<Slider>(app, "Menu/MaxPlayers");
  auto* mode = Widget<Dropdown>(app, "Menu/Mode");
  auto* bloom = Widget<Toggle>(app, "Menu/Bloom");
  auto* nick = Widget<InputField>(app, "Menu/Nick");
  // These values come from the template, and the check above shows that loading them made no
  // calls. The later steps rely on them: a slider already at 12, for instance, would not report
  // 12.4.
  EXPECT_EQ(slider->value(), 10);
  EXPECT_EQ(mode->selectedText(), "Survival");
  EXPECT_EQ(mode->selectedOption()->image->name(), "Ak47Icon");
  EXPECT_TRUE(bloom->isOn());
  EXPECT_EQ(nick->text(), "Player1");

  std::vector<std::string> order;
  // Records how many calls the receiver holds when the listener runs. A 3 means that all
  // persistent calls of the button came before it.
  play->onClick.AddListener(
      [&] { order.push_back("listener after " + std::to_string(receiver->calls.size())); });
  EXPECT_TRUE(play->Click());
  EXPECT_EQ(receiver->calls,
            (std::vector<std::string>{"Ping", "TakeString MainMenu", "TakeFloat 5"}));
  EXPECT_EQ(order, (std::vector<std::string>{"listener after 3"})) << "persistent calls run first";

  receiver->calls.clear();
  slider->SetValue(12.4f);  // whole numbers: 12
  mode->SetValue(0);        // an int reaches a float method
  bloom->Click();
  nick->Submit("VeryLongName");  // cut to the limit of 8
  nick->Submit("VeryLong");      // no change, but the edit still ends
  // The last two Pings come from the two Submits, one each. The second Submit adds no TakeString
  // because the text is already "VeryLong".
  EXPECT_EQ(receiver->calls,
            (std::vector<std::string>{"TakeFloat 12", "Ping", "TakeFloat 0", "TakeBool false",
                                      "TakeString VeryLong", "Ping", "Ping"}));
  // Passing the dropdown's int to TakeFloat is an accepted conversion, not a logged error.
  EXPECT_EQ(app.log().Count(LogLevel::Error), 0u);

  // A call whose target is gone is skipped without complaint.
  play->onClick.RemoveAllListeners();  // the one above reads the receiver
  // Removing listeners touches those added from code; the three calls from the file stay and are
  // what the next click meets.
  EXPECT_EQ(play->onClick.persistentCalls().size(), 3u);
  // The receiver pointer is dead from here on, so what follows looks at the button and the log
  // alone.
  app.DestroyImmediate(&receiver->gameObject());
  EXPECT_TRUE(play->Click());
  EXPECT_EQ(app.log().Count(LogLevel::Error), 0u);
}

// Each template holds one kind of bad call, and the load must fail as a whole: null returned, one
// matching error logged and no object left behind.
TEST(UiEvents, BrokenCallsAreRejectedWhenTheFileIsRead) {
  struct Case {
    const char* templateName;
    // Where the text gives a location, it is a path into the data, with 0 as the index of the
    // first call in the onClick list.
    const char* error;
  };
  const Case cases[] = {
      {"UnknownMethod",
       "/root/children/1/components/0/fields/onClick/0/method: object 'Receiver' has no "
       "component with a method 'Pong' that data may call"},
      {"WrongArity",
       "method 'TakeFloat' of 'Receiver' takes 1 argument(s); this call gives it none"},
      {"MissingTarget", "onClick/0/target: reference to a missing object 'nobody'"},
      {"ListArgument",
       "onClick/0/argument: an argument is a boolean, a number or a string, found a list"},
      {"NotAList", "onClick: expected a list of calls, found an object"},
  };
  for (const Case& c : cases) {
    // A new App per case keeps the error count and the object list free of what earlier templates
    // caused.
    App app(UiConfig());
    EXPECT_EQ(app.Instantiate(c.templateName), nullptr) << c.templateName;
    EXPECT_EQ(app.log().Count(LogLevel::Error, c.error), 1u) << c.templateName;
    // The bad call is on a child or component deep in the template, so objects made before it was
    // found must be gone as well.
    EXPECT_TRUE(app.AllObjects().empty()) << c.templateName;
  }
}

TEST(UiEvents, ListenersMayRemoveThemselvesWhileTheEventRuns) {
  UiEvent<int> event;
  std::vector<int> seen;
  // Declared before the listener, which needs its own id to remove itself. The lambda holds a
  // reference, so it sees the id stored after AddListener returns, not this 0.
  int once = 0;
  once = event.AddListener([&](int v) {
    seen.push_back(v);
    event.RemoveListener(once);
  });
  event.AddListener([&](int v) { seen.push_back(v * 10); });
  // The first run gives 1 and 10: removing the first listener midway must not skip the second. The
  // next run has one listener left and adds 20.
  event.Invoke(1);
  event.Invoke(2);
  EXPECT_EQ(seen, (std::vector<int>{1, 10, 20}));
}

// Puts all five controls on one widget under a panel, applies one condition and tries a user
// action on each. Both the returned flag and the effect are checked, since a refusal must leave
// the value alone.
TEST(UiControls, UserActionsAreRefusedWhenTheControlCannotBeUsed) {
  struct Case {
    const char* name;
    // Gets both objects because a condition may come from the widget itself or from the panel
    // above it.
    std::function<void(GameObject& panel, GameObject& widget)> setup;
    bool usable;
  };
  // Looking up the Selectable base reaches every control on the object in one go, not just the
  // button.
  auto setInteractable = [](GameObject& w, bool on) {
    for (Selectable* s : w.GetComponents<Selectable>()) s->interactable = on;
  };
  const Case cases[] = {
      {"usable", [](GameObject&, GameObject&) {}, true},
      {"not interactable", [&](GameObject&, GameObject& w) { setInteractable(w, false); }, false},
      {"object inactive", [](GameObject&, GameObject& w) { w.SetActive(false); }, false},
      {"panel above inactive", [](GameObject& p, GameObject&) { p.SetActive(false); }, false},
      {"component disabled",
       [](GameObject&, GameObject& w) {
         for (Selectable* s : w.GetComponents<Selectable>()) s->SetEnabled(false);
       },
       false},
      {"fade group above not interactable",
       [](GameObject& p, GameObject&) { p.AddComponent<FadeGroup>()->interactable = false; },
       false},
      {"a group below an interactable-off group that ignores it",
       [](GameObject& p, GameObject& w) {
         // The panel's group blocks what is below it, but the widget's own group is told to ignore
         // groups above and is itself interactable, so the controls stay usable.
         p.AddComponent<FadeGroup>()->interactable = false;
         auto* own = w.AddComponent<FadeGroup>();
         own->ignoreParentGroups = true;
       },
       true},
  };
  for (const Case& c : cases) {
    App app(UiConfig());
    GameObject* panel = app.CreateGameObject("panel");
    GameObject* w = app.CreateGameObject("widget", &panel->transform());
    auto* button = w->AddComponent<Button>();
    auto* toggle = w->AddComponent<Toggle>();
    auto* dropdown = w->AddComponent<Dropdown>();
    // Without options there would be nothing for Choose(1) to pick, even when the control is
    // usable.
    dropdown->AddOptions(std::vector<std::string>{"A", "B"});
    auto* input = w->AddComponent<InputField>();
    auto* slider = w->AddComponent<Slider>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    // Must come after the components are added: some setups loop over the Selectables present at
    // that moment.
    c.setup(*panel, *w);

    EXPECT_EQ(button->Click(), c.usable) << c.name;
    EXPECT_EQ(clicks, c.usable ? 1 : 0) << c.name;
    EXPECT_EQ(toggle->Click(), c.usable) << c.name;
    // The toggle starts off, so it is on exactly when the click got through.
    EXPECT_EQ(toggle->isOn(), c.usable) << c.name;
    EXPECT_EQ(dropdown->Choose(1), c.usable) << c.name;
    EXPECT_EQ(dropdown->value(), c.usable ? 1 : 0) << c.name;
    EXPECT_EQ(input->Submit("typed"), c.usable) << c.name;
    EXPECT_EQ(input->text(), c.usable ? "typed" : "") << c.name;
    EXPECT_EQ(slider->Drag(0.5f), c.usable) << c.name;
    // Code may set values whatever the state.
    slider->SetValue(0.25f);
    EXPECT_EQ(slider->value(), 0.25f) << c.name;
  }
}

// Compares whole dumps, so a widget listed wrongly fails as surely as one left out. The Hud
// template starts with several hidden parts, which are then revealed and hidden again by different
// means.
TEST(UiDump, ListsExactlyWhatIsVisible) {
  App app(UiConfig());
  GameObject* hud = app.Instantiate("Hud");
  ASSERT_NE(hud, nullptr);
  // Active and with text, yet missing from the dump below, because no canvas stands above it.
  app.CreateGameObject("World")->AddComponent<Text>()->text = "not on a canvas";
  // The fill's 0.875 is the slider's 87.5 out of 100. The menu's widgets are listed although they
  // cannot be used, with a mark saying so.
  EXPECT_EQ(DumpVisibleUi(app),
            "Hud/Timer: text \"01:30\"\n"
            "Hud/Hp: slider 87.5/100\n"
            "Hud/Hp/Fill: image sprite=Bar fill=0.875 color=#FF0000FF\n"
            "Hud/Feed: text \"1. Ak47\" outline=#00FF00FF\n"
            "Hud/Menu/Mode: dropdown \"Survival\" [not interactable]\n"
            "Hud/Menu/Nick: input \"Noob3\" [not interactable]\n"
            "Hud/Menu/Bloom: toggle on [not interactable]\n"
            "Hud/Menu/Rounds: slider 3/9 min=1 [not interactable]\n"
            "Hud/Menu/Leave: button [not interactable]\n");

  // Show what was hidden, one way each.
  hud->transform().Find("WinPanel")->gameObject().SetActive(true);
  // Half alpha shows up in the dumped colour: 0.5 * 255 is 127.5, rounded to 128, hex 80. The
  // cross holds both an image and a button and so gets two lines.
  hud->transform().Find("HitMarker")->gameObject().GetComponent<FadeGroup>()->alpha = 0.5f;
  hud->transform().Find("Switched")->gameObject().GetComponent<Text>()->SetEnabled(true);
  hud->transform().Find("Blank")->gameObject().GetComponent<Text>()->text =
      "<b></b>";  // still nothing to read
  // One flag on the group removes the mark from all five menu widgets.
  hud->transform().Find("Menu")->gameObject().GetComponent<FadeGroup>()->interactable = true;
  EXPECT_EQ(DumpVisibleUi(*hud),
            "Hud/Timer: text \"01:30\"\n"
            "Hud/Hp: slider 87.5/100\n"
            "Hud/Hp/Fill: image sprite=Bar fill=0.875 color=#FF0000FF\n"
            "Hud/Feed: text \"1. Ak47\" outline=#00FF00FF\n"
            "Hud/Switched: text \"switched off\"\n"
            "Hud/WinPanel/Title: text \"Humans win\"\n"
            "Hud/HitMarker/Cross: image color=#FFFFFF80\n"
            "Hud/HitMarker/Cross: button\n"
            "Hud/Menu/Mode: dropdown \"Survival\"\n"
            "Hud/Menu/Nick: input \"Noob3\"\n"
            "Hud/Menu/Bloom: toggle on\n"
            "Hud/Menu/Rounds: slider 3/9 min=1\n"
            "Hud/Menu/Leave: button\n");

  // One subtree, judged with what lies above it.
  GameObject& menu = hud->transform().Find("Menu")->gameObject();
  GameObject& leave = menu.transform().Find("Leave")->gameObject();
  // The path still starts at the canvas, although the dump starts at the button.
  EXPECT_EQ(DumpVisibleUi(leave), "Hud/Menu/Leave: button\n");
  EXPECT_TRUE(IsWidgetVisible(*leave.GetComponent<Button>()));
  // The group is above the dumped object, so this shows that a partial dump looks upwards before
  // it lists anything.
  menu.GetComponent<FadeGroup>()->alpha = 0;
  EXPECT_EQ(DumpVisibleUi(leave), "");
  EXPECT_FALSE(IsWidgetVisible(*leave.GetComponent<Button>()));
  // Restored so that the disabled canvas is the one reason for the empty dumps that follow.
  menu.GetComponent<FadeGroup>()->alpha = 1;

  hud->GetComponent<Canvas>()->SetEnabled(false);
  EXPECT_EQ(DumpVisibleUi(app), "");
  EXPECT_EQ(DumpVisibleUi(menu), "");
  EXPECT_FALSE(IsWidgetVisible(*leave.GetComponent<Button>()));
}

// Text that merely looks like markup must survive, since players can type it.
TEST(UiDump, StripRichTextRemovesOnlyMarkup) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Tag names match in either case. An opening colour tag without a value is kept as text while
  // its closing tag is still removed. Inside noparse nothing is read as markup, and an unclosed
  // noparse runs to the end of the text.
  const Case cases[] = {
      {"<color=red>1.</color> Ak47", "1. Ak47"},
      {"<color=red>Player1:</color> <color=green> (Radio) </color> Go go go",
       "Player1:  (Radio)  Go go go"},
      {"<color=#FF000080>x</color>", "x"},
      {"<b>bold</b> <i>it</i> <size=20>big</size> <B>caps</B>", "bold it big caps"},
      {"a < b and c > d", "a < b and c > d"},
      {"<unknown>tag</unknown>", "<unknown>tag</unknown>"},
      {"<color>no value</color>", "<color>no value"},
      {"<b", "<b"},
      {"<<b>x", "<x"},
      {"", ""},
      {"<noparse><b>as typed</b></noparse> <b>x</b>", "<b>as typed</b> x"},
      {"<NoParse><i></NOPARSE>", "<i>"},
      {"<noparse><color=red>to the end", "<color=red>to the end"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripRichText(c.in), c.out) << c.in;
}

// Round trip: escaping and then stripping must give back the raw text. The sample starting with a
// closing noparse tag matters most, as it would break out of an escape that just wraps the text in
// noparse.
TEST(UiDump, EscapedTextShowsAsItsOwnCharactersInsideMarkup) {
  for (const char* raw :
       {"<color=red>Admin</color>", "</noparse><b>x", "a<b", "<<>>", "plain", ""}) {
    // The surrounding colour tags are real markup and must vanish, while tags inside the raw text
    // stay.
    std::string line = "<color=yellow>" + EscapeRichText(raw) + "</color> has connected";
    EXPECT_EQ(StripRichText(line), std::string(raw) + " has connected") << raw;
  }
}

TEST(UiDump, RichTextRunsCarryTheColourOfTheInnermostOpenTag) {
  auto runs = RichTextRuns("<color=yellow>Round </color> <color=red>1/<b>3</b></color> ");
  // The runs are "Round ", a space, "1/3" and the last space. The bold tags vanish without
  // splitting "1/3", since the colour does not change there.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].text, "Round ");
  EXPECT_EQ(runs[0].color, "yellow");
  EXPECT_EQ(runs[1].text, " ");
  EXPECT_EQ(runs[1].color, "");
  EXPECT_EQ(runs[2].text, "1/3");
  EXPECT_EQ(runs[2].color, "red");
  // Nested colours return to the outer one; escaped player text stays text.
  std::string line = "<color=#00ff00>" + EscapeRichText("<color=red>x") + "<color=blue>y</color>z";
  runs = RichTextRuns(line);
  // The escaped tag neither opens a colour nor splits the run, leaving "<color=red>x", "y" and
  // "z".
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "<color=red>x");
  EXPECT_EQ(runs[0].color, "#00ff00");
  EXPECT_EQ(runs[1].color, "blue");
  EXPECT_EQ(runs[2].text, "z");
  EXPECT_EQ(runs[2].color, "#00ff00");
  std::string joined;
  // Splitting into runs must lose no character: joined again they equal the stripped text.
  for (const auto& r : RichTextRuns(line)) joined += r.text;
  EXPECT_EQ(joined, StripRichText(line));

  struct Case {
    const char* value;
    bool ok;
    float rgba[4];
  };
  // Hex pairs are divided by 255: 33 is 51 / 255 = 0.2 and 99 is 153 / 255 = 0.6. Six digits imply
  // an alpha of 1, eight give it. Five digits, a non-hex letter or a longer word that begins with
  // a colour name are refused.
  const Case cases[] = {{"red", true, {1, 0, 0, 1}},           {"YELLOW", true, {1, 0.92f, 0.016f, 1}},
                        {"#336699", true, {0.2f, 0.4f, 0.6f, 1}}, {"#33669980", true, {0.2f, 0.4f, 0.6f, 128 / 255.0f}},
                        {"#12345", false, {}},                    {"#12345g", false, {}},
                        {"reddish", false, {}}};
  for (const Case& c : cases) {
    // Starts outside the 0 to 1 range, so a channel that the parser leaves unwritten fails the
    // comparison.
    float got[4] = {-1, -1, -1, -1};
    EXPECT_EQ(ParseRichTextColor(c.value, got), c.ok) << c.value;
    // After a refusal the contents of the array are not checked.
    if (!c.ok) continue;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.rgba[k], 1e-3f) << c.value << " " << k;
  }
}

// Works through one list twice, first from the top down and then reversed with the list sized to
// its rows, with the expected positions taken from padding, row heights and spacing.
TEST(UiLayout, AVerticalGroupStacksItsActiveChildrenInOrder) {
  App app(UiConfig());
  SetScreenSize(app, {1000, 1000});
  GameObject* canvas = app.CreateGameObject("Canvas");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<RectTransform>();
  GameObject* list = app.CreateGameObject("List", &canvas->transform());
  auto* listRect = list->AddComponent<RectTransform>();
  listRect->SetSizeDelta({400, 300});  // spans y from -150 to 150
  auto* group = list->AddComponent<VerticalLayoutGroup>();
  // In the order left, right, top, bottom: the rows lie between -200 + 10 and 200 - 30, and start
  // 20 below the top.
  group->padding = {10, 30, 20, 5};
  group->spacing = 8;
  auto add = [&](const char* name, float height, Vector2 pivot = {0.5f, 0.5f}) {
    GameObject* row = app.CreateGameObject(name, &list->transform());
    auto* rect = row->AddComponent<RectTransform>();
    rect->SetSizeDelta({100, height});
    rect->SetPivot(pivot);
    row->AddComponent<Text>()->text = name;
    return row;
  };
  GameObject* first = add("First", 40);
  GameObject* hidden = add("Hidden", 50);
  // A top-left pivot, unlike the other rows: its position names its corner, so the same placement
  // gives different numbers.
  GameObject* second = add("Second", 60, {0, 1});
  add("Third", 20);
  // Inactive rows take neither height nor spacing, so Second follows First directly.
  hidden->SetActive(false);
  // Nothing is placed before the group lays out.
  EXPECT_EQ(second->transform().localPosition(), Vector3(0.0f));

  app.Tick(0.02f);
  // Centred across the padded width (-190 to 170): x = -10 for a centred pivot.
  EXPECT_EQ(first->transform().localPosition(), Vector3(-10, 150 - 20 - 20, 0));
  // The row is 100 wide and centred at -10, so its left edge is at -60; y is its top edge, 82.
  // Third then starts at 82 - 60 - 8 = 14 and has its centre at 4.
  EXPECT_EQ(second->transform().localPosition(), Vector3(-60, 150 - 20 - 40 - 8, 0));
  EXPECT_EQ(DumpVisibleUi(app),
            "Canvas/List/First: text \"First\" at=-10,110\n"
            "Canvas/List/Second: text \"Second\" at=-60,82\n"
            "Canvas/List/Third: text \"Third\" at=-10,4\n");
  EXPECT_FLOAT_EQ(group->PreferredHeight(), 20 + 40 + 8 + 60 + 8 + 20 + 5);

  // The other way round, and a content rectangle as tall as its rows.
  group->reverseArrangement = true;
  group->fitHeight = true;
  // Lays out at once, without a tick, and takes up the two settings changed above.
  VerticalLayoutGroup::Rebuild(&list->transform());
  // The same total as the preferred height: 25 of padding, 120 of rows and 16 of spacing.
  EXPECT_FLOAT_EQ(listRect->size().y, 161);
  // The list now reaches from 80.5 to -80.5. Third is on top, centred at 80.5 - 20 - 10 = 50.5;
  // Second's top edge is at 40.5 - 8 = 32.5. The dump keeps the order of the children, not that on
  // screen.
  EXPECT_EQ(DumpVisibleUi(*list),
            "Canvas/List/First: text \"First\" at=-10,-55.5\n"
            "Canvas/List/Second: text \"Second\" at=-60,32.5\n"
            "Canvas/List/Third: text \"Third\" at=-10,50.5\n");
}

TEST(UiLayout, AHorizontalGroupPutsItsActiveChildrenSideBySideWhereItIsAligned) {
  App app(UiConfig());
  SetScreenSize(app, {1000, 1000});
  GameObject* canvas = app.CreateGameObject("Canvas");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<RectTransform>();
  GameObject* bar = app.CreateGameObject("Bar", &canvas->transform());
  bar->AddComponent<RectTransform>()->SetSizeDelta({600, 100});  // x from -300 to 300
  auto* group = bar->AddComponent<HorizontalLayoutGroup>();
  group->padding = {10, 20, 0, 0};
  group->spacing = 5;
  std::vector<GameObject*> slots;
  for (const char* name : {"One", "Hidden", "Two", "Three"}) {
    GameObject* slot = app.CreateGameObject(name, &bar->transform());
    slot->AddComponent<RectTransform>()->SetSizeDelta({100, 40});
    slots.push_back(slot);
  }
  // Index 1 stays in the vector, so the visible slots checked below are 0, 2 and 3.
  slots[1]->SetActive(false);
  EXPECT_FLOAT_EQ(group->PreferredWidth(), 10 + 100 + 5 + 100 + 5 + 100 + 20);
  // The row is 310 wide inside 570: left, middle and right leave 0, 130 and 260 free on
  // the left.
  struct Case {
    float align, firstCentre;
  };
  // The first centre is -300 + 10 + 50 = -240 plus the free space on the left: 130 more gives
  // -110, 260 more gives 20.
  for (Case c : {Case{0, -240}, Case{0.5f, -110}, Case{1, 20}}) {
    group->align = c.align;
    // Each tick lays the row out again, so a changed align takes effect without rebuilding the
    // bar.
    app.Tick(0.02f);
    EXPECT_EQ(slots[0]->transform().localPosition(), Vector3(c.firstCentre, 0, 0)) << c.align;
    // One slot of 100 and a spacing of 5 further right; the hidden slot between them leaves no
    // gap.
    EXPECT_EQ(slots[2]->transform().localPosition(), Vector3(c.firstCentre + 105, 0, 0))
        << c.align;
    EXPECT_EQ(slots[3]->transform().localPosition(), Vector3(c.firstCentre + 210, 0, 0))
        << c.align;
  }
}

TEST(UiLayout, AScrollViewShowsThePartOfItsContentInItsViewport) {
  App app(UiConfig());
  SetScreenSize(app, {1000, 1000});
  GameObject* canvas = app.CreateGameObject("Canvas");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<RectTransform>();
  GameObject* view = app.CreateGameObject("View", &canvas->transform());
  view->AddComponent<RectTransform>()->SetSizeDelta({400, 200});
  auto* scroll = view->AddComponent<ScrollRect>();
  GameObject* content = app.CreateGameObject("Content", &view->transform());
  auto* contentRect = content->AddComponent<RectTransform>();
  // Anchors and pivot at the top centre tie the content to the view's top edge, so it grows
  // downwards as rows are added.
  contentRect->SetAnchorMin({0.5f, 1});
  contentRect->SetAnchorMax({0.5f, 1});
  contentRect->SetPivot({0.5f, 1});
  // The height is left at 0 because fitHeight sets it at the layout: five rows of 80 make 400.
  contentRect->SetSizeDelta({400, 0});
  auto* group = content->AddComponent<VerticalLayoutGroup>();
  group->fitHeight = true;
  scroll->content = contentRect;
  std::vector<RectTransform*> rows;
  for (int i = 0; i < 5; ++i) {
    GameObject* row = app.CreateGameObject("Row" + std::to_string(i), &content->transform());
    rows.push_back(row->AddComponent<RectTransform>());
    rows.back()->SetSizeDelta({400, 80});
    row->AddComponent<Text>()->text = "row " + std::to_string(i);
  }
  // The content has no height until the group has laid out, so the scroll range is checked after
  // this tick.
  app.Tick(0.02f);
  // Collects the rows that count as visible, in row order. A row partly in view counts, one wholly
  // outside does not.
  auto shown = [&] {
    std::vector<std::string> out;
    for (RectTransform* r : rows) {
      if (IsWidgetVisible(*r->GetComponent<Text>())) out.push_back(r->gameObject().name());
    }
    return out;
  };
  using Names = std::vector<std::string>;
  // 400 of content less the 200 of the view.
  EXPECT_FLOAT_EQ(scroll->ScrollableHeight(), 200);
  // Position 1 is the top and 0 the bottom, so a new view starts at 1.
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);
  EXPECT_EQ(shown(), (Names{"Row0", "Row1", "Row2"})) << "the third is half in view";
  EXPECT_EQ(DumpVisibleUi(app).find("row 4"), std::string::npos);

  scroll->SetVerticalNormalizedPosition(0);
  // The view now covers 200 to 400 from the content's top, and Row2, from 160 to 240, is again
  // half in view.
  EXPECT_EQ(shown(), (Names{"Row2", "Row3", "Row4"}));
  scroll->SetVerticalNormalizedPosition(1);
  scroll->ScrollTo(*rows[3]);  // brought in at the bottom edge
  // Row3 ends 320 below the top, so the view must begin at 120. That is 0.6 of the 200 that can be
  // scrolled, counted from the top, hence 1 - 0.6 = 0.4.
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0.4f);
  EXPECT_EQ(shown(), (Names{"Row1", "Row2", "Row3"}));
  scroll->ScrollTo(*rows[0]);  // and at the top edge
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);
  // Out-of-range positions are clamped, here to the bottom.
  scroll->SetVerticalNormalizedPosition(-3);
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0);

  // Content that fits does not scroll.
  for (int i = 2; i < 5; ++i) rows[static_cast<std::size_t>(i)]->gameObject().SetActive(false);
  // Two rows make 160, less than the 200 of the view, but the content shrinks only when it is laid
  // out again.
  app.Tick(0.02f);
  EXPECT_FLOAT_EQ(scroll->ScrollableHeight(), 0);
  scroll->SetVerticalNormalizedPosition(0);
  // With nothing to scroll the position reads 1, although 0 was just set.
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);
  EXPECT_EQ(shown(), (Names{"Row0", "Row1"}));
}

// Goes from the outside in: screen to canvas size, scale factor, a stretched panel, and a button
// in its corner. The later numbers build on the state left by the earlier steps.
TEST(UiLayout, AnchoredPositionSizeAndCanvasScale) {
  App app(UiConfig());
  SetScreenSize(app, {1600, 1200});
  GameObject* canvasObject = app.CreateGameObject("Canvas");
  auto* canvas = canvasObject->AddComponent<Canvas>();
  auto* canvasRect = canvasObject->AddComponent<RectTransform>();
  // At a scale factor of 1 the canvas is as large as the screen in pixels.
  EXPECT_EQ(canvasRect->size(), Vector2(1600, 1200));

  auto* scaler = canvasObject->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  struct ScaleCase {
    Vector2 screen;
    float match;
    float scale;
  };
  // The scaler starts with a reference of 800 by 600. At 1920x1080 the width ratio is 2.4 and the
  // height ratio 1.8; match 0 takes the first, 1 the second, and 0.5 their geometric mean, about
  // 2.08.
  for (ScaleCase c :
       {ScaleCase{{1600, 1200}, 0, 2}, ScaleCase{{1920, 1080}, 0, 2.4f},
        ScaleCase{{1920, 1080}, 1, 1.8f}, ScaleCase{{1920, 1080}, 0.5f, std::sqrt(2.4f * 1.8f)}}) {
    SetScreenSize(app, c.screen);
    scaler->matchWidthOrHeight = c.match;
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4f)
        << c.screen.x << "x" << c.screen.y << " match " << c.match;
  }
  // Both ratios are 2 at this size, so the match of 0.5 left by the last case makes no difference.
  SetScreenSize(app, {1600, 1200});
  EXPECT_NEAR(canvasRect->size().x, 800, 1e-3f);  // the reference resolution fills the screen
  scaler->SetEnabled(false);
  canvas->SetScaleFactor(0.5f);  // without a scaler the canvas's own factor holds
  EXPECT_EQ(canvas->scaleFactor(), 0.5f);
  // The canvas size is the screen divided by the factor, so halving the factor doubles it.
  EXPECT_EQ(canvasRect->size(), Vector2(3200, 2400));
  // Gives a canvas of 800 by 600 units, on which the positions below are based.
  canvas->SetScaleFactor(2);

  // A panel stretched over the canvas's right half, less 20 units each side.
  GameObject* panelObject = app.CreateGameObject("Panel", &canvasObject->transform());
  auto* panel = panelObject->AddComponent<RectTransform>();
  panel->SetAnchorMin({0.5f, 0});
  panel->SetAnchorMax({1, 1});
  panel->SetSizeDelta({-40, -40});
  // The right half is 400 by 600, and the negative size delta takes 40 from each direction.
  EXPECT_EQ(panel->size(), Vector2(360, 560));
  EXPECT_EQ(panel->anchoredPosition(), Vector2(0, 0));
  // The right half runs from 0 to 400 in the canvas's space, so its centre is at 200.
  EXPECT_EQ(panelObject->transform().localPosition(), Vector3(200, 0, 0));

  // A button in the panel's top-left corner.
  GameObject* buttonObject = app.CreateGameObject("Button", &panelObject->transform());
  auto* button = buttonObject->AddComponent<RectTransform>();
  button->SetAnchorMin({0, 1});
  button->SetAnchorMax({0, 1});
  button->SetPivot({0, 1});
  button->SetSizeDelta({100, 30});
  button->SetAnchoredPosition({10, -10});
  // The panel's top-left corner is at (-180, 280) from its centre; 10 right and 10 down gives
  // (-170, 270).
  EXPECT_EQ(buttonObject->transform().localPosition(), Vector3(-170, 270, 0));

  // Resizing the panel keeps the button in its corner.
  panel->SetSizeDelta({-40, -140});
  EXPECT_EQ(button->anchoredPosition(), Vector2(10, -10));
  // The panel is now 460 high, so its top is at 230 and the button at 220. No tick is needed
  // between the resize and the read.
  EXPECT_EQ(buttonObject->transform().localPosition(), Vector3(-170, 220, 0));
  // Moving the button in world space is moving its anchored position.
  buttonObject->transform().SetPosition(buttonObject->transform().position() + Vector3(5, 0, 0));
  // Five world units add five to the anchored position, so the canvas factor of 2 plays no part in
  // world positions.
  EXPECT_NEAR(button->anchoredPosition().x, 15, 1e-4f);
  EXPECT_NEAR(button->anchoredPosition().y, -10, 1e-4f);
}

TEST(UiGraphic, ColourFadesFollowTheChosenClock) {
  struct Case {
    const char* name;
    bool ignoreTimeScale;
    float timeScale;
    // Fading from 1 to 0 over one second leaves 1 minus the time that has counted: at half speed
    // just 0.25 of the 0.5 seconds.
    float alphaAfterHalfASecond;
  };
  const Case cases[] = {
      {"game time", false, 1, 0.5f},
      {"game time, slowed", false, 0.5f, 0.75f},
      {"unscaled time, game paused", true, 0, 0.5f},
  };
  for (const Case& c : cases) {
    App app(UiConfig());
    app.clock().SetTimeScale(c.timeScale);
    auto* image = app.CreateGameObject("image")->AddComponent<Image>();
    image->color = {1, 0, 0, 1};
    image->CrossFadeAlpha(0, 1, c.ignoreTimeScale);
    for (int i = 0; i < 5; ++i) app.Tick(0.1f);
    // The fade affects the drawn colour alone. The tolerance allows for adding up five steps of
    // 0.1, which has no exact float form.
    EXPECT_NEAR(image->drawnColor().a, c.alphaAfterHalfASecond, 1e-5f) << c.name;
    EXPECT_EQ(image->color.a, 1) << c.name << ": the widget's own colour is kept";
  }
  App app(UiConfig());
  auto* text = app.CreateGameObject("label")->AddComponent<Text>();
  text->CrossFadeColor({1, 0, 0, 0}, 1, false, false);  // alpha left alone
  // Two seconds, twice the duration, so the exact comparison shows that the fade stops at its
  // target and does not overshoot.
  for (int i = 0; i < 20; ++i) app.Tick(0.1f);
  EXPECT_EQ(text->rendererColor(), (Color{1, 0, 0, 1}));
  // The last argument lets the fade change alpha too. The result is read without a tick, so it
  // must already be in place.
  text->CrossFadeColor({1, 1, 1, 1}, 0, false, true);  // no duration: at once
  EXPECT_EQ(text->rendererColor(), (Color{1, 1, 1, 1}));
}

// Covers the two text widgets an input field drives, the label that repeats its text and the hint
// for when it is empty, along with the cutting of multi-byte text.
TEST(UiInputField, LimitCountsCharactersAndTheLabelsFollowTheText) {
  App app(UiConfig());
  GameObject* field = app.CreateGameObject("Nick");
  auto* label = app.CreateGameObject("Text", &field->transform())->AddComponent<Text>();
  auto* hint = app.CreateGameObject("Hint", &field->transform())->AddComponent<Text>();
  hint->text = "Your name";
  auto* input = field->AddComponent<InputField>();
  // Linked before the text is set, so that the SetText calls below have a label and a hint to
  // update.
  input->textComponent = label;
  input->placeholder = hint;
  input->SetCharacterLimit(3);
  input->SetText("Привет");  // two bytes a letter
  // Three letters, six bytes: a limit counted in bytes would stop halfway through the second
  // letter.
  EXPECT_EQ(input->text(), "При");
  EXPECT_EQ(label->text, "При");
  EXPECT_FALSE(hint->enabled());
  input->SetText("");
  EXPECT_TRUE(hint->enabled());
  // The euro sign takes three bytes, so two characters here are four bytes.
  EXPECT_EQ(CutToCharacters("a€b", 2), "a€");
  // A limit of 0 means no limit, not an empty text.
  EXPECT_EQ(CutToCharacters("abc", 0), "abc");
}

TEST(UiDropdown, CaptionShowsTheSelectedOption) {
  App app(UiConfig());
  GameObject* o = app.CreateGameObject("Maps");
  auto* caption = app.CreateGameObject("Label", &o->transform())->AddComponent<Text>();
  auto* dropdown = o->AddComponent<Dropdown>();
  // Linked while the dropdown is still empty; the first option then appears without any SetValue,
  // as the value is 0 from the start.
  dropdown->captionText = caption;
  dropdown->AddOptions(std::vector<std::string>{"Dust", "Office"});
  EXPECT_EQ(caption->text, "Dust");
  dropdown->SetValue(1);
  dropdown->AddOptions(std::vector<std::string>{"Italy"});  // the selection stays
  EXPECT_EQ(caption->text, "Office");
  // With no options there is no selection: the caption is emptied and selectedOption gives null,
  // which callers must check before using it.
  dropdown->ClearOptions();
  EXPECT_EQ(caption->text, "");
  EXPECT_EQ(dropdown->selectedOption(), nullptr);
}

}  // namespace
}  // namespace hf::engine
