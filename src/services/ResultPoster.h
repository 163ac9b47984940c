// Posts the results of played maps to the backend, signed with the key the room server
// shares with it, from a thread of its own so the server's loop never waits on HTTP.
// A result whose post failed on the way (no reply, or a 5xx) is posted again, the same
// bytes each time, a bounded number of times with growing pauses: its matchId makes a
// second copy harmless, since the backend stores each match once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "services/MatchResult.h"

namespace hf::services {

struct ResultPosterSettings {
  std::string baseUrl;  // "http://host:port" of the backend
  std::string key;      // shared with the backend (its --room-key)
  int maxAttempts = 5;
  double firstRetryDelaySeconds = 0.5;  // doubled after each failed attempt
  double maxRetryDelaySeconds = 8;
  double timeoutSeconds = 5;  // per attempt: connecting, sending, reading
};

enum class PostOutcome {
  Stored,     // the backend stored it
  Duplicate,  // the backend already held a result of this matchId
  Refused,    // a 4xx: posting it again would not help
  GaveUp,     // no reply or a 5xx on every attempt, or the poster was stopping
};
const char* PostOutcomeName(PostOutcome outcome);

struct PostReport {
  std::string matchId;
  PostOutcome outcome = PostOutcome::GaveUp;
  int attempts = 0;
  int httpStatus = 0;  // of the last reply; 0 when none came
  std::string detail;  // the last failure, readable
};

// Posts one result and its retries, waiting for the outcome. `stopping`, when given and
// set, cuts the pauses between attempts short and ends the posting.
PostReport PostMatchResult(const ResultPosterSettings& settings, const PostedMatchResult& result,
                           const std::function<bool()>& stopping = {});

class ResultPoster {
 public:
  using Done = std::function<void(const PostReport&)>;

  explicit ResultPoster(ResultPosterSettings settings);
  // Stops: the result being posted gets no further attempts, and those still waiting
  // are reported as given up, without a post.
  ~ResultPoster();
  ResultPoster(const ResultPoster&) = delete;
  ResultPoster& operator=(const ResultPoster&) = delete;

  // Queues a result; `done` is called on the poster's thread with its outcome.
  void Post(PostedMatchResult result, Done done = {});
  // Waits until every queued result has its outcome (tests, orderly shutdown).
  void Flush();

 private:
  struct Job {
    PostedMatchResult result;
    Done done;
  };
  void Run();

  ResultPosterSettings settings_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace hf::services
