// The body a navigation mesh is built for: how wide and tall a player is, how high a step
// and how steep a slope it walks up, and how far it may drop without getting hurt. The
// numbers come from the player's own template, so the mesh follows the movement code.
#pragma once

namespace hf::engine {
class App;
}

namespace hf::bots {

struct NavAgent {
  float radius = 0.4f;    // the character controller's radius
  float height = 2;       // its standing height
  float climb = 0.3f;     // its step offset
  float maxSlope = 45;    // degrees: the flatter of its slope limit and the slide limit
  float maxDrop = 7.75f;  // a drop this high stays under the fall-damage threshold

  // Read from the "MyPlayer" template of the App's resources (its CharacterController and
  // FPSController, with the components' own defaults where the template sets nothing).
  // Throws NavBuildError when the template cannot be loaded.
  static NavAgent FromPlayerTemplate(engine::App& app);
};

}  // namespace hf::bots
