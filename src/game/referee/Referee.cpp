#include "game/referee/Referee.h"

#include <algorithm>
#include <cmath>

#include "engine/core/App.h"
#include "game/GameTypes.h"
#include "game/core/RoomProperties.h"
#include "game/referee/RefereeJudge.h"
#include "game/referee/RefereeRole.h"
#include "net/client/NetworkCallbacks.h"
#include "net/client/RoomClient.h"
#include "net/server/RoomServer.h"
#include "physics/PhysicsSetup.h"

namespace hf {
namespace {

// Frames a referee runs in one pass to catch up with the clock; further behind, it
// skips ahead rather than falling further behind with every pass.
constexpr int kMaxCatchUpFrames = 5;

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
    config.seed = settings.seed * 0x2545f4914f6cdd1dull + request.sequence + 1;
    config.registry = settings.registry ? settings.registry : GameRegistry();
    config.echoLog = settings.echoLog;
    app_ = std::make_unique<engine::App>(config);
    physics::InstallPhysics(*app_);
    InstallRefereeRole(*app_, room_);
    net::ClientSettings cs;
    cs.time = request.time;
    // Verdicts leave in the frame that made them.
    cs.sendRate = std::max(settings.sendRate, settings.frameRate);
    cs.serializationRate = settings.serializationRate;
    auto connect = request.connect;
    cs.connect = [connect](std::string&) { return connect(); };
    client_ = &net::InstallRoomClient(*app_, cs);
    client_->AddCallbacks(this);
    judge_ = std::make_unique<RefereeJudge>(*app_, *client_, settings.limits);
    client_->judge = [judge = judge_.get()](const net::JudgedCall& call) { return judge->Judge(call); };
    stepUs_ = static_cast<std::int64_t>(std::llround(1e6 / std::max(1.0, settings.frameRate)));
    joinByUs_ = request.time->NowUs() + static_cast<std::int64_t>(settings.joinTimeoutS * 1e6);
    nextUs_ = request.time->NowUs();
    if (settings_.created) settings_.created(*app_, *client_);
    if (!client_->ConnectUsingSettings(gameVersion_ = request.gameVersion)) {
      failure_ = "it could not connect";
    }
  }

  ~RefereeMember() override {
    client_->RemoveCallbacks(this);
    client_->judge = nullptr;
    if (settings_.ending) settings_.ending(*app_);
  }

  void Advance(std::int64_t nowUs) override {
    if (!failure_.empty()) return;
    for (int frames = 0; nowUs >= nextUs_ && frames < kMaxCatchUpFrames && failure_.empty(); ++frames) {
      app_->Tick(static_cast<float>(static_cast<double>(stepUs_) / 1e6));
      {
        engine::AppScope scope(*app_);
        judge_->Record();
      }
      nextUs_ += stepUs_;
    }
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
  void OnJoinedLobby() override {
    if (!client_->JoinRoom(room_)) failure_ = "it could not ask to join its room";
  }

  void OnJoinedRoom() override {
    joined_ = true;
    client_->automaticallySyncScene = true;
    // Called in the referee's frame, so the room properties read its own client.
    const net::Room* room = client_->CurrentRoom();
    std::string scene = room ? room->scene : "";
    if (scene.empty()) scene = RoomProperties::GetMap();
    if (scene.empty()) {
      failure_ = "its room names no map";
      return;
    }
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
  std::unique_ptr<engine::App> app_;
  net::RoomClient* client_ = nullptr;
  std::unique_ptr<RefereeJudge> judge_;
  std::int64_t stepUs_ = 20'000, nextUs_ = 0, joinByUs_ = 0;
  bool joined_ = false;
  std::string failure_;
};

}  // namespace

void InstallReferees(net::RoomServer& server, RefereeSettings settings) {
  server.SetHostedMembers(
      [settings](const net::HostedMemberRequest& request, std::string&) -> std::unique_ptr<net::HostedMember> {
        return std::make_unique<RefereeMember>(request, settings);
      },
      RefereeJudgedCalls());
}

}  // namespace hf
