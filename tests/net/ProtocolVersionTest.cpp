// Peers of different protocol versions never talk past each other: whichever side is
// older, the handshake ends with a refusal that names both versions, and the client is
// disconnected with that reason instead of misreading packed streams.
#include <gtest/gtest.h>

#include <string>

#include "NetFixture.h"
#include "RawPeer.h"

namespace hf::net::testing {
namespace {

struct DisconnectReason : NetworkCallbacks {
  std::string reason;
  bool told = false;
  void OnDisconnected(const std::string& why) override {
    reason = why;
    told = true;
  }
};

TEST(ProtocolVersionTest, AClientOfTheLastVersionIsToldWhatThisServerSpeaks) {
  SimHarness sim(NetOptions(0));
  RawPeer old(*sim.loopback(), kSimServerAddress);
  sim.RunFor(0.1);
  old.Poll();
  old.Send(Op::Hello, HelloMsg{kProtocolVersion - 1, kVersion, "Old"});
  for (int i = 0; i < 20; ++i) {
    sim.Step();
    old.Poll();
  }
  auto errors = old.All<ErrorMsg>(Op::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].op, static_cast<std::uint8_t>(Op::Hello));
  EXPECT_EQ(errors[0].code, ErrorCode::VersionMismatch);
  const std::string& text = errors[0].message;
  EXPECT_NE(text.find("the client speaks room-network protocol " + std::to_string(kProtocolVersion - 1)),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("this server " + std::to_string(kProtocolVersion)), std::string::npos) << text;
  EXPECT_EQ(old.Count(Op::Welcome), 0u);
  EXPECT_TRUE(old.disconnected);
}

// A server of the last version reads this client's Hello (its layout never changes),
// refuses it in its own words and disconnects; the client leaves with a reason that says
// what happened and carries the server's.
TEST(ProtocolVersionTest, AServerOfTheLastVersionRefusesThisClientWithAReadableReason) {
  SimHarness sim(NetOptions(0));
  auto oldServer = sim.loopback()->Listen("old");
  engine::App app(hf::testing_support::QuietConfig("newer", NetRegistry()));
  ClientSettings settings;
  LoopbackNetwork* net = sim.loopback();
  settings.connect = [net](std::string&) { return net->Connect("old"); };
  RoomClient& client = InstallRoomClient(app, settings);
  DisconnectReason told;
  client.AddCallbacks(&told);
  client.ConnectUsingSettings(kVersion);

  std::vector<TransportEvent> events;
  HelloMsg hello;
  bool heard = false;
  const std::string oldWords = "protocol " + std::to_string(kProtocolVersion) + ", server speaks " +
                               std::to_string(kProtocolVersion - 1);
  for (int i = 0; i < 30 && !told.told; ++i) {
    sim.Step();
    app.Tick(0.02f);
    events.clear();
    oldServer->Poll(events);
    for (auto& e : events) {
      if (e.type != TransportEvent::Type::Received || heard) continue;
      ForEachMessage(e.data, 16, [&](std::uint8_t op, WireReader& body) {
        if (op != static_cast<std::uint8_t>(Op::Hello)) return;
        heard = ReadBody(body, hello, DecodeContext{});
      });
      if (!heard) continue;
      PacketBuilder refusal;
      refusal.Add(Op::Error, ErrorMsg{static_cast<std::uint8_t>(Op::Hello), ErrorCode::VersionMismatch, oldWords});
      oldServer->Send(e.peer, Channel::Reliable, refusal.bytes());
      oldServer->Flush();
      oldServer->Disconnect(e.peer);
    }
  }
  ASSERT_TRUE(heard);
  EXPECT_EQ(hello.protocol, kProtocolVersion);
  ASSERT_TRUE(told.told);
  EXPECT_EQ(told.reason, "the server does not speak this client's room-network protocol (version " +
                             std::to_string(kProtocolVersion) + "): " + oldWords);
  EXPECT_EQ(client.state(), ClientState::Disconnected);
  client.RemoveCallbacks(&told);
}

}  // namespace
}  // namespace hf::net::testing
