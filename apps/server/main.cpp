// hordefall-server: the dedicated server of the room network, on UDP.
//
// stdout carries only the status lines that scripts and tests wait for (listening,
// stopped); log lines go to stderr.
#include <CLI/CLI.hpp>
#include <enet/enet.h>
#include <signal.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "game/match/SpawnPointData.h"
#include "game/referee/Referee.h"
#include "net/server/RoomServer.h"
#include "net/server/ServeLoop.h"
#include "net/transport/EnetTransport.h"
#include "net/transport/TimeSource.h"
#include "services/BackendHost.h"
#include "sim/MatchLogs.h"

namespace {

using hf::net::ServerLogLevel;

// The server admits fewer peers than ENet holds, so one over the limit is told so.
constexpr std::size_t kMaxEnetPeers = hf::net::kMaxServerPeers;

// What each peer may cost the server, and how often it says how it is doing.
struct RoomNetworkGuardOptions {
  double handshakeTimeoutS = 5;
  std::size_t maxPeersPerAddress = hf::net::ServerLimits{}.maxPeersPerAddress;
  double rpcsPerSecond = hf::net::ServerLimits{}.rpcsPerSecond;
  double rpcBurst = hf::net::ServerLimits{}.rpcBurst;
  double kibPerSecond = hf::net::ServerLimits{}.bytesPerSecond / 1024;
  double kibBurst = hf::net::ServerLimits{}.byteBurst / 1024;
  std::size_t maxQueuedKib = hf::net::ServerLimits{}.maxQueuedBytes / 1024;
  double statusIntervalS = 60;
};

struct RoomNetworkOptions {
  std::string host = "0.0.0.0";
  std::uint16_t port = 5055;
  std::size_t maxPeers = hf::net::ServerLimits{}.maxPeers;
  std::size_t maxRooms = hf::net::ServerLimits{}.maxRooms;
  int maxPlayersPerRoom = hf::net::ServerLimits{}.maxPlayersPerRoom;
  std::size_t receiveBufferKib = hf::net::kDefaultServerReceiveBuffer / 1024;
  // "on": every room gets a referee of the server's own, its master client.
  std::string referee = "on";
  hf::RefereeLimits refereeLimits;
  std::string matchLogs;  // a folder: one event log per refereed match; empty: none
  RoomNetworkGuardOptions guard;
};

// Everything the program is told on its command line, one group per service.
struct ServerOptions {
  RoomNetworkOptions roomNetwork;
  std::string logLevel = "info";  // info | warning | error
};

spdlog::level::level_enum SpdlogLevel(const std::string& name) {
  if (name == "error") return spdlog::level::err;
  if (name == "warning") return spdlog::level::warn;
  return spdlog::level::info;
}

void AddGuardOptions(CLI::App& cli, RoomNetworkGuardOptions& g) {
  const std::string group = "Room network limits per peer";
  cli.add_option("--handshake-timeout", g.handshakeTimeoutS, "Seconds a new connection has to say Hello")
      ->capture_default_str()
      ->check(CLI::Range(0.1, 3600.0))
      ->group(group);
  cli.add_option("--max-peers-per-address", g.maxPeersPerAddress, "Connections accepted from one IP address")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, kMaxEnetPeers))
      ->group(group);
  cli.add_option("--rpc-rate", g.rpcsPerSecond, "Remote calls a second a peer may send, sustained")
      ->capture_default_str()
      ->check(CLI::Range(1.0, 1e9))
      ->group(group);
  cli.add_option("--rpc-burst", g.rpcBurst, "Remote calls a peer may send at once above that rate")
      ->capture_default_str()
      ->check(CLI::Range(1.0, 1e9))
      ->group(group);
  cli.add_option("--kib-rate", g.kibPerSecond, "KiB a second a peer may send, sustained")
      ->capture_default_str()
      ->check(CLI::Range(1.0, 1e9))
      ->group(group);
  cli.add_option("--kib-burst", g.kibBurst, "KiB a peer may send at once above that rate (at least one packet, 1024)")
      ->capture_default_str()
      ->check(CLI::Range(1024.0, 1e9))
      ->group(group);
  cli.add_option("--max-queued-kib", g.maxQueuedKib, "KiB waiting for a peer that does not take them in before it is dropped")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1024}, std::size_t{1} << 30))
      ->group(group);
  cli.add_option("--status-interval", g.statusIntervalS, "Seconds between status log lines (counts of peers, rooms, drops); 0: none")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 86400.0))
      ->group(group);
}

void ApplyGuardOptions(const RoomNetworkGuardOptions& g, hf::net::ServerLimits& limits) {
  limits.handshakeTimeoutUs = static_cast<std::int64_t>(g.handshakeTimeoutS * 1e6);
  limits.maxPeersPerAddress = g.maxPeersPerAddress;
  limits.rpcsPerSecond = g.rpcsPerSecond;
  limits.rpcBurst = g.rpcBurst;
  limits.bytesPerSecond = g.kibPerSecond * 1024;
  limits.byteBurst = g.kibBurst * 1024;
  limits.maxQueuedBytes = g.maxQueuedKib * 1024;
}

void AddOptions(CLI::App& cli, ServerOptions& o) {
  auto& rn = o.roomNetwork;
  const std::string group = "Room network";
  cli.add_option("--host", rn.host, "Address to listen on")->capture_default_str()->group(group);
  cli.add_option("--port", rn.port, "UDP port; 0 picks a free one")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535))
      ->group(group);
  cli.add_option("--max-peers", rn.maxPeers, "Connections accepted at once")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, kMaxEnetPeers))
      ->group(group);
  cli.add_option("--max-rooms", rn.maxRooms, "Rooms open at once")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 20))
      ->group(group);
  cli.add_option("--max-players", rn.maxPlayersPerRoom,
                 "Players per room (also the size of a room created without one)")
      ->capture_default_str()
      ->check(CLI::Range(1, 255))
      ->group(group);
  cli.add_option("--receive-buffer-kib", rn.receiveBufferKib,
                 "KiB of UDP receive buffer to ask the kernel for, to hold a burst between polls")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{64}, std::size_t{1} << 20))
      ->group(group);

  cli.add_option("--referee", rn.referee,
                 "on: a referee of the server's own in every room, its master client; "
                 "off: the players hand the master role among themselves")
      ->capture_default_str()
      ->check(CLI::IsMember({"on", "off"}))
      ->group(group);
  cli.add_option("--referee-violations", rn.refereeLimits.violations,
                 "Violations (refused calls, impossible moves) a player may commit within the window "
                 "before the referee removes it")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000000))
      ->group(group);
  cli.add_option("--referee-window", rn.refereeLimits.windowS, "Seconds over which a player's violations count")
      ->capture_default_str()
      ->check(CLI::Range(0.1, 86400.0))
      ->group(group);
  cli.add_option("--match-logs", rn.matchLogs,
                 "Folder (existing) where each refereed match's event log is written, one file a match, "
                 "for hordefall-report")
      ->check(CLI::ExistingDirectory)
      ->group(group);

  AddGuardOptions(cli, rn.guard);

  cli.add_option("--log-level", o.logLevel, "Least severe log lines shown")
      ->capture_default_str()
      ->transform(CLI::IsMember({"info", "warning", "error"}, CLI::ignore_case))
      ->group("Logging");
}

std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnStopSignal(int) { g_stop.store(true, std::memory_order_relaxed); }

bool InstallStopHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a signal should cut the idle sleep short
  return sigaction(SIGINT, &sa, nullptr) == 0 && sigaction(SIGTERM, &sa, nullptr) == 0;
}

void StatusLine(const std::string& line) {
  std::fputs(("hordefall-server: " + line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

int RunRoomNetwork(const RoomNetworkOptions& o) {
  hf::net::ServerLimits limits;
  limits.maxPeers = o.maxPeers;
  limits.maxRooms = o.maxRooms;
  limits.maxPlayersPerRoom = static_cast<std::uint8_t>(o.maxPlayersPerRoom);
  ApplyGuardOptions(o.guard, limits);
  // The server checks values with the game's own rules, so it needs the game's types.
  hf::SpawnPointData::Register();

  std::string error;
  std::uint16_t boundPort = 0;
  std::unique_ptr<hf::net::Transport> transport =
      hf::net::ListenEnet(o.host, o.port, hf::net::EnetPeersFor(o.maxPeers), error, &boundPort,
                          o.receiveBufferKib * 1024);
  if (!transport) {
    spdlog::error("cannot start the room network: {}", error);
    return 1;
  }
  hf::net::SteadyTimeSource clock;
  auto server = std::make_unique<hf::net::RoomServer>(*transport, clock, limits);
  server->SetLogSink([](ServerLogLevel level, const std::string& line) {
    switch (level) {
      case ServerLogLevel::Info: spdlog::info("room network: {}", line); break;
      case ServerLogLevel::Warning: spdlog::warn("room network: {}", line); break;
      case ServerLogLevel::Error: spdlog::error("room network: {}", line); break;
    }
  });
  const bool referees = o.referee == "on";
  std::unique_ptr<hf::sim::MatchLogs> matchLogs;
  if (referees) {
    hf::RefereeSettings referee;
    referee.seed = static_cast<std::uint64_t>(std::random_device{}());
    referee.limits = o.refereeLimits;
    if (!o.matchLogs.empty()) {
      matchLogs = std::make_unique<hf::sim::MatchLogs>(
          o.matchLogs, clock,
          [](bool error, const std::string& line) {
            if (error) {
              spdlog::error("referee: {}", line);
            } else {
              spdlog::info("referee: {}", line);
            }
          },
          [] { return static_cast<std::int64_t>(std::time(nullptr)); });
      matchLogs->Install(referee);
    }
    hf::InstallReferees(*server, std::move(referee));
  } else if (!o.matchLogs.empty()) {
    spdlog::warn("room network: --match-logs needs the referees (--referee on); no match logs are written");
  }
  spdlog::info("room network: up to {} peers, {} rooms, {} players a room, referees {}; receive "
               "buffer {} KiB asked, {} KiB granted",
               limits.maxPeers, limits.maxRooms, limits.maxPlayersPerRoom, o.referee,
               o.receiveBufferKib, transport->stats().receiveBufferBytes / 1024);
  StatusLine("room network listening on " + o.host + ":" + std::to_string(boundPort));

  hf::net::ServeLoopOptions loop;
  loop.statusIntervalS = o.guard.statusIntervalS;
  loop.status = [&server] { spdlog::info("room network: status: {}", server->StatusLine()); };
  hf::net::ServeUntilStopped(*server, *transport, g_stop, loop);

  const std::size_t peers = server->peerCount(), rooms = server->roomCount();
  const hf::net::ServerStats stats = server->stats();
  // The server first (its referees close their match logs), then the transport, whose
  // destruction says goodbye to every peer.
  server.reset();
  matchLogs.reset();
  transport.reset();
  spdlog::info("room network: closed with {} peers in {} rooms; {} messages in, {} out, {} refused, "
               "{} malformed, {} peers dropped",
               peers, rooms, stats.messagesReceived, stats.messagesSent, stats.messagesRefused,
               stats.messagesMalformed, stats.peersDropped);
  StatusLine("stopped");
  return 0;
}

// ---- The backend (HTTP + SQLite), served beside the room network ----

struct BackendServiceOptions {
  bool enabled = true;
  std::string host = "0.0.0.0";
  std::uint16_t port = 8080;
  std::string db = "hordefall-backend.db";
  std::size_t maxConnectionsPerAddress = hf::services::HttpLimits{}.maxConnectionsPerAddress;
  CLI::Option* portOption = nullptr;
};

void AddBackendOptions(CLI::App& cli, BackendServiceOptions& o) {
  const std::string group = "Backend";
  o.portOption = cli.add_option("--backend-port", o.port, "TCP port of the backend; 0 picks a free one")
                     ->capture_default_str()
                     ->check(CLI::Range(0, 65535))
                     ->group(group);
  cli.add_option("--backend-host", o.host, "Address the backend listens on")
      ->capture_default_str()
      ->group(group);
  cli.add_option("--backend-db", o.db,
                 "SQLite file or postgresql:// URI of the backend's accounts and title data")
      ->capture_default_str()
      ->group(group);
  cli.add_option("--backend-max-connections-per-address", o.maxConnectionsPerAddress,
                 "HTTP connections the backend keeps open from one IP address")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 20))
      ->group(group);
  cli.add_flag("--no-backend", [&o](std::int64_t) { o.enabled = false; }, "Serve the room network only")
      ->group(group);
}

// The backend, or null when it is off. A backend asked for by port that cannot start
// is fatal (`fatal` set); on its default port the room network goes on without it.
std::unique_ptr<hf::services::BackendHost> StartBackend(const BackendServiceOptions& o, bool& fatal) {
  fatal = false;
  if (!o.enabled) return nullptr;
  std::string error;
  hf::services::HttpLimits limits = hf::services::BackendServer::DefaultLimits();
  limits.maxConnectionsPerAddress = o.maxConnectionsPerAddress;
  auto backend = hf::services::BackendHost::Start(
      o.db, o.host, o.port,
      [](hf::services::BackendLogLevel level, const std::string& line) {
        switch (level) {
          case hf::services::BackendLogLevel::Info: spdlog::info("backend: {}", line); break;
          case hf::services::BackendLogLevel::Warning: spdlog::warn("backend: {}", line); break;
          case hf::services::BackendLogLevel::Error: spdlog::error("backend: {}", line); break;
        }
      },
      error, limits);
  if (!backend) {
    fatal = o.portOption && o.portOption->count() > 0;
    spdlog::error("cannot start the backend: {}{}", error,
                  fatal ? "" : "; the room network runs without it (see --backend-port, --no-backend)");
  }
  return backend;
}

}  // namespace

int main(int argc, char** argv) {
  ServerOptions options;
  CLI::App cli{"Hordefall dedicated server", "hordefall-server"};
  AddOptions(cli, options);
  BackendServiceOptions backendOptions;
  AddBackendOptions(cli, backendOptions);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Usage errors exit with 2 like other command-line tools; --help still exits 0.
    return cli.exit(e) == 0 ? 0 : 2;
  }

  auto logger = spdlog::stderr_color_mt("hordefall-server");
  logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
  logger->set_level(SpdlogLevel(options.logLevel));
  spdlog::set_default_logger(logger);

  if (!InstallStopHandlers()) {
    spdlog::error("cannot install the signal handlers");
    return 1;
  }
  bool backendFatal = false;
  auto backend = StartBackend(backendOptions, backendFatal);
  if (backendFatal) return 1;
  int rc = RunRoomNetwork(options.roomNetwork);
  backend.reset();
  return rc;
}
