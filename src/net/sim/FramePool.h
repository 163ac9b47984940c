// A fixed set of worker threads that runs one batch of independent jobs at a time (the
// Apps of one frame) and returns when all are done. The calling thread works too, so a
// pool of N threads starts N-1 workers; with one thread every job runs on the caller.
//
// Each thread has a home share of the indices (a contiguous run, the same from batch to
// batch for the same count) and takes from its front one at a time; a thread whose share
// is done takes from the back of the others' shares, so Apps of unequal cost, or a thread
// the scheduler has put aside, even out. Keeping an App on the same thread frame after
// frame keeps its memory in that core's cache and its allocations in that thread's
// malloc arena. Between batches the workers spin briefly (a frame of the simulator follows the
// last one within microseconds) and then sleep until the next batch.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace hf::net {

class FramePool {
 public:
  explicit FramePool(int threads);
  ~FramePool();
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Runs job(0) … job(count-1), each exactly once, on the pool's threads, and returns
  // once all have returned. If jobs throw, the exception of the lowest index is rethrown
  // here after the others have finished. Not reentrant: one batch at a time. At most
  // kMaxJobs jobs a batch (std::length_error otherwise).
  static constexpr int kMaxJobs = 0xffff;
  void Run(int count, const std::function<void(int)>& job);

 private:
  void WorkerLoop(const std::stop_token& stop, int lane);
  // Takes indices of batch `batch`, from lane `lane` first, until none are left.
  void Work(std::uint32_t batch, int lane);
  // Takes one index of `batch` from lane `from`: its front for its own thread, its back
  // for another; -1 when it has none left.
  int Take(std::uint32_t batch, int from, bool own);
  void RunJob(int index);

  // One thread's share: (batch << 32) | (front << 16) | back, indices front..back-1 left.
  // The batch number keeps a late thread of a finished batch from taking an index of the
  // next one. Each on a cache line of its own: the lanes are taken from concurrently.
  struct alignas(64) Lane {
    std::atomic<std::uint64_t> ticket{0};
  };

  std::vector<std::jthread> workers_;
  // Batch number, raised to start a batch; workers wait on it.
  std::atomic<std::uint32_t> batch_{0};
  std::vector<Lane> lanes_;
  std::atomic<const std::function<void(int)>*> job_{nullptr};
  std::atomic<int> count_{0};
  std::atomic<int> finished_{0};
  std::mutex errorMutex_;
  std::exception_ptr error_;
  int errorIndex_ = -1;
};

}  // namespace hf::net
