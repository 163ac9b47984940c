// A room of game Apps that has entered a map directly (the lobby has tests of its own):
// the first client creates the room with the mode and map, the others join, and every
// App records the remote calls it sends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "GameSim.h"
#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "game/core/GameExtensions.h"
#include "game/match/GameManager.h"
#include "game/match/GameModeDatabase.h"
#include "net/client/RoomClient.h"

namespace hf::testing {

struct SentCall {
  double time;  // network time when sent
  std::string method;
  engine::ValueArray args;
};

struct MatchSim {
  explicit MatchSim(int clients, std::function<void(GameModeData&)> tune = {},
                    std::filesystem::path assets = {})
      : sim([&] {
          net::SimOptions o = GameOptions(clients);
          if (!assets.empty()) o.assetsDir = assets;
          o.setupApp = [tune](engine::App& app, int) {
            physics::InstallPhysics(app);
            if (!tune) return;
            engine::AppScope scope(app);
            if (auto* db = app.resources().Load<GameModeDatabase>("GameModeDatabase")) {
              for (GameModeData* m : db->gameMods) tune(*m);
            }
          };
          return o;
        }()) {
    sent.resize(static_cast<std::size_t>(clients));
    for (int i = 0; i < clients; ++i) Trace(i);
  }

  void Trace(int i) {
    if (sent.size() <= static_cast<std::size_t>(i)) sent.resize(static_cast<std::size_t>(i) + 1);
    net::RoomClient* c = &sim.client(i);
    c->trace().rpcSent = [this, i, c](const net::NetworkView&, const std::string& method,
                                      net::RpcTarget, const net::Player*, const engine::ValueArray& args) {
      sent[static_cast<std::size_t>(i)].push_back({c->Time(), method, args});
    };
  }

  // Client i enters room "R" (creating it when i == 0) and loads its map.
  bool Enter(int i, const std::string& mode = "Infection", const std::string& map = "Warehouse") {
    net::RoomClient& c = sim.client(i);
    c.automaticallySyncScene = true;
    c.SetNickName(sim.app(i).label());
    c.ConnectUsingSettings("test");
    if (!sim.RunUntil([&] { return c.InLobby(); }, 5)) return false;
    if (i == 0) {
      net::RoomOptions o;
      o.maxPlayers = 20;
      o.customRoomProperties = {{"Map", engine::Value(map)}, {"GameMode", engine::Value(mode)}};
      o.customRoomPropertiesForLobby = {"Map", "GameMode"};
      c.CreateRoom("R", o);
      if (!sim.RunUntil([&] { return c.InRoom(); }, 5)) return false;
      c.LoadLevel(map);
    } else {
      c.JoinRoom("R");  // scene synchronisation loads the room's map
      if (!sim.RunUntil([&] { return c.InRoom(); }, 5)) return false;
    }
    return sim.RunUntil([&] { return Controller(i) && Controller(i)->localPlayer; }, 5);
  }

  GameManager* Controller(int i) {
    engine::AppScope scope(sim.app(i));
    return GameManager::Instance->Get();
  }

  // The calls client i sent of one method.
  std::vector<SentCall> Sent(int i, const std::string& method) const {
    std::vector<SentCall> out;
    for (auto& s : sent[static_cast<std::size_t>(i)]) {
      if (s.method == method) out.push_back(s);
    }
    return out;
  }

  net::SimHarness sim;
  std::vector<std::vector<SentCall>> sent;
};

}  // namespace hf::testing
