#include "bots/BotSenses.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Text.h"
#include "game/core/NetworkObjectManager.h"
#include "game/hud/ContextUIMenu.h"
#include "game/hud/GameUI.h"
#include "game/match/GameManager.h"
#include "game/match/GameModeData.h"
#include "game/movement/FPSController.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/HitBox.h"
#include "game/weapons/LocalWeapon.h"
#include "game/weapons/PlayerHealth.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "game/weapons/WeaponSelection.h"
#include "game/weapons/WeaponSlotElement.h"
#include "physics/BoxCollider.h"
#include "physics/CharacterController.h"
#include "physics/Layers.h"
#include "physics/PhysicsWorld.h"

namespace hf::bots {
namespace {

constexpr float kRad2Deg = 57.2957795f;
constexpr float kHalfHeight = 1.0f;    // a standing body's origin above its feet
constexpr float kChest = 0.3f;         // a body's middle above its origin, where no part shows
constexpr float kHearingDistance = 3;  // this near, a player is noticed behind one's back

// Scenery only: other bodies, one's own and the hands do not block the view.
const physics::LayerMask kSightMask = ~(physics::LayerMask::Layer(physics::layers::kIgnoreRaycast) |
                                        physics::LayerMask::Layer(physics::layers::kWater) |
                                        physics::LayerMask::Layer(physics::layers::kLocalPlayer) |
                                        physics::LayerMask::Layer(physics::layers::kHumanHitBox) |
                                        physics::LayerMask::Layer(physics::layers::kZombieHitBox) |
                                        physics::LayerMask::Layer(physics::layers::kLocalWeapon));

Side SideOfTag(const std::string& tag) {
  if (tag == "Human") return Side::Human;
  if (tag == "Zombie") return Side::Zombie;
  return Side::None;
}

// "12/∞" reads 12; an empty counter (knife, hands) reads -1.
int AmmoOf(const std::string& text) {
  if (text.empty()) return -1;
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  return end == text.c_str() ? -1 : static_cast<int>(n);
}

// The menu entry "<color=...>1.</color> Ak47" offers "Ak47".
std::string EntryChoice(const std::string& shown) {
  auto space = shown.find(' ');
  return space == std::string::npos ? shown : shown.substr(space + 1);
}

float AngleBetweenHeadings(float a, float b) {
  float d = std::fmod(a - b + 540.0f, 360.0f) - 180.0f;
  return std::fabs(d);
}

}  // namespace

bool BotSenses::Clear(const engine::Vector3& from, const engine::Vector3& to) const {
  physics::PhysicsWorld* world = physics::PhysicsWorld::Of(app_);
  engine::Vector3 d = to - from;
  float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (!world || n < 1e-3f) return true;
  physics::RaycastHit hit;
  return !world->Raycast(from, d / n, hit, n, kSightMask, physics::TriggerInteraction::Ignore);
}

Percept BotSenses::Look() const {
  Percept p;
  engine::App& app = app_;
  p.time = app.clock().timeAsDouble();
  p.scene = app.scene().name();
  GameUI* ui = GameUI::Instance.Get(app).Get();
  p.inMatch = ui != nullptr;
  if (!ui) return p;
  if (ui->timer) p.roundClock = ui->timer->text;
  if (ui->bullets) p.ammoInClip = AmmoOf(ui->bullets->text);

  if (ContextUIMenu* menu = ContextUIMenu::Instance.Get(app).Get(); menu && menu->isOpen()) {
    p.hasMenu = true;
    if (menu->panelName) p.menu.title = menu->panelName->text;
    for (const auto& entry : menu->entities) {
      engine::GameObject* e = entry.Get();
      auto* label = e ? e->GetComponentInChildren<engine::Text>(true) : nullptr;
      if (label) p.menu.entries.push_back(EntryChoice(label->shownText()));
    }
  }
  if (WeaponSelection* slots = WeaponSelection::Instance.Get(app).Get()) {
    for (const auto& slot : slots->weaponSlotElements) {
      if (const WeaponSlotElement* s = slot.Get()) p.weaponSlots.push_back(s->gameObject().name());
    }
  }

  GameManager* match = GameManager::Instance.Get(app).Get();
  const PlayerManager* self = match ? match->localPlayerManager.Get() : nullptr;
  if (!self) return p;
  p.spawned = true;
  p.side = self->IsHuman() ? Side::Human : self->IsZombie() ? Side::Zombie : Side::None;
  const PlayerHealth* health = self->playerHealth.Get();
  p.alive = health && !health->death && p.side != Side::None;
  // The health as the HUD shows it; before the HUD has shown any, the body's own.
  if (health) p.health = health->hp;
  if (ui->hp && !ui->hp->text.empty()) {
    char* end = nullptr;
    float shown = std::strtof(ui->hp->text.c_str(), &end);
    if (end != ui->hp->text.c_str()) p.health = shown;
  }
  const engine::Transform& body = self->transform();
  // The feet: the bottom of the body's capsule (lower while crouching).
  p.position = body.position() - engine::Vector3(0, kHalfHeight, 0);
  if (const physics::CharacterController* capsule = self->characterController.Get()) {
    p.position = body.position() + capsule->center() - engine::Vector3(0, capsule->height() / 2, 0);
  }
  const engine::GameObject* camera = self->playerCamera.Get();
  const engine::Transform& eye = camera ? camera->transform() : body;
  p.eye = eye.position();
  engine::Vector3 f = eye.forward();
  engine::Vector3 bf = body.forward();
  p.yaw = std::atan2(bf.x, bf.z) * kRad2Deg;
  p.pitch = -std::asin(std::fmax(-1.0f, std::fmin(1.0f, f.y))) * kRad2Deg;
  if (const FPSController* fps = self->fpsController.Get()) {
    p.onLadder = fps->onLadder;
    p.swimming = fps->swimming;
    p.grounded = fps->grounded;
  }
  if (const PlayerWeaponManager* weapons = self->playerWeaponManager.Get()) {
    p.heldWeapon = weapons->currentLocalWeapon;
    if (const LocalWeapon* w = weapons->GetCurrentLocalWeapon()) p.reloading = w->Is_Reloading();
  }

  // Where the mode lets humans hurt humans, every other human is a foe of a human too.
  const bool humansHurtHumans = match->gameMode && match->gameMode->humanDamageHuman;
  physics::PhysicsWorld* world = physics::PhysicsWorld::Of(app);
  // The scene's registry, found once per scene rather than by a walk over every object.
  const NetworkObjectManager* registry = NetworkObjectManager::Instance();
  if (!registry || !world || !p.alive) return p;
  for (const auto& [name, ref] : registry->players) {
    PlayerManager* other = ref.Get();
    if (!other || other == self || !other->gameObject().activeInHierarchy()) continue;
    // A fallen body lies without its collider.
    const physics::BoxCollider* box = other->boxCollider.Get();
    if (box && !box->enabled()) continue;
    // Only foes count: a teammate is neither target nor threat, and leaving it out spares
    // a walk over its body and a ray.
    Side side = SideOfTag(other->gameObject().tag());
    bool foe = side != p.side || (side == Side::Human && humansHurtHumans);
    if (side == Side::None || !foe) continue;
    SeenPlayer s;
    s.name = name;
    s.side = side;
    engine::Vector3 origin = other->transform().position();
    s.position = origin - engine::Vector3(0, kHalfHeight, 0);
    s.aimPoint = origin + engine::Vector3(0, kChest, 0);
    // Where the body is drawn: its torso, or else any part of it.
    const engine::Transform* part = nullptr;
    for (HitBox* box : other->gameObject().GetComponentsInChildren<HitBox>()) {
      if (!part || box->gameObject().name() == "Torso") part = &box->transform();
    }
    if (part) s.aimPoint = part->position();
    engine::Vector3 to = s.aimPoint - p.eye;
    s.distance = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
    if (s.distance > profile_.viewDistance || s.distance < 1e-3f) continue;
    float heading = std::atan2(to.x, to.z) * kRad2Deg;
    if (s.distance > kHearingDistance &&
        AngleBetweenHeadings(heading, p.yaw) > profile_.fieldOfViewDegrees / 2) {
      continue;
    }
    physics::RaycastHit hit;
    if (world->Raycast(p.eye, to / s.distance, hit, s.distance, kSightMask,
                       physics::TriggerInteraction::Ignore)) {
      continue;  // a wall in between
    }
    p.seen.push_back(std::move(s));
  }
  return p;
}

}  // namespace hf::bots
