// A fleet of real hordefall-server processes sharing one Redis of the test's own, all on
// 127.0.0.1 with ports of their own, played against by client Apps over UDP: the whole
// fleet in every lobby, joins and creates that land on another node, tickets, and nodes
// and the store coming and going.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "NetFixture.h"
#include "RawPeer.h"
#include "net/transport/EnetTransport.h"
#include "support/ChildProcess.h"
#include "support/RedisServer.h"

namespace hf::net::testing {
namespace {

using engine::Value;
using Clock = testing_support::ChildProcess::Clock;

// Real processes on a possibly loaded machine: deadlines are generous and say nothing
// about speed (bench/FleetBench.cpp measures that).
constexpr double kDeadlineS = 15;
constexpr auto kProcessDeadline = std::chrono::seconds(15);
constexpr const char* kListening = "hordefall-server: room network listening on ";
constexpr const char* kMetrics = "hordefall-server: metrics listening on ";

std::uint16_t PortOf(const std::string& line) {
  auto colon = line.rfind(':');
  return colon == std::string::npos ? 0 : static_cast<std::uint16_t>(std::atoi(line.c_str() + colon + 1));
}

struct HttpReply {
  int status = -1;
  std::string body;
};

// One GET on 127.0.0.1 with the connection closed after it: all a scrape needs.
HttpReply HttpGet(std::uint16_t port, const std::string& path) {
  HttpReply reply;
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      write(s, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    std::string raw;
    char chunk[4096];
    pollfd p{s, POLLIN, 0};
    while (poll(&p, 1, 5000) == 1) {
      ssize_t n = read(s, chunk, sizeof chunk);
      if (n <= 0) break;
      raw.append(chunk, static_cast<std::size_t>(n));
    }
    if (raw.rfind("HTTP/1.1 ", 0) == 0) reply.status = std::atoi(raw.c_str() + 9);
    auto bodyAt = raw.find("\r\n\r\n");
    if (bodyAt != std::string::npos) reply.body = raw.substr(bodyAt + 4);
  }
  close(s);
  return reply;
}

// One node: the server program with the fleet's directory.
class Node {
 public:
  Node(const std::string& redisUrl, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--host",       "127.0.0.1", "--port",      "0",
                                  "--no-backend", "--referee", "off",         "--directory",
                                  redisUrl,       "--node-address", "127.0.0.1"};
    args.insert(args.end(), extra.begin(), extra.end());
    process = std::make_unique<testing_support::ChildProcess>(HF_SERVER_BINARY, args, /*quiet=*/true);
    for (int i = 0; i < 2; ++i) {
      auto line = process->ReadLine(Clock::now() + kProcessDeadline);
      if (!line) break;
      if (line->rfind(kListening, 0) == 0) port = PortOf(*line);
      if (line->rfind(kMetrics, 0) == 0) metricsPort = PortOf(*line);
      if (std::find(extra.begin(), extra.end(), "--metrics-port") == extra.end()) break;
    }
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port); }
  // One series of /metrics, or -1 when it is not there.
  double Metric(const std::string& series) const {
    HttpReply res = HttpGet(metricsPort, "/metrics");
    if (res.status != 200) return -1;
    const std::string body = "\n" + res.body;
    auto at = body.find("\n" + series + " ");
    return at == std::string::npos ? -1 : std::atof(body.c_str() + at + series.size() + 2);
  }
  int Status(const std::string& path) const {
    return HttpGet(metricsPort, path).status;
  }

  std::unique_ptr<testing_support::ChildProcess> process;
  std::uint16_t port = 0, metricsPort = 0;
};

class FleetRecorder : public Recorder {
 public:
  void OnOperationRefused(Op, ErrorCode, const std::string& message) override {
    events.push_back("refused:" + message);
  }
  void OnConnectedToServer() override { events.push_back("connected"); }
  int Count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

// Client Apps per node, each harness on its own node, stepped together.
class Fleet {
 public:
  Fleet(const std::vector<const Node*>& nodes, int clientsPerNode) {
    for (std::size_t n = 0; n < nodes.size(); ++n) {
      recorders_.emplace_back();
      for (int i = 0; i < clientsPerNode; ++i) recorders_.back().push_back(std::make_unique<FleetRecorder>());
      SimOptions o = NetOptions(clientsPerNode);
      o.transport = SimTransport::Enet;
      o.externalHost = "127.0.0.1";
      o.externalPort = nodes[n]->port;
      o.label = [n](int i) { return "N" + std::to_string(n) + "P" + std::to_string(i); };
      sims_.push_back(std::make_unique<SimHarness>(o));
      for (int i = 0; i < clientsPerNode; ++i) {
        SimHarness& sim = *sims_.back();
        sim.client(i).SetNickName(sim.app(i).label());
        sim.client(i).automaticallySyncScene = true;
        sim.client(i).AddCallbacks(recorders_[n][static_cast<std::size_t>(i)].get());
      }
    }
  }

  RoomClient& client(int node, int i) { return sims_.at(static_cast<std::size_t>(node))->client(i); }
  engine::App& app(int node, int i) { return sims_.at(static_cast<std::size_t>(node))->app(i); }
  FleetRecorder& rec(int node, int i) {
    return *recorders_.at(static_cast<std::size_t>(node)).at(static_cast<std::size_t>(i));
  }
  // Stops stepping node `n`'s clients (their node is gone).
  void Forget(int n) { forgotten_.insert(n); }

  void Step() {
    for (std::size_t n = 0; n < sims_.size(); ++n) {
      if (!forgotten_.count(static_cast<int>(n))) sims_[n]->Step();
    }
  }
  bool RunUntil(const std::function<bool()>& done, double seconds = kDeadlineS) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!done()) {
      if (Clock::now() >= end) return false;
      Step();
    }
    return true;
  }
  void RunFor(double seconds) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) Step();
  }
  bool ConnectAll() {
    for (auto& sim : sims_) {
      for (int i = 0; i < sim->size(); ++i) sim->client(i).ConnectUsingSettings(kVersion);
    }
    return RunUntil([&] {
      for (auto& sim : sims_) {
        for (int i = 0; i < sim->size(); ++i) {
          if (!sim->client(i).InLobby()) return false;
        }
      }
      return true;
    });
  }

 private:
  std::vector<std::vector<std::unique_ptr<FleetRecorder>>> recorders_;  // outlive the harnesses
  std::vector<std::unique_ptr<SimHarness>> sims_;
  std::set<int> forgotten_;  // nodes whose clients are no longer stepped
};

bool Lists(RoomClient& c, const std::string& room) {
  for (const RoomInfo& r : c.RoomList()) {
    if (r.name == room) return true;
  }
  return false;
}

bool ListsAll(RoomClient& c, const std::vector<std::string>& rooms) {
  return std::all_of(rooms.begin(), rooms.end(), [&](const std::string& r) { return Lists(c, r); });
}

bool HasPlayer(RoomClient& c, const std::string& nickname) {
  for (Player* p : c.PlayerList()) {
    if (p->nickName == nickname) return true;
  }
  return false;
}

RoomOptions Listed(const std::string& map) {
  RoomOptions o;
  o.maxPlayers = 8;
  o.customRoomProperties = {{"Map", Value(map)}};
  o.customRoomPropertiesForLobby = {"Map"};
  return o;
}

#define HF_NEED_REDIS(redis) \
  if (!(redis).running()) GTEST_SKIP() << (redis).error()

TEST(FleetTest, EveryLobbyListsTheWholeFleetAndAJoinThroughAnyNodeLandsInItsRoom) {
  testing_support::RedisServer redis;
  HF_NEED_REDIS(redis);
  Node nodes[3] = {Node(redis.Url()), Node(redis.Url()), Node(redis.Url())};
  for (const Node& n : nodes) ASSERT_NE(n.port, 0);
  Fleet fleet({&nodes[0], &nodes[1], &nodes[2]}, 4);
  ASSERT_TRUE(fleet.ConnectAll());

  // Two rooms made from every node.
  std::vector<std::string> rooms;
  for (int n = 0; n < 3; ++n) {
    for (int k = 0; k < 2; ++k) {
      rooms.push_back("room-" + std::to_string(n) + "-" + std::to_string(k));
      ASSERT_TRUE(fleet.client(n, k).CreateRoom(rooms.back(), Listed("Map" + rooms.back())));
    }
  }
  ASSERT_TRUE(fleet.RunUntil([&] {
    for (int n = 0; n < 3; ++n) {
      if (!fleet.client(n, 0).InRoom() || !fleet.client(n, 1).InRoom()) return false;
    }
    return true;
  }));
  for (int n = 0; n < 3; ++n) {
    for (int k = 0; k < 2; ++k) fleet.client(n, k).LoadLevel("Arena");
  }

  // Every lobby, on every node, lists all six with their lobby fields.
  ASSERT_TRUE(fleet.RunUntil([&] {
    for (int n = 0; n < 3; ++n) {
      if (!ListsAll(fleet.client(n, 2), rooms) || !ListsAll(fleet.client(n, 3), rooms)) return false;
    }
    return true;
  }));
  for (const RoomInfo& r : fleet.client(1, 2).RoomList()) {
    EXPECT_EQ(r.props.at("Map"), Value("Map" + r.name)) << r.name;
    EXPECT_EQ(r.players, 1) << r.name;
    EXPECT_EQ(r.maxPlayers, 8) << r.name;
  }

  // Each lobby member joins a room made from another node.
  struct Join {
    int node, client;
    std::string room, creator;
  };
  std::vector<Join> joins;
  for (int n = 0; n < 3; ++n) {
    joins.push_back({n, 2, rooms[static_cast<std::size_t>(2 * ((n + 1) % 3))], "N" + std::to_string((n + 1) % 3) + "P0"});
    joins.push_back({n, 3, rooms[static_cast<std::size_t>(2 * ((n + 2) % 3) + 1)], "N" + std::to_string((n + 2) % 3) + "P1"});
  }
  for (const Join& j : joins) ASSERT_TRUE(fleet.client(j.node, j.client).JoinRoom(j.room));
  ASSERT_TRUE(fleet.RunUntil([&] {
    for (const Join& j : joins) {
      RoomClient& c = fleet.client(j.node, j.client);
      if (!c.InRoom() || !ControllerView(fleet.app(j.node, j.client))) return false;
    }
    return true;
  }));
  for (const Join& j : joins) {
    RoomClient& c = fleet.client(j.node, j.client);
    SCOPED_TRACE(c.NickName() + " -> " + j.room);
    EXPECT_EQ(c.CurrentRoom()->name, j.room);
    EXPECT_TRUE(HasPlayer(c, j.creator));
    EXPECT_EQ(c.PlayerList().size(), 2u);
    // The game saw one connection and one join: the move between nodes is the client's own.
    const FleetRecorder& r = fleet.rec(j.node, j.client);
    EXPECT_EQ(r.Count("connected"), 1);
    EXPECT_EQ(r.Count("joined"), 1);
    EXPECT_EQ(r.Count("disconnected"), 0);
    ControllerView(fleet.app(j.node, j.client))->RPC("Ping", RpcTarget::All, {Value("hi-" + c.NickName())});
  }
  // The creators are in the same rooms as the joiners: their calls arrive.
  ASSERT_TRUE(fleet.RunUntil([&] {
    for (const Join& j : joins) {
      const int creatorNode = j.creator[1] - '0', creatorClient = j.creator[3] - '0';
      NetProbe* probe = ControllerProbe(fleet.app(creatorNode, creatorClient));
      const std::string nick = fleet.client(j.node, j.client).NickName();
      if (!probe || !Has(probe->events, "rpc:hi-" + nick + "<" + nick)) return false;
    }
    return true;
  }));
}

TEST(FleetTest, ANewRoomGoesToTheNodeWithTheMostHeadroomAndTheMetricsSaySo) {
  testing_support::RedisServer redis;
  HF_NEED_REDIS(redis);
  // A holds two rooms at most: with one, it has half the headroom of an empty B.
  Node a(redis.Url(), {"--max-rooms", "2", "--metrics-port", "0", "--metrics-host", "127.0.0.1"});
  Node b(redis.Url(), {"--metrics-port", "0", "--metrics-host", "127.0.0.1"});
  ASSERT_NE(a.metricsPort, 0);
  ASSERT_NE(b.metricsPort, 0);
  Fleet fleet({&a, &b}, 2);
  ASSERT_TRUE(fleet.ConnectAll());
  EXPECT_EQ(a.Status("/healthz"), 200);
  EXPECT_EQ(a.Status("/readyz"), 200);

  ASSERT_TRUE(fleet.client(0, 0).CreateRoom("first", Listed("Arena")));
  ASSERT_TRUE(fleet.RunUntil([&] { return fleet.client(0, 0).InRoom() && Lists(fleet.client(1, 0), "first"); }));
  ASSERT_TRUE(fleet.client(0, 1).CreateRoom("second", Listed("Arena")));
  ASSERT_TRUE(fleet.RunUntil([&] { return fleet.client(0, 1).InRoom(); }));
  ASSERT_TRUE(fleet.RunUntil([&] {
    return a.Metric("hordefall_rooms") == 1 && b.Metric("hordefall_rooms") == 1;
  }));
  EXPECT_EQ(a.Metric("hordefall_redirects_total"), 1);
  EXPECT_EQ(b.Metric("hordefall_tickets_redeemed_total"), 1);
  EXPECT_GE(b.Metric("hordefall_peers"), 1);
  EXPECT_GE(a.Metric("hordefall_messages_received_total"), 1);
  EXPECT_GE(a.Metric("hordefall_directory_heartbeat_age_seconds"), 0);
  EXPECT_LT(a.Metric("hordefall_directory_heartbeat_age_seconds"), 3);
  EXPECT_GE(a.Metric("hordefall_relay_latency_seconds_count"), 1);
  EXPECT_EQ(fleet.client(0, 1).CurrentRoom()->name, "second");

  // A name is the fleet's: another node refuses one taken anywhere.
  fleet.client(1, 1).CreateRoom("first", Listed("Arena"));
  ASSERT_TRUE(fleet.RunUntil([&] { return fleet.rec(1, 1).failure != ErrorCode::None; }));
  EXPECT_EQ(fleet.rec(1, 1).failure, ErrorCode::NameTaken);
}

// A raw client of one node, over UDP.
struct Peer : RawPeer {
  explicit Peer(const Node& node, std::string& error) : RawPeer(ConnectEnet("127.0.0.1", node.port, error)) {}
  bool Await(const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::seconds(static_cast<int>(kDeadlineS));
    while (!done()) {
      if (Clock::now() >= end) return false;
      Poll();
      Flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  bool Hello() {
    if (!Await([&] { return connected; })) return false;
    Send(Op::Hello, HelloMsg{kProtocolVersion, kVersion, "raw"});
    return Await([&] { return Count(Op::Welcome) == 1; });
  }
};

TEST(FleetTest, ATicketIsGoodForOneJoinOnItsOwnNodeAndNothingElse) {
  testing_support::RedisServer redis;
  HF_NEED_REDIS(redis);
  Node nodes[2] = {Node(redis.Url()), Node(redis.Url())};
  Fleet fleet({&nodes[0]}, 1);
  ASSERT_TRUE(fleet.ConnectAll());
  ASSERT_TRUE(fleet.client(0, 0).CreateRoom("T", Listed("Arena")));
  ASSERT_TRUE(fleet.RunUntil([&] { return fleet.client(0, 0).InRoom(); }));

  // Asked on the other node, the join is answered with a redirect to the room's node.
  std::string error;
  Peer asker(nodes[1], error);
  ASSERT_TRUE(asker.Hello()) << error;
  RedirectMsg redirect;
  bool asked = false;
  ASSERT_TRUE(fleet.RunUntil([&] {
    asker.Poll();
    if (asker.Count(Op::Redirect) == 0) {
      if (asker.Count(Op::JoinFailed) > 0) {  // the room had not reached that node's view yet
        asker.received.clear();
        asked = false;
      }
      if (!asked) asker.Send(Op::JoinRoom, JoinRoomMsg{"T", {}});
      asked = true;
      asker.Flush();
      return false;
    }
    redirect = asker.All<RedirectMsg>(Op::Redirect)[0];
    return true;
  }));
  EXPECT_EQ(redirect.address, nodes[0].address());
  EXPECT_EQ(redirect.room, "T");
  EXPECT_FALSE(redirect.wasCreate);

  struct Case {
    const char* what;
    std::string ticket;
    bool joins;
    std::string reason;
  };
  const Case cases[] = {
      {"forged, not even a ticket's shape", "let-me-in", false, "ticket refused: malformed ticket"},
      {"forged, well formed", "0123456789abcdef0123456789abcdef", false,
       "ticket refused: unknown, used or expired ticket"},
      {"genuine", redirect.ticket, true, ""},
      {"reused", redirect.ticket, false, "ticket refused: unknown, used or expired ticket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Peer peer(nodes[0], error);
    ASSERT_TRUE(peer.Hello()) << error;
    peer.Send(Op::RedeemTicket, RedeemTicketMsg{c.ticket});
    ASSERT_TRUE(fleet.RunUntil([&] {
      peer.Poll();
      peer.Flush();
      return peer.Count(Op::RoomJoined) + peer.Count(Op::JoinFailed) > 0;
    }));
    if (c.joins) {
      ASSERT_EQ(peer.Count(Op::RoomJoined), 1u);
      EXPECT_EQ(peer.All<RoomJoinedMsg>(Op::RoomJoined)[0].name, "T");
      continue;
    }
    auto failed = peer.All<JoinFailedMsg>(Op::JoinFailed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].code, ErrorCode::TicketRefused);
    EXPECT_EQ(failed[0].message, c.reason);
  }
}

// Numbered calls from one member of a room to the others, checked for gaps.
struct CallStream {
  int sent = 0;
  void Send(engine::App& app) { ControllerView(app)->RPC("Ping", RpcTarget::Others, {Value("n" + std::to_string(++sent))}); }
  // Every call sent so far, in order, and nothing else of the sender's.
  bool AllArrived(engine::App& receiver, const std::string& sender) const {
    NetProbe* probe = ControllerProbe(receiver);
    if (!probe) return false;
    int next = 1;
    for (const std::string& e : probe->events) {
      if (e.rfind("rpc:n", 0) != 0 || e.substr(e.find('<') + 1) != sender) continue;
      if (e != "rpc:n" + std::to_string(next) + "<" + sender) return false;
      ++next;
    }
    return next == sent + 1;
  }
};

TEST(FleetTest, RoomsPlayOnThroughAStoreOutageANodeLostAndANodeDrained) {
  testing_support::RedisServer redis;
  HF_NEED_REDIS(redis);
  Node nodes[3] = {Node(redis.Url()), Node(redis.Url(), {"--drain-timeout", "2"}), Node(redis.Url())};
  Fleet fleet({&nodes[0], &nodes[1], &nodes[2]}, 3);
  ASSERT_TRUE(fleet.ConnectAll());
  // On each node a room of two players; the third player watches the lobby.
  std::vector<std::string> rooms{"room-0", "room-1", "room-2"};
  for (int n = 0; n < 3; ++n) fleet.client(n, 0).CreateRoom(rooms[static_cast<std::size_t>(n)], Listed("Arena"));
  ASSERT_TRUE(fleet.RunUntil([&] {
    return fleet.client(0, 0).InRoom() && fleet.client(1, 0).InRoom() && fleet.client(2, 0).InRoom();
  }));
  for (int n = 0; n < 3; ++n) {
    fleet.client(n, 0).LoadLevel("Arena");
    fleet.client(n, 1).JoinRoom(rooms[static_cast<std::size_t>(n)]);
  }
  auto inScene = [&](int n, int i) { return fleet.client(n, i).InRoom() && ControllerView(fleet.app(n, i)); };
  ASSERT_TRUE(fleet.RunUntil([&] {
    for (int n = 0; n < 3; ++n) {
      if (!inScene(n, 0) || !inScene(n, 1) || !ListsAll(fleet.client(n, 2), rooms)) return false;
    }
    return true;
  }));
  CallStream calls[3];
  auto play = [&](std::initializer_list<int> live, double seconds) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
      for (int n : live) calls[n].Send(fleet.app(n, 0));
      fleet.Step();
    }
  };
  auto arrived = [&](std::initializer_list<int> live) {
    return fleet.RunUntil([&] {
      for (int n : live) {
        if (!calls[n].AllArrived(fleet.app(n, 1), fleet.client(n, 0).NickName())) return false;
      }
      return true;
    });
  };

  // The store goes away and comes back empty: the rooms keep playing, and once the nodes
  // have registered again a room made now is listed everywhere.
  redis.Kill();
  play({0, 1, 2}, 1.0);
  ASSERT_TRUE(redis.Restart()) << redis.error();
  play({0, 1, 2}, 0.5);
  EXPECT_TRUE(arrived({0, 1, 2}));
  ASSERT_TRUE(fleet.client(0, 2).CreateRoom("after-restart", Listed("Arena")));
  ASSERT_TRUE(fleet.RunUntil([&] {
    return fleet.client(0, 2).InRoom() && ListsAll(fleet.client(1, 2), {"room-0", "room-1", "room-2", "after-restart"}) &&
           ListsAll(fleet.client(2, 2), {"room-0", "room-1", "room-2", "after-restart"});
  }));

  // Node 2 dies: its room leaves the lists once its keys expire; the others play on
  // without losing a call.
  ASSERT_TRUE(nodes[2].process->Signal(SIGKILL));
  fleet.Forget(2);
  ASSERT_TRUE(fleet.RunUntil([&] {
    for (int n : {0, 1}) calls[n].Send(fleet.app(n, 0));
    return !Lists(fleet.client(1, 2), "room-2");
  }));
  EXPECT_TRUE(ListsAll(fleet.client(1, 2), {"room-0", "room-1", "after-restart"}));
  EXPECT_TRUE(arrived({0, 1}));

  // Node 1 drains: a room asked for there goes to node 0; node 1's own room may play on
  // for the drain's two seconds, then its players are told why and it stops, cleanly.
  ASSERT_TRUE(nodes[1].process->Signal(SIGTERM));
  fleet.RunFor(0.5);
  ASSERT_TRUE(fleet.client(1, 2).CreateRoom("during-drain", Listed("Arena")));
  ASSERT_TRUE(fleet.RunUntil([&] { return fleet.client(1, 2).InRoom(); }));
  ASSERT_TRUE(fleet.RunUntil([&] {
    return fleet.rec(1, 0).Count("disconnected") == 1 && fleet.rec(1, 1).Count("disconnected") == 1;
  }));
  for (int i : {0, 1}) {
    EXPECT_EQ(fleet.rec(1, i).Count("refused:this server is shutting down: the match could not end in time"), 1) << i;
  }
  ASSERT_TRUE(nodes[1].process->WaitExit(Clock::now() + kProcessDeadline));
  EXPECT_EQ(nodes[1].process->exitCode(), 0);
  // The room made during the drain lives on node 0, which still runs.
  fleet.RunFor(0.5);
  EXPECT_TRUE(fleet.client(1, 2).InRoom());
  EXPECT_EQ(fleet.rec(1, 2).Count("disconnected"), 0);
}

TEST(FleetTest, ADrainEndsAsSoonAsTheLastMatchEndsAndTellsTheLobbyWhy) {
  testing_support::RedisServer redis;
  HF_NEED_REDIS(redis);
  Node node(redis.Url());  // the default drain timeout: ten minutes
  Fleet fleet({&node}, 2);
  ASSERT_TRUE(fleet.ConnectAll());
  ASSERT_TRUE(fleet.client(0, 0).CreateRoom("last", Listed("Arena")));
  ASSERT_TRUE(fleet.RunUntil([&] { return fleet.client(0, 0).InRoom(); }));
  ASSERT_TRUE(node.process->Signal(SIGTERM));
  fleet.RunFor(0.5);
  EXPECT_FALSE(node.process->Exited()) << "a match was still running";
  fleet.client(0, 0).LeaveRoom();
  ASSERT_TRUE(fleet.RunUntil([&] { return node.process->Exited(); }));
  EXPECT_EQ(node.process->exitCode(), 0);
  ASSERT_TRUE(fleet.RunUntil([&] { return fleet.rec(0, 1).Count("disconnected") == 1; }));
  EXPECT_EQ(fleet.rec(0, 1).Count("refused:this server is shutting down"), 1);
}

}  // namespace
}  // namespace hf::net::testing
