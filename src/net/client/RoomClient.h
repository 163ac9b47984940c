// The room-network client of one App: connection with a game version, the lobby and
// its room list, creating, joining and leaving rooms, room and player properties,
// the master client, network time, remote calls, serialize streams, network
// instantiation and scene loading for the room.
//
// What the game relies on:
//   - A property write changes this client's copy and raises its notification at once,
//     then reaches every other client of the room.
//   - A remote call to All runs here before the call returns.
//   - Messages from one client reach every other client in the order they were sent,
//     between frames. While a scene load is pending, nothing more is delivered, so that
//     what follows a load lands in the new scene.
//
// It runs inside its App's frame: delivery in a before-frame hook, streams and sending
// in an end-of-frame hook, at the send rate and serialization rate of its settings.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"
#include "net/client/NetworkCallbacks.h"
#include "net/client/StreamDeltas.h"
#include "net/client/Room.h"
#include "net/protocol/Protocol.h"
#include "net/transport/TimeSource.h"
#include "net/transport/Transport.h"
#include "net/view/NetworkView.h"

namespace hf::engine {
class App;
class GameObject;
}  // namespace hf::engine

namespace hf::net {

struct ClientSettings {
  // Opens a connection to the server ("the stored server settings"); null with `error`
  // set when it cannot even start.
  std::function<std::unique_ptr<Transport>(std::string& error)> connect;
  // Opens a connection to another server of the fleet, named host:port by a redirect;
  // null: over UDP (ConnectEnet).
  std::function<std::unique_ptr<Transport>(const std::string& address, std::string& error)> connectTo;
  const TimeSource* time = nullptr;  // null: the wall clock
  double sendRate = 20;              // reliable flushes per second
  // Stream writes per second outside a room's setting (at most kMaxStreamRate); 0 or
  // less: this client writes no streams. In a room the room's rate holds.
  double serializationRate = 10;
  bool autoJoinLobby = true;
};

// How much the client tells the App's log: errors and warnings always; `Full` adds a
// line per change of connection or room state.
enum class NetworkLogLevel { ErrorsOnly, Full };

enum class ClientState {
  Disconnected, Connecting, Handshaking, ConnectedToServer, JoiningLobby, InLobby,
  Joining, InRoom, Leaving,
};
const char* ClientStateName(ClientState s);

// Observers for logs and tools: what this client sends and receives.
struct NetworkTrace {
  std::function<void(const NetworkView&, const std::string& method, RpcTarget target,
                     const Player* targetPlayer, const engine::ValueArray& args)>
      rpcSent;
  std::function<void(const NetworkView&, const std::string& method, const MessageInfo& info,
                     const engine::ValueArray& args)>
      rpcReceived;
  // player null: a room property.
  std::function<void(const Player* player, const std::string& key, const engine::Value& value)>
      propertyWritten;
  // The room session resuming after a dropped link: "start", "attempt" (with its
  // number), "done" or "given up".
  std::function<void(const std::string& state, int attempt)> reconnect;
};

// A remote call the server holds until this client, as the room's hosted member, passes
// it on to its targets or refuses it.
struct JudgedCall {
  Player* sender = nullptr;  // null when the sender has already left
  std::int32_t senderActor = 0;
  double timestamp = 0;           // when the server took it, in network time
  NetworkView* view = nullptr;    // null: no such view here
  double senderRoundTrip = 0;     // seconds, as the server measured it; 0: not yet
  const std::string& method;
  const engine::ValueArray& args;
  RpcTarget target = RpcTarget::All;
  Player* targetPlayer = nullptr;  // for RpcTarget::Player
};

struct ClientStats {
  std::uint64_t messagesSent = 0, messagesReceived = 0, messagesMalformed = 0;
  std::uint64_t streamPacketsSent = 0, streamPacketsReceived = 0;
  // Delta writes that could not be completed (the writes before them were lost, or came
  // from another owner) and waited for the view's next full write.
  std::uint64_t streamWritesSkipped = 0;
};

class RoomClient : public std::enable_shared_from_this<RoomClient> {
 public:
  RoomClient(engine::App& app, ClientSettings settings);
  ~RoomClient();
  RoomClient(const RoomClient&) = delete;
  RoomClient& operator=(const RoomClient&) = delete;

  // The client of `app` / of the App being stepped on this thread; null without one.
  static RoomClient* Of(engine::App& app);
  static RoomClient* Current();

  // The reason OnDisconnected gives after Disconnect(): this client left on purpose.
  static constexpr const char* kDisconnectedByThisClient = "disconnected by this client";

  // Connection.
  bool ConnectUsingSettings(const std::string& gameVersion);
  void Disconnect();
  ClientState state() const { return state_; }
  NetworkLogLevel logLevel = NetworkLogLevel::ErrorsOnly;
  bool IsConnected() const;
  bool InLobby() const { return state_ == ClientState::InLobby; }
  bool InRoom() const { return state_ == ClientState::InRoom; }
  // The link to the server dropped in a room and the client is getting its session back:
  // the room stays as it was, calls are held for the resume, and only when the room's
  // player TTL runs out does the disconnected notification come.
  bool IsResuming() const { return resuming_; }
  // Seconds until the resume gives up (0 when not resuming).
  double ResumeSecondsLeft() const;
  const std::string& gameVersion() const { return gameVersion_; }
  bool JoinLobby();
  // What each Hello presents as this client's room ticket (asked at every connection, so
  // a ticket that came in later is used on the next one); none: no ticket.
  std::function<std::string()> helloTicket;

  // Lobby.
  const std::vector<RoomInfo>& RoomList() const { return roomList_; }
  bool CreateRoom(const std::string& name, const RoomOptions& options);
  bool JoinRoom(const std::string& name);
  // Leaves the room; with `becomeInactive` the room keeps the slot for its player TTL.
  bool LeaveRoom(bool becomeInactive = false);

  // Players and the room.
  Player& LocalPlayer() { return *local_; }
  const Player& LocalPlayer() const { return *local_; }
  void SetNickName(const std::string& nickname);
  const std::string& NickName() const { return local_->nickName; }
  Room* CurrentRoom() { return room_.get(); }
  const Room* CurrentRoom() const { return room_.get(); }
  // In actor order; the local player included / excluded.
  std::vector<Player*> PlayerList() const;
  std::vector<Player*> PlayerListOthers() const;
  Player* MasterClient() const;
  bool IsMasterClient() const;
  bool SetMasterClient(const Player& player);

  // Properties; a null value removes its key.
  bool SetRoomProperties(const engine::ValueDict& props);
  bool SetPlayerProperties(Player& player, const engine::ValueDict& props);

  // Network time in seconds: the server's clock as estimated here.
  double Time() const;
  double RoundTripMs() const { return rttUs_ / 1000.0; }

  // Scenes: with automaticallySyncScene, this client loads what the master loads.
  bool automaticallySyncScene = false;
  void LoadLevel(const std::string& scene);

  // Network objects.
  engine::GameObject* Instantiate(const std::string& templateName, const engine::Vector3& position,
                                  const engine::Quaternion& rotation);
  // Destroys a network-instantiated object of this client on every client.
  bool Destroy(engine::GameObject* object);
  // Master only: destroys every network-instantiated object of the room.
  bool DestroyAll();

  void Rpc(NetworkView& view, const std::string& method, RpcTarget target,
           engine::ValueArray args, const Player* targetPlayer = nullptr);
  // The remote call or stream being handled right now, or null.
  const MessageInfo* CurrentMessage() const { return current_; }
  // Decides the calls the server holds for this client's verdict (only a room's hosted
  // member gets any): true passes a call on, false keeps it from everyone. None: all pass.
  std::function<bool(const JudgedCall&)> judge;
  // A room's hosted member only: the server removes `player` from the room and
  // disconnects it, telling it `reason`.
  bool RemovePlayer(const Player& player, const std::string& reason);
  // A room's hosted member only: decides each stream write before the view reads it
  // (`values` as its components read them); a write it turns down is not read here. None:
  // every write is read.
  std::function<bool(NetworkView& view, const engine::ValueArray& values, const MessageInfo& info)> screenStream;
  // A room's hosted member only: the server holds `player`'s streams back from everyone
  // else (`hold`), or lets them through again. A hold shows the others, in their place,
  // the last write of each of the player's views that the screen passed here.
  bool HoldStream(const Player& player, bool hold);

  void AddCallbacks(NetworkCallbacks* target);
  void RemoveCallbacks(NetworkCallbacks* target);
  NetworkTrace& trace() { return trace_; }
  const ClientStats& stats() const { return stats_; }
  TransportStats transportStats() const;
  const ClientSettings& settings() const { return settings_; }
  // Stream writes a second: the room's rate while in one, 0 when streams are off here.
  double StreamRate() const;
  NetworkView* FindView(std::int32_t viewId) const;

  // Used by NetworkView.
  void RegisterView(NetworkView& view);
  void UnregisterView(NetworkView& view);

  friend RoomClient& InstallRoomClient(engine::App& app, ClientSettings settings);
  // The App's hooks call these; tests may too.
  void Receive();
  void SendTick();

 private:
  struct Incoming {
    std::uint8_t op;
    Bytes body;
    std::int64_t arrivalUs = 0;
  };
  struct Instance {
    engine::Ref<engine::GameObject> object;
    std::vector<std::int32_t> viewIds;
    std::int32_t owner = 0;
  };

  std::int64_t NowUs() const;
  template <class Body>
  void Queue(Op op, const Body& body);
  void FlushReliable();
  void Dispatch(const Incoming& in);
  template <class M>
  bool Decode(const Incoming& in, M& msg);
  void Notify(const std::function<void(NetworkCallbacks&)>& call);
  void ConnectionLost(const std::string& reason);
  // Resume: the link dropped (or an attempt failed), the next attempt, the answers.
  void StartResume();
  void ResumeAttemptFailed();
  void TryResume();
  void OnResumed(const ResumedMsg& m);
  void GiveUpResume(const std::string& why);
  void KeepSent(Op op, std::span<const std::uint8_t> framed);
  void ForgetSession();
  void ResetConnection();
  void SetState(ClientState s);
  void ClearRoom();
  // The account told for `actor` ahead of its record (empty: none), taken out.
  std::string TakeMemberAccount(std::int32_t actor);

  void OnRoomJoined(RoomJoinedMsg& m);
  // Moves to the server that hosts the room asked for and presents the ticket there; the
  // game sees nothing of it but the join.
  void FollowRedirect(const RedirectMsg& m);
  void OnPlayerLeft(const PlayerLeftMsg& m);
  void OnRpcEvent(RpcEventMsg& m);
  void OnSerializeEvent(SerializeEventMsg& m);
  void OnInstantiated(const InstantiateMsg& m);
  void OnTimeResponse(const TimeResponseMsg& m, std::int64_t arrivalUs);
  void ApplyRoomProps(const engine::ValueDict& props);
  void ApplyPlayerProps(Player& player, const engine::ValueDict& props);
  void Invoke(NetworkView& view, const std::string& method, const engine::ValueArray& args,
              const MessageInfo& info);
  void DestroyInstance(std::int32_t firstView);
  void DestroyAllInstances();
  void WriteStreams();
  std::int32_t NextViewId();

  engine::App& app_;
  ClientSettings settings_;
  SteadyTimeSource wallClock_;
  std::unique_ptr<Transport> transport_;
  ClientState state_ = ClientState::Disconnected;
  std::string gameVersion_;
  bool creating_ = false;
  std::string redirectTicket_;  // to present once the redirected connection is welcomed
  bool redirected_ = false;     // the join under way followed a redirect
  bool wasInLobby_ = false;
  std::shared_ptr<Player> local_;
  std::unique_ptr<Room> room_;
  std::vector<RoomInfo> roomList_;
  // Pages of a room list or a join snapshot until the message that completes them.
  std::vector<RoomInfo> roomListPages_;
  std::vector<PlayerInfo> joinPlayerPages_;
  // Accounts of players told to a hosted member ahead of their records, by actor.
  std::unordered_map<std::int32_t, std::string> memberAccounts_;
  std::unordered_map<std::int32_t, NetworkView*> views_;
  std::unordered_map<std::int32_t, Instance> instances_;  // by first view id
  StreamDeltaWriter sent_;
  StreamDeltaReader received_;
  // The last write the screen passed of each view, as it travelled, and its tick.
  struct Passed {
    engine::ValueArray wire;
    std::uint16_t seq = 0;
  };
  std::unordered_map<std::int32_t, Passed> passed_;
  std::uint16_t streamSeq_ = 0;
  bool fullWritesDue_ = false;
  std::int32_t lastViewSlot_ = 0;

  std::vector<NetworkCallbacks*> callbacks_;
  int notifyDepth_ = 0;
  bool callbacksDirty_ = false;
  const MessageInfo* current_ = nullptr;
  NetworkTrace trace_;
  ClientStats stats_;

  std::vector<TransportEvent> events_;
  std::deque<Incoming> inbox_;
  std::vector<std::string> pendingDisconnects_;
  PacketBuilder outbox_;
  std::int64_t nextSendUs_ = 0, nextTimeSyncUs_ = 0;
  std::int64_t lastSerializeTick_ = -1;
  int timeSamples_ = 0;
  // The server time of the last time answer and when it came, handed back with the next
  // request so the server can measure the round trip too.
  std::int64_t lastServerTimeUs_ = 0, lastServerTimeAtUs_ = 0;
  std::int64_t offsetUs_ = 0, rttUs_ = 0;
  DecodeContext decode_;
  bool sceneJustLoaded_ = false;

  // The room session's resume: the slot's secret and TTL, the room messages taken in
  // since the secret, and those this client queued since its join (the latest kept,
  // from number sentKeptFrom_ on, for sending again what the server never handled).
  struct SentMessage {
    Bytes framed;
    Op op;
    std::int64_t queuedUs;
  };
  std::vector<std::uint8_t> sessionSecret_;
  std::uint32_t sessionTtlMs_ = 0;
  bool countingReceived_ = false, countingSent_ = false;
  std::uint64_t roomReceived_ = 0, sentKeptFrom_ = 0;
  std::deque<SentMessage> sentKept_;
  std::size_t sentKeptBytes_ = 0;
  bool resuming_ = false;
  std::int64_t resumeDeadlineUs_ = 0, nextAttemptUs_ = 0, backoffUs_ = 0;
  int resumeAttempts_ = 0;
};

// Gives `app` a room-network client; its hooks deliver and send each frame.
RoomClient& InstallRoomClient(engine::App& app, ClientSettings settings);

}  // namespace hf::net
