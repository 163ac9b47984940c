// The real hordefall-server program as a child process, played against by client Apps
// over UDP on 127.0.0.1: what a deployment runs, from the command line to SIGTERM.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "NetFixture.h"
#include "net/transport/EnetTransport.h"
#include "support/ChildProcess.h"

namespace hf::net::testing {
namespace {

using engine::Value;
using engine::ValueDict;
using Clock = testing_support::ChildProcess::Clock;

// Real sockets and a real process on a possibly loaded machine: generous, never a
// measure of speed.
constexpr double kStepSeconds = 10;
constexpr auto kProcessDeadline = std::chrono::seconds(10);

// The server binary as a child process. The servers that run are started with
// --no-backend: tests run side by side, and the backend's default port and database
// file would be shared by all of them.
class ServerProcess : public testing_support::ChildProcess {
 public:
  explicit ServerProcess(const std::vector<std::string>& args)
      : ChildProcess(HF_SERVER_BINARY, args) {}
};

Clock::time_point In(std::chrono::seconds s) { return Clock::now() + s; }

constexpr const char* kListening = "hordefall-server: room network listening on ";

// The port of a "listening on host:port" line, or 0.
std::uint16_t ListeningPort(const std::string& line) {
  if (line.rfind(kListening, 0) != 0) return 0;
  auto colon = line.rfind(':');
  if (colon == std::string::npos) return 0;
  int port = std::atoi(line.c_str() + colon + 1);
  return port > 0 && port < 65536 ? static_cast<std::uint16_t>(port) : 0;
}

TEST(EnetEndToEndTest, ARoomIsPlayedOverUdpAndSigtermDisconnectsEveryone) {
  ServerProcess server(
      {"--host", "127.0.0.1", "--port", "0", "--max-players", "8", "--no-backend", "--referee", "off"});
  ASSERT_TRUE(server.started()) << server.error();
  auto line = server.ReadLine(In(kProcessDeadline));
  ASSERT_TRUE(line) << "the server printed no listening line";
  const std::uint16_t port = ListeningPort(*line);
  ASSERT_NE(port, 0) << *line;
  EXPECT_EQ(line->rfind(std::string(kListening) + "127.0.0.1:", 0), 0u) << *line;

  Recorder rec[3];  // outlive the harness, which holds pointers to them
  SimOptions o = NetOptions(3);
  o.transport = SimTransport::Enet;
  o.externalHost = "127.0.0.1";
  o.externalPort = port;
  SimHarness sim(o);
  ASSERT_EQ(sim.server(), nullptr) << "everything must go through the child process";
  for (int i = 0; i < 3; ++i) {
    sim.client(i).SetNickName(sim.app(i).label());
    sim.client(i).automaticallySyncScene = true;
    sim.client(i).AddCallbacks(&rec[i]);
  }
  ASSERT_TRUE(sim.ConnectAll(kVersion, kStepSeconds));

  // One creates a room with a lobby-visible property; the others find it in the list.
  RoomOptions options;
  options.maxPlayers = 3;
  options.customRoomProperties = {{"Map", Value("Arena")}, {"Mode", Value(2)}};
  options.customRoomPropertiesForLobby = {"Map"};
  ASSERT_TRUE(sim.client(0).CreateRoom("Udp", options));
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(0).InRoom(); }, kStepSeconds));
  sim.client(0).LoadLevel("Arena");
  ASSERT_TRUE(sim.RunUntil([&] { return rec[1].Listed("Udp") && rec[2].Listed("Udp"); }, kStepSeconds));
  const RoomInfo& listed = *rec[2].Listed("Udp");
  EXPECT_EQ(listed.props, (ValueDict{{"Map", Value("Arena")}}));
  EXPECT_EQ(listed.players, 1);
  EXPECT_EQ(listed.maxPlayers, 3);

  ASSERT_TRUE(sim.client(1).JoinRoom("Udp"));
  ASSERT_TRUE(sim.client(2).JoinRoom("Udp"));
  ASSERT_TRUE(sim.RunUntil([&] {
    for (int i = 0; i < 3; ++i) {
      if (!sim.client(i).InRoom() || sim.client(i).PlayerList().size() != 3 ||
          !ControllerProbe(sim.app(i))) {
        return false;
      }
    }
    return true;
  }, kStepSeconds));
  const std::int32_t creator = sim.client(0).LocalPlayer().actorNumber;
  const std::int32_t second = sim.client(1).LocalPlayer().actorNumber;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sim.app(i).scene().name(), "Arena") << i;
    EXPECT_EQ(sim.client(i).CurrentRoom()->masterClientId, creator) << i;
    ASSERT_TRUE(sim.client(i).CurrentRoom()->Get("Mode")) << i;
    EXPECT_EQ(*sim.client(i).CurrentRoom()->Get("Mode"), Value(2)) << i;
  }

  // Property writes (the master's room property, a player's own one) and remote calls
  // reach everyone they are meant for.
  ASSERT_TRUE(sim.client(0).SetRoomProperties({{"Round", Value(7)}}));
  ASSERT_TRUE(sim.client(1).SetPlayerProperties(sim.client(1).LocalPlayer(), {{"Kills", Value(3)}}));
  NetworkView* view = ControllerView(sim.app(2));
  view->RPC("Ping", RpcTarget::All, {Value("over-udp")});
  view->Call("Add", RpcTarget::Others, 1, 2.0f, engine::Vector3(1, 1, 1));
  ASSERT_TRUE(sim.RunUntil([&] {
    for (int i = 0; i < 3; ++i) {
      auto& ev = ControllerProbe(sim.app(i))->events;
      if (!Has(ev, "room:Round=7") || !Has(ev, "player:Player2:Kills=3") ||
          !Has(ev, "rpc:over-udp<Player3")) {
        return false;
      }
      if (i != 2 && !Has(ev, "add:6")) return false;
    }
    return true;
  }, kStepSeconds));
  EXPECT_FALSE(Has(ControllerProbe(sim.app(2))->events, "add:6"));  // Others skips the sender

  // A network-instantiated object appears everywhere, and its stream flows over the
  // unreliable channel.
  engine::GameObject* mine = sim.client(1).Instantiate("NetPlayer", {3, 0, 1}, engine::IdentityRotation());
  ASSERT_NE(mine, nullptr);
  ASSERT_TRUE(sim.RunUntil([&] {
    for (int i : {0, 2}) {
      auto copies = NetPlayers(sim.app(i));
      if (copies.size() != 1 || copies[0]->GetComponent<NetProbe>()->streamReads == 0) return false;
    }
    return true;
  }, kStepSeconds));
  for (int i : {0, 2}) {
    engine::GameObject* copy = NetPlayers(sim.app(i))[0];
    EXPECT_EQ(copy->transform().position(), engine::Vector3(3, 0, 1)) << i;
    EXPECT_EQ(copy->GetComponent<NetworkView>()->ownerActorNr(), second) << i;
    EXPECT_FALSE(copy->GetComponent<NetworkView>()->IsMine()) << i;
  }

  // The creator leaves: the master role passes to the next actor, and the lobby's list
  // follows.
  ASSERT_TRUE(sim.client(0).LeaveRoom());
  ASSERT_TRUE(sim.RunUntil([&] {
    const RoomInfo* r = rec[0].Listed("Udp");
    return sim.client(0).InLobby() && sim.client(1).IsMasterClient() &&
           sim.client(2).CurrentRoom()->masterClientId == second &&
           Has(ControllerProbe(sim.app(2))->events, "left:Player1") && r && r->players == 2;
  }, kStepSeconds));
  EXPECT_TRUE(Has(ControllerProbe(sim.app(2))->events, "master:Player2"));
  EXPECT_TRUE(ControllerView(sim.app(1))->IsMine());
  EXPECT_FALSE(ControllerView(sim.app(2))->IsMine());
  EXPECT_EQ(NetPlayers(sim.app(2)).size(), 1u);  // the leaver owned nothing

  // SIGTERM: the program exits cleanly and every client hears that the connection went.
  ASSERT_TRUE(server.Signal(SIGTERM));
  ASSERT_TRUE(sim.RunUntil([&] {
    if (!server.Exited()) return false;
    for (auto& r : rec) {
      if (!Has(r.events, "disconnected")) return false;
    }
    return true;
  }, kStepSeconds));
  EXPECT_EQ(server.exitCode(), 0);
  EXPECT_EQ(server.ReadRest(In(kProcessDeadline)), std::vector<std::string>{"hordefall-server: stopped"});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sim.client(i).state(), ClientState::Disconnected) << i;
    EXPECT_EQ(sim.client(i).CurrentRoom(), nullptr) << i;
  }
  EXPECT_TRUE(NetPlayers(sim.app(0)).empty());
  EXPECT_TRUE(NetPlayers(sim.app(2)).empty());
}

TEST(EnetEndToEndTest, SigintStopsAnIdleServerWithExitCodeZero) {
  ServerProcess server(
      {"--host", "127.0.0.1", "--port", "0", "--log-level", "error", "--no-backend"});
  ASSERT_TRUE(server.started()) << server.error();
  auto line = server.ReadLine(In(kProcessDeadline));
  ASSERT_TRUE(line && ListeningPort(*line) != 0) << line.value_or("(nothing)");
  ASSERT_TRUE(server.Signal(SIGINT));
  ASSERT_TRUE(server.WaitExit(In(kProcessDeadline)));
  EXPECT_EQ(server.exitCode(), 0);
  EXPECT_EQ(server.ReadRest(In(kProcessDeadline)), std::vector<std::string>{"hordefall-server: stopped"});
}

TEST(EnetEndToEndTest, UsageErrorsExitWithTwoAndAnUnusablePortWithOne) {
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"--no-such-option"}, 2},
      {{"--port", "70000"}, 2},
      {{"--max-players", "0"}, 2},
      {{"--max-peers", "100000"}, 2},
      {{"--log-level", "verbose"}, 2},
      {{"--referee-violations", "0"}, 2},
      {{"--referee-window", "never"}, 2},
      {{"--match-logs", "/nonexistent/match-logs"}, 2},
      {{"--help"}, 0},
  };
  for (const Case& c : cases) {
    ServerProcess server(c.args);
    ASSERT_TRUE(server.started()) << server.error();
    std::vector<std::string> out = server.ReadRest(In(kProcessDeadline));
    ASSERT_TRUE(server.WaitExit(In(kProcessDeadline))) << c.args[0];
    EXPECT_EQ(server.exitCode(), c.code) << c.args[0];
    bool listened = std::any_of(out.begin(), out.end(), [](auto& l) { return ListeningPort(l) != 0; });
    EXPECT_FALSE(listened) << c.args[0];
    if (c.args[0] == "--help") {
      bool documented = std::any_of(out.begin(), out.end(),
                                    [](auto& l) { return l.find("--max-players") != std::string::npos; });
      EXPECT_TRUE(documented);
      for (const char* option : {"--referee-violations", "--referee-window", "--match-logs"}) {
        EXPECT_TRUE(std::any_of(out.begin(), out.end(), [&](auto& l) { return l.find(option) != std::string::npos; }))
            << option;
      }
    }
  }

  // A port somebody else holds: the program says so and fails instead of running deaf.
  std::string error;
  std::uint16_t taken = 0;
  auto holder = ListenEnet("127.0.0.1", 0, 1, error, &taken);
  ASSERT_TRUE(holder) << error;
  ServerProcess server({"--host", "127.0.0.1", "--port", std::to_string(taken), "--no-backend"});
  ASSERT_TRUE(server.started()) << server.error();
  std::vector<std::string> out = server.ReadRest(In(kProcessDeadline));
  ASSERT_TRUE(server.WaitExit(In(kProcessDeadline)));
  EXPECT_EQ(server.exitCode(), 1);
  EXPECT_TRUE(out.empty()) << out.front();
}

}  // namespace
}  // namespace hf::net::testing
