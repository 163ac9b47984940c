// The backend over loopback: device logins per second with 16 phones logging in at
// once, and the 99th percentile of a login's latency. Each login is of a new device,
// so every one writes an account and a session; with a fresh connection per login (as
// a phone's first call) and with one kept-alive connection per phone; on the SQLite
// store and on a PostgreSQL cluster of the benchmark's own (as the store tests start). And the same
// latency for one phone at a time while 1,000 slow connections hang on.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "services/BackendHost.h"
#include "services/BackendProtocol.h"
#include "support/PostgresCluster.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kClients = 16;
constexpr int kLoginsPerClient = 25;

class BenchBackend {
 public:
  explicit BenchBackend(bool postgres = false) {
    std::random_device seed;
    dir_ = fs::temp_directory_path() / ("hf-services-bench-" + std::to_string(seed()));
    fs::create_directories(dir_);
    std::string error;
    fs::path db = dir_ / "bench.db";
    if (postgres) {
      cluster_ = std::make_unique<hf::testing_support::PostgresCluster>();
      if (!cluster_->running()) throw std::runtime_error(cluster_->error());
      db = cluster_->CreateDatabase(error);
      if (db.empty()) throw std::runtime_error(error);
    }
    host_ = hf::services::BackendHost::Start(db, "127.0.0.1", 0, {}, error);
    if (!host_) throw std::runtime_error(error);
  }
  ~BenchBackend() {
    host_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string url() const { return host_->url(); }
  std::uint16_t port() const { return host_->port(); }
  std::size_t openConnections() const { return host_->server().openConnections(); }

 private:
  fs::path dir_;
  std::unique_ptr<hf::testing_support::PostgresCluster> cluster_;
  std::unique_ptr<hf::services::BackendHost> host_;
};

void BM_DeviceLogins16Clients(benchmark::State& state) {
  const bool keepAlive = state.range(0) != 0;
  const bool postgres = state.range(1) != 0;
  std::unique_ptr<BenchBackend> started;
  try {
    started = std::make_unique<BenchBackend>(postgres);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  BenchBackend& backend = *started;
  std::atomic<long> nextDevice{0};
  std::vector<double> latenciesMs;
  std::atomic<long> failures{0};
  double seconds = 0;
  long logins = 0;

  for (auto _ : state) {
    std::vector<std::vector<double>> perClient(kClients);
    std::vector<std::thread> clients;
    auto start = Clock::now();
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        std::unique_ptr<httplib::Client> kept;
        if (keepAlive) {
          kept = std::make_unique<httplib::Client>(backend.url());
          kept->set_keep_alive(true);
          kept->set_tcp_nodelay(true);
        }
        for (int i = 0; i < kLoginsPerClient; ++i) {
          nlohmann::json body{{"titleId", "hordefall"},
                              {"deviceName", "Bench phone"},
                              {"deviceId", "bench-device-" + std::to_string(nextDevice++)},
                              {"createAccount", true}};
          auto t0 = Clock::now();
          bool ok = false;
          if (kept) {
            auto r = kept->Post(hf::services::protocol::kLoginWithDevicePath, body.dump(),
                                "application/json");
            ok = r && r->status == 200;
          } else {
            httplib::Client fresh(backend.url());
            fresh.set_tcp_nodelay(true);
            auto r = fresh.Post(hf::services::protocol::kLoginWithDevicePath, body.dump(),
                                "application/json");
            ok = r && r->status == 200;
          }
          auto t1 = Clock::now();
          if (!ok) ++failures;
          perClient[c].push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
      });
    }
    for (auto& t : clients) t.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    logins += kClients * kLoginsPerClient;
    for (auto& v : perClient) latenciesMs.insert(latenciesMs.end(), v.begin(), v.end());
  }

  std::sort(latenciesMs.begin(), latenciesMs.end());
  auto percentile = [&](double p) {
    if (latenciesMs.empty()) return 0.0;
    auto i = static_cast<std::size_t>(p * static_cast<double>(latenciesMs.size() - 1));
    return latenciesMs[i];
  };
  state.counters["logins_per_s"] = seconds > 0 ? static_cast<double>(logins) / seconds : 0;
  state.counters["p50_ms"] = percentile(0.50);
  state.counters["p99_ms"] = percentile(0.99);
  state.counters["failures"] = static_cast<double>(failures.load());
  state.SetLabel(std::string(postgres ? "PostgreSQL, " : "SQLite, ") +
                 (keepAlive ? "kept-alive connections" : "a connection per login"));
}
BENCHMARK(BM_DeviceLogins16Clients)
    ->ArgNames({"keepalive", "postgres"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// A connection that sends a request head one byte at a time and never finishes it,
// from 127.0.x.y so that the per-address limit does not turn it away.
class SlowConnection {
 public:
  SlowConnection(std::uint16_t port, int index) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl((127u << 24) | (3u << 16) | static_cast<std::uint32_t>(1 + index / 20));
    ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    Send("POST /v1/login/device HTTP/1.1\r\nHost: x\r\n");
  }
  ~SlowConnection() { ::close(fd_); }
  SlowConnection(const SlowConnection&) = delete;
  SlowConnection& operator=(const SlowConnection&) = delete;
  bool ok() const { return ok_; }
  void Send(const char* bytes) { (void)::send(fd_, bytes, std::strlen(bytes), MSG_NOSIGNAL | MSG_DONTWAIT); }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

void BM_LoginsUnderSlowConnections(benchmark::State& state) {
  const int slowCount = static_cast<int>(state.range(0));
  BenchBackend backend;
  const std::uint16_t port = backend.port();
  std::vector<std::unique_ptr<SlowConnection>> slow;
  for (int i = 0; i < slowCount; ++i) slow.push_back(std::make_unique<SlowConnection>(port, i));
  std::atomic<bool> stop{false};
  // One byte a connection every 200 ms: each stays within the library's read timeout.
  std::thread drip([&] {
    while (!stop) {
      for (auto& c : slow) c->Send("X");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  std::vector<double> latenciesMs;
  long failures = 0, device = 0;
  for (auto _ : state) {
    nlohmann::json body{{"titleId", "hordefall"},
                        {"deviceName", "Bench phone"},
                        {"deviceId", "slow-bench-" + std::to_string(device++)},
                        {"createAccount", true}};
    auto t0 = Clock::now();
    httplib::Client c(backend.url());
    c.set_connection_timeout(5, 0);
    c.set_read_timeout(5, 0);
    auto r = c.Post(hf::services::protocol::kLoginWithDevicePath, body.dump(), "application/json");
    auto t1 = Clock::now();
    if (!r || r->status != 200) ++failures;
    double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    latenciesMs.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  // The slow ones were still there when the last login was timed.
  state.counters["open_at_end"] = static_cast<double>(backend.openConnections());
  stop = true;
  drip.join();
  std::sort(latenciesMs.begin(), latenciesMs.end());
  auto at = [&](double p) {
    return latenciesMs.empty() ? 0.0 : latenciesMs[static_cast<std::size_t>(p * static_cast<double>(latenciesMs.size() - 1))];
  };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["failures"] = static_cast<double>(failures);
  int connected = 0;
  for (auto& c : slow) connected += c->ok() ? 1 : 0;
  state.counters["slow_connected"] = connected;
}
BENCHMARK(BM_LoginsUnderSlowConnections)
    ->ArgNames({"slow"})
    ->Arg(1000)
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
