// The poster of match results against a stand-in backend on loopback that checks each
// post's signature with the shared key and answers from a script: a result is signed,
// carries every field, is posted again (the same bytes) after a failure on the way, and
// is not posted again after an answer that another post would not change.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "services/BackendProtocol.h"
#include "services/Hmac.h"
#include "services/ResultPoster.h"

namespace hf::services {
namespace {

using nlohmann::json;

constexpr const char* kKey = "shared with the backend";

// Answers the n-th post with the n-th scripted status (the last one repeats); 200 means
// {"stored": true} for a matchId not seen before and {"stored": false} after. A post
// whose signature does not match its body is answered 401 whatever the script says.
class StandInBackend {
 public:
  explicit StandInBackend(std::vector<int> script) : script_(std::move(script)) {
    http_.Post(protocol::kMatchResultsPath, [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      bodies.push_back(req.body);
      const bool signedWell = ConstantTimeEqual(req.get_header_value(protocol::kSignatureHeader),
                                                HmacSha256Hex(kKey, req.body));
      int status = script_[std::min(bodies.size() - 1, script_.size() - 1)];
      if (!signedWell) status = 401;
      res.status = status;
      if (status != 200) {
        res.set_content(R"({"error":"Scripted","errorMessage":"as the test says"})", "application/json");
        return;
      }
      const std::string id = json::parse(req.body).at("matchId").get<std::string>();
      const bool fresh = std::find(stored.begin(), stored.end(), id) == stored.end();
      if (fresh) stored.push_back(id);
      res.set_content(json{{"stored", fresh}}.dump(), "application/json");
    });
    port_ = http_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    // Stopping a server that has not begun to listen would leave it listening.
    for (int i = 0; i < 1000 && !http_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~StandInBackend() {
    http_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::mutex mutex_;
  std::vector<std::string> bodies;  // every post, in arrival order
  std::vector<std::string> stored;  // matchIds

 private:
  std::vector<int> script_;
  httplib::Server http_;
  int port_ = 0;
  std::thread thread_;
};

PostedMatchResult ResultOf(const std::string& matchId) {
  PostedMatchResult r;
  r.matchId = matchId;
  r.map = "Hospital";
  r.mode = "Rotvane";
  r.endedAt = 1'800'000'123;
  r.players = {{"42", "Ada", 7, 2, 3, 250.5, 49.5, 2}, {"43", "Bob", 1, 6, 0, 12.25, 287.75, 1}};
  return r;
}

ResultPosterSettings FastRetries(const std::string& url, std::string key = kKey) {
  ResultPosterSettings s;
  s.baseUrl = url;
  s.key = std::move(key);
  s.maxAttempts = 4;
  s.firstRetryDelaySeconds = 0.01;
  s.timeoutSeconds = 5;
  return s;
}

TEST(ResultPosterTest, AResultArrivesSignedWithEveryField) {
  StandInBackend backend({200});
  PostReport report = PostMatchResult(FastRetries(backend.url()), ResultOf("node-1/R/1000"));
  EXPECT_EQ(report.outcome, PostOutcome::Stored) << report.detail;
  EXPECT_EQ(report.attempts, 1);
  ASSERT_EQ(backend.bodies.size(), 1u);
  const json body = json::parse(backend.bodies[0]);
  EXPECT_EQ(body, json::parse(R"({
    "matchId": "node-1/R/1000", "map": "Hospital", "mode": "Rotvane", "endedAt": 1800000123,
    "players": [
      {"account": "42", "nickname": "Ada", "kills": 7, "deaths": 2, "infections": 3,
       "humanSeconds": 250.5, "zombieSeconds": 49.5, "roundsWon": 2},
      {"account": "43", "nickname": "Bob", "kills": 1, "deaths": 6, "infections": 0,
       "humanSeconds": 12.25, "zombieSeconds": 287.75, "roundsWon": 1}]})"));
}

TEST(ResultPosterTest, FailuresOnTheWayAreRetriedBoundedAndAnswersAreNot) {
  struct Case {
    std::string what;
    std::vector<int> script;
    std::string key;
    PostOutcome outcome;
    int attempts;
  };
  const Case cases[] = {
      {"two 5xx, then stored", {503, 500, 200}, kKey, PostOutcome::Stored, 3},
      {"5xx on every attempt", {502}, kKey, PostOutcome::GaveUp, 4},
      {"a bad request is final", {400, 200}, kKey, PostOutcome::Refused, 1},
      {"signed with another key", {200}, "not the backend's key", PostOutcome::Refused, 1},
  };
  for (const Case& c : cases) {
    StandInBackend backend(c.script);
    PostReport report = PostMatchResult(FastRetries(backend.url(), c.key), ResultOf("m-1"));
    EXPECT_EQ(report.outcome, c.outcome) << c.what << ": " << report.detail;
    EXPECT_EQ(report.attempts, c.attempts) << c.what;
    ASSERT_EQ(backend.bodies.size(), static_cast<std::size_t>(c.attempts)) << c.what;
    // A retry is the same post: the backend can tell it by its matchId.
    for (const std::string& b : backend.bodies) EXPECT_EQ(b, backend.bodies[0]) << c.what;
  }
}

TEST(ResultPosterTest, NoBackendListeningIsGivenUpAfterTheLastAttempt) {
  std::string url;
  {
    StandInBackend gone({200});
    url = gone.url();
  }  // its port is free again: connections are refused
  PostReport report = PostMatchResult(FastRetries(url), ResultOf("m-2"));
  EXPECT_EQ(report.outcome, PostOutcome::GaveUp);
  EXPECT_EQ(report.attempts, 4);
  EXPECT_EQ(report.httpStatus, 0);
  EXPECT_NE(report.detail.find("no reply"), std::string::npos) << report.detail;
}

TEST(ResultPosterTest, TheQueueReportsEachResultAndASecondPostOfAMatchIsADuplicate) {
  StandInBackend backend({503, 200});
  std::mutex mutex;
  std::vector<PostReport> reports;
  {
    ResultPoster poster(FastRetries(backend.url()));
    for (const char* id : {"a", "b", "a"}) {
      poster.Post(ResultOf(id), [&](const PostReport& r) {
        std::lock_guard lock(mutex);
        reports.push_back(r);
      });
    }
    poster.Flush();
  }
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].matchId, "a");
  EXPECT_EQ(reports[0].outcome, PostOutcome::Stored);
  EXPECT_EQ(reports[0].attempts, 2);
  EXPECT_EQ(reports[1].outcome, PostOutcome::Stored);
  EXPECT_EQ(reports[2].outcome, PostOutcome::Duplicate);
  EXPECT_EQ(backend.stored, (std::vector<std::string>{"a", "b"}));
}

TEST(ResultPosterTest, StoppingEndsTheRetriesAndReportsWhatWasLeft) {
  StandInBackend backend({503});
  std::mutex mutex;
  std::vector<PostReport> reports;
  ResultPosterSettings s = FastRetries(backend.url());
  s.maxAttempts = 1000;
  s.firstRetryDelaySeconds = s.maxRetryDelaySeconds = 60;  // only stopping ends a pause
  {
    ResultPoster poster(s);
    for (const char* id : {"a", "b"}) {
      poster.Post(ResultOf(id), [&](const PostReport& r) {
        std::lock_guard lock(mutex);
        reports.push_back(r);
      });
    }
    // Stopped once the first post has reached the backend.
    bool posted = false;
    for (int i = 0; i < 2000 && !posted; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::lock_guard lock(backend.mutex_);
      posted = !backend.bodies.empty();
    }
    ASSERT_TRUE(posted);
  }
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].outcome, PostOutcome::GaveUp);
  EXPECT_EQ(reports[0].attempts, 1);
  EXPECT_EQ(reports[1].outcome, PostOutcome::GaveUp);
  EXPECT_EQ(reports[1].attempts, 0);
  EXPECT_EQ(backend.bodies.size(), 1u);
}

}  // namespace
}  // namespace hf::services
