// The real backend against hostile clients on loopback: slow connections that would
// hold every worker, too many connections from one address, and requests built to make
// it read or unpack far more than its limits. Honest logins get through throughout,
// and no bomb grows the process by more than a few MiB.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BackendFixture.h"
#include "RawHttp.h"

namespace hf::testing {
namespace {

using services::protocol::kLoginWithDevicePath;

const std::string kLoginHead = std::string("POST ") + kLoginWithDevicePath + " HTTP/1.1\r\nHost: x\r\n";

// A login that must be answered within a second.
bool QuickLogin(services::BackendHost& backend, const std::string& device) {
  httplib::Client c(backend.url());
  c.set_connection_timeout(1, 0);
  c.set_read_timeout(1, 0);
  c.set_write_timeout(1, 0);
  nlohmann::json body{{"titleId", "hordefall"}, {"deviceName", "Pixel"},
                      {"deviceId", device},     {"createAccount", true}};
  auto r = c.Post(kLoginWithDevicePath, body.dump(), "application/json");
  return r && r->status == 200;
}

TEST_F(BackendFixture, HonestLoginsGetThroughWhileSlowConnectionsHangOn) {
  // 200 connections from ten addresses, each a request head that never ends: one
  // byte every 200 ms.
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int a = 0; a < 10; ++a) {
    std::string from = "127.0.1." + std::to_string(a + 1);
    for (int i = 0; i < 20; ++i) {
      slow.push_back(std::make_unique<RawConnection>(backend().port(), from.c_str()));
      ASSERT_TRUE(slow.back()->connected());
      ASSERT_TRUE(slow.back()->Send(kLoginHead));
    }
  }
  std::atomic<bool> stop{false};
  std::thread drip([&] {
    for (int round = 0; round < 50 && !stop; ++round) {
      for (auto& c : slow) c->Send("X");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(QuickLogin(backend(), "honest-" + std::to_string(i))) << "login " << i;
  }
  EXPECT_GE(backend().server().openConnections(), 200u) << "the slow ones were still open";
  stop = true;
  drip.join();
}

TEST_F(BackendFixture, ASlowRequestIsCutOffAtItsDeadline) {
  services::HttpLimits limits = services::BackendServer::DefaultLimits();
  limits.requestTimeoutMs = 300;
  limits.idleTimeoutMs = 300;
  Restart(limits);

  RawConnection dripping(backend().port());
  ASSERT_TRUE(dripping.Send(kLoginHead));
  // Still sending, but the request as a whole is late.
  for (int i = 0; i < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    dripping.Send("X");
  }
  EXPECT_EQ(dripping.Status(), 408);

  RawConnection idle(backend().port());
  EXPECT_EQ(idle.Reply(), "") << "an idle connection is closed without a word";
}

TEST_F(BackendFixture, ConnectionsPerAddressAreCapped) {
  services::HttpLimits limits = services::BackendServer::DefaultLimits();
  limits.maxConnectionsPerAddress = 4;
  Restart(limits);

  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<RawConnection>(backend().port(), "127.0.2.1"));
    ASSERT_TRUE(held.back()->connected());
  }
  RawConnection fifth(backend().port(), "127.0.2.1");
  EXPECT_EQ(fifth.Status(), 503);
  EXPECT_TRUE(QuickLogin(backend(), "another-address"));
  held.clear();
  // The address's count falls as its connections close.
  for (int tries = 0; tries < 50 && backend().server().openConnections() > 0; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  RawConnection again(backend().port(), "127.0.2.1");
  ASSERT_TRUE(again.Send(kLoginHead + "Content-Length: 2\r\n\r\n{}"));
  EXPECT_EQ(again.Status(), 400) << "served (and refused by the handler), not turned away";
}

TEST_F(BackendFixture, AKeptAliveConnectionCarriesSeveralRequests) {
  httplib::Client c(backend().url());
  c.set_keep_alive(true);
  nlohmann::json body{{"titleId", "hordefall"}, {"deviceName", "Pixel"},
                      {"deviceId", "kept"},     {"createAccount", true}};
  for (int i = 0; i < 3; ++i) {
    auto r = c.Post(kLoginWithDevicePath, body.dump(), "application/json");
    ASSERT_TRUE(r) << "request " << i;
    EXPECT_EQ(r->status, 200);
  }
  EXPECT_EQ(backend().server().openConnections(), 1u);
}

struct Bomb {
  const char* name;
  std::string head;
  std::string piece;  // sent again and again after the head
  std::uint64_t maxBytes;
  int status;
};

TEST_F(BackendFixture, MemoryBombsAreRefusedEarly) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  const std::string chunk8k = "2000\r\n" + std::string(8192, 'a') + "\r\n";
  const std::vector<Bomb> bombs = {
      {"256 MiB of 8 KB headers", kLoginHead, "X-Pad: " + std::string(8192, 'a') + "\r\n",
       256 * kMiB, 431},
      {"a 64 MiB chunked body", kLoginHead + "Transfer-Encoding: chunked\r\n\r\n", chunk8k,
       64 * kMiB, 413},
      {"a gzip body", kLoginHead + "Content-Encoding: gzip\r\nContent-Length: 3000\r\n\r\n",
       std::string(3000, '\x1f'), 3000, 415},
      {"gzip and chunked",
       kLoginHead + "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n", chunk8k,
       254 * 1024, 415},
      {"Content-Length: 1000000000000", kLoginHead + "Content-Length: 1000000000000\r\n\r\n",
       std::string(64 * 1024, '{'), 7 * 1024 * kMiB, 413},
      {"Content-Length: -5", kLoginHead + "Content-Length: -5\r\n\r\n", "{}", 1, 400},
  };
  ASSERT_TRUE(QuickLogin(backend(), "before"));
  const std::int64_t before = ResidentBytes();
  for (const Bomb& b : bombs) {
    SCOPED_TRACE(b.name);
    RawConnection c(backend().port());
    std::uint64_t sent = c.Flood(b.head, b.piece, b.maxBytes);
    EXPECT_EQ(c.Status(), b.status);
    EXPECT_LT(sent, 16 * kMiB) << "answered long before the bomb was all sent";
    EXPECT_LT(ResidentBytes() - before, static_cast<std::int64_t>(16 * kMiB));
    EXPECT_TRUE(QuickLogin(backend(), std::string("after ") + b.name));
  }
}

}  // namespace
}  // namespace hf::testing
