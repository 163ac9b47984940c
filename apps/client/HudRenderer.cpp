#include "client/HudRenderer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "client/IconArt.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/FadeGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiDump.h"

namespace hf::client {
namespace {

using engine::Vector2;

constexpr float kWheelStep = 40;  // canvas units of content a wheel notch scrolls

// Channels are clamped before rounding to bytes, so a colour brighter than 1 saturates instead of
// wrapping: 0.5 becomes 128 and 2.2 becomes 255. The extra alpha multiplies the colour's own.
ImU32 ToImColor(const engine::Color& c, float alpha) {
  auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a * alpha));
}

// What is the same for all objects of one canvas when canvas units become window pixels. Canvas y
// grows upwards and window y downwards, hence the screen height.
struct CanvasFrame {
  engine::GameObject* root = nullptr;
  Vector2 origin{0, 0};  // the root's pivot, from the canvas's lower-left corner, in canvas units
  float scale = 1;
  float screenHeight = 0;
};

// Where an object sits on its canvas, from the canvas down: each object's place turned by
// the turns of those above it. An object without a rect of its own (a button's label)
// fills the rectangle of the nearest one above it.
struct CanvasPlace {
  Vector2 at{0, 0};
  float turn = 0;  // radians, counter-clockwise in canvas units
  engine::RectTransform* rect = nullptr;
};

// The place of a child of the object at `parent`.
CanvasPlace ChildPlace(const CanvasPlace& parent, engine::GameObject& child) {
  const engine::Transform& t = child.transform();
  // Starting from the parent's place lets a child without a rect keep the one it inherits.
  CanvasPlace out = parent;
  Vector2 local(t.localPosition().x, t.localPosition().y);
  float c = std::cos(parent.turn), s = std::sin(parent.turn);
  // The offset is turned by the parent's angle, not the child's own, which is added afterwards.
  // Under a parent turned 90 degrees, a child at (10, 0) lands at (0, 10) from it.
  out.at += Vector2(c * local.x - s * local.y, s * local.x + c * local.y);
  out.turn += glm::eulerAngles(t.localRotation()).z;
  if (auto* rect = child.GetComponent<engine::RectTransform>()) out.rect = rect;
  return out;
}

// The widget's rectangle in window pixels (top-left origin): its four corners (turned
// with the widget and the objects above it, as a damage arrow is) and the box around them.
struct Placed {
  ImVec2 corner[4];  // lower-left, lower-right, upper-right, upper-left as drawn
  ImVec2 min, max;
  bool turned = false;
};

// Gives false, with `out` untouched, when there is no rectangle to place. The rectangle is
// relative to the object's pivot, so its corners are turned about the pivot before they are moved
// and scaled.
bool ScreenRect(const CanvasFrame& frame, const CanvasPlace& place, Placed& out) {
  if (!place.rect) return false;
  const Vector2& at = place.at;
  float turn = place.turn;
  engine::UiRect r = place.rect->rect();
  float c = std::cos(turn), s = std::sin(turn);
  Vector2 local[4] = {r.position, r.position + Vector2(r.size.x, 0), r.position + r.size,
                      r.position + Vector2(0, r.size.y)};
  out.min = ImVec2(FLT_MAX, FLT_MAX);
  out.max = ImVec2(-FLT_MAX, -FLT_MAX);
  for (int i = 0; i < 4; ++i) {
    Vector2 p = at + Vector2(c * local[i].x - s * local[i].y, s * local[i].x + c * local[i].y);
    Vector2 px = (frame.origin + p) * frame.scale;
    out.corner[i] = ImVec2(px.x, frame.screenHeight - px.y);
    out.min = ImVec2(std::min(out.min.x, out.corner[i].x), std::min(out.min.y, out.corner[i].y));
    out.max = ImVec2(std::max(out.max.x, out.corner[i].x), std::max(out.max.y, out.corner[i].y));
  }
  // The sine alone would miss a half turn, where it is near 0 again; the negative cosine catches
  // that case, in which a partial fill has to grow from the opposite side.
  out.turned = std::fabs(s) > 1e-3f || c < 0;
  return true;
}

ImVec2 Lerp(const ImVec2& a, const ImVec2& b, float t) {
  return ImVec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}

// Edges count as inside, so two touching rectangles both contain their shared border and the order
// of the search decides between them.
bool Inside(const ImVec2& p, const ImVec2& min, const ImVec2& max) {
  return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
}

}  // namespace

void HudRenderer::Draw(engine::App& app, float width, float height, bool acceptMouse) {
  texts_.clear();
  scrollViews_.clear();
  std::vector<Control> controls;
  ImDrawList* draw = ImGui::GetBackgroundDrawList();
  ImFont* font = ImGui::GetFont();

  for (engine::GameObject* root : app.RootObjects()) {
    if (!root || !root->activeInHierarchy()) continue;
    auto* canvas = root->GetComponent<engine::Canvas>();
    auto* rootRect = root->GetComponent<engine::RectTransform>();
    if (!canvas || !canvas->enabled() || !rootRect) continue;
    CanvasFrame frame{root, -rootRect->rect().position, canvas->scaleFactor(), height};
    (void)width;

    // Parents first, children in sibling order, as the widgets are layered. Whatever is
    // under a scroll view is cut at its viewport.
    struct Visit {
      engine::GameObject* object;
      ImVec4 clip;         // x0, y0, x1, y1 in window pixels
      CanvasPlace parent;  // the place of the object above it
    };
    CanvasPlace top;
    top.rect = rootRect;
    std::vector<Visit> stack{{root, ImVec4(0, 0, width, height), top}};
    while (!stack.empty()) {
      auto [o, clip, parent] = stack.back();
      stack.pop_back();
      if (!o->activeInHierarchy()) continue;
      CanvasPlace place = o == root ? top : ChildPlace(parent, *o);
      Placed placed;
      bool hasRect = ScreenRect(frame, place, placed);
      ImVec4 inner = clip;
      if (auto* scroll = o->GetComponent<engine::ScrollRect>(); scroll && hasRect) {
        inner = ImVec4(std::max(clip.x, placed.min.x), std::max(clip.y, placed.min.y),
                       std::min(clip.z, placed.max.x), std::min(clip.w, placed.max.y));
        scrollViews_.push_back({scroll, ImVec2(inner.x, inner.y), ImVec2(inner.z, inner.w)});
      }
      const auto& children = o->transform().children();
      for (auto it = children.rbegin(); it != children.rend(); ++it)
        stack.push_back({&(*it)->gameObject(), inner, place});
      if (!hasRect || clip.z <= clip.x || clip.w <= clip.y) continue;
      draw->PushClipRect(ImVec2(clip.x, clip.y), ImVec2(clip.z, clip.w), true);
      struct PopClip {
        ImDrawList* d;
        ~PopClip() { d->PopClipRect(); }
      } popClip{draw};
      ImVec2 min = placed.min, max = placed.max;
      float alpha = engine::GroupAlpha(*o);
      // A control is used where it can be seen: its part inside the viewport.
      ImVec2 seenMin(std::max(min.x, clip.x), std::max(min.y, clip.y));
      ImVec2 seenMax(std::min(max.x, clip.z), std::min(max.y, clip.w));
      bool seen = seenMin.x < seenMax.x && seenMin.y < seenMax.y;
      // Controls drawn by their kind, under whatever images and labels they carry.
      for (engine::Selectable* s : o->GetComponents<engine::Selectable>()) {
        if (!engine::IsWidgetVisible(*s)) continue;
        if (seen) controls.push_back({s, engine::ObjectPath(*o), seenMin, seenMax});
        ImU32 fill = IM_COL32(30, 36, 48, static_cast<int>(200 * alpha));
        ImU32 edge = s->CanInteract() ? IM_COL32(230, 230, 240, static_cast<int>(230 * alpha))
                                      : IM_COL32(120, 120, 120, static_cast<int>(200 * alpha));
        if (auto* toggle = dynamic_cast<engine::Toggle*>(s)) {
          float side = std::min(max.x - min.x, max.y - min.y);
          ImVec2 boxMax(min.x + side, min.y + side);
          draw->AddRectFilled(min, boxMax, fill);
          draw->AddRect(min, boxMax, edge, 0, 0, 2);
          if (toggle->isOn())
            draw->AddRectFilled(ImVec2(min.x + side * 0.25f, min.y + side * 0.25f),
                                ImVec2(min.x + side * 0.75f, min.y + side * 0.75f), edge);
        } else if (!dynamic_cast<engine::Slider*>(s)) {
          draw->AddRectFilled(min, max, fill, 6);
          draw->AddRect(min, max, edge, 6, 0, 2);
        }
        if (auto* dropdown = dynamic_cast<engine::Dropdown*>(s);
            dropdown && !dropdown->captionText) {
          std::string shown = dropdown->selectedText() + "  v";
          float size = 22 * frame.scale;
          ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, shown.c_str());
          ImVec2 pos(min.x + 8, min.y + (max.y - min.y - extent.y) * 0.5f);
          draw->AddText(font, size, pos, edge, shown.c_str());
          texts_.push_back({engine::ObjectPath(*o), shown, pos.x, pos.y, extent.x, extent.y});
        }
      }
      if (auto* image = o->GetComponent<engine::Image>();
          image && engine::IsWidgetVisible(*image)) {
        ImU32 colour = ToImColor(image->drawnColor(), alpha);
        const ImVec2* q = placed.corner;
        float fill = image->fillAmount();
        if (image->sprite && DrawIcon(*draw, image->sprite->texture, q, colour)) {
          // One of our own drawings.
        } else if (image->sprite) {
          // A picture this client has no drawing of: its frame, lightly filled, so an
          // icon shows where it is without hiding what is drawn on it.
          engine::Color faint = image->drawnColor();
          faint.a *= 0.25f;
          draw->AddQuadFilled(q[0], Lerp(q[0], q[1], fill), Lerp(q[3], q[2], fill), q[3],
                              ToImColor(faint, alpha));
          draw->AddQuad(q[0], q[1], q[2], q[3], colour, 2);
        } else if (placed.turned) {
          draw->AddQuadFilled(q[0], Lerp(q[0], q[1], fill), Lerp(q[3], q[2], fill), q[3], colour);
        } else {
          ImVec2 fillMax(min.x + (max.x - min.x) * fill, max.y);
          draw->AddRectFilled(min, fillMax, colour);
        }
      }
      if (auto* text = o->GetComponent<engine::Text>(); text && engine::IsWidgetVisible(*text)) {
        std::string shown = text->shownText();
        if (!shown.empty()) {
          float size = std::max(6.0f, static_cast<float>(text->fontSize) * frame.scale);
          float wrap = std::max(1.0f, max.x - min.x);
          // A single word that is wider than its box cannot wrap: it is drawn smaller.
          if (shown.find_first_of(" \n") == std::string::npos) {
            float wide = font->CalcTextSizeA(size, FLT_MAX, 0, shown.c_str()).x;
            if (wide > wrap) size = std::max(6.0f, size * wrap / wide);
          }
          ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, wrap, shown.c_str());
          ImVec2 pos(min.x + std::max(0.0f, (max.x - min.x - extent.x) * 0.5f),
                     min.y + std::max(0.0f, (max.y - min.y - extent.y) * 0.5f));
          std::vector<engine::RichTextRun> runs;
          if (text->richText) runs = engine::RichTextRuns(text->text);
          bool oneLine = extent.x <= wrap && shown.find('\n') == std::string::npos;
          if (runs.size() > 1 && oneLine) {
            // Coloured stretches one after the other; the label's own colour elsewhere.
            ImVec2 at = pos;
            for (const engine::RichTextRun& run : runs) {
              engine::Color c = text->drawnColor();
              float rgba[4];
              if (!run.color.empty() && engine::ParseRichTextColor(run.color, rgba))
                c = {rgba[0], rgba[1], rgba[2], rgba[3] * c.a};
              draw->AddText(font, size, at, ToImColor(c, alpha), run.text.c_str());
              at.x += font->CalcTextSizeA(size, FLT_MAX, 0, run.text.c_str()).x;
            }
          } else {
            engine::Color c = text->drawnColor();
            float rgba[4];
            if (runs.size() == 1 && !runs[0].color.empty() &&
                engine::ParseRichTextColor(runs[0].color, rgba))
              c = {rgba[0], rgba[1], rgba[2], rgba[3] * c.a};
            draw->AddText(font, size, pos, ToImColor(c, alpha), shown.c_str(), nullptr, wrap);
          }
          texts_.push_back({engine::ObjectPath(*o), shown, pos.x, pos.y, extent.x, extent.y});
        }
      }
      if (auto* slider = o->GetComponent<engine::Slider>();
          slider && engine::IsWidgetVisible(*slider) &&
          !o->GetComponentInChildren<engine::Image>()) {
        // A slider without a fill image of its own still shows where it stands.
        ImVec2 knob(min.x + (max.x - min.x) * slider->normalizedValue(), max.y);
        draw->AddRectFilled(min, max, IM_COL32(30, 36, 48, 200));
        draw->AddRectFilled(min, knob, IM_COL32(220, 220, 220, 200));
        draw->AddRect(min, max, IM_COL32(230, 230, 240, 230));
      }
    }
  }
  controlBoxes_.clear();
  for (const Control& c : controls) controlBoxes_.push_back({c.path, c.min, c.max});
  if (!openDropdownPath_.empty()) DrawDropdownList(controls, height);
  Act(app, controls, acceptMouse);
}

bool HudRenderer::OverControl(float x, float y) const {
  for (const ControlBox& c : controlBoxes_)
    if (Inside(ImVec2(x, y), c.min, c.max)) return true;
  for (const auto& [min, max] : dropdownRows_)
    if (Inside(ImVec2(x, y), min, max)) return true;
  return false;
}

void HudRenderer::DragTo(engine::Slider& slider, const Control& c, float x) {
  float t = std::clamp((x - c.min.x) / std::max(1.0f, c.max.x - c.min.x), 0.0f, 1.0f);
  float range = slider.maxValue() - slider.minValue();
  // A hundredth of the range is as fine as a person places a slider, and it keeps the
  // value one that reads well ("3.4", not "3.427431").
  float value = slider.minValue() + std::round(t * 100) / 100 * range;
  slider.Drag(value);
}

void HudRenderer::OpenDropdown(engine::Dropdown& dropdown, const Control& c) {
  openDropdownPath_ = c.path;
  dropdownOpenedBy_ = &dropdown;
}

void HudRenderer::CloseDropdown() {
  openDropdownPath_.clear();
  dropdownOpenedBy_ = nullptr;
  dropdownRows_.clear();
}

void HudRenderer::DrawDropdownList(const std::vector<Control>& controls, float height) {
  dropdownRows_.clear();
  const Control* c = nullptr;
  for (const Control& control : controls)
    if (control.path == openDropdownPath_) c = &control;
  auto* dropdown = c ? dynamic_cast<engine::Dropdown*>(c->widget) : nullptr;
  if (!dropdown || dropdown != dropdownOpenedBy_) {
    CloseDropdown();
    return;
  }
  // One row per entry, as tall as the control; below it, or above it when the window
  // ends first.
  const auto& options = dropdown->options();
  float rowHeight = std::max(20.0f, c->max.y - c->min.y);
  float listHeight = rowHeight * static_cast<float>(options.size());
  float top = c->max.y + listHeight <= height ? c->max.y : std::max(0.0f, c->min.y - listHeight);
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  ImFont* font = ImGui::GetFont();
  float size = std::clamp(rowHeight * 0.5f, 13.0f, 30.0f);
  ImVec2 mouse = ImGui::GetIO().MousePos;
  for (std::size_t i = 0; i < options.size(); ++i) {
    ImVec2 min(c->min.x, top + rowHeight * static_cast<float>(i));
    ImVec2 max(c->max.x, min.y + rowHeight);
    bool chosen = static_cast<int>(i) == dropdown->value();
    bool hovered = Inside(mouse, min, max);
    draw->AddRectFilled(min, max,
                        hovered  ? IM_COL32(70, 90, 130, 245)
                        : chosen ? IM_COL32(50, 60, 84, 245)
                                 : IM_COL32(30, 36, 48, 245));
    draw->AddRect(min, max, IM_COL32(120, 130, 150, 255));
    const std::string& text = options[i].text;
    ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str());
    ImVec2 pos(min.x + 10, min.y + (rowHeight - extent.y) * 0.5f);
    draw->AddText(font, size, pos, IM_COL32(235, 235, 240, 255), text.c_str());
    texts_.push_back({c->path + "/Item " + std::to_string(i), text, pos.x, pos.y, extent.x,
                      extent.y});
    dropdownRows_.emplace_back(min, max);
  }
}

void HudRenderer::Act(engine::App& app, const std::vector<Control>& controls, bool acceptMouse) {
  (void)app;
  ImGuiIO& io = ImGui::GetIO();
  ImVec2 mouse = io.MousePos;
  auto find = [&](const std::string& path) -> const Control* {
    for (const Control& c : controls)
      if (c.path == path) return &c;
    return nullptr;
  };

  // An open dropdown's list takes the next click: an entry is chosen, anywhere else the
  // list just closes.
  if (!openDropdownPath_.empty()) {
    const Control* c = find(openDropdownPath_);
    auto* dropdown = c ? dynamic_cast<engine::Dropdown*>(c->widget) : nullptr;
    if (!dropdown || !dropdown->CanInteract()) {
      CloseDropdown();
    } else if (acceptMouse && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      for (std::size_t i = 0; i < dropdownRows_.size(); ++i) {
        if (Inside(mouse, dropdownRows_[i].first, dropdownRows_[i].second)) {
          dropdown->Choose(static_cast<int>(i));
          break;
        }
      }
      CloseDropdown();
    }
    return;
  }

  // A text field being typed into.
  if (const Control* c = editingPath_.empty() ? nullptr : find(editingPath_)) {
    auto* field = dynamic_cast<engine::InputField*>(c->widget);
    ImGui::SetNextWindowPos(c->min);
    ImGui::SetNextWindowSize(ImVec2(std::max(c->max.x - c->min.x, 120.0f), 0));
    ImGui::Begin(
        "##edit", nullptr,
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings);
    if (focusEdit_) ImGui::SetKeyboardFocusHere();
    focusEdit_ = false;
    ImGui::SetNextItemWidth(-1);
    bool done = ImGui::InputText("##text", editBuffer_, sizeof editBuffer_,
                                 ImGuiInputTextFlags_EnterReturnsTrue);
    bool left = !done && ImGui::IsItemDeactivated();
    bool hovered = ImGui::IsWindowHovered();
    ImGui::End();
    if (done || left || (!hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left))) {
      if (field) field->Submit(editBuffer_);
      editingPath_.clear();
    }
    return;
  }
  editingPath_.clear();
  if (!acceptMouse) {
    draggingPath_.clear();
    return;
  }

  if (!draggingPath_.empty()) {
    const Control* c = find(draggingPath_);
    auto* slider = c ? dynamic_cast<engine::Slider*>(c->widget) : nullptr;
    // A drag ends when the button is let go; a new press is a new click (on whatever lies
    // under it), even when it comes in the frame that ends the drag.
    if (slider && ImGui::IsMouseDown(ImGuiMouseButton_Left) &&
        !ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      DragTo(*slider, *c, mouse.x);
      return;
    }
    draggingPath_.clear();
  }
  // The wheel scrolls the innermost scroll view under the mouse, a row's height a notch.
  if (io.MouseWheel != 0 && !io.WantCaptureMouse) {
    for (auto it = scrollViews_.rbegin(); it != scrollViews_.rend(); ++it) {
      if (!Inside(mouse, it->min, it->max)) continue;
      float scrollable = it->view->ScrollableHeight();
      if (scrollable > 0)
        it->view->SetVerticalNormalizedPosition(it->view->verticalNormalizedPosition() +
                                                io.MouseWheel * kWheelStep / scrollable);
      break;
    }
  }
  if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left) || io.WantCaptureMouse) return;
  // The topmost control under the mouse: the last one drawn.
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    if (!Inside(mouse, it->min, it->max)) continue;
    if (auto* b = dynamic_cast<engine::Button*>(it->widget)) {
      b->Click();
    } else if (auto* t = dynamic_cast<engine::Toggle*>(it->widget)) {
      t->Click();
    } else if (auto* d = dynamic_cast<engine::Dropdown*>(it->widget)) {
      if (d->CanInteract()) OpenDropdown(*d, *it);
    } else if (auto* s = dynamic_cast<engine::Slider*>(it->widget)) {
      // A click on the track moves the slider there; holding on drags it.
      if (s->CanInteract()) {
        draggingPath_ = it->path;
        DragTo(*s, *it, mouse.x);
      }
    } else if (auto* f = dynamic_cast<engine::InputField*>(it->widget)) {
      if (f->CanInteract()) {
        editingPath_ = it->path;
        std::strncpy(editBuffer_, f->text().c_str(), sizeof editBuffer_ - 1);
        editBuffer_[sizeof editBuffer_ - 1] = 0;
        focusEdit_ = true;
      }
    }
    return;
  }
}

}  // namespace hf::client
