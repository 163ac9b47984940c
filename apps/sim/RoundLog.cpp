/*
 * Turns the stream of events into one summary for each round. A room's "StartTime" property opens
 * a round and a sent "RoundIsOver" closes it, with startedAt_ at 0 or above only in between;
 * infections and kills are counted on the way. The map, the round number and the players' sides
 * carry over from one round to the next.
 */
#include "sim/RoundLog.h"

#include <fmt/format.h>

namespace hf::sim {
namespace {

constexpr int kHuman = 1;  // "PlayerType" values
const char* const kNewcomerMarker = "game";  // an infection that is no one's doing

// A value that is not a string, such as a null, reads as empty instead of throwing.
std::string Text(const Json& v) {
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::string Plural(int n, const char* one, const char* many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

}  // namespace

std::string FormatRound(const RoundSummary& r) {
  return fmt::format("{}, round {}: {} win after {:.1f} s, {}, {}", r.map, r.round,
                     r.humansWon ? "humans" : "zombies", r.seconds,
                     Plural(r.infections, "infection", "infections"),
                     Plural(r.kills, "kill", "kills"));
}

RoundLog::RoundLog(EventLog& events) : events_(&events) {
  listener_ = events.AddListener([this](const Json& e) { OnEvent(e); });
}

RoundLog::~RoundLog() {
  events_->RemoveListener(listener_);
}

void RoundLog::OnEvent(const Json& e) {
  const std::string& type = e["type"].get_ref<const std::string&>();
  const double t = e["t"].get<double>();
  if (type == "prop") {
    const std::string key = Text(e["key"]);
    if (e["scope"] == "player") {
      if (key == "PlayerType" && e["value"].is_number()) sides_[Text(e["player"])] = e["value"];
      return;
    }
    if (key == "Map") map_ = Text(e["value"]);
    if (key == "RoundKey" && e["value"].is_number()) round_ = e["value"];
    // A further "StartTime" while a round runs starts the time and both counts again.
    if (key == "StartTime") {
      startedAt_ = t;
      infections_ = kills_ = 0;
    }
    return;
  }
  if (type != "rpc_send") return;
  const std::string method = Text(e["method"]);
  const Json& args = e["args"];
  if (method == "RoundIsOver") {
    // An end with no round running is ignored, so a repeated "RoundIsOver" adds no second summary.
    if (startedAt_ < 0) return;
    RoundSummary r{map_, round_, false, t - startedAt_, infections_, kills_};
    for (const auto& [nick, side] : sides_) r.humansWon |= side == kHuman;
    rounds_.push_back(r);
    endedAt_ = t;
    startedAt_ = -1;
    return;
  }
  // Counted while a round runs, and in the step that ends it: the killing of the last
  // zombie may be told after the end it brings about.
  const bool running = startedAt_ >= 0;
  // Exact equality is meant: events of one step carry the same t, and a later step has another.
  const bool justEnded = !running && !rounds_.empty() && t == endedAt_;
  if (!running && !justEnded) return;
  int* infections = running ? &infections_ : &rounds_.back().infections;
  int* kills = running ? &kills_ : &rounds_.back().kills;
  // Only the send to all counts. A hit sent to the victim's owner alone is passed on from there,
  // and counting both would make two of one infection.
  if (method == "Infection" && e["target"] == "all" && !args.empty() &&
      Text(args[0]) != kNewcomerMarker) {
    ++*infections;
  } else if (method == "OnPlayerDeathSendNetwork" && !args.empty()) {
    const std::string killer = Text(args[0]);
    // A death told with the sender's own name as killer is no kill, nor is one by a name that was
    // never given a side.
    if (killer != Text(e.value("nick", Json())) && sides_.count(killer)) ++*kills;
  }
}

std::vector<std::string> RoundLog::TakeNewLines() {
  std::vector<std::string> out;
  // Lines are formatted when taken, so a kill counted afterwards does not change a line already
  // handed out.
  for (; told_ < rounds_.size(); ++told_) out.push_back(FormatRound(rounds_[told_]));
  return out;
}

}  // namespace hf::sim
