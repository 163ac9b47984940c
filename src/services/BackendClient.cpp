/*
 * Runs backend HTTP requests on one worker thread and hands their outcomes back to the thread that
 * calls Pump. Each public request packs its work into a Job; the worker runs it and gets a
 * Delivery, a closure holding the parsed result or the error, which Pump later calls. Only the
 * queues, the in-flight count and the stop flag are shared under the mutex, while the session
 * token is written by a Delivery and copied into each job when it is submitted. A login's Delivery
 * must therefore have run before calls that need a session can succeed.
 */
#include "services/BackendClient.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "engine/core/App.h"
#include "services/BackendProtocol.h"

namespace hf::services {
namespace {

using nlohmann::json;

// Success is judged by the error code alone, so each failure path in Read has to set one;
// httpStatus can be 200 on a failed reply too.
struct Reply {
  BackendError error;  // httpStatus 200 and no error code on success
  json body;
  bool ok() const { return error.error.empty(); }
};

// Splits the fractional timeout into whole seconds and microseconds: 2.5 gives 2 and 500000. The
// same limit applies separately to connecting, reading and writing, so a whole request can take
// longer than timeoutSeconds.
void Configure(httplib::Client& client, const BackendClientSettings& s) {
  auto seconds = static_cast<time_t>(s.timeoutSeconds);
  auto micros = static_cast<time_t>((s.timeoutSeconds - static_cast<double>(seconds)) * 1e6);
  client.set_connection_timeout(seconds, micros);
  client.set_read_timeout(seconds, micros);
  client.set_write_timeout(seconds, micros);
  client.set_tcp_nodelay(true);
}

// Turns the three outcomes of a request into one Reply: no answer (status 0), status 200 with a
// JSON object, or a refusal. Only 200 counts as success; another 2xx status is reported as an
// error.
Reply Read(const httplib::Result& result) {
  Reply reply;
  if (!result) {
    reply.error = {0, "ConnectionError",
                   "no reply from the backend (" + httplib::to_string(result.error()) + ")"};
    return reply;
  }
  reply.error.httpStatus = result->status;
  // With exceptions off, unparsable text yields a discarded value that is not an object, so the
  // is_object checks below cover broken JSON as well.
  json body = json::parse(result->body, nullptr, /*allow_exceptions=*/false);
  if (result->status == 200) {
    if (body.is_object()) {
      reply.body = std::move(body);
    } else {
      reply.error.error = "InvalidReply";
      reply.error.errorMessage = "the backend's reply is not a JSON object";
    }
    return reply;
  }
  // Defaults for a refusal whose body is not JSON or lacks these fields; each is replaced
  // separately when the backend sends a string for it.
  reply.error.error = "HttpError";
  reply.error.errorMessage = "the backend refused the request";
  if (body.is_object()) {
    if (auto it = body.find("error"); it != body.end() && it->is_string()) reply.error.error = *it;
    if (auto it = body.find("errorMessage"); it != body.end() && it->is_string())
      reply.error.errorMessage = *it;
  }
  return reply;
}

BackendError Malformed(int status, const std::string& what) {
  return {status, "InvalidReply", what};
}

}  // namespace

// Leaves out the parts that are unset: {401, "Expired", "log in"} gives "HTTP 401 Expired: log
// in", while status 0 drops the HTTP prefix.
std::string BackendError::GenerateErrorReport() const {
  std::string out = httpStatus > 0 ? "HTTP " + std::to_string(httpStatus) + " " : "";
  out += error.empty() ? "Error" : error;
  if (!errorMessage.empty()) out += ": " + errorMessage;
  return out;
}

BackendClient::BackendClient(BackendClientSettings settings) : settings_(std::move(settings)) {
  // Started in the body rather than the initialiser list, so that every member the loop uses is
  // already constructed.
  worker_ = std::thread([this] { WorkerLoop(); });
}

// Waits for the job in progress, which may last as long as its network timeouts. Jobs still queued
// are not started, and replies not yet pumped are dropped without their callbacks being called.
BackendClient::~BackendClient() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

BackendClient* BackendClient::Of(engine::App& app) {
  return app.services().Get<BackendClient>();
}

// The two counts end at different moments: inFlight_ falls when the worker has stored the reply,
// pending_ only when Pump is about to deliver it.
void BackendClient::Submit(Job job) {
  ++pending_;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    ++inFlight_;
  }
  wake_.notify_one();
}

void BackendClient::WorkerLoop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Checked before the queue, so stopping wins over jobs that are still waiting.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Run without the lock, so that Submit and a Pump that does not wait are not held up by the
    // network. With a single worker, jobs run and replies arrive in the order of submission.
    Delivery delivery = job();
    {
      // The reply is stored and the count lowered under one lock, so a Pump that sees inFlight_ at
      // 0 also finds every reply.
      std::lock_guard lock(mutex_);
      replies_.push_back(std::move(delivery));
      --inFlight_;
    }
    done_.notify_all();
  }
}

void BackendClient::Pump() {
  std::deque<Delivery> ready;
  {
    std::unique_lock lock(mutex_);
    // Waiting releases the mutex, which the worker needs to finish its jobs. In this mode one Pump
    // delivers everything submitted before it.
    if (settings_.waitForReplies) done_.wait(lock, [this] { return inFlight_ == 0; });
    // Taken out in one go so that the callbacks run unlocked: they may submit new requests, whose
    // replies are left for a later Pump.
    ready.swap(replies_);
  }
  for (Delivery& d : ready) {
    --pending_;
    d();
  }
}

int BackendClient::pending() const {
  return pending_;
}

void BackendClient::LoginWithAndroidDeviceID(const std::string& deviceName,
                                             const std::string& deviceId, bool createAccount,
                                             std::function<void(const LoginResult&)> onSuccess,
                                             ErrorCallback onError) {
  json request{{"titleId", settings_.titleId},
               {"deviceName", deviceName},
               {"deviceId", deviceId},
               {"createAccount", createAccount}};
  // A copy for the worker, which then never reads settings_ while the owner's thread may be using
  // it.
  BackendClientSettings s = settings_;
  Submit([this, s, body = request.dump(), onSuccess = std::move(onSuccess),
          onError = std::move(onError)]() -> Delivery {
    httplib::Client http(s.baseUrl);
    Configure(http, s);
    Reply reply = Read(http.Post(protocol::kLoginWithDevicePath, body, "application/json"));
    if (!reply.ok()) return [onError, e = reply.error] { onError(e); };
    auto id = reply.body.find("accountId");
    auto token = reply.body.find("sessionToken");
    auto created = reply.body.find("newlyCreated");
    // Account and session are required, and an empty token counts as missing; newlyCreated and
    // roomTicket are optional and keep a default when absent or of another type.
    if (id == reply.body.end() || !id->is_number_integer() || token == reply.body.end() ||
        !token->is_string() || token->get<std::string>().empty()) {
      return [onError, e = Malformed(200, "the login reply has no account or session")] {
        onError(e);
      };
    }
    LoginResult result;
    result.accountId = id->get<std::int64_t>();
    result.newlyCreated =
        created != reply.body.end() && created->is_boolean() && created->get<bool>();
    if (auto ticket = reply.body.find("roomTicket");
        ticket != reply.body.end() && ticket->is_string()) {
      result.roomTicket = ticket->get<std::string>();
    }
    // The session is handed over on the main thread, where the next call reads it.
    return [this, onSuccess, result, t = token->get<std::string>()] {
      // Stored before onSuccess runs, so the callback can already make calls that need the
      // session. Both values replace those of an earlier login.
      sessionToken_ = t;
      roomTicket_ = result.roomTicket;
      onSuccess(result);
    };
  });
}

void BackendClient::GetTitleData(std::function<void(const TitleData&)> onSuccess,
                                 ErrorCallback onError) {
  if (!loggedIn()) {
    // Still answered between frames, never from inside the caller.
    Submit([onError]() -> Delivery {
      return [onError] { onError({0, "NotAuthenticated", "log in before asking for title data"}); };
    });
    return;
  }
  BackendClientSettings s = settings_;
  // The token is copied at the time of the call, so a login delivered later does not affect this
  // request.
  Submit([s, token = sessionToken_, onSuccess = std::move(onSuccess),
          onError = std::move(onError)]() -> Delivery {
    httplib::Client http(s.baseUrl);
    Configure(http, s);
    httplib::Headers headers{{"Authorization", "Bearer " + token}};
    Reply reply = Read(http.Get(protocol::kTitleDataPath, headers));
    if (!reply.ok()) return [onError, e = reply.error] { onError(e); };
    TitleData data;
    auto it = reply.body.find("data");
    // Missing or null data leaves the result unset, which still counts as success; an empty object
    // gives a set but empty one. Entries whose value is not a string are skipped.
    if (it != reply.body.end() && !it->is_null()) {
      if (!it->is_object()) {
        return [onError, e = Malformed(200, "the title data is not a JSON object")] { onError(e); };
      }
      data.emplace();
      for (auto& [key, value] : it->items()) {
        if (value.is_string()) (*data)[key] = value.get<std::string>();
      }
    }
    return [onSuccess, data] { onSuccess(data); };
  });
}

// Shared path of the requests that need a session and parse a JSON object. `parse` runs on the
// worker and must either fill `problem` or return a callable Delivery, since Pump calls whatever
// it gets; it may also throw, which becomes an InvalidReply error.
void BackendClient::SessionGet(
    const std::string& path, std::function<Delivery(const json&, std::string& problem)> parse,
    ErrorCallback onError) {
  if (!loggedIn()) {
    Submit([onError]() -> Delivery {
      return [onError] { onError({0, "NotAuthenticated", "log in first"}); };
    });
    return;
  }
  BackendClientSettings s = settings_;
  Submit([s, path, token = sessionToken_, parse = std::move(parse),
          onError = std::move(onError)]() -> Delivery {
    httplib::Client http(s.baseUrl);
    Configure(http, s);
    Reply reply = Read(http.Get(path, {{"Authorization", "Bearer " + token}}));
    if (!reply.ok()) return [onError, e = reply.error] { onError(e); };
    std::string problem;
    Delivery delivery;
    try {
      delivery = parse(reply.body, problem);
    } catch (const std::exception& e) {  // a field of the wrong type or shape
      problem = std::string("the reply is not as expected: ") + e.what();
    }
    if (!problem.empty()) return [onError, e = Malformed(200, problem)] { onError(e); };
    return delivery;
  });
}

namespace {

// Absent fields take the defaults given here, but a field of the wrong type throws, which
// SessionGet turns into an error. The account is not read here; callers fill it in.
PlayerMatchLine ParseLine(const json& j) {
  PlayerMatchLine p;
  p.nickname = j.value("nickname", "");
  p.kills = j.value("kills", std::int64_t{0});
  p.deaths = j.value("deaths", std::int64_t{0});
  p.infections = j.value("infections", std::int64_t{0});
  p.humanSeconds = j.value("humanSeconds", 0.0);
  p.zombieSeconds = j.value("zombieSeconds", 0.0);
  p.roundsWon = j.value("roundsWon", std::int64_t{0});
  return p;
}

// The account arrives as a decimal string. A missing field, a non-string, text without a leading
// number or a value beyond 64 bits throws, and SessionGet reports it.
std::int64_t ParseAccount(const json& j) {
  return std::stoll(j.at("account").get<std::string>());
}

}  // namespace

void BackendClient::GetMyStats(std::function<void(const PlayerStats&)> onSuccess,
                               ErrorCallback onError) {
  SessionGet(
      protocol::kMyStatsPath,
      [onSuccess = std::move(onSuccess)](const json& body, std::string& problem) -> Delivery {
        // The presence checks must come first: on a const json, operator[] with a missing key is
        // undefined behaviour rather than an exception.
        if (!body.contains("totals") || !body["totals"].is_object() || !body.contains("recent") ||
            !body["recent"].is_array()) {
          problem = "the statistics reply has no totals or matches";
          return {};
        }
        PlayerStats stats;
        stats.matches = body.value("matches", std::int64_t{0});
        stats.totals = ParseLine(body["totals"]);
        stats.totals.accountId = ParseAccount(body);
        stats.totals.nickname = body.value("nickname", "");
        for (const json& m : body["recent"]) {
          PlayedMatch played;
          played.matchId = m.value("matchId", "");
          played.map = m.value("map", "");
          played.mode = m.value("mode", "");
          played.endedAt = m.value("endedAt", std::int64_t{0});
          played.line = ParseLine(m);
          // The match entries are all the caller's own, so each line takes the account read from
          // the top of the reply.
          played.line.accountId = stats.totals.accountId;
          stats.recent.push_back(std::move(played));
        }
        return [onSuccess, stats] { onSuccess(stats); };
      },
      std::move(onError));
}

void BackendClient::GetLeaderboard(const std::string& board, int page, int limit, bool aroundMe,
                                   std::function<void(const LeaderboardPage&)> onSuccess,
                                   ErrorCallback onError) {
  // With aroundMe set, `page` is ignored and the backend picks the part of the board to return;
  // `limit` is sent either way.
  std::string path = protocol::kLeaderboardsPath + board + "?limit=" + std::to_string(limit) +
                     (aroundMe ? "&around=ME" : "&page=" + std::to_string(page));
  SessionGet(
      path,
      [onSuccess = std::move(onSuccess)](const json& body, std::string& problem) -> Delivery {
        if (!body.contains("entries") || !body["entries"].is_array()) {
          problem = "the leaderboard reply has no entries";
          return {};
        }
        LeaderboardPage out;
        out.more = body.value("more", false);
        for (const json& e : body["entries"]) {
          LeaderboardEntry entry;
          // Rank and value have no sensible default, so at() makes the whole reply fail when an
          // entry lacks one, whereas a missing nickname is just left empty.
          entry.rank = e.at("rank").get<std::int64_t>();
          entry.accountId = ParseAccount(e);
          entry.nickname = e.value("nickname", "");
          entry.value = e.at("value").get<std::int64_t>();
          out.entries.push_back(std::move(entry));
        }
        // Ranks count from 1 and the offset from 0: a page whose first entry has rank 21 starts at
        // offset 20. An empty page keeps the default offset.
        if (!out.entries.empty()) out.offset = out.entries.front().rank - 1;
        if (auto me = body.find("me"); me != body.end() && me->is_object()) {
          LeaderboardEntry mine;
          mine.rank = me->at("rank").get<std::int64_t>();
          mine.value = me->at("value").get<std::int64_t>();
          out.caller = mine;
        }
        return [onSuccess, out] { onSuccess(out); };
      },
      std::move(onError));
}

BackendClient& InstallBackendClient(engine::App& app, BackendClientSettings settings) {
  auto client = std::make_shared<BackendClient>(std::move(settings));
  app.services().Set(client);
  // The hook holds no ownership, so it does not keep the client alive; once the client is gone it
  // does nothing. The lock keeps the client alive while Pump runs.
  std::weak_ptr<BackendClient> weak = client;
  app.AddBeforeFrameHook([weak] {
    if (auto c = weak.lock()) c->Pump();
  });
  return *client;
}

// The client and its ticket are looked up at each call, so a function made before the login
// returns the ticket once the login is delivered. Without a client it returns an empty string.
std::function<std::string()> RoomTicketOf(engine::App& app) {
  // Held by the App's own room client, so the App outlives every call.
  return [app = &app] {
    BackendClient* client = BackendClient::Of(*app);
    return client ? client->roomTicket() : std::string();
  };
}

}  // namespace hf::services
