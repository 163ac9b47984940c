/*
 * Runs a room's referee as a hosted member with its own App, which Advance drives in fixed steps
 * of the server's clock. The constructor hooks the judge, score keeper, move checks and health
 * watch into the room client, and both kinds of check count their violations through the judge.
 * The connection then goes on by callbacks: the lobby leads to the room, and the room to loading
 * its map. Whatever goes wrong on the way sets failure_, which stops the frames.
 */
#include "game/referee/Referee.h"

#include <algorithm>
#include <cmath>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "game/GameTypes.h"
#include "game/core/RoomProperties.h"
#include "game/core/NetworkObjectManager.h"
#include "game/player/PlayerManager.h"
#include "game/referee/RefereeHealthWatch.h"
#include "game/referee/RefereeJudge.h"
#include "game/referee/RefereeMoves.h"
#include "game/referee/RefereeReport.h"
#include "game/referee/RefereeRole.h"
#include "game/referee/RefereeScoreboard.h"
#include "game/weapons/DestructibleObjects.h"
#include "net/view/NetworkView.h"
#include "net/client/NetworkCallbacks.h"
#include "net/client/RoomClient.h"
#include "net/server/RoomServer.h"
#include "physics/PhysicsSetup.h"

namespace hf {
namespace {

// Frames a referee runs in one pass to catch up with the clock; further behind, it
// skips ahead rather than falling further behind with every pass.
constexpr int kMaxCatchUpFrames = 5;

// A referee's report and move checks, as a service of its App.
struct RefereeReportSlot {
  RefereeReport report;
  // Borrowed from the RefereeMember: null until its move checks exist and again once its
  // destructor starts, so users test it first.
  RefereeMoves* moves = nullptr;
};

std::string RefereeLabel(std::uint64_t sequence) {
  return sequence == 0 ? "referee" : "referee-" + std::to_string(sequence + 1);
}

class RefereeMember final : public net::HostedMember, private net::NetworkCallbacks {
 public:
  RefereeMember(const net::HostedMemberRequest& request, const RefereeSettings& settings)
      : settings_(settings), room_(request.room) {
    engine::AppConfig config;
    config.label = RefereeLabel(request.sequence);
    config.assetsDir = settings.assetsDir;
    // The same settings and sequence give the same seed again, while rooms of one server differ by
    // their sequence. The product may overflow; unsigned arithmetic just wraps.
    config.seed = settings.seed * 0x2545f4914f6cdd1dull + request.sequence + 1;
    config.registry = settings.registry ? settings.registry : GameRegistry();
    config.echoLog = settings.echoLog;
    app_ = std::make_unique<engine::App>(config);
    physics::InstallPhysics(*app_);
    InstallRefereeRole(*app_, room_);
    report_ = std::make_shared<RefereeReportSlot>();
    app_->services().Set(report_);
    net::ClientSettings cs;
    cs.time = request.time;
    // Verdicts leave in the frame that made them.
    cs.sendRate = std::max(settings.sendRate, settings.frameRate);
    cs.serializationRate = settings.serializationRate;
    // Copied because the lambda is kept by the client, while `request` is only a reference for the
    // length of this constructor.
    auto connect = request.connect;
    cs.connect = [connect](std::string&) { return connect(); };
    client_ = &net::InstallRoomClient(*app_, cs);
    client_->AddCallbacks(this);
    judge_ = std::make_unique<RefereeJudge>(*app_, *client_, settings.limits);
    scores_ = std::make_unique<RefereeScoreKeeper>(*app_, *client_, room_);
    // Scores hear only of calls that the judge let through. The lambda holds plain pointers to
    // both objects, so the destructor has to take it off the client before they go.
    client_->judge = [judge = judge_.get(), scores = scores_.get()](const net::JudgedCall& call) {
      const bool passed = judge->Judge(call);
      if (passed) scores->Passed(call);
      return passed;
    };
    if (settings_.scoreboard) OnRefereeScoreboard.Get(*app_) += settings_.scoreboard;
    // Every violation, whatever it broke, counts in the one place.
    auto count = [this](const net::Player& player, const std::string& kind, const std::string& why) {
      judge_->CountViolation(player, kind, {}, why);
    };
    moves_ = std::make_unique<RefereeMoves>(*app_, *client_, count, settings.moveSlack);
    report_->moves = moves_.get();
    health_ = std::make_unique<RefereeHealthWatch>(*client_, count);
    // A write that the move checks turn down must not reach the health watch, or health that the
    // referee's copy does not read would count as streamed.
    client_->screenStream = [this](net::NetworkView& view, const engine::ValueArray& values,
                                   const net::MessageInfo& info) {
      if (!moves_->Screen(view, values, info)) return false;
      health_->Streamed(view, values);
      return true;
    };
    judge_->passed = [this](const net::JudgedCall& call) { HitPassed(call); };
    // At 50 frames per second a step is 20,000 microseconds. Rates below 1 are taken as 1, which
    // also keeps zero out of the division.
    stepUs_ = static_cast<std::int64_t>(std::llround(1e6 / std::max(1.0, settings.frameRate)));
    joinByUs_ = request.time->NowUs() + static_cast<std::int64_t>(settings.joinTimeoutS * 1e6);
    // Due at once: the first Advance already runs a frame.
    nextUs_ = request.time->NowUs();
    // Comes before connecting, so that what the caller sets up on the App or client is there for
    // the first callback.
    if (settings_.created) settings_.created(*app_, *client_);
    if (!client_->ConnectUsingSettings(gameVersion_ = request.gameVersion)) {
      failure_ = "it could not connect";
    }
  }

  // Unhooks the client first: the hooks point into this object and its checks, which are destroyed
  // before the App. The `ending` callback runs last, while the App still exists.
  ~RefereeMember() override {
    report_->moves = nullptr;
    client_->RemoveCallbacks(this);
    client_->judge = nullptr;
    scores_->Close();
    client_->screenStream = nullptr;
    if (settings_.ending) settings_.ending(*app_);
  }

  void Advance(std::int64_t nowUs) override {
    // Nothing clears failure_, so a failed referee runs no further frame.
    if (!failure_.empty()) return;
    for (int frames = 0; nowUs >= nextUs_ && frames < kMaxCatchUpFrames && failure_.empty(); ++frames) {
      // The App advances by the fixed step, not by the time really passed; lateness is made up
      // with more frames.
      app_->Tick(static_cast<float>(static_cast<double>(stepUs_) / 1e6));
      scores_->AfterFrame(static_cast<double>(stepUs_) / 1e6);
      {
        // Makes this App the current one, as Record finds the match and the players through their
        // Instance lookups.
        engine::AppScope scope(*app_);
        judge_->Record();
      }
      nextUs_ += stepUs_;
      engine::AppScope scope(*app_);
      moves_->Update();
      health_->Update();
      // Copies the figures after both updates, so a reader between frames sees the two as of the
      // same frame.
      report_->report = RefereeReport{moves_->figures(), health_->figures()};
    }
    // Still behind after the catch-up frames: the rest is dropped. With 20 ms steps, next due at 0
    // and now at 200 ms, five frames bring it to 100 ms, and it then jumps to 220 ms.
    if (nowUs >= nextUs_) nextUs_ = nowUs + stepUs_;
    // A map that cannot be loaded leaves the App in no scene at all.
    if (failure_.empty() && !map_.empty() && app_->scene().name().empty() && !app_->sceneLoadPending()) {
      failure_ = "its room's map '" + map_ + "' could not be loaded";
    }
    if (failure_.empty() && !joined_ && nowUs >= joinByUs_) {
      failure_ = "it did not join its room within " + std::to_string(settings_.joinTimeoutS) + " s";
    }
  }

  std::int64_t NextDueUs() const override { return nextUs_; }
  std::string failure() const override { return failure_; }

 private:
  // A hit on a player that the referee passed on: it pushes its victim, whose health has
  // to show it.
  void HitPassed(const net::JudgedCall& call) {
    // Takes only damage to players: destructible scenery has the same call but no health stream to
    // follow. The view may sit below the player's root, hence the climb to the root for the
    // victim.
    if (call.method != "TakeDamage" || !call.view || !call.sender) return;
    if (call.view->gameObject().GetComponent<DestructibleObjects>()) return;
    PlayerManager* victim = call.view->gameObject().transform().root().gameObject().GetComponent<PlayerManager>();
    NetworkObjectManager* registry = NetworkObjectManager::Instance();
    PlayerManager* shooter = registry ? registry->GetPlayer(call.sender->nickName) : nullptr;
    const float* damage = call.args.size() > 0 ? call.args[0].get<float>() : nullptr;
    const float* impact = call.args.size() > 3 ? call.args[3].get<float>() : nullptr;
    if (!victim || !shooter || victim == shooter || !damage) return;
    // The impact is optional: a call without it still counts for the health watch, but explains no
    // push to the move checks.
    if (impact) moves_->HitPassed(*victim, *impact);
    health_->HitPassed(*shooter, *victim, *damage);
  }

  void OnJoinedLobby() override {
    if (!client_->JoinRoom(room_)) failure_ = "it could not ask to join its room";
  }

  void OnJoinedRoom() override {
    joined_ = true;
    client_->automaticallySyncScene = true;
    // Called in the referee's frame, so the room properties read its own client.
    const net::Room* room = client_->CurrentRoom();
    std::string scene = room ? room->scene : "";
    // The scene the room itself names goes first; the map in the room properties only fills in for
    // an empty one.
    if (scene.empty()) scene = RoomProperties::GetMap();
    if (scene.empty()) {
      failure_ = "its room names no map";
      return;
    }
    // Set before loading, since Advance takes a named map with no scene and no load pending as a
    // failed load.
    map_ = scene;
    client_->LoadLevel(scene);
  }

  void OnJoinRoomFailed(net::ErrorCode, const std::string& message) override {
    failure_ = "it could not join its room: " + message;
  }
  void OnLeftRoom() override { failure_ = "it left its room"; }
  void OnDisconnected(const std::string& reason) override {
    failure_ = "its connection closed: " + reason;
  }

  RefereeSettings settings_;
  std::string room_, gameVersion_;
  std::string map_;  // the first map it loaded
  // Declared ahead of the checks built on it and its client, so it is destroyed after them.
  std::unique_ptr<engine::App> app_;
  net::RoomClient* client_ = nullptr;
  std::unique_ptr<RefereeJudge> judge_;
  std::unique_ptr<RefereeScoreKeeper> scores_;
  std::unique_ptr<RefereeMoves> moves_;
  std::unique_ptr<RefereeHealthWatch> health_;
  std::shared_ptr<RefereeReportSlot> report_;
  std::int64_t stepUs_ = 20'000, nextUs_ = 0, joinByUs_ = 0;
  bool joined_ = false;
  std::string failure_;
};

}  // namespace

// Null for an App without a referee's slot. The pointer leads into the slot itself, so its figures
// change with later frames.
const RefereeReport* RefereeReportOf(const engine::App& app) {
  const RefereeReportSlot* slot = app.services().Get<RefereeReportSlot>();
  return slot ? &slot->report : nullptr;
}

void RefereeAllowPlacing(engine::App& referee, const std::string& nickname) {
  RefereeReportSlot* slot = referee.services().Get<RefereeReportSlot>();
  if (slot && slot->moves) slot->moves->AllowPlacing(nickname);
}

void InstallReferees(net::RoomServer& server, RefereeSettings settings) {
  // The lambda owns a copy of the settings and hands each new member its own, so the caller's need
  // not outlive this call. The list names the calls that are held for the judge.
  server.SetHostedMembers(
      [settings](const net::HostedMemberRequest& request, std::string&) -> std::unique_ptr<net::HostedMember> {
        return std::make_unique<RefereeMember>(request, settings);
      },
      RefereeJudgedCalls());
}

}  // namespace hf
