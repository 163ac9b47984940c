// What a node writes into the directory and reads back: the directory's address, the
// room lists in their binary form, the node's fields.
#include <gtest/gtest.h>

#include "net/fleet/FleetRecords.h"
#include "net/fleet/RedisUrl.h"

namespace hf::net {
namespace {

TEST(FleetRecordsTest, ADirectoryAddressIsRedisHostPortAndAnOptionalDatabase) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port, db;
  };
  // In the refused rows the host, port and db are only placeholders, since the loop moves on
  // before comparing them. A new refused row needs just its text and false.
  const Case cases[] = {
      {"redis://127.0.0.1:6379", true, "127.0.0.1", 6379, 0},
      {"redis://directory.internal:7000/3", true, "directory.internal", 7000, 3},
      {"redis://[::1]:6380/15", true, "[::1]", 6380, 15},
      {"redis://host:6379/", true, "host", 6379, 0},
      {"127.0.0.1:6379", false, "", 0, 0},        // no scheme
      {"redis://host", false, "", 0, 0},          // no port
      {"redis://:6379", false, "", 0, 0},         // no host
      {"redis://host:0", false, "", 0, 0},        // port 0
      {"redis://host:65536", false, "", 0, 0},    // past the last port
      {"redis://host:63x9", false, "", 0, 0},     // not a number
      {"redis://host:6379/16", false, "", 0, 0},  // no such database
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RedisUrl url;
    std::string error;
    // A wrong verdict ends the whole test here, so later rows do not run; the trace above names
    // the row that failed.
    ASSERT_EQ(ParseRedisUrl(c.text, url, error), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.text), std::string::npos) << "the error names what was given: " << error;
      continue;
    }
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.db, c.db);
  }
}

TEST(FleetRecordsTest, RoomListsAndNodeFieldsComeBackAsTheyWereWrittenAndDamageIsRefused) {
  std::vector<FleetLobby> lobbies(2);
  lobbies[0].version = "1.0";
  lobbies[1].version = "1.1";
  // Rooms alternate between the lobbies, 750 each. As open follows the same parity, lobby 0 holds
  // only open rooms and lobby 1 only closed ones, so both values of the flag make the round trip.
  for (int i = 0; i < 1500; ++i) {  // more than one page of a lobby's list
    RoomListEntry e;
    e.name = "room-" + std::to_string(i);
    e.props = {{"Map", engine::Value("Arena")}, {"Mode", engine::Value(i % 3)}};
    e.players = static_cast<std::uint8_t>(i % 12);
    e.maxPlayers = 12;
    e.open = i % 2 == 0;
    lobbies[static_cast<std::size_t>(i % 2)].rooms.push_back(e);
  }
  const std::string bytes = EncodeLobbies(lobbies);
  std::vector<FleetLobby> back;
  ASSERT_TRUE(DecodeLobbies(bytes, back));
  // Checked before the loop indexes back, which would otherwise read past its end.
  ASSERT_EQ(back.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back[i].version, lobbies[i].version);
    EXPECT_EQ(back[i].rooms, lobbies[i].rooms);
  }
  EXPECT_FALSE(DecodeLobbies(bytes.substr(0, bytes.size() / 2), back)) << "cut short";
  EXPECT_FALSE(DecodeLobbies(bytes + "x", back)) << "bytes after the end";

  FleetNode node{"10.0.0.7:5055", 5, 12, 4000, 3, 1024, false};
  std::vector<std::string> flat;
  // Names and values alternate in one flat list, the shape of a Redis HGETALL reply.
  for (auto& [k, v] : NodeFields(node)) {
    flat.push_back(k);
    flat.push_back(v);
  }
  FleetNode read;
  ASSERT_TRUE(NodeFromFields(flat, read));
  EXPECT_EQ(read.address, node.address);
  EXPECT_EQ(read.peers, 12u);
  EXPECT_EQ(read.maxRooms, 1024u);
  EXPECT_FALSE(read.candidate);
  // Peers fill 12/4000 = 0.003 of the node and rooms 3/1024, about 0.0029, so peers decide and the
  // headroom is 0.997.
  EXPECT_DOUBLE_EQ(read.Headroom(), 1.0 - 12.0 / 4000) << "the fuller of peers and rooms";
  // Each field takes two strings, so offsets 4 and 5 are the third pair; reordering what
  // NodeFields returns would change which field is missing here.
  flat.erase(flat.begin() + 4, flat.begin() + 6);  // no "peers"
  EXPECT_FALSE(NodeFromFields(flat, read));
}

}  // namespace
}  // namespace hf::net
