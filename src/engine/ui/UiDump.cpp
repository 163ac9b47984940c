/*
 * Turns the live object tree into text by a depth-first walk. Walk hands down the path, whether a
 * canvas lies above and whether a layout group places the object, and drops a whole subtree when
 * its object is inactive, its canvas disabled or its group alpha not above zero. Describe words
 * one widget, or returns nothing for one that shows nothing, and IsWidgetVisible relies on the
 * same answer. A dump of one subtree first gathers from the ancestors what a walk from the top
 * would have carried down.
 */
#include "engine/ui/UiDump.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/core/App.h"
#include "engine/effects/BloomEffect.h"
#include "engine/math/MathUtil.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/FadeGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Outline.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/VerticalLayoutGroup.h"

namespace hf::engine {

namespace {

// Up to seven significant digits without trailing zeros: 87.5 stays "87.5" and 100 becomes "100".
std::string Number(float v) {
  if (v == 0) v = 0;  // no "-0"
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
  return buf;
}

// Escapes quotes, backslashes, tabs and line breaks, so that a widget's text cannot split its line
// or end its quotes early.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

// Each channel is clamped to 0..1 and rounded to the nearest byte: 0.5 gives 127.5, which lround
// takes to 128, printed as 80.
std::string Hex(const Color& c) {
  auto byte = [](float v) { return static_cast<int>(std::lround(math::Clamp01(v) * 255.0f)); };
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
  return buf;
}

std::string ColorSuffix(const Graphic& g, float groupAlpha) {
  Color c = g.drawnColor();
  c.a *= groupAlpha;
  std::string hex = Hex(c);
  // White is judged after rounding, so an alpha of 0.999 (254.7, rounded to 255) still counts as
  // opaque and prints no colour.
  std::string out = hex == "#FFFFFFFF" ? "" : " color=" + hex;
  for (Outline* o : g.gameObject().GetComponents<Outline>()) {
    if (o->enabled()) out += " outline=" + Hex(o->effectColor);
  }
  return out;
}

std::string Locked(const Selectable& s) {
  return s.IsInteractable() ? "" : " [not interactable]";
}

// The content of a widget's line, or nothing when it shows nothing.
std::optional<std::string> Describe(const Component& c, float groupAlpha) {
  // Graphics are settled entirely in this branch: one that is neither text nor image gives no
  // line.
  if (auto* g = dynamic_cast<const Graphic*>(&c)) {
    // The graphic's own alpha and the group's are multiplied, so either one at 0 is enough to hide
    // it.
    if (g->drawnColor().a * groupAlpha <= 0) return std::nullopt;
    if (auto* t = dynamic_cast<const Text*>(g)) {
      std::string shown = t->shownText();
      if (shown.empty()) return std::nullopt;
      return "text " + Quoted(shown) + ColorSuffix(*g, groupAlpha);
    }
    if (auto* i = dynamic_cast<const Image*>(g)) {
      std::string out = "image";
      if (i->sprite) out += " sprite=" + i->sprite->name();
      if (i->fillAmount() < 1) out += " fill=" + Number(i->fillAmount());
      return out + ColorSuffix(*g, groupAlpha);
    }
    return std::nullopt;
  }
  if (auto* b = dynamic_cast<const Button*>(&c)) return "button" + Locked(*b);
  if (auto* t = dynamic_cast<const Toggle*>(&c))
    return std::string("toggle ") + (t->isOn() ? "on" : "off") + Locked(*t);
  if (auto* s = dynamic_cast<const Slider*>(&c)) {
    std::string out = "slider " + Number(s->value()) + "/" + Number(s->maxValue());
    if (s->minValue() != 0) out += " min=" + Number(s->minValue());
    return out + Locked(*s);
  }
  if (auto* d = dynamic_cast<const Dropdown*>(&c)) {
    // The missing quotes tell a dropdown without options from one whose selected text happens to
    // read "(empty)".
    std::string shown = d->options().empty() ? "(empty)" : Quoted(d->selectedText());
    return "dropdown " + shown + Locked(*d);
  }
  if (auto* f = dynamic_cast<const InputField*>(&c))
    return "input " + Quoted(f->text()) + Locked(*f);
  return std::nullopt;
}

// Effects of a camera are part of the picture wherever the camera sits, canvas or not.
std::optional<std::string> DescribeCameraEffect(const Component& c) {
  if (auto* b = dynamic_cast<const BloomEffect*>(&c))
    return "bloom intensity=" + Number(b->intensity) + " threshold=" + Number(b->threshold);
  return std::nullopt;
}

// Whether a canvas on or above `object` shows it: at least one canvas, none disabled.
bool UnderEnabledCanvas(const GameObject& object) {
  bool found = false;
  for (const Transform* t = &object.transform(); t; t = t->parent()) {
    for (Canvas* c : t->gameObject().GetComponents<Canvas>()) {
      // One disabled canvas anywhere up the chain settles it, even when a nearer canvas is
      // enabled.
      if (!c->enabled()) return false;
      found = true;
    }
  }
  return found;
}

bool CanvasDisabledOn(const GameObject& object) {
  for (Canvas* c : object.GetComponents<Canvas>()) {
    if (!c->enabled()) return true;
  }
  return false;
}

bool HasCanvas(const GameObject& object) {
  return object.GetComponent<Canvas>() != nullptr;
}

// Whether a scroll view above the object has scrolled it wholly out of its viewport.
bool ScrolledAway(const GameObject& object) {
  // The nearest rectangle, on the object or above it, answers for the object. Without one, nothing
  // counts as scrolled away.
  for (const Transform* t = &object.transform(); t; t = t->parent()) {
    if (auto* rect = t->gameObject().GetComponent<RectTransform>())
      return !ScrollRect::InView(*rect);
  }
  return false;
}

bool LaysOutChildren(const GameObject& object) {
  auto* group = object.GetComponent<VerticalLayoutGroup>();
  return group && group->enabled();
}

// Where the object sits on its canvas: its offset from the topmost canvas above it.
std::string Place(const GameObject& object) {
  // The first pass overwrites `top` at each canvas it meets, so the outermost one remains. The
  // second adds up local positions from the object to just below that canvas: a label at (10,-20)
  // in a row at (0,-160) gives " at=10,-180".
  Vector3 at{0, 0, 0};
  const Transform* top = nullptr;
  for (const Transform* t = &object.transform(); t; t = t->parent()) {
    if (HasCanvas(t->gameObject())) top = t;
  }
  for (const Transform* t = &object.transform(); t && t != top; t = t->parent()) {
    at += t->localPosition();
  }
  return " at=" + Number(at.x) + "," + Number(at.y);
}

// Appends the object's own lines before those of its children. Both flags describe what lies above
// and can only turn from false to true on the way down.
void Walk(GameObject& object, const std::string& parentPath, bool underCanvas, bool laidOut,
          std::string& out) {
  if (!object.activeInHierarchy() || CanvasDisabledOn(object)) return;
  float alpha = GroupAlpha(object);
  if (alpha <= 0) return;
  underCanvas = underCanvas || HasCanvas(object);
  std::string path = parentPath.empty() ? object.name() : parentPath + "/" + object.name();
  // Being scrolled away costs an object only its own lines. The children are still visited,
  // because each may have a rectangle of its own to be judged by.
  if (!(underCanvas && ScrolledAway(object))) {
    for (auto& c : object.components()) {
      if (c->isDestroyed() || !c->isActiveAndEnabled()) continue;
      std::optional<std::string> line = underCanvas ? Describe(*c, alpha) : DescribeCameraEffect(*c);
      if (line) out += path + ": " + *line + (laidOut ? Place(object) : "") + "\n";
    }
  }
  // Updated only after the object's own lines are written: a group places its children, not
  // itself, so its own widgets get no position on its account.
  laidOut = laidOut || LaysOutChildren(object);
  for (Transform* child : object.transform().children())
    Walk(child->gameObject(), path, underCanvas, laidOut, out);
}

// Whether a layout group on or above `object`'s parent places it or what holds it.
bool InLayout(const GameObject& object) {
  // Starts at the parent for the same reason that Walk updates `laidOut` late: a group on the
  // object itself does not place that object.
  for (const Transform* t = object.transform().parent(); t; t = t->parent()) {
    if (LaysOutChildren(t->gameObject())) return true;
  }
  return false;
}

}  // namespace

std::string ObjectPath(const GameObject& object) {
  std::string path = object.name();
  // Each ancestor's name goes in front, so the topmost one ends up first.
  for (const Transform* t = object.transform().parent(); t; t = t->parent()) {
    path = t->gameObject().name() + "/" + path;
  }
  return path;
}

std::string DumpVisibleUi(App& app) {
  std::string out;
  for (GameObject* root : app.RootObjects()) Walk(*root, "", false, false, out);
  return out;
}

std::string DumpVisibleUi(GameObject& root) {
  std::string out;
  bool underCanvas = false;
  std::string path;
  if (const Transform* parent = root.transform().parent()) {
    for (const Transform* t = parent; t; t = t->parent()) {
      if (CanvasDisabledOn(t->gameObject())) return out;  // hides all below it
      underCanvas = underCanvas || HasCanvas(t->gameObject());
    }
    // Ends at the parent, since Walk appends the root's own name.
    path = ObjectPath(parent->gameObject());
  }
  Walk(root, path, underCanvas, InLayout(root), out);
  return out;
}

// Applies Walk's tests to a single widget, looking up the tree for what Walk would have carried
// down.
bool IsWidgetVisible(const Component& widget) {
  if (widget.isDestroyed() || !widget.isActiveAndEnabled()) return false;
  const GameObject& object = widget.gameObject();
  if (!UnderEnabledCanvas(object) || ScrolledAway(object)) return false;
  float alpha = GroupAlpha(object);
  // Describe has the last word: a label with empty text can pass every earlier test and still have
  // no line.
  return alpha > 0 && Describe(widget, alpha).has_value();
}

}  // namespace hf::engine
