#include "report/MatchLog.h"

#include <algorithm>
#include <charconv>
#include <istream>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace hf::report {
namespace {

using Json = nlohmann::json;

// Every type the simulator writes; a line of any other type is told, not guessed at.
const std::set<std::string, std::less<>>& KnownTypes() {
  static const std::set<std::string, std::less<>> types = {
      "log",           "scene",       "prop",         "rpc_send",  "rpc_recv", "chat",
      "killfeed",      "hud",         "sound",        "shot",      "hit",      "replay_shot",
      "remote_weapon", "remote_body", "pool",         "explosion", "buff",     "destructible",
      "pose",          "crosshair",   "damage_arrow", "tint",      "posture",  "advert",
      "referee",       "scoreboard"};
  return types;
}

// The player property "PlayerType": 1 human, 2 zombie.
constexpr int kHuman = 1, kZombie = 2;
// The killer the kill feed names when the game itself turns a player.
const char* const kGameInfects = "Infection";

// The types whose lines the report reads; every other known type is only checked.
const std::set<std::string, std::less<>>& ReadTypes() {
  static const std::set<std::string, std::less<>> types = {
      "scene", "prop", "rpc_send", "killfeed", "pose", "shot", "hit", "explosion"};
  return types;
}

// Most lines of a log (sounds, replayed shots, HUD texts) are of types the report does
// not read. As the simulator writes them ({"t":<number>,"app":"...",..."type":"..."),
// such a line needs no document built: a check that it is JSON is enough. False for any
// line that has to be read in full, or does not look like that; `t` is the line's time.
bool IsUnreadLine(std::string_view line, double& t) {
  constexpr std::string_view kStart = "{\"t\":", kApp = ",\"app\":\"", kType = "\"type\":\"";
  if (line.substr(0, kStart.size()) != kStart) return false;
  std::size_t at = kStart.size();
  const std::size_t numberEnd = line.find(',', at);
  if (numberEnd == std::string_view::npos || numberEnd == at) return false;
  const auto [end, ec] = std::from_chars(line.data() + at, line.data() + numberEnd, t);
  if (ec != std::errc() || end != line.data() + numberEnd) return false;
  if (line.substr(numberEnd, kApp.size()) != kApp) return false;
  const std::size_t type = line.find(kType, numberEnd);
  if (type == std::string_view::npos) return false;
  const std::size_t nameStart = type + kType.size();
  const std::size_t nameEnd = line.find('"', nameStart);
  if (nameEnd == std::string_view::npos) return false;
  const std::string_view name = line.substr(nameStart, nameEnd - nameStart);
  if (ReadTypes().count(name) || !KnownTypes().count(name)) return false;
  return Json::accept(line);
}

bool IsString(const Json& e, const char* key) {
  return e.contains(key) && e[key].is_string();
}

std::optional<Side> ParseSide(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string& s = v.get_ref<const std::string&>();
  if (s == "human") return Side::Human;
  if (s == "zombie") return Side::Zombie;
  if (s == "dead") return Side::Dead;
  return std::nullopt;
}

struct PlayerState {
  int order = 0;  // first appearance in the log
  int kills = 0, deaths = 0, type = 0;
  std::optional<PosePoint> lastPose;
  Side lastLiving = Side::Human;  // its side in its last pose that was not "dead"
};

// A killfeed line waiting to learn whether its victim died or was infected.
struct PendingFeed {
  double t;
  std::string killer, killed;
};

class Reader {
 public:
  MatchLog Read(std::istream& in) {
    std::string text;
    while (std::getline(in, text)) {
      ++log_.lines;
      if (text.empty()) continue;
      if (double t = 0; IsUnreadLine(text, t)) {
        lastT_ = std::max(lastT_, t);
        continue;
      }
      Json e = Json::parse(text, nullptr, false);
      if (e.is_discarded() || !e.is_object()) {
        Bad(in.eof() ? "not JSON: the log is cut off here" : "not a JSON object");
        continue;
      }
      if (!e.contains("t") || !e["t"].is_number() || !IsString(e, "app") || !IsString(e, "type")) {
        Bad("no \"t\", \"app\" or \"type\"");
        continue;
      }
      const std::string& type = e["type"].get_ref<const std::string&>();
      if (!KnownTypes().count(type)) {
        Bad("unknown type \"" + type + "\"");
        continue;
      }
      if (std::string why = Handle(e, type); !why.empty()) Bad(why);
    }
    CloseRound(lastT_, true);
    return std::move(log_);
  }

 private:
  void Bad(std::string why) { log_.bad.push_back({log_.lines, std::move(why)}); }

  PlayerState& Player(const std::string& nick) {
    auto [it, added] = players_.try_emplace(nick);
    if (added) {
      it->second.order = static_cast<int>(players_.size());
      log_.players.push_back(nick);
    }
    return it->second;
  }

  Round* Current() { return open_ ? &log_.rounds.back() : nullptr; }

  // A line of an App that is on another map than the open round's (a phone still on the
  // last map, or already on the next) is kept for the round of its own map.
  bool OnRoundMap(const std::string& app) {
    Round* r = Current();
    auto it = scenes_.find(app);
    return r && it != scenes_.end() && it->second == r->map;
  }

  std::string Handle(const Json& e, const std::string& type) {
    const double t = e["t"].get<double>();
    lastT_ = std::max(lastT_, t);
    const std::string& app = e["app"].get_ref<const std::string&>();
    const std::string nick = IsString(e, "nick") ? e["nick"].get<std::string>() : std::string();
    if (type == "scene") {
      if (!IsString(e, "name")) return "a scene line without \"name\"";
      scenes_[app] = e["name"].get<std::string>();
    } else if (type == "prop") {
      return HandleProp(e, app, t);
    } else if (type == "rpc_send") {
      if (!IsString(e, "method")) return "an rpc_send line without \"method\"";
      const std::string& method = e["method"].get_ref<const std::string&>();
      if (method == "RoundIsOver" && Current() && !Current()->over && OnRoundMap(app)) {
        Current()->over = true;
        Current()->end = t;
        // As the game decides: the humans win while the room still counts one of them.
        bool human = false;
        for (const auto& [player, side] : sides_) human |= Player(player).type == kHuman;
        Current()->winner = human ? "humans" : "zombies";
      } else if (method == "OnPlayerDeathSendNetwork" && !nick.empty()) {
        deaths_.insert({nick, t});
      }
    } else if (type == "killfeed") {
      if (!IsString(e, "killer") || !IsString(e, "killed")) return "a killfeed line without names";
      // Every phone shows every line; the victim's own phone stands for them all.
      if (nick == e["killed"].get_ref<const std::string&>() && OnRoundMap(app))
        feeds_.push_back({t, e["killer"].get<std::string>(), nick});
    } else if (type == "pose") {
      return HandlePose(e, app, nick, t);
    } else if (type == "shot") {
      return HandleShot(e, app, nick, t);
    } else if (type == "hit") {
      return HandleHit(e, app, t);
    } else if (type == "explosion") {
      if (!IsString(e, "grenade") || !IsString(e, "thrower") || !e.contains("victims") ||
          !e["victims"].is_array())
        return "an explosion line without \"grenade\", \"thrower\" or \"victims\"";
      for (const Json& v : e["victims"])
        if (v.is_string())
          lastWeapon_[{e["thrower"].get<std::string>(), v.get<std::string>()}] =
              e["grenade"].get<std::string>();
    }
    return {};
  }

  std::string HandleShot(const Json& e, const std::string& app, const std::string& nick, double t) {
    if (!IsString(e, "weapon") || !e.contains("pellets") || !e["pellets"].is_number_integer())
      return "a shot line without \"weapon\" or \"pellets\"";
    if (!OnRoundMap(app)) return {};
    Shot s;
    s.t = t;
    s.shooter = IsString(e, "shooter") ? e["shooter"].get<std::string>() : nick;
    s.weapon = e["weapon"].get<std::string>();
    s.pellets = e["pellets"].get<int>();
    const std::optional<PosePoint>& at = Player(s.shooter).lastPose;
    if (at && at->t >= Current()->start) {
      s.placed = true;
      s.x = at->x, s.z = at->z, s.yaw = at->yaw;
    }
    Current()->shots.push_back(std::move(s));
    return {};
  }

  std::string HandleHit(const Json& e, const std::string& app, double t) {
    if (!IsString(e, "shooter") || !IsString(e, "weapon") || !IsString(e, "victim") ||
        !IsString(e, "hitbox") || !e.contains("damage") || !e["damage"].is_number())
      return "a hit line without \"shooter\", \"weapon\", \"victim\", \"hitbox\" or \"damage\"";
    if (!OnRoundMap(app)) return {};
    Hit h{t,
          e["shooter"].get<std::string>(),
          e["weapon"].get<std::string>(),
          e["victim"].get<std::string>(),
          e["hitbox"].get<std::string>(),
          e["damage"].get<double>()};
    lastWeapon_[{h.shooter, h.victim}] = h.weapon;
    Current()->hits.push_back(std::move(h));
    return {};
  }

  std::string HandleProp(const Json& e, const std::string& app, double t) {
    if (!IsString(e, "scope") || !IsString(e, "key") || !e.contains("value"))
      return "a prop line without \"scope\", \"key\" or \"value\"";
    const std::string& key = e["key"].get_ref<const std::string&>();
    const Json& value = e["value"];
    if (e["scope"] == "room") {
      if (key == "GameMode" && log_.mode.empty())
        log_.mode = value.is_string() ? value.get<std::string>() : value.dump();
      if (key != "RoundKey") return {};
      if (!value.is_number_integer()) return "a \"RoundKey\" that is not a whole number";
      auto scene = scenes_.find(app);
      if (scene == scenes_.end()) return {};  // not in a match scene yet
      const int number = value.get<int>();
      Round* r = Current();
      // The master writes round 1 again when a match restarts on the same map (a second
      // player joined); that is still the round that is running.
      if (r && !r->over && r->number == number && r->map == scene->second) return {};
      OpenRound(number, scene->second, t);
      return {};
    }
    if (!IsString(e, "player")) return "a player prop line without \"player\"";
    if (key != "Kills" && key != "Deaths" && key != "PlayerType") return {};
    if (!value.is_number_integer()) return "\"" + key + "\" that is not a whole number";
    PropWrite w{app, e["player"].get<std::string>(), key, value.get<int>()};
    if (Current() && !OnRoundMap(app)) {
      later_.push_back(std::move(w));  // the next map's fresh scores
    } else {
      Apply(w);
    }
    return {};
  }

  struct PropWrite {
    std::string app, player, key;
    int value;
  };

  void Apply(const PropWrite& w) {
    PlayerState& p = Player(w.player);
    if (w.key == "Kills") p.kills = w.value;
    if (w.key == "Deaths") p.deaths = w.value;
    if (w.key == "PlayerType") p.type = w.value;
  }

  std::string HandlePose(const Json& e, const std::string& app, const std::string& nick, double t) {
    const Json* pos = e.contains("pos") ? &e["pos"] : nullptr;
    if (!pos || !pos->is_array() || pos->size() != 3 ||
        !std::all_of(pos->begin(), pos->end(), [](const Json& v) { return v.is_number(); }))
      return "a pose line without \"pos\" as 3 numbers";
    if (!e.contains("yaw") || !e["yaw"].is_number()) return "a pose line without \"yaw\"";
    std::optional<Side> side = e.contains("side") ? ParseSide(e["side"]) : std::nullopt;
    if (!side) return "a pose line whose \"side\" is not human, zombie or dead";
    if (nick.empty()) return "a pose line without \"nick\"";
    PosePoint p{t,
                (*pos)[0].get<double>(),
                (*pos)[1].get<double>(),
                (*pos)[2].get<double>(),
                e["yaw"].get<double>(),
                *side};
    PlayerState& player = Player(nick);  // counted in its order of appearance on any map
    if (!OnRoundMap(app)) return {};
    // Every player starts a round human; a phone that has not yet taken in the new round
    // still poses as it ended the last one for a frame or two.
    constexpr double kStaleSeconds = 2;
    if (*side == Side::Human) {
      humanInRound_.insert(nick);
    } else if (!humanInRound_.count(nick) && t < Current()->start + kStaleSeconds) {
      return {};
    }
    ResolveFeeds(t);
    player.lastPose = p;
    if (p.side != Side::Dead) player.lastLiving = p.side;
    Round& r = *Current();
    auto path = std::find_if(r.paths.begin(), r.paths.end(),
                             [&](const PlayerPath& pp) { return pp.nick == nick; });
    if (path == r.paths.end()) {
      r.paths.push_back({nick, {}});
      path = r.paths.end() - 1;
    }
    path->points.push_back(p);
    sides_[nick] = *side;
    CountSides(t);
    return {};
  }

  // A feed line's victim died if its phone announced the death in the same frame;
  // otherwise it was infected. Resolved once the log has moved past that frame.
  void ResolveFeeds(double now) {
    Round* r = Current();
    while (!feeds_.empty() && (feeds_.front().t < now - 1e-6 || !r)) {
      PendingFeed f = std::move(feeds_.front());
      feeds_.erase(feeds_.begin());
      if (!r) continue;
      Mark m;
      m.t = f.t;
      m.victim = f.killed;
      m.by = f.killer;
      m.kind = deaths_.count({f.killed, f.t}) ? Mark::Kind::Kill : Mark::Kind::Infection;
      // The game names itself "Infection" when it picks the round's first zombies.
      m.byGame = m.kind == Mark::Kind::Infection && f.killer == kGameInfects;
      const PlayerState& victim = Player(f.killed);
      m.victimSide = m.kind == Mark::Kind::Infection ? Side::Human : victim.lastLiving;
      if (auto w = lastWeapon_.find({f.killer, f.killed}); w != lastWeapon_.end() && !m.byGame)
        m.weapon = w->second;
      const std::optional<PosePoint>& at = victim.lastPose;
      if (at && at->t >= r->start) {  // where it stood in this round, not in an earlier one
        m.placed = true;
        m.x = at->x;
        m.z = at->z;
      }
      r->marks.push_back(std::move(m));
    }
  }

  void CountSides(double t) {
    SideCount c{t, 0, 0};
    for (const auto& [nick, side] : sides_) {
      c.humans += side == Side::Human;
      c.zombies += side == Side::Zombie;
    }
    std::vector<SideCount>& line = Current()->timeline;
    if (!line.empty() && line.back().humans == c.humans && line.back().zombies == c.zombies) return;
    if (!line.empty() && line.back().t == t) {
      line.back() = c;  // the same frame: only where it ends up counts
    } else {
      line.push_back(c);
    }
  }

  void OpenRound(int number, const std::string& map, double t) {
    CloseRound(t, false);
    Round r;
    r.number = number;
    r.map = map;
    r.start = t;
    log_.rounds.push_back(std::move(r));
    open_ = true;
    sides_.clear();
    humanInRound_.clear();
    lastWeapon_.clear();
    std::vector<PropWrite> later = std::move(later_);
    later_.clear();
    for (const PropWrite& w : later) Apply(w);
  }

  void CloseRound(double t, bool logEnds) {
    Round* r = Current();
    if (!r) return;
    ResolveFeeds(t + 1);
    r->until = t;
    if (!r->over) r->end = t;
    FrameTimeline(*r);
    std::vector<std::pair<const std::string*, const PlayerState*>> seen;
    for (const auto& [nick, p] : players_) {
      if (p.type == kHuman || p.type == kZombie) seen.emplace_back(&nick, &p);
    }
    std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
      if (a.second->kills != b.second->kills) return a.second->kills > b.second->kills;
      if (a.second->deaths != b.second->deaths) return a.second->deaths < b.second->deaths;
      return a.second->order < b.second->order;
    });
    for (const auto& [nick, p] : seen) {
      (p->type == kHuman ? r->humans : r->zombies).push_back({*nick, p->kills, p->deaths});
    }
    open_ = false;
    // The log stops in the first seconds of the next map (as a whole-map run ends): that
    // is no round of its own, and a round the log stops right at the start of has
    // nothing to show either.
    const std::size_t n = log_.rounds.size();
    const bool mapChanged = n >= 2 && log_.rounds[n - 2].map != r->map;
    if (!r->over && ((logEnds && mapChanged) || (r->paths.empty() && r->marks.empty()))) {
      if (mapChanged) log_.nextMap = MapStart{r->map, r->start};
      log_.rounds.pop_back();
    }
  }

  // A round starts with every player of it human; what poses say after the round's end
  // (its break) belongs to no round.
  static void FrameTimeline(Round& r) {
    std::vector<SideCount>& line = r.timeline;
    line.erase(std::remove_if(line.begin(), line.end(),
                              [&](const SideCount& c) { return c.t > r.end + 1e-9; }),
               line.end());
    const int players = static_cast<int>(r.paths.size());
    // Until every player has sent its first pose (or a zombie appears) the count is still
    // filling up, not changing.
    auto full = std::find_if(line.begin(), line.end(), [&](const SideCount& c) {
      return c.zombies > 0 || c.humans >= players;
    });
    if (full != line.end() && full->zombies == 0) ++full;
    line.erase(line.begin(), full);
    line.insert(line.begin(), SideCount{r.start, players, 0});
  }

  MatchLog log_;
  bool open_ = false;
  double lastT_ = 0;
  std::map<std::string, std::string> scenes_;  // app -> the scene it is in
  std::map<std::string, PlayerState> players_;
  std::map<std::string, Side> sides_;   // the open round's players, by their last pose
  std::set<std::string> humanInRound_;  // players seen human in the open round
  std::set<std::pair<std::string, double>> deaths_;
  // (shooter, victim) -> the weapon or grenade of the shooter's last damage to the victim
  std::map<std::pair<std::string, std::string>, std::string> lastWeapon_;
  std::vector<PendingFeed> feeds_;
  std::vector<PropWrite> later_;
};

}  // namespace

const char* SideName(Side side) {
  switch (side) {
    case Side::Human:
      return "human";
    case Side::Zombie:
      return "zombie";
    case Side::Dead:
      return "dead";
  }
  return "?";
}

double PoseSeconds(const PlayerPath& path, std::size_t i, double end) {
  constexpr double kGap = 1.0;
  if (i + 1 >= path.points.size()) return 0;
  const double from = path.points[i].t, next = path.points[i + 1].t;
  if (next - from > kGap) return 0;
  return std::max(0.0, std::min(next, end) - from);
}

MatchLog ReadMatchLog(std::istream& in) {
  return Reader().Read(in);
}

std::string BadLinesWarning(const MatchLog& log) {
  if (log.bad.empty()) return {};
  constexpr std::size_t kNamed = 10;
  std::string out =
      fmt::format("{} line{} of the log {} skipped:", log.bad.size(),
                  log.bad.size() == 1 ? "" : "s", log.bad.size() == 1 ? "was" : "were");
  for (std::size_t i = 0; i < log.bad.size() && i < kNamed; ++i) {
    out += fmt::format("{} line {} ({})", i == 0 ? "" : ",", log.bad[i].line, log.bad[i].why);
  }
  if (log.bad.size() > kNamed) out += fmt::format(" and {} more", log.bad.size() - kNamed);
  return out;
}

}  // namespace hf::report
