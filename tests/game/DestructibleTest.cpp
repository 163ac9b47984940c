// Breakable scenery across a room on the real map: the master alone counts damage and
// announces the break once, every client hides the object, a late joiner hides it
// silently from the stream, and the next round makes it whole again.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "MatchFixture.h"
#include "engine/audio/AudioSink.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "game/match/GameManager.h"
#include "game/weapons/DestructibleObjects.h"
#include "net/view/NetworkView.h"

namespace hf::testing {
namespace {

// Drives breakable objects through a simulated room: Room brings clients in, Shoot sends damage
// from one of them to the master, and Whole and Broken read the result on a chosen client's copy.
// Client 0 enters first and acts as master, so the tests read health and the sent break calls
// there. Remote calls need simulated time to arrive, so each send is followed by a run of the sim
// before anything is checked. Crate gives null when the object or its component is not found.
DestructibleObjects* Crate(MatchSim& m, int i, const std::string& name = "BreakableCrate1") {
  engine::AppScope scope(m.sim.app(i));
  engine::GameObject* o = m.sim.app(i).Find(name);
  return o ? o->GetComponent<DestructibleObjects>() : nullptr;
}

// Client i sends the master a shot's damage, as its weapon manager does.
void Shoot(MatchSim& m, int i, float damage) {
  // Crate's own scope ends when it returns, so the Call needs this one to run as client i.
  engine::AppScope scope(m.sim.app(i));
  Crate(m, i)->GetComponent<net::NetworkView>()->Call("TakeDamage", net::RpcTarget::MasterClient,
                                                      damage);
}

// Not the plain opposite of Broken: a copy with the flag set but its mesh still showing fails
// both, so a half-applied break is caught.
bool Whole(DestructibleObjects* d) {
  return !d->removed && d->meshRenderer->activeSelf() && d->object_collider->enabled();
}
bool Broken(DestructibleObjects* d) {
  return d->removed && !d->meshRenderer->activeSelf() && !d->object_collider->enabled();
}

// Enters only the first `entered` clients and leaves the others free to join later: Room(3, 2)
// keeps client 2 outside. A failed entry ends the loop and leaves ok false, which each test must
// assert before using m.
struct Room {
  explicit Room(int clients, int entered) : m(clients) {
    ok = true;
    for (int i = 0; i < entered && ok; ++i) ok = m.Enter(i);
    if (ok) m.sim.RunFor(0.5);
  }
  MatchSim m;
  bool ok = false;
};

// A shot carries at most the strongest weapon's damage (55): two of 50 break 100.
TEST(Destructible, TwoShotsOfFiftyBreakAHundredOnceOnEveryClient) {
  Room r(2, 2);
  ASSERT_TRUE(r.ok);
  MatchSim& m = r.m;
  ASSERT_NE(Crate(m, 0), nullptr);
  ASSERT_FLOAT_EQ(Crate(m, 0)->hp, 100);
  Shoot(m, 1, 50);
  m.sim.RunFor(0.3);
  EXPECT_FLOAT_EQ(Crate(m, 0)->currentHp, 50);
  EXPECT_TRUE(Whole(Crate(m, 0)));
  Shoot(m, 1, 50);
  m.sim.RunFor(0.3);
  EXPECT_FLOAT_EQ(Crate(m, 0)->currentHp, 0);
  ASSERT_EQ(m.Sent(0, "Destroy").size(), 1u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(Broken(Crate(m, i))) << i;
    EXPECT_EQ(m.sim.app(i).audio().Count("CrateBreak"), 1u) << i;
  }
  // A shot already on its way: one line, nothing below 0, no second announcement.
  std::size_t lines = m.sim.app(0).log().lines().size();
  Shoot(m, 1, 50);
  m.sim.RunFor(0.3);
  EXPECT_FLOAT_EQ(Crate(m, 0)->currentHp, 0);
  EXPECT_EQ(m.Sent(0, "Destroy").size(), 1u);
  ASSERT_EQ(m.sim.app(0).log().lines().size(), lines + 1);
  EXPECT_EQ(m.sim.app(0).log().lines().back().text,
            "DestructibleObjects: TakeDamage on 'BreakableCrate1' ignored: already destroyed");
}

TEST(Destructible, ABreakAnnouncedByAnotherClientThanTheMasterIsRefused) {
  Room r(2, 2);
  ASSERT_TRUE(r.ok);
  MatchSim& m = r.m;
  std::size_t lines = m.sim.app(0).log().lines().size();
  {
    engine::AppScope scope(m.sim.app(1));
    // RpcTarget::All includes the sender, so client 1's own copy has to refuse the call too; the
    // loop below checks both.
    Crate(m, 1)->GetComponent<net::NetworkView>()->Call("Destroy", net::RpcTarget::All);
  }
  m.sim.RunFor(0.3);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(Whole(Crate(m, i))) << i;
  ASSERT_EQ(m.sim.app(0).log().lines().size(), lines + 1);
  EXPECT_EQ(m.sim.app(0).log().lines().back().text,
            "DestructibleObjects: Destroy of 'BreakableCrate1' refused: not sent by the master "
            "client");
}

TEST(Destructible, DamageThatIsNoNumberOrNegativeIsRefusedWithOneLine) {
  Room r(2, 2);
  ASSERT_TRUE(r.ok);
  MatchSim& m = r.m;
  // Starting from 50 makes each bad value visible: -50, if subtracted, would bring the health back
  // to 100, and infinity would break the crate.
  Shoot(m, 1, 50);
  m.sim.RunFor(0.3);
  for (float bad :
       {-50.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    std::size_t lines = m.sim.app(0).log().lines().size();
    Shoot(m, 1, bad);
    m.sim.RunFor(0.3);
    EXPECT_FLOAT_EQ(Crate(m, 0)->currentHp, 50) << bad;
    ASSERT_EQ(m.sim.app(0).log().lines().size(), lines + 1) << bad;
    EXPECT_EQ(m.sim.app(0).log().lines().back().text,
              "DestructibleObjects: TakeDamage on 'BreakableCrate1' refused: not a number >= 0");
  }
  EXPECT_TRUE(m.Sent(0, "Destroy").empty());
}

TEST(Destructible, AClientThatIsNotTheMasterIgnoresDamage) {
  Room r(2, 2);
  ASSERT_TRUE(r.ok);
  MatchSim& m = r.m;
  {
    engine::AppScope scope(m.sim.app(1));
    // A direct local call with no network between: 500 would break the 100 crate at once if this
    // copy counted damage.
    Crate(m, 1)->TakeDamage(500);
  }
  m.sim.RunFor(0.3);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(Whole(Crate(m, i))) << i;
  EXPECT_TRUE(m.Sent(1, "Destroy").empty());
  EXPECT_FLOAT_EQ(Crate(m, 0)->currentHp, 100);
}

TEST(Destructible, ALateJoinerHidesABrokenObjectSilentlyAndTheNextRoundBringsAllBack) {
  Room r(3, 2);
  ASSERT_TRUE(r.ok);
  MatchSim& m = r.m;
  Shoot(m, 1, 50);
  Shoot(m, 1, 50);
  {
    engine::AppScope scope(m.sim.app(0));
    engine::GameObject* barrel = m.sim.app(0).Find("BreakableBarrel1");
    // Shoot only reaches BreakableCrate1, so the barrel gets its own call, with one hit of 100 to
    // break it.
    barrel->GetComponent<net::NetworkView>()->Call("TakeDamage", net::RpcTarget::MasterClient,
                                                   100.0f);
  }
  m.sim.RunFor(0.5);
  ASSERT_TRUE(Broken(Crate(m, 0)));
  ASSERT_TRUE(Broken(Crate(m, 1, "BreakableBarrel1")));
  ASSERT_TRUE(m.Enter(2));
  m.sim.RunFor(0.5);
  EXPECT_TRUE(Broken(Crate(m, 2)));
  EXPECT_TRUE(Broken(Crate(m, 2, "BreakableBarrel1")));
  // The untouched crate shows that the joiner hides just what was broken.
  EXPECT_TRUE(Whole(Crate(m, 2, "BreakableCrate2")));
  // No sound means the joiner took over the broken state without replaying the break.
  EXPECT_EQ(m.sim.app(2).audio().Count("CrateBreak"), 0u);

  {
    engine::AppScope scope(m.sim.app(0));
    m.Controller(0)->NextRound({});
  }
  m.sim.RunFor(0.5);
  for (int i = 0; i < 3; ++i) {
    for (const char* name : {"BreakableCrate1", "BreakableBarrel1"}) {
      DestructibleObjects* d = Crate(m, i, name);
      EXPECT_TRUE(Whole(d)) << i << " " << name;
      // Checked on all three clients, so health must be restored on the copies that do not count
      // damage as well.
      EXPECT_FLOAT_EQ(d->currentHp, d->hp) << i << " " << name;
    }
  }
}

}  // namespace
}  // namespace hf::testing
