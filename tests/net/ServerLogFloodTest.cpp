// The room server's own log under a flood of one warning: thirty connections that never
// say Hello are each dropped with a warning, of which the first ten are written and
// the rest summarised once the window has passed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RawPeer.h"
#include "engine/core/LogFloodGuard.h"
#include "net/server/RoomServer.h"
#include "net/transport/LoopbackTransport.h"
#include "net/transport/TimeSource.h"

namespace hf::net::testing {
namespace {

TEST(ServerLogFlood, ManyDropsOfOneKindAreSummarised) {
  VirtualTimeSource time;
  LoopbackNetwork net(time);
  auto listener = net.Listen("server");
  ServerLimits limits;
  limits.handshakeTimeoutUs = 100'000;
  RoomServer server(*listener, time, limits);
  std::vector<std::string> warnings;
  server.SetLogSink([&](ServerLogLevel level, const std::string& line) {
    if (level == ServerLogLevel::Warning) warnings.push_back(line);
  });

  std::vector<std::unique_ptr<RawPeer>> silent;
  for (int i = 0; i < 30; ++i) silent.push_back(std::make_unique<RawPeer>(net, "server"));
  auto pump = [&](double seconds) {
    for (double t = 0; t < seconds; t += 0.01) {
      time.AdvanceSeconds(0.01);
      server.Service();
      for (auto& p : silent) p->Poll();
    }
  };
  pump(0.5);
  ASSERT_EQ(server.stats().drops_of(DropReason::Handshake), 30u);
  const std::size_t allowed = engine::LogFloodGuard::Settings{}.linesPerWindow;
  ASSERT_EQ(warnings.size(), allowed);
  EXPECT_NE(warnings.front().find("no Hello within 100 ms"), std::string::npos) << warnings.front();

  pump(5);
  ASSERT_EQ(warnings.size(), allowed + 1);
  EXPECT_EQ(warnings.back(),
            "\u2026 " + std::to_string(30 - allowed) + " more in the last 5 s: " + warnings.front());
}

}  // namespace
}  // namespace hf::net::testing
