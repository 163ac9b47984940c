// Turns what one simulated phone does into event-log lines: its log, scene loads,
// sounds, the remote calls it sends and receives, the properties it writes (a new
// room's initial ones included), and what
// its match HUD shows (widget texts, chat lines, kill feed lines), and its own player's
// posture (standing, crouching, prone) whenever it changes, and where that player is,
// which way it looks and on which side every quarter of a simulated second.
//
// The HUD has no change notifications, so Poll() reads it after every frame: a text
// widget that changed, and a chat or kill feed line that was not there before, each
// give one event. Kill feed lines are read by the line template's contract (its first
// active text label shows the victim, the second the killer), so whatever component
// posts them is picked up without a hook of its own; a caller that learns of a kill
// some other way can report it with KillFeed().
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "net/client/NetworkCallbacks.h"
#include "net/client/RoomClient.h"
#include "sim/EventLog.h"

namespace hf::engine {
class App;
class Transform;
}  // namespace hf::engine

namespace hf {
class Crosshair;
class CrosshairController;
class DamageIndicator;
}  // namespace hf

namespace hf::net {
class RoomClient;
class RoomServer;
}  // namespace hf::net

namespace hf::sim {

using Clock = std::function<double()>;

class AppRecorder : private net::NetworkCallbacks {
 public:
  // Must go before `app` does; several recorders of one App go in the reverse order of
  // their making.
  AppRecorder(engine::App& app, net::RoomClient& client, EventLog& log, Clock now);
  ~AppRecorder();
  AppRecorder(const AppRecorder&) = delete;
  AppRecorder& operator=(const AppRecorder&) = delete;

  // Reads the HUD; call after each frame.
  void Poll();

  // Frames stepped on several threads: from Hold() on, lines wait in the recorder (so
  // Apps can be recorded at once), and reach the log only on the thread that owns it,
  // in two parts so that every App's frame comes before any App's Poll(), as when the
  // Apps are stepped one after another: CommitFrame() hands on the lines of the frame,
  // CommitPoll() those of Poll() and anything after it, and ends the hold.
  void Hold();
  void CommitFrame();
  void CommitPoll();
  void KillFeed(const std::string& killer, const std::string& killed);

 private:
  using SeenIds = std::set<std::pair<std::uint32_t, std::uint32_t>>;

  void Emit(const char* type, const Json& fields);
  void PollLines(engine::Transform* root, SeenIds& seen, bool killFeed);
  void PollPosture();
  void PollPose();
  void PollPools();
  void PollCrosshair();
  // The App's first active T, looked for again only once the one found last is gone or
  // inactive: a HUD has one of each, and a walk over every object in every frame of every
  // phone is no small part of a run.
  template <class T>
  T* SceneInstance(engine::Ref<T>& found);

  engine::App& app_;
  net::RoomClient& client_;
  EventLog& log_;
  Clock now_;
  net::NetworkTrace previousTrace_;  // the App's trace before this recorder's, put back after
  bool holding_ = false;
  std::vector<EventLog::Prepared> held_;
  std::size_t heldCommitted_ = 0;  // of held_, handed on by CommitFrame()
  static constexpr std::size_t kNoPoll = static_cast<std::size_t>(-1);
  std::size_t pollStart_ = kNoPoll;  // where Poll()'s lines begin in held_
  int logListener_ = 0, audioListener_ = 0;
  // The App keeps its scene listeners for good; this tells them the recorder has gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  engine::ObjectId hud_;
  std::map<std::string, std::string> hudTexts_;
  SeenIds chatLines_, killLines_;
  int posture_ = -1;  // the own player's last logged posture
  engine::ObjectId postureOf_;
  double nextPose_ = 0;  // simulated time of the own player's next pose line
  engine::ObjectId pools_;  // the particle manager whose pools are counted
  std::map<std::string, std::size_t> poolSizes_;
  // What the HUD's crosshair, damage arrow and tint last showed.
  struct CrosshairSeen {
    engine::ObjectId of;
    float lastTimeFire = 0;
    float hitDuration = 0;
    int look = 0;
    bool arrowFading = false;
    engine::ObjectId arrowOf;
    float arrowAt[3] = {0, 0, 0};  // the hit point it last pointed at
    std::string tint;
    engine::Ref<Crosshair> crosshair;
    engine::Ref<CrosshairController> ring;
    engine::Ref<DamageIndicator> arrow;
  } cross_;
};

// Writes the embedded server's log lines as events of the app "server".
void RecordServerLog(net::RoomServer& server, EventLog& log, Clock now);

}  // namespace hf::sim
