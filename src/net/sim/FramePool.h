// A fixed set of worker threads that runs one batch of independent jobs at a time (the
// Apps of one frame) and returns when all are done. The calling thread works too, so a
// pool of N threads starts N-1 workers; with one thread every job runs on the caller.
//
// Jobs are handed out one index at a time, so Apps of unequal cost even out across the
// threads. Between batches the workers spin briefly (a frame of the simulator follows the
// last one within microseconds) and then sleep until the next batch.
#pragma once

#include <atomic>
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
  // here after the others have finished. Not reentrant: one batch at a time.
  void Run(int count, const std::function<void(int)>& job);

 private:
  void WorkerLoop(const std::stop_token& stop);
  // Takes indices of batch `batch` until none are left.
  void Work(std::uint32_t batch);

  std::vector<std::jthread> workers_;
  // Batch number, raised to start a batch; workers wait on it.
  std::atomic<std::uint32_t> batch_{0};
  // (batch << 32) | next index to hand out: a worker of a finished batch cannot take an
  // index of the next one.
  std::atomic<std::uint64_t> ticket_{0};
  std::atomic<const std::function<void(int)>*> job_{nullptr};
  std::atomic<int> count_{0};
  std::atomic<int> finished_{0};
  std::mutex errorMutex_;
  std::exception_ptr error_;
  int errorIndex_ = -1;
};

}  // namespace hf::net
