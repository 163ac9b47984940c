// Reading scripts: every action's fields, both file forms, and the mistakes that must
// stop a run before it starts, each reported with the file's line, the step and the
// JSON pointer of the field at fault. Checked against the game's real data.
#include "CaseName.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/GameTypes.h"
#include "support/TestCourse.h"
#include "sim/GameCatalog.h"
#include "sim/SimScript.h"

namespace hf::sim {
namespace {

// Loaded once, at first use, and shared by the tests that parse scripts. Being static, it outlives
// the contexts that hold a pointer to it.
const GameCatalog& CourseCatalog() {
  static const GameCatalog catalog = [] {
    std::vector<std::string> errors;
    GameCatalog c = GameCatalog::Load(testing_support::TestCourse::Assets(), GameRegistry(), errors);
    // The text after << is built only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    return c;
  }();
  return catalog;
}

// A label's place in this list is its client index: "Player1" is 0, "Player3" is 2, and 3 is
// already past the end. The mistakes listed further down count on exactly these three.
ScriptContext ThreeClients() {
  return {{"Player1", "Player2", "Player3"}, &CourseCatalog()};
}

// "run.json" is only a label for the text, and no such file is opened. It comes back at the head
// of a step's `where` and in the error messages.
Script Parse(const std::string& text) {
  return ParseScript(text, "run.json", ThreeClients());
}

TEST(GameCatalogTest, KnowsTheModesAndTheControlWidgetsOfTheGame) {
  std::vector<std::string> errors;
  // Reads HF_ASSETS_DIR and not the course assets behind CourseCatalog(), so the maps expected
  // here need not be the ones the script tests name.
  const GameCatalog c = GameCatalog::Load(HF_ASSETS_DIR, GameRegistry(), errors);
  EXPECT_TRUE(errors.empty()) << errors.front();
  ASSERT_NE(c.FindMode("Infection"), nullptr);
  // The outer parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(c.FindMode("Infection")->maps, (std::vector<std::string>{"Foundry", "Harbor"}));
  EXPECT_EQ(c.modes().front().name, "Infection");
  // Mode names are matched with their case.
  EXPECT_EQ(c.FindMode("infection"), nullptr);
  // By object name and by path from a root, in scenes and in code-instantiated templates.
  EXPECT_EQ(c.WidgetKinds("GameMode"), std::set<WidgetKind>{WidgetKind::Dropdown});
  EXPECT_EQ(c.WidgetKinds("Canvas/CreateServerPanel/MaxPlayers"),
            std::set<WidgetKind>{WidgetKind::Slider});
  EXPECT_EQ(c.WidgetKinds("GameCanvas/ChatPanel/ChatInput"),
            std::set<WidgetKind>{WidgetKind::InputField});
  EXPECT_EQ(c.WidgetKinds("LeaveButton"), std::set<WidgetKind>{WidgetKind::Button});
  // A label is not a control; a partial path is not a path.
  EXPECT_TRUE(c.WidgetKinds("Timer").empty());
  EXPECT_TRUE(c.WidgetKinds("CreateServerPanel/GameMode").empty());
}

TEST(SimScriptTest, ReadsEveryActionWithItsFields) {
  Script s = Parse(R"({"steps": [
    {"at": 4, "client": "Player1", "action": "create", "name": "Arena", "mode": "Survival", "map": "Outpost", "size": 4},
    {"at": 4.5, "client": 1, "action": "join", "name": "Arena"},
    {"at": 10, "client": "Player2", "action": "axis", "name": "Joystick Vertical", "value": -0.5},
    {"at": 11, "client": "Player2", "action": "button", "name": "Fire", "down": true},
    {"at": 12, "client": "Player2", "action": "button", "name": "Fire", "down": false},
    {"at": 13, "client": "Player2", "action": "button", "name": "Jump", "tap": true},
    {"at": 3.5, "client": "Player3", "action": "menu", "widget": "Canvas/CreateServerPanel/GameMode", "choice": "Outbreak"},
    {"at": 3.6, "client": "Player3", "action": "menu", "widget": "MaxPlayers", "choice": 12},
    {"at": 3.7, "client": "Player3", "action": "menu", "widget": "OpenCreateServer"},
    {"at": 15, "client": "Player1", "action": "chat", "text": "hello"},
    {"at": 16, "client": "Player1", "action": "radio", "choice": "Cover me"},
    {"at": 20, "client": "Player3", "action": "pause"},
    {"at": 21, "client": "Player3", "action": "resume"},
    {"at": 22, "client": "Player2", "action": "leave"},
    {"at": 23, "client": "Player1", "action": "disconnect"},
    {"at": 24, "client": 2, "action": "create", "map": "Warehouse"},
    {"at": 25, "client": "Player3", "action": "drop", "for": 15}
  ]})");
  // Asserted and not just expected, because the checks below index up to step 16.
  ASSERT_EQ(s.steps.size(), 17u);
  const auto& c = s.steps[0];
  EXPECT_EQ(c.action, Action::Create);
  EXPECT_EQ(c.client, 0);
  EXPECT_EQ(c.at, 4);
  EXPECT_EQ(c.name, "Arena");
  EXPECT_EQ(c.mode, "Survival");
  EXPECT_EQ(c.map, "Outpost");
  EXPECT_EQ(c.size, 4);
  // Lines count from 1 and steps from 0.
  EXPECT_EQ(c.where, "run.json:2: step 0");
  EXPECT_EQ(s.steps[1].action, Action::Join);
  // This step gives its client as the number 1, step 0 by the label "Player1"; both end up as an
  // index.
  EXPECT_EQ(s.steps[1].client, 1);
  EXPECT_EQ(s.steps[1].where, "run.json:3: step 1");
  EXPECT_EQ(s.steps[2].action, Action::Axis);
  EXPECT_EQ(s.steps[2].name, "Joystick Vertical");
  EXPECT_FLOAT_EQ(s.steps[2].value, -0.5f);
  // The three ways to write a button, "down" true, "down" false and "tap", all land in the one
  // field `press`.
  EXPECT_EQ(s.steps[3].press, ButtonPress::Down);
  EXPECT_EQ(s.steps[4].press, ButtonPress::Up);
  EXPECT_EQ(s.steps[5].press, ButtonPress::Tap);
  EXPECT_EQ(s.steps[6].action, Action::Menu);
  EXPECT_EQ(s.steps[6].widget, "Canvas/CreateServerPanel/GameMode");
  EXPECT_EQ(s.steps[6].choice, "Outbreak");
  // `choice` keeps its JSON type: text for the dropdown in step 6, a number for the slider here,
  // and null in the next step, which gives none.
  EXPECT_EQ(s.steps[7].choice, 12);
  EXPECT_TRUE(s.steps[8].choice.is_null());
  EXPECT_EQ(s.steps[9].text, "hello");
  EXPECT_EQ(s.steps[10].action, Action::Radio);
  // A radio step writes its phrase as "choice" in the script, but it is stored in `text`, the
  // field chat uses too.
  EXPECT_EQ(s.steps[10].text, "Cover me");
  EXPECT_EQ(s.steps[11].action, Action::Pause);
  EXPECT_EQ(s.steps[12].action, Action::Resume);
  EXPECT_EQ(s.steps[13].action, Action::Leave);
  EXPECT_EQ(s.steps[14].action, Action::Disconnect);
  // A map alone takes the first mode that plays it; unset fields stay the lobby's.
  EXPECT_EQ(s.steps[15].mode, "Infection");
  EXPECT_EQ(s.steps[15].size, 0);
  EXPECT_EQ(s.steps[15].name, "");
  EXPECT_EQ(s.steps[16].action, Action::Drop);
  // The script's "for" becomes `duration`, both for a drop and for the timed holds in the next
  // test.
  EXPECT_EQ(s.steps[16].duration, 15);
}

TEST(SimScriptTest, ReadsHoldsDragsAndPlacements) {
  Script s = Parse(R"([
    {"at": 1, "client": 0, "action": "axis", "name": "Joystick Vertical", "value": 1, "for": 2.5},
    {"at": 2, "client": 0, "action": "button", "name": "Run", "for": 3},
    {"at": 3, "client": 0, "action": "button", "name": "Jump", "down": true, "for": 0.5},
    {"at": 4, "client": 0, "action": "touch", "delta": [4, -2], "for": 1},
    {"at": 5, "client": 0, "action": "place", "pos": [1, 2, 3], "yaw": 90}
  ])");
  ASSERT_EQ(s.steps.size(), 5u);
  EXPECT_DOUBLE_EQ(s.steps[0].duration, 2.5);
  // Step 1 has "for" but neither "down" nor "tap", and a time alone means the button is held down.
  // Step 2 shows that "down" may be written out as well.
  EXPECT_EQ(s.steps[1].press, ButtonPress::Down);
  EXPECT_DOUBLE_EQ(s.steps[1].duration, 3);
  EXPECT_DOUBLE_EQ(s.steps[2].duration, 0.5);
  EXPECT_EQ(s.steps[3].action, Action::Touch);
  // The step names no control, so the name is filled in, and its delta [4, -2] is split into dx
  // and dy.
  EXPECT_EQ(s.steps[3].name, "Touchpad");
  EXPECT_FLOAT_EQ(s.steps[3].dx, 4);
  EXPECT_FLOAT_EQ(s.steps[3].dy, -2);
  EXPECT_EQ(s.steps[4].action, Action::Place);
  EXPECT_FLOAT_EQ(s.steps[4].pos[2], 3);
  // A placement keeps its yaw in `value`, the same field that holds an axis's deflection.
  EXPECT_FLOAT_EQ(s.steps[4].value, 90);
}

TEST(SimScriptTest, ReadsTheFightsActions) {
  Script s = Parse(R"([
    {"at": 1, "client": 0, "action": "pick", "choice": "Ak47"},
    {"at": 2, "client": 0, "action": "weapon", "name": "Usp"},
    {"at": 3, "client": 0, "action": "aim", "target": "Player2"},
    {"at": 4, "client": 0, "action": "aim", "target": "Player3", "part": "Head"}
  ])");
  ASSERT_EQ(s.steps.size(), 4u);
  EXPECT_EQ(s.steps[0].action, Action::Pick);
  // As with radio, the "choice" of a pick is stored in `text`; the weapon step below uses `name`.
  EXPECT_EQ(s.steps[0].text, "Ak47");
  EXPECT_EQ(s.steps[1].action, Action::Weapon);
  EXPECT_EQ(s.steps[1].name, "Usp");
  EXPECT_EQ(s.steps[2].victim, "Player2");
  // Step 2 leaves "part" out and gets the torso; step 3 names the head.
  EXPECT_EQ(s.steps[2].part, "Torso");
  EXPECT_EQ(s.steps[3].part, "Head");
  // A mistake in the example would throw out of LoadScript and fail this test. The count only
  // makes sure that the file holds a real list of steps.
  Script fight = LoadScript(std::string(HF_SIM_EXAMPLES_DIR) + "/fight.json", ThreeClients());
  EXPECT_GT(fight.steps.size(), 10u);
}

TEST(SimScriptTest, ABareArrayOfStepsIsAScriptToo) {
  Script s = Parse(
      "[\n{\"at\": 1, \"client\": 0, \"action\": \"pause\"},\n\n"
      "  {\"at\": 2, \"client\": 0, \"action\": \"resume\"}]");
  ASSERT_EQ(s.steps.size(), 2u);
  EXPECT_EQ(s.steps[1].where, "run.json:4: step 1");
  // A script without steps is valid, not a mistake.
  EXPECT_TRUE(Parse(R"({"steps": []})").steps.empty());
}

TEST(SimScriptTest, NamesThePhonesThatBotsPlayByLabelOrIndex) {
  Script s =
      Parse(R"({"bots": ["Player3", 0], "steps": [{"at": 1, "client": 1, "action": "pause"}]})");
  // "Player3" becomes index 2 and 0 stays 0, in the order written and not sorted.
  EXPECT_EQ(s.bots, (std::vector<int>{2, 0}));
  EXPECT_EQ(s.steps.size(), 1u);
  EXPECT_TRUE(Parse(R"({"steps": []})").bots.empty());
}

TEST(SimScriptTest, TheExampleScriptsAreValid) {
  // Only two phones are listed here, so a step for a third would be refused as naming no client.
  Script s = LoadScript(std::string(HF_SIM_EXAMPLES_DIR) + "/two-phones.json",
                        {{"Player1", "Player2"}, &CourseCatalog()});
  EXPECT_GT(s.steps.size(), 10u);
}

TEST(SimScriptTest, StepLinesFollowTheSteps) {
  // Brackets and quotes inside strings, and other arrays, do not count.
  std::string text =
      "{\"note\": [1, {\"steps\": [9]}],\n"
      " \"steps\": [\n"
      "  {\"text\": \"[{,\\\"\"},\n"
      "\n"
      "  {\"a\": [1, 2]}, {\"b\": 3}\n"
      "]}";
  EXPECT_EQ(StepLines(text), (std::vector<int>{3, 5, 5}));
}

// One mistake for the parameterized test below: a script that must be refused and what its message
// has to contain.
struct BadScript {
  // Says in a failure report which mistake was being tried.
  const char* what;
  std::string text;
  std::vector<std::string> mustSay;  // fragments of the message
};

class SimScriptErrorTest : public ::testing::TestWithParam<BadScript> {};

// Parses the bad script and looks for each fragment in the message. Only fragments are compared,
// so the rest of the wording may change freely. An exception of another type is not caught here
// and fails the test too.
TEST_P(SimScriptErrorTest, StopsWithAMessageNamingTheLine) {
  const BadScript& c = GetParam();
  try {
    Parse(c.text);
    // Reached only when Parse did not throw. FAIL() records the failure and returns from the test,
    // so the handler below is not involved.
    FAIL() << c.what << ": the script was accepted";
  } catch (const ScriptError& e) {
    std::string message = e.what();
    // Checks all the fragments even after one is missing, so a single run shows everything the
    // message lacks.
    for (const std::string& fragment : c.mustSay) {
      EXPECT_NE(message.find(fragment), std::string::npos)
          << c.what << ": '" << message << "' lacks '" << fragment << "'";
    }
  }
}

// A valid step with its trailing comma but no line break, put ahead of a bad one so that the fault
// lies in step 1. The cases add their own "\n", which sets the line the message must name.
const std::string kFirstStepOk = R"({"at": 1, "client": "Player1", "action": "pause"},)";

INSTANTIATE_TEST_SUITE_P(
    Mistakes, SimScriptErrorTest,
    ::testing::Values(
        BadScript{
            "unknown client label",
            "{\"steps\": [\n" + kFirstStepOk +
                "\n{\"at\": 2, \"client\": \"Player9\", \"action\": \"pause\"}]}",
            {"run.json:3: step 1 (/steps/1/client)", "no client 'Player9'", "Player1 .. Player3"}},
        BadScript{"client index past the end",
                  "{\"steps\": [\n" + kFirstStepOk +
                      "\n\n{\"at\": 2, \"client\": 3, \"action\": \"pause\"}]}",
                  {"run.json:4: step 1 (/steps/1/client)", "no client 3"}},
        BadScript{"a bot of no client",
                  R"({"bots": ["Player7"], "steps": []})",
                  {"run.json: 1 (/bots)", "no client 'Player7'"}},
        BadScript{"a bot named twice",
                  R"({"bots": ["Player2", 1], "steps": []})",
                  {"(/bots)", "'Player2' is named twice"}},
        BadScript{"bots that are no list",
                  R"({"bots": "Player2", "steps": []})",
                  {"(/bots)", "an array of client labels"}},
        BadScript{"client of the wrong type",
                  R"({"steps": [{"at": 2, "client": true, "action": "pause"}]})",
                  {"run.json:1: step 0 (/steps/0/client)"}},
        BadScript{"unknown action",
                  "[\n\n" + kFirstStepOk + "\n{\"at\": 2, \"client\": 0, \"action\": \"jump\"}]",
                  {"run.json:4: step 1 (/1/action)", "unknown action 'jump'", "known:", "create"}},
        BadScript{"aim without a target",
                  R"([{"at": 2, "client": 0, "action": "aim", "part": "Head"}])",
                  {"run.json:1: step 0", "target"}},
        BadScript{"empty menu entry",
                  R"([{"at": 2, "client": 0, "action": "pick", "choice": ""}])",
                  {"run.json:1: step 0 (/0/choice)", "must not be empty"}},
        BadScript{"unknown widget",
                  "{\"steps\": [\n{\"at\": 5, \"client\": 0, \"action\": \"menu\", \"widget\": "
                  "\"NoSuchWidget\", "
                  "\"choice\": 1}]}",
                  {"run.json:2: step 0 (/steps/0/widget)", "no control widget 'NoSuchWidget'"}},
        BadScript{"a label is no widget",
                  R"([{"at": 5, "client": 0, "action": "menu", "widget": "Timer"}])",
                  {"(/0/widget)", "'Timer'"}},
        BadScript{
            "a dropdown choice that is no option",
            R"([{"at": 5, "client": 0, "action": "menu", "widget": "GameMode", "choice": true}])",
            {"(/0/choice)", "option text or index"}},
        BadScript{
            "a button given a choice",
            R"([{"at": 5, "client": 0, "action": "menu", "widget": "LeaveButton", "choice": "x"}])",
            {"(/0/choice)", "clicked"}},
        BadScript{"misspelt field",
                  R"([{"at": 5, "client": 0, "action": "axis", "name": "Touch X", "vaule": 1}])",
                  {"(/0/vaule)", "'axis' takes no field 'vaule'"}},
        BadScript{"unknown axis",
                  R"([{"at": 5, "client": 0, "action": "axis", "name": "Joystick", "value": 1}])",
                  {"(/0/name)", "unknown axis 'Joystick'", "Joystick Horizontal"}},
        BadScript{"unknown button",
                  R"([{"at": 5, "client": 0, "action": "button", "name": "Shoot", "tap": true}])",
                  {"(/0/name)", "unknown button 'Shoot'"}},
        BadScript{
            "button both held and tapped",
            R"([{"at": 5, "client": 0, "action": "button", "name": "Fire", "tap": true, "down": true}])",
            {"(/0)", "either \"down\" or \"tap\""}},
        BadScript{"unknown mode",
                  R"([{"at": 5, "client": 0, "action": "create", "mode": "Deathmatch"}])",
                  {"(/0/mode)", "unknown game mode 'Deathmatch'", "Infection, Outbreak, Survival"}},
        BadScript{"map of no mode",
                  R"([{"at": 5, "client": 0, "action": "create", "map": "Moon"}])",
                  {"(/0/map)", "no game mode has a map 'Moon'"}},
        BadScript{"room size out of range",
                  R"([{"at": 5, "client": 0, "action": "create", "size": 0}])",
                  {"(/0/size)"}},
        BadScript{"join without a name",
                  R"([{"at": 5, "client": 0, "action": "join"}])",
                  {"(/0/name)", "missing \"name\""}},
        BadScript{"empty chat",
                  R"([{"at": 5, "client": 0, "action": "chat", "text": ""}])",
                  {"(/0/text)"}},
        BadScript{"a drop for no time",
                  R"([{"at": 5, "client": 0, "action": "drop"}])",
                  {"(/0/for)", "missing \"for\""}},
        BadScript{"radio without a phrase",
                  R"([{"at": 5, "client": 0, "action": "radio"}])",
                  {"(/0/choice)"}},
        BadScript{
            "no time", R"([{"client": 0, "action": "pause"}])", {"(/0/at)", "missing \"at\""}},
        BadScript{"time before the start",
                  R"([{"at": -1, "client": 0, "action": "pause"}])",
                  {"(/0/at)", "negative"}},
        BadScript{"a step that is no object",
                  "[\n" + kFirstStepOk + "\n 7]",
                  {"run.json:3: step 1 (/1)"}},
        BadScript{"unknown top-level key", R"({"stepz": []})", {"(/stepz)", "only \"steps\""}},
        BadScript{"not JSON", R"({"steps": [)", {"run.json: not valid JSON"}},
        BadScript{
            "a hold of no time",
            R"([{"at": 5, "client": 0, "action": "axis", "name": "Touch X", "value": 1, "for": 0}])",
            {"(/0/for)", "above zero"}},
        BadScript{
            "a timed hold that is also a tap",
            R"([{"at": 5, "client": 0, "action": "button", "name": "Jump", "tap": true, "for": 1}])",
            {"(/0/for)", "no \"tap\""}},
        BadScript{"a drag that is no pair",
                  R"([{"at": 5, "client": 0, "action": "touch", "delta": [1]}])",
                  {"(/0/delta)", "[x, y]"}},
        BadScript{"a place without a position",
                  R"([{"at": 5, "client": 0, "action": "place", "yaw": 90}])",
                  {"(/0/pos)", "missing \"pos\""}}),
    CaseName<BadScript>);

}  // namespace
}  // namespace hf::sim
