// hordefall-server and hordefall-backend with a shared key file, as programs: key files
// that hold no key are refused at start, and a server with --backend-key admits a client
// over UDP only with the ticket that the login at its own embedded backend brought.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "BackendFixture.h"
#include "net/NetFixture.h"
#include "net/client/NetworkCallbacks.h"
#include "support/ChildProcess.h"

namespace hf::testing {
namespace {

// Runs the built programs as children with their stderr discarded and judges them by exit code,
// stdout and network replies. One test expects both programs to exit with 1 for an unusable key
// file. The other starts a server with an embedded backend, logs in over HTTP, and gives the
// ticket from the reply to one of two ENet clients. Reads and exits are bounded at ten seconds.
class Program : public testing_support::ChildProcess {
 public:
  Program(const char* binary, const std::vector<std::string>& args)
      : ChildProcess(binary, args, /*quiet=*/true) {}
  std::optional<std::string> ReadLine() { return ChildProcess::ReadLine(Clock::now() + std::chrono::seconds(10)); }
  // Gives -1 if the child is still running after ten seconds or was killed by a signal, so a hang
  // fails the comparison with the expected code.
  int Wait() {
    WaitExit(Clock::now() + std::chrono::seconds(10));
    return exitCode();
  }
};

class Disconnects : public net::NetworkCallbacks {
 public:
  std::vector<std::string> reasons;
  void OnDisconnected(const std::string& reason) override { reasons.push_back(reason); }
};

TEST(RoomTicketProgram, KeyFilesWithoutAKeyAreRefusedAtStart) {
  TempDir dir("key-files");
  // A file with nothing but a line break counts as holding no key.
  std::ofstream(dir / "empty") << "\n";
  for (const std::string& file : {(dir / "empty").string(), (dir / "missing").string()}) {
    Program server(HF_SERVER_BINARY, {"--port", "0", "--no-backend", "--backend-key", file});
    EXPECT_EQ(server.Wait(), 1) << file;
    // The child has exited, so its pipe holds whatever it printed and then ends; nullopt means it
    // printed no full line.
    EXPECT_FALSE(server.ReadLine()) << "no listening line for " << file;
    Program backend(HF_BACKEND_BINARY,
                    {"--db", (dir / "b.db").string(), "--port", "0", "--room-key", file});
    EXPECT_EQ(backend.Wait(), 1) << file;
  }
}

TEST(RoomTicketProgram, TheServerAdmitsTheTicketOfItsOwnBackendsLogin) {
  TempDir dir("ticket-server");
  std::ofstream(dir / "room.key") << "a key for this test only\n";
  std::uint16_t backendPort = 0;
  {
    std::string error;
    // Port 0 lets the system pick a free port. The probe is destroyed at the end of this block,
    // which frees the number for the server's embedded backend, and it has its own database file,
    // so s.db starts new.
    auto probe = services::BackendHost::Start(dir / "probe.db", "127.0.0.1", 0, {}, error);
    ASSERT_TRUE(probe) << error;
    backendPort = probe->port();
  }
  Program server(HF_SERVER_BINARY,
                 {"--host", "127.0.0.1", "--port", "0", "--referee", "off", "--backend-host", "127.0.0.1",
                  "--backend-port", std::to_string(backendPort), "--backend-db", (dir / "s.db").string(),
                  "--backend-key", (dir / "room.key").string()});
  std::optional<std::string> line = server.ReadLine();
  ASSERT_TRUE(line);
  std::smatch m;
  // The server was started with port 0, so the room port is known only from this line; the capture
  // group holds it.
  ASSERT_TRUE(std::regex_search(*line, m, std::regex("listening on 127\\.0\\.0\\.1:(\\d+)"))) << *line;
  const auto roomPort = static_cast<std::uint16_t>(std::stoi(m[1].str()));

  httplib::Client http("http://127.0.0.1:" + std::to_string(backendPort));
  // The database is new, so the login asks for its account to be created.
  nlohmann::json login{{"titleId", "hordefall"}, {"deviceName", "Pixel"}, {"deviceId", "phone"}, {"createAccount", true}};
  auto r = http.Post(services::protocol::kLoginWithDevicePath, login.dump(), "application/json");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  const std::string ticket = nlohmann::json::parse(r->body).at("roomTicket").get<std::string>();

  net::SimOptions o = net::testing::NetOptions(2);
  o.transport = net::SimTransport::Enet;
  o.externalHost = "127.0.0.1";
  o.externalPort = roomPort;
  net::SimHarness sim(std::move(o));
  Disconnects refused;
  // Client 1 is given no helloTicket, which is what its refusal reason names.
  sim.client(0).helloTicket = [ticket] { return ticket; };
  sim.client(1).AddCallbacks(&refused);
  for (int i = 0; i < 2; ++i) {
    sim.client(i).SetNickName("P" + std::to_string(i));
    sim.client(i).ConnectUsingSettings(net::testing::kVersion);
  }
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(0).InLobby() && !refused.reasons.empty(); }, 10));
  EXPECT_EQ(refused.reasons[0], "the server turned this client away: not admitted: no ticket");

  server.Signal(SIGTERM);
  // Exit code 0 shows that the server handled SIGTERM and ended by itself; death by the signal
  // would read as -1.
  EXPECT_EQ(server.Wait(), 0);
}

}  // namespace
}  // namespace hf::testing
