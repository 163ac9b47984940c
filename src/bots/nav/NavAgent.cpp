#include "bots/nav/NavAgent.h"

#include <algorithm>
#include <string>

#include "bots/nav/NavBuildError.h"
#include "engine/core/App.h"
#include "engine/data/ObjectDef.h"
#include "engine/data/Resources.h"
#include "engine/data/TypeRegistry.h"
#include "game/movement/FPSController.h"
#include "physics/CharacterController.h"

namespace hf::bots {

namespace {

// The template's value of a number field of the root's component `type`, or `fallback`.
float TemplateNumber(const engine::Template& t, const char* type, const char* field,
                     float fallback) {
  for (const engine::ComponentDef& c : t.root.components) {
    if (!c.type || c.type->name != type) continue;
    auto it = c.fields.find(field);
    if (it != c.fields.end() && it->is_number()) return it->get<float>();
  }
  return fallback;
}

}  // namespace

NavAgent NavAgent::FromPlayerTemplate(engine::App& app) {
  std::vector<std::string> errors;
  const engine::Template* player = app.resources().LoadTemplate("MyPlayer", &errors);
  if (!player) {
    std::string why = errors.empty() ? "it is missing" : errors.front();
    throw NavBuildError("navigation: the player template \"MyPlayer\" cannot be read: " + why);
  }
  // The components' own defaults stand where the template leaves a field out.
  const physics::CharacterController body;
  const FPSController movement;
  NavAgent a;
  a.radius = TemplateNumber(*player, "CharacterController", "radius", body.radius());
  a.height = TemplateNumber(*player, "CharacterController", "height", body.height());
  a.climb = TemplateNumber(*player, "CharacterController", "stepOffset", body.stepOffset());
  float slope = TemplateNumber(*player, "CharacterController", "slopeLimit", body.slopeLimit());
  float slide = TemplateNumber(*player, "FPSController", "slideLimit", movement.slideLimit);
  a.maxSlope = std::min(slope, slide);
  // A landing hurts only above the threshold; a quarter unit below it leaves room for
  // the voxel steps the mesh measures heights in.
  a.maxDrop =
      TemplateNumber(*player, "FPSController", "normalFDTreshold", movement.normalFDTreshold) -
      0.25f;
  return a;
}

}  // namespace hf::bots
