// The real hordefall-server with --match-logs: phones play a refereed room on it over
// UDP, and once it has stopped its folder holds that match's event log, which the match
// report reads (the report's rounds of such a log are checked on the simulator).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/MatchLog.h"
#include "sim/ScratchDir.h"
#include "sim/Simulator.h"
#include "support/ChildProcess.h"

namespace hf::sim {
namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;

constexpr const char* kListening = "hordefall-server: room network listening on ";

TEST(ServerMatchLogTest, TheServerWritesEachRefereedMatchForTheReport) {
  ScratchDir dir("hf-server-match-logs");
  // --no-backend: tests run side by side, and the backend's default port would be shared.
  ChildProcess server(HF_SERVER_BINARY, {"--host", "127.0.0.1", "--port", "0", "--no-backend", "--match-logs",
                                         dir.path().string()},
                      /*quiet=*/true);
  ASSERT_TRUE(server.started()) << server.error();
  const auto line = server.ReadLine(ChildProcess::Clock::now() + std::chrono::seconds(10));
  ASSERT_TRUE(line && line->rfind(kListening, 0) == 0) << (line ? *line : "no listening line");
  const int port = std::atoi(line->c_str() + line->rfind(':') + 1);
  ASSERT_GT(port, 0);

  SimConfig config;
  config.clients = 2;
  config.durationSeconds = 12;
  config.quiet = true;
  config.serverHost = "127.0.0.1";
  config.serverPort = static_cast<std::uint16_t>(port);
  config.transport = TransportKind::Enet;
  {
    std::ostringstream notes;
    Simulator sim(config, notes);
    sim.Run();
  }
  ASSERT_TRUE(server.Signal(SIGTERM));
  ASSERT_TRUE(server.WaitExit(ChildProcess::Clock::now() + std::chrono::seconds(10)));
  EXPECT_EQ(server.exitCode(), 0);

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir.path())) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  std::ifstream in(files[0]);
  const report::MatchLog log = report::ReadMatchLog(in);
  EXPECT_TRUE(log.bad.empty()) << log.bad.front().why;
  // The referee's map, its round, and its board of the map the room was on as it closed.
  std::ifstream again(files[0]);
  std::string last, text;
  bool scene = false, round = false;
  while (std::getline(again, text)) {
    scene |= text.find("\"type\":\"scene\"") != std::string::npos;
    round |= text.find("\"key\":\"RoundKey\",\"value\":1") != std::string::npos;
    last = text;
  }
  EXPECT_TRUE(scene);
  EXPECT_TRUE(round);
  EXPECT_NE(last.find("\"type\":\"scoreboard\""), std::string::npos) << last;
  EXPECT_NE(last.find("\"nick\":\"Player2\""), std::string::npos) << last;
}

}  // namespace
}  // namespace hf::sim
