// An App for game benchmarks: the game's registry and data files, no log echo.
#pragma once

#include "engine/core/App.h"
#include "game/GameTypes.h"

namespace hf::bench {

inline engine::AppConfig GameBenchConfig() {
  engine::AppConfig c;
  c.echoLog = false;
  c.registry = GameRegistry();
  c.assetsDir = HF_BENCH_GAME_ASSETS_DIR;
  return c;
}

}  // namespace hf::bench
