// hordefall-backend as a program: publishing title data from the command line, then
// serving it over HTTP from the same file, and stopping cleanly on SIGTERM.
#include <chrono>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "BackendFixture.h"
#include "support/ChildProcess.h"

namespace hf::testing {
namespace {

// A program with its stdout on a pipe and its stderr discarded, waited for a few seconds
// at most at each step.
class Program : public testing_support::ChildProcess {
 public:
  // The backend is the default binary; the room server test passes its own path instead.
  explicit Program(const std::vector<std::string>& args, const char* binary = HF_BACKEND_BINARY)
      : ChildProcess(binary, args, /*quiet=*/true) {}
  // Hides the base method that takes a deadline. Every call gets ten seconds of its own, so a slow
  // earlier step takes nothing from a later one.
  std::optional<std::string> ReadLine() {
    return ChildProcess::ReadLine(Clock::now() + std::chrono::seconds(10));
  }
  // The exit code, or -1 when the program did not exit normally within a few seconds.
  int Wait() {
    // The result can be ignored: after a timeout the child is not marked as exited, and exitCode()
    // then gives -1, as it does for a child ended by a signal.
    WaitExit(Clock::now() + std::chrono::seconds(10));
    return exitCode();
  }
};

int ExitCodeOf(const std::vector<std::string>& args) {
  // A command that hangs yields -1 here, and the destructor then kills it, so it cannot keep the
  // database file open for the next command.
  Program p(args);
  return p.Wait();
}

TEST(BackendProgram, PublishesTitleDataAndServesIt) {
  TempDir dir("backend-program");
  std::string db = (dir.path() / "title.db").string();
  EXPECT_EQ(ExitCodeOf({"--help"}), 0);
  EXPECT_EQ(ExitCodeOf({"set-title-data", "Version", "1.6", "--db", db}), 0);
  EXPECT_EQ(ExitCodeOf({"set-title-data", "", "1.6", "--db", db}), 2) << "an empty key is refused";
  EXPECT_EQ(ExitCodeOf({"set-title-data", "Version"}), 2) << "no value and no file";
  // The byte 0xff occurs nowhere in valid UTF-8. The key already holds 1.6, so the final check on
  // the served value also shows that this refused write left it alone.
  EXPECT_EQ(ExitCodeOf({"set-title-data", "Version", "1.6\xff", "--db", db}), 2) << "not UTF-8";

  // With port 0 the real port is known only from the line the program prints. Reading that line
  // also holds the test back until the server is listening.
  Program server({"--db", db, "--host", "127.0.0.1", "--port", "0"});
  std::optional<std::string> line = server.ReadLine();
  ASSERT_TRUE(line);
  std::smatch m;
  // The match refers to characters inside *line, so line must stay unchanged for as long as m is
  // used.
  ASSERT_TRUE(std::regex_search(*line, m, std::regex("listening on 127\\.0\\.0\\.1:(\\d+)")))
      << *line;
  httplib::Client http("http://127.0.0.1:" + m[1].str());
  nlohmann::json login{{"titleId", "hordefall"},
                       {"deviceName", "Pixel"},
                       {"deviceId", "phone"},
                       {"createAccount", true}};
  auto r = http.Post(services::protocol::kLoginWithDevicePath, login.dump(), "application/json");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  std::string token = nlohmann::json::parse(r->body)["sessionToken"];
  auto data = http.Get(services::protocol::kTitleDataPath, {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(data);
  EXPECT_EQ(nlohmann::json::parse(data->body)["data"]["Version"], "1.6");

  server.Signal(SIGTERM);
  // A missing line is nullopt, which compares unequal to the text, so a silent exit fails here
  // too.
  EXPECT_EQ(server.ReadLine(), "hordefall-backend: stopped");
  EXPECT_EQ(server.Wait(), 0);
}

// The room key is a secret in a file: one that cannot be read or holds nothing stops the
// program before it serves (a backend that took every result, or none, by mistake).
TEST(BackendProgram, RefusesARoomKeyFileItCannotUse) {
  TempDir dir("backend-key");
  const std::string db = (dir.path() / "keys.db").string();
  const auto empty = dir.path() / "empty.key", blank = dir.path() / "blank.key";
  std::ofstream(empty).flush();
  std::ofstream(blank) << "\n";
  for (const std::string& key :
       {(dir.path() / "missing.key").string(), empty.string(), blank.string(), dir.path().string()}) {
    EXPECT_EQ(ExitCodeOf({"--db", db, "--host", "127.0.0.1", "--port", "0", "--room-key", key}), 1)
        << key;
  }
}

// A port that was free a moment ago.
std::uint16_t FreePort(const std::filesystem::path& scratch) {
  std::string error;
  auto probe = services::BackendHost::Start(scratch / "probe.db", "127.0.0.1", 0, {}, error);
  // The port is read before probe is destroyed on return, and destroying it frees the port for the
  // program under test. 0 reports that the probe could not start.
  return probe ? probe->port() : 0;
}

TEST(BackendProgram, TheRoomServerServesTheBackendUnlessToldNotTo) {
  TempDir dir("server-backend");
  std::string db = (dir.path() / "server.db").string();
  ASSERT_EQ(ExitCodeOf({"set-title-data", "Version", "1.8", "--db", db}), 0);
  std::uint16_t port = FreePort(dir.path());
  ASSERT_NE(port, 0);
  // No connection is made until a request is sent, so one client can be set up before either
  // server runs and serve both blocks.
  httplib::Client http("http://127.0.0.1:" + std::to_string(port));
  nlohmann::json login{{"titleId", "hordefall"},
                       {"deviceName", "Pixel"},
                       {"deviceId", "phone"},
                       {"createAccount", true}};
  {
    // The room port may be picked by the system, but the backend port has to be fixed in advance
    // because the test never parses it from the output.
    Program server({"--host", "127.0.0.1", "--port", "0", "--backend-host", "127.0.0.1",
                    "--backend-port", std::to_string(port), "--backend-db", db},
                   HF_SERVER_BINARY);
    ASSERT_TRUE(server.ReadLine()) << "the room network is up, and the backend before it";
    auto r = http.Post(services::protocol::kLoginWithDevicePath, login.dump(), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    server.Signal(SIGTERM);
    // Waiting for the exit matters beyond the exit code: a first server still holding the backend
    // port would answer the request in the next block.
    EXPECT_EQ(server.Wait(), 0);
  }
  {
    Program server({"--host", "127.0.0.1", "--port", "0", "--backend-port", std::to_string(port),
                    "--no-backend"},
                   HF_SERVER_BINARY);
    ASSERT_TRUE(server.ReadLine());
    // The result is false only when no HTTP response came back. An error status would still count
    // as a response, so this shows that nothing answers on the port.
    EXPECT_FALSE(
        http.Post(services::protocol::kLoginWithDevicePath, login.dump(), "application/json"));
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
  }
}

}  // namespace
}  // namespace hf::testing
