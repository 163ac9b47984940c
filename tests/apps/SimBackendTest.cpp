// The simulator's backend: every phone logs in to the embedded backend at its load
// screen, or to an external one named by --backend, and a joiner's interstitial is a
// line of the event log.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "services/BackendHost.h"
#include "sim/Simulator.h"

namespace hf::sim {
namespace {

namespace fs = std::filesystem;

// Runs one whole simulation and reads its event log back, one JSON value per line. The log stays
// in memory and the notes are dropped. The config is taken by value, so a caller can alter its own
// copy and run again.
std::vector<Json> EventsOf(SimConfig config) {
  std::ostringstream notes, events;
  Simulator simulator(std::move(config), notes, &events);
  simulator.Run();
  std::vector<Json> out;
  std::istringstream in(events.str());
  for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
  return out;
}

// An empty `text` counts by type alone. A record without "text" reads as "", so it cannot match a
// text that was asked for; "type" is read directly and has to be there.
std::size_t Count(const std::vector<Json>& events, const std::string& type,
                  const std::string& text = "") {
  std::size_t n = 0;
  for (const Json& e : events) {
    if (e["type"] == type && (text.empty() || e.value("text", "") == text)) ++n;
  }
  return n;
}

SimConfig Config() {
  SimConfig c;
  c.clients = 2;
  c.durationSeconds = 8;
  c.quiet = true;
  return c;
}

TEST(SimBackend, PhonesLogInToTheEmbeddedBackendAndAJoinerSeesAnAdvert) {
  std::vector<Json> events = EventsOf(Config());
  EXPECT_EQ(Count(events, "log", "Logged in to the backend"), 2u);
  EXPECT_EQ(Count(events, "log", "No Version Found"), 2u)
      << "the embedded backend publishes nothing";
  // The default flow's second phone joins from the room list.
  std::vector<Json> adverts;
  for (const Json& e : events) {
    if (e["type"] == "advert") adverts.push_back(e);
  }
  ASSERT_EQ(adverts.size(), 1u);
  EXPECT_EQ(adverts[0]["app"], "Player2");
  EXPECT_EQ(adverts[0]["format"], "interstitial");
}

TEST(SimBackend, WithTicketsThePhonesAreAdmittedByTheirLoginAndTheRunIsTheSame) {
  SimConfig c = Config();
  const std::vector<Json> without = EventsOf(c);
  c.tickets = true;
  const std::vector<Json> with = EventsOf(c);
  // The logs are compared record by record and in order, so one differing field fails the test.
  // This also needs two runs of one config to write the same log.
  EXPECT_EQ(with, without) << "a phone's ticket comes with the login it makes anyway";
  std::size_t joins = 0;
  for (const Json& e : with) {
    const std::string app = e.value("app", "");
    if (e["type"] == "scene" && app.rfind("Player", 0) == 0 && e["name"] != "LoadScreen" && e["name"] != "Lobby") {
      ++joins;
    }
  }
  EXPECT_GE(joins, 2u) << "both phones reach the room's map";
}

TEST(SimBackend, AnExternalBackendIsUsedWhenNamed) {
  std::random_device seed;
  fs::path db = fs::temp_directory_path() / ("hf-sim-backend-" + std::to_string(seed()) + ".db");
  std::string error;
  auto backend = services::BackendHost::Start(db, "127.0.0.1", 0, {}, error);
  ASSERT_TRUE(backend) << error;
  // A published version tells the two backends apart: the first test counts two "No Version Found"
  // lines with the embedded one, and here there must be none.
  ASSERT_TRUE(backend->store().SetTitleData("Version", "99", error));
  SimConfig c = Config();
  c.backendUrl = backend->url();
  std::vector<Json> events = EventsOf(c);
  EXPECT_EQ(Count(events, "log", "No Version Found"), 0u);
  EXPECT_EQ(backend->store().AccountCount(), 2);
  // The backend is destroyed before its database files are removed. -wal and -shm are SQLite's
  // side files; removing one that does not exist is no error.
  backend.reset();
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
}

}  // namespace
}  // namespace hf::sim
