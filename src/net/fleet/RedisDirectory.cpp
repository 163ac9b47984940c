/*
 * Keeps one node's side of a shared Redis directory on a worker thread. Callers leave a report or
 * ticket request under mutex_; Run picks it up, talks to Redis, and leaves a view or replies for
 * them to collect. Each pass serves tickets, writes this node's records when due, then polls a
 * change counter and rereads the other nodes if it moved or a full read is due. The connection,
 * epoch_ and lastRooms_ belong to the worker and need no lock. In normal running a failed exchange
 * goes through Lost, which closes the connection so that a later pass opens a new one.
 */
#include "net/fleet/RedisDirectory.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "net/fleet/FleetRecords.h"

namespace hf::net {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kNodes = "hordefall:nodes";
constexpr const char* kCandidates = "hordefall:candidates";
constexpr const char* kEpoch = "hordefall:epoch";
constexpr std::size_t kTicketHexDigits = 32;

std::int64_t SteadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

std::string Millis(std::chrono::milliseconds ms) { return std::to_string(ms.count()); }

// 128 random bits from the system's source, as hex: not guessable, not derived from time.
std::string NewTicketId() {
  std::random_device random;
  std::string id;
  char digits[9];
  for (int i = 0; i < 4; ++i) {
    // Zero padding keeps four draws at exactly 32 digits, the length LooksLikeTicket demands: a
    // draw of 0x1f becomes "0000001f".
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random()));
    id += digits;
  }
  return id;
}

// Accepts lowercase only, as NewTicketId writes it, so other text is turned down without a round
// trip to Redis.
bool LooksLikeTicket(const std::string& t) {
  return t.size() == kTicketHexDigits &&
         std::all_of(t.begin(), t.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string TicketKey(const std::string& id) { return "hordefall:ticket:" + id; }

}  // namespace

RedisDirectory::RedisDirectory(RedisUrl url, std::string self, LogSink log, RedisDirectoryTiming timing)
    : url_(std::move(url)), self_(std::move(self)), log_(std::move(log)), timing_(timing) {
  // Started in the body, after every member is built, because Run uses them at once.
  thread_ = std::thread([this] { Run(); });
}

// Leaves the records in Redis, where they run out after timing_.expiry; Withdraw is the way to
// remove them at once. After a Withdraw the thread is already joined and nothing is left to wait
// for.
RedisDirectory::~RedisDirectory() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void RedisDirectory::Withdraw() {
  {
    std::lock_guard lock(mutex_);
    // Both flags change under one lock, so Run cannot see stop_ alone and quit with the records
    // still in place.
    withdraw_ = true;
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// Does not wake the worker: the report waits for its next pass, at most one poll interval away
// while connected and idle. A newer report replaces one not yet written.
void RedisDirectory::Report(NodeReport report) {
  std::lock_guard lock(mutex_);
  report_ = std::move(report);
  reportNew_ = true;
}

// Gives null when nothing new was read since the last call, so the caller keeps the view it has.
// The view is const and shared, so handing it out copies no lists.
std::shared_ptr<const FleetView> RedisDirectory::TakeView() {
  std::lock_guard lock(mutex_);
  if (!viewNew_) return nullptr;
  viewNew_ = false;
  return view_;
}

void RedisDirectory::IssueTicket(std::uint64_t request, std::string value) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back({request, false, std::move(value)});
  }
  wake_.notify_all();
}

void RedisDirectory::RedeemTicket(std::uint64_t request, std::string ticket) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back({request, true, std::move(ticket)});
  }
  wake_.notify_all();
}

std::vector<TicketReply> RedisDirectory::TakeReplies() {
  std::lock_guard lock(mutex_);
  std::vector<TicketReply> out;
  out.swap(replies_);
  return out;
}

double RedisDirectory::HeartbeatAgeSeconds() const {
  std::int64_t last = lastBeatUs_.load(std::memory_order_relaxed);
  return last < 0 ? -1.0 : static_cast<double>(SteadyUs() - last) / 1e6;
}

void RedisDirectory::Reply(TicketReply reply) {
  std::lock_guard lock(mutex_);
  replies_.push_back(std::move(reply));
}

// Logs the first failure of an outage and stays quiet on the retries; lostLogged_ is shared with
// Lost, so a dropped connection and the failed attempts after it make one warning.
bool RedisDirectory::EnsureConnected() {
  if (redis_.connected()) return true;
  std::string error;
  if (!redis_.Connect(url_, timing_.ioTimeout, error)) {
    if (!lostLogged_) {
      log_(LogLevel::Warning, "cannot reach the directory at " + url_.ToString() + " (" + error +
                                  "); the rooms here go on, trying again every " +
                                  Millis(timing_.reconnect) + " ms");
      lostLogged_ = true;
      lostAt_ = Clock::now();
    }
    return false;
  }
  connected_.store(true, std::memory_order_relaxed);
  // The counter never reads below 0, so -1 makes the first poll on a new connection count as a
  // change. Clearing lastRooms_ likewise makes the next Beat announce any non-empty room encoding.
  epoch_ = -1;
  lastRooms_.clear();
  if (!everConnected_) {
    log_(LogLevel::Info, "registering with the directory at " + url_.ToString() + " as " + self_);
  } else {
    const double away = std::chrono::duration<double>(Clock::now() - lostAt_).count();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", away);
    log_(LogLevel::Info, "the directory at " + url_.ToString() + " is back after " + seconds +
                             " s; registering " + self_ + " again");
  }
  everConnected_ = true;
  lostLogged_ = false;
  return true;
}

void RedisDirectory::Lost(const std::string& why) {
  connected_.store(false, std::memory_order_relaxed);
  redis_.Close();
  if (!lostLogged_) {
    log_(LogLevel::Warning, "lost the directory at " + url_.ToString() + " (" + why +
                                "); the rooms here go on, trying again every " +
                                Millis(timing_.reconnect) + " ms");
    lostLogged_ = true;
    lostAt_ = Clock::now();
  }
}

// Writes the whole record each time, which also renews both expiries. INCR goes last, so a node
// that sees the new counter value finds the new rooms already stored.
bool RedisDirectory::Beat(bool roomsChanged) {
  NodeReport report;
  {
    std::lock_guard lock(mutex_);
    report = report_;
  }
  report.node.address = self_;
  std::string rooms = EncodeLobbies(report.lobbies);
  // An unchanged list leaves the counter alone; otherwise every heartbeat would make the whole
  // fleet reread.
  if (rooms != lastRooms_) roomsChanged = true;

  std::vector<std::string> hset{"HSET", NodeKey(self_)};
  for (auto& [field, value] : NodeFields(report.node)) {
    hset.push_back(field);
    hset.push_back(value);
  }
  std::vector<std::vector<std::string>> commands{
      hset,
      {"PEXPIRE", NodeKey(self_), Millis(timing_.expiry)},
      {"SET", RoomsKey(self_), rooms, "PX", Millis(timing_.expiry)},
      {"SADD", kNodes, self_},
      {report.node.candidate ? "SADD" : "SREM", kCandidates, self_},
  };
  if (roomsChanged) commands.push_back({"INCR", kEpoch});
  std::vector<RedisReply> replies;
  std::string error;
  if (!redis_.Pipeline(commands, replies, error)) {
    Lost(error);
    return false;
  }
  // A refused command counts as a lost connection too: some of the batch may have been applied,
  // and reconnecting writes it all again.
  for (const RedisReply& r : replies) {
    if (r.type == RedisReply::Type::Error) {
      Lost(r.str);
      return false;
    }
  }
  lastRooms_ = std::move(rooms);
  lastBeatUs_.store(SteadyUs(), std::memory_order_relaxed);
  return true;
}

bool RedisDirectory::PollEpoch(bool& changed) {
  RedisReply reply;
  std::string error;
  if (!redis_.Command({"GET", kEpoch}, reply, error)) {
    Lost(error);
    return false;
  }
  // A missing counter reads as 0. The test is for difference, not growth, so a store that was
  // emptied shows up as well: 41 followed by 0 is a change.
  long long epoch = reply.type == RedisReply::Type::String ? std::atoll(reply.str.c_str()) : 0;
  changed = epoch != epoch_;
  // Moves on before ReadFleet has run; if that fails, the connection closes and reconnecting
  // resets this to -1, so the change is not missed.
  epoch_ = epoch;
  return true;
}

bool RedisDirectory::ReadFleet() {
  RedisReply members;
  std::string error;
  if (!redis_.Command({"SMEMBERS", kNodes}, members, error)) {
    Lost(error);
    return false;
  }
  std::vector<std::string> others;
  for (const RedisReply& m : members.elements) {
    if (m.str != self_) others.push_back(m.str);
  }
  // Redis returns set members in no fixed order; sorting gives the same fleet the same node order
  // each time.
  std::sort(others.begin(), others.end());
  std::vector<std::vector<std::string>> commands;
  // Two commands a node, so node i's replies sit at 2i and 2i+1: the third node's are 4 and 5.
  for (const std::string& a : others) {
    commands.push_back({"HGETALL", NodeKey(a)});
    commands.push_back({"GET", RoomsKey(a)});
  }
  std::vector<RedisReply> replies;
  if (!commands.empty() && !redis_.Pipeline(commands, replies, error)) {
    Lost(error);
    return false;
  }
  auto view = std::make_shared<FleetView>();
  std::vector<std::vector<std::string>> gone;
  for (std::size_t i = 0; i < others.size(); ++i) {
    const RedisReply& hash = replies[2 * i];
    const RedisReply& rooms = replies[2 * i + 1];
    std::vector<std::string> flat;
    for (const RedisReply& e : hash.elements) flat.push_back(e.str);
    FleetNode node;
    std::vector<FleetLobby> lobbies;
    if (flat.empty() || rooms.type != RedisReply::Type::String) {
      // Its keys expired: the node stopped refreshing them.
      gone.push_back({"SREM", kNodes, others[i]});
      gone.push_back({"SREM", kCandidates, others[i]});
      continue;
    }
    // Records that do not decode are left out of the view, but the node stays in the sets because
    // its keys are live.
    if (!NodeFromFields(flat, node) || !DecodeLobbies(rooms.str, lobbies)) continue;
    // Counts the nodes kept, not i: if the first of three is gone, the second gets index 0.
    const std::size_t index = view->nodes.size();
    view->nodes.push_back(std::move(node));
    for (FleetLobby& lobby : lobbies) {
      auto& list = view->lobbies[lobby.version];
      for (RoomListEntry& e : lobby.rooms) list.push_back({std::move(e), index});
    }
  }
  if (!gone.empty()) {
    // Tells the other nodes to reread. This node's next poll sees it too, but finds these members
    // already removed, so it does not repeat itself.
    gone.push_back({"INCR", kEpoch});
    if (!redis_.Pipeline(gone, replies, error)) {
      Lost(error);
      return false;
    }
  }
  {
    // Published only when complete; a read that failed earlier leaves the former view in place.
    std::lock_guard lock(mutex_);
    view_ = std::move(view);
    viewNew_ = true;
  }
  return true;
}

// Every path ends in the one Reply at the bottom, so each request served gets exactly one answer
// under its own id.
void RedisDirectory::Serve(const TicketRequest& r) {
  TicketReply reply;
  reply.request = r.id;
  RedisReply answer;
  std::string error;
  if (!redis_.connected()) {
    reply.error = "the room directory cannot be reached";
  } else if (!r.redeem) {
    reply.ticket = NewTicketId();
    if (!redis_.Command({"SET", TicketKey(reply.ticket), r.payload, "PX", Millis(timing_.ticketLifetime), "NX"},
                        answer, error)) {
      Lost(error);
      reply.error = "the room directory cannot be reached";
    } else {
      // With NX, SET answers with a status when it stored the value and with nil when the id was
      // taken.
      reply.ok = answer.type == RedisReply::Type::Status;
      if (!reply.ok) reply.error = "the ticket could not be stored";
    }
  } else if (!LooksLikeTicket(r.payload)) {
    // Reading and deleting are one step in Redis, so of two nodes redeeming the same ticket only
    // one gets the value.
    reply.error = "malformed ticket";
  } else if (!redis_.Command({"GETDEL", TicketKey(r.payload)}, answer, error)) {
    Lost(error);
    reply.error = "the room directory cannot be reached";
  } else if (answer.type != RedisReply::Type::String) {
    reply.error = "unknown, used or expired ticket";
  } else {
    reply.ok = true;
    reply.ticket = r.payload;
    reply.value = std::move(answer.str);
  }
  Reply(std::move(reply));
}

void RedisDirectory::Run() {
  auto nextBeat = Clock::now(), nextPoll = Clock::now(), nextFull = Clock::now();
  for (;;) {
    std::deque<TicketRequest> requests;
    bool reportNew = false, stop = false, withdraw = false;
    {
      std::lock_guard lock(mutex_);
      requests.swap(requests_);
      reportNew = reportNew_;
      reportNew_ = false;
      stop = stop_;
      withdraw = withdraw_;
    }
    if (stop) {
      if (withdraw && EnsureConnected()) {
        std::vector<RedisReply> replies;
        std::string error;
        redis_.Pipeline({{"DEL", NodeKey(self_), RoomsKey(self_)},
                         {"SREM", kNodes, self_},
                         {"SREM", kCandidates, self_},
                         {"INCR", kEpoch}},
                        replies, error);
        log_(LogLevel::Info, "left the directory at " + url_.ToString());
      }
      return;
    }
    const bool up = EnsureConnected();
    // Served even while disconnected, so callers get an error at once instead of waiting for Redis
    // to return.
    for (const TicketRequest& r : requests) Serve(r);
    auto now = Clock::now();
    if (up) {
      if (reportNew || now >= nextBeat) {
        if (Beat(false)) nextBeat = now + timing_.heartbeat;
      }
      // Asked again because Beat may just have closed the connection.
      if (redis_.connected() && now >= nextPoll) {
        bool changed = false;
        // The periodic full read catches what raises no counter: keys that expired and new load
        // figures.
        if (PollEpoch(changed) && (changed || now >= nextFull) && ReadFleet()) nextFull = now + timing_.heartbeat;
        nextPoll = now + timing_.poll;
      }
    }
    std::unique_lock lock(mutex_);
    auto until = redis_.connected() ? std::min(nextBeat, nextPoll) : Clock::now() + timing_.reconnect;
    // A ticket request ends the wait early, and so also brings the next connection attempt
    // forward.
    wake_.wait_until(lock, until, [this] { return stop_ || !requests_.empty(); });
  }
}

}  // namespace hf::net
