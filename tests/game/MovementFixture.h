// The local player of a one-phone match on a real map, moved by its real controller
// through the virtual input, one 50 Hz frame at a time.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "MatchFixture.h"
#include "engine/core/App.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/math/MathUtil.h"
#include "game/movement/FPSController.h"
#include "game/movement/Ladder.h"
#include "game/movement/MouseLookCustom.h"
#include "game/movement/UseLadder.h"
#include "game/weapons/PlayerHealth.h"

namespace hf::testing {

struct OnMap {
  explicit OnMap(const std::string& map = "Warehouse") : m(1) {
    ok = m.Enter(0, "Infection", map);
    if (ok) m.sim.RunFor(0.5);
    if (!ok) {
      for (const auto& line : app().log().lines()) ADD_FAILURE() << line.text;
    }
  }

  engine::App& app() { return m.sim.app(0); }
  engine::Input& input() { return app().input(); }
  FPSController& fps() {
    engine::AppScope scope(app());
    return *m.Controller(0)->localPlayer->GetComponent<FPSController>();
  }
  PlayerHealth& health() { return *fps().GetComponent<PlayerHealth>(); }
  engine::Transform& body() { return fps().transform(); }
  engine::Vector3 pos() { return body().position(); }

  // Puts the player at `p` facing `yaw`, at rest with a fresh fall record, and lets it settle.
  void Place(const engine::Vector3& p, float yaw = 0, float settle = 0.3f) {
    engine::AppScope scope(app());
    input().ReleaseAll();
    FPSController& c = fps();
    if (c.useladder && c.useladder->currentLadder) c.useladder->UnlatchLadder();
    body().SetParent(nullptr);
    c.cur_platform = nullptr;
    body().SetPosition(p);
    Face(yaw);
    c.moveDirection = engine::Vector3(0);
    c.falling = false;
    c.swimming = c.underWater = false;
    c.underWaterTimer = c.swimAccel = 0;
    c.state = 0;
    c.currentPosition = c.lastPosition = p;
    c.highestPoint = p.y;
    c.fallSlowDown = 1;
    Run(settle);
  }
  // Turns the player to `yaw` with a level view. The look keeps its own target heading;
  // it must agree, or it turns the body back.
  void Face(float yaw) {
    engine::AppScope scope(app());
    body().SetRotation(engine::math::Euler(0, yaw, 0));
    if (auto* look = fps().GetComponent<MouseLookCustom>()) look->ResetRotation();
  }
  void Look(float pitch) {
    engine::AppScope scope(app());
    fps().cameraGO->SetLocalRotation(engine::math::Euler(pitch, 0, 0));
    // The look keeps its own target; it must agree, or it turns the camera back.
    if (auto* look = fps().GetComponent<MouseLookCustom>()) {
      look->m_CameraTargetRot = engine::math::Euler(pitch, 0, 0);
    }
  }
  void Frame() { m.sim.Step(); }
  void Run(double seconds) { m.sim.RunFor(seconds); }

  MatchSim m;
  bool ok = false;
};

}  // namespace hf::testing
