/*
 * Keeps the last hit point and, while the fader's cycle runs, recomputes the arrow from it each
 * frame. A hit only stores the point and starts the fade; Update does the turning, using
 * ArrowAngle and the player that LocalPlayer finds.
 */
#include "game/hud/DamageIndicator.h"

#include "engine/core/App.h"
#include "engine/math/MathUtil.h"
#include "game/core/NetworkObjectManager.h"
#include "game/player/PlayerManager.h"
#include "net/client/RoomClient.h"

namespace hf {

namespace math = engine::math;
namespace vec3 = engine::vec3;

void DamageIndicator::ShowDamageIndicator(engine::Vector3 hitPoint) {
  lastHitPoint = hitPoint;
  indicatorFader.DoFadeCycle(*this, 1);
}

PlayerManager* DamageIndicator::LocalPlayer() {
  // The lookup by nickname is repeated only while the kept reference is empty.
  if (PlayerManager* pm = playerManager.Get()) return pm;
  net::RoomClient* client = net::RoomClient::Of(app());
  NetworkObjectManager* registry = NetworkObjectManager::Instance();
  if (!client || !registry) return nullptr;
  playerManager = registry->GetPlayer(client->NickName());
  return playerManager.Get();
}

float DamageIndicator::ArrowAngle(const engine::Vector3& forward, const engine::Vector3& position,
                                  const engine::Vector3& hitPoint) {
  const engine::Vector3 f = math::Normalized(math::ProjectOnPlane(forward, vec3::Up));
  const engine::Vector3 d = math::Normalized(math::ProjectOnPlane(hitPoint - position, vec3::Up));
  const float angle = math::Angle(f, d);
  // The angle between two directions has no sign, so the cross product supplies it: facing +Z with
  // a hit toward +X gives side -1 and -90 degrees, which puts the arrow on the right.
  const float side = glm::dot(glm::cross(f, vec3::Up), d);
  return side < 0 ? -angle : angle;
}

void DamageIndicator::Update() {
  if (!indicatorFader.Fading) return;
  engine::RectTransform* arrow = indicatorRT.Get();
  PlayerManager* player = LocalPlayer();
  if (!arrow || !player) return;
  engine::GameObject* cam = player->playerCamera.Get();
  const engine::Transform& view = cam ? cam->transform() : player->transform();
  const float angle = ArrowAngle(view.forward(), player->transform().position(), lastHitPoint);
  arrow->transform().SetLocalEulerAngles(engine::Vector3(0, 0, angle));
  // Must follow the rotation, because up() is read from the new angle.
  arrow->transform().SetLocalPosition(arrow->transform().up() *
                                      static_cast<float>(indicatorDistance));
}

}  // namespace hf
