// hordefall-backend as a program: publishing title data from the command line, then
// serving it over HTTP from the same file, and stopping cleanly on SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "BackendFixture.h"

extern char** environ;

namespace hf::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The backend program with its stdout on a pipe; killed and reaped if still running.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args, const char* binary = HF_BACKEND_BINARY) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    out_ = fds[0];
    std::vector<std::string> argv{binary};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, binary, &actions, nullptr, cargv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  std::optional<std::string> ReadLine() {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    for (;;) {
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[256];
      ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  void Signal(int sig) { kill(pid_, sig); }
  // The exit code, or -1 when the program did not exit normally within a few seconds.
  int Wait() {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (Clock::now() < deadline) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(5000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  std::string buffer_;
};

int ExitCodeOf(const std::vector<std::string>& args) {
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
  EXPECT_EQ(ExitCodeOf({"set-title-data", "Version", "1.6\xff", "--db", db}), 2) << "not UTF-8";

  Program server({"--db", db, "--host", "127.0.0.1", "--port", "0"});
  std::optional<std::string> line = server.ReadLine();
  ASSERT_TRUE(line);
  std::smatch m;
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
  EXPECT_EQ(server.ReadLine(), "hordefall-backend: stopped");
  EXPECT_EQ(server.Wait(), 0);
}

// A port that was free a moment ago.
std::uint16_t FreePort(const std::filesystem::path& scratch) {
  std::string error;
  auto probe = services::BackendHost::Start(scratch / "probe.db", "127.0.0.1", 0, {}, error);
  return probe ? probe->port() : 0;
}

TEST(BackendProgram, TheRoomServerServesTheBackendUnlessToldNotTo) {
  TempDir dir("server-backend");
  std::string db = (dir.path() / "server.db").string();
  ASSERT_EQ(ExitCodeOf({"set-title-data", "Version", "1.8", "--db", db}), 0);
  std::uint16_t port = FreePort(dir.path());
  ASSERT_NE(port, 0);
  httplib::Client http("http://127.0.0.1:" + std::to_string(port));
  nlohmann::json login{{"titleId", "hordefall"},
                       {"deviceName", "Pixel"},
                       {"deviceId", "phone"},
                       {"createAccount", true}};
  {
    Program server({"--host", "127.0.0.1", "--port", "0", "--backend-host", "127.0.0.1",
                    "--backend-port", std::to_string(port), "--backend-db", db},
                   HF_SERVER_BINARY);
    ASSERT_TRUE(server.ReadLine()) << "the room network is up, and the backend before it";
    auto r = http.Post(services::protocol::kLoginWithDevicePath, login.dump(), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
  }
  {
    Program server({"--host", "127.0.0.1", "--port", "0", "--backend-port", std::to_string(port),
                    "--no-backend"},
                   HF_SERVER_BINARY);
    ASSERT_TRUE(server.ReadLine());
    EXPECT_FALSE(
        http.Post(services::protocol::kLoginWithDevicePath, login.dump(), "application/json"));
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
  }
}

}  // namespace
}  // namespace hf::testing
