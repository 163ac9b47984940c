// Shared pieces of the room-network tests: a probe component that records what reaches
// it (remote calls with their sender, notifications, stream values), the registry and
// assets that carry it, and a harness with a room everyone has joined.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/core/App.h"
#include "engine/data/TypeRegistry.h"
#include "net/NetTypes.h"
#include "net/client/RoomClient.h"
#include "net/sim/SimHarness.h"
#include "net/view/NetworkTransformSync.h"
#include "net/view/NetworkView.h"
#include "support/QuietApp.h"

namespace hf::net::testing {

// Turns whatever reaches its object into short strings in `events`, so a test can look for one
// exact string with Has or count repeats with std::count. The prefixes and separators are
// therefore part of the contract: changing "rpc:" or "<" breaks the tests that compare whole
// strings.
class NetProbe : public NetworkBehaviour, public StreamObserver {
 public:
  std::vector<std::string> events;  // notifications and calls, in arrival order
  // Raised before each write, so the first value sent is 1; `received` starts at -1, which no
  // early write produces, and so shows that nothing has been read yet.
  int counter = 0;                  // streamed by the owner
  int received = -1;                // last streamed value read here
  int streamReads = 0;
  std::string lastSender;

  void Ping(std::string text) {
    // The sender comes from the message being dispatched, so it is read during the call. With no
    // message or no sender the name becomes "?"; text "p" from Player1 is recorded as
    // "rpc:p<Player1".
    const MessageInfo* info = RoomClient::Of(app())->CurrentMessage();
    lastSender = info && info->sender ? info->sender->nickName : "?";
    events.push_back("rpc:" + text + "<" + lastSender);
  }
  std::size_t blobBytes = 0;
  // Only the size is added up and no event is recorded, so large payloads neither pile up here nor
  // disturb the event order.
  void Blob(engine::Bytes data) { blobBytes += data.size(); }
  void Add(std::int32_t a, float b, engine::Vector3 c) {
    // The float part is summed first and then truncated toward zero: a=2, b=1.5, c=(1,2,3) gives
    // 7.5, then 7, and records "add:9".
    events.push_back("add:" + std::to_string(a + static_cast<int>(b + c.x + c.y + c.z)));
  }
  void OnSerializeNetworkView(SerializeStream& stream, const MessageInfo&) override {
    if (stream.IsWriting()) {
      stream.SendNext(++counter);
    } else if (stream.Receive(received)) {
      // Counts only reads that delivered a value; a failed Receive leaves the count alone.
      ++streamReads;
    }
  }
  void OnRoomPropertiesUpdate(const engine::ValueDict& changed) override {
    for (auto& [k, v] : changed) events.push_back("room:" + k + "=" + engine::ToDisplayString(v));
  }
  void OnPlayerPropertiesUpdate(Player& p, const engine::ValueDict& changed) override {
    for (auto& [k, v] : changed) {
      events.push_back("player:" + p.nickName + ":" + k + "=" + engine::ToDisplayString(v));
    }
  }
  void OnPlayerEnteredRoom(Player& p) override { events.push_back("entered:" + p.nickName); }
  void OnPlayerLeftRoom(Player& p) override {
    // A player whose slot is being held is recorded as "inactive:", one who is gone for good as
    // "left:", so a test can wait for the second to know the slot is free.
    events.push_back(std::string(p.isInactive ? "inactive:" : "left:") + p.nickName);
  }
  void OnMasterClientSwitched(Player& p) override { events.push_back("master:" + p.nickName); }
};

inline bool Has(const std::vector<std::string>& events, const std::string& e) {
  return std::find(events.begin(), events.end(), e) != events.end();
}

// Records the client notifications that are not about one scene object.
class Recorder : public NetworkCallbacks {
 public:
  std::vector<std::string> events;
  std::vector<RoomInfo> rooms;
  ErrorCode failure = ErrorCode::None;
  void OnJoinedLobby() override { events.push_back("lobby"); }
  // Each update replaces the whole list, so `rooms` holds the latest one rather than a history.
  void OnRoomListUpdate(const std::vector<RoomInfo>& r) override { rooms = r; }
  void OnJoinRoomFailed(ErrorCode code, const std::string& m) override {
    failure = code;
    events.push_back("join-failed:" + m);
  }
  // Shares `failure` with failed joins but adds no event; the code stays until the next failure
  // overwrites it.
  void OnCreateRoomFailed(ErrorCode code, const std::string&) override { failure = code; }
  void OnJoinedRoom() override { events.push_back("joined"); }
  void OnCreatedRoom() override { events.push_back("created"); }
  void OnDisconnected(const std::string&) override { events.push_back("disconnected"); }
  // The pointer refers into `rooms` and must not be kept across a later list update; null means
  // the name is not listed.
  const RoomInfo* Listed(const std::string& name) const {
    for (auto& r : rooms) {
      if (r.name == name) return &r;
    }
    return nullptr;
  }
};

inline std::shared_ptr<const engine::TypeRegistry> NetRegistry() {
  // Built on the first call and then shared, read-only, by every harness in the process.
  static std::shared_ptr<const engine::TypeRegistry> registry = [] {
    auto r = std::make_shared<engine::TypeRegistry>();
    engine::RegisterEngineTypes(*r);
    RegisterNetTypes(*r);
    // The strings are the names callers pass to Rpc, so they must match those used in the tests.
    r->AddComponent<NetProbe>("NetProbe")
        .RemoteCall("Ping", &NetProbe::Ping)
        .RemoteCall("Add", &NetProbe::Add)
        .RemoteCall("Blob", &NetProbe::Blob);
    return r;
  }();
  return registry;
}

// Everything not set here keeps its default; callers adjust the returned copy, for example to pick
// the ENet transport or server limits.
inline SimOptions NetOptions(int clients) {
  SimOptions o;
  o.clients = clients;
  o.registry = NetRegistry();
  o.assetsDir = std::string(HF_TEST_ASSETS_DIR) + "/net";
  return o;
}

inline constexpr const char* kVersion = "1.0";

// Every client of the harness nicknamed after its App, in the lobby.
inline void Connect(SimHarness& sim, const std::string& version = kVersion) {
  for (int i = 0; i < sim.size(); ++i) {
    // A nickname the test set beforehand is kept.
    if (sim.client(i).NickName().empty()) sim.client(i).SetNickName(sim.app(i).label());
  }
  // A failure here returns only from this helper, so the calling test carries on unless it checks
  // for fatal failures itself.
  ASSERT_TRUE(sim.ConnectAll(version));
}

// Client `i` creates (i == 0) or joins room "R" and loads the scene of the room.
inline bool Enter(SimHarness& sim, int i, std::uint8_t maxPlayers = 8) {
  // Client 0 has to enter first, because the others join the room it creates; `maxPlayers` matters
  // only for that client.
  RoomClient& c = sim.client(i);
  // Set before entering, since a joining client never calls LoadLevel itself and still has to end
  // up in "Arena".
  c.automaticallySyncScene = true;
  // A client that is already connected skips this step and is expected to be in the lobby.
  if (c.state() == ClientState::Disconnected) {
    c.SetNickName(sim.app(i).label());
    c.ConnectUsingSettings(kVersion);
    if (!sim.RunUntil([&] { return c.InLobby(); }, 5)) return false;
  }
  if (i == 0) {
    RoomOptions options;
    options.maxPlayers = maxPlayers;
    c.CreateRoom("R", options);
    if (!sim.RunUntil([&] { return c.InRoom(); }, 5)) return false;
    c.LoadLevel("Arena");
  } else {
    c.JoinRoom("R");
    if (!sim.RunUntil([&] { return c.InRoom(); }, 5)) return false;
  }
  // Being in the room is not enough: the scene's objects, such as "Controller", can be looked up
  // only once the scene has loaded.
  return sim.RunUntil([&] { return sim.app(i).scene().name() == "Arena"; }, 5);
}

inline NetProbe* ControllerProbe(engine::App& app) {
  // Null until a "Controller" exists, so callers can poll this while a scene loads.
  engine::GameObject* o = app.Find("Controller");
  return o ? o->GetComponent<NetProbe>() : nullptr;
}

inline NetworkView* ControllerView(engine::App& app) {
  engine::GameObject* o = app.Find("Controller");
  return o ? o->GetComponent<NetworkView>() : nullptr;
}

// The network objects of `app` made from "NetPlayer", in creation order.
inline std::vector<engine::GameObject*> NetPlayers(engine::App& app) {
  std::vector<engine::GameObject*> out;
  for (engine::GameObject* o : app.AllObjects()) {
    // A prefix test, so "NetPlayer2" matches too. Every object with this prefix must carry a
    // NetworkView, as the result is used without a null check; views placed in the scene are left
    // out.
    if (o->name().rfind("NetPlayer", 0) == 0 && !o->GetComponent<NetworkView>()->isSceneView()) {
      out.push_back(o);
    }
  }
  return out;
}

}  // namespace hf::net::testing
