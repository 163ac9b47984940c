/*
 * Builds the clock, network, server and Apps of one run and moves them on in fixed frames. Step is
 * the heart of it: it advances the clock, ends link cuts that are due, then serves, ticks the Apps
 * and serves again. RunFor, RunUntil and ConnectAll only repeat Step, so simulated time stands
 * still between calls. apps_, clients_ and lanes_ run in parallel and share one index.
 */
#include "net/sim/SimHarness.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "net/transport/EnetTransport.h"

namespace hf::net {
namespace {
constexpr const char* kLoopbackAddress = kSimServerAddress;
constexpr std::size_t kServerLogLines = 1000;
}  // namespace

// Clients are added last because SettingsFor needs the loopback network or the bound ENet port to
// exist. With an external server, serverTransport_ stays null and no RoomServer is made.
SimHarness::SimHarness(SimOptions options) : options_(std::move(options)) {
  bool enet = options_.transport == SimTransport::Enet;
  time_ = enet ? static_cast<const TimeSource*>(&wallTime_) : &virtualTime_;
  if (!enet) {
    loopback_ = std::make_unique<LoopbackNetwork>(virtualTime_, options_.seed);
    loopback_->SetConditions(options_.conditions);
    serverTransport_ = loopback_->Listen(kLoopbackAddress);
  } else if (options_.externalHost.empty()) {
    std::string error;
    // Port 0 lets the system pick a free port, which comes back in enetPort_ for the clients to
    // connect to.
    serverTransport_ = ListenEnet("127.0.0.1", 0, EnetPeersFor(options_.serverLimits.maxPeers), error,
                                  &enetPort_);
    if (!serverTransport_) throw std::runtime_error("cannot start the room server: " + error);
  }
  if (serverTransport_) {
    server_ = std::make_unique<RoomServer>(*serverTransport_, *time_, options_.serverLimits);
    server_->SetLogSink([this](ServerLogLevel, const std::string& line) {
      serverLog_.push_back(line);
      if (serverLog_.size() > kServerLogLines) serverLog_.pop_front();
    });
  }
  if (options_.threads > 1) pool_ = std::make_unique<FramePool>(options_.threads);
  for (int i = 0; i < options_.clients; ++i) AddClient();
}

SimHarness::~SimHarness() {
  // Apps (and their clients) go first, then the server and the network they used. Over
  // real sockets each client's close waits for the server to acknowledge it; the server
  // goes on answering on a thread of its own meanwhile, so every client closes within a
  // round trip instead of waiting out its time limit while nobody answers.
  std::jthread answering;
  if (server_ && !loopback_) {
    answering = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        server_->Service();
        serverTransport_->Wait(1000);
      }
    });
  }
  apps_.clear();
  clients_.clear();
  // Joined before the resets below, since that thread calls into server_ and serverTransport_.
  answering = std::jthread();  // stops and joins the answering thread
  pool_.reset();
  server_.reset();
  serverTransport_.reset();
}

double SimHarness::now() const { return simulated_; }

int SimHarness::threads() const {
  return pool_ ? pool_->threads() : 1;
}

ClientSettings SimHarness::SettingsFor(int lane) {
  ClientSettings s;
  s.sendRate = options_.sendRate;
  s.serializationRate = options_.serializationRate;
  if (loopback_) {
    s.time = &virtualTime_;
    LoopbackNetwork* net = loopback_.get();
    s.connect = [net, lane](std::string&) { return net->Connect(kLoopbackAddress, lane); };
  } else {
    std::string host = options_.externalHost.empty() ? "127.0.0.1" : options_.externalHost;
    std::uint16_t port = options_.externalHost.empty() ? enetPort_ : options_.externalPort;
    s.connect = [host, port](std::string& error) { return ConnectEnet(host, port, error); };
  }
  return s;
}

int SimHarness::AddClient() {
  // created_ never goes down, so a label or seed is not used again after RemoveClient. With three
  // Apps made and one removed, the next is "Player4" by default, yet the index returned is 2.
  int index = created_++;
  engine::AppConfig config;
  config.label = options_.label ? options_.label(index) : "Player" + std::to_string(index + 1);
  config.assetsDir = options_.assetsDir;
  if (!options_.profileRoot.empty()) config.profileDir = options_.profileRoot / config.label;
  config.scratchProfile = options_.scratchProfiles;
  // The multiplier keeps Apps of neighbouring run seeds apart: seed 1 gives 1000003, 1000004 and
  // so on, seed 2 starts at 2000006.
  config.seed = options_.seed * 1000003u + static_cast<std::uint64_t>(index);
  config.registry = options_.registry;
  config.echoLog = options_.echoLog;
  auto app = std::make_unique<engine::App>(config);
  int lane = loopback_ ? loopback_->AddLane() : -1;
  RoomClient& client = InstallRoomClient(*app, SettingsFor(lane));
  lanes_.push_back(lane);
  if (options_.setupApp) options_.setupApp(*app, index);
  clients_.push_back(&client);
  apps_.push_back(std::move(app));
  return static_cast<int>(apps_.size()) - 1;
}

// Apps after i move down by one index. Cuts are kept by lane, not by index, so theirs still end on
// time.
void SimHarness::RemoveClient(int i) {
  apps_.erase(apps_.begin() + i);
  clients_.erase(clients_.begin() + i);
  lanes_.erase(lanes_.begin() + i);
}

bool SimHarness::CutLink(int i, double seconds) {
  int lane = lanes_.at(static_cast<std::size_t>(i));
  if (!loopback_ || lane < 0) return false;
  double until = simulated_ + seconds;
  auto it = std::find_if(cuts_.begin(), cuts_.end(), [&](const Cut& c) { return c.lane == lane; });
  // Overlapping cuts merge into the later end: a cut until 15 s followed by one until 13 s still
  // ends at 15 s.
  if (it != cuts_.end()) {
    it->until = std::max(it->until, until);
    return true;
  }
  cuts_.push_back({lane, until});
  loopback_->SetLaneCut(lane, true);
  return true;
}

bool SimHarness::LinkCut(int i) const {
  int lane = lanes_.at(static_cast<std::size_t>(i));
  return std::any_of(cuts_.begin(), cuts_.end(), [&](const Cut& c) { return c.lane == lane; });
}

void SimHarness::Step() {
  double dt = 1.0 / options_.frameRate;
  if (loopback_) {
    virtualTime_.AdvanceSeconds(dt);
  } else {
    // Real sockets run on the wall clock: keep the frames in step with it.
    auto target = std::chrono::microseconds(static_cast<std::int64_t>((simulated_ + dt) * 1e6));
    // When the run is behind the wall clock this loop is skipped, so frames follow each other at
    // once until they catch up. Passes made here are not counted in serverSeconds_.
    while (std::chrono::microseconds(wallTime_.NowUs()) < target) {
      if (server_) server_->Service();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  simulated_ += dt;
  std::erase_if(cuts_, [&](const Cut& c) {
    // The tolerance absorbs rounding in the summed frame times, which could otherwise hold a cut
    // for one frame more. Only CutLink adds cuts, and only over the loopback, so loopback_ is set
    // here.
    if (simulated_ + 1e-9 < c.until) return false;
    loopback_->SetLaneCut(c.lane, false);
    return true;
  });
  // The pass before the frames lets Apps see what the server sends for this moment; the one after
  // takes in what has already arrived from them.
  ServeTimed();
  StepApps(static_cast<float>(dt));
  if (afterFrames_) afterFrames_();
  ServeTimed();
}

void SimHarness::ServeTimed() {
  if (!server_) return;
  const auto start = std::chrono::steady_clock::now();
  server_->Service();
  serverSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SimHarness::StepApps(float dt) {
  auto frame = [this, dt](int i) {
    apps_[static_cast<std::size_t>(i)]->Tick(dt);
    if (afterFrame_) afterFrame_(i);
  };
  if (!pool_ || apps_.size() < 2) {
    for (int i = 0; i < size(); ++i) frame(i);
    return;
  }
  // The loopback keeps what the Apps send per App until all of them are done.
  struct Held {
    LoopbackNetwork* net;
    explicit Held(LoopbackNetwork* n) : net(n) {
      if (net) net->Hold();
    }
    ~Held() {
      if (net) net->Release();
    }
  } held(loopback_.get());
  pool_->Run(size(), frame);
}

void SimHarness::RunFor(double seconds) {
  // Without the small margin, a sum of frame times just short of the end would add a frame. At 50
  // frames a second, 0.1 s takes 5 frames and 0.05 s takes 3.
  double end = simulated_ + seconds - 1e-9;
  while (simulated_ < end) Step();
}

bool SimHarness::RunUntil(const std::function<bool()>& done, double timeoutSeconds) {
  double end = simulated_ + timeoutSeconds;
  // The condition is checked before the time limit, so it still counts when met by the last frame,
  // and a timeout of 0 tests it once without stepping.
  while (!done()) {
    if (simulated_ >= end) return false;
    Step();
  }
  return true;
}

bool SimHarness::ConnectAll(const std::string& gameVersion, double timeoutSeconds) {
  for (auto* c : clients_) {
    // Clients already connecting or connected are left alone and just waited for.
    if (c->state() == ClientState::Disconnected) c->ConnectUsingSettings(gameVersion);
  }
  return RunUntil(
      [&] {
        for (auto* c : clients_) {
          if (!c->InLobby()) return false;
        }
        return true;
      },
      timeoutSeconds);
}

}  // namespace hf::net
