// A room that has seen hundreds of players come and go: the round's spawn deal names
// each player by a one-byte id, so players who join late must still find their record.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "MatchFixture.h"
#include "game/match/SpawnPointData.h"
#include "net/RawPeer.h"

namespace hf::testing {
namespace {

TEST(LongLivedRoomTest, TheThreeHundredthJoinSpawnsAtItsDealtPoint) {
  MatchSim m(2, [](GameModeData& mode) {
    mode.roundTime = 12;
    mode.timeToStartInfection = 100;
  });
  ASSERT_TRUE(m.Enter(0));
  // 298 short visits, each a join and a leave, ten to a frame.
  int joins = 1;
  while (joins < 299) {
    std::vector<std::unique_ptr<net::testing::RawPeer>> batch;
    for (int k = 0; k < 10 && joins + static_cast<int>(batch.size()) < 299; ++k) {
      batch.push_back(std::make_unique<net::testing::RawPeer>(*m.sim.loopback(), net::kSimServerAddress));
    }
    m.sim.Step();
    for (auto& p : batch) {
      p->Poll();
      net::PacketBuilder b;
      b.Add(net::Op::Hello, net::HelloMsg{net::kProtocolVersion, "test", "Visitor"});
      b.Add(net::Op::JoinRoom, net::JoinRoomMsg{"R", {}});
      b.Add(net::Op::LeaveRoom, net::LeaveRoomMsg{false});
      p->SendBytes(b.bytes());
    }
    m.sim.Step();
    for (auto& p : batch) {
      p->Poll();
      ASSERT_EQ(p->Count(net::Op::RoomJoined), 1u);
      ++joins;
    }
  }
  ASSERT_TRUE(m.Enter(1));  // the 300th join
  net::RoomClient& late = m.sim.client(1);
  std::int32_t actor = late.LocalPlayer().actorNumber;

  ASSERT_TRUE(m.sim.RunUntil([&] { return !m.Sent(0, "NextRound").empty(); }, 25));
  m.sim.RunFor(0.5);
  int dealt = -1;
  const std::vector<SentCall> deals = m.Sent(0, "NextRound");
  for (const engine::Value& v : deals[0].args) {
    SpawnPointData d;
    if (engine::ValueCodec<SpawnPointData>::From(v, d) && d.playerId == actor) dealt = d.spawnId;
  }
  ASSERT_GE(dealt, 0) << "no spawn record for actor " << actor;
  GameManager* gm = m.Controller(1);
  EXPECT_EQ(gm->localPlayer->transform().position(),
            gm->spawnPoints[static_cast<std::size_t>(dealt)]->transform().position());
  EXPECT_EQ(m.sim.app(1).log().Count(engine::LogLevel::Error, "Мастер не отправил спавн"), 0u);
}

}  // namespace
}  // namespace hf::testing
