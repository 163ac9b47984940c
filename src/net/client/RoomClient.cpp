/*
 * Runs one client's side of the room network: it connects, joins or creates a room, mirrors the
 * room's players, properties and objects, and keeps the session alive over a dropped link.
 * InstallRoomClient ties it to the app's frames: Receive turns transport events into inbox_
 * entries that Dispatch handles one by one, and SendTick sends what the frame produced. Requests
 * go through Queue into outbox_ on the reliable channel, while WriteStreams sends view state
 * straight to the unsequenced one. Inside a room both directions are counted and sent messages are
 * kept, so that OnResumed can continue from the number the server names.
 */
#include "net/client/RoomClient.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/data/Resources.h"
#include "engine/data/TypeRegistry.h"
#include "net/codec/CustomTypes.h"
#include "net/transport/EnetTransport.h"
#include "net/transport/TransportLimits.h"

namespace hf::net {
namespace {

constexpr std::size_t kStreamPacketBudget = kMaxUnsequencedPacket - 64;  // room for the relay header
// The first five samples are asked for 0.1 s apart so that the clock estimate settles quickly;
// after that one request every 2 s is enough to follow it.
constexpr std::int64_t kTimeSyncFastUs = 100'000, kTimeSyncSlowUs = 2'000'000;
constexpr int kFastTimeSamples = 5;
// Resume attempts: the first at once, then after waits that double up to the cap, so a
// link that comes back is found within about a second and a dead one costs little.
constexpr std::int64_t kFirstResumeWaitUs = 100'000, kMaxResumeWaitUs = 1'000'000;
// A remote call held while the link was down that is older than this when the session
// resumes is dropped: it was an event of that moment (a shot, a hit), and others acting
// on it seconds later would see what did not happen then. Property writes, objects and
// scene changes are state and always go.
constexpr std::int64_t kStaleCallUs = 2'000'000;
// What this client keeps of the room messages it queued, for sending again on a resume.
constexpr std::size_t kSentKeptBytes = 512 * 1024;

// The time between two sends: 20 a second gives 50,000 us. A rate of zero or less gives 0, which
// leaves SendTick without a wait between flushes.
std::int64_t PeriodUs(double ratePerSecond) {
  return ratePerSecond > 0 ? static_cast<std::int64_t>(1e6 / ratePerSecond) : 0;
}

// Lets Invoke tell a method that does not exist from one that exists although the call was counted
// as reaching nothing. Only the first is worth an error. Components without type information are
// passed over.
bool HasRemoteMethod(engine::GameObject& object, const std::string& method) {
  for (auto& c : object.components()) {
    if (c->typeInfo() && c->typeInfo()->FindMethod(method, engine::kRemoteCall)) return true;
  }
  return false;
}

}  // namespace

// There is no default case, so a compiler that warns about unhandled enum values points here when
// a state is added. The question mark answers for a value that no case names.
const char* ClientStateName(ClientState s) {
  switch (s) {
    case ClientState::Disconnected: return "Disconnected";
    case ClientState::Connecting: return "Connecting";
    case ClientState::Handshaking: return "Handshaking";
    case ClientState::ConnectedToServer: return "ConnectedToServer";
    case ClientState::JoiningLobby: return "JoiningLobby";
    case ClientState::InLobby: return "InLobby";
    case ClientState::Joining: return "Joining";
    case ClientState::InRoom: return "InRoom";
    case ClientState::Leaving: return "Leaving";
  }
  return "?";
}

// The local player is created here, not on joining, so its nickname and properties can be set
// before there is a connection. OnRoomJoined puts this same object into the room's list.
RoomClient::RoomClient(engine::App& app, ClientSettings settings)
    : app_(app), settings_(std::move(settings)), local_(std::make_shared<Player>()) {
  local_->isLocal = true;
  decode_.custom = &custom_types::Accepts;
}

// No later SendTick will run for this client, so what is still queued is sent first, then the
// disconnect, and the final Flush pushes both out. No callback is told.
RoomClient::~RoomClient() {
  if (transport_) {
    FlushReliable();
    transport_->Disconnect(kServerPeer);
    transport_->Flush();
  }
}

RoomClient* RoomClient::Of(engine::App& app) { return app.services().Get<RoomClient>(); }

RoomClient* RoomClient::Current() {
  engine::App* app = engine::App::Current();
  return app ? Of(*app) : nullptr;
}

// Every timer here reads this one clock: resume deadlines, send periods and time requests. A clock
// given in the settings therefore moves them all together.
std::int64_t RoomClient::NowUs() const {
  return settings_.time ? settings_.time->NowUs() : wallClock_.NowUs();
}

// Past the deadline the value is held at 0, and it is also 0 when no resume is running, so a zero
// alone does not say which of the two holds.
double RoomClient::ResumeSecondsLeft() const {
  return resuming_ ? std::max<double>(0, static_cast<double>(resumeDeadlineUs_ - NowUs()) / 1e6) : 0;
}

// True from the server's Welcome on, joining and leaving included. A resume leaves state_ at
// InRoom, so this also stays true while the link is down and being restored.
bool RoomClient::IsConnected() const {
  return state_ != ClientState::Disconnected && state_ != ClientState::Connecting &&
         state_ != ClientState::Handshaking;
}

TransportStats RoomClient::transportStats() const {
  return transport_ ? transport_->stats() : TransportStats{};
}

// --- connection -----------------------------------------------------------------

void RoomClient::SetState(ClientState s) {
  if (s == state_) return;
  state_ = s;
  if (logLevel == NetworkLogLevel::Full) {
    std::string line = std::string("room network: ") + ClientStateName(s);
    if (s == ClientState::InRoom && room_) line += " '" + room_->name + "'";
    app_.log().Info(line);
  }
}

// True means only that an attempt has begun; Receive moves on to Handshaking when the transport
// reports the connection. On failure the state stays Disconnected, so the caller may try again,
// and the reason waits in pendingDisconnects_ so that OnDisconnected comes from the next Receive
// and not from inside this call.
bool RoomClient::ConnectUsingSettings(const std::string& gameVersion) {
  if (state_ != ClientState::Disconnected) {
    app_.log().Warning("room network: already connected or connecting");
    return false;
  }
  gameVersion_ = gameVersion;
  inbox_.clear();
  std::string error;
  transport_ = settings_.connect ? settings_.connect(error) : nullptr;
  if (!transport_) {
    app_.log().Error("room network: cannot connect: " + (error.empty() ? "no server settings" : error));
    pendingDisconnects_.push_back(error.empty() ? "no server settings" : error);
    return false;
  }
  SetState(ClientState::Connecting);
  return true;
}

// Does nothing when there is neither a transport nor a resume to stop; between two resume attempts
// there is no transport, hence the second test. The state is reset at once, but OnDisconnected is
// raised by the next Receive, so no game callback runs inside the caller's own call.
void RoomClient::Disconnect() {
  if (!transport_ && !resuming_) return;
  if (transport_) {
    if (!resuming_) FlushReliable();
    transport_->Disconnect(kServerPeer);
    transport_->Flush();
  }
  ResetConnection();
  pendingDisconnects_.push_back(kDisconnectedByThisClient);
}

// Drops what belongs to the connection without telling the game; that is left to the callers, at
// once in ConnectionLost and deferred in Disconnect. The redirect ticket must go too, or the
// Welcome of a later connection would redeem it instead of entering the lobby.
void RoomClient::ResetConnection() {
  transport_.reset();
  resuming_ = false;
  outbox_.Clear();
  redirectTicket_.clear();
  redirected_ = false;
  inbox_.clear();
  ClearRoom();
  roomList_.clear();
  roomListPages_.clear();
  joinPlayerPages_.clear();
  SetState(ClientState::Disconnected);
}

// The reset comes before the callback, so a handler finds the state Disconnected and can call
// ConnectUsingSettings straight away. The reset also empties inbox_, which ends the delivery loop
// in Receive if this was called from Dispatch.
void RoomClient::ConnectionLost(const std::string& reason) {
  ResetConnection();
  app_.log().Warning("room network: disconnected: " + reason);
  Notify([&](NetworkCallbacks& c) { c.OnDisconnected(reason); });
}

// The state changes before the server answers, so a second call in the meantime returns false and
// queues nothing. The LobbyJoined message completes the step.
bool RoomClient::JoinLobby() {
  if (state_ != ClientState::ConnectedToServer) return false;
  SetState(ClientState::JoiningLobby);
  Queue(Op::JoinLobby, EmptyMsg{});
  return true;
}

// --- lobby and rooms --------------------------------------------------------------

bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options) {
  if (state_ != ClientState::InLobby && state_ != ClientState::ConnectedToServer) {
    app_.log().Error(std::string("room network: CreateRoom while ") + ClientStateName(state_));
    return false;
  }
  CreateRoomMsg m;
  m.name = name;
  m.maxPlayers = options.maxPlayers;
  m.open = options.isOpen;
  m.visible = options.isVisible;
  m.playerTtlMs = options.playerTtlMs;
  m.streamRate = options.streamRate;
  m.props = options.customRoomProperties;
  m.lobbyKeys = options.customRoomPropertiesForLobby;
  m.playerProps = local_->customProperties;
  // Remembered for a refusal: JoinFailed puts the client back into the lobby if it asked from
  // there, and otherwise into ConnectedToServer.
  wasInLobby_ = state_ == ClientState::InLobby;
  SetState(ClientState::Joining);
  creating_ = true;
  Queue(Op::CreateRoom, m);
  // Runs after the request is queued, so the kept list and its numbering begin with the first room
  // message that follows the request. Counting before this point would shift every number a resume
  // relies on.
  ForgetSession();
  countingSent_ = true;  // the server counts what it handles from here, in the room
  if (trace_.propertyWritten) {
    for (auto& [k, v] : m.props) trace_.propertyWritten(nullptr, k, v);
  }
  return true;
}

// The local player's properties travel with the request, which is how values set outside a room
// get in. True means the request was queued; the outcome arrives as OnJoinedRoom or
// OnJoinRoomFailed.
bool RoomClient::JoinRoom(const std::string& name) {
  if (state_ != ClientState::InLobby && state_ != ClientState::ConnectedToServer) {
    app_.log().Error(std::string("room network: JoinRoom while ") + ClientStateName(state_));
    return false;
  }
  wasInLobby_ = state_ == ClientState::InLobby;
  SetState(ClientState::Joining);
  creating_ = false;
  Queue(Op::JoinRoom, JoinRoomMsg{name, local_->customProperties});
  ForgetSession();
  countingSent_ = true;
  return true;
}

// The room and its objects stay until the server's LeftRoom arrives, where ClearRoom runs. If the
// link drops in between, the state is no longer InRoom, so Dispatch reports the connection as lost
// instead of resuming.
bool RoomClient::LeaveRoom(bool becomeInactive) {
  if (state_ != ClientState::InRoom) return false;
  SetState(ClientState::Leaving);
  Queue(Op::LeaveRoom, LeaveRoomMsg{becomeInactive});
  return true;
}

// Sets both message counts back to zero and drops the kept messages. The empty secret matters
// most: without one, Dispatch treats a dropped link as final and starts no resume.
void RoomClient::ForgetSession() {
  sessionSecret_.clear();
  sessionTtlMs_ = 0;
  countingReceived_ = countingSent_ = false;
  roomReceived_ = sentKeptFrom_ = 0;
  sentKept_.clear();
  sentKeptBytes_ = 0;
}

// Takes the client out of its room without changing the state, which the callers set. The local
// player loses its actor number but keeps nickname and properties for the next room. Views placed
// in the scene stay in views_; only those belonging to instances_ are removed.
void RoomClient::ClearRoom() {
  ForgetSession();
  DestroyAllInstances();
  sent_.Clear();
  received_.Clear();
  passed_.clear();
  room_.reset();
  memberAccounts_.clear();
  local_->actorNumber = 0;
  local_->isInactive = false;
}

// Stored first because the Hello of each new connection takes the name from local_; the separate
// message is for a change made after the server has let this client in.
void RoomClient::SetNickName(const std::string& nickname) {
  local_->nickName = nickname;
  if (IsConnected()) Queue(Op::SetNickname, NicknameMsg{0, nickname});
}

// In ascending actor number, as the map is ordered, with inactive players included, and empty
// outside a room. The room owns the players, so the pointers should not be kept beyond a player's
// leaving or the end of the room.
std::vector<Player*> RoomClient::PlayerList() const {
  std::vector<Player*> out;
  if (room_) {
    for (auto& [actor, p] : room_->players) out.push_back(p.get());
  }
  return out;
}

std::vector<Player*> RoomClient::PlayerListOthers() const {
  std::vector<Player*> out;
  if (room_) {
    for (auto& [actor, p] : room_->players) {
      if (!p->isLocal) out.push_back(p.get());
    }
  }
  return out;
}

// Null outside a room and when the master is neither listed nor the server's own member, so
// callers have to check.
Player* RoomClient::MasterClient() const {
  if (!room_) return nullptr;
  if (Player* p = room_->GetPlayer(room_->masterClientId)) return p;
  return room_->UnlistedMaster();
}

bool RoomClient::IsMasterClient() const {
  return InRoom() && room_->masterClientId == local_->actorNumber;
}

// Only a request: the player stays in the local list until the server's PlayerLeft arrives.
bool RoomClient::RemovePlayer(const Player& player, const std::string& reason) {
  if (!InRoom()) return false;
  Queue(Op::RemovePlayer, RemovePlayerMsg{player.actorNumber, reason});
  return true;
}

// Asks the server to hold or release a player's streams. A hold also carries the last writes of
// that player's views which screenStream let through, kept in passed_, so that the views can be
// put back to an accepted state. A release sends no views.
bool RoomClient::HoldStream(const Player& player, bool hold) {
  if (!InRoom()) return false;
  HoldStreamMsg m{player.actorNumber, hold, 0, {}};
  if (hold) {
    for (auto it = passed_.begin(); it != passed_.end();) {
      if (!FindView(it->first)) {
        // Destroying an object leaves its entry in passed_ behind, so entries whose view is gone
        // are removed during this walk.
        it = passed_.erase(it);
        continue;
      }
      // A view id is the creator's actor number times kViewsPerActor plus a slot below
      // kViewsPerActor, so the integer division gives the creator back. The sequence number set
      // below is cut to 16 bits: 65500 + 128 = 65628 becomes 92.
      if (it->first / kViewsPerActor == player.actorNumber) {
        ViewStream& v = m.restore.emplace_back(it->first, engine::ValueArray{});
        PackViewStream(v, it->second.wire);
        // Far from the ticks the player writes, so that no receiver completes one of its
        // delta writes from this one: the next full write takes over.
        m.seq = static_cast<std::uint16_t>(it->second.seq + 128);
      }
      ++it;
    }
  }
  Queue(Op::HoldStream, m);
  return true;
}

// The role does not move here. IsMasterClient stays true until the server's MasterChanged names
// the new master.
bool RoomClient::SetMasterClient(const Player& player) {
  if (!IsMasterClient()) {
    app_.log().Error("room network: only the master client can hand its role over");
    return false;
  }
  Queue(Op::SetMaster, ActorMsg{player.actorNumber});
  return true;
}

// --- properties -------------------------------------------------------------------

void RoomClient::ApplyRoomProps(const engine::ValueDict& props) {
  for (auto& [k, v] : props) {
    // A null value deletes the key instead of being stored: writing score 3 and team null sets
    // score and removes team. ApplyPlayerProps follows the same rule.
    if (v.isNull()) {
      room_->customProperties.erase(k);
    } else {
      room_->customProperties[k] = v;
    }
  }
}

void RoomClient::ApplyPlayerProps(Player& player, const engine::ValueDict& props) {
  for (auto& [k, v] : props) {
    if (v.isNull()) {
      player.customProperties.erase(k);
    } else {
      player.customProperties[k] = v;
    }
  }
}

// The write takes effect here at once and the callback runs before this returns, without waiting
// for the server. Handlers get only the entries written, with null for a removed key. A handler
// that writes properties again runs a nested Notify inside this one.
bool RoomClient::SetRoomProperties(const engine::ValueDict& props) {
  if (!InRoom()) {
    app_.log().Error("room network: room properties written outside a room");
    return false;
  }
  Queue(Op::SetRoomProps, PropsMsg{local_->actorNumber, props});
  ApplyRoomProps(props);
  if (trace_.propertyWritten) {
    for (auto& [k, v] : props) trace_.propertyWritten(nullptr, k, v);
  }
  Notify([&](NetworkCallbacks& c) { c.OnRoomPropertiesUpdate(props); });
  return true;
}

// The local player may be written outside a room as well: nothing is sent then, and the values go
// along with the next CreateRoom or JoinRoom. Callbacks are told in both cases.
bool RoomClient::SetPlayerProperties(Player& player, const engine::ValueDict& props) {
  if (!InRoom() && !player.isLocal) {
    app_.log().Error("room network: another player's properties written outside a room");
    return false;
  }
  if (InRoom()) Queue(Op::SetPlayerProps, PropsMsg{player.actorNumber, props});
  ApplyPlayerProps(player, props);
  if (trace_.propertyWritten) {
    for (auto& [k, v] : props) trace_.propertyWritten(&player, k, v);
  }
  Notify([&](NetworkCallbacks& c) { c.OnPlayerPropertiesUpdate(player, props); });
  return true;
}

// --- time -------------------------------------------------------------------------

double RoomClient::Time() const { return static_cast<double>(NowUs() + offsetUs_) / 1e6; }

// Half the round trip is taken as the way back. A request sent at 1,000,000 us and answered at
// 1,040,000 with server time 5,000,000 gives a round trip of 40,000 and an offset of 5,000,000 +
// 20,000 - 1,040,000 = 3,980,000, so Time reads 5.02 s. A negative round trip means the local
// clock went back, and the sample is dropped.
void RoomClient::OnTimeResponse(const TimeResponseMsg& m, std::int64_t now) {
  std::int64_t rtt = now - m.clientTimeUs;
  if (rtt < 0) return;
  // Goes back in the next TimeRequest along with how long it was held here, which is what the
  // other end needs to work out a round trip from its own side.
  lastServerTimeUs_ = m.serverTimeUs;
  lastServerTimeAtUs_ = now;
  // The sample with the shortest round trip is the least disturbed by queueing; keep
  // it until a faster one comes, and let the estimate age out slowly.
  if (timeSamples_ == 0 || rtt <= rttUs_ + rttUs_ / 4 + 1000) {
    offsetUs_ = m.serverTimeUs + rtt / 2 - now;
    rttUs_ = rtt;
  } else {
    // A sample too slow to use still raises the limit. With 40 ms stored the limit is 40 + 10 + 1
    // = 51 ms; a 100 ms sample fails but lifts the stored value to 47.5 ms and the next limit to
    // about 60 ms. A link that stays slower is thus accepted after a few samples.
    rttUs_ += (rtt - rttUs_) / 8;
  }
  ++timeSamples_;
}

// --- scenes and objects -----------------------------------------------------------

void RoomClient::LoadLevel(const std::string& scene) {
  // Only the master announces the scene; for anyone else this is a purely local load and the
  // room's scene is unchanged.
  if (IsMasterClient()) {
    room_->scene = scene;
    Queue(Op::LoadScene, SceneMsg{scene});
  }
  app_.LoadScene(scene);
}

// Slots run from 1 to kViewsPerActor - 1 and go on from the last one given, so a freed id is
// reused late. If kViewsPerActor were 10, actor 3 would get 31 to 39 and then start at 31 again,
// stepping over ids in use. The result is 0 when all are taken, which is no valid id.
std::int32_t RoomClient::NextViewId() {
  std::int32_t base = local_->actorNumber * kViewsPerActor;
  for (int i = 0; i < kViewsPerActor - 1; ++i) {
    lastViewSlot_ = lastViewSlot_ % (kViewsPerActor - 1) + 1;
    if (!views_.count(base + lastViewSlot_)) return base + lastViewSlot_;
  }
  return 0;
}

// Creates the object here at once and announces it to the room; the others build theirs in
// OnInstantiated. Null is returned outside a room, for an unknown template, for a template without
// views or when the ids run out, and nothing is announced then.
engine::GameObject* RoomClient::Instantiate(const std::string& templateName,
                                            const engine::Vector3& position,
                                            const engine::Quaternion& rotation) {
  if (!InRoom()) {
    app_.log().Error("room network: Instantiate of '" + templateName + "' outside a room");
    return nullptr;
  }
  const engine::Template* t = app_.resources().LoadTemplate(templateName);
  if (!t) {
    app_.log().Error("room network: no template '" + templateName + "'");
    return nullptr;
  }
  InstantiateMsg m;
  m.owner = local_->actorNumber;
  m.templateName = templateName;
  m.position = position;
  m.rotation = rotation;
  std::string problem;
  engine::GameObject* object =
      app_.InstantiatePrepared(*t, position, rotation, [&](engine::GameObject& root) {
        // The order of this list is the order of the ids in the message, and receivers pair them
        // by position. The template must therefore hold the same views in the same order on every
        // client.
        auto views = root.GetComponentsInChildren<NetworkView>(true);
        if (views.empty()) problem = "template '" + templateName + "' has no network view";
        for (NetworkView* v : views) {
          std::int32_t id = NextViewId();
          if (id == 0) {
            problem = "no free view ids left";
            return;
          }
          v->viewId = id;
          v->ownerActor_ = local_->actorNumber;
          v->instantiated_ = true;
          views_[id] = v;  // reserve now so the next view gets another id
          m.viewIds.push_back(id);
        }
      });
  if (!object) {
    for (auto id : m.viewIds) views_.erase(id);
    return nullptr;
  }
  if (!problem.empty()) {
    app_.log().Error("room network: " + problem);
    // The reserved ids are released before the object goes; otherwise views_ would keep entries
    // pointing to views of a discarded object.
    for (auto id : m.viewIds) views_.erase(id);
    app_.Destroy(object);
    return nullptr;
  }
  // The first view's id is the object's key from here on: Destroy sends it, and DestroyInstance
  // and the duplicate check in OnInstantiated look it up.
  instances_[m.viewIds.front()] = Instance{object, m.viewIds, m.owner};
  Queue(Op::Instantiate, m);
  return object;
}

// An announcement whose first view id is already known is ignored, so a repeated one creates no
// second object. If the template holds a different number of views than ids were sent, the
// half-made object is destroyed, because ids could not be paired with views.
void RoomClient::OnInstantiated(const InstantiateMsg& m) {
  if (m.viewIds.empty() || instances_.count(m.viewIds.front())) return;
  const engine::Template* t = app_.resources().LoadTemplate(m.templateName);
  if (!t) {
    app_.log().Error("room network: no template '" + m.templateName + "' for a network object");
    return;
  }
  bool matches = true;
  engine::GameObject* object =
      app_.InstantiatePrepared(*t, m.position, m.rotation, [&](engine::GameObject& root) {
        auto views = root.GetComponentsInChildren<NetworkView>(true);
        if (views.size() != m.viewIds.size()) {
          matches = false;
          return;
        }
        for (std::size_t i = 0; i < views.size(); ++i) {
          views[i]->viewId = m.viewIds[i];
          views[i]->ownerActor_ = m.owner;
          views[i]->instantiated_ = true;
        }
      });
  if (!object) return;
  if (!matches) {
    app_.log().Error("room network: template '" + m.templateName +
                     "' does not have the views its creator announced");
    app_.Destroy(object);
    return;
  }
  instances_[m.viewIds.front()] = Instance{object, m.viewIds, m.owner};
}

// An unknown id is ignored, as with a Destroyed message for an object that is already gone. The
// views leave views_ before the object is destroyed, so no message can find them in between. The
// object reference may have become empty, and then only the records are removed.
void RoomClient::DestroyInstance(std::int32_t firstView) {
  auto it = instances_.find(firstView);
  if (it == instances_.end()) return;
  for (auto id : it->second.viewIds) {
    auto v = views_.find(id);
    if (v != views_.end()) {
      v->second->registered_ = false;
      views_.erase(v);
    }
  }
  if (engine::GameObject* o = it->second.object.Get()) app_.Destroy(o);
  instances_.erase(it);
}

// The keys are copied first because DestroyInstance erases from instances_, which would invalidate
// a loop running over the map itself.
void RoomClient::DestroyAllInstances() {
  std::vector<std::int32_t> ids;
  for (auto& [id, inst] : instances_) ids.push_back(id);
  for (auto id : ids) DestroyInstance(id);
}

// Only the creator may destroy an object for the room. The search is linear because instances_ is
// keyed by view id and not by object.
bool RoomClient::Destroy(engine::GameObject* object) {
  if (!object) return false;
  auto it = std::find_if(instances_.begin(), instances_.end(),
                         [&](auto& kv) { return kv.second.object.Get() == object; });
  if (it == instances_.end()) {
    app_.log().Error("room network: '" + object->name() + "' is not a network object");
    return false;
  }
  if (it->second.owner != local_->actorNumber) {
    app_.log().Error("room network: '" + object->name() + "' belongs to another player");
    return false;
  }
  // Copied because DestroyInstance erases the entry that the iterator refers to, and the id is
  // still needed for the message.
  std::int32_t first = it->first;
  DestroyInstance(first);
  if (InRoom()) Queue(Op::Destroy, ViewMsg{first});
  return true;
}

// Removes the objects created through Instantiate, here at once and elsewhere on DestroyedAll.
// Objects that belong to the scene are not in instances_ and stay.
bool RoomClient::DestroyAll() {
  if (!IsMasterClient()) {
    app_.log().Error("room network: only the master client can destroy all network objects");
    return false;
  }
  DestroyAllInstances();
  Queue(Op::DestroyAll, EmptyMsg{});
  return true;
}

// --- views, remote calls, streams ---------------------------------------------------

void RoomClient::RegisterView(NetworkView& view) {
  if (view.viewId == 0) return;
  views_[view.viewId] = &view;  // a scene loaded anew takes over its ids
  view.registered_ = true;
}

// The id is released only if it still belongs to this very view. When a reloaded scene has
// registered a new view under the same id, the old view's late unregistration must not remove the
// new one or its stream history.
void RoomClient::UnregisterView(NetworkView& view) {
  auto it = views_.find(view.viewId);
  if (it != views_.end() && it->second == &view) {
    views_.erase(it);
    sent_.Forget(view.viewId);
    received_.Forget(view.viewId);
  }
  view.registered_ = false;
}

NetworkView* RoomClient::FindView(std::int32_t viewId) const {
  auto it = views_.find(viewId);
  return it == views_.end() ? nullptr : it->second;
}

void RoomClient::Rpc(NetworkView& view, const std::string& method, RpcTarget target,
                     engine::ValueArray args, const Player* targetPlayer) {
  if (!InRoom()) {
    app_.log().Error("room network: remote call '" + method + "' outside a room");
    return;
  }
  if (view.viewId == 0) {
    app_.log().Error("room network: remote call '" + method + "' on a view without an id");
    return;
  }
  if (target == RpcTarget::Player && !targetPlayer) {
    app_.log().Error("room network: remote call '" + method + "' to no player");
    return;
  }
  if (trace_.rpcSent) trace_.rpcSent(view, method, target, targetPlayer, args);
  // Works out who runs the call. All runs here and is sent; Others is only sent. MasterClient
  // called by the master itself, or Player naming the local player, runs here and sends nothing.
  // In the remaining cases runHere is false, which makes sendOut true.
  bool runHere = target == RpcTarget::All ||
                 (target == RpcTarget::MasterClient && IsMasterClient()) ||
                 (target == RpcTarget::Player && targetPlayer->actorNumber == local_->actorNumber);
  bool sendOut = target == RpcTarget::All || target == RpcTarget::Others || !runHere;
  if (sendOut) {
    Queue(Op::Rpc, RpcMsg{view.viewId, method, target,
                          targetPlayer ? targetPlayer->actorNumber : 0, args});
  }
  if (runHere) {
    MessageInfo info{local_.get(), local_->actorNumber, Time(), &view};
    Invoke(view, method, args, info);
  }
}

// Runs the method on the view's object while current_ points to this call's information. The outer
// value is saved and restored because a method may itself make a remote call that runs here. The
// method may also destroy the view, so the weak reference is tested before the view is touched
// again.
void RoomClient::Invoke(NetworkView& view, const std::string& method,
                        const engine::ValueArray& args, const MessageInfo& info) {
  if (trace_.rpcReceived) trace_.rpcReceived(view, method, info, args);
  engine::Ref<NetworkView> alive(&view);
  const MessageInfo* outer = current_;
  current_ = &info;
  int called = engine::SendMessage(view.gameObject(), method, args, engine::kRemoteCall);
  current_ = outer;
  if (called == 0 && alive && !HasRemoteMethod(view.gameObject(), method)) {
    app_.log().Error("room network: remote call '" + method + "' found no method on '" +
                     view.gameObject().name() + "'");
  }
}

// A call can arrive for an object that no longer exists here, so that is a warning and the call is
// dropped. The sender pointer is null when the room does not list the sender; the actor number in
// the information is still set then.
void RoomClient::OnRpcEvent(RpcEventMsg& m) {
  NetworkView* view = FindView(m.view);
  if (!view) {
    app_.log().Warning("room network: remote call '" + m.method + "' for view " +
                       std::to_string(m.view) + ", which does not exist here");
    return;
  }
  MessageInfo info{room_ ? room_->GetPlayer(m.sender) : nullptr, m.sender,
                   static_cast<double>(m.serverTimeUs) / 1e6, view};
  Invoke(*view, m.method, m.args, info);
}

// Collects the state of this client's own, active and observed views into as few packets as fit.
// All packets of one tick share one sequence number. They go out unsequenced, so a lost one is not
// repeated and the next writes replace it.
void RoomClient::WriteStreams() {
  SerializeMsg msg;
  msg.seq = ++streamSeq_;
  msg.actor = local_->actorNumber;
  std::size_t size = 0;
  auto flush = [&] {
    if (msg.views.empty()) return;
    PacketBuilder packet;
    packet.Add(Op::Serialize, msg);
    if (transport_->Send(kServerPeer, Channel::Unsequenced, packet.bytes())) {
      ++stats_.streamPacketsSent;
    }
    msg.views.clear();
    size = 0;
  };
  double now = Time();
  // Walks a copy ordered by id, because a view's Serialize may register or unregister views and so
  // change views_ during the loop.
  for (auto& [id, view] : std::map<std::int32_t, NetworkView*>(views_.begin(), views_.end())) {
    if (!view->IsMine() || !view->gameObject().activeInHierarchy()) continue;
    if (!view->hasObservers()) continue;
    engine::ValueArray values;
    SerializeStream s(values);
    MessageInfo info{local_.get(), local_->actorNumber, now, view};
    view->Serialize(s, info);
    if (const StreamShape* shape = view->streamShape()) shape->ToWire(values);

    // A delta write helps only receivers that hold the earlier one. After a player joins or comes
    // back, fullWritesDue_ asks for full writes instead; it is cleared after the loop, so all
    // views of the tick are treated alike.
    ViewStream stream = sent_.Write(id, msg.seq, values, fullWritesDue_);
    // The write comes packed (head, mask, values); its view id takes at most 5 bytes more.
    const std::size_t entry = stream.packed.size() + 5;
    if (entry + 8 > kStreamPacketBudget) {
      app_.log().Error("room network: the stream of view " + std::to_string(id) +
                       " does not fit in one packet");
      sent_.Forget(id);  // what receivers hold of it is behind now
      continue;
    }
    // If this entry would push the packet over the budget, what is gathered goes out first and the
    // entry opens a new packet.
    if (size + entry + 8 > kStreamPacketBudget) flush();
    size += entry;
    msg.views.push_back(std::move(stream));
  }
  fullWritesDue_ = false;
  flush();
}

void RoomClient::OnSerializeEvent(SerializeEventMsg& m) {
  ++stats_.streamPacketsReceived;
  if (!room_) return;
  m.serverTimeUs = UnwrapRelayTimeUs(m.serverTimeUs, static_cast<std::int64_t>(Time() * 1e6));
  for (auto& stream : m.views) {
    NetworkView* view = FindView(stream.view);
    if (!view) continue;
    // A scene view is written by the current master and any other view by its owner, so a former
    // master's writes stop counting as soon as MasterChanged has been handled.
    std::int32_t owner = view->isSceneView() ? room_->masterClientId : view->ownerActor_;
    if (owner != m.sender) continue;  // a stream from before an ownership change
    const engine::ValueArray* complete = received_.Read(m.sender, m.seq, m.serverTimeUs, stream);
    if (!complete) {
      ++stats_.streamWritesSkipped;
      continue;
    }
    // A copy: reading it may destroy the view, and with it what the reader keeps.
    engine::ValueArray values = *complete;
    if (const StreamShape* shape = view->streamShape(); shape && !shape->FromWire(values)) {
      ++stats_.streamWritesSkipped;
      app_.log().Warning("room network: a stream of view " + std::to_string(stream.view) +
                         " from actor " + std::to_string(m.sender) + " cannot be rebuilt");
      continue;
    }
    MessageInfo info{room_->GetPlayer(m.sender), m.sender,
                     static_cast<double>(m.serverTimeUs) / 1e6, view};
    if (screenStream && !view->isSceneView()) {
      // Copied before the hook runs and taken from before FromWire changed the values, because
      // HoldStream packs it for sending again. If the hook refuses, only this view's write is
      // skipped and the previous accepted one stays in passed_.
      engine::ValueArray wire = *complete;
      if (!screenStream(*view, values, info)) continue;
      passed_[stream.view] = Passed{std::move(wire), m.seq};
    }
    SerializeStream s(values, nullptr);
    const MessageInfo* outer = current_;
    current_ = &info;
    view->Serialize(s, info);
    current_ = outer;
  }
}

// --- callbacks ---------------------------------------------------------------------

void RoomClient::AddCallbacks(NetworkCallbacks* target) {
  // Adding a target twice has no effect, so each target is told once per notification.
  if (std::find(callbacks_.begin(), callbacks_.end(), target) == callbacks_.end()) {
    callbacks_.push_back(target);
  }
}

// The slot is emptied, not erased, since Notify may be walking the list by index right now.
// Targets are held as plain pointers, so one has to be removed before it is destroyed.
void RoomClient::RemoveCallbacks(NetworkCallbacks* target) {
  auto it = std::find(callbacks_.begin(), callbacks_.end(), target);
  if (it == callbacks_.end()) return;
  *it = nullptr;
  callbacksDirty_ = true;
}

// Calls the targets in the order they were added. The count is taken first, so a target added by a
// handler waits for the next notification. Handlers may cause further notifications; only the
// outermost one, where the depth returns to 0, erases the emptied slots, because an inner erase
// would shift the entries an outer loop still has to visit.
void RoomClient::Notify(const std::function<void(NetworkCallbacks&)>& call) {
  ++notifyDepth_;
  std::size_t n = callbacks_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (callbacks_[i]) call(*callbacks_[i]);
  }
  if (--notifyDepth_ == 0 && callbacksDirty_) {
    std::erase(callbacks_, nullptr);
    callbacksDirty_ = false;
  }
}

// --- sending and receiving -----------------------------------------------------------

template <class Body>
void RoomClient::Queue(Op op, const Body& body) {
  if (resuming_) {
    // Held for the resume, which sends what the server has not handled.
    if (!countingSent_ || !IsRoomMessage(op)) return;
    // Goes only into the kept list: OnResumed adds it to the outbox after what was sent before the
    // drop, so the order holds. Requests that are not room messages are dropped during a resume.
    PacketBuilder held;
    held.Add(op, body);
    KeepSent(op, held.bytes());
    ++stats_.messagesSent;
    return;
  }
  // Marks where this message begins, so that it can be split off, cut away or copied. With a limit
  // of 1000 bytes, 900 queued and a message of 300, the 900 go out now and the 300 stay as the
  // start of the next packet.
  std::size_t before = outbox_.size();
  outbox_.Add(op, body);
  if (outbox_.size() > kMaxReliablePacket && before > 0 && transport_ &&
      state_ != ClientState::Connecting) {
    // What came before goes out now, in a packet of its own.
    transport_->Send(kServerPeer, Channel::Reliable,
                     std::span<const std::uint8_t>(outbox_.bytes().data(), before));
    outbox_.EraseFront(before);
    before = 0;
  }
  // A message too large on its own is cut out again before it is kept. The server will not receive
  // it, so counting it would put both sides' numbers out of step.
  if (outbox_.size() - before > kMaxReliablePacket) {
    app_.log().Error(std::string("room network: ") + OpName(op) + " is too large to send");
    outbox_.Truncate(before);
    return;
  }
  if (countingSent_ && IsRoomMessage(op)) {
    KeepSent(op, std::span<const std::uint8_t>(outbox_.bytes()).subspan(before));
  }
  ++stats_.messagesSent;
}

// The front of sentKept_ carries the number sentKeptFrom_: with 10 and three entries they are
// messages 10, 11 and 12. Dropping the oldest to stay within the byte limit raises it to 11.
// Entries are stored framed, ready to be appended to a packet unchanged.
void RoomClient::KeepSent(Op op, std::span<const std::uint8_t> framed) {
  sentKept_.push_back({Bytes(framed.begin(), framed.end()), op, NowUs()});
  sentKeptBytes_ += framed.size();
  while (sentKeptBytes_ > kSentKeptBytes && !sentKept_.empty()) {
    sentKeptBytes_ -= sentKept_.front().framed.size();
    sentKept_.pop_front();
    ++sentKeptFrom_;
  }
}

// Once the state is Handshaking, Receive has already sent the Hello directly, so requests that
// waited for the connection follow it in order.
void RoomClient::FlushReliable() {
  if (!transport_ || outbox_.empty()) return;
  if (state_ == ClientState::Connecting) return;  // held until the connection is up
  transport_->Send(kServerPeer, Channel::Reliable, outbox_.bytes());
  outbox_.Clear();
}

// A serialization rate of zero or less in the settings turns this client's streams off, whatever
// the room says. Otherwise the room's rate wins inside a room.
double RoomClient::StreamRate() const {
  if (settings_.serializationRate <= 0) return 0;
  return room_ ? static_cast<double>(room_->streamRate) : settings_.serializationRate;
}

void RoomClient::SendTick() {
  engine::AppScope scope(app_);
  if (!transport_) return;
  if (resuming_) {
    // Nothing but the handshake and the resume request until the slot is back.
    transport_->Flush();
    return;
  }
  std::int64_t now = NowUs();
  // Streams are written on ticks of network time, so every client of a room writes in
  // step and the server can relay one pass's streams to each receiver together.
  bool tick = false;
  const double rate = std::min(StreamRate(), kMaxStreamRate);
  if (InRoom() && rate > 0) {
    // Network time is cut into numbered ticks: at 10 a second, 12.34 s is tick 123 and 12.40 s is
    // tick 124. A write happens when the number changes, in either direction, so a corrected clock
    // does not stall the streams.
    auto t = static_cast<std::int64_t>(std::floor(Time() * rate));
    if (t != lastSerializeTick_) {
      lastSerializeTick_ = t;
      tick = true;
      WriteStreams();
    }
  }
  // In a room whose ticks come at least half as often as the send rate (the defaults: 10
  // and 20 a second) everything else waits for the tick too: the tick's streams, remote
  // calls, time request and the acknowledgements of what came in leave in one datagram.
  const bool ticking = InRoom() && rate > 0 && 2 * rate >= settings_.sendRate;
  // With 10 ticks and a send rate of 20, 2 * 10 >= 20 holds and the request waits for a tick; with
  // a send rate of 30 it does not, and the request goes as soon as it is due.
  if (IsConnected() && now >= nextTimeSyncUs_ && (!ticking || tick)) {
    // Sent now with what else leaves now: a request held for a later flush would read
    // as a longer, lopsided round trip.
    Queue(Op::TimeRequest, TimeRequestMsg{now, lastServerTimeUs_, lastServerTimeUs_ ? now - lastServerTimeAtUs_ : 0});
    FlushReliable();
    nextTimeSyncUs_ = now + (timeSamples_ < kFastTimeSamples ? kTimeSyncFastUs : kTimeSyncSlowUs);
  }
  if (tick || (!ticking && now >= nextSendUs_)) {
    FlushReliable();
    std::int64_t period = PeriodUs(settings_.sendRate);
    // Keeps a steady pace without catching up. With a period of 50,000 us and a send due at
    // 1,000,000, sending at 1,010,000 sets the next to 1,050,000. After a stall until 1,200,000 it
    // is 1,225,000, so missed sends do not follow in a burst.
    nextSendUs_ = std::max(nextSendUs_ + period, now + period / 2);
  }
  if (transport_) transport_->Flush();
}

void RoomClient::Receive() {
  engine::AppScope scope(app_);
  // Taken out first: a handler that connects again and fails at once queues a new
  // failure, which is reported in the next frame instead of growing this walk.
  std::vector<std::string> disconnects;
  disconnects.swap(pendingDisconnects_);
  for (const std::string& reason : disconnects) {
    Notify([&](NetworkCallbacks& c) { c.OnDisconnected(reason); });
  }
  // Only when no attempt is under way: an attempt holds a transport until it succeeds or
  // ResumeAttemptFailed drops it.
  if (resuming_ && !transport_ && NowUs() >= nextAttemptUs_) TryResume();
  if (transport_) {
    events_.clear();
    transport_->Poll(events_);
    for (auto& e : events_) {
      if (e.type == TransportEvent::Type::Connected) {
        if (!resuming_) SetState(ClientState::Handshaking);
        PacketBuilder hello;
        hello.Add(Op::Hello, HelloMsg{kProtocolVersion, gameVersion_, local_->nickName,
                                      helloTicket ? helloTicket() : std::string()});
        if (resuming_) {
          // In the same packet: the server handles the Hello, then the resume.
          hello.Add(Op::Resume, ResumeMsg{room_->name, sessionSecret_, roomReceived_});
        }
        transport_->Send(kServerPeer, Channel::Reliable, hello.bytes());
        transport_->Flush();
      } else if (e.type == TransportEvent::Type::Disconnected) {
        inbox_.push_back({0, {}, 0});  // delivered in order, after what came before it
      } else {
        // Taken when the packet came in, not when it is dispatched. A TimeResponse may wait in
        // inbox_ during a scene load, and that wait must not count as travel time.
        std::int64_t arrival = e.arrivalUs >= 0 ? e.arrivalUs : NowUs();
        std::string fault = ForEachMessage(e.data, 1u << 16, [&](std::uint8_t op, WireReader& body) {
          // Room messages are counted as they come, in the server's send order, so a
          // resume can name where the server picks up.
          if (op == static_cast<std::uint8_t>(Op::SessionSecret)) {
            countingReceived_ = true;
            roomReceived_ = 0;
          } else if (countingReceived_ && IsServerOp(op) && IsRoomMessage(static_cast<Op>(op))) {
            // Counted on arrival, although dispatch may come frames later. Messages still in
            // inbox_ survive a resume, so the server must not be asked to send them again.
            ++roomReceived_;
            if (op == static_cast<std::uint8_t>(Op::LeftRoom)) countingReceived_ = false;
          }
          // Copied out of the packet because an inbox entry can outlive this call, while events_
          // is cleared by the next one.
          auto rest = body.Take(body.remaining(), "body");
          inbox_.push_back({op, Bytes(rest.begin(), rest.end()), arrival});
        });
        if (!fault.empty()) {
          // Past a framing fault nothing more of the stream can be trusted: the connection
          // goes, after what arrived before it.
          ++stats_.messagesMalformed;
          std::string reason = "bad packet from the server: " + fault;
          inbox_.push_back({0, Bytes(reason.begin(), reason.end()), 0});
          break;
        }
      }
    }
  }
  // A scene loaded at the end of the last frame has not started yet: its objects'
  // Start runs after this hook, so deliver from the next frame on.
  if (sceneJustLoaded_) {
    sceneJustLoaded_ = false;
    return;
  }
  // Stops as soon as a handler starts a scene load. The remaining messages wait for the new scene,
  // so the objects they create or address are not those of the scene being left.
  while (!inbox_.empty() && !app_.sceneLoadPending()) {
    // Removed before it is handled, because Dispatch may clear inbox_ or put new entries at its
    // front.
    Incoming in = std::move(inbox_.front());
    inbox_.pop_front();
    Dispatch(in);
  }
}

template <class M>
bool RoomClient::Decode(const Incoming& in, M& msg) {
  WireReader r(in.body);
  if (ReadBody(r, msg, decode_)) return true;
  // One unreadable message is skipped; the framing around it is intact, so the rest of
  // the stream still reads.
  ++stats_.messagesMalformed;
  app_.log().Warning(std::string("room network: skipped a bad ") + OpName(static_cast<Op>(in.op)) +
                     " from the server: " + r.reason() +
                     (r.detail().empty() ? "" : " (" + r.detail() + ")"));
  return false;
}

void RoomClient::Dispatch(const Incoming& in) {
  // Operation 0 is the client's own mark for the end of the connection. An empty body means the
  // link dropped: a running resume counts it as a failed attempt, a room with a session secret
  // starts a resume, and anything else is final. A body holds a reason, such as a bad packet, and
  // that ends the connection without a resume.
  if (in.op == 0) {
    if (in.body.empty() && resuming_) return ResumeAttemptFailed();
    if (in.body.empty() && state_ == ClientState::InRoom && room_ && !sessionSecret_.empty()) {
      return StartResume();
    }
    if (in.body.empty()) return ConnectionLost("connection to the server lost");
    return ConnectionLost(std::string(in.body.begin(), in.body.end()));
  }
  ++stats_.messagesReceived;
  if (!IsServerOp(in.op)) {
    ++stats_.messagesMalformed;
    app_.log().Warning("room network: unknown operation " + std::to_string(in.op) + " from the server");
    return;
  }
  bool inRoom = room_ != nullptr;
  switch (static_cast<Op>(in.op)) {
    case Op::Welcome: {
      WelcomeMsg m;
      if (!Decode(in, m)) return;
      if (resuming_) return;  // the same server's clock: the time estimate holds
      if (state_ != ClientState::Handshaking) return;
      // A first estimate that leaves out the travel time. Setting the next request due at 0 makes
      // the coming SendTick ask for a measured sample.
      offsetUs_ = m.serverTimeUs - NowUs();
      nextTimeSyncUs_ = 0;
      // After a redirect the ticket is redeemed straight away. OnConnectedToServer is not raised,
      // since to the game this is still the join it asked for.
      if (!redirectTicket_.empty()) {
        timeSamples_ = 0;  // another server's clock: estimated afresh
        SetState(ClientState::Joining);
        Queue(Op::RedeemTicket, RedeemTicketMsg{redirectTicket_});
        redirectTicket_.clear();
        FlushReliable();
        return;
      }
      SetState(ClientState::ConnectedToServer);
      Notify([](NetworkCallbacks& c) { c.OnConnectedToServer(); });
      // Runs after the callback. If a handler has already begun something else, the state is no
      // longer ConnectedToServer and JoinLobby does nothing.
      if (settings_.autoJoinLobby) JoinLobby();
      return;
    }
    case Op::Error: {
      ErrorMsg m;
      if (!Decode(in, m)) return;
      app_.log().Warning(std::string("room network: ") + OpName(static_cast<Op>(m.op)) +
                         " refused: " + m.message);
      if (resuming_ && static_cast<Op>(m.op) == Op::Resume) return GiveUpResume(m.message);
      Notify([&](NetworkCallbacks& c) { c.OnOperationRefused(static_cast<Op>(m.op), m.code, m.message); });
      if (m.code == ErrorCode::VersionMismatch && state_ == ClientState::Handshaking && transport_) {
        // A server of another protocol version reads nothing more of ours: leave at once,
        // with a reason a person can act on.
        transport_->Disconnect(kServerPeer);
        transport_->Flush();
        ConnectionLost("the server does not speak this client's room-network protocol (version " +
                       std::to_string(kProtocolVersion) + "): " + m.message);
      } else if (m.code == ErrorCode::NotAdmitted && state_ == ClientState::Handshaking && transport_) {
        transport_->Disconnect(kServerPeer);
        transport_->Flush();
        ConnectionLost("the server turned this client away: " + m.message);
      }
      return;
    }
    case Op::TimeResponse: {
      TimeResponseMsg m;
      if (Decode(in, m)) OnTimeResponse(m, in.arrivalUs);
      return;
    }
    case Op::LobbyJoined: {
      EmptyMsg m;
      if (!Decode(in, m)) return;
      if (state_ == ClientState::JoiningLobby) SetState(ClientState::InLobby);
      Notify([](NetworkCallbacks& c) { c.OnJoinedLobby(); });
      return;
    }
    case Op::RoomListPage: {
      RoomListMsg m;
      if (!Decode(in, m)) return;
      std::move(m.rooms.begin(), m.rooms.end(), std::back_inserter(roomListPages_));
      return;
    }
    case Op::RoomList: {
      RoomListMsg m;
      bool ok = Decode(in, m);
      // The collected pages are taken even when this last message is unreadable, so they cannot
      // end up in the next list. The known list then stays as it was.
      std::vector<RoomInfo> pages = std::move(roomListPages_);
      roomListPages_.clear();
      if (!ok) return;
      std::move(m.rooms.begin(), m.rooms.end(), std::back_inserter(pages));
      roomList_ = std::move(pages);
      Notify([&](NetworkCallbacks& c) { c.OnRoomListUpdate(roomList_); });
      return;
    }
    case Op::MemberAccount: {
      MemberAccountMsg m;
      // Held until the player's own entry arrives, when TakeMemberAccount moves it into the
      // Player.
      if (Decode(in, m)) memberAccounts_[m.actor] = std::move(m.account);
      return;
    }
    case Op::RoomPlayersPage: {
      RoomPlayersPageMsg m;
      if (!Decode(in, m) || state_ != ClientState::Joining) return;
      std::move(m.players.begin(), m.players.end(), std::back_inserter(joinPlayerPages_));
      return;
    }
    case Op::RoomJoined: {
      RoomJoinedMsg m;
      bool ok = Decode(in, m);
      std::vector<PlayerInfo> pages = std::move(joinPlayerPages_);
      joinPlayerPages_.clear();
      if (!ok) return;
      // The earlier pages go in front of the final message's players, which keeps them in the
      // order they were sent.
      m.players.insert(m.players.begin(), std::make_move_iterator(pages.begin()),
                       std::make_move_iterator(pages.end()));
      OnRoomJoined(m);
      return;
    }
    case Op::JoinFailed: {
      JoinFailedMsg m;
      if (!Decode(in, m)) return;
      if (redirected_) {
        // Refused where the redirect led: what was asked is what failed, and this client
        // goes back to the lobby, now of the server it is on.
        m.wasCreate = creating_;
        redirected_ = false;
        wasInLobby_ = false;
        SetState(ClientState::ConnectedToServer);
        if (settings_.autoJoinLobby) JoinLobby();
      } else {
        SetState(wasInLobby_ ? ClientState::InLobby : ClientState::ConnectedToServer);
      }
      ForgetSession();
      app_.log().Warning(std::string("room network: ") + (m.wasCreate ? "create" : "join") +
                         " failed: " + m.message);
      if (m.wasCreate) {
        Notify([&](NetworkCallbacks& c) { c.OnCreateRoomFailed(m.code, m.message); });
      } else {
        Notify([&](NetworkCallbacks& c) { c.OnJoinRoomFailed(m.code, m.message); });
      }
      return;
    }
    case Op::SessionSecret: {
      SessionSecretMsg m;
      if (!Decode(in, m) || !room_) return;
      // Needs the room to exist already. From here on a dropped link can be resumed, for as long
      // as the TTL that came with the secret.
      sessionSecret_ = std::move(m.secret);
      sessionTtlMs_ = m.playerTtlMs;
      return;
    }
    case Op::Resumed: {
      ResumedMsg m;
      if (Decode(in, m) && resuming_) OnResumed(m);
      return;
    }
    case Op::Redirect: {
      RedirectMsg m;
      if (Decode(in, m) && state_ == ClientState::Joining) FollowRedirect(m);
      return;
    }
    case Op::LeftRoom: {
      EmptyMsg m;
      if (!Decode(in, m)) return;
      // The room is gone before the callback, so handlers see the client outside it. A handler may
      // already join another room, which is why the state is tested again before entering the
      // lobby.
      ClearRoom();
      SetState(ClientState::ConnectedToServer);
      Notify([](NetworkCallbacks& c) { c.OnLeftRoom(); });
      if (settings_.autoJoinLobby && state_ == ClientState::ConnectedToServer) JoinLobby();
      return;
    }
    default: break;
  }
  if (!inRoom) return;  // room traffic still in flight after leaving
  switch (static_cast<Op>(in.op)) {
    case Op::PlayerJoined: {
      PlayerJoinedMsg m;
      if (!Decode(in, m)) return;
      auto p = std::make_shared<Player>();
      p->actorNumber = m.player.actor;
      p->nickName = m.player.nickname;
      p->account = TakeMemberAccount(p->actorNumber);
      p->customProperties = std::move(m.player.props);
      room_->players[p->actorNumber] = p;
      fullWritesDue_ = true;  // the newcomer has nothing to complete a delta write from
      Notify([&](NetworkCallbacks& c) { c.OnPlayerEnteredRoom(*p); });
      return;
    }
    case Op::PlayerLeft: {
      PlayerLeftMsg m;
      if (Decode(in, m)) OnPlayerLeft(m);
      return;
    }
    case Op::PlayerPaused:
    case Op::PlayerResumed: {
      // A player's link dropped or came back: the room keeps it, so the game is told
      // nothing; its objects stand still until its streams come again.
      ActorMsg m;
      if (!Decode(in, m)) return;
      Player* p = room_->GetPlayer(m.actor);
      if (!p || p->isLocal) return;
      p->isInactive = in.op == static_cast<std::uint8_t>(Op::PlayerPaused);
      if (!p->isInactive) fullWritesDue_ = true;  // it holds none of this client's writes
      return;
    }
    case Op::RoomPropsChanged: {
      PropsMsg m;
      if (!Decode(in, m)) return;
      ApplyRoomProps(m.props);
      Notify([&](NetworkCallbacks& c) { c.OnRoomPropertiesUpdate(m.props); });
      return;
    }
    case Op::PlayerPropsChanged: {
      PropsMsg m;
      if (!Decode(in, m)) return;
      auto it = room_->players.find(m.actor);
      if (it == room_->players.end()) return;
      // Holds the player through the notification, because a handler may disconnect and thereby
      // clear the room that otherwise owns it.
      auto keep = it->second;
      ApplyPlayerProps(*keep, m.props);
      Notify([&](NetworkCallbacks& c) { c.OnPlayerPropertiesUpdate(*keep, m.props); });
      return;
    }
    case Op::NicknameChanged: {
      NicknameMsg m;
      if (!Decode(in, m)) return;
      if (Player* p = room_->GetPlayer(m.actor)) p->nickName = m.nickname;
      return;
    }
    case Op::MasterChanged: {
      ActorMsg m;
      if (!Decode(in, m)) return;
      auto it = room_->players.find(m.actor);
      if (it == room_->players.end() && m.actor != kHostedActor) return;
      // Set before UnlistedMaster is asked, as that returns the hosted member only when
      // masterClientId names it. An actor neither listed nor hosted was turned away above, so the
      // master below is not null.
      room_->masterClientId = m.actor;
      std::shared_ptr<Player> keep = it != room_->players.end() ? it->second : nullptr;
      Player* master = keep ? keep.get() : room_->UnlistedMaster();
      Notify([&](NetworkCallbacks& c) { c.OnMasterClientSwitched(*master); });
      return;
    }
    case Op::RpcEvent: {
      RpcEventMsg m;
      if (Decode(in, m)) OnRpcEvent(m);
      return;
    }
    case Op::JudgeCall: {
      JudgeCallMsg m;
      if (!Decode(in, m)) return;
      JudgedCall call{room_->GetPlayer(m.call.sender), m.call.sender,
                      static_cast<double>(m.call.serverTimeUs) / 1e6, FindView(m.call.view),
                      static_cast<double>(m.senderRoundTripUs) / 1e6, m.call.method, m.call.args, m.target,
                      m.target == RpcTarget::Player ? room_->GetPlayer(m.targetActor) : nullptr};
      // Every readable request gets an answer, and without a judge hook that answer is yes. The
      // sender, the view and the target player handed to the hook can be null if they are not
      // known here.
      Queue(Op::Verdict, VerdictMsg{m.id, !judge || judge(call)});
      return;
    }
    case Op::SerializeEvent: {
      SerializeEventMsg m;
      if (Decode(in, m)) OnSerializeEvent(m);
      return;
    }
    case Op::Instantiated: {
      InstantiateMsg m;
      if (Decode(in, m)) OnInstantiated(m);
      return;
    }
    case Op::Destroyed: {
      ViewMsg m;
      if (Decode(in, m)) DestroyInstance(m.view);
      return;
    }
    case Op::DestroyedAll: {
      EmptyMsg m;
      if (Decode(in, m)) DestroyAllInstances();
      return;
    }
    case Op::SceneChanged: {
      SceneMsg m;
      if (!Decode(in, m)) return;
      // A join can overtake the master's first scene change of a new room: the joiner
      // then finds no scene in the room and loads the one the room names itself, and the
      // change arriving afterwards names that same scene. Loading it again would set the
      // joiner up twice. Any later change is loaded, even to the scene already shown.
      const bool alreadyShown =
          room_->scene.empty() && app_.scene().name() == m.scene && !app_.sceneLoadPending();
      room_->scene = m.scene;
      if (automaticallySyncScene && !alreadyShown) app_.LoadScene(m.scene);
      return;
    }
    default: return;
  }
}

void RoomClient::OnRoomJoined(RoomJoinedMsg& m) {
  // A reply that comes when no join is under way is ignored.
  if (state_ != ClientState::Joining) return;
  redirected_ = false;
  room_ = std::make_unique<Room>();
  room_->name = m.name;
  room_->maxPlayers = m.maxPlayers;
  room_->isOpen = m.open;
  room_->isVisible = m.visible;
  room_->streamRate = m.streamRate;
  room_->customProperties = std::move(m.props);
  room_->lobbyKeys = std::move(m.lobbyKeys);
  room_->masterClientId = m.masterActor;
  room_->scene = m.scene;
  // Known before the list: a member the room does not list is in none of its entries.
  local_->actorNumber = m.localActor;
  for (auto& info : m.players) {
    // The local player's entry reuses local_, so pointers to it stay valid from room to room. Its
    // properties are replaced by the server's copy, while its nickname is left as set here.
    std::shared_ptr<Player> p = info.actor == m.localActor ? local_ : std::make_shared<Player>();
    p->actorNumber = info.actor;
    if (!p->isLocal) p->nickName = info.nickname;
    if (!p->isLocal) p->account = TakeMemberAccount(info.actor);
    p->customProperties = std::move(info.props);
    p->isInactive = info.inactive;
    room_->players[info.actor] = p;
  }
  SetState(ClientState::InRoom);
  lastViewSlot_ = 0;
  // No tick has the number -1 in running network time, so the first SendTick in the room writes
  // streams at once.
  lastSerializeTick_ = -1;
  // The room's cached objects are created after anything the callbacks start (a scene
  // load) has happened.
  for (auto it = m.instantiations.rbegin(); it != m.instantiations.rend(); ++it) {
    // Each object is encoded again as an ordinary message, so it waits in inbox_ for a pending
    // scene load like the rest. Pushing to the front in reverse keeps the order: C, B, A pushed
    // come out as A, B, C, ahead of later traffic. These entries do not pass the arrival count.
    Incoming in{static_cast<std::uint8_t>(Op::Instantiated), {}, 0};
    WireWriter w(in.body);
    it->Write(w);
    inbox_.push_front(std::move(in));
  }
  if (creating_) Notify([](NetworkCallbacks& c) { c.OnCreatedRoom(); });
  Notify([](NetworkCallbacks& c) { c.OnJoinedRoom(); });
  if (automaticallySyncScene && !room_->scene.empty() && room_->scene != app_.scene().name()) {
    app_.LoadScene(room_->scene);
  }
}

// Hands an account over once and forgets it; the result is empty if the server sent none for this
// actor.
std::string RoomClient::TakeMemberAccount(std::int32_t actor) {
  auto it = memberAccounts_.find(actor);
  if (it == memberAccounts_.end()) return "";
  std::string account = std::move(it->second);
  memberAccounts_.erase(it);
  return account;
}

// --- resuming the session -----------------------------------------------------------

void RoomClient::StartResume() {
  // Drops the dead link only. The room, its objects and the state InRoom stay, so the game goes on
  // while Receive makes the attempts.
  transport_.reset();
  outbox_.Clear();  // everything in it is kept in sentKept_ and goes again on the resume
  resuming_ = true;
  resumeAttempts_ = 0;
  std::int64_t now = NowUs();
  // The TTL comes in milliseconds and the clock runs in microseconds: 30,000 ms puts the deadline
  // 30,000,000 us ahead. The next attempt is due now, so the following Receive makes it.
  resumeDeadlineUs_ = now + std::int64_t(sessionTtlMs_) * 1000;
  nextAttemptUs_ = now;
  backoffUs_ = kFirstResumeWaitUs;
  sent_.Clear();  // what receivers held of this client's streams will be stale
  app_.log().Warning("room network: the link to the server dropped; resuming the session in room '" +
                     room_->name + "' for up to " + std::to_string(sessionTtlMs_ / 1000) + " s");
  if (trace_.reconnect) trace_.reconnect("start", 0);
}

// Only opens a connection. The rest of the attempt runs through Receive, which sends Hello and
// Resume together once connected, and Dispatch, which handles the server's answer.
void RoomClient::TryResume() {
  if (NowUs() >= resumeDeadlineUs_) return GiveUpResume("the room's player TTL ran out");
  ++resumeAttempts_;
  if (trace_.reconnect) trace_.reconnect("attempt", resumeAttempts_);
  std::string error;
  transport_ = settings_.connect ? settings_.connect(error) : nullptr;
  if (!transport_) ResumeAttemptFailed();
}

void RoomClient::ResumeAttemptFailed() {
  transport_.reset();
  std::int64_t now = NowUs();
  if (now >= resumeDeadlineUs_) return GiveUpResume("the room's player TTL ran out");
  // The waits run 0.1, 0.2, 0.4, 0.8 and then 1 s. Cutting the wait at the deadline lets the
  // client give up on time instead of up to a second late.
  nextAttemptUs_ = std::min(now + backoffUs_, resumeDeadlineUs_);
  backoffUs_ = std::min(backoffUs_ * 2, kMaxResumeWaitUs);
}

void RoomClient::GiveUpResume(const std::string& why) {
  if (transport_) {
    transport_->Disconnect(kServerPeer);
    transport_->Flush();
  }
  if (trace_.reconnect) trace_.reconnect("given up", resumeAttempts_);
  ConnectionLost("connection to the server lost; the session could not resume: " + why);
}

void RoomClient::OnResumed(const ResumedMsg& m) {
  // The ids of this client's views are built from its actor number, so the session cannot go on
  // under another one.
  if (m.actor != local_->actorNumber) {
    return GiveUpResume("the server gave back another slot (actor " + std::to_string(m.actor) + ")");
  }
  resuming_ = false;
  // The secret of this answer replaces the one just used and is what the next dropped link will be
  // resumed with.
  sessionSecret_ = m.secret;
  std::int64_t now = NowUs();
  // Some messages the server still needs were already dropped to save space. If the oldest kept is
  // number 40 and the server has handled 37, then 37, 38 and 39 cannot be sent again.
  if (m.received < sentKeptFrom_) {
    app_.log().Warning("room network: " + std::to_string(sentKeptFrom_ - m.received) +
                       " messages of this client sent before the link dropped were lost");
  }
  // What the server never handled goes again, in order; from here the server's count
  // and this client's go on from the same number.
  std::deque<SentMessage> resent;
  std::size_t stale = 0;
  std::uint64_t index = sentKeptFrom_;
  for (SentMessage& msg : sentKept_) {
    // The server's count is also the number of the first message it lacks. With 40 to 44 kept and
    // a count of 42, messages 40 and 41 are skipped and 42 to 44 are sent.
    if (index++ < m.received) continue;
    if (msg.op == Op::Rpc && now - msg.queuedUs > kStaleCallUs) {
      ++stale;
      continue;
    }
    // Appended directly, not through Queue, which would keep and count the message a second time.
    outbox_.Append(msg.framed);
    resent.push_back(std::move(msg));
  }
  sentKept_ = std::move(resent);
  sentKeptBytes_ = 0;
  for (auto& msg : sentKept_) sentKeptBytes_ += msg.framed.size();
  // Numbering restarts at the server's count, even when messages were lost or stale calls left
  // out. The server numbers what it receives next from there, so the first message sent again
  // takes that number on both sides.
  sentKeptFrom_ = m.received;
  if (stale > 0) {
    app_.log().Warning("room network: dropped " + std::to_string(stale) +
                       " remote calls made while the link was down (older than " +
                       std::to_string(kStaleCallUs / 1000000) + " s)");
  }
  app_.log().Info("room network: session resumed in room '" + room_->name + "' as actor " +
                  std::to_string(m.actor) + " after " + std::to_string(resumeAttempts_) + " attempts");
  if (trace_.reconnect) trace_.reconnect("done", resumeAttempts_);
  FlushReliable();
  nextTimeSyncUs_ = 0;
  lastSerializeTick_ = -1;
}

// A player who leaves as inactive stays in the list with the flag set, and one who leaves for good
// is erased. The callback runs in both cases, so the shared pointer keeps an erased player alive
// until it ends.
void RoomClient::OnPlayerLeft(const PlayerLeftMsg& m) {
  auto it = room_->players.find(m.actor);
  if (it == room_->players.end()) return;
  auto keep = it->second;
  keep->isInactive = m.inactive;
  if (!m.inactive) room_->players.erase(it);
  Notify([&](NetworkCallbacks& c) { c.OnPlayerLeftRoom(*keep); });
}

// Receive runs before each frame and SendTick at its end, so a frame works on fresh state and its
// results leave with it. The app's services hold the client and the hooks only refer to it weakly,
// so they do nothing once it is gone.
RoomClient& InstallRoomClient(engine::App& app, ClientSettings settings) {
  auto client = std::make_shared<RoomClient>(app, std::move(settings));
  std::weak_ptr<RoomClient> weak = client;
  app.AddBeforeFrameHook([weak] {
    if (auto c = weak.lock()) c->Receive();
  });
  app.AddEndFrameHook([weak] {
    if (auto c = weak.lock()) c->SendTick();
  });
  app.AddSceneLoadedListener([weak](engine::Scene&) {
    if (auto c = weak.lock()) c->sceneJustLoaded_ = true;
  });
  app.services().Set(client);
  return *client;
}

// Moves the pending join to the server that holds the room. The game sees no disconnect; it learns
// only the outcome of the join, or that the new server could not be reached.
void RoomClient::FollowRedirect(const RedirectMsg& m) {
  std::string error;
  std::unique_ptr<Transport> next;
  if (settings_.connectTo) {
    next = settings_.connectTo(m.address, error);
  } else {
    // Splits at the last colon, so "host:5055" gives host and 5055. Without a colon, or with text
    // that is not a number after it, the port is 0 and the address is refused.
    const auto colon = m.address.rfind(':');
    const int port = colon == std::string::npos ? 0 : std::atoi(m.address.c_str() + colon + 1);
    if (port > 0 && port < 65536) {
      next = ConnectEnet(m.address.substr(0, colon), static_cast<std::uint16_t>(port), error);
    } else {
      error = "not a host:port";
    }
  }
  if (logLevel == NetworkLogLevel::Full) {
    app_.log().Info("room network: room \"" + m.room + "\" is on " + m.address + "; moving there");
  }
  // The old connection goes quietly: the game never saw it end.
  FlushReliable();
  transport_->Disconnect(kServerPeer);
  transport_->Flush();
  transport_ = std::move(next);
  // What the old server sent behind the redirect, its room list included, means nothing on the new
  // connection.
  inbox_.clear();
  roomList_.clear();
  roomListPages_.clear();
  outbox_.Clear();
  if (!transport_) {
    return ConnectionLost("cannot reach the room's server at " + m.address + ": " + error);
  }
  // Kept until the new server's Welcome, which answers with RedeemTicket. The redirected_ mark
  // tells JoinFailed that the old lobby is gone, and creating_ decides whether success is also
  // reported as OnCreatedRoom.
  redirectTicket_ = m.ticket;
  redirected_ = true;
  creating_ = m.wasCreate;
  SetState(ClientState::Connecting);
}

}  // namespace hf::net
