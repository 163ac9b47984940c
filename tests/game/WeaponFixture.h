// A room of game Apps on a real map whose players fight with their real weapons: each
// App's local weapon manager, the copies of the others with their skins' hit boxes, and
// the remote calls every App sends.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "MatchFixture.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/math/MathUtil.h"
#include "engine/ui/Button.h"
#include "game/core/NetworkObjectManager.h"
#include "game/hud/ContextUIMenu.h"
#include "game/movement/FPSController.h"
#include "game/movement/MouseLookCustom.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/HitBox.h"
#include "game/weapons/PlayerHealth.h"
#include "game/weapons/LocalWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "game/weapons/WeaponSelection.h"

namespace hf::testing {

struct Fight {
  explicit Fight(int clients, const std::string& mode = "Infection",
                 std::function<void(GameModeData&)> tune = {})
      : m(clients, std::move(tune)) {
    ok = true;
    for (int i = 0; i < clients && ok; ++i) ok = m.Enter(i, mode);
    if (ok) m.sim.RunFor(0.5);
    if (!ok) {
      for (const auto& line : m.sim.app(0).log().lines()) ADD_FAILURE() << line.text;
    }
  }

  engine::App& app(int i) { return m.sim.app(i); }
  std::string Nick(int i) { return m.sim.app(i).label(); }
  PlayerWeaponManager& Weapons(int i) {
    engine::AppScope scope(app(i));
    return *m.Controller(i)->localPlayer->GetComponent<PlayerWeaponManager>();
  }
  LocalWeapon* Held(int i) { return Weapons(i).GetCurrentLocalWeapon(); }
  // Client i's copy of the player `nick`.
  PlayerManager* Copy(int i, const std::string& nick) {
    engine::AppScope scope(app(i));
    NetworkObjectManager* registry = NetworkObjectManager::Instance();
    return registry ? registry->GetPlayer(nick) : nullptr;
  }
  // The body part `part` of `nick`'s copy in App i.
  engine::GameObject* Part(int i, const std::string& nick, const std::string& part) {
    PlayerManager* copy = Copy(i, nick);
    if (!copy) return nullptr;
    for (HitBox* box : copy->gameObject().GetComponentsInChildren<HitBox>()) {
      if (box->gameObject().name() == part) return &box->gameObject();
    }
    return nullptr;
  }

  // Taps entry `index` (from 0) of App i's open context menu through its own button.
  bool Pick(int i, int index) {
    engine::AppScope scope(app(i));
    ContextUIMenu* menu = ContextUIMenu::Instance->Get();
    if (!menu || index >= static_cast<int>(menu->entities.size())) return false;
    engine::GameObject* entry = menu->entities[static_cast<std::size_t>(index)].Get();
    auto* button = entry ? entry->GetComponentInChildren<engine::Button>() : nullptr;
    return button && button->Click();
  }
  // Picks a primary and a secondary by name from the two loadout menus.
  void Loadout(int i, const std::string& first, const std::string& second) {
    static const std::vector<std::string> firsts = {"Ak47", "M4A1", "M249", "Tmp", "Xml1014"};
    static const std::vector<std::string> seconds = {"Deagle", "Usp"};
    auto at = [](const std::vector<std::string>& v, const std::string& s) {
      return static_cast<int>(std::find(v.begin(), v.end(), s) - v.begin());
    };
    ASSERT_TRUE(Pick(i, at(firsts, first))) << first;
    ASSERT_TRUE(Pick(i, at(seconds, second))) << second;
  }
  void Hold(int i, const std::string& weapon) {
    engine::AppScope scope(app(i));
    Weapons(i).ChangeLocalWeapon(weapon);
  }

  // Turns App i's own player so that its muzzle points at `target` (world position).
  void AimAt(int i, const engine::Vector3& target) {
    engine::AppScope scope(app(i));
    PlayerWeaponManager& w = Weapons(i);
    engine::Transform& body = w.transform();
    engine::Vector3 d = target - w.muzzle->position();
    float yaw = std::atan2(d.x, d.z) * 57.29578f;
    float flat = std::sqrt(d.x * d.x + d.z * d.z);
    float pitch = -std::atan2(d.y, flat) * 57.29578f;
    body.SetRotation(engine::math::Euler(0, yaw, 0));
    auto* look = body.gameObject().GetComponent<MouseLookCustom>();
    if (look) look->ResetRotation();
    FPSController* fps = body.gameObject().GetComponent<FPSController>();
    fps->cameraGO->SetLocalRotation(engine::math::Euler(pitch, 0, 0));
    if (look) look->m_CameraTargetRot = engine::math::Euler(pitch, 0, 0);
  }
  // One shot of App i's held weapon, as the frame update fires it.
  void Shoot(int i) {
    engine::AppScope scope(app(i));
    PlayerWeaponManager& w = Weapons(i);
    w.CheckFireRayCast(w.GetCurrentLocalWeapon()->type_weapon);
  }
  // A spray of none, so that every pellet flies straight.
  void NoSpray(int i) {
    LocalWeapon* w = Held(i);
    w->baseSpread = w->maxSpread = w->spread = 0;
  }
  // Puts App i's own player at `p` facing `yaw`, at rest.
  void Place(int i, const engine::Vector3& p, float yaw = 0) {
    engine::AppScope scope(app(i));
    engine::GameObject& self = *m.Controller(i)->localPlayer;
    self.transform().SetPosition(p);
    self.transform().SetRotation(engine::math::Euler(0, yaw, 0));
    if (auto* look = self.GetComponent<MouseLookCustom>()) look->ResetRotation();
    self.GetComponent<FPSController>()->moveDirection = engine::Vector3(0);
  }
  // Active effects under the pool parent `name` ("bloodParticle", "hitDirtParticle").
  int Effects(int i, const std::string& name) {
    engine::AppScope scope(app(i));
    engine::GameObject* parent = app(i).Find(name);
    if (!parent) return 0;
    int n = 0;
    for (engine::Transform* c : parent->transform().children())
      n += c->gameObject().activeSelf() ? 1 : 0;
    return n;
  }
  std::vector<SentCall> Sent(int i, const std::string& method) { return m.Sent(i, method); }
  void Forget() {
    for (auto& s : m.sent) s.clear();
  }

  MatchSim m;
  bool ok = false;
};

}  // namespace hf::testing
