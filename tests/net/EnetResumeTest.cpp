// A session resumed over real UDP: the link of a player goes silent mid-room (the server
// hears nothing until the resume takes the slot over) and comes back; the player keeps its
// actor, what it wrote meanwhile reaches the other, and the other sees no leave.
#include <gtest/gtest.h>

#include "EnetResumeRig.h"
#include "NetFixture.h"

namespace hf::net::testing {
namespace {

// Counts what the staying player is told about others leaving.
struct Leaves : NetworkCallbacks {
  int left = 0;
  void OnPlayerLeftRoom(Player&) override { ++left; }
};

TEST(EnetResumeTest, ASilentLinkThatComesBackResumesTheSameSlot) {
  EnetResumeRig rig(NetRegistry(), std::string(HF_TEST_ASSETS_DIR) + "/net", "NetPlayer", 20'000);
  Leaves leaves;
  rig.stay().AddCallbacks(&leaves);
  const std::int32_t actor = rig.cut().LocalPlayer().actorNumber;
  std::vector<std::string> steps;
  rig.cut().trace().reconnect = [&](const std::string& state, int) { steps.push_back(state); };

  rig.Cut();
  ASSERT_TRUE(rig.RunUntil([&] { return rig.cut().IsResuming(); }, 5));
  rig.cut().SetPlayerProperties(rig.cut().LocalPlayer(), {{"Score", engine::Value(6)}});
  rig.RunUntil([] { return false; }, 1.0);  // attempts fail while the link is down
  EXPECT_TRUE(rig.cut().IsResuming());
  rig.Mend();
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.cut().IsResuming(); }, 10));
  EXPECT_TRUE(rig.cut().InRoom());
  EXPECT_EQ(rig.cut().LocalPlayer().actorNumber, actor);
  ASSERT_TRUE(rig.RunUntil([&] {
    Player* p = rig.stay().CurrentRoom()->GetPlayer(actor);
    const engine::Value* v = p ? p->Get("Score") : nullptr;
    return v && *v == engine::Value(6);
  }, 5));
  std::uint64_t seen = rig.stay().stats().streamPacketsReceived;
  EXPECT_TRUE(rig.RunUntil([&] { return rig.stay().stats().streamPacketsReceived > seen; }, 5));
  EXPECT_EQ(leaves.left, 0);
  EXPECT_FALSE(rig.stay().CurrentRoom()->GetPlayer(actor)->isInactive);
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps.front(), "start");
  EXPECT_EQ(steps.back(), "done");
  rig.stay().RemoveCallbacks(&leaves);
}

}  // namespace
}  // namespace hf::net::testing
