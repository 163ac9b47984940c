// A text picture of what the UI shows, for tests, the event log and the terminal view.
// Every active canvas is walked in hierarchy order (roots in creation order, children
// in sibling order) and each visible widget gives one line, "path: kind content":
//
//   GameCanvas/Hud/Timer: text "01:30"
//   GameCanvas/Hud/HpSlider: slider 87.5/100
//   GameCanvas/Hud/HpSlider/Fill: image sprite=Bar fill=0.5 color=#FF0000FF
//   Lobby/Canvas/Maps: dropdown "Map2"
//   Lobby/Canvas/Nick: input "Noob3"
//   Lobby/Canvas/Bloom: toggle on
//   Lobby/Canvas/Create: button [not interactable]
//   Stats/Canvas/Name: text "Player2" outline=#00FF00FF
//   Player/Camera: bloom intensity=0.8 threshold=0.6
//
// Camera effects that are switched on (bloom) give a line wherever their object is.
// A widget is visible when its object is active, its component enabled, it is under a
// canvas with every canvas above it enabled, no fade group on or above it is at 0, and no
// scroll view above it has scrolled it wholly out of its viewport.
// Labels show their text without rich-text markup and are left out when that is empty;
// graphics drawn fully transparent are left out. Colours (the drawn colour, fade groups
// included) appear only when not opaque white; "[not interactable]" marks controls that
// refuse input. A widget that a layout group places, or that lies inside something it
// places, ends its line with where it sits on its canvas, " at=X,Y" (its pivot's offset
// from the canvas root), so that stacked rows and lines can be told apart:
//
//   GameCanvas/ChatPanel/ChatRoot/ChatMessage: text "Bob: hi" at=-560,-180
#pragma once

#include <string>

namespace hf::engine {

class App;
class Component;
class GameObject;

std::string DumpVisibleUi(App& app);
// The visible widgets of one subtree, judged with what lies above it.
std::string DumpVisibleUi(GameObject& root);
// Whether the widget has a line in the dump.
bool IsWidgetVisible(const Component& widget);
// "Root/Child/Object".
std::string ObjectPath(const GameObject& object);

}  // namespace hf::engine
