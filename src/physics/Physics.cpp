/*
 * Forwards the static queries to the PhysicsWorld of the current App's scene. Each query looks the
 * world up again through CurrentWorld, so a change of App or scene needs no notice here, and
 * returns an empty result when there is none. Checks on the arguments are left to the world.
 */
#include "physics/Physics.h"

#include "engine/core/App.h"

namespace hf::physics {

namespace {
// The log belongs to the App, so having no current App returns null silently; only an App without
// a world logs, with the query's name taken from what.
PhysicsWorld* CurrentWorld(const char* what) {
  engine::App* app = engine::App::Current();
  if (!app) return nullptr;
  PhysicsWorld* world = PhysicsWorld::Of(*app);
  if (!world) {
    app->log().Error(std::string("Physics.") + what +
                     ": this App has no physics world (InstallPhysics was not called)");
  }
  return world;
}
}  // namespace

// Logs nothing, unlike CurrentWorld, so callers can use it to test whether there is a world.
PhysicsWorld* Physics::World() {
  engine::App* app = engine::App::Current();
  return app ? PhysicsWorld::Of(*app) : nullptr;
}

bool Physics::Raycast(const engine::Vector3& origin, const engine::Vector3& direction,
                      RaycastHit& hit, float maxDistance, LayerMask mask,
                      TriggerInteraction triggers) {
  // Cleared before the lookup, because without a world the call below is skipped and a reused hit
  // would keep its old collider.
  hit = RaycastHit();
  PhysicsWorld* w = CurrentWorld("Raycast");
  return w && w->Raycast(origin, direction, hit, maxDistance, mask, triggers);
}

bool Physics::Raycast(const engine::Vector3& origin, const engine::Vector3& direction,
                      float maxDistance, LayerMask mask, TriggerInteraction triggers) {
  PhysicsWorld* w = CurrentWorld("Raycast");
  return w && w->Raycast(origin, direction, maxDistance, mask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(const engine::Vector3& origin,
                                            const engine::Vector3& direction, float maxDistance,
                                            LayerMask mask, TriggerInteraction triggers) {
  PhysicsWorld* w = CurrentWorld("RaycastAll");
  // An empty list therefore means either no world or no hits.
  if (!w) return {};
  return w->RaycastAll(origin, direction, maxDistance, mask, triggers);
}

bool Physics::SphereCast(const engine::Vector3& origin, float radius,
                         const engine::Vector3& direction, RaycastHit& hit, float maxDistance,
                         LayerMask mask, TriggerInteraction triggers) {
  hit = RaycastHit();
  PhysicsWorld* w = CurrentWorld("SphereCast");
  return w && w->SphereCast(origin, radius, direction, hit, maxDistance, mask, triggers);
}

std::vector<Collider*> Physics::OverlapSphere(const engine::Vector3& center, float radius,
                                              LayerMask mask, TriggerInteraction triggers) {
  PhysicsWorld* w = CurrentWorld("OverlapSphere");
  if (!w) return {};
  return w->OverlapSphere(center, radius, mask, triggers);
}

}  // namespace hf::physics
