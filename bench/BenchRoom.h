// A Survival room on the Warehouse map with N simulated phones on the virtual clock, for
// benchmarks that need real players: every phone creates or joins the room through the
// room client and has spawned its player when the constructor returns (`ok`).
#pragma once

#include <memory>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "game/GameTypes.h"
#include "game/match/GameManager.h"
#include "net/client/RoomClient.h"
#include "net/sim/SimHarness.h"
#include "physics/PhysicsSetup.h"

namespace hf::bench {

struct BenchRoom {
  std::unique_ptr<net::SimHarness> sim;
  bool ok = false;
  std::uint8_t streamRate = 0;

  // `streamRate`: the room's stream writes a second (0: the default).
  explicit BenchRoom(int clients, net::SimTransport transport = net::SimTransport::Loopback,
                     net::LinkConditions conditions = {}, std::uint8_t streamRate = 0)
      : streamRate(streamRate) {
    net::SimOptions o;
    o.clients = clients;
    o.transport = transport;
    o.conditions = conditions;
    o.registry = GameRegistry();
    o.assetsDir = HF_BENCH_GAME_ASSETS_DIR;
    o.setupApp = [](engine::App& app, int) { physics::InstallPhysics(app); };
    sim = std::make_unique<net::SimHarness>(o);
    ok = true;
    for (int i = 0; i < clients && ok; ++i) ok = Enter(i);
    if (ok) sim->RunFor(0.5);
  }

  bool Enter(int i) {
    net::RoomClient& c = sim->client(i);
    c.automaticallySyncScene = true;
    c.SetNickName(sim->app(i).label());
    c.ConnectUsingSettings("bench");
    if (!sim->RunUntil([&] { return c.InLobby(); }, 5)) return false;
    if (i == 0) {
      net::RoomOptions ro;
      ro.maxPlayers = 30;
      ro.streamRate = streamRate;
      ro.customRoomProperties = {{"Map", engine::Value("Warehouse")},
                                 {"GameMode", engine::Value("Survival")}};
      ro.customRoomPropertiesForLobby = {"Map", "GameMode"};
      c.CreateRoom("Bench", ro);
      if (!sim->RunUntil([&] { return c.InRoom(); }, 5)) return false;
      c.LoadLevel("Warehouse");
    } else {
      c.JoinRoom("Bench");
      if (!sim->RunUntil([&] { return c.InRoom(); }, 5)) return false;
    }
    return sim->RunUntil([&] { return Self(i) != nullptr; }, 10);
  }

  // App i's own player, or null.
  engine::GameObject* Self(int i) {
    engine::AppScope scope(sim->app(i));
    GameManager* gm = GameManager::Instance->Get();
    return gm ? gm->localPlayer.Get() : nullptr;
  }
};

}  // namespace hf::bench
