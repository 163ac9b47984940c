#include "net/sim/FramePool.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HF_CPU_RELAX() _mm_pause()
#else
#define HF_CPU_RELAX() std::this_thread::yield()
#endif

namespace hf::net {
namespace {

// How long a thread polls before it sleeps: longer than the gap between two frames of a
// busy run (tens of microseconds, the server's pass between them), short enough to cost
// little when the run is paced to the wall clock. Waking a sleeping thread takes about as
// long as a whole frame of a small room, which is what the polling saves. After a few
// rounds of pausing, each poll yields the core: on a machine with more runnable threads
// than cores a poller must not keep a descheduled worker (whose App the frame waits for)
// off its core.
constexpr auto kSpinTime = std::chrono::microseconds(100);
constexpr int kPauseRounds = 64;

// Polls until `done()` holds or the spin time has passed; true when `done()` held.
template <class Done>
bool SpinUntil(Done done) {
  for (int i = 0; i < kPauseRounds; ++i) {
    if (done()) return true;
    HF_CPU_RELAX();
  }
  const auto until = std::chrono::steady_clock::now() + kSpinTime;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
}

}  // namespace

FramePool::FramePool(int threads) : lanes_(static_cast<std::size_t>(std::max(threads, 1))) {
  const int workers = std::max(threads, 1) - 1;
  workers_.reserve(static_cast<std::size_t>(workers));
  for (int i = 0; i < workers; ++i) {
    workers_.emplace_back(
        [this, i](const std::stop_token& stop) { WorkerLoop(stop, i + 1); });
  }
}

FramePool::~FramePool() {
  for (std::jthread& w : workers_) w.request_stop();
  batch_.fetch_add(1);
  batch_.notify_all();
  workers_.clear();  // joins
}

void FramePool::Run(int count, const std::function<void(int)>& job) {
  if (count <= 0) return;
  if (count > kMaxJobs) throw std::length_error("FramePool: more than 65535 jobs in one batch");
  if (workers_.empty() || count == 1) {
    for (int i = 0; i < count; ++i) job(i);
    return;
  }
  const std::uint32_t batch = batch_.load() + 1;
  error_ = nullptr;
  errorIndex_ = -1;
  job_.store(&job);
  count_.store(count);
  finished_.store(0);
  const auto lanes = static_cast<std::uint64_t>(lanes_.size());
  for (std::uint64_t l = 0; l < lanes; ++l) {
    const std::uint64_t front = l * static_cast<std::uint64_t>(count) / lanes;
    const std::uint64_t back = (l + 1) * static_cast<std::uint64_t>(count) / lanes;
    lanes_[l].ticket.store((static_cast<std::uint64_t>(batch) << 32) | (front << 16) | back);
  }
  batch_.store(batch);
  batch_.notify_all();

  Work(batch, 0);
  if (!SpinUntil([&] { return finished_.load() >= count; })) {
    for (int seen = finished_.load(); seen < count; seen = finished_.load()) finished_.wait(seen);
  }
  if (error_) std::rethrow_exception(error_);
}

int FramePool::Take(std::uint32_t batch, int from, bool own) {
  std::atomic<std::uint64_t>& ticket = lanes_[static_cast<std::size_t>(from)].ticket;
  std::uint64_t t = ticket.load();
  for (;;) {
    if (static_cast<std::uint32_t>(t >> 32) != batch) return -1;
    const auto front = static_cast<std::uint32_t>((t >> 16) & 0xffffu);
    const auto back = static_cast<std::uint32_t>(t & 0xffffu);
    if (front >= back) return -1;
    const std::uint64_t next = own ? t + (std::uint64_t{1} << 16) : t - 1;
    if (ticket.compare_exchange_weak(t, next)) return static_cast<int>(own ? front : back - 1);
  }
}

void FramePool::Work(std::uint32_t batch, int lane) {
  const int lanes = static_cast<int>(lanes_.size());
  for (int k = 0; k < lanes; ++k) {
    const int from = (lane + k) % lanes;
    // The lane still named this batch when the index was taken, so the job and the count
    // are this batch's: the next batch cannot start before this index is finished.
    for (int index = Take(batch, from, k == 0); index >= 0; index = Take(batch, from, k == 0)) {
      RunJob(index);
    }
  }
}

void FramePool::RunJob(int index) {
  const std::function<void(int)>* job = job_.load();
  const int count = count_.load();
  try {
    (*job)(index);
  } catch (...) {
    std::lock_guard lock(errorMutex_);
    if (errorIndex_ < 0 || index < errorIndex_) {
      errorIndex_ = index;
      error_ = std::current_exception();
    }
  }
  if (finished_.fetch_add(1) + 1 == count) finished_.notify_one();
}

void FramePool::WorkerLoop(const std::stop_token& stop, int lane) {
  std::uint32_t seen = batch_.load();
  while (!stop.stop_requested()) {
    std::uint32_t now = seen;
    if (!SpinUntil([&] { return (now = batch_.load()) != seen; })) {
      batch_.wait(seen);
      continue;
    }
    seen = now;
    if (stop.stop_requested()) return;
    Work(now, lane);
  }
}

}  // namespace hf::net
