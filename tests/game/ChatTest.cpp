// The match chat: typed messages on every client of the room, the "<" refusal seen by
// the sender alone, join and leave announcements, and the lifetime of a line.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "HudFixture.h"
#include "engine/core/App.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UiDump.h"
#include "game/GameTypes.h"
#include "game/hud/ChatManager.h"
#include "game/hud/GameUI.h"
#include "game/hud/ScoreManager.h"
#include "net/view/NetworkView.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

using Lines = std::vector<std::string>;

// A room of `clients` Apps standing in "HudMatch", with the join lines gone.
class ChatRoom {
 public:
  // The hooks set in the body capture `this`, so a room has to stay at the address where it was
  // built; a copied or moved one would still record into the old object.
  explicit ChatRoom(int clients) : sim(HudOptions(clients)) {
    // Sized before the hooks go in, because each hook indexes `sent` by its client number without
    // a check.
    sent.resize(static_cast<std::size_t>(clients));
    for (int i = 0; i < clients; ++i) {
      // Keeps just the method name and drops target and arguments, so a test can count the calls a
      // client made but not inspect them.
      sim.client(i).trace().rpcSent = [this, i](const net::NetworkView&, const std::string& method,
                                                net::RpcTarget, const net::Player*,
                                                const engine::ValueArray&) {
        sent[static_cast<std::size_t>(i)].push_back(method);
      };
    }
  }

  // Clients enter in index order, which the expected names rely on: client 0 is Player1, client 1
  // is Player2. Those already inside get a join line for each later one, hence the wait at the
  // end.
  bool EnterAll() {
    for (int i = 0; i < sim.size(); ++i) {
      if (!EnterHudMatch(sim, i)) return false;
    }
    return QuietDown();
  }
  // Waits until no client shows a line.
  bool QuietDown() {
    // The limit of 5 is well above the two seconds a line lives, so a false result means a line
    // got stuck or new ones kept coming.
    return sim.RunUntil(
        [&] {
          for (int i = 0; i < sim.size(); ++i) {
            if (!ChatLines(sim.app(i)).empty()) return false;
          }
          return true;
        },
        5);
  }
  // What a player types into the chat input of client i and submits.
  void Type(int i, const std::string& text) {
    // A failed ASSERT leaves this helper alone, and the calling test runs on; its later checks on
    // the lines then fail too.
    engine::GameObject* input = sim.app(i).Find("GameCanvas/ChatPanel/ChatInput");
    ASSERT_NE(input, nullptr);
    engine::AppScope scope(sim.app(i));
    ASSERT_TRUE(input->GetComponent<engine::InputField>()->Submit(text));
  }
  int SentPostChat(int i) const {
    int n = 0;
    // The count runs from the construction of the room and is never reset, so callers compare two
    // readings.
    for (const auto& m : sent[static_cast<std::size_t>(i)]) n += m == "PostChatMassage" ? 1 : 0;
    return n;
  }

  net::SimHarness sim;
  std::vector<std::vector<std::string>> sent;
};

TEST(ChatTest, TypedTextIsCheckedThenShownToEveryoneOrOnlyToTheSender) {
  ChatRoom room(3);
  ASSERT_TRUE(room.EnterAll());
  const std::string sent = "<color=red>Player2:</color> ";
  const std::string refused = "<color=red>IncorrectSymbol (<)</color> ";
  // The cases share one room. A "<" anywhere in the text refuses it, while ">" passes, and an
  // empty text gives no line even to the sender.
  struct Case {
    const char* typed;
    Lines sender;  // client 1 types
    Lines others;
    int calls;  // PostChatMassage calls sent
  } cases[] = {
      {"hello there", {sent + "hello there"}, {sent + "hello there"}, 1},
      {"100% >:) ok", {sent + "100% >:) ok"}, {sent + "100% >:) ok"}, 1},
      {"a<b", {refused}, {}, 0},
      {"<color=blue>fake</color>", {refused}, {}, 0},
      {"<", {refused}, {}, 0},
      {"", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    int callsBefore = room.SentPostChat(1);
    room.Type(1, c.typed);
    // Long enough for the call to reach the other clients, and far enough below the two-second
    // life that the line is still up when read.
    room.sim.RunFor(0.5);
    EXPECT_EQ(ChatLines(room.sim.app(1)), c.sender);
    EXPECT_EQ(ChatLines(room.sim.app(0)), c.others);
    EXPECT_EQ(ChatLines(room.sim.app(2)), c.others);
    EXPECT_EQ(room.SentPostChat(1) - callsBefore, c.calls);
    // The field is empty again for the next message.
    EXPECT_EQ(room.sim.app(1)
                  .Find("GameCanvas/ChatPanel/ChatInput")
                  ->GetComponent<engine::InputField>()
                  ->text(),
              "");
    // A line left over from this case would show up in the exact comparison of the next one, so
    // the loop stops here if the chat doesn't clear.
    ASSERT_TRUE(room.QuietDown());
  }
  // A refusal is a chat line for the player and must leave nothing in the error log of any client.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ErrorLines(room.sim.app(i)), "") << i;
}

TEST(ChatTest, ReceivedLinesAreShownAsTheyComeInArrivalOrder) {
  ChatRoom room(3);
  ASSERT_TRUE(room.EnterAll());
  // A line sent as it is, not typed: one in the sender's own name is shown as it comes
  // (forged ones are the hostile-call tests' business).
  const std::string raw = "<color=red>Player1:</color> go >>> go";
  {
    // Calling through the view skips the input field and its "<" check, which is why this text
    // gets through although typing it would be refused. The target All includes the caller, so
    // client 0 is expected to show it as well.
    engine::AppScope scope(room.sim.app(0));
    ChatOf(room.sim.app(0))
        ->GetComponent<net::NetworkView>()
        ->Call("PostChatMassage", net::RpcTarget::All, raw);
  }
  // The gap settles the arrival order before the second line is sent. Both are read 0.8 s after
  // the first call, while neither has expired.
  room.sim.RunFor(0.3);
  room.Type(2, "second");
  room.sim.RunFor(0.5);
  const Lines expected = {raw, "<color=red>Player3:</color> second"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ChatLines(room.sim.app(i)), expected) << i;
}

TEST(ChatTest, JoinAndLeaveAreAnnouncedToThePlayersAlreadyThere) {
  ChatRoom room(3);
  // EnterAll would wait the join lines away, and here the third one is the subject. The first two
  // enter by hand and their own lines are cleared first.
  ASSERT_TRUE(EnterHudMatch(room.sim, 0));
  ASSERT_TRUE(EnterHudMatch(room.sim, 1));
  ASSERT_TRUE(room.QuietDown());

  ASSERT_TRUE(EnterHudMatch(room.sim, 2));
  room.sim.RunFor(0.2);
  const Lines joined = {"<color=yellow>Player3</color> has connected"};
  EXPECT_EQ(ChatLines(room.sim.app(0)), joined);
  EXPECT_EQ(ChatLines(room.sim.app(1)), joined);
  EXPECT_EQ(ChatLines(room.sim.app(2)), Lines{});  // nobody joined after it
  ASSERT_TRUE(room.QuietDown());

  room.sim.client(2).LeaveRoom();
  room.sim.RunFor(0.3);
  const Lines left = {"<color=yellow>Player3</color> has disconnected"};
  EXPECT_EQ(ChatLines(room.sim.app(0)), left);
  EXPECT_EQ(ChatLines(room.sim.app(1)), left);
}

TEST(ChatTest, ANameWithMarkupShowsAsItsOwnCharacters) {
  ChatRoom room(2);
  ASSERT_TRUE(EnterHudMatch(room.sim, 0));
  ASSERT_TRUE(room.QuietDown());
  const std::string name = "<color=green>Admin</color>";
  // The name is set before the client connects and enters, so the join line already carries it.
  room.sim.client(1).SetNickName(name);
  room.sim.client(1).ConnectUsingSettings("test");
  ASSERT_TRUE(EnterHudMatch(room.sim, 1));
  room.sim.RunFor(0.2);
  room.Type(1, "hi");
  // Waits for the join line and the message together, so "hi" has to arrive before the join line
  // reaches the end of its two seconds.
  ASSERT_TRUE(room.sim.RunUntil([&] { return ChatLines(room.sim.app(0)).size() == 2; }, 2));
  Lines shown;
  // ChatLines gives the text with its tags, so this reads shownText, where working tags are gone.
  // The chat's own colour tags must vanish, while those in the name must survive as plain
  // characters.
  engine::Transform* root = HudOf(room.sim.app(0))->chat_panel_settings.chat_root.Get();
  for (engine::Transform* t : root->children()) {
    shown.push_back(t->gameObject().GetComponent<engine::Text>()->shownText());
  }
  EXPECT_EQ(shown, (Lines{name + " has connected", name + ": hi"}));
}

TEST(ChatTest, EachLineGoesTwoSecondsAfterItsOwnArrival) {
  ChatRoom room(2);
  ASSERT_TRUE(room.EnterAll());
  net::SimHarness& sim = room.sim;
  // Times are taken on the receiving client, since a line's life starts when it arrives there.
  // EXPECT is used because ASSERT can't return from a lambda that yields a value.
  auto arrival = [&](std::size_t count) {
    EXPECT_TRUE(sim.RunUntil([&] { return ChatLines(sim.app(1)).size() == count; }, 2));
    return sim.now();
  };
  room.Type(0, "one");
  double first = arrival(1);
  sim.RunFor(0.5);
  room.Type(0, "two");
  double second = arrival(2);

  const std::string one = "<color=red>Player1:</color> one";
  const std::string two = "<color=red>Player1:</color> two";
  // Each step runs to an absolute moment, whatever time has already passed. With arrivals at 10.0
  // and 10.5 the checks fall at 11.9, 12.1, 12.4 and 12.6: both lines, then "two" twice, then
  // none.
  sim.RunFor(first + 1.9 - sim.now());
  EXPECT_EQ(ChatLines(sim.app(1)), (Lines{one, two}));
  sim.RunFor(first + 2.1 - sim.now());
  EXPECT_EQ(ChatLines(sim.app(1)), (Lines{two}));
  sim.RunFor(second + 1.9 - sim.now());
  EXPECT_EQ(ChatLines(sim.app(1)), (Lines{two}));
  sim.RunFor(second + 2.1 - sim.now());
  EXPECT_EQ(ChatLines(sim.app(1)), Lines{});
}

// Without a network: the chat object of the maps beside the HUD.
class ChatAlone : public ::testing::Test {
 protected:
  ChatAlone() : app(testing_support::QuietConfig("chat", GameRegistry(), HF_ASSETS_DIR)) {}
  engine::App app;
};

TEST_F(ChatAlone, TemplateCarriesTheChatOnSceneViewTwo) {
  engine::AppScope scope(app);
  engine::GameObject* chat = app.Instantiate("ChatManager");
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(ErrorLines(app), "");
  auto* view = chat->GetComponent<net::NetworkView>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->viewId, 2);
  EXPECT_TRUE(view->isSceneView());
  ChatManager* manager = chat->GetComponent<ChatManager>();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(ChatOf(app), manager);
  ASSERT_NE(manager->message_template, nullptr);
  EXPECT_EQ(manager->message_template->name, "ChatMessage");
  EXPECT_FLOAT_EQ(manager->destroy_time, 2);
}

TEST_F(ChatAlone, LineIsMadeUnderTheChatRootAtUnitScaleAndLivesItsTime) {
  engine::AppScope scope(app);
  ASSERT_NE(app.Instantiate("GameCanvas"), nullptr);
  ASSERT_NE(app.Instantiate("ChatManager"), nullptr);
  engine::Transform* root = HudOf(app)->chat_panel_settings.chat_root.Get();
  // A scale other than one on the root makes the check below meaningful: the line's local scale
  // must be one whatever its parent has.
  root->SetLocalScale(engine::Vector3(2.0f));

  // Set before posting, so that the line made next gets the shorter life.
  ChatOf(app)->destroy_time = 0.5f;
  ChatOf(app)->PostChatMassage("<color=yellow>Player7</color> has connected");
  ASSERT_EQ(root->childCount(), 1u);
  engine::Transform* line = root->GetChild(0);
  EXPECT_EQ(line->localScale(), engine::Vector3(1.0f));
  EXPECT_EQ(ChatLines(app), Lines{"<color=yellow>Player7</color> has connected"});
  EXPECT_EQ(line->gameObject().GetComponent<engine::Text>()->shownText(), "Player7 has connected");

  for (int i = 0; i < 24; ++i) app.Tick(0.02f);  // 0.48 s
  EXPECT_EQ(root->childCount(), 1u);
  // Now 26 ticks, 0.52 s. Stopping at 25 would land right on 0.5 s, where float rounding decides
  // the result.
  for (int i = 0; i < 2; ++i) app.Tick(0.02f);
  EXPECT_EQ(root->childCount(), 0u);
}

// Where each visible line of the dump under `root` sits: "y text" in hierarchy order.
Lines Places(engine::GameObject& root) {
  Lines out;
  std::string dump = engine::DumpVisibleUi(root);
  // Groups 1, 2 and 3 are text, x and y; a colour between text and position is skipped. The raw
  // string needs its own delimiter because the pattern itself contains a parenthesis followed by a
  // quote.
  std::regex line(R"re(: text "([^"]*)" (?:color=\S+ )?at=(-?[\d.]+),(-?[\d.]+))re");
  for (auto it = std::sregex_iterator(dump.begin(), dump.end(), line); it != std::sregex_iterator();
       ++it) {
    // The height goes first so that std::stof can read it and stop at the space: "-12.5 one" gives
    // -12.5.
    out.push_back((*it)[3].str() + " " + (*it)[1].str());
  }
  return out;
}

TEST_F(ChatAlone, ChatAndKillFeedLinesStackInArrivalOrder) {
  engine::AppScope scope(app);
  ASSERT_NE(app.Instantiate("GameCanvas"), nullptr);
  ASSERT_NE(app.Instantiate("ChatManager"), nullptr);
  // No tick runs between the posts, so the lines can't owe their order to different arrival times.
  for (const char* text : {"one", "two", "three", "four"}) ChatOf(app)->PostChatMassage(text);
  ScoreManager* scores = ScoreManager::Instance.Get(app).Get();
  ASSERT_NE(scores, nullptr);
  scores->PostKillFeed("Player1", "Player2");
  scores->PostKillFeed("Infection", "Player3");

  // Each line has a place of its own: the first at the top, each newer one below.
  auto heights = [](const Lines& places) {
    std::vector<float> out;
    for (const std::string& p : places) out.push_back(std::stof(p));
    return out;
  };
  Lines chat = Places(HudOf(app)->chat_panel_settings.chat_root->gameObject());
  ASSERT_EQ(chat.size(), 4u);
  std::vector<float> chatY = heights(chat);
  for (std::size_t i = 0; i < chat.size(); ++i) {
    EXPECT_NE(chat[i].find(std::vector<std::string>{"one", "two", "three", "four"}[i]),
              std::string::npos);
    if (i > 0) {
      // A larger y is higher on the screen, so heights must fall from one line to the next.
      EXPECT_GT(chatY[i - 1], chatY[i]) << chat[i];
    }
  }
  Lines feed = Places(HudOf(app)->kill_feed_root->gameObject());
  ASSERT_EQ(feed.size(), 4u);  // victim and killer of each line
  std::vector<float> feedY = heights(feed);
  EXPECT_EQ(feedY[0], feedY[1]) << "the two names of one line stand side by side";
  EXPECT_GT(feedY[1], feedY[2]) << "the newer line stands below";
  // Entries 0 and 1 belong to the first kill, 2 and 3 to the second. The victim's label comes
  // before the killer's, although PostKillFeed takes the killer first.
  EXPECT_NE(feed[2].find("Player3"), std::string::npos);
}

TEST_F(ChatAlone, WithoutTheHudALineIsAnErrorAndNothingIsMade) {
  engine::AppScope scope(app);
  ASSERT_NE(app.Instantiate("ChatManager"), nullptr);
  // Counted after the chat object exists, so any difference comes from the post alone, including a
  // line created but left without a parent.
  std::size_t objects = app.AllObjects().size();
  ChatOf(app)->PostChatMassage("lost");
  EXPECT_EQ(app.AllObjects().size(), objects);
  EXPECT_NE(ErrorLines(app).find("no chat root"), std::string::npos) << ErrorLines(app);
}

}  // namespace
}  // namespace hf::testing
