/*
 * Keeps the role as a service of the App, so being a referee is simply having that service.
 */
#include "game/referee/RefereeRole.h"

#include <memory>

#include "engine/core/App.h"

namespace hf {

bool IsReferee(const engine::App& app) {
  return app.services().Get<RefereeRole>() != nullptr;
}

void InstallRefereeRole(engine::App& app, std::string room) {
  app.services().Set(std::make_shared<RefereeRole>(RefereeRole{std::move(room)}));
}

}  // namespace hf
