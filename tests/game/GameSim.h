// Game tests run real Apps of the game (its registry, its assets, physics) against the
// embedded room server on the in-process transport.
#pragma once

#include <string>

#include "game/GameTypes.h"
#include "net/sim/SimHarness.h"
#include "physics/PhysicsSetup.h"

namespace hf::testing {

inline net::SimOptions GameOptions(int clients) {
  net::SimOptions o;
  o.clients = clients;
  o.registry = GameRegistry();
  o.assetsDir = HF_ASSETS_DIR;
  o.setupApp = [](engine::App& app, int) { physics::InstallPhysics(app); };
  return o;
}

}  // namespace hf::testing
