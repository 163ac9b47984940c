// The scoreboard and the kill feed: the board's order, sides and grey local row while
// "Score" is held, live rebuilds only while it is shown, kills and deaths counted once
// each by the client of the player concerned, feed colours (players who have left and
// the game itself read as zombies) and the lifetime of a feed line.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "HudFixture.h"
#include "MatchFixture.h"
#include "engine/core/App.h"
#include "engine/input/Input.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/GameTypes.h"
#include "game/core/GameExtensions.h"
#include "game/core/PlayerProperties.h"
#include "game/hud/GameUI.h"
#include "game/hud/PlayerListElement.h"
#include "game/hud/PlayersScoreList.h"
#include "game/hud/ScoreManager.h"
#include "game/match/GameData.h"
#include "game/match/GameManager.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "game/weapons/WeaponData.h"
#include "game/weapons/WeaponDatabase.h"
#include "support/QuietApp.h"

namespace hf::engine {
// GoogleTest finds PrintTo by argument-dependent lookup, so it stands in the engine's namespace
// rather than the test's. Without it a failed colour comparison may print raw bytes instead of the
// four channels.
[[maybe_unused]] static void PrintTo(const Color& c, std::ostream* os) {
  *os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
}  // namespace hf::engine

namespace hf::testing {
namespace {

using Lines = std::vector<std::string>;

// The instance is looked up per App. A test runs several clients in one process, and each must
// answer with its own scoreboard.
ScoreManager* ScoresOf(engine::App& app) {
  return ScoreManager::Instance.Get(app).Get();
}

struct SideColors {
  engine::Color human, zombie;
};
// Reads the side colours through GameExtensions, which needs the App in scope. Without game data
// both colours come back as the same default, so tests that compare sides first assert that the
// two differ.
SideColors ColorsOf(engine::App& app) {
  engine::AppScope scope(app);
  GameData* data = GameExtensions::GameData();
  return data ? SideColors{data->humanColor, data->zombieColor} : SideColors{};
}

// "Player2 5/0" for each row under `root`, top to bottom.
Lines Rows(engine::Transform* root) {
  Lines out;
  // A missing root reads as an empty list, the same as a side with no rows.
  if (!root) return out;
  for (engine::Transform* t : root->children()) {
    // A row marked for destruction can still hang under the root, so it is passed over. Otherwise
    // a rebuild would seem to list the old rows beside the new ones.
    if (t->gameObject().destroyPending()) continue;
    auto* row = t->gameObject().GetComponent<PlayerListElement>();
    // A child without the row component leaves a marker in the list, so the comparison fails
    // visibly instead of the child being dropped in silence.
    if (!row) {
      out.push_back("<no row>");
      continue;
    }
    out.push_back(row->nickname->text + " " + row->kills->text + "/" + row->deaths->text);
  }
  return out;
}
Lines HumanRows(engine::App& app) {
  return Rows(HudOf(app)->playerScoreSettings.humanRoot.Get());
}
Lines ZombieRows(engine::App& app) {
  return Rows(HudOf(app)->playerScoreSettings.zombieRoot.Get());
}

// The nicknames of the rows of both sides whose background is `color`.
Lines RowsColored(engine::App& app, const engine::Color& color) {
  // Names come out with the human side first, then the zombie side, each from top to bottom. A row
  // counts only if its colour equals the wanted one as Color's own comparison sees it.
  Lines out;
  for (engine::Transform* root : {HudOf(app)->playerScoreSettings.humanRoot.Get(),
                                  HudOf(app)->playerScoreSettings.zombieRoot.Get()}) {
    for (engine::Transform* t : root->children()) {
      if (t->gameObject().destroyPending()) continue;
      auto* image = t->gameObject().GetComponent<engine::Image>();
      auto* row = t->gameObject().GetComponent<PlayerListElement>();
      if (image && row && image->color == color) out.push_back(row->nickname->text);
    }
  }
  return out;
}

// Takes the untouched row colour from a throwaway instance of the template. The instance is
// destroyed at once, before another frame can run with it.
engine::Color TemplateRowColor(engine::App& app) {
  engine::AppScope scope(app);
  engine::GameObject* row = app.Instantiate("PlayerListElement");
  engine::Color c = row->GetComponent<engine::Image>()->color;
  app.DestroyImmediate(row);
  return c;
}

bool BoardShown(engine::App& app) {
  // activeSelf is the panel's own switch, so this does not tell whether a parent is hidden.
  return HudOf(app)->playerScoreSettings.mainPanel->gameObject().activeSelf();
}

struct FeedLine {
  std::string killed, killer;
  engine::Color killedColor, killerColor;
};

// The feed lines of `app`, oldest first.
std::vector<FeedLine> Feed(engine::App& app) {
  // Collects the lines in child order, which is oldest first as long as new lines are added at the
  // end. Lines already marked for destruction are left out, so a line counts as gone from the
  // moment its removal is asked for.
  std::vector<FeedLine> out;
  GameUI* ui = HudOf(app);
  engine::Transform* root = ui ? ui->kill_feed_root.Get() : nullptr;
  if (!root) return out;
  for (engine::Transform* t : root->children()) {
    if (t->gameObject().destroyPending()) continue;
    // The labels are told apart by position alone: the first is the victim, the second the killer.
    // Reordering the texts in the feed template would swap them here.
    auto labels = t->gameObject().GetComponentsInChildren<engine::Text>();
    if (labels.size() < 2) {
      out.push_back({"<no labels>", "", {}, {}});
      continue;
    }
    out.push_back({labels[0]->text, labels[1]->text, labels[0]->color, labels[1]->color});
  }
  return out;
}

// A property this client wrote: the player it wrote it for, the key and the value.
struct Write {
  // The index of the client that did the writing, not of the player written about. It lets a test
  // tell a player's own client from another client writing the same value for them.
  int client;
  std::string player, key;
  int value;
  // Lets whole lists of writes be compared with one EXPECT_EQ, which also makes the order of the
  // writes part of the check.
  friend bool operator==(const Write&, const Write&) = default;
};
void PrintTo(const Write& w, std::ostream* os) {
  *os << "client " << w.client << " wrote " << w.player << "." << w.key << "=" << w.value;
}

// A match room whose infection never comes, so the sides stay as the tests set them,
// recording every "Kills" and "Deaths" write.
class ScoreRoom {
 public:
  // Sets an infection start far beyond the few seconds a test simulates, then hooks each client's
  // property trace. The hooks capture `this`, so a ScoreRoom has to stay at the address where it
  // was built.
  explicit ScoreRoom(int clients)
      : m(clients, [](GameModeData& mode) { mode.timeToStartInfection = 1000; }) {
    for (int i = 0; i < clients; ++i) {
      m.sim.client(i).trace().propertyWritten =
          [this, i](const net::Player* p, const std::string& key, const engine::Value& v) {
            // Writes without a player and writes of other keys, such as the side, are dropped
            // here, so the lists hold score changes only.
            if (!p || (key != "Kills" && key != "Deaths")) return;
            // get gives null when the value is not a 32-bit integer. Such a write is recorded as
            // -1, which no expected list contains, so a wrong type shows up as a failure.
            const std::int32_t* n = v.get<std::int32_t>();
            writes.push_back({i, p->nickName, key, n ? *n : -1});
          };
    }
  }

  // Clients enter one after another by index, which is the room order the board tests rely on for
  // ties. It stops at the first client that cannot enter, and callers must assert the result
  // before using the room.
  bool EnterAll() {
    for (int i = 0; i < m.sim.size(); ++i) {
      if (!m.Enter(i)) return false;
    }
    m.sim.RunFor(0.5);
    writes.clear();  // the match's own reset to 0
    return true;
  }

  engine::App& app(int i) { return m.sim.app(i); }
  net::Player& Me(int i) { return m.sim.client(i).LocalPlayer(); }

  // Each client sets its own player's properties in its own App. The kill and death writes pass
  // through the trace hooks as well, so a test that checks `writes` must clear it after calling
  // this. Other clients see the values only after the simulation has run for a while.
  void SetScore(int i, PlayerType type, int kills, int deaths) {
    engine::AppScope scope(app(i));
    PlayerProperties::SetPlayerType(Me(i), type);
    PlayerProperties::SetKills(Me(i), kills);
    PlayerProperties::SetDeaths(Me(i), deaths);
  }

  // What each client's player manager does for one death or infection.
  void KillMessageEverywhere(const std::string& killer, const std::string& killed) {
    // Clients are visited by index, so the writes they make are recorded in client order. No
    // simulated time passes here.
    for (int i = 0; i < m.sim.size(); ++i) {
      // A client that has left the room gets no message, so it can neither score nor add a feed
      // line.
      if (!m.sim.client(i).InRoom()) continue;
      engine::AppScope scope(app(i));
      ScoresOf(app(i))->KillMessage(killer, killed);
    }
  }

  // "Kills/Deaths" of the player `nick` as client `viewer` sees it.
  std::string ScoreSeen(int viewer, const std::string& nick) {
    // Looks the player up in the viewer's own list, so the result shows what has reached that
    // client and not what the owner wrote. A name not on the list gives a marker that matches no
    // score.
    net::Player* p = FindByName(m.sim.client(viewer).PlayerList(), nick);
    if (!p) return "<absent>";
    return std::to_string(PlayerProperties::GetKills(*p)) + "/" +
           std::to_string(PlayerProperties::GetDeaths(*p));
  }

  // Changes the button and then runs 0.1 s so the HUD can react to it. Time moves on for every
  // client, not just this one.
  void HoldScore(int i, bool held) {
    app(i).input().SetButton("Score", held);
    m.sim.RunFor(0.1);
  }

  MatchSim m;
  std::vector<Write> writes;
};

// Sets four players' sides and scores for each case, then opens the board on two clients and
// compares rows, order and colours. The cases share one room, so each one sets all four players
// again and leaves the board closed for the next.
TEST(ScoreTest, BoardListsEachSideByKillsThenDeathsInRoomOrderOnTies) {
  ScoreRoom room(4);
  ASSERT_TRUE(room.EnterAll());
  using enum PlayerType;
  struct Score {
    PlayerType type;
    int kills, deaths;
  };
  struct Case {
    const char* what;
    // The index is also the client index, so entry 0 is written by client 0 and describes Player1.
    std::array<Score, 4> players;  // Player1 .. Player4
    Lines humans, zombies;
  } cases[] = {
      {"most kills first",
       {{{Human, 1, 0}, {Human, 3, 5}, {Human, 2, 0}, {Zombie, 0, 0}}},
       {"Player2 3/5", "Player3 2/0", "Player1 1/0"},
       {"Player4 0/0"}},
      {"equal kills: fewer deaths first",
       {{{Human, 5, 2}, {Human, 5, 0}, {Zombie, 1, 1}, {Zombie, 1, 0}}},
       {"Player2 5/0", "Player1 5/2"},
       {"Player4 1/0", "Player3 1/1"}},
      {"equal kills and deaths keep the room order",
       {{{Human, 2, 1}, {Human, 2, 1}, {Zombie, 0, 0}, {Human, 2, 1}}},
       {"Player1 2/1", "Player2 2/1", "Player4 2/1"},
       {"Player3 0/0"}},
      {"spectators are on neither side",
       {{{Spectator, 9, 0}, {Zombie, 0, 3}, {Human, 0, 0}, {Zombie, 0, 3}}},
       {"Player3 0/0"},
       {"Player2 0/3", "Player4 0/3"}},
  };
  const engine::Color plain = TemplateRowColor(room.app(0));
  // The colour checks below need two distinct colours. If the template were already grey like the
  // local row, counting plain rows would prove nothing.
  ASSERT_NE(plain, ScoreManager::kLocalRowColor);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 4; ++i) {
      room.SetScore(i, c.players[i].type, c.players[i].kills, c.players[i].deaths);
    }
    // Gives every client's properties time to reach the others before a board is opened.
    room.m.sim.RunFor(0.3);
    // Every client sees the same board; the grey row is the viewer's own.
    for (int viewer : {0, 2}) {
      SCOPED_TRACE(viewer);
      engine::App& app = room.app(viewer);
      room.HoldScore(viewer, true);
      ASSERT_TRUE(BoardShown(app));
      EXPECT_EQ(HumanRows(app), c.humans);
      EXPECT_EQ(ZombieRows(app), c.zombies);
      const std::string me = room.Me(viewer).nickName;
      // A spectator has no row, so there is nothing to colour. The last case covers this with
      // viewer 0, where Player1 is a spectator and the grey list must be empty.
      bool listed = c.players[static_cast<std::size_t>(viewer)].type != Spectator;
      // Exactly one grey row is expected when the viewer is listed. A second one, or another
      // player's name, fails the comparison.
      EXPECT_EQ(RowsColored(app, ScoreManager::kLocalRowColor), listed ? Lines{me} : Lines{});
      // All rows but the viewer's keep the template colour. In the last case three rows are
      // listed: viewer 0 is a spectator and sees three plain ones, while viewer 2 sees two plain
      // and one grey.
      EXPECT_EQ(RowsColored(app, plain).size(),
                c.humans.size() + c.zombies.size() - (listed ? 1 : 0));
      // The manager's list holds the rows of both sides together, with none left over from the
      // board built for an earlier case.
      EXPECT_EQ(ScoresOf(app)->elements_list.size(), c.humans.size() + c.zombies.size());
      room.HoldScore(viewer, false);
      EXPECT_FALSE(BoardShown(app));
    }
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ErrorLines(room.app(i)), "") << i;
}

// Follows one viewer's board through three stages: live changes while it is held, changes while it
// is hidden, and the rebuild on showing it again.
TEST(ScoreTest, BoardFollowsScoresWhileShownAndIsLeftAloneWhileHidden) {
  ScoreRoom room(3);
  ASSERT_TRUE(room.EnterAll());
  engine::App& viewer = room.app(0);
  for (int i = 0; i < 3; ++i) room.SetScore(i, PlayerType::Human, 0, 0);
  room.m.sim.RunFor(0.3);

  room.HoldScore(0, true);
  EXPECT_EQ(HumanRows(viewer), (Lines{"Player1 0/0", "Player2 0/0", "Player3 0/0"}));
  room.SetScore(2, PlayerType::Human, 2, 0);  // another client's change, board held
  room.m.sim.RunFor(0.3);
  // Two kills lift Player3 from the bottom to the top, while the two tied players keep their room
  // order.
  EXPECT_EQ(HumanRows(viewer), (Lines{"Player3 2/0", "Player1 0/0", "Player2 0/0"}));
  // A change of side must take the row away from the human list as well as add it to the zombie
  // list.
  room.SetScore(1, PlayerType::Zombie, 0, 1);
  room.m.sim.RunFor(0.3);
  EXPECT_EQ(HumanRows(viewer), (Lines{"Player3 2/0", "Player1 0/0"}));
  EXPECT_EQ(ZombieRows(viewer), (Lines{"Player2 0/1"}));

  room.HoldScore(0, false);
  // Keeps references to the rows themselves. If they are still the same after the hidden changes,
  // no rebuild has replaced them, which equal texts alone would not show.
  std::vector<engine::Ref<PlayerListElement>> before = ScoresOf(viewer)->elements_list;
  room.SetScore(2, PlayerType::Human, 7, 0);
  room.SetScore(0, PlayerType::Human, 1, 0);  // the viewer's own change too
  room.m.sim.RunFor(0.3);
  EXPECT_EQ(ScoresOf(viewer)->elements_list, before);
  EXPECT_EQ(HumanRows(viewer), (Lines{"Player3 2/0", "Player1 0/0"}));  // as last built
  EXPECT_FALSE(BoardShown(viewer));

  // Opening the board has to pick up both changes made while it was hidden, or it would show 2/0
  // and 0/0 here.
  room.HoldScore(0, true);
  EXPECT_EQ(HumanRows(viewer), (Lines{"Player3 7/0", "Player1 1/0"}));
}

// Sends each death message to all three clients, then checks who wrote what and what everyone sees
// afterwards. The cases build on one another: Player1's kills go to 1 in the first and to 2 in the
// last, so they cannot be reordered or run alone.
TEST(ScoreTest, EachClientCountsOnlyItsOwnPlayersKillsAndDeaths) {
  ScoreRoom room(3);
  ASSERT_TRUE(room.EnterAll());
  room.SetScore(0, PlayerType::Human, 0, 0);
  room.SetScore(1, PlayerType::Human, 0, 0);
  room.SetScore(2, PlayerType::Zombie, 0, 0);
  room.m.sim.RunFor(0.3);
  // Drops the writes made by SetScore, so the first case sees only what its own message caused.
  room.writes.clear();
  struct Case {
    const char* killer;
    const char* killed;
    // Values are the new totals, not the increments.
    std::vector<Write> writes;          // in client order
    std::array<const char*, 3> scores;  // Kills/Deaths of Player1..3 as everyone sees them
  } cases[] = {
      {"Player1",
       "Player2",
       {{0, "Player1", "Kills", 1}, {1, "Player2", "Deaths", 1}},
       {"1/0", "0/1", "0/0"}},
      // A zombie's hit infecting a human scores like a kill.
      {"Player3",
       "Player1",
       {{0, "Player1", "Deaths", 1}, {2, "Player3", "Kills", 1}},
       {"1/1", "0/1", "1/0"}},
      // The game's own first infection counts nothing at all.
      {"Infection", "Player2", {}, {"1/1", "0/1", "1/0"}},
      {"Player1",
       "Player3",
       {{0, "Player1", "Kills", 2}, {2, "Player3", "Deaths", 1}},
       {"2/1", "0/1", "1/1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.killer) + " -> " + c.killed);
    room.KillMessageEverywhere(c.killer, c.killed);
    room.m.sim.RunFor(0.3);
    // Each message reached three clients, so counting on every client would give extra writes
    // here. The list holds at most one kill, by the killer's client, and one death, by the
    // victim's.
    EXPECT_EQ(room.writes, c.writes);
    room.writes.clear();
    // Checks all nine pairs of viewer and player, which shows that the totals were shared and not
    // just kept on the client that wrote them.
    for (int viewer = 0; viewer < 3; ++viewer) {
      for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(room.ScoreSeen(viewer, "Player" + std::to_string(p + 1)), c.scores[p])
            << "as seen by " << viewer;
      }
    }
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ErrorLines(room.app(i)), "") << i;
}

// Posts five kills with no frames in between and reads each new line back on all three clients,
// first the newest line for each event and then the whole feed.
TEST(ScoreTest, FeedLineShowsVictimThenKillerInTheirSideColoursOnEveryClient) {
  ScoreRoom room(3);
  ASSERT_TRUE(room.EnterAll());
  room.SetScore(0, PlayerType::Human, 0, 0);
  room.SetScore(1, PlayerType::Human, 0, 0);
  room.SetScore(2, PlayerType::Zombie, 0, 0);
  room.m.sim.RunFor(0.3);
  const SideColors side = ColorsOf(room.app(0));
  // With equal colours every colour check below would pass whatever side was chosen.
  ASSERT_NE(side.human, side.zombie);
  struct Case {
    const char* killer;
    const char* killed;
    engine::Color killerColor, killedColor;
  } cases[] = {
      {"Player3", "Player1", side.zombie, side.human},
      {"Player1", "Player3", side.human, side.zombie},
      {"Player2", "Player1", side.human, side.human},
      // The game itself is no player: it reads as a zombie.
      {"Infection", "Player2", side.zombie, side.human},
      {"Nobody", "Player3", side.zombie, side.zombie},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.killer) + " -> " + c.killed);
    room.KillMessageEverywhere(c.killer, c.killed);
    for (int i = 0; i < 3; ++i) {
      std::vector<FeedLine> feed = Feed(room.app(i));
      ASSERT_FALSE(feed.empty()) << i;
      // The newest line is the last one, so earlier cases may stay in the feed.
      const FeedLine& line = feed.back();
      EXPECT_EQ(line.killed, c.killed) << i;
      EXPECT_EQ(line.killer, c.killer) << i;
      EXPECT_EQ(line.killedColor, c.killedColor) << i;
      EXPECT_EQ(line.killerColor, c.killerColor) << i;
    }
  }
  // One line per event, in the order of the events.
  for (int i = 0; i < 3; ++i) {
    std::vector<FeedLine> feed = Feed(room.app(i));
    // The count can be exact because no simulated time passes between the events, so no line has
    // reached the end of its life.
    ASSERT_EQ(feed.size(), std::size(cases)) << i;
    for (std::size_t k = 0; k < feed.size(); ++k) EXPECT_EQ(feed[k].killer, cases[k].killer);
  }
}

// The texture of the picture on the newest feed line of `app` ("" for none). Each App
// loads its own sprites, so screens are compared by what the sprite shows.
std::string NewestFeedPicture(engine::App& app) {
  engine::AppScope scope(app);
  engine::Transform* root = HudOf(app)->kill_feed_root.Get();
  // Both a missing root and an empty feed give the empty string, so a caller comparing with an
  // expected texture should first make sure that one is not empty.
  if (!root || root->childCount() == 0) return "";
  engine::GameObject& line = root->GetChild(root->childCount() - 1)->gameObject();
  // Only the direct children of the line are searched, and the first image that has a sprite wins.
  // An image on the line's own object is not looked at.
  for (engine::Transform* child : line.transform().children()) {
    auto* image = child->gameObject().GetComponent<engine::Image>();
    if (image && image->sprite) return image->sprite->texture;
  }
  return "";
}

// Works out the killer's weapon picture on the killer's own client, then expects the same texture
// in the feed line of both clients.
TEST(ScoreTest, FeedLineShowsTheKillersWeaponOnEveryClient) {
  ScoreRoom room(2);
  ASSERT_TRUE(room.EnterAll());
  std::string held;
  {
    engine::AppScope scope(room.app(0));
    GameManager* match = room.m.Controller(0);
    auto* weapons = match->localPlayer->GetComponent<PlayerWeaponManager>();
    ASSERT_NE(weapons, nullptr);
    // currentLocalWeapon is only a key, and the database turns it into the weapon data that
    // carries the icon.
    const WeaponData* weapon = match->weaponDatabase->Find(weapons->currentLocalWeapon);
    ASSERT_NE(weapon, nullptr) << weapons->currentLocalWeapon;
    ASSERT_NE(weapon->icon, nullptr);
    held = weapon->icon->texture;
  }
  // An empty name would equal the result NewestFeedPicture gives for no picture, and the checks
  // below would then pass without one.
  ASSERT_FALSE(held.empty());
  room.m.sim.RunFor(0.5);  // the copies have the killer's weapon from its stream
  room.KillMessageEverywhere("Player1", "Player2");
  EXPECT_EQ(NewestFeedPicture(room.app(0)), held) << "the killer's own screen";
  EXPECT_EQ(NewestFeedPicture(room.app(1)), held) << "another player's screen";
  // The game itself holds nothing: its line keeps the template's picture.
  room.KillMessageEverywhere("Infection", "Player1");
  EXPECT_NE(NewestFeedPicture(room.app(1)), held);
}

TEST(ScoreTest, APlayerWhoHasLeftReadsAsAZombieAndIsCountedByNobodyElse) {
  ScoreRoom room(3);
  ASSERT_TRUE(room.EnterAll());
  for (int i = 0; i < 3; ++i) room.SetScore(i, PlayerType::Human, 0, 0);
  room.m.sim.RunFor(0.3);
  room.m.sim.client(2).LeaveRoom();
  // Both remaining clients must have dropped Player3 from their lists. Until then the name would
  // still resolve to a human, and the colours would depend on timing.
  ASSERT_TRUE(room.m.sim.RunUntil(
      [&] {
        return room.m.sim.client(0).PlayerList().size() == 2 &&
               room.m.sim.client(1).PlayerList().size() == 2;
      },
      3));
  room.writes.clear();
  const SideColors side = ColorsOf(room.app(0));

  // Player3 was human when it left; a late line about it still arrives.
  room.KillMessageEverywhere("Player3", "Player1");
  room.KillMessageEverywhere("Player2", "Player3");
  room.m.sim.RunFor(0.3);
  // Player3's kill and death are written by nobody. Only the players still present get their half
  // of each event, each from their own client.
  EXPECT_EQ(room.writes,
            (std::vector<Write>{{0, "Player1", "Deaths", 1}, {1, "Player2", "Kills", 1}}));
  for (int viewer = 0; viewer < 2; ++viewer) {
    SCOPED_TRACE(viewer);
    EXPECT_EQ(room.ScoreSeen(viewer, "Player1"), "0/1");
    EXPECT_EQ(room.ScoreSeen(viewer, "Player2"), "1/0");
    std::vector<FeedLine> feed = Feed(room.app(viewer));
    ASSERT_EQ(feed.size(), 2u);
    EXPECT_EQ(std::tie(feed[0].killer, feed[0].killed), std::tie("Player3", "Player1"));
    // Player3 was set to human before leaving, so this shows that the old side is not remembered.
    EXPECT_EQ(feed[0].killerColor, side.zombie);
    EXPECT_EQ(feed[0].killedColor, side.human);
    EXPECT_EQ(std::tie(feed[1].killer, feed[1].killed), std::tie("Player2", "Player3"));
    EXPECT_EQ(feed[1].killerColor, side.human);
    EXPECT_EQ(feed[1].killedColor, side.zombie);
  }
}

// The lobby keeps names apart in a room; should two players still share one, the name
// stands for the first of them, for the score as for the colours.
TEST(ScoreTest, ANameSharedByTwoPlayersCountsAndColoursForTheFirstOnly) {
  ScoreRoom room(3);
  ASSERT_TRUE(room.EnterAll());
  room.SetScore(0, PlayerType::Human, 0, 0);
  room.SetScore(1, PlayerType::Human, 0, 0);
  room.SetScore(2, PlayerType::Zombie, 0, 0);
  // Client 2 holds the third place in the room, so after the rename the first player with this
  // name is still client 0's human.
  room.m.sim.client(2).SetNickName("Player1");
  // Waits until client 1 sees the last player on its list under the new name, so the message below
  // really meets two players called Player1.
  ASSERT_TRUE(room.m.sim.RunUntil(
      [&] { return room.m.sim.client(1).PlayerList().back()->nickName == "Player1"; }, 2));
  room.writes.clear();
  const SideColors side = ColorsOf(room.app(0));

  room.KillMessageEverywhere("Player1", "Player2");
  room.m.sim.RunFor(0.3);
  // Both players share the name, so only the client index tells them apart: the kill must come
  // from client 0, with no second one from client 2.
  EXPECT_EQ(room.writes,
            (std::vector<Write>{{0, "Player1", "Kills", 1}, {1, "Player2", "Deaths", 1}}));
  for (int i = 0; i < 3; ++i) {
    std::vector<FeedLine> feed = Feed(room.app(i));
    ASSERT_EQ(feed.size(), 1u) << i;
    EXPECT_EQ(feed[0].killerColor, side.human) << i;  // the first Player1 is the human one
  }
}

// Builds a panel and a PlayersScoreList by hand on a spectator's client, then checks its rows as
// the button is held, a player leaves and the button is let go.
TEST(ScoreTest, SimpleListShowsOneRowPerPlayerSpectatorsIncluded) {
  ScoreRoom room(3);
  ASSERT_TRUE(room.EnterAll());
  room.SetScore(0, PlayerType::Human, 0, 0);
  room.SetScore(1, PlayerType::Spectator, 0, 0);
  room.SetScore(2, PlayerType::Zombie, 0, 0);
  room.m.sim.RunFor(0.3);
  engine::App& app = room.app(1);
  PlayersScoreList* list = nullptr;
  engine::GameObject* panel = nullptr;
  {
    engine::AppScope scope(app);
    panel = app.CreateGameObject("SimpleScorePanel");
    panel->SetActive(false);
    engine::GameObject* rows = app.CreateGameObject("Rows", &panel->transform());
    engine::GameObject* host = app.CreateGameObject("SimpleScore");
    // The host stays inactive until the panel and root are set, so the component does not start
    // working with those fields empty.
    host->SetActive(false);
    list = host->AddComponent<PlayersScoreList>();
    list->score_panel = panel;
    list->root = &rows->transform();
    host->SetActive(true);
  }
  // The test sets only the panel and the root, so the template must have been filled in by the
  // component itself.
  ASSERT_NE(list->playerListElementTemplate, nullptr);
  EXPECT_EQ(list->playerListElementTemplate->name, "PlayerListElement");

  room.HoldScore(1, true);
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_EQ(list->elements_list.size(), 3u);
  EXPECT_EQ(list->root->childCount(), 3u);
  for (auto& row : list->elements_list) {
    ASSERT_TRUE(row);
    EXPECT_EQ(row->transform().parent(), list->root.Get());
    // Rows must keep a scale of one under their new parent, or the list would show them at the
    // wrong size.
    EXPECT_EQ(row->transform().localScale(), engine::vec3::One);
  }
  room.m.sim.client(2).LeaveRoom();
  room.m.sim.RunFor(0.5);
  room.SetScore(0, PlayerType::Human, 1, 0);  // a property change rebuilds while shown
  room.m.sim.RunFor(0.3);
  EXPECT_EQ(list->elements_list.size(), 2u);
  room.HoldScore(1, false);
  EXPECT_FALSE(panel->activeSelf());

  struct Case {
    PlayerType type;
    engine::Color color;
  } cases[] = {
      {PlayerType::Human, {0, 0, 1, 1}},
      {PlayerType::Zombie, {1, 0, 0, 1}},
      {PlayerType::Spectator, {1, 235.0f / 255.0f, 4.0f / 255.0f, 1}},
  };
  // RowColor is static and needs no list or App in scope, so the mapping can be checked directly.
  for (const Case& c : cases) EXPECT_EQ(PlayersScoreList::RowColor(c.type), c.color);
}

// Without a network: the HUD alone, as the match controller builds it.
class ScoreAlone : public ::testing::Test {
 protected:
  // Starts a single App with the game's types and assets and puts up the canvas. There is no room,
  // so name lookups find no players.
  ScoreAlone() : app(testing_support::QuietConfig("score", GameRegistry(), HF_ASSETS_DIR)) {
    engine::AppScope scope(app);
    app.Instantiate("GameCanvas");
  }
  void Frames(int n) {
    // Each tick is 0.02 s, so 50 frames make one second. The lifetime test counts on this.
    for (int i = 0; i < n; ++i) app.Tick(0.02f);
  }
  engine::App app;
};

// Checks what the canvas prefab brings with it: the scoreboard on the same object as the HUD, both
// templates found, a lifetime of 5 s and no rows before the board is first shown.
TEST_F(ScoreAlone, CanvasCarriesTheScoreboardWithItsTemplates) {
  EXPECT_EQ(ErrorLines(app), "");
  ScoreManager* scores = ScoresOf(app);
  ASSERT_NE(scores, nullptr);
  EXPECT_EQ(&scores->gameObject(), &HudOf(app)->gameObject());
  ASSERT_NE(scores->playerListElementTemplate, nullptr);
  EXPECT_EQ(scores->playerListElementTemplate->name, "PlayerListElement");
  ASSERT_NE(scores->killFeedTemplate, nullptr);
  EXPECT_EQ(scores->killFeedTemplate->name, "KillFeedElement");
  EXPECT_FLOAT_EQ(scores->destroyTime, 5);
  EXPECT_TRUE(scores->elements_list.empty());
}

TEST_F(ScoreAlone, RowShowsNameKillsAndDeathsInPlainDecimal) {
  engine::AppScope scope(app);
  engine::GameObject* o = app.Instantiate("PlayerListElement");
  ASSERT_NE(o, nullptr);
  auto* row = o->GetComponent<PlayerListElement>();
  ASSERT_NE(row, nullptr);
  struct Case {
    const char* name;
    int kills, deaths;
    const char* killsText;
    const char* deathsText;
  } cases[] = {
      {"Player1", 0, 0, "0", "0"},
      {"Noob4821", 12, 3, "12", "3"},
      {"<b>x</b>", 1000000, 25, "1000000", "25"},
  };
  for (const Case& c : cases) {
    // The same row is set up for every case, so Setup must replace the earlier texts completely.
    row->Setup(c.name, c.kills, c.deaths);
    EXPECT_EQ(row->nickname->text, c.name);
    EXPECT_EQ(row->nickname->shownText(), c.name);  // nicknames are not markup
    EXPECT_EQ(row->kills->text, c.killsText);
    EXPECT_EQ(row->deaths->text, c.deathsText);
  }
}

TEST_F(ScoreAlone, ScoreButtonShowsTheBoardOnlyWhileHeld) {
  engine::GameObject& panel = HudOf(app)->playerScoreSettings.mainPanel->gameObject();
  EXPECT_FALSE(panel.activeSelf());
  app.input().SetButton("Score", true);
  Frames(1);
  EXPECT_TRUE(panel.activeSelf());
  // Holding on for more frames must not toggle the board off again.
  Frames(5);
  EXPECT_TRUE(panel.activeSelf());
  app.input().SetButton("Score", false);
  Frames(1);
  EXPECT_FALSE(panel.activeSelf());
  // A tap counts as held for one frame: the board shows on the next tick and is gone on the one
  // after.
  app.input().TapButton("Score");
  Frames(1);
  EXPECT_TRUE(panel.activeSelf());
  Frames(1);
  EXPECT_FALSE(panel.activeSelf());
  EXPECT_EQ(ErrorLines(app), "");
}

TEST_F(ScoreAlone, EachFeedLineGoesFiveSecondsAfterItCame) {
  engine::AppScope scope(app);
  engine::Transform* root = HudOf(app)->kill_feed_root.Get();
  // An odd scale on the root makes the later check meaningful, since a new line must still end up
  // with a local scale of one.
  root->SetLocalScale(engine::Vector3(2.0f));
  const SideColors side = ColorsOf(app);

  ScoresOf(app)->PostKillFeed("Player1", "Player2");
  Frames(50);  // 1 s
  ScoresOf(app)->PostKillFeed("Infection", "Player3");
  std::vector<FeedLine> feed = Feed(app);
  ASSERT_EQ(feed.size(), 2u);
  // Nobody is in a room here: every name reads as a zombie.
  EXPECT_EQ(std::tie(feed[0].killed, feed[0].killer), std::tie("Player2", "Player1"));
  EXPECT_EQ(feed[0].killedColor, side.zombie);
  EXPECT_EQ(feed[0].killerColor, side.zombie);
  EXPECT_EQ(std::tie(feed[1].killed, feed[1].killer), std::tie("Player3", "Infection"));
  EXPECT_EQ(root->GetChild(0)->localScale(), engine::vec3::One);

  struct Step {
    // Frames to run since the previous step, not since the start. The first line is due to go at 5
    // s and the second, posted at 1 s, at 6 s. The steps look 0.1 s before and after each moment,
    // so 245 and 255 frames in total lie around the first.
    int frames;
    std::size_t lines;
  } steps[] = {{195, 2}, {10, 1}, {40, 1}, {10, 0}};  // 4.9 s, 5.1 s, 5.9 s, 6.1 s
  for (const Step& s : steps) {
    Frames(s.frames);
    EXPECT_EQ(Feed(app).size(), s.lines) << app.clock().time();
  }
  // Unlike Feed, childCount does not leave out lines that are only marked for destruction, so this
  // shows that the objects have really left the root.
  EXPECT_EQ(root->childCount(), 0u);
  EXPECT_EQ(ErrorLines(app), "");
}

}  // namespace
}  // namespace hf::testing
