// A script: timed actions that drive the simulated phones instead of the default flow.
// It is a JSON file, either {"steps": [...]} or just the array of steps. Each step is
// an object with "at" (simulated seconds from the start), "client" (an App label such
// as "Player2", or an index from 0) and "action", plus that action's fields:
//
//   action      fields                                   what the phone does
//   create      name?, mode?, map?, size?                 the lobby's create-room panel: mode,
//                                                        map, max players, name, Create
//   join        name                                     refreshes the room list and joins
//                                                        that room's row
//   leave       -                                        the HUD's leave control
//   axis        name, value, for?                        holds a virtual axis at value (for:
//                                                        that many seconds, then back to 0)
//   button      name, down (bool) | tap (true) | for     holds/releases or taps a button (for:
//                                                        held that many seconds, then let go)
//   touch       name?, delta [x, y], for?                drags a touch pad (default
//                                                        "Touchpad") by delta every frame, for
//                                                        that many seconds (else one frame)
//   menu        widget, choice                           a widget by object name or path:
//                                                        dropdown: option text or index,
//                                                        input field: text, slider: number,
//                                                        toggle: bool, button: no choice
//   chat        text                                     types into the chat input
//   radio       choice                                   the "Radio" control and a phrase
//   pause       -                                        the app goes to the background
//   resume      -                                        and comes back
//   disconnect  -                                        the connection drops
//   drop        for                                      the phone's link is cut for that many
//                                                        seconds (nothing gets through either
//                                                        way; loopback only); the room network
//                                                        resumes the session if it comes back
//                                                        within the room's player TTL
//   infect      victim, by?                              sends the real `Infection` call for
//                                                        the victim's player as a zombie's
//                                                        hit does, to the victim's own phone
//                                                        (by: the infecting nickname, default
//                                                        this phone's), or to everyone for
//                                                        "Infection" or "game"; receivers take
//                                                        it only from whom the rules allow;
//                                                        the "Infection" pick is the
//                                                        master's, so a referee refuses
//                                                        it from a phone: --referee off)
//   kill        by                                       this phone's own player dies through
//                                                        its event hub, killed by `by`
//   pick        choice                                   taps the entry of the open context
//                                                        menu (the loadout's "First Weapon" /
//                                                        "Second Weapon") that shows `choice`
//   weapon      name                                     taps the weapon slot of that name
//   aim         target, part?                            turns the own player and its view so
//                                                        that its muzzle points at the body part
//                                                        (default "Torso") of the player
//                                                        `target` as this phone sees it
//   place       pos [x, y, z], yaw?                      this phone's own player is put there,
//                                                        facing yaw degrees, at rest (off any
//                                                        ladder or platform), as a respawn
//                                                        puts it; for scripts that try out a
//                                                        map's features
//
// For example:
//
//   {"steps": [
//     {"at": 4,  "client": "Player1", "action": "create", "name": "Arena",
//      "mode": "Infection", "map": "Warehouse", "size": 4},
//     {"at": 4,  "client": "Player2", "action": "join", "name": "Arena"},
//     {"at": 12, "client": 1, "action": "axis", "name": "Joystick Vertical", "value": 1},
//     {"at": 13, "client": 1, "action": "button", "name": "Jump", "tap": true},
//     {"at": 15, "client": "Player1", "action": "chat", "text": "hello"}
//   ]}
//
// Omitted create fields keep what the lobby preselected; a map without a mode picks
// the first mode that has it; the lobby's max-players slider bounds the size (2 to 30).
// Names of clients, actions, fields, inputs, modes, maps and widgets are checked
// against the run and the game's data before anything runs; a mistake is reported
// with the file, line, step and JSON pointer.
//
// Steps of one client run one after another in time order (file order for equal
// times); a waiting step holds back that client's later ones. A step waits, up to
// kStepPatienceSeconds past its time, until the phone can do it (a join until the room
// is listed, a chat until the match HUD is up, a menu choice until the widget is
// shown).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/GameCatalog.h"
#include "sim/ValueJson.h"

namespace hf::sim {

inline constexpr double kStepPatienceSeconds = 30;

enum class Action {
  Create,
  Join,
  Leave,
  Axis,
  Button,
  Menu,
  Chat,
  Radio,
  Pause,
  Resume,
  Disconnect,
  Drop,
  Infect,
  Kill,
  Touch,
  Place,
  Pick,
  Weapon,
  Aim
};
const char* ActionName(Action action);

enum class ButtonPress { Down, Up, Tap };

struct ScriptStep {
  double at = 0;
  int client = 0;
  Action action = Action::Pause;
  std::string name;       // create, join: the room; axis, button: the input
  std::string mode, map;  // create; empty: the lobby's choice
  int size = 0;           // create; 0: the lobby's choice
  float value = 0;        // axis
  double duration = 0;    // axis, button, touch, drop: "for", 0 when absent
  float dx = 0, dy = 0;   // touch: the drag of each frame
  float pos[3] = {0, 0, 0};  // place (value: its yaw)
  ButtonPress press = ButtonPress::Tap;
  std::string widget;  // menu
  Json choice;         // menu (null for a button)
  std::string text;    // chat; radio: the phrase; infect, kill: who did it
  std::string victim;  // infect; aim: the target
  std::string part;    // aim
  // Where it was written, for messages: "run.json:7: step 3".
  std::string where;
};

struct Script {
  std::vector<ScriptStep> steps;
  // The clients (indexes) that bots play from the match on: the top-level "bots" list.
  std::vector<int> bots;
};

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a script is checked against.
struct ScriptContext {
  std::vector<std::string> clientLabels;
  const GameCatalog* catalog = nullptr;
};

// Throws ScriptError with a message naming the file, line, step and field.
Script ParseScript(std::string_view text, const std::string& fileName,
                   const ScriptContext& context);
Script LoadScript(const std::filesystem::path& file, const ScriptContext& context);

// The line (from 1) where each element of the steps array starts; `text` is valid JSON.
std::vector<int> StepLines(std::string_view text);

}  // namespace hf::sim
