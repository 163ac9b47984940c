// Runs one room-network server and N client Apps in one process, stepping them
// together at a frame rate: on a virtual clock over the loopback transport (with
// chosen latency, jitter and loss), or over ENet on 127.0.0.1 in real time. Tests and
// the simulator reach every App and client through it.
//
// The Apps of one frame may be stepped on several threads at once (SimOptions::threads);
// the server runs between frames, alone. Over the loopback transport a run is the same
// for every thread count: what the Apps send during a frame waits per App and goes on
// its way in App order once the frame is over, and each App draws only from its own
// random generator. Whatever else an App's frame reaches must belong to that App alone.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "net/client/RoomClient.h"
#include "net/server/RoomServer.h"
#include "net/sim/FramePool.h"
#include "net/transport/LoopbackTransport.h"

namespace hf::net {

enum class SimTransport { Loopback, Enet };

// Where the embedded server listens on the loopback network.
inline constexpr const char* kSimServerAddress = "server";

struct SimOptions {
  int clients = 2;
  SimTransport transport = SimTransport::Loopback;
  LinkConditions conditions;  // loopback only
  double frameRate = 50;      // App frames per simulated second
  std::uint64_t seed = 1;
  std::shared_ptr<const engine::TypeRegistry> registry;
  std::filesystem::path assetsDir;
  std::filesystem::path profileRoot;  // each App gets <root>/<label>; empty: in memory
  bool scratchProfiles = false;       // the profiles are thrown away after the run
  // ENet: an external server instead of the embedded one.
  std::string externalHost;
  std::uint16_t externalPort = 0;
  double sendRate = 20, serializationRate = 10;
  ServerLimits serverLimits;
  bool echoLog = false;
  // The App labels; default "Player1" … "PlayerN".
  std::function<std::string(int index)> label;
  // Called for each new App before its first frame (install physics, game services).
  std::function<void(engine::App& app, int index)> setupApp;
  // Threads that step the Apps of a frame (the calling thread among them); 1 steps them
  // one after another on the calling thread.
  int threads = 1;
};

class SimHarness {
 public:
  explicit SimHarness(SimOptions options);
  ~SimHarness();
  SimHarness(const SimHarness&) = delete;
  SimHarness& operator=(const SimHarness&) = delete;

  int size() const { return static_cast<int>(apps_.size()); }
  engine::App& app(int i) { return *apps_.at(i); }
  RoomClient& client(int i) { return *clients_.at(i); }
  // Null when the run uses an external server.
  RoomServer* server() { return server_.get(); }
  LoopbackNetwork* loopback() { return loopback_.get(); }
  // The embedded server's UDP port over ENet; 0 otherwise.
  std::uint16_t enetPort() const { return enetPort_; }
  // The embedded server's most recent log lines.
  const std::deque<std::string>& serverLog() const { return serverLog_; }
  // Seconds since the start of the run, on the run's clock.
  double now() const;
  // The clock the server and the phones run on.
  const TimeSource& time() const { return *time_; }
  // Wall seconds the embedded server (and the members it hosts) took in the frames'
  // passes so far: what a room costs the server.
  double serverSeconds() const { return serverSeconds_; }
  const SimOptions& options() const { return options_; }

  // Adds one more App (a late joiner); returns its index.
  int AddClient();
  // Stops stepping App i (as if its process had ended) and drops it.
  void RemoveClient(int i);
  // Cuts App i's link for `seconds` of the run's clock (a phone in a lift): nothing gets
  // through either way until then (see LoopbackNetwork::SetLaneCut). Loopback only;
  // false over ENet.
  bool CutLink(int i, double seconds);
  bool LinkCut(int i) const;

  // Runs on App i's thread right after App i's frame, once per App per frame, with i
  // its index at that moment. Hooks of different Apps may run at the same time, so a
  // hook touches only App i and what belongs to it alone; it never runs at the same
  // time as the server's passes or anything else the harness does.
  void SetAfterFrame(std::function<void(int app)> hook) { afterFrame_ = std::move(hook); }
  // Runs on the calling thread once every App's frame and after-frame hook of a Step()
  // are done, before the server's pass: the place to hand on, in App order, what the
  // hooks kept per App.
  void SetAfterFrames(std::function<void()> hook) { afterFrames_ = std::move(hook); }
  int threads() const;

  // One frame of every App (and server passes around it).
  void Step();
  void RunFor(double seconds);
  // Steps until `done` holds; false when `timeoutSeconds` pass first.
  bool RunUntil(const std::function<bool()>& done, double timeoutSeconds);

  // Connects every App with `gameVersion` and waits until each is in its lobby.
  bool ConnectAll(const std::string& gameVersion, double timeoutSeconds = 5);

 private:
  ClientSettings SettingsFor(int lane);
  void StepApps(float dt);
  void ServeTimed();

  SimOptions options_;
  VirtualTimeSource virtualTime_;
  SteadyTimeSource wallTime_;
  const TimeSource* time_;
  std::unique_ptr<LoopbackNetwork> loopback_;
  std::unique_ptr<Transport> serverTransport_;
  std::unique_ptr<RoomServer> server_;
  std::uint16_t enetPort_ = 0;
  std::vector<std::unique_ptr<engine::App>> apps_;
  std::vector<RoomClient*> clients_;
  std::vector<int> lanes_;  // each App's lane of the loopback (-1 over ENet)
  struct Cut {
    int lane;
    double until;
  };
  std::vector<Cut> cuts_;
  std::deque<std::string> serverLog_;
  double simulated_ = 0;
  double serverSeconds_ = 0;
  int created_ = 0;
  std::unique_ptr<FramePool> pool_;
  std::function<void(int)> afterFrame_;
  std::function<void()> afterFrames_;
};

}  // namespace hf::net
