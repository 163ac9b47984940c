// The shared vocabulary: typed property access with its defaults, side counts, the
// nickname registry, directions and the shuffle.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "GameSim.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "game/core/CustomArrayExtensions.h"
#include "game/core/GameExtensions.h"
#include "game/core/NetworkObjectManager.h"
#include "game/core/Nickname.h"
#include "game/core/PlayerProperties.h"
#include "game/core/RoomProperties.h"
#include "game/match/GameModeDatabase.h"
#include "game/player/PlayerManager.h"
#include "net/client/RoomClient.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

using engine::Value;

struct InRoom : ::testing::Test {
  net::SimHarness sim{GameOptions(2)};
  // Each step waits for the one before: both clients reach the lobby, client 0 makes the room, and
  // only then does client 1 join it. This order makes client 1 player number 2. A failed assert in
  // SetUp keeps the test body from running.
  void SetUp() override {
    for (int i = 0; i < 2; ++i) {
      sim.client(i).SetNickName(sim.app(i).label());
      sim.client(i).ConnectUsingSettings("test");
    }
    ASSERT_TRUE(sim.RunUntil([&] { return sim.client(0).InLobby() && sim.client(1).InLobby(); }, 2));
    sim.client(0).CreateRoom("R", {});
    ASSERT_TRUE(sim.RunUntil([&] { return sim.client(0).InRoom(); }, 2));
    sim.client(1).JoinRoom("R");
    ASSERT_TRUE(sim.RunUntil([&] { return sim.client(1).InRoom(); }, 2));
  }
};

TEST_F(InRoom, MissingOrMistypedPropertiesReadAsTheirDefaults) {
  engine::AppScope scope(sim.app(0));
  // Nothing has been written yet, so these are the plain defaults: empty text, zero and false.
  EXPECT_EQ(RoomProperties::GetMap(), "");
  EXPECT_EQ(RoomProperties::GetRound(), 0);
  EXPECT_FALSE(RoomProperties::GetInfected());
  EXPECT_EQ(RoomProperties::GetStartTime(), 0.0f);
  // Values of another type than the key's read as missing too.
  sim.client(0).SetRoomProperties({{"Map", Value(3)}, {"RoundKey", Value(2.5f)}, {"Infected", Value("yes")},
                                   {"StartTime", Value(4.0)}});
  // The reads follow the write directly, on the client that wrote. Nothing is converted: the float
  // 2.5 does not become round 2, and the double 4.0 does not pass for a float start time.
  EXPECT_EQ(RoomProperties::GetMap(), "");
  EXPECT_EQ(RoomProperties::GetRound(), 0);
  EXPECT_FALSE(RoomProperties::GetInfected());
  // GetStartTime gives 0 when there is no value, so only HasStartTime can tell an unset time from
  // a real zero.
  EXPECT_FALSE(RoomProperties::HasStartTime());
  net::Player& me = sim.client(0).LocalPlayer();
  sim.client(0).SetPlayerProperties(me, {{"PlayerType", Value(std::int32_t{2})}, {"Kills", Value("7")}});
  EXPECT_EQ(PlayerProperties::GetPlayerType(me), PlayerType::Spectator);
  // The text "7" is not parsed into a number, so the kills read as 0.
  EXPECT_EQ(PlayerProperties::GetKills(me), 0);
  // Here the number itself is the case: 9 in a byte names no player type, and the read falls back
  // to Spectator instead of handing out a bad enum value.
  sim.client(0).SetPlayerProperties(me, {{"PlayerType", Value(std::uint8_t{9})}});
  EXPECT_EQ(PlayerProperties::GetPlayerType(me), PlayerType::Spectator);
}

TEST_F(InRoom, WritesTravelWithTheirTypesAndScoresAddUp) {
  {
    // The property functions take no client, so the open scope decides whose room they work on.
    // Client 0 writes the room values here and client 1 its own player values below.
    engine::AppScope scope(sim.app(0));
    RoomProperties::SetStartTime(12.25f);
    RoomProperties::SetRound(2);
    RoomProperties::SetInfected(true);
    RoomProperties::SetMap("Outpost");
  }
  {
    engine::AppScope scope(sim.app(1));
    net::Player& me = sim.client(1).LocalPlayer();
    PlayerProperties::AddKills(me, 1);  // from nothing: 1
    // The second add builds on the first without waiting for the network: 1 + 2 gives the 3
    // checked below, before the simulation has run.
    PlayerProperties::AddKills(me, 2);
    PlayerProperties::AddDeaths(me, 1);
    PlayerProperties::SetPlayerType(me, PlayerType::Zombie);
    EXPECT_EQ(PlayerProperties::GetKills(me), 3);
  }
  // After this run each side reads what the other wrote: client 1 the room values, client 0 the
  // properties of player 2. The time 12.25 has an exact binary form, so it can be compared without
  // a tolerance.
  sim.RunFor(0.3);
  engine::AppScope scope(sim.app(1));
  EXPECT_EQ(RoomProperties::GetStartTime(), 12.25f);
  EXPECT_EQ(RoomProperties::GetRound(), 2);
  EXPECT_TRUE(RoomProperties::GetInfected());
  EXPECT_EQ(RoomProperties::GetMap(), "Outpost");
  // This scope opens inside the one above, and from here on client 0 is the current App, so the
  // side counts below are taken from its view.
  engine::AppScope other(sim.app(0));
  net::Player* p2 = sim.client(0).CurrentRoom()->GetPlayer(2);
  EXPECT_EQ(PlayerProperties::GetKills(*p2), 3);
  EXPECT_EQ(PlayerProperties::GetDeaths(*p2), 1);
  EXPECT_TRUE(GameExtensions::IsZombie(*p2));
  // The master has not spawned: a spectator counts on neither side.
  EXPECT_EQ(GameExtensions::GetZombieCount(), 1);
  EXPECT_EQ(GameExtensions::GetHumanCount(), 0);
}

TEST(CoreTest, FindByNameIsExactAndFirst) {
  net::Player a, b, c;
  a.nickName = "Noob1";
  b.nickName = "noob1";
  c.nickName = "Noob1";
  // The order rules out the near misses: a search that ignored case would return b, and one that
  // kept the last match would return c.
  std::vector<net::Player*> players{&b, &a, &c};
  EXPECT_EQ(FindByName(players, "Noob1"), &a);
  // A name that only begins with the wanted text is no match, and an empty list gives null.
  EXPECT_EQ(FindByName(players, "Noob"), nullptr);
  EXPECT_EQ(FindByName({}, "Noob1"), nullptr);
}

TEST(CoreTest, NicknamesAreCleanedAndToldApart) {
  struct Clean {
    const char* raw;
    const char* kept;
  } cleans[] = {
      {"Noob3", "Noob3"},
      {"  spaced  ", "  spaced  "},  // blanks are the player's own choice
      {"   ", ""},
      {"\t \t", ""},
      {"", ""},
      {"two\nlines\x7f", "twolines"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOP"},
      {"Зомби-Зомби-Зомби-Зомби", "Зомби-Зомби-Зомб"},  // sixteen characters, not bytes
  };
  // Control characters are dropped, 0x7f included, and a name of nothing but blanks becomes empty.
  // The 26 letters are cut to 16, and the Cyrillic name also keeps 16 characters, which take 30
  // bytes in UTF-8.
  for (const Clean& c : cleans) EXPECT_EQ(CleanNickname(c.raw), c.kept) << c.raw;

  using Names = std::vector<std::string>;
  // Names are compared with case, so "noob1" does not take "Noob1". Otherwise the first free
  // number from 2 is added, whatever the order of the list: with the plain name, (2) and (3)
  // taken, the result is (4).
  EXPECT_EQ(DistinctNickname("Noob1", {"Noob2", "noob1"}), "Noob1");
  EXPECT_EQ(DistinctNickname("Noob1", {"Noob1"}), "Noob1 (2)");
  EXPECT_EQ(DistinctNickname("Noob1", Names{"Noob1 (2)", "Noob1", "Noob1 (3)"}), "Noob1 (4)");
  EXPECT_EQ(DistinctNickname("Noob1", {}), "Noob1");
}

TEST(CoreTest, DirectionsAndShuffle) {
  using V = engine::Vector3;
  // The result is the unit vector from the second point to the first: (3,0,0) minus (1,0,0) is
  // (2,0,0), scaled to (1,0,0). Points a millionth apart give zero, not a unit vector made from
  // noise.
  EXPECT_EQ(GameExtensions::GetDirectory(V(3, 0, 0), V(1, 0, 0)), V(1, 0, 0));
  EXPECT_EQ(GameExtensions::GetDirectory(V(1, 0, 0), V(1, 0, 0.000001f)), V(0, 0, 0));
  // The height is left out before scaling: a difference of (0,4,0) leaves nothing and gives zero,
  // while (0,4,2) becomes (0,0,2) and then (0,0,1).
  EXPECT_EQ(GameExtensions::GetSameDirectory(V(0, 5, 0), V(0, 1, 0)), V(0, 0, 0));
  EXPECT_EQ(GameExtensions::GetSameDirectory(V(0, 5, 2), V(0, 1, 0)), V(0, 0, 1));

  engine::App app(testing_support::QuietConfig());
  engine::AppScope scope(app);
  for (int round = 0; round < 20; ++round) {
    std::vector<int> spawns(30);
    std::iota(spawns.begin(), spawns.end(), 0);
    app.Tick(0.013f);
    CustomArrayExtensions::ArrayExtensions::Randomize(spawns);
    std::vector<int> sorted = spawns;
    std::sort(sorted.begin(), sorted.end());
    // Sorting the result has to give back 0 to 29, so no entry was lost or doubled. The order
    // itself is not checked, since a shuffle may by chance leave things as they were.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(sorted[static_cast<std::size_t>(i)], i);
  }
  std::vector<int> one{7};
  CustomArrayExtensions::ArrayExtensions::Randomize(one);
  EXPECT_EQ(one, std::vector<int>{7});
}

TEST(CoreTest, TheNicknameRegistryKeepsTheFirstEntry) {
  engine::App app(testing_support::QuietConfig("t", GameRegistry(), HF_ASSETS_DIR));
  engine::AppScope scope(app);
  // The registry is made before the players, because they enter themselves in it as soon as their
  // components are enabled.
  auto* registry = app.CreateGameObject("Registry")->AddComponent<NetworkObjectManager>();
  auto* first = app.CreateGameObject("A")->AddComponent<PlayerManager>();
  auto* second = app.CreateGameObject("B")->AddComponent<PlayerManager>();
  // Both registered themselves under their object names when they were enabled.
  EXPECT_EQ(NetworkObjectManager::Instance(), registry);
  // The name "A" is taken, so the add is turned down with false and the first entry stays. The
  // refused player keeps its own entry under "B".
  EXPECT_FALSE(registry->AddPlayer("A", second));
  EXPECT_EQ(registry->GetPlayer("A"), first);
  EXPECT_EQ(registry->GetPlayer("B"), second);
  // Switching the object off takes its entry out again, so a lookup does not return a disabled
  // player.
  second->gameObject().SetActive(false);
  EXPECT_EQ(registry->GetPlayer("B"), nullptr);
  // Removing an unknown name has to pass quietly; the test only needs to get past this call.
  registry->RemovePlayer("nobody");
}

TEST(CoreTest, SharedAssetsLoadOnceByName) {
  engine::App app(testing_support::QuietConfig("t", GameRegistry(), HF_ASSETS_DIR));
  engine::AppScope scope(app);
  GameModeDatabase* db = GameExtensions::GameModeDatabase();
  ASSERT_NE(db, nullptr);
  // The pointers are compared, not the contents: a second load would give another object.
  EXPECT_EQ(db, GameExtensions::GameModeDatabase());
  ASSERT_GE(db->gameMods.size(), 3u);
  // Without a name GetMode gives the Infection mode. With one it matches case exactly, so
  // "survival" finds nothing.
  EXPECT_EQ(db->GetMode()->name(), "Infection");
  EXPECT_EQ(db->GetMode("Survival")->gameLogicScript, "Survival");
  EXPECT_EQ(db->GetMode("survival"), nullptr);
  EXPECT_GE(db->GetMode()->maps.size(), 2u);
  EXPECT_NE(GameExtensions::GameData(), nullptr);
}

}  // namespace
}  // namespace hf::testing
