/*
 * Turns the JSON text of a script into a Script of checked steps, and stops with a ScriptError at
 * the first problem it finds. LoadScript reads the file and hands its text to ParseScript, which
 * parses the JSON, asks StepLines for the line of each step, reads the optional bot list and then
 * runs one StepReader per step. The table in Actions() decides which action names and fields are
 * accepted, while the caller's ScriptContext supplies the client labels and the catalogue that
 * names are checked against. Nothing is played here; a step leaves with its client resolved to an
 * index and its defaults filled in.
 */
#include "sim/SimScript.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace hf::sim {
namespace {

// One row of the action table. The set says which fields are allowed, not which are required;
// required ones are enforced while the step is read.
struct ActionFields {
  Action action;
  std::set<std::string, std::less<>> fields;  // besides at, client, action
};

// Built once on first use and never changed, so pointers into it stay valid. A new action needs a
// row here for its name and fields, and a case in Read() to fill the step.
const std::map<std::string, ActionFields, std::less<>>& Actions() {
  static const std::map<std::string, ActionFields, std::less<>> kActions = {
      {"create", {Action::Create, {"name", "mode", "map", "size"}}},
      {"join", {Action::Join, {"name"}}},
      {"leave", {Action::Leave, {}}},
      {"axis", {Action::Axis, {"name", "value", "for"}}},
      {"button", {Action::Button, {"name", "down", "tap", "for"}}},
      {"touch", {Action::Touch, {"name", "delta", "for"}}},
      {"place", {Action::Place, {"pos", "yaw"}}},
      {"menu", {Action::Menu, {"widget", "choice"}}},
      {"chat", {Action::Chat, {"text"}}},
      {"radio", {Action::Radio, {"choice"}}},
      {"pause", {Action::Pause, {}}},
      {"resume", {Action::Resume, {}}},
      {"disconnect", {Action::Disconnect, {}}},
      {"drop", {Action::Drop, {"for"}}},
      {"infect", {Action::Infect, {"victim", "by"}}},
      {"kill", {Action::Kill, {"by"}}},
      {"pick", {Action::Pick, {"choice"}}},
      {"weapon", {Action::Weapon, {"name"}}},
      {"aim", {Action::Aim, {"target", "part"}}},
  };
  return kActions;
}

std::string ActionList() {
  std::string out;
  for (const auto& [name, fields] : Actions()) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Reads one step, throwing with its place in the file.
class StepReader {
 public:
  // The step and the context are kept by reference, so both must outlive the reader; the two
  // position strings are its own.
  StepReader(const Json& j, std::string pointer, std::string where, const ScriptContext& ctx)
      : j_(j), pointer_(std::move(pointer)), where_(std::move(where)), ctx_(ctx) {}

  // The common fields come first because the action name picks the table row, and that row decides
  // which other keys may appear. Only then are the action's own values read.
  ScriptStep Read() {
    if (!j_.is_object())
      Fail("", "a step must be an object with \"at\", \"client\" and \"action\"");
    ScriptStep s;
    s.where = where_;
    s.at = Number("at", true);
    if (s.at < 0) Fail("at", "the time must not be negative");
    s.client = Client();
    std::string action = String("action", true);
    auto it = Actions().find(action);
    if (it == Actions().end())
      Fail("action", "unknown action '" + action + "' (known: " + ActionList() + ")");
    s.action = it->second.action;
    // A misspelt or misplaced key is refused instead of being silently ignored: a "chat" step with
    // a "name" fails with "'chat' takes no field 'name'".
    for (auto f = j_.begin(); f != j_.end(); ++f) {
      const std::string& key = f.key();
      if (key != "at" && key != "client" && key != "action" && !it->second.fields.count(key)) {
        Fail(key, "'" + action + "' takes no field '" + key + "'");
      }
    }
    switch (s.action) {
      case Action::Create:
        ReadCreate(s);
        break;
      case Action::Join:
        s.name = String("name", true);
        if (s.name.empty()) Fail("name", "the room name must not be empty");
        break;
      case Action::Axis:
        s.name = String("name", true);
        if (!GameCatalog::IsAxis(s.name)) {
          Fail("name", "unknown axis '" + s.name + "' (known: " + GameCatalog::AxisNames() + ")");
        }
        s.value = static_cast<float>(Number("value", true));
        s.duration = Duration();
        break;
      case Action::Button:
        ReadButton(s);
        break;
      case Action::Touch:
        ReadTouch(s);
        break;
      case Action::Place: {
        const Json* pos = Field("pos", true);
        // The element types are tested before get<float>(), which would otherwise throw the JSON
        // library's own exception, without the step's place.
        if (!pos->is_array() || pos->size() != 3 ||
            !std::all_of(pos->begin(), pos->end(), [](const Json& v) { return v.is_number(); })) {
          Fail("pos", "\"pos\" must be [x, y, z]");
        }
        for (int i = 0; i < 3; ++i) s.pos[i] = (*pos)[static_cast<std::size_t>(i)].get<float>();
        // Tested after the conversion to float: 1e300 is a fine double in the JSON but does not
        // fit a float.
        if (!std::isfinite(s.pos[0]) || !std::isfinite(s.pos[1]) || !std::isfinite(s.pos[2]))
          Fail("pos", "\"pos\" must be finite");
        // "yaw" is optional and reads as 0 when absent.
        s.value = static_cast<float>(Number("yaw", false));
        break;
      }
      case Action::Menu:
        ReadMenu(s);
        break;
      case Action::Chat:
        s.text = String("text", true);
        if (s.text.empty()) Fail("text", "an empty chat text sends nothing");
        break;
      case Action::Radio:
        // The phrases are the radio list's own; the run says which one it lacks.
        s.text = String("choice", true);
        if (s.text.empty()) Fail("choice", "the radio phrase must not be empty");
        break;
      case Action::Infect:
        s.victim = String("victim", true);
        if (s.victim.empty()) Fail("victim", "the victim's nickname must not be empty");
        // Unlike "kill", "infect" may omit "by"; the text is then empty.
        s.text = String("by", false);
        break;
      case Action::Kill:
        s.text = String("by", true);
        if (s.text.empty()) Fail("by", "the killer must not be empty");
        break;
      case Action::Pick:
        s.text = String("choice", true);
        if (s.text.empty()) Fail("choice", "the menu entry must not be empty");
        break;
      case Action::Weapon:
        s.name = String("name", true);
        if (s.name.empty()) Fail("name", "the weapon name must not be empty");
        break;
      case Action::Aim:
        s.victim = String("target", true);
        if (s.victim.empty()) Fail("target", "the target's nickname must not be empty");
        s.part = String("part", false);
        // An absent "part" and an empty one both become "Torso".
        if (s.part.empty()) s.part = "Torso";
        break;
      case Action::Drop:
        // Duration() takes an absent "for" as 0, so this required lookup comes first and throws
        // when a "drop" has none.
        if (!Field("for", true)) break;
        s.duration = Duration();
        break;
      // These actions have no fields of their own, and the key check above has already refused
      // extras.
      case Action::Leave:
      case Action::Pause:
      case Action::Resume:
      case Action::Disconnect:
        break;
    }
    return s;
  }

 private:
  // Adds the field to the step's JSON pointer; an empty field blames the whole step. With pointer
  // "/steps/3" and field "at" the message reads "... (/steps/3/at): ...". It never returns, which
  // lets Client() end on a call to it.
  [[noreturn]] void Fail(const std::string& field, const std::string& what) const {
    std::string pointer = field.empty() ? pointer_ : pointer_ + "/" + field;
    throw ScriptError(where_ + " (" + pointer + "): " + what);
  }

  // The pointer returned leads into the parsed document. Null means the key is absent and
  // optional; a key whose value is JSON null still gives a pointer, and the type checks of the
  // callers deal with it.
  const Json* Field(const char* key, bool required) const {
    auto it = j_.find(key);
    if (it == j_.end()) {
      if (required) Fail(key, std::string("missing \"") + key + "\"");
      return nullptr;
    }
    return &*it;
  }

  // An absent optional number reads as 0, so a caller cannot tell it from a written 0.
  double Number(const char* key, bool required) const {
    const Json* f = Field(key, required);
    if (!f) return 0;
    if (!f->is_number()) Fail(key, std::string("\"") + key + "\" must be a number");
    double v = f->get<double>();
    if (!std::isfinite(v)) Fail(key, std::string("\"") + key + "\" must be finite");
    return v;
  }

  // An absent optional string reads as "", the same as one written empty. Callers that need real
  // text test for empty themselves.
  std::string String(const char* key, bool required) const {
    const Json* f = Field(key, required);
    if (!f) return "";
    if (!f->is_string()) Fail(key, std::string("\"") + key + "\" must be a string");
    return f->get<std::string>();
  }

  // Accepts a label or an index and gives the index in clientLabels. With labels Player1 to
  // Player3, "Player2" and 1 both give 1, while 3 is refused.
  int Client() const {
    const Json* f = Field("client", true);
    const auto& labels = ctx_.clientLabels;
    // The empty case is split off because front() and back() need at least one label, and size() -
    // 1 would wrap around.
    std::string known = labels.empty() ? "none"
                                       : labels.front() + " .. " + labels.back() + ", or 0 .. " +
                                             std::to_string(labels.size() - 1);
    if (f->is_string()) {
      auto it = std::find(labels.begin(), labels.end(), f->get<std::string>());
      if (it == labels.end()) {
        Fail("client",
             "no client '" + f->get<std::string>() + "' in this run (clients: " + known + ")");
      }
      return static_cast<int>(it - labels.begin());
    }
    if (f->is_number_integer()) {
      // The range is checked in 64 bits before narrowing to int, so a huge index cannot wrap into
      // a valid one. A number written as 1.0 is not an integer to the JSON library and is refused.
      auto i = f->get<std::int64_t>();
      if (i < 0 || i >= static_cast<std::int64_t>(labels.size())) {
        Fail("client", "no client " + std::to_string(i) + " in this run (clients: " + known + ")");
      }
      return static_cast<int>(i);
    }
    Fail("client", "\"client\" must be a label such as \"Player1\" or an index from 0");
  }

  // Every field is optional. A map given without a mode selects the first mode in catalogue order
  // that lists that map; a map given with a mode must be one of that mode's own.
  void ReadCreate(ScriptStep& s) const {
    s.name = String("name", false);
    s.mode = String("mode", false);
    s.map = String("map", false);
    const GameCatalog& cat = *ctx_.catalog;
    if (!s.mode.empty() && !cat.FindMode(s.mode)) {
      Fail("mode", "unknown game mode '" + s.mode + "' (known: " + cat.ModeNames() + ")");
    }
    if (!s.map.empty()) {
      if (s.mode.empty()) {
        for (const ModeInfo& m : cat.modes()) {
          if (std::find(m.maps.begin(), m.maps.end(), s.map) != m.maps.end()) {
            s.mode = m.name;
            break;
          }
        }
        if (s.mode.empty()) Fail("map", "no game mode has a map '" + s.map + "'");
      }
      // Used without a null test: the mode name was either checked above or copied from the
      // catalogue just now.
      const ModeInfo* mode = cat.FindMode(s.mode);
      if (std::find(mode->maps.begin(), mode->maps.end(), s.map) == mode->maps.end()) {
        std::string maps;
        for (const std::string& m : mode->maps) maps += (maps.empty() ? "" : ", ") + m;
        Fail("map",
             "the mode '" + s.mode + "' has no map '" + s.map + "' (its maps: " + maps + ")");
      }
    }
    // The bounds are tested on the 64-bit value before it is narrowed, so 256 is refused rather
    // than cut down. Without "size" the step keeps its default.
    if (const Json* size = Field("size", false)) {
      if (!size->is_number_integer() || size->get<std::int64_t>() < 1 ||
          size->get<std::int64_t>() > 255) {
        Fail("size", "\"size\" must be a whole number of players, 1 to 255");
      }
      s.size = size->get<int>();
    }
  }

  // "for": how long a held input stays held before it is let go; 0 when absent.
  double Duration() const {
    // A written "for" must be above zero, so a result of 0 always means it was absent; ReadButton
    // relies on that to tell a timed hold from a plain press.
    if (!Field("for", false)) return 0;
    double d = Number("for", true);
    if (!(d > 0)) Fail("for", "\"for\" must be a number of seconds above zero");
    return d;
  }

  // Without a name the drag goes to "Touchpad". A given name is not checked here, unlike axis and
  // button names.
  void ReadTouch(ScriptStep& s) const {
    s.name = String("name", false);
    if (s.name.empty()) s.name = "Touchpad";
    const Json* delta = Field("delta", true);
    if (!delta->is_array() || delta->size() != 2 || !(*delta)[0].is_number() ||
        !(*delta)[1].is_number()) {
      Fail("delta", "\"delta\" must be [x, y], the drag of each frame");
    }
    s.dx = (*delta)[0].get<float>();
    s.dy = (*delta)[1].get<float>();
    if (!std::isfinite(s.dx) || !std::isfinite(s.dy)) Fail("delta", "\"delta\" must be finite");
    s.duration = Duration();
  }

  // Three forms are accepted: "for" with an optional "down": true, "down" alone, or "tap": true
  // alone. The duration is read first because it decides which rules apply to the other two.
  void ReadButton(ScriptStep& s) const {
    s.name = String("name", true);
    if (!GameCatalog::IsButton(s.name)) {
      Fail("name", "unknown button '" + s.name + "' (known: " + GameCatalog::ButtonNames() + ")");
    }
    s.duration = Duration();
    const Json* down = Field("down", false);
    const Json* tap = Field("tap", false);
    if (s.duration > 0) {
      // Held for a while: "down" may say so, nothing else fits.
      if (tap || (down && (!down->is_boolean() || !down->get<bool>())))
        Fail("for", "a button held \"for\" a time takes no \"tap\" and no \"down\": false");
      // A timed hold is stored as a plain Down; the duration above zero is what marks it as one to
      // let go later.
      s.press = ButtonPress::Down;
      return;
    }
    // Equal results mean that both fields are there or neither is, and either way the press would
    // be unclear.
    if ((down != nullptr) == (tap != nullptr))
      Fail("", "a button step takes either \"down\" or \"tap\"");
    if (down) {
      if (!down->is_boolean()) Fail("down", "\"down\" must be true or false");
      s.press = down->get<bool>() ? ButtonPress::Down : ButtonPress::Up;
    } else {
      // "tap": false is refused, since it would ask for nothing.
      if (!tap->is_boolean() || !tap->get<bool>()) Fail("tap", "\"tap\" must be true");
      s.press = ButtonPress::Tap;
    }
  }

  void ReadMenu(ScriptStep& s) const {
    s.widget = String("widget", true);
    // One name can match widgets of several kinds, so a set comes back, and the choice needs to
    // suit just one of them.
    std::set<WidgetKind> kinds = ctx_.catalog->WidgetKinds(s.widget);
    if (kinds.empty()) {
      Fail("widget", "no control widget '" + s.widget +
                         "' in the game's scenes or templates (give an object name or a path "
                         "from a root, such as \"Canvas/CreateServerPanel/GameMode\")");
    }
    const Json* choice = Field("choice", false);
    // An absent choice is stored as JSON null, the value Takes() wants for a button.
    s.choice = choice ? *choice : Json();
    // One of the widget's kinds must take this choice.
    for (WidgetKind k : kinds) {
      if (Takes(k, s.choice)) return;
    }
    std::string expected;
    for (WidgetKind k : kinds) expected += (expected.empty() ? "" : " or ") + Expected(k);
    Fail("choice", "'" + s.widget + "' needs " + expected);
  }

  // Checks only the type of the choice, plus the sign of a dropdown index. Whether an option or
  // slider value exists on the widget is not tested at this point.
  static bool Takes(WidgetKind kind, const Json& choice) {
    switch (kind) {
      case WidgetKind::Button:
        return choice.is_null();
      case WidgetKind::Dropdown:
        return choice.is_string() ||
               (choice.is_number_integer() && choice.get<std::int64_t>() >= 0);
      case WidgetKind::InputField:
        return choice.is_string();
      case WidgetKind::Slider:
        return choice.is_number();
      case WidgetKind::Toggle:
        return choice.is_boolean();
    }
    return false;
  }

  // Wording for the error in ReadMenu; keep it in step with what Takes() accepts.
  static std::string Expected(WidgetKind kind) {
    switch (kind) {
      case WidgetKind::Button:
        return "no \"choice\" (a button is clicked)";
      case WidgetKind::Dropdown:
        return "a \"choice\" that is an option text or index";
      case WidgetKind::InputField:
        return "a text \"choice\"";
      case WidgetKind::Slider:
        return "a number \"choice\"";
      case WidgetKind::Toggle:
        return "a true/false \"choice\"";
    }
    return "a choice";
  }

  const Json& j_;
  std::string pointer_;
  std::string where_;
  const ScriptContext& ctx_;
};

}  // namespace

// Searches the table backwards from action to name. The pointer stays good for the whole run
// because it leads into the static table; an action without a row gives "?".
const char* ActionName(Action action) {
  for (const auto& [name, fields] : Actions()) {
    if (fields.action == action) return name.c_str();
  }
  return "?";
}

std::vector<int> StepLines(std::string_view text) {
  // One open object or array. `steps` marks the array whose elements are recorded, and `key` holds
  // the object's latest key, by which that array is recognised.
  struct Level {
    char type;
    bool steps;
    bool expect;  // a key (object) or an element (array) comes next
    std::string key;
  };
  std::vector<Level> stack;
  std::vector<int> lines;
  int line = 1;
  bool inString = false, escape = false, capture = false;
  std::string buffer;
  for (char c : text) {
    if (c == '\n') ++line;
    // Inside a string, brackets and commas are plain text. The escape flag skips the character
    // after a backslash, so \" does not end the string.
    if (inString) {
      if (escape) {
        escape = false;
      } else if (c == '\\') {
        escape = true;
      } else if (c == '"') {
        inString = false;
        if (capture) stack.back().key = buffer;
        continue;
      }
      if (capture) buffer += c;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    // Must run before the switch: an element starting with "{" or "[" pushes its own level there,
    // and the steps array would no longer be on top. The test for "]" keeps an empty array from
    // recording a step.
    if (!stack.empty() && stack.back().type == '[' && stack.back().steps && stack.back().expect &&
        c != ']') {
      lines.push_back(line);
      stack.back().expect = false;
    }
    switch (c) {
      case '"':
        inString = true;
        // A string is a key only when its object expects one. The flag is then cleared until the
        // next comma, so a value such as "steps" is not taken for a key.
        capture = !stack.empty() && stack.back().type == '{' && stack.back().expect;
        if (capture) stack.back().expect = false;
        buffer.clear();
        break;
      case '{':
        stack.push_back({'{', false, true, ""});
        break;
      case '[': {
        // Only a root array, or the array under "steps" directly in the root object, counts. The
        // "bots" list and arrays inside a step, such as "pos", are passed over.
        bool steps =
            stack.empty() || (stack.size() == 1 && stack[0].type == '{' && stack[0].key == "steps");
        stack.push_back({'[', steps, true, ""});
        break;
      }
      case '}':
      case ']':
        if (!stack.empty()) stack.pop_back();
        break;
      case ',':
        // Applies to the innermost level, so a comma between a step's fields does not make the
        // steps array expect an element.
        if (!stack.empty()) stack.back().expect = true;
        break;
      default:
        break;
    }
  }
  return lines;
}

namespace {

// The "bots" list: client labels ("Player2") or indexes from 0, each named once.
std::vector<int> ReadBots(const Json& list, const std::string& fileName,
                          const ScriptContext& context) {
  auto fail = [&](const std::string& why) { throw ScriptError(fileName + ": 1 (/bots): " + why); };
  if (!list.is_array()) fail("\"bots\" must be an array of client labels such as \"Player2\"");
  const std::vector<std::string>& labels = context.clientLabels;
  std::vector<int> out;
  for (const Json& entry : list) {
    int index = -1;
    if (entry.is_string()) {
      auto it = std::find(labels.begin(), labels.end(), entry.get<std::string>());
      if (it == labels.end()) fail("no client '" + entry.get<std::string>() + "' in this run");
      index = static_cast<int>(it - labels.begin());
    } else if (entry.is_number_integer()) {
      std::int64_t i = entry.get<std::int64_t>();
      if (i < 0 || i >= static_cast<std::int64_t>(labels.size())) {
        fail("no client " + std::to_string(i) + " in this run");
      }
      index = static_cast<int>(i);
    } else {
      fail("a bot is a client label such as \"Player2\" or an index from 0");
    }
    // Compares resolved indexes, so "Player2" followed by 1 is caught as the same client.
    if (std::find(out.begin(), out.end(), index) != out.end()) {
      fail("'" + labels[static_cast<std::size_t>(index)] + "' is named twice");
    }
    out.push_back(index);
  }
  return out;
}

}  // namespace

// Takes either a bare array of steps or an object with "steps" and an optional "bots". No partial
// script is returned, since any error leaves by exception.
Script ParseScript(std::string_view text, const std::string& fileName,
                   const ScriptContext& context) {
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::parse_error& e) {
    // Rethrown as ScriptError so that callers have one type to catch for bad scripts.
    throw ScriptError(fileName + ": not valid JSON: " + e.what());
  }
  const Json* steps = nullptr;
  std::string base;
  if (doc.is_array()) {
    steps = &doc;
  } else if (doc.is_object()) {
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      if (it.key() != "steps" && it.key() != "bots") {
        throw ScriptError(fileName + ": 1 (/" + it.key() +
                          "): a script has only \"steps\" and \"bots\"");
      }
    }
    auto it = doc.find("steps");
    if (it == doc.end() || !it->is_array()) {
      throw ScriptError(fileName + ": 1 (/steps): a script needs \"steps\", an array of steps");
    }
    // Points into `doc`, which therefore has to stay alive and unchanged until the steps are read.
    steps = &*it;
    // Stays empty for a bare array, so step 0 is "/0" there and "/steps/0" here.
    base = "/steps";
  } else {
    throw ScriptError(fileName + ": 1: a script is {\"steps\": [...]} or an array of steps");
  }
  std::vector<int> lines = StepLines(text);
  Script script;
  if (doc.is_object()) {
    if (auto it = doc.find("bots"); it != doc.end()) script.bots = ReadBots(*it, fileName, context);
  }
  for (std::size_t i = 0; i < steps->size(); ++i) {
    int line = i < lines.size() ? lines[i] : 0;
    // Gives, for example, "flow.json:12: step 3"; steps are counted from 0.
    std::string where = fileName + ":" + std::to_string(line) + ": step " + std::to_string(i);
    StepReader reader((*steps)[i], base + "/" + std::to_string(i), where, context);
    // Steps keep the order of the file; they are not sorted by time here.
    script.steps.push_back(reader.Read());
  }
  return script;
}

Script LoadScript(const std::filesystem::path& file, const ScriptContext& context) {
  // Binary mode leaves the bytes as they are. Windows line ends still count once, as StepLines
  // counts "\n" and skips "\r".
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ScriptError(file.string() + ": cannot read the script");
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file arrives as empty text and is reported as invalid JSON, not as unreadable.
  return ParseScript(text.str(), file.string(), context);
}

}  // namespace hf::sim
