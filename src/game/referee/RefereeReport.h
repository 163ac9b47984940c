// What a referee tells of its checks, for tools and tests: the worst figures of the
// moves and health it let through.
#pragma once

#include "game/referee/RefereeHealthWatch.h"
#include "game/referee/RefereeMoves.h"

namespace hf::engine {
class App;
}

namespace hf {

struct RefereeReport {
  MoveFigures moves;
  HealthFigures health;
};

// The report of referee `app`, kept up to date after each of its frames; null for a phone.
const RefereeReport* RefereeReportOf(const engine::App& app);

}  // namespace hf
