#include "engine/ui/FadeGroup.h"

#include "engine/math/MathUtil.h"

namespace hf::engine {

namespace {
// Calls `visit` for each enabled group from `object` upwards, until one ignores its
// parents or `visit` returns false.
template <class F>
void ForEachGroupAbove(const GameObject& object, F&& visit) {
  for (const Transform* t = &object.transform(); t; t = t->parent()) {
    bool stop = false;
    for (FadeGroup* g : t->gameObject().GetComponents<FadeGroup>()) {
      if (!g->enabled()) continue;
      if (!visit(*g)) return;
      stop = stop || g->ignoreParentGroups;
    }
    if (stop) return;
  }
}
}  // namespace

float GroupAlpha(const GameObject& object) {
  float alpha = 1;
  ForEachGroupAbove(object, [&](const FadeGroup& g) {
    alpha *= math::Clamp01(g.alpha);
    return alpha > 0;
  });
  return alpha;
}

bool GroupsAllowInteraction(const GameObject& object) {
  bool allowed = true;
  ForEachGroupAbove(object, [&](const FadeGroup& g) {
    allowed = g.interactable;
    return allowed;
  });
  return allowed;
}

}  // namespace hf::engine
