/*
 * Delivers match results to the backend over HTTP and turns each delivery into a report. Post puts
 * a job on a queue; one worker thread in Run takes the jobs in order and passes each to
 * PostMatchResult, which signs the body, sends it and repeats the attempt while the reply leaves
 * the outcome open. Read makes that decision from the reply. One mutex guards the queue and the
 * busy and stopping flags, while two condition variables wake the worker and the callers of Flush.
 * The destructor lets the worker report each queued job before joining it.
 */
#include "services/ResultPoster.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "services/BackendProtocol.h"
#include "services/Hmac.h"

namespace hf::services {
namespace {

// Splits the seconds into the whole and microsecond parts that httplib takes: 2.5 becomes 2 and
// 500000.
void Configure(httplib::Client& client, double timeoutSeconds) {
  auto seconds = static_cast<time_t>(timeoutSeconds);
  auto micros = static_cast<time_t>((timeoutSeconds - static_cast<double>(seconds)) * 1e6);
  client.set_connection_timeout(seconds, micros);
  client.set_read_timeout(seconds, micros);
  client.set_write_timeout(seconds, micros);
}

// What one attempt came to; `retry` when another may do better.
struct Attempt {
  bool done = false;
  bool retry = false;
  PostOutcome outcome = PostOutcome::GaveUp;
  int status = 0;
  std::string detail;
};

Attempt Read(const httplib::Result& reply) {
  Attempt a;
  if (!reply) {
    a.retry = true;
    a.detail = "no reply from the backend (" + httplib::to_string(reply.error()) + ")";
    return a;
  }
  a.status = reply->status;
  if (reply->status >= 500) {
    a.retry = true;
    a.detail = "the backend failed: HTTP " + std::to_string(reply->status);
    return a;
  }
  if (reply->status != 200) {
    a.done = true;
    a.outcome = PostOutcome::Refused;
    a.detail = "the backend refused the result: HTTP " + std::to_string(reply->status) + " " +
               reply->body.substr(0, 200);
    return a;
  }
  // Malformed JSON gives a discarded value instead of an exception; it is not an object, so it
  // falls into the retry below.
  nlohmann::json body = nlohmann::json::parse(reply->body, nullptr, /*allow_exceptions=*/false);
  auto stored = body.is_object() ? body.find("stored") : body.end();
  if (!body.is_object() || stored == body.end() || !stored->is_boolean()) {
    // A reply that cannot be read says nothing about whether the result was kept.
    a.retry = true;
    a.detail = "the backend's reply does not say whether the result was stored";
    return a;
  }
  a.done = true;
  a.outcome = stored->get<bool>() ? PostOutcome::Stored : PostOutcome::Duplicate;
  return a;
}

}  // namespace

const char* PostOutcomeName(PostOutcome outcome) {
  switch (outcome) {
    case PostOutcome::Stored: return "stored";
    case PostOutcome::Duplicate: return "duplicate";
    case PostOutcome::Refused: return "refused";
    case PostOutcome::GaveUp: return "gave up";
  }
  return "gave up";
}

PostReport PostMatchResult(const ResultPosterSettings& settings, const PostedMatchResult& result,
                           const std::function<bool()>& stopping) {
  PostReport report;
  report.matchId = result.matchId;
  const std::string body = MatchResultJson(result);
  const httplib::Headers headers{{protocol::kSignatureHeader, HmacSha256Hex(settings.key, body)}};
  double delay = settings.firstRetryDelaySeconds;
  // A setting of 0 or less still makes one attempt.
  const int attempts = std::max(1, settings.maxAttempts);
  for (int n = 1; n <= attempts; ++n) {
    if (stopping && stopping()) {
      report.detail = "the poster stopped" + (report.detail.empty() ? "" : " after: " + report.detail);
      return report;
    }
    httplib::Client http(settings.baseUrl);
    Configure(http, settings.timeoutSeconds);
    Attempt a = Read(http.Post(protocol::kMatchResultsPath, headers, body, "application/json"));
    report.attempts = n;
    report.httpStatus = a.status;
    report.detail = a.detail;
    if (a.done) {
      report.outcome = a.outcome;
      return report;
    }
    if (n == attempts) break;
    // Short slices, so that a poster asked to stop does not sit out a long pause.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay));
    const Clock::duration slice = std::chrono::milliseconds(20);
    for (Clock::time_point t = Clock::now(); t < until && !(stopping && stopping()); t = Clock::now()) {
      std::this_thread::sleep_for(std::min(until - t, slice));
    }
    // With the default settings the four pauses between five attempts are 0.5, 1, 2 and 4 seconds;
    // the cap of 8 is not reached.
    delay = std::min(delay * 2, settings.maxRetryDelaySeconds);
  }
  report.outcome = PostOutcome::GaveUp;
  return report;
}

ResultPoster::ResultPoster(ResultPosterSettings settings) : settings_(std::move(settings)) {
  // Started in the body, when all members are initialised, since Run uses them at once.
  worker_ = std::thread([this] { Run(); });
}

ResultPoster::~ResultPoster() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void ResultPoster::Post(PostedMatchResult result, Done done) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(Job{std::move(result), std::move(done)});
  }
  wake_.notify_one();
}

void ResultPoster::Flush() {
  std::unique_lock lock(mutex_);
  // Run takes a job and sets busy_ under one lock, so a job just taken still keeps Flush waiting.
  idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void ResultPoster::Run() {
  auto stopping = [this] {
    std::lock_guard lock(mutex_);
    return stopping_;
  };
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Tested only on the queue, so the jobs left at a stop are still taken and reported one by
      // one.
      if (jobs_.empty()) return;  // stopping, nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
    }
    PostReport report;
    if (stopping()) {
      report.matchId = job.result.matchId;
      report.detail = "the poster stopped before posting it";
    } else {
      report = PostMatchResult(settings_, job.result, stopping);
    }
    // Called without the lock, so it may Post again. busy_ is still set, so Flush returns only
    // after the callback; calling Flush from the callback would wait forever.
    if (job.done) job.done(report);
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
    }
    idle_.notify_all();
  }
}

}  // namespace hf::services
