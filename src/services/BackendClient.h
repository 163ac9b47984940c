// The game's client of the backend: device login, the title's data, and the player's
// statistics and leaderboards. Requests run on
// a worker thread of their own; their replies wait there until the App's main thread
// takes them with Pump() (installed as a before-frame hook), so every callback runs on
// the main thread between frames, like the room network's notifications.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "services/MatchRecords.h"

#include <nlohmann/json_fwd.hpp>

namespace hf::engine {
class App;
}

namespace hf::services {

struct BackendClientSettings {
  std::string baseUrl;  // "http://host:port"
  // The game's title on the backend; the game fills it in at start when it is empty.
  std::string titleId;
  double timeoutSeconds = 5;
  // Each frame first waits for the replies still on their way, so that a reply always
  // arrives in the frame after its request: runs on a virtual clock stay repeatable.
  bool waitForReplies = false;
};

// A failed call: an HTTP status (0 when no reply came) and the backend's error.
struct BackendError {
  int httpStatus = 0;
  std::string error;         // a short code: "AccountNotFound", "ConnectionError", ...
  std::string errorMessage;  // readable detail
  // One readable line for logs: "HTTP 404 AccountNotFound: no account is linked ...".
  std::string GenerateErrorReport() const;
};

struct LoginResult {
  std::int64_t accountId = 0;
  bool newlyCreated = false;
  std::string roomTicket;  // empty when the backend gives none
};

// Absent when the backend holds no title data at all.
using TitleData = std::optional<std::map<std::string, std::string>>;

class BackendClient {
 public:
  using ErrorCallback = std::function<void(const BackendError&)>;

  explicit BackendClient(BackendClientSettings settings);
  ~BackendClient();
  BackendClient(const BackendClient&) = delete;
  BackendClient& operator=(const BackendClient&) = delete;

  static BackendClient* Of(engine::App& app);

  BackendClientSettings& settings() { return settings_; }
  bool loggedIn() const { return !sessionToken_.empty(); }
  // What the last login brought for the room servers to admit this player by; empty when
  // the backend signs no tickets or no login has succeeded. Main thread only.
  const std::string& roomTicket() const { return roomTicket_; }

  // Logs in with an Android device identity; the session is kept for later calls.
  void LoginWithAndroidDeviceID(const std::string& deviceName, const std::string& deviceId,
                                bool createAccount,
                                std::function<void(const LoginResult&)> onSuccess,
                                ErrorCallback onError);
  // All keys of the title's data; needs a login first.
  void GetTitleData(std::function<void(const TitleData&)> onSuccess, ErrorCallback onError);
  // The player's totals and newest matches; needs a login first.
  void GetMyStats(std::function<void(const PlayerStats&)> onSuccess, ErrorCallback onError);
  // A page of the leaderboard `board` ("kills", "wins-weekly", ...): page `page` (from 1)
  // of `limit` entries, or with `aroundMe` the page holding the player, whose own entry
  // comes with it; needs a login first.
  void GetLeaderboard(const std::string& board, int page, int limit, bool aroundMe,
                      std::function<void(const LeaderboardPage&)> onSuccess,
                      ErrorCallback onError);

  // Runs the callbacks of the replies that have come in. Main thread only.
  void Pump();
  // Requests sent and not yet handed to their callbacks.
  int pending() const;

 private:
  using Delivery = std::function<void()>;
  using Job = std::function<Delivery()>;

  void Submit(Job job);
  // A GET with the session, its reply's body handed to `parse` on the worker; `parse`
  // returns the delivery or sets `problem`.
  void SessionGet(const std::string& path,
                  std::function<Delivery(const nlohmann::json&, std::string& problem)> parse,
                  ErrorCallback onError);
  void WorkerLoop();

  BackendClientSettings settings_;
  std::string sessionToken_;  // main thread only
  std::string roomTicket_;    // main thread only
  mutable std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Job> jobs_;
  std::deque<Delivery> replies_;
  int inFlight_ = 0;  // submitted and not yet in replies_
  int pending_ = 0;   // submitted and not yet delivered; main thread only
  bool stopping_ = false;
  std::thread worker_;
};

// Puts a client into the App's services and pumps it before every frame.
BackendClient& InstallBackendClient(engine::App& app, BackendClientSettings settings);

// The room ticket of the App's backend login, read when it is called (so a room-network
// client that asks at each Hello presents the newest); "" without a client or a ticket.
std::function<std::string()> RoomTicketOf(engine::App& app);

}  // namespace hf::services
