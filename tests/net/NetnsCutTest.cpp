// A player's link cut for real: the second client's socket lives in a network namespace
// of the test's own, joined to the server's by a veth pair, and nftables drops every
// packet between them for the length of the cut. Short cuts ride on the transport's own
// retries; longer ones end the connection on both sides and the session resumes; past the
// room's player TTL the player leaves. Needs root and the Debian tools `ip` and `nft`;
// skipped without them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "EnetResumeRig.h"
#include "NetFixture.h"

namespace hf::net::testing {
namespace {

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A namespace "hfcut<pid>" with one end of a veth pair; the other end stays here.
class CutNamespace {
 public:
  CutNamespace() {
    const int id = static_cast<int>(::getpid() % 250);
    name_ = "hfcut" + std::to_string(::getpid());
    outer_ = "hfo" + std::to_string(::getpid());
    inner_ = "hfi" + std::to_string(::getpid());
    hostSide = "10.201." + std::to_string(id) + ".1";
    nsSide = "10.201." + std::to_string(id) + ".2";
    if (::geteuid() != 0 || !Run("command -v ip") || !Run("command -v nft")) return;
    ready_ = Run("ip netns add " + name_) && Run("ip link add " + outer_ + " type veth peer name " + inner_) &&
             Run("ip link set " + inner_ + " netns " + name_) &&
             Run("ip addr add " + hostSide + "/30 dev " + outer_) && Run("ip link set " + outer_ + " up") &&
             Run(In("ip addr add " + nsSide + "/30 dev " + inner_)) && Run(In("ip link set " + inner_ + " up")) &&
             Run(In("ip link set lo up"));
  }
  ~CutNamespace() {
    Run("ip netns del " + name_);  // takes the veth pair with it
    Run("ip link del " + outer_);
  }
  bool ready() const { return ready_; }

  // Every packet between the namespace and the server's side is dropped, both ways.
  bool Cut() {
    return Run(In("nft add table inet hfcut")) &&
           Run(In("nft add chain inet hfcut out '{ type filter hook output priority 0 ; }'")) &&
           Run(In("nft add chain inet hfcut in '{ type filter hook input priority 0 ; }'")) &&
           Run(In("nft add rule inet hfcut out ip daddr " + hostSide + " drop")) &&
           Run(In("nft add rule inet hfcut in ip saddr " + hostSide + " drop"));
  }
  bool Mend() { return Run(In("nft delete table inet hfcut")); }

  // An ENet connection whose socket is made inside the namespace (the calling thread
  // enters it for the moment it takes).
  std::unique_ptr<Transport> Dial(const std::string& host, std::uint16_t port, std::string& error) {
    int target = ::open(("/var/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    int home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    std::unique_ptr<Transport> t;
    if (target >= 0 && home >= 0 && ::setns(target, CLONE_NEWNET) == 0) {
      t = ConnectEnet(host, port, error);
      if (::setns(home, CLONE_NEWNET) != 0) std::abort();  // the rest of the test must not run in there
    } else {
      error = "cannot enter the network namespace";
    }
    if (target >= 0) ::close(target);
    if (home >= 0) ::close(home);
    return t;
  }

  std::string hostSide, nsSide;

 private:
  std::string In(const std::string& command) const { return "ip netns exec " + name_ + " " + command; }
  std::string name_, outer_, inner_;
  bool ready_ = false;
};

struct Leaves : NetworkCallbacks {
  int left = 0;
  void OnPlayerLeftRoom(Player&) override { ++left; }
};

TEST(NetnsCutTest, CutsShorterThanTheTtlKeepThePlayerAndALongerOneEndsIt) {
  struct Case {
    double cutSeconds;
    std::uint32_t ttlMs;
    bool stays;
  };
  // The long cut is twice its room's TTL, as 40 s is for 20 s, on a shorter TTL so the
  // test takes less of the wall clock.
  for (const Case& k : {Case{3, 20'000, true}, Case{15, 20'000, true}, Case{16, 8'000, false}}) {
    SCOPED_TRACE("cut of " + std::to_string(k.cutSeconds) + " s, TTL " + std::to_string(k.ttlMs) + " ms");
    CutNamespace ns;
    if (!ns.ready()) GTEST_SKIP() << "needs root, ip and nft for a network namespace";
    EnetResumeWhere where;
    where.host = ns.hostSide;
    where.dial = [&](const std::string& host, std::uint16_t port, std::string& error) {
      return ns.Dial(host, port, error);
    };
    EnetResumeRig rig(NetRegistry(), std::string(HF_TEST_ASSETS_DIR) + "/net", "NetPlayer", k.ttlMs, where);
    Leaves leaves;
    rig.stay().AddCallbacks(&leaves);
    Recorder cutSide;
    rig.cut().AddCallbacks(&cutSide);
    const std::int32_t actor = rig.cut().LocalPlayer().actorNumber;
    std::vector<std::string> steps;
    rig.cut().trace().reconnect = [&](const std::string& state, int) { steps.push_back(state); };

    ASSERT_TRUE(ns.Cut());
    rig.RunUntil([] { return false; }, 0.5);
    rig.cut().SetPlayerProperties(rig.cut().LocalPlayer(), {{"Score", engine::Value(6)}});
    rig.RunUntil([] { return false; }, k.cutSeconds - 0.5);
    ASSERT_TRUE(ns.Mend());

    if (k.stays) {
      ASSERT_TRUE(rig.RunUntil([&] {
        Player* p = rig.stay().CurrentRoom()->GetPlayer(actor);
        const engine::Value* v = p ? p->Get("Score") : nullptr;
        return !rig.cut().IsResuming() && v && *v == engine::Value(6);
      }, 15));
      EXPECT_TRUE(rig.cut().InRoom());
      EXPECT_EQ(rig.cut().LocalPlayer().actorNumber, actor);
      EXPECT_FALSE(Has(cutSide.events, "disconnected"));
      EXPECT_EQ(leaves.left, 0);
      // A cut longer than the transport's patience with a silent peer ends the connection:
      // the session came back through a resume.
      if (k.cutSeconds > 10) {
        EXPECT_TRUE(Has(steps, "done"));
      }
      std::uint64_t seen = rig.stay().stats().streamPacketsReceived;
      EXPECT_TRUE(rig.RunUntil([&] { return rig.stay().stats().streamPacketsReceived > seen; }, 5));
    } else {
      // Generous deadlines: on a loaded machine the TTL's expiry and the news of it take
      // a while to come round on the wall clock.
      ASSERT_TRUE(rig.RunUntil([&] { return Has(cutSide.events, "disconnected"); }, 40));
      ASSERT_TRUE(rig.RunUntil([&] { return leaves.left == 1; }, 20));
      EXPECT_EQ(rig.stay().CurrentRoom()->GetPlayer(actor), nullptr);
    }
    rig.stay().RemoveCallbacks(&leaves);
    rig.cut().RemoveCallbacks(&cutSide);
  }
}

}  // namespace
}  // namespace hf::net::testing
