/*
 * Fronts detail::WorldImpl, which does the stepping, syncing and querying, with a checked public
 * interface. A query first validates its arguments, then normalizes the direction if it has one,
 * resolves the trigger choice to a plain bool and calls the impl. Cast results are converted to
 * RaycastHit on the way out. Bad arguments are logged through the App and give an empty result
 * instead of reaching the impl.
 */
#include "physics/PhysicsWorld.h"

#include <cmath>
#include <string>

#include "engine/core/App.h"
#include "physics/Collider.h"
#include "physics/detail/WorldImpl.h"

namespace hf::physics {

namespace {
// Copies the result out of the internal proxy, so the caller holds a collider handle and no
// pointer into WorldImpl.
RaycastHit ToHit(const detail::WorldImpl::CastHit& h) {
  RaycastHit hit;
  hit.collider = h.proxy->collider;
  hit.point = h.point;
  hit.normal = h.normal;
  hit.distance = h.distance;
  return hit;
}
}  // namespace

// scene_ is declared before impl_ and so is already set when the impl receives this world, which
// is otherwise still under construction.
PhysicsWorld::PhysicsWorld(engine::Scene& scene)
    : scene_(scene), impl_(std::make_unique<detail::WorldImpl>(*this, scene.app())) {}

// Defined here because the header only forward-declares WorldImpl, and unique_ptr needs the
// complete type to delete it.
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::Of(engine::App& app) {
  return app.scene().GetSystem<PhysicsWorld>();
}

engine::App& PhysicsWorld::app() const {
  return scene_.app();
}

engine::Vector3 PhysicsWorld::gravity() const {
  return impl_->gravity();
}

void PhysicsWorld::SetGravity(const engine::Vector3& gravity) {
  // A rejected value leaves the old gravity in force.
  if (!IsFinite(gravity)) {
    app().log().Error("Physics: gravity must be finite");
    return;
  }
  impl_->SetGravity(gravity);
}

bool PhysicsWorld::queriesHitTriggers() const {
  return impl_->queriesHitTriggers;
}
void PhysicsWorld::SetQueriesHitTriggers(bool hit) {
  impl_->queriesHitTriggers = hit;
}

void PhysicsWorld::FixedStep(float dt) {
  impl_->Step(dt);
}

void PhysicsWorld::SyncTransforms() {
  impl_->Sync();
}

// UseGlobal takes the world's setting at the time of the query; of the other values, only Collide
// lets triggers be hit.
bool PhysicsWorld::Resolve(TriggerInteraction t) const {
  return t == TriggerInteraction::UseGlobal ? impl_->queriesHitTriggers
                                            : t == TriggerInteraction::Collide;
}

// Shared by the three casts. The tests run in order and only the first problem found is logged,
// under the query name in what.
bool PhysicsWorld::CheckCast(const char* what, const engine::Vector3& origin,
                             const engine::Vector3& direction, float maxDistance,
                             LayerMask mask) const {
  // The length limit on the direction keeps the later normalize from dividing by zero or nearly
  // so. NaN needs its own test on the distance since it compares false with 0, while infinity
  // passes because it is the default reach.
  std::string problem;
  if (!IsFinite(origin)) {
    problem = "the origin is not finite";
  } else if (!IsFinite(direction) || glm::length(direction) < 1e-12f) {
    problem = "the direction is zero or not finite";
  } else if (std::isnan(maxDistance) || maxDistance < 0) {
    problem = "the distance must not be negative";
  } else if (mask.empty()) {
    problem = "the layer mask is empty";
  }
  if (problem.empty()) return true;
  app().log().Error(std::string("Physics.") + what + ": " + problem + "; nothing is hit");
  return false;
}

bool PhysicsWorld::Raycast(const engine::Vector3& origin, const engine::Vector3& direction,
                           RaycastHit& hit, float maxDistance, LayerMask mask,
                           TriggerInteraction triggers) {
  // Reset first, so a rejected or missed cast never leaves an earlier result in a reused hit.
  hit = RaycastHit();
  if (!CheckCast("Raycast", origin, direction, maxDistance, mask)) return false;
  detail::WorldImpl::CastHit h;
  // The impl gets a unit direction, so maxDistance does not scale with the vector's length:
  // direction (0, 0, 2) with distance 10 reaches 10 units, not 20.
  if (!impl_->Raycast(origin, glm::normalize(direction), maxDistance, mask, Resolve(triggers), h)) {
    return false;
  }
  hit = ToHit(h);
  return true;
}

bool PhysicsWorld::Raycast(const engine::Vector3& origin, const engine::Vector3& direction,
                           float maxDistance, LayerMask mask, TriggerInteraction triggers) {
  // This form still does the full closest-hit search and drops the details.
  RaycastHit ignored;
  return Raycast(origin, direction, ignored, maxDistance, mask, triggers);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const engine::Vector3& origin,
                                                 const engine::Vector3& direction,
                                                 float maxDistance, LayerMask mask,
                                                 TriggerInteraction triggers) {
  std::vector<RaycastHit> hits;
  if (!CheckCast("RaycastAll", origin, direction, maxDistance, mask)) return hits;
  // The order of the impl's list is kept as it is; nothing is sorted here.
  for (const auto& h :
       impl_->RaycastAll(origin, glm::normalize(direction), maxDistance, mask, Resolve(triggers))) {
    hits.push_back(ToHit(h));
  }
  return hits;
}

bool PhysicsWorld::SphereCast(const engine::Vector3& origin, float radius,
                              const engine::Vector3& direction, RaycastHit& hit, float maxDistance,
                              LayerMask mask, TriggerInteraction triggers) {
  hit = RaycastHit();
  if (!CheckCast("SphereCast", origin, direction, maxDistance, mask)) return false;
  // A cast needs a radius above zero, whereas OverlapSphere also accepts 0, which tests a single
  // point.
  if (!std::isfinite(radius) || radius <= 0) {
    app().log().Error("Physics.SphereCast: the radius must be above zero; nothing is hit");
    return false;
  }
  detail::WorldImpl::CastHit h;
  if (!impl_->SphereCast(origin, radius, glm::normalize(direction), maxDistance, mask,
                         Resolve(triggers), h)) {
    return false;
  }
  hit = ToHit(h);
  return true;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const engine::Vector3& center, float radius,
                                                   LayerMask mask, TriggerInteraction triggers) {
  // CheckCast does not fit here, as there is no direction or distance, so the centre, radius and
  // mask are tested separately.
  std::string problem;
  if (!IsFinite(center)) {
    problem = "the centre is not finite";
  } else if (!std::isfinite(radius) || radius < 0) {
    problem = "the radius must be finite and not negative";
  } else if (mask.empty()) {
    problem = "the layer mask is empty";
  }
  if (!problem.empty()) {
    app().log().Error("Physics.OverlapSphere: " + problem + "; nothing is found");
    return {};
  }
  // These are raw pointers, unlike the handles in a RaycastHit, so they must not be kept past the
  // life of the colliders.
  return impl_->OverlapSphere(center, radius, mask, Resolve(triggers));
}

}  // namespace hf::physics
