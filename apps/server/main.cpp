// hordefall-server: the dedicated server of the room network, on UDP.
//
// stdout carries only the status lines that scripts and tests wait for (listening,
// stopped); log lines go to stderr.
#include <CLI/CLI.hpp>
#include <enet/enet.h>
#include <signal.h>
#include <unistd.h>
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

#include "AgonesLifecycle.h"
#include "MetricsEndpoint.h"
#include "ServerMetrics.h"
#include "game/match/SpawnPointData.h"
#include "game/referee/Referee.h"
#include "game/referee/RefereeResults.h"
#include "net/fleet/RedisDirectory.h"
#include "net/fleet/RedisUrl.h"
#include "net/server/RoomServer.h"
#include "net/server/ServeLoop.h"
#include "net/transport/EnetTransport.h"
#include "net/transport/TimeSource.h"
#include "services/BackendHost.h"
#include "services/RoomTicketGate.h"
#include "services/SharedKey.h"
#include "sim/MatchLogs.h"

namespace {

using hf::net::ServerLogLevel;

// The server admits fewer peers than ENet holds, so one over the limit is told so.
constexpr std::size_t kMaxEnetPeers = hf::net::kMaxServerPeers;

// What each peer may cost the server, and how often it says how it is doing.
struct RoomNetworkGuardOptions {
  // Seconds on the command line, microseconds in the server: ApplyGuardOptions turns the default 5
  // into 5,000,000.
  double handshakeTimeoutS = 5;
  std::size_t maxPeersPerAddress = hf::net::ServerLimits{}.maxPeersPerAddress;
  double rpcsPerSecond = hf::net::ServerLimits{}.rpcsPerSecond;
  double rpcBurst = hf::net::ServerLimits{}.rpcBurst;
  // KiB for the operator, bytes for the server. The default is divided by 1024 here and multiplied
  // by 1024 in ApplyGuardOptions, so leaving the option out gives the server its own default back.
  double kibPerSecond = hf::net::ServerLimits{}.bytesPerSecond / 1024;
  double kibBurst = hf::net::ServerLimits{}.byteBurst / 1024;
  // Held in whole KiB, so a byte default that is not a multiple of 1024 would be rounded down on
  // the way through.
  std::size_t maxQueuedKib = hf::net::ServerLimits{}.maxQueuedBytes / 1024;
  double statusIntervalS = 60;
};

// The defaults are read from ServerLimits instead of being repeated here, so the help text and the
// server agree. Units differ from the server's (seconds for milliseconds, KiB for bytes), and
// RunRoomNetwork converts them back.
struct RoomNetworkOptions {
  std::string host = "0.0.0.0";
  std::uint16_t port = 5055;
  std::size_t maxPeers = hf::net::ServerLimits{}.maxPeers;
  std::size_t maxRooms = hf::net::ServerLimits{}.maxRooms;
  // An int for parsing; the server's own field is eight bits wide. The option's range of 1 to 255
  // is what lets RunRoomNetwork narrow it without loss.
  int maxPlayersPerRoom = hf::net::ServerLimits{}.maxPlayersPerRoom;
  // Divided by 1000.0, not 1000, so a default that is not a whole number of seconds keeps its
  // fraction.
  double maxPlayerTtlS = hf::net::ServerLimits{}.maxPlayerTtlMs / 1000.0;
  std::size_t receiveBufferKib = hf::net::kDefaultServerReceiveBuffer / 1024;
  // "on": every room gets a referee of the server's own, its master client.
  std::string referee = "on";
  // Set: only players with a room ticket signed with this file's key are admitted.
  std::string backendKeyFile;
  // Where the referees' results go with that key: a backend of its own; empty: the
  // embedded one.
  std::string backendUrl;
  // The command line writes straight into this struct, and it reaches the referee's settings
  // unconverted.
  hf::RefereeLimits refereeLimits;
  std::string matchLogs;  // a folder: one event log per refereed match; empty: none
  RoomNetworkGuardOptions guard;
};

// One node of a fleet that shares a room directory in Redis.
struct FleetOptions {
  std::string directory;    // redis://HOST:PORT[/DB]; empty: this server runs alone
  std::string nodeAddress;  // HOST:PORT clients reach this node on (HOST alone: the bound port)
  // Also used without a directory when the server runs under Agones. With 0, rooms still open are
  // closed in the first pass after SIGTERM.
  double drainTimeoutS = 600;
};

// Port 0 is a valid request for a free port, so it cannot also mean "off". Whether the option was
// given at all decides that, through `portOption`.
struct MetricsOptions {
  std::string host = "0.0.0.0";
  std::uint16_t port = 0;
  // Owned by the CLI::App in main, which must still exist when RunRoomNetwork asks for the count.
  CLI::Option* portOption = nullptr;  // off unless given
};

// Everything the program is told on its command line, one group per service.
struct ServerOptions {
  RoomNetworkOptions roomNetwork;
  FleetOptions fleet;
  MetricsOptions metrics;
  // Lower case once parsed, because --log-level rewrites the value; SpdlogLevel compares it
  // exactly.
  std::string logLevel = "info";  // info | warning | error
};

// A name other than "error" or "warning" gives info. The option admits three names, so after
// parsing that fallback stands for "info" itself.
spdlog::level::level_enum SpdlogLevel(const std::string& name) {
  if (name == "error") return spdlog::level::err;
  if (name == "warning") return spdlog::level::warn;
  return spdlog::level::info;
}

// The unit of each field is the one in its help text; nothing is converted until
// ApplyGuardOptions.
void AddGuardOptions(CLI::App& cli, RoomNetworkGuardOptions& g) {
  const std::string group = "Room network limits per peer";
  cli.add_option("--handshake-timeout", g.handshakeTimeoutS, "Seconds a new connection has to say Hello")
      ->capture_default_str()
      ->check(CLI::Range(0.1, 3600.0))
      ->group(group);
  // The bound is what ENet can hold, not the chosen --max-peers. A number above --max-peers has no
  // effect of its own, since the total is reached first.
  cli.add_option("--max-peers-per-address", g.maxPeersPerAddress, "Connections accepted from one IP address")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, kMaxEnetPeers))
      ->group(group);
  // The floor of 1 means that 0 cannot be used to say "no limit"; a very large rate does that job.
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
  // The floor is the packet size named in the help text: 1024 KiB, or 1,048,576 bytes once
  // converted. A smaller allowance could not hold one such packet.
  cli.add_option("--kib-burst", g.kibBurst, "KiB a peer may send at once above that rate (at least one packet, 1024)")
      ->capture_default_str()
      ->check(CLI::Range(1024.0, 1e9))
      ->group(group);
  // The top value, 2^30 KiB, becomes 2^40 bytes in ApplyGuardOptions, which still fits a 64-bit
  // size_t.
  cli.add_option("--max-queued-kib", g.maxQueuedKib, "KiB waiting for a peer that does not take them in before it is dropped")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1024}, std::size_t{1} << 30))
      ->group(group);
  cli.add_option("--status-interval", g.statusIntervalS, "Seconds between status log lines (counts of peers, rooms, drops); 0: none")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 86400.0))
      ->group(group);
}

// Must run before the RoomServer is built, because the limits go in through its constructor. For
// example, a handshake timeout of 2.5 s becomes 2,500,000 microseconds; the longest allowed, 3600
// s, becomes 3.6 billion, more than 32 signed bits hold.
void ApplyGuardOptions(const RoomNetworkGuardOptions& g, hf::net::ServerLimits& limits) {
  limits.handshakeTimeoutUs = static_cast<std::int64_t>(g.handshakeTimeoutS * 1e6);
  limits.maxPeersPerAddress = g.maxPeersPerAddress;
  limits.rpcsPerSecond = g.rpcsPerSecond;
  limits.rpcBurst = g.rpcBurst;
  limits.bytesPerSecond = g.kibPerSecond * 1024;
  limits.byteBurst = g.kibBurst * 1024;
  limits.maxQueuedBytes = g.maxQueuedKib * 1024;
}

// Only declares the options: the fields are written later, when main calls parse. CLI11 keeps
// references to them, so `o` must stay where it is until then. The defaults must already be set,
// since capture_default_str copies the current value into the help text.
void AddOptions(CLI::App& cli, ServerOptions& o) {
  auto& rn = o.roomNetwork;
  const std::string group = "Room network";
  cli.add_option("--host", rn.host, "Address to listen on")->capture_default_str()->group(group);
  // The range check keeps the value within 16 bits. With 0 the real port is known once ListenEnet
  // has bound it, and the "listening" status line reports that one.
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
  // 255 is the most the server's eight-bit field can hold.
  cli.add_option("--max-players", rn.maxPlayersPerRoom,
                 "Players per room (also the size of a room created without one)")
      ->capture_default_str()
      ->check(CLI::Range(1, 255))
      ->group(group);
  // At the top of the range 3600 s becomes 3,600,000 ms, well within the 32 bits it is cast to.
  cli.add_option("--max-player-ttl", rn.maxPlayerTtlS,
                 "Seconds a room may keep the slot of a player whose link dropped, for its session "
                 "to resume (a room asking for more gets this)")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 3600.0))
      ->group(group);
  // A request, not a promise: the kernel may grant less, so the startup log line shows both
  // figures. The upper bound of 2^20 KiB is 1 GiB.
  cli.add_option("--receive-buffer-kib", rn.receiveBufferKib,
                 "KiB of UDP receive buffer to ask the kernel for, to hold a burst between polls")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{64}, std::size_t{1} << 20))
      ->group(group);

  // The path is not checked while parsing. main reads the file afterwards and exits with 1 if it
  // cannot get a key from it.
  cli.add_option("--backend-key", rn.backendKeyFile,
                 "File holding the secret shared with the backend (its --room-key): only "
                 "players whose login brought a valid room ticket signed with it are "
                 "admitted; the embedded backend signs with it too. Default: anyone is "
                 "admitted")
      ->group(group);
  cli.add_option("--backend-url", rn.backendUrl,
                 "http://HOST:PORT of the backend the referees post each map's results to, signed "
                 "with --backend-key. Default: the embedded backend")
      ->check([](const std::string& url) {
        return url.rfind("http://", 0) == 0 ? std::string() : "expected http://HOST:PORT";
      })
      ->group(group);
  // The words must be lower case, as RunRoomNetwork compares the value with "on".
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
  // The folder is checked while parsing, so a mistyped path ends the program before a socket is
  // opened.
  cli.add_option("--match-logs", rn.matchLogs,
                 "Folder (existing) where each refereed match's event log is written, one file a match, "
                 "for hordefall-report")
      ->check(CLI::ExistingDirectory)
      ->group(group);

  AddGuardOptions(cli, rn.guard);

  const std::string fleet = "Fleet";
  // Not checked here: RunRoomNetwork parses the URL and insists on --node-address, because neither
  // option is complete without the other.
  cli.add_option("--directory", o.fleet.directory,
                 "redis://HOST:PORT[/DB] of the room directory this node shares with the rest of its "
                 "fleet; without it the server runs alone")
      ->group(fleet);
  cli.add_option("--node-address", o.fleet.nodeAddress,
                 "HOST:PORT that clients reach this node on, as the fleet tells them (HOST alone: the "
                 "bound UDP port); needed with --directory")
      ->group(fleet);
  cli.add_option("--drain-timeout", o.fleet.drainTimeoutS,
                 "With --directory or under Agones, SIGTERM drains: seconds the running rooms have to end before their "
                 "players are told the server is going and it stops")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 86400.0))
      ->group(fleet);

  const std::string metrics = "Metrics";
  // The option is kept so that RunRoomNetwork can tell "--metrics-port 0" from no option at all.
  // No default is captured, as the help would then show 0 as if it were in force.
  o.metrics.portOption =
      cli.add_option("--metrics-port", o.metrics.port,
                     "TCP port of /metrics (Prometheus text), /healthz and /readyz; 0 picks a free one; "
                     "off unless given")
          ->check(CLI::Range(0, 65535))
          ->group(metrics);
  cli.add_option("--metrics-host", o.metrics.host, "Address the metrics listen on")
      ->capture_default_str()
      ->group(metrics);

  // A transform, not a check: IsMember also replaces the text with the matching list entry, so
  // "WARNING" is stored as "warning", the spelling SpdlogLevel looks for.
  cli.add_option("--log-level", o.logLevel, "Least severe log lines shown")
      ->capture_default_str()
      ->transform(CLI::IsMember({"info", "warning", "error"}, CLI::ignore_case))
      ->group("Logging");
}

// Set by SIGINT or by the loop's afterPass hook, and watched by ServeUntilStopped. Relaxed order
// is enough, because no other data is handed over with the flag.
std::atomic<bool> g_stop{false};
// SIGTERM: stops a server that runs alone; drains a node of a fleet first.
std::atomic<bool> g_terminate{false};
// A handler can interrupt a thread anywhere, even inside an operation on the same atomic. If that
// atomic used a lock, the handler could wait for it forever.
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

// A signal handler may do very little: logging, allocating or touching the server here could
// interrupt the same work half done. So it sets a flag and the serving loop acts on it.
extern "C" void OnStopSignal(int) { g_stop.store(true, std::memory_order_relaxed); }
// Repeated SIGTERMs change nothing, as the flag is already set. A SIGINT during a drain sets
// g_stop directly and so ends the wait for the rooms.
extern "C" void OnTerminateSignal(int) { g_terminate.store(true, std::memory_order_relaxed); }

// Returns false if either handler cannot be installed. SIGINT and SIGTERM get different handlers,
// because one stops the server and the other may have to drain it first.
bool InstallStopHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a signal should cut the idle sleep short
  struct sigaction term = sa;
  term.sa_handler = OnTerminateSignal;
  return sigaction(SIGINT, &sa, nullptr) == 0 && sigaction(SIGTERM, &term, nullptr) == 0;
}

// The flush matters when stdout is a pipe: it is then fully buffered, and a script waiting for
// "listening" would see nothing until the buffer filled or the program ended.
void StatusLine(const std::string& line) {
  std::fputs(("hordefall-server: " + line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The node's address as the fleet hands it to clients: HOST:PORT as given, or HOST with
// the port bound. Empty with `error` set when it is malformed.
std::string NodeAddress(const std::string& given, std::uint16_t boundPort, std::string& error) {
  // The last colon separates host and port. In "node-a:5055" it is at 6; ":5055" has it at 0,
  // which means no host and counts as missing; "node-a" has none.
  const auto colon = given.rfind(':');
  if (given.empty() || colon == 0) {
    error = "--directory needs --node-address HOST:PORT (how clients reach this node)";
    return "";
  }
  // With --port 0 this is how clients learn the real port: "node-a" on bound port 40123 becomes
  // "node-a:40123".
  if (colon == std::string::npos) return given + ":" + std::to_string(boundPort);
  const int port = std::atoi(given.c_str() + colon + 1);
  // atoi stops at the first character that is not a digit, so "5055x" would pass as 5055; the
  // search for other characters refuses it. "node-a:" gives 0 and fails the range test.
  if (port <= 0 || port > 65535 || given.find_first_not_of("0123456789", colon + 1) != std::string::npos) {
    error = "--node-address " + given + ": expected HOST:PORT";
    return "";
  }
  return given;
}

// How a node of a fleet stops on SIGTERM: no new rooms, the running ones end or the
// timeout runs out, then everyone left is told why and the server stops.
class Drain {
 public:
  // Keeps a reference, so AfterPass must not be called once the server has been destroyed.
  Drain(hf::net::RoomServer& server, double timeoutS) : server_(server), timeout_(timeoutS) {}
  // After each pass; sets `stop` once the server may stop.
  void AfterPass(std::atomic<bool>& stop) {
    using Clock = std::chrono::steady_clock;
    // The server's own draining state marks the first call. The clock is therefore started once,
    // and later passes measure from that moment.
    if (!server_.draining()) {
      server_.StartDrain();
      started_ = Clock::now();
      spdlog::info("room network: draining on SIGTERM: {} rooms have up to {} s to end", server_.roomCount(),
                   timeout_);
    }
    // Tested before the rooms and the timeout, so that DisconnectAll is not called again while its
    // messages are still going out.
    if (closingPasses_ > 0) {
      // The goodbyes go out in the passes after DisconnectAll.
      if (--closingPasses_ == 0) stop.store(true, std::memory_order_relaxed);
      return;
    }
    // The steady clock is not moved by changes to the system time, so neither is the deadline.
    const bool timedOut = std::chrono::duration<double>(Clock::now() - started_).count() >= timeout_;
    // With a timeout of 600 s and a last room that closes after 40 s, the wait ends at 40 s; a
    // room that stays open holds it until 600 s.
    if (server_.roomCount() > 0 && !timedOut) return;
    if (server_.roomCount() > 0) {
      spdlog::warn("room network: drain timeout: {} rooms still open are closed", server_.roomCount());
    }
    // The rooms are counted again for the wording: players cut off in a match are told why, the
    // others just that the server is going.
    server_.DisconnectAll(server_.roomCount() > 0
                              ? "this server is shutting down: the match could not end in time"
                              : "this server is shutting down");
    // Counted down once a pass: the next three calls take it to 2, 1 and 0, and the third sets
    // `stop`. Stopping at once would end the loop before the goodbyes were sent.
    closingPasses_ = 3;
  }

 private:
  hf::net::RoomServer& server_;
  double timeout_;
  // Has no meaning until the first AfterPass has started the drain.
  std::chrono::steady_clock::time_point started_{};
  // 0 while the rooms are waited for; above 0, the passes left before the stop.
  int closingPasses_ = 0;
};

// How this node is named in the ids of the matches it reports: its fleet address, else
// its host name and port.
std::string NodeLabel(const FleetOptions& fleet, std::uint16_t boundPort) {
  // Taken as given: "node-a" without a port stays "node-a" here, whereas NodeAddress would add the
  // bound port.
  if (!fleet.nodeAddress.empty()) return fleet.nodeAddress;
  char host[256] = {};
  // gethostname need not end a name it had to cut. The buffer starts zeroed and its last byte is
  // not offered, so the string is ended in any case. Without a name the label is, for example,
  // "server:5055".
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') std::snprintf(host, sizeof host, "server");
  return std::string(host) + ":" + std::to_string(boundPort);
}

// Results are posted where the key is shared: `resultsUrl` is the backend to post to
// (empty: none is known, nothing is posted).
int RunRoomNetwork(const RoomNetworkOptions& o, const FleetOptions& fleet, const MetricsOptions& metricsOptions,
                   const std::string& backendKey, const std::string& resultsUrl) {
  // The fleet options are checked before any socket is opened. Exit code 2 means an option was
  // wrong, 1 that something could not be started. The parsed URL is used further down, when the
  // directory is built.
  hf::net::RedisUrl redisUrl;
  if (!fleet.directory.empty()) {
    std::string error;
    if (!hf::net::ParseRedisUrl(fleet.directory, redisUrl, error)) {
      spdlog::error("--directory: {}", error);
      return 2;
    }
    if (fleet.nodeAddress.empty()) {
      spdlog::error("--directory needs --node-address HOST:PORT (how clients reach this node)");
      return 2;
    }
  }
  hf::net::ServerLimits limits;
  limits.maxPeers = o.maxPeers;
  limits.maxRooms = o.maxRooms;
  limits.maxPlayersPerRoom = static_cast<std::uint8_t>(o.maxPlayersPerRoom);
  // Fractions of a second survive down to the millisecond: 2.5 becomes 2500.
  limits.maxPlayerTtlMs = static_cast<std::uint32_t>(o.maxPlayerTtlS * 1000.0);
  ApplyGuardOptions(o.guard, limits);
  // The server checks values with the game's own rules, so it needs the game's types.
  hf::SpawnPointData::Register();

  std::string error;
  std::uint16_t boundPort = 0;
  // Opened before the server, which works on a reference to it and so has to be destroyed first.
  // `boundPort` is filled here and needed below for the node's address, the match ids and the
  // status line.
  std::unique_ptr<hf::net::Transport> transport =
      hf::net::ListenEnet(o.host, o.port, hf::net::EnetPeersFor(o.maxPeers), error, &boundPort,
                          o.receiveBufferKib * 1024);
  if (!transport) {
    spdlog::error("cannot start the room network: {}", error);
    return 1;
  }
  hf::net::SteadyTimeSource clock;
  // On the heap so that it can be destroyed at a chosen point at the end, ahead of the objects its
  // referees and network code still use.
  auto server = std::make_unique<hf::net::RoomServer>(*transport, clock, limits);
  server->SetLogSink([](ServerLogLevel level, const std::string& line) {
    switch (level) {
      case ServerLogLevel::Info: spdlog::info("room network: {}", line); break;
      case ServerLogLevel::Warning: spdlog::warn("room network: {}", line); break;
      case ServerLogLevel::Error: spdlog::error("room network: {}", line); break;
    }
  });
  // Without a key no check is set and players are admitted without a ticket.
  if (!backendKey.empty()) server->SetHelloCheck(hf::services::RoomTicketGate(backendKey));
  const bool referees = o.referee == "on";
  std::unique_ptr<hf::sim::MatchLogs> matchLogs;
  std::unique_ptr<hf::RefereeResults> results;
  if (referees) {
    hf::RefereeSettings referee;
    // Drawn at each start instead of being fixed; random_device yields an unsigned int, which is
    // widened here.
    referee.seed = static_cast<std::uint64_t>(std::random_device{}());
    referee.limits = o.refereeLimits;
    if (!o.matchLogs.empty()) {
      // Declared outside this block because the referees go on using it for as long as the server
      // lives.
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
      // The logs, and the results below, add themselves to the settings, so both must be installed
      // before InstallReferees takes the settings away by move.
      matchLogs->Install(referee);
    }
    // Posting needs an address as well as the key to sign with. The address is empty when
    // --backend-url was not given and no embedded backend is running.
    if (!backendKey.empty() && !resultsUrl.empty()) {
      results = std::make_unique<hf::RefereeResults>(
          hf::services::ResultPosterSettings{.baseUrl = resultsUrl, .key = backendKey}, NodeLabel(fleet, boundPort),
          [] { return static_cast<std::int64_t>(std::time(nullptr)); },
          [](bool error, const std::string& line) {
            if (error) {
              spdlog::error("referee: {}", line);
            } else {
              spdlog::info("referee: {}", line);
            }
          });
      results->Install(referee);
      spdlog::info("room network: the referees post each map's results to {}", resultsUrl);
    } else if (!backendKey.empty()) {
      spdlog::warn("room network: no backend to post results to (the embedded one is off; see --backend-url)");
    }
    hf::InstallReferees(*server, std::move(referee));
  } else if (!o.matchLogs.empty()) {
    spdlog::warn("room network: --match-logs needs the referees (--referee on); no match logs are written");
  }
  // The player limit is an eight-bit number, which fmt prints as digits and not as a character.
  spdlog::info("room network: up to {} peers, {} rooms, {} players a room, referees {}, room "
               "tickets {}; receive buffer {} KiB asked, {} KiB granted",
               limits.maxPeers, limits.maxRooms, limits.maxPlayersPerRoom, o.referee,
               backendKey.empty() ? "not needed" : "required",
               o.receiveBufferKib, transport->stats().receiveBufferBytes / 1024);
  std::unique_ptr<hf::net::RedisDirectory> directory;
  // Built this late because a --node-address without a port is completed with the port that was
  // bound.
  if (!fleet.directory.empty()) {
    std::string error;
    const std::string self = NodeAddress(fleet.nodeAddress, boundPort, error);
    if (self.empty()) {
      spdlog::error("{}", error);
      return 2;
    }
    directory = std::make_unique<hf::net::RedisDirectory>(
        redisUrl, self, [](hf::net::RedisDirectory::LogLevel level, const std::string& line) {
          if (level == hf::net::RedisDirectory::LogLevel::Info) {
            spdlog::info("directory: {}", line);
          } else {
            spdlog::warn("directory: {}", line);
          }
        });
    // The server gets a plain pointer while the unique_ptr keeps ownership, so the directory has
    // to stay until the server is gone. That is why the shutdown below withdraws it but does not
    // reset it.
    server->SetDirectory(directory.get(), self);
  }
  std::unique_ptr<hf::server::MetricsEndpoint> metricsEndpoint;
  // Started before the first status line: if the metrics port cannot be bound, the program ends
  // without having said "listening".
  if (metricsOptions.portOption && metricsOptions.portOption->count() > 0) {
    std::string error;
    metricsEndpoint = std::make_unique<hf::server::MetricsEndpoint>();
    if (!metricsEndpoint->Start(metricsOptions.host, metricsOptions.port, error)) {
      spdlog::error("cannot start the metrics: {}", error);
      return 1;
    }
  }
  // Shows the bound port, not the requested one, so a script that passed --port 0 can read the
  // real number from this line.
  StatusLine("room network listening on " + o.host + ":" + std::to_string(boundPort));
  if (metricsEndpoint) {
    StatusLine("metrics listening on " + metricsOptions.host + ":" + std::to_string(metricsEndpoint->port()));
  }
  std::string agonesError;
  // There are three outcomes: an error text ends the program; null without an error means no fleet
  // manager runs this server; otherwise the object is started, after the sockets have been bound.
  auto agones = hf::server::AgonesLifecycle::FromEnvironment(
      [](const std::string& line) { spdlog::info("fleet manager: {}", line); }, agonesError);
  if (!agonesError.empty()) {
    spdlog::error("{}", agonesError);
    return 2;
  }
  if (agones) agones->Start();

  hf::server::ServerMetrics metrics;
  metrics.referees = referees;
  metrics.fleet = directory != nullptr;
  // Already due, so the first pass publishes and /metrics need not wait for the first interval.
  auto nextPublish = std::chrono::steady_clock::now();
  std::uint64_t receivedBefore = 0;
  Drain drain(*server, fleet.drainTimeoutS);
  hf::net::ServeLoopOptions loop;
  loop.statusIntervalS = o.guard.statusIntervalS;
  loop.status = [&server] { spdlog::info("room network: status: {}", server->StatusLine()); };
  // Runs after each pass of the loop. It captures this function's locals by reference, which holds
  // because ServeUntilStopped returns before they go.
  loop.afterPass = [&](double passSeconds) {
    // SIGTERM is acted on here, between passes and outside the signal handler, because draining
    // changes the server. While it drains, this is called again after every pass, which drives the
    // countdown in Drain.
    if (g_terminate.load(std::memory_order_relaxed)) {
      // A node of a fleet, or one the fleet manager runs, drains; one alone just stops.
      if (directory || agones) {
        drain.AfterPass(g_stop);
      } else {
        g_stop.store(true, std::memory_order_relaxed);
      }
    }
    if (!metricsEndpoint && !agones) return;
    const hf::net::ServerStats& stats = server->stats();
    // Idle passes are left out, as they would pull the latency figures towards zero. If the count
    // goes from 100 to 107, the pass gives one observation, not seven; if it stays at 100, none.
    if (stats.messagesReceived != receivedBefore) metrics.relayLatency.Observe(passSeconds);
    receivedBefore = stats.messagesReceived;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextPublish) return;
    // At most four publications a second, however short the passes are. The next is counted from
    // now, so a long pass is not followed by a burst to catch up.
    nextPublish = now + std::chrono::milliseconds(250);
    // Hosted peers are taken off: 12 peers of which 2 are hosted are reported as 10. The metrics
    // below count all 12.
    if (agones) agones->SetCounts(server->roomCount(), server->peerCount() - server->hostedCount());
    if (!metricsEndpoint) return;
    metrics.peers = server->peerCount();
    metrics.rooms = server->roomCount();
    metrics.sendQueueBytes = server->QueuedBytes();
    metrics.stats = stats;
    metrics.draining = server->draining();
    if (directory) metrics.heartbeatAgeSeconds = directory->HeartbeatAgeSeconds();
    metricsEndpoint->Publish(metrics);
  };
  hf::net::ServeUntilStopped(*server, *transport, g_stop, loop);
  // Out of every list at once, rather than when its keys expire.
  if (directory) directory->Withdraw();
  if (agones) agones->Shutdown();

  // Read now because the server is destroyed a few lines further down; the stats are copied for
  // the same reason.
  const std::size_t peers = server->peerCount(), rooms = server->roomCount();
  const hf::net::ServerStats stats = server->stats();
  // The server first (its referees close their match logs), then the transport, whose
  // destruction says goodbye to every peer.
  server.reset();
  matchLogs.reset();
  // Flushed after the server has gone, so results its referees hand over while closing are
  // included. main keeps the embedded backend running until this function returns, so it can still
  // take them in.
  if (results) results->Flush();
  results.reset();
  transport.reset();
  spdlog::info("room network: closed with {} peers in {} rooms; {} messages in, {} out, {} refused, "
               "{} malformed, {} peers dropped",
               peers, rooms, stats.messagesReceived, stats.messagesSent, stats.messagesRefused,
               stats.messagesMalformed, stats.peersDropped);
  // Printed after the transport is closed; the embedded backend, if there is one, is stopped by
  // main afterwards.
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
  // Lets StartBackend tell a port that was asked for from the default. Owned by the CLI::App in
  // main.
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
  // The callback runs during parsing and writes through a reference, so `o` must still exist then.
  cli.add_flag("--no-backend", [&o](std::int64_t) { o.enabled = false; }, "Serve the room network only")
      ->group(group);
}

// The backend, or null when it is off. A backend asked for by port that cannot start
// is fatal (`fatal` set); on its default port the room network goes on without it.
std::unique_ptr<hf::services::BackendHost> StartBackend(const BackendServiceOptions& o,
                                                        const std::string& roomKey, bool& fatal) {
  fatal = false;
  // Switched off is not a failure: the result is null with `fatal` false, and main carries on.
  if (!o.enabled) return nullptr;
  std::string error;
  // Starts from the backend's own limits and replaces just the one that has an option.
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
      error, limits, hf::engine::Durability::Durable, hf::services::BackendServerOptions{.roomKey = roomKey});
  if (!backend) {
    // What counts is whether the option was given, not its value. With "--backend-port 8080" a
    // taken port ends the program; with the same 8080 by default, the room network starts alone.
    fatal = o.portOption && o.portOption->count() > 0;
    spdlog::error("cannot start the backend: {}{}", error,
                  fatal ? "" : "; the room network runs without it (see --backend-port, --no-backend)");
  }
  return backend;
}

}  // namespace

// The order matters: options first, then the logger they configure, the signal handlers, the key,
// the backend that signs with it, and last the room network, which blocks until the server stops.
// Exit codes are 0 for a normal end, 1 for a failed start and 2 for wrong options.
int main(int argc, char** argv) {
  ServerOptions options;
  CLI::App cli{"Hordefall dedicated server", "hordefall-server"};
  AddOptions(cli, options);
  BackendServiceOptions backendOptions;
  AddBackendOptions(cli, backendOptions);
  try {
    // CLI11 throws for --help as well; cli.exit prints the text and returns 0 for it, and a
    // nonzero code for real errors.
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Usage errors exit with 2 like other command-line tools; --help still exits 0.
    return cli.exit(e) == 0 ? 0 : 2;
  }

  auto logger = spdlog::stderr_color_mt("hordefall-server");
  logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
  logger->set_level(SpdlogLevel(options.logLevel));
  // The plain spdlog::info, warn and error calls in this file go through the default logger, so
  // this sends them to stderr and keeps stdout for status lines.
  spdlog::set_default_logger(logger);

  // Installed before anything is started, so a signal that arrives during startup leaves its flag
  // set for the loop to find.
  if (!InstallStopHandlers()) {
    spdlog::error("cannot install the signal handlers");
    return 1;
  }
  // One operator runs both: the embedded backend signs the tickets this server checks.
  std::string backendKey;
  if (!options.roomNetwork.backendKeyFile.empty()) {
    std::string error;
    std::optional<std::string> key = hf::services::ReadSharedKey(options.roomNetwork.backendKeyFile, error);
    // Must end the program: going on would leave `backendKey` empty, and an empty key means that
    // anyone is admitted.
    if (!key) {
      spdlog::error("--backend-key: {}", error);
      return 1;
    }
    backendKey = std::move(*key);
  }
  bool backendFatal = false;
  auto backend = StartBackend(backendOptions, backendKey, backendFatal);
  if (backendFatal) return 1;
  // An address given by the operator wins over the embedded backend. With neither, the string is
  // empty and no results are posted.
  const std::string resultsUrl =
      !options.roomNetwork.backendUrl.empty() ? options.roomNetwork.backendUrl : backend ? backend->url() : "";
  int rc = RunRoomNetwork(options.roomNetwork, options.fleet, options.metrics, backendKey, resultsUrl);
  // Stopped after the room network, whose last results may still be on their way to it.
  backend.reset();
  return rc;
}
