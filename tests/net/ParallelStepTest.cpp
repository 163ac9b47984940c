// Stepping Apps on several threads: the frame pool runs every job once and reports the
// first failure; the loopback network, held while clients on their own threads send,
// delivers exactly what it would have had they sent one after another in lane order;
// and the harness calls its after-frame hook once per App, after that App's frame.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "NetFixture.h"
#include "net/sim/FramePool.h"
#include "net/sim/SimHarness.h"
#include "net/transport/LoopbackTransport.h"
#include "net/transport/TimeSource.h"

namespace hf::net {
namespace {

TEST(FramePoolTest, RunsEveryIndexOnceInEveryBatch) {
  FramePool pool(4);
  ASSERT_EQ(pool.threads(), 4);
  // Batches of many sizes back to back, as frames follow each other, some smaller than
  // the pool and some empty.
  for (int batch = 0; batch < 300; ++batch) {
    const int count = batch % 41;
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
    pool.Run(count, [&](int i) { runs[static_cast<std::size_t>(i)].fetch_add(1); });
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << "batch " << batch << " job " << i;
    }
  }
}

TEST(FramePoolTest, RethrowsTheLowestFailingIndexAfterTheOthersFinish) {
  FramePool pool(3);
  std::atomic<int> finished{0};
  try {
    pool.Run(20, [&](int i) {
      if (i == 13 || i == 4) throw std::runtime_error("job " + std::to_string(i));
      finished.fetch_add(1);
    });
    ADD_FAILURE() << "no exception reached the caller";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "job 4");
  }
  EXPECT_EQ(finished.load(), 18);
  // The pool is still usable after a failed batch.
  std::atomic<int> again{0};
  pool.Run(5, [&](int) { again.fetch_add(1); });
  EXPECT_EQ(again.load(), 5);
}

TEST(FramePoolTest, RefusesABatchTooLargeToShareOutAndRunsNoneOfIt) {
  FramePool pool(3);
  std::atomic<int> runs{0};
  EXPECT_THROW(pool.Run(FramePool::kMaxJobs + 1, [&](int) { runs.fetch_add(1); }),
               std::length_error);
  EXPECT_EQ(runs.load(), 0);
  pool.Run(FramePool::kMaxJobs, [&](int) { runs.fetch_add(1); });
  EXPECT_EQ(runs.load(), FramePool::kMaxJobs);
}

// One loopback network with a server and three laned clients.
struct World {
  explicit World(const LinkConditions& c) {
    net.SetConditions(c);
    server = net.Listen("room");
    for (int i = 0; i < 3; ++i) lanes.push_back(net.AddLane());
  }
  // Runs the clients' work of one frame: on one thread in lane order, or each client on
  // a thread of its own, in reverse order of start, while the network is held.
  void Frame(bool held, const std::function<void(int)>& work) {
    if (!held) {
      for (int i = 0; i < 3; ++i) work(i);
      return;
    }
    net.Hold();
    std::vector<std::thread> threads;
    for (int i = 2; i >= 0; --i) threads.emplace_back(work, i);
    for (std::thread& t : threads) t.join();
    net.Release();
  }
  std::vector<TransportEvent> Advance(std::int64_t us) {
    clock.Advance(us);
    std::vector<TransportEvent> out;
    server->Poll(out);
    for (auto& c : clients) {
      if (c) c->Poll(clientEvents);
    }
    return out;
  }

  VirtualTimeSource clock;
  LoopbackNetwork net{clock, 99};
  std::unique_ptr<Transport> server;
  std::vector<int> lanes;
  std::unique_ptr<Transport> clients[3];
  std::vector<TransportEvent> clientEvents;
};

using Seen = std::tuple<int, PeerId, int, Bytes, std::int64_t>;

std::vector<Seen> Flatten(const std::vector<TransportEvent>& events) {
  std::vector<Seen> out;
  for (const TransportEvent& e : events) {
    out.emplace_back(static_cast<int>(e.type), e.peer, static_cast<int>(e.channel), e.data,
                     e.arrivalUs);
  }
  return out;
}

// What the server hears of three clients that connect, send on both channels (with
// jitter and loss drawing from the network's generator) and, for the last, hang up.
std::vector<Seen> ServerHears(bool held) {
  World w(LinkConditions{.latencyMs = 5, .jitterMs = 8, .loss = 0.3});
  std::vector<TransportEvent> heard;
  w.Frame(held, [&](int i) {
    w.clients[i] = w.net.Connect("room", w.lanes[static_cast<std::size_t>(i)]);
  });
  for (const TransportEvent& e : w.Advance(20'000)) heard.push_back(e);
  w.Frame(held, [&](int i) {
    for (std::uint8_t k = 0; k < 6; ++k) {
      const Bytes data{static_cast<std::uint8_t>(i), k};
      EXPECT_TRUE(w.clients[i]->Send(kServerPeer, Channel::Reliable, data));
      EXPECT_TRUE(w.clients[i]->Send(kServerPeer, Channel::Unsequenced, data));
    }
    if (i == 2) w.clients[i]->Disconnect(kServerPeer);
  });
  for (const TransportEvent& e : w.Advance(40'000)) heard.push_back(e);
  return Flatten(heard);
}

TEST(LoopbackHoldTest, HeldSendsFromManyThreadsArriveAsIfSentLaneByLane) {
  const std::vector<Seen> oneByOne = ServerHears(false);
  const std::vector<Seen> held = ServerHears(true);
  // Connections, both channels and the hang-up all took part.
  int connected = 0, received = 0, disconnected = 0;
  for (const Seen& s : oneByOne) {
    const auto type = static_cast<TransportEvent::Type>(std::get<0>(s));
    connected += type == TransportEvent::Type::Connected;
    received += type == TransportEvent::Type::Received;
    disconnected += type == TransportEvent::Type::Disconnected;
  }
  EXPECT_EQ(connected, 3);
  EXPECT_EQ(disconnected, 1);
  EXPECT_GT(received, 18);  // every reliable packet, and the unsequenced ones not lost
  EXPECT_LT(received, 36);  // some unsequenced ones lost
  EXPECT_EQ(held, oneByOne);
}

TEST(SimHarnessThreadsTest, TheAfterFrameHookRunsOncePerAppAfterItsFrame) {
  SimOptions o = testing::NetOptions(5);
  o.threads = 3;
  SimHarness sim(o);
  ASSERT_EQ(sim.threads(), 3);
  std::vector<std::vector<std::int64_t>> seen(5);
  std::atomic<int> inHooks{0};
  bool overlapAtCommit = false;
  sim.SetAfterFrame([&](int i) {
    inHooks.fetch_add(1);
    // The App's own frame is over: its frame count already includes this frame.
    seen[static_cast<std::size_t>(i)].push_back(sim.app(i).clock().frameCount());
    inHooks.fetch_sub(1);
  });
  int commits = 0;
  sim.SetAfterFrames([&] {
    ++commits;
    overlapAtCommit = overlapAtCommit || inHooks.load() != 0;
    for (const auto& s : seen) EXPECT_EQ(static_cast<int>(s.size()), commits);
  });
  for (int step = 0; step < 20; ++step) sim.Step();
  EXPECT_EQ(commits, 20);
  EXPECT_FALSE(overlapAtCommit);
  for (const auto& s : seen) {
    ASSERT_EQ(s.size(), 20u);
    for (std::size_t k = 0; k < s.size(); ++k) EXPECT_EQ(s[k], static_cast<std::int64_t>(k + 1));
  }
}

}  // namespace
}  // namespace hf::net
