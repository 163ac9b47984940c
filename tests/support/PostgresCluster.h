// A PostgreSQL server of a test's own: a fresh cluster made by initdb in a scratch
// folder, listening on a free loopback port (and a unix socket in that folder), stopped
// and removed with the object. PostgreSQL refuses to run as root, so when the tests run
// as root the folder is handed to the unprivileged user `nobody` and the server's
// commands run as that user through runuser. The binaries are looked for in
// $HF_POSTGRES_BIN, then in Debian's /usr/lib/postgresql/<version>/bin; without them
// `error()` says so and the caller skips.
#pragma once

#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/FreePort.h"
#include "support/TempDir.h"

extern char** environ;

namespace hf::testing_support {

class PostgresCluster {
 public:
  PostgresCluster() : dir_("postgres") { Start(); }
  ~PostgresCluster() {
    if (running_) Run({Bin("pg_ctl"), "-D", Data(), "-m", "immediate", "-w", "stop"});
  }
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  bool running() const { return running_; }
  // Why the cluster is not running.
  const std::string& error() const { return error_; }

  // The libpq URI of database `name` on this cluster.
  std::string Uri(const std::string& name) const {
    return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port_) + "/" +
           name;
  }

  // A new, empty database; its URI, or "" with `error` set.
  std::string CreateDatabase(std::string& error) {
    std::string name = "store_" + std::to_string(++databases_);
    if (!Execute(Uri("postgres"), "CREATE DATABASE " + name, error)) return "";
    return Uri(name);
  }

  // Runs one SQL command on the database at `uri`; false with `error` set when it fails.
  static bool Execute(const std::string& uri, const std::string& sql, std::string& error) {
    std::vector<std::string> ignored;
    return Query(uri, sql, ignored, error);
  }
  // Runs a query and collects its first column.
  static bool Query(const std::string& uri, const std::string& sql,
                    std::vector<std::string>& column, std::string& error) {
    PGconn* conn = PQconnectdb(uri.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
      PGresult* r = PQexec(conn, sql.c_str());
      ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
      if (ok) {
        column.clear();
        for (int i = 0; i < PQntuples(r); ++i) column.emplace_back(PQgetvalue(r, i, 0));
      }
      PQclear(r);
    }
    if (!ok) error = PQerrorMessage(conn);
    PQfinish(conn);
    return ok;
  }

 private:
  static constexpr const char* kUser = "hordefall";

  void Start() {
    binDir_ = FindBinaries();
    if (binDir_.empty()) {
      error_ =
          "no PostgreSQL server binaries (initdb, pg_ctl): install Debian's postgresql package "
          "or set HF_POSTGRES_BIN";
      return;
    }
    if (geteuid() == 0) {
      passwd* nobody = getpwnam("nobody");
      if (!nobody || chown(dir_.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        error_ = "cannot hand the scratch folder to the user nobody";
        return;
      }
      runAs_ = {"runuser", "-u", "nobody", "--"};
    }
    if (!Run({Bin("initdb"), "-D", Data(), "-U", kUser, "-A", "trust", "-E", "UTF8", "--locale=C",
              "-N"})) {
      error_ = "initdb failed: " + log_;
      return;
    }
    // A port may be taken between probing and binding it: try a few.
    for (int attempt = 0; attempt < 3 && !running_; ++attempt) {
      port_ = FreePort();
      std::string options = "-p " + std::to_string(port_) + " -k " + dir_.path().string() +
                            " -c listen_addresses=127.0.0.1 -c fsync=off"
                            " -c synchronous_commit=off -c full_page_writes=off"
                            " -c shared_buffers=16MB";
      running_ = Run({Bin("pg_ctl"), "-D", Data(), "-l", (dir_.path() / "server.log").string(),
                      "-o", options, "-w", "-t", "30", "start"});
    }
    if (!running_) error_ = "pg_ctl start failed: " + log_ + ServerLog();
  }

  static std::string FindBinaries() {
    if (const char* env = std::getenv("HF_POSTGRES_BIN")) return env;
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
      if (std::filesystem::exists(entry.path() / "bin" / "initdb")) found.push_back(entry.path());
    }
    if (found.empty()) return "";
    // The newest version installed.
    auto newest = std::max_element(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return std::stoi(a.filename().string()) < std::stoi(b.filename().string());
    });
    return (*newest / "bin").string();
  }

  static std::uint16_t FreePort() { return FreeLoopbackPort(); }

  std::string Bin(const char* name) const { return binDir_ + "/" + name; }
  std::string Data() const { return (dir_.path() / "data").string(); }

  std::string ServerLog() const {
    std::ifstream in(dir_.path() / "server.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs a command (as `nobody` under root) with its output kept in `log_`; true when it
  // exits with 0.
  bool Run(std::vector<std::string> command) {
    command.insert(command.begin(), runAs_.begin(), runAs_.end());
    std::vector<char*> argv;
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string logFile = (dir_.path() / "command.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      log_ = "cannot run " + command[0];
      return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(logFile);
    std::stringstream s;
    s << in.rdbuf();
    log_ = s.str();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  TempDir dir_;
  std::string binDir_;
  std::vector<std::string> runAs_;
  std::uint16_t port_ = 0;
  bool running_ = false;
  int databases_ = 0;
  std::string error_;
  std::string log_;
};

}  // namespace hf::testing_support
