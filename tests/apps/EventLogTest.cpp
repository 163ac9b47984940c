// The event log's format: one JSON object a line, the common fields first and in order,
// the nickname only where there is one, and network values written as JSON.
#include "CaseName.h"
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "sim/EventLog.h"

namespace hf::sim {
namespace {

using engine::Value;

// Checks the event log by writing events to a string stream or a listener and reading back what
// arrives, then checks the conversion of network values to JSON with a table. This helper splits
// the written text into raw lines, so a test can compare exact text or parse a line itself. Keys
// then shows the order of an object's fields, which comparing values would not reveal.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Gives the keys in the order the Json object iterates them. The expected "t", "app", "nick",
// "type" is not alphabetical, so the test needs a Json type that keeps insertion order.
std::vector<std::string> Keys(const Json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(EventLogTest, WritesOneObjectALineWithTheCommonFieldsFirst) {
  std::ostringstream out;
  EventLog log;
  log.WriteTo(out);
  // The text holds a real newline and quotes. Unless they are escaped, this one event would spread
  // over two lines.
  log.Write(3.02, "Player1", "Noob2", "log",
            Json{{"level", "warning"}, {"text", "two\nlines \"quoted\""}});
  // In doubles 0.1 + 0.2 is 0.30000000000000004, so the expected 0.3 appears only if the time is
  // rounded.
  log.Write(0.1 + 0.2, "Player2", "", "scene", Json{{"name", "Lobby"}});
  log.Write(7, "server", "", "log", Json{{"level", "log"}, {"text", "room created"}});
  // Flushed before the stream is read, so the checks do not depend on when the log passes its
  // lines on.
  log.Flush();

  std::vector<std::string> lines = Lines(out.str());
  // Three writes make three lines, where an unescaped newline would make four. A wrong count stops
  // the test before it indexes the vector.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(log.count(), 3u);
  Json first = Json::parse(lines[0]);
  EXPECT_EQ(Keys(first), (std::vector<std::string>{"t", "app", "nick", "type", "level", "text"}));
  EXPECT_EQ(first["t"], 3.02);
  EXPECT_EQ(first["nick"], "Noob2");
  EXPECT_EQ(first["text"], "two\nlines \"quoted\"");
  // No nickname yet: no "nick" at all rather than an empty one. Times are rounded to
  // microseconds, so sums of frame times read as the reader expects.
  EXPECT_EQ(lines[1], R"({"t":0.3,"app":"Player2","type":"scene","name":"Lobby"})");
  EXPECT_EQ(Json::parse(lines[2])["app"], "server");
}

TEST(EventLogTest, ListenersSeeEveryEventAndNothingIsBuiltWithoutAReader) {
  EventLog log;
  EXPECT_FALSE(log.wanted());
  log.Write(1, "Player1", "", "chat", Json{{"text", "unread"}});
  // A write with neither a stream nor a listener is dropped and not counted.
  EXPECT_EQ(log.count(), 0u);

  std::vector<Json> seen;
  // The lambda holds a reference to the vector, which must therefore stay alive for as long as the
  // log writes events.
  log.AddListener([&](const Json& e) { seen.push_back(e); });
  EXPECT_TRUE(log.wanted());
  log.Write(2, "Player1", "P", "killfeed", Json{{"killer", "A"}, {"killed", "B"}});
  // Only the second event arrives: the one written before the listener was added is not replayed.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["type"], "killfeed");
  EXPECT_EQ(seen[0]["killer"], "A");
}

TEST(EventLogTest, InvalidUtf8InAGameStringDoesNotStopTheLog) {
  std::ostringstream out;
  EventLog log;
  log.WriteTo(out);
  // The byte 0xff cannot occur in valid UTF-8, so a serializer that insists on valid text would
  // throw here.
  log.Write(1, "Player1", "", "chat", Json{{"text", std::string("bad \xff byte")}});
  // The at(0) call throws if no line was written, where plain indexing would be undefined.
  Json e = Json::parse(Lines(out.str()).at(0));
  EXPECT_EQ(e["type"], "chat");
  // Only the readable part is required to survive; what stands in for the bad byte is left open.
  EXPECT_NE(e["text"].get<std::string>().find("bad"), std::string::npos);
}

struct ValueCase {
  const char* what;
  Value value;
  // The exact compact text, not an equivalent value: "150.0" and "150" are equal as numbers but
  // differ here.
  std::string json;
};

class ValueJsonTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueJsonTest, WritesTheValueAsJson) {
  EXPECT_EQ(ToJson(GetParam().value).dump(), GetParam().json) << GetParam().what;
}

// Some rows guard a particular slip. The float 0.1f widened to a double would print as
// 0.10000000149011612, 1 << 40 does not fit in 32 bits, and JSON has no form for NaN or infinity,
// so those become null. The quaternion is built with w first but written with w last.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueJsonTest,
    ::testing::Values(
        ValueCase{"null", Value(), "null"}, ValueCase{"bool", Value(true), "true"},
        ValueCase{"byte", Value(std::uint8_t{2}), "2"},
        ValueCase{"int", Value(std::int32_t{-7}), "-7"},
        ValueCase{"long", Value(std::int64_t{1} << 40), "1099511627776"},
        // A float keeps the digits it was written with.
        ValueCase{"float", Value(0.1f), "0.1"}, ValueCase{"float whole", Value(150.0f), "150.0"},
        ValueCase{"double", Value(3.25), "3.25"},
        ValueCase{"not a number", Value(std::numeric_limits<float>::quiet_NaN()), "null"},
        ValueCase{"infinite", Value(std::numeric_limits<double>::infinity()), "null"},
        ValueCase{"string", Value("Room 12"), "\"Room 12\""},
        ValueCase{"bytes", Value(engine::Bytes{1, 255}), "[1,255]"},
        ValueCase{"vector2", Value(engine::Vector2(1.5f, -2)), "[1.5,-2.0]"},
        ValueCase{"vector3", Value(engine::Vector3(0.1f, 0, 13.5f)), "[0.1,0.0,13.5]"},
        ValueCase{"quaternion x y z w", Value(engine::Quaternion(1, 0.5f, 0, 0)),
                  "[0.5,0.0,0.0,1.0]"},
        ValueCase{"array", Value(engine::ValueArray{Value(std::int32_t{1}), Value("MedicSkin")}),
                  "[1,\"MedicSkin\"]"},
        ValueCase{"dict in key order",
                  Value(engine::ValueDict{{"b", Value(true)}, {"a", Value(2.5)}}),
                  "{\"a\":2.5,\"b\":true}"},
        ValueCase{"custom type", Value(engine::CustomValue{90, {3, 17}}),
                  "{\"type\":90,\"bytes\":[3,17]}"}),
    CaseName<ValueCase>);

}  // namespace
}  // namespace hf::sim
