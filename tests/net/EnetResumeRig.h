// Two client Apps in a room with a player TTL on a room server over real ENet on
// 127.0.0.1, the second one's link cuttable: its transport goes silent at once (the
// server hears nothing, not even a goodbye) and its new connections fail until the link
// is mended. Shared by the resume tests and the resume benchmark; no test framework in it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/App.h"
#include "engine/math/MathUtil.h"
#include "net/client/RoomClient.h"
#include "net/server/RoomServer.h"
#include "net/transport/CuttableTransport.h"
#include "net/transport/EnetTransport.h"

namespace hf::net::testing {

// Where the server listens and how the second client reaches it: by default 127.0.0.1
// and a plain ENet connection; a test may put the second client elsewhere (another
// network namespace) and cut its link there.
struct EnetResumeWhere {
  std::string host = "127.0.0.1";
  std::function<std::unique_ptr<Transport>(const std::string& host, std::uint16_t port, std::string& error)>
      dial = [](const std::string& host, std::uint16_t port, std::string& error) {
        return ConnectEnet(host, port, error);
      };
};

class EnetResumeRig {
 public:
  // `objectTemplate` (a template of `assets` with a streaming view) is what the second
  // client instantiates, so that its streams reach the first.
  EnetResumeRig(std::shared_ptr<const engine::TypeRegistry> registry, std::string assets,
                std::string objectTemplate, std::uint32_t ttlMs, EnetResumeWhere where = {}) {
    std::string error;
    // Room for the silent connections a run of cuts leaves until they time out.
    serverTransport_ = ListenEnet(where.host, 0, 512, error, &port_);
    if (!serverTransport_) throw std::runtime_error("no server socket: " + error);
    server_ = std::make_unique<RoomServer>(*serverTransport_, clock_);
    server_->SetLogSink([](ServerLogLevel, const std::string&) {});
    for (int i = 0; i < 2; ++i) {
      engine::AppConfig c;
      c.label = i == 0 ? "Stay" : "Cut";
      c.registry = registry;
      c.assetsDir = assets;
      c.echoLog = false;
      apps_.push_back(std::make_unique<engine::App>(c));
      ClientSettings s;
      std::uint16_t port = port_;
      if (i == 0) {
        s.connect = [port, host = where.host](std::string& e) { return ConnectEnet(host, port, e); };
      } else {
        s.connect = [this, port, where](std::string& e) -> std::unique_ptr<Transport> {
          if (down_) {
            e = "network unreachable";
            return nullptr;
          }
          auto inner = where.dial(where.host, port, e);
          if (!inner) return nullptr;
          auto link = std::make_unique<CuttableTransport>(std::move(inner), &graveyard_);
          link_ = link.get();
          if (onConnect) onConnect();
          return link;
        };
      }
      clients_.push_back(&InstallRoomClient(*apps_.back(), s));
      clients_.back()->SetNickName(c.label);
    }
    stay().ConnectUsingSettings("1.0");
    cut().ConnectUsingSettings("1.0");
    if (!RunUntil([&] { return stay().InLobby() && cut().InLobby(); }, 10)) throw std::runtime_error("no lobby");
    RoomOptions options;
    options.playerTtlMs = ttlMs;
    stay().CreateRoom("R", options);
    if (!RunUntil([&] { return stay().InRoom(); }, 10)) throw std::runtime_error("no room");
    cut().JoinRoom("R");
    if (!RunUntil([&] { return cut().InRoom(); }, 10)) throw std::runtime_error("no join");
    {
      engine::AppScope scope(*apps_[1]);
      cut().Instantiate(objectTemplate, {}, engine::IdentityRotation());
    }
    std::uint64_t seen = stay().stats().streamPacketsReceived;
    if (!RunUntil([&] { return stay().stats().streamPacketsReceived > seen; }, 10)) {
      throw std::runtime_error("no streams");
    }
  }

  ~EnetResumeRig() {
    // The server answers while the clients close, so their goodbyes are acknowledged.
    bool stop = false;
    std::thread answering([&] {
      while (!stop) {
        server_->Service();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    apps_.clear();
    graveyard_.clear();
    stop = true;
    answering.join();
  }

  RoomClient& stay() { return *clients_[0]; }
  RoomClient& cut() { return *clients_[1]; }
  RoomServer& server() { return *server_; }

  // One server pass and one frame of each App.
  void Step() {
    server_->Service();
    for (auto& app : apps_) app->Tick(0.005f);
    server_->Service();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Step();
    }
    return true;
  }

  // The link drops: the current connection goes silent and new ones fail until Mend().
  void Cut() {
    down_ = true;
    if (link_) link_->Cut();
  }
  void Mend() { down_ = false; }
  // Called when the cut client opens a connection on a mended link.
  std::function<void()> onConnect;

 private:
  SteadyTimeSource clock_;
  std::uint16_t port_ = 0;
  std::unique_ptr<Transport> serverTransport_;
  std::unique_ptr<RoomServer> server_;
  std::vector<std::unique_ptr<engine::App>> apps_;
  std::vector<RoomClient*> clients_;
  std::vector<std::unique_ptr<Transport>> graveyard_;
  CuttableTransport* link_ = nullptr;
  bool down_ = false;
};

}  // namespace hf::net::testing
