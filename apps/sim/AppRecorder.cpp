/*
 * Turns what happens in one App and its room client into lines of an EventLog. What the game
 * announces (logs, scenes, sounds, shots, remote calls) arrives through listeners hooked up in the
 * constructor; what it does not announce is found by Poll, which compares the HUD, player and
 * pools with what it saw last and records the differences. Both ways end in Emit, which writes at
 * once or, while the recorder is holding, queues the line. A holding caller goes Hold, the frame,
 * Poll, CommitFrame, CommitPoll. RecordServerLog stands apart and sends a server's log lines to an
 * EventLog.
 */
#include "sim/AppRecorder.h"

#include <array>
#include <cmath>
#include <vector>

#include "engine/audio/AudioSink.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/ui/Text.h"
#include "game/hud/Crosshair.h"
#include "game/hud/CrosshairController.h"
#include "game/hud/DamageIndicator.h"
#include "game/hud/GameUI.h"
#include "game/hud/ScreenEffect.h"
#include "game/match/GameManager.h"
#include "game/movement/FPSController.h"
#include "game/netsync/PlayerSync.h"
#include "game/player/PlayerManager.h"
#include "game/referee/RefereeScoreboard.h"
#include "game/referee/RefereeViolation.h"
#include "game/weapons/DestructibleObjects.h"
#include "game/weapons/Grenade.h"
#include "game/weapons/PlayerBuff.h"
#include "game/weapons/PlayerHealth.h"
#include "game/weapons/ParticleManager.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "net/client/RoomClient.h"
#include "net/server/RoomServer.h"
#include "net/view/NetworkView.h"
#include "services/AdvertService.h"

namespace hf::sim {
namespace {

// A call to one known player is logged under that player's nickname instead, so "player" appears
// in an rpc_send line when the target is Player but no player was passed. "?" covers a value
// outside the enum.
const char* TargetName(net::RpcTarget target) {
  switch (target) {
    case net::RpcTarget::All:
      return "all";
    case net::RpcTarget::Others:
      return "others";
    case net::RpcTarget::MasterClient:
      return "master";
    case net::RpcTarget::Player:
      return "player";
  }
  return "?";
}

// A label that no longer exists reads as blank text, so callers need no case of their own for it.
std::string ShownText(const engine::Ref<engine::Text>& label) {
  engine::Text* t = label.Get();
  return t ? t->shownText() : std::string();
}

}  // namespace

// Subscribes to every source of events. The ones that are not unsubscribed in the destructor check
// the `alive` flag before they touch `this`.
AppRecorder::AppRecorder(engine::App& app, net::RoomClient& client, EventLog& log, Clock now)
    : app_(app), client_(client), log_(log), now_(std::move(now)) {
  // The handle is kept for the destructor, which removes this listener; that is why the callback
  // does not check `alive`. The audio listener works the same way.
  logListener_ = app_.log().AddListener([this](const engine::LogLine& line) {
    Emit("log", Json{{"level", engine::ToString(line.level)}, {"text", line.text}});
  });
  // Each callback holds its own share of the flag, so the flag can still be read after the
  // recorder is gone, when `this` no longer may be.
  std::shared_ptr<bool> alive = alive_;
  app_.AddSceneLoadedListener([this, alive](engine::Scene& scene) {
    if (*alive) Emit("scene", Json{{"name", scene.name()}});
  });
  audioListener_ = app_.audio().AddListener([this](const engine::AudioPlay& play) {
    Emit("sound", Json{{"clip", play.clip}, {"source", play.source}});
  });
  // Of() may give null, in which case no advert lines are recorded.
  if (services::AdvertService* ads = services::AdvertService::Of(app_)) {
    // The service outlives the recorder, and keeps its listeners.
    ads->AddShownListener([this, alive](const std::string& format) {
      if (*alive) Emit("advert", Json{{"format", format}});
    });
  }

  // The game resolves shots on the shooter's App; each one and each delivered hit is a line.
  PlayerWeaponManager::OnShotReport.Get(app_) += [this, alive](const ShotReport& r) {
    if (*alive)
      Emit("shot", Json{{"shooter", r.shooter}, {"weapon", r.weapon}, {"pellets", r.pellets}});
  };
  PlayerWeaponManager::OnHitReport.Get(app_) += [this, alive](const HitReport& r) {
    if (*alive) {
      Emit("hit", Json{{"shooter", r.shooter},
                       {"weapon", r.weapon},
                       {"victim", r.victim},
                       {"hitbox", r.hitBox},
                       {"damage", r.damage},
                       {"impact", r.impact}});
    }
  };

  // What this App replayed of the other players' weapons.
  PlayerWeaponManager::OnReplayShotReport.Get(app_) += [this, alive](const ReplayShotReport& r) {
    if (*alive) {
      // A shot that struck nothing is written as null, not as an empty name.
      Emit("replay_shot", Json{{"shooter", r.shooter},
                               {"weapon", r.weapon},
                               {"struck", r.struck.empty() ? Json(nullptr) : Json(r.struck)}});
    }
  };
  PlayerWeaponManager::OnNetworkWeaponReport.Get(app_) +=
      [this, alive](const NetworkWeaponReport& r) {
        if (*alive) Emit("remote_weapon", Json{{"player", r.player}, {"weapon", r.weapon}});
      };
  PlayerSync::OnRemoteBodyReport.Get(app_) += [this, alive](const RemoteBodyReport& r) {
    if (*alive) Emit("remote_body", Json{{"player", r.player}, {"crouch", r.crouch}, {"dead", r.dead}});
  };

  // Grenades as this App simulated them, the buffs on its copies and its broken scenery.
  Grenade::OnExplosionReport.Get(app_) += [this, alive](const ExplosionReport& r) {
    if (!*alive) return;
    // Made an array up front, so an explosion without victims is logged as [] and not as null.
    Json victims = Json::array();
    for (const std::string& v : r.victims) victims.push_back(v);
    Emit("explosion", Json{{"grenade", r.grenade},
                           {"thrower", r.thrower},
                           {"pos", Json::array({r.position.x, r.position.y, r.position.z})},
                           {"victims", victims}});
  };
  PlayerBuff::OnBuffReport.Get(app_) += [this, alive](const BuffReport& r) {
    if (*alive) {
      // An empty buff name becomes null, so a reader can tell "no buff" from a name.
      Emit("buff", Json{{"player", r.player},
                        {"buff", r.buff.empty() ? Json(nullptr) : Json(r.buff)},
                        {"active", r.active}});
    }
  };
  DestructibleObjects::OnDestructibleReport.Get(app_) += [this, alive](const DestructibleReport& r) {
    if (*alive) Emit("destructible", Json{{"object", r.object}, {"state", r.state}});
  };

  // What a referee found against the players, and its scoreboard at each map's end.
  OnRefereeViolation.Get(app_) += [this, alive](const RefereeViolation& v) {
    if (!*alive) return;
    // Starts as an empty object, so a violation without figures gives {} and the field keeps its
    // type.
    Json figures = Json::object();
    for (const auto& [name, value] : v.figures) figures[name] = value;
    Emit("referee", Json{{"player", v.player}, {"kind", v.kind}, {"figures", figures}, {"text", v.why}});
  };
  OnRefereeScoreboard.Get(app_) += [this, alive](const MatchScoreboard& board) {
    if (!*alive) return;
    Json players = Json::array();
    // Seconds summed frame by frame; milliseconds are all a reader needs.
    auto ms = [](double s) { return std::round(s * 1e3) / 1e3; };
    // A player without an account gets null there. Times are rounded to three decimals: 12.34567 s
    // is written as 12.346.
    for (const ScoreboardLine& p : board.players) {
      players.push_back(Json{{"nick", p.nickname},
                             {"account", p.accountId.empty() ? Json(nullptr) : Json(p.accountId)},
                             {"kills", p.kills},
                             {"deaths", p.deaths},
                             {"infections", p.infections},
                             {"human_s", ms(p.humanSeconds)},
                             {"zombie_s", ms(p.zombieSeconds)},
                             {"rounds_won", p.roundsWon}});
    }
    Emit("scoreboard", Json{{"room", board.room},
                            {"map", board.map},
                            {"mode", board.mode},
                            {"complete", board.complete},
                            {"players", players}});
  };

  // A second recorder of the same App (a match log beside the simulator's) hands each
  // trace on to the one before it, which has its say first.
  net::NetworkTrace& trace = client_.trace();
  // Copied before the hooks are replaced, and put back by the destructor. Recorders of one App
  // must therefore be destroyed in the reverse order of their creation; otherwise the later one
  // would put back hooks that point to a recorder already gone.
  previousTrace_ = trace;
  trace.rpcSent = [this](const net::NetworkView& view, const std::string& method,
                         net::RpcTarget target, const net::Player* player,
                         const engine::ValueArray& args) {
    // Called before the test of this recorder's log, because the earlier recorder may write to a
    // different one that is wanted.
    if (previousTrace_.rpcSent) previousTrace_.rpcSent(view, method, target, player, args);
    // Emit would drop the line anyway; leaving here saves turning the arguments into JSON for
    // nothing.
    if (!log_.wanted()) return;
    Json to = target == net::RpcTarget::Player && player ? Json(player->nickName)
                                                         : Json(TargetName(target));
    Emit("rpc_send",
         Json{{"method", method}, {"target", to}, {"view", view.viewId}, {"args", ToJson(args)}});
  };
  trace.rpcReceived = [this](const net::NetworkView& view, const std::string& method,
                             const net::MessageInfo& info, const engine::ValueArray& args) {
    if (previousTrace_.rpcReceived) previousTrace_.rpcReceived(view, method, info, args);
    if (!log_.wanted()) return;
    // A sender who has left the room since is known only by its actor number.
    Json sender = info.sender ? Json(info.sender->nickName) : Json(nullptr);
    Emit(
        "rpc_recv",
        Json{
            {"method", method}, {"view", view.viewId}, {"args", ToJson(args)}, {"sender", sender}});
  };
  trace.propertyWritten = [this](const net::Player* player, const std::string& key,
                                 const engine::Value& value) {
    if (previousTrace_.propertyWritten) previousTrace_.propertyWritten(player, key, value);
    if (!log_.wanted()) return;
    // A null player means that the property belongs to the room.
    if (player) {
      Emit("prop", Json{{"scope", "player"},
                        {"player", player->nickName},
                        {"key", key},
                        {"value", ToJson(value)}});
    } else {
      Emit("prop", Json{{"scope", "room"}, {"key", key}, {"value", ToJson(value)}});
    }
  };
  trace.reconnect = [this](const std::string& state, int attempt) {
    if (!log_.wanted()) return;
    Json fields{{"state", state}};
    if (state == "attempt") fields["attempt"] = attempt;
    if (state == "done") fields["actor"] = client_.LocalPlayer().actorNumber;
    Emit("reconnect", fields);
  };
  // The client keeps a pointer to this object until the destructor takes it back.
  client_.AddCallbacks(this);
}

AppRecorder::~AppRecorder() {
  *alive_ = false;
  // From here on each source is detached. The `alive` flag has been cleared first, which silences
  // the subscriptions that have no removal here.
  client_.RemoveCallbacks(this);
  app_.log().RemoveListener(logListener_);
  app_.audio().RemoveListener(audioListener_);
  client_.trace() = std::move(previousTrace_);
}

// The one place where this class hands lines to the log, so the test for a wanted log covers them
// all.
void AppRecorder::Emit(const char* type, const Json& fields) {
  if (!log_.wanted()) return;
  if (holding_) {
    // Prepared now and committed later: the time and nickname are those of the moment of the
    // event, not of the commit.
    held_.push_back(log_.Prepare(now_(), app_.label(), client_.NickName(), type, fields));
    return;
  }
  log_.Write(now_(), app_.label(), client_.NickName(), type, fields);
}

// Begins a frame whose lines are queued. The queue is expected to be empty, as CommitPoll leaves
// it.
void AppRecorder::Hold() {
  holding_ = true;
  pollStart_ = kNoPoll;
  heldCommitted_ = 0;
}

// Writes the lines queued before Poll began. With 5 lines from the frame and 3 from Poll,
// pollStart_ is 5: this writes 0 to 4 and CommitPoll writes 5 to 7. A caller with several
// recorders on one log can thus write all their frame lines before any poll lines.
void AppRecorder::CommitFrame() {
  // Without a Poll() since Hold(), everything held so far belongs to the frame.
  const std::size_t end = pollStart_ != kNoPoll ? pollStart_ : held_.size();
  // The entries are moved from but stay in the vector, so the index heldCommitted_ remains valid
  // for CommitPoll.
  for (; heldCommitted_ < end; ++heldCommitted_) log_.Commit(std::move(held_[heldCommitted_]));
}

// Writes whatever is left and ends the hold, after which Emit writes directly again. If
// CommitFrame was not called, heldCommitted_ is still 0 and everything is written here.
void AppRecorder::CommitPoll() {
  for (; heldCommitted_ < held_.size(); ++heldCommitted_) {
    log_.Commit(std::move(held_[heldCommitted_]));
  }
  held_.clear();
  heldCommitted_ = 0;
  pollStart_ = kNoPoll;
  holding_ = false;
}

void AppRecorder::KillFeed(const std::string& killer, const std::string& killed) {
  Emit("killfeed", Json{{"killer", killer}, {"killed", killed}});
}

// Meant to be called once a frame. While the log is not wanted the remembered state is left alone,
// so the first poll after that reports the difference from the last recorded state.
void AppRecorder::Poll() {
  if (!log_.wanted()) return;
  // Marks where this poll's lines begin, so it must come before anything below that emits.
  if (holding_) pollStart_ = held_.size();
  PollPosture();
  PollPose();
  PollPools();
  GameUI* ui = GameUI::Instance.Get(app_).Get();
  // No HUD counts as the default id, so losing the HUD resets the remembered texts just as a new
  // one does. Ids are compared, not pointers, because a new object may get an old one's address.
  engine::ObjectId id = ui ? ui->id() : engine::ObjectId{};
  if (!(id == hud_)) {
    // A new HUD (a new match scene) starts from blank widgets and no lines.
    hud_ = id;
    cross_.crosshair.Reset();
    cross_.ring.Reset();
    cross_.arrow.Reset();
    hudTexts_.clear();
    chatLines_.clear();
    killLines_.clear();
  }
  if (!ui) return;
  // The names are both the widget names in the log and the keys of hudTexts_. The pointers lead
  // into `ui` and are used within this call alone.
  const std::array<std::pair<const char*, const engine::Ref<engine::Text>*>, 5> widgets = {{
      {"timer", &ui->timer},
      {"hp", &ui->hp},
      {"bullets", &ui->bullets},
      {"rayInfo", &ui->rayInfo},
      {"damageText", &ui->damageText},
  }};
  for (const auto& [field, label] : widgets) {
    std::string text = ShownText(*label);
    // A widget seen for the first time starts as an empty string, so a blank one makes no line.
    // One that goes blank later does, with empty text.
    std::string& last = hudTexts_[field];
    if (text == last) continue;
    last = text;
    Emit("hud", Json{{"widget", field}, {"text", text}});
  }
  PollLines(ui->chat_panel_settings.chat_root.Get(), chatLines_, false);
  PollLines(ui->kill_feed_root.Get(), killLines_, true);
  PollCrosshair();
}

// The scene singletons are looked up in the App being read, not in the current one.
template <class T>
T* AppRecorder::SceneInstance(engine::Ref<T>& found) {
  T* t = found.Get();
  // The cached reference is reused while its object exists and is active; otherwise the App is
  // searched again. The result is null when there is none, and the search is then repeated at the
  // next poll.
  if (!t || !t->gameObject().activeInHierarchy()) found = t = app_.FindObjectOfType<T>();
  return t;
}

// Looks at the crosshair, the damage arrow and the screen tint in turn; one that is missing does
// not keep the others from being read.
void AppRecorder::PollCrosshair() {
  if (Crosshair* cross = SceneInstance(cross_.crosshair)) {
    // A crosshair not seen before supplies the starting values, so the switch itself is not logged
    // as a shot, a hit or a new look.
    if (!(cross->id() == cross_.of)) {
      cross_.of = cross->id();
      cross_.lastTimeFire = cross->lastTimeFire;
      cross_.hitDuration = cross->hitDuration;
      cross_.look = cross->currentCross;
    }
    // Compares the time of the last shot, so several shots between two polls make one "kick" line.
    if (cross->lastTimeFire != cross_.lastTimeFire) {
      cross_.lastTimeFire = cross->lastTimeFire;
      auto tenth = [](float v) { return std::round(static_cast<double>(v) * 10) / 10; };
      // Without a root the size is logged as 0, and without a ring so is the spread. Both are
      // rounded to tenths: 12.34 becomes 12.3.
      const float size = cross->RootContent ? cross->RootContent->sizeDelta().x : 0;
      auto* ring = SceneInstance(cross_.ring);
      Emit("crosshair", Json{{"event", "kick"},
                             {"size", tenth(size)},
                             {"spread", ring ? tenth(ring->CurrentSpread) : 0.0}});
    }
    // A hit restarts the marker's progress, which otherwise only grows.
    const bool restarted = cross->hitDuration < cross_.hitDuration ||
                           (cross_.hitDuration == 0 && cross->hitDuration > 0);
    // Stored after the comparison above, which needs the old value. From 0.4 to 0.1 is a hit, and
    // so is 0 to 0.05; from 0.1 to 0.3 is the same marker running on.
    cross_.hitDuration = cross->hitDuration;
    if (restarted) Emit("crosshair", Json{{"event", "hit"}});
    if (cross->currentCross != cross_.look) {
      cross_.look = cross->currentCross;
      Emit("crosshair", Json{{"event", "look"}, {"look", cross_.look}});
    }
  }
  if (DamageIndicator* arrow = SceneInstance(cross_.arrow)) {
    if (!(arrow->id() == cross_.arrowOf)) {
      cross_.arrowOf = arrow->id();
      cross_.arrowFading = false;
    }
    const bool fading = arrow->indicatorFader.Fading;
    const engine::Vector3& at = arrow->lastHitPoint;
    const bool moved =
        at.x != cross_.arrowAt[0] || at.y != cross_.arrowAt[1] || at.z != cross_.arrowAt[2];
    // Updated at every poll, fading or not, so `moved` means "since the last poll".
    cross_.arrowAt[0] = at.x, cross_.arrowAt[1] = at.y, cross_.arrowAt[2] = at.z;
    // One line when the arrow begins to fade in view, and another if the hit point changes while
    // it is still fading, which is a new hit from elsewhere.
    if (fading && (!cross_.arrowFading || moved) && arrow->indicatorRT) {
      float angle = arrow->indicatorRT->transform().localEulerAngles().z;
      // Brings the angle from 0..360 to -180..180, so 270 is logged as -90 while 180 stays as it
      // is.
      if (angle > 180) angle -= 360;
      Emit("damage_arrow", Json{{"angle", std::lround(angle)}});
    }
    cross_.arrowFading = fading;
  }
  // The last entry of the active effects is the one recorded. When the list becomes empty, a line
  // with an empty name records the end of the tint.
  ScreenEffect* fx = ScreenEffect::Instance.Get(app_).Get();
  std::string tint =
      fx && !fx->activeEffects.empty() ? fx->activeEffects.back().name : std::string();
  if (tint != cross_.tint) {
    cross_.tint = tint;
    Emit("tint", Json{{"effect", tint}});
  }
}

void AppRecorder::PollPools() {
  ParticleManager* particles = ParticleManager::Instance.Get(app_).Get();
  engine::ObjectId id = particles ? particles->id() : engine::ObjectId{};
  // A new particle manager brings new pools, so their sizes are counted from 0 again.
  if (!(id == pools_)) {
    pools_ = id;
    poolSizes_.clear();
  }
  if (!particles) return;
  const std::array<std::pair<const char*, GameObjectPool*>, 2> pools = {{
      {"hitDirtParticle", particles->hitDirtParticlePool.get()},
      {"bloodParticle", particles->bloodParticlePool.get()},
  }};
  for (const auto& [name, pool] : pools) {
    if (!pool) continue;
    std::size_t& last = poolSizes_[name];
    // The remembered size starts at 0, so a pool is first logged when it has created an object,
    // and after that at each change of the count.
    if (pool->createdCount() == last) continue;
    last = pool->createdCount();
    Emit("pool", Json{{"pool", name}, {"size", last}});
  }
}

void AppRecorder::PollPosture() {
  GameManager* match = GameManager::Instance.Get(app_).Get();
  engine::GameObject* player = match ? match->localPlayer.Get() : nullptr;
  FPSController* fps = player ? player->GetComponent<FPSController>() : nullptr;
  if (!fps) {
    // Forgets the posture, so that a controller found later is logged even if it stands as the
    // last one did.
    posture_ = -1;
    return;
  }
  // A new player object starts at its own posture, which is worth a line too.
  if (fps->state == posture_ && fps->id() == postureOf_) return;
  posture_ = fps->state;
  postureOf_ = fps->id();
  Emit("posture", Json{{"state", posture_}});
}

// Records position, heading and side of the local player, at most once per quarter second of the
// recorder's clock.
void AppRecorder::PollPose() {
  constexpr double kPoseInterval = 0.25;
  const double t = now_();
  // Frames rarely fall on a quarter second: the line is due in the first frame at or
  // after it, and the next one a quarter after that mark, so lines never drift.
  if (t + 1e-9 < nextPose_) return;
  // At t = 0.26 this gives (floor(1.04) + 1) * 0.25 = 0.5. After a gap, t = 0.6 gives 0.75, and
  // the missed mark is not made up for. The small 1e-9 lets a time that rounding has put just
  // below a mark count as on it. The mark moves on even when there is no player to record.
  nextPose_ = (std::floor(t / kPoseInterval + 1e-9) + 1) * kPoseInterval;
  GameManager* match = GameManager::Instance.Get(app_).Get();
  engine::GameObject* player = match ? match->localPlayer.Get() : nullptr;
  PlayerManager* manager = player ? player->GetComponent<PlayerManager>() : nullptr;
  if (!manager || player->destroyPending()) return;
  const char* side = nullptr;
  PlayerHealth* health = manager->playerHealth.Get();
  // Death is tested first, so a dead player is logged as "dead" whichever side it is on.
  if (health && health->death) {
    side = "dead";
  } else if (manager->IsHuman()) {
    side = "human";
  } else if (manager->IsZombie()) {
    side = "zombie";
  }
  if (!side) return;  // not yet on a side
  // Centimetres and tenths of a degree are plenty for a path, and keep the lines short.
  auto cm = [](float v) { return std::round(static_cast<double>(v) * 100) / 100; };
  const engine::Transform& at = player->transform();
  const engine::Vector3 p = at.position();
  double yaw = std::round(static_cast<double>(at.eulerAngles().y) * 10) / 10;
  // Rounding can reach a full turn: 359.97 becomes 360.0, which is written as 0.
  if (yaw >= 360) yaw -= 360;
  Emit("pose",
       Json{{"pos", Json::array({cm(p.x), cm(p.y), cm(p.z)})}, {"yaw", yaw}, {"side", side}});
}

// Logs the rows of a panel that were not there at the last poll. Rows are told apart by object id,
// not by text, so the same message sent twice gives two lines.
void AppRecorder::PollLines(engine::Transform* root, SeenIds& seen, bool killFeed) {
  if (!root) {
    // With the panel gone its rows are forgotten, so a later panel starts afresh.
    seen.clear();
    return;
  }
  // Rebuilt at each poll from the rows present, so the ids of removed rows drop out and the set
  // does not keep growing.
  SeenIds now;
  for (engine::Transform* child : root->children()) {
    engine::GameObject& line = child->gameObject();
    engine::ObjectId id = line.id();
    // The generation is part of the key because an index may be used again for a new object, which
    // must count as a new row.
    auto key = std::make_pair(id.index, id.generation);
    now.insert(key);
    // The key is already in `now` at this point, so a row skipped because it is about to be
    // destroyed counts as seen and is not logged later either.
    if (seen.count(key) || line.destroyPending()) continue;
    if (!killFeed) {
      engine::Text* text = line.GetComponent<engine::Text>();
      Emit("chat", Json{{"text", text ? text->shownText() : std::string()}});
      continue;
    }
    std::vector<engine::Text*> labels = line.GetComponentsInChildren<engine::Text>();
    // The first label in a kill feed row is the victim, the second the killer; KillFeed takes them
    // the other way round. A missing label is logged as an empty name.
    std::string killed = labels.size() > 0 ? labels[0]->shownText() : std::string();
    std::string killer = labels.size() > 1 ? labels[1]->shownText() : std::string();
    KillFeed(killer, killed);
  }
  seen = std::move(now);
}

// The sink keeps a reference to `log`, which must therefore outlive the server's use of it. Lines
// are written directly, so a recorder that is holding does not delay them. They carry the label
// "server" and no nickname, and the info level is written as "log".
void RecordServerLog(net::RoomServer& server, EventLog& log, Clock now) {
  server.SetLogSink(
      [&log, now = std::move(now)](net::ServerLogLevel level, const std::string& line) {
        const char* name = level == net::ServerLogLevel::Error     ? "error"
                           : level == net::ServerLogLevel::Warning ? "warning"
                                                                   : "log";
        log.Write(now(), "server", "", "log", Json{{"level", name}, {"text", line}});
      });
}

}  // namespace hf::sim
