#include "FuzzEntries.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/core/App.h"
#include "engine/data/TypeRegistry.h"
#include "net/NetTypes.h"
#include "net/client/NetworkCallbacks.h"
#include "net/client/RoomClient.h"
#include "net/codec/CustomTypes.h"
#include "net/codec/ValueWire.h"
#include "net/protocol/Messages.h"
#include "net/protocol/Protocol.h"
#include "net/server/RoomServer.h"
#include "net/transport/LoopbackTransport.h"
#include "net/view/NetworkView.h"
#include "net/view/SerializeStream.h"
#include "physics/PhysicsSetup.h"

#ifndef HF_FUZZ_ASSETS_DIR
#ifdef HF_SOURCE_DIR
#define HF_FUZZ_ASSETS_DIR HF_SOURCE_DIR "/fuzz/assets"
#else
#error "define HF_FUZZ_ASSETS_DIR (or HF_SOURCE_DIR) to find the fuzz scenes and templates"
#endif
#endif

namespace hf::fuzz {
namespace {

using namespace hf::net;
using engine::Value;
using engine::ValueArray;
using engine::ValueDict;

// More records than this only slow a run down; the state they reach is reachable sooner.
constexpr std::size_t kMaxRecords = 64;
constexpr std::int64_t kFrameUs = 20'000;
// An App frame is the client's costliest step; this many keep a run near a millisecond.
constexpr int kMaxClientFrames = 32;
constexpr const char* kAddress = "server";

// Keeps the optimiser from dropping the reads that make a dangling reference visible.
volatile std::size_t g_sink = 0;
void Touch(std::size_t n) { g_sink = g_sink + n; }

// HF_FUZZ_LOG=1 shows the server's and the client's log lines, for working out what a
// saved input does.
bool Verbose() {
  static const bool verbose = [] {
    const char* v = std::getenv("HF_FUZZ_LOG");
    return v && *v && std::string(v) != "0";
  }();
  return verbose;
}

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "fuzz: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string Why(const WireReader& r) {
  return std::string(r.reason()) + (r.detail().empty() ? "" : " (" + r.detail() + ")");
}

// --- the custom type the decoders see ---------------------------------------------

struct Marker {
  std::uint32_t id = 0;
};
engine::Bytes WriteMarker(const Marker& m) {
  return {static_cast<std::uint8_t>(m.id), static_cast<std::uint8_t>(m.id >> 8),
          static_cast<std::uint8_t>(m.id >> 16), static_cast<std::uint8_t>(m.id >> 24)};
}
std::optional<Marker> ReadMarker(std::span<const std::uint8_t> p) {
  if (p.size() != 4) return std::nullopt;
  return Marker{std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                std::uint32_t(p[3]) << 24};
}

void RegisterFuzzTypes() {
  // Once per process; in the test program another type may own the code, which is fine:
  // the check then follows that type's rules.
  static const bool once = RegisterCustomType<Marker>(kMarkerCode, "Marker", &WriteMarker, &ReadMarker);
  (void)once;
}

// --- a game component that takes what the network hands it ---------------------------

class FuzzTarget : public NetworkBehaviour, public StreamObserver {
 public:
  std::int32_t hp = 100;

  void Hit(std::int32_t damage, float force, engine::Vector3 at, std::string by) {
    hp = damage;
    Touch(by.size() + (force > 0 ? 1 : 0) + (at.x > 0 ? 1 : 0));
    Sender();
  }
  void Infect(std::uint8_t strain, bool instant, std::int64_t atUs) {
    Touch(strain + (instant ? 1 : 0) + static_cast<std::size_t>(atUs & 1));
  }
  void Spawn(engine::Quaternion rotation, std::vector<std::int32_t> loadout, ValueDict extra,
             engine::Bytes blob) {
    Touch(loadout.size() + extra.size() + blob.size() + (rotation.w > 0 ? 1 : 0));
  }
  void Taunt() { Sender(); }

  void OnSerializeNetworkView(SerializeStream& stream, const MessageInfo& info) override {
    if (stream.IsWriting()) {
      stream.SendNext(hp);
      stream.SendNext(std::string("ok"));
      return;
    }
    stream.Receive(hp);
    std::string tag;
    stream.Receive(tag);
    Touch(tag.size() + (info.sender ? info.sender->nickName.size() : 0));
  }

  void OnRoomListUpdate(const std::vector<RoomInfo>& rooms) override {
    for (auto& r : rooms) Touch(r.name.size() + r.props.size());
  }
  void OnPlayerEnteredRoom(Player& p) override { Touch(p.nickName.size()); }
  void OnPlayerLeftRoom(Player& p) override { Touch(p.nickName.size() + p.customProperties.size()); }
  void OnRoomPropertiesUpdate(const ValueDict& changed) override { Touch(changed.size()); }
  void OnPlayerPropertiesUpdate(Player& p, const ValueDict& changed) override {
    Touch(p.nickName.size() + changed.size());
  }
  void OnMasterClientSwitched(Player& p) override { Touch(p.nickName.size()); }
  void OnOperationRefused(Op, ErrorCode code, const std::string& message) override {
    Touch(message.size() + static_cast<std::size_t>(code));
  }

 private:
  void Sender() {
    RoomClient* c = RoomClient::Of(app());
    if (const MessageInfo* info = c ? c->CurrentMessage() : nullptr) {
      if (info->sender) Touch(info->sender->nickName.size());
    }
  }
};

std::shared_ptr<const engine::TypeRegistry> FuzzRegistry() {
  static std::shared_ptr<const engine::TypeRegistry> registry = [] {
    auto r = std::make_shared<engine::TypeRegistry>();
    engine::RegisterEngineTypes(*r);
    physics::RegisterPhysicsTypes(*r);
    RegisterNetTypes(*r);
    r->AddComponent<FuzzTarget>("FuzzTarget")
        .RemoteCall("Hit", &FuzzTarget::Hit)
        .RemoteCall("Infect", &FuzzTarget::Infect)
        .RemoteCall("Spawn", &FuzzTarget::Spawn)
        .RemoteCall("Taunt", &FuzzTarget::Taunt);
    return r;
  }();
  return registry;
}

// --- inputs -------------------------------------------------------------------------

struct Record {
  Channel channel;
  int framesAfter;
  std::uint8_t flags;  // the whole flag byte, of which some targets read more
  std::span<const std::uint8_t> packet;
};

std::vector<Record> Records(std::span<const std::uint8_t> in) {
  std::vector<Record> out;
  std::size_t pos = 0;
  while (pos < in.size() && out.size() < kMaxRecords) {
    std::uint8_t flags = in[pos++];
    std::size_t length = 0;
    if (pos < in.size()) length = in[pos++];
    if (pos < in.size()) length |= std::size_t{in[pos++]} << 8;
    length = std::min(length, in.size() - pos);
    out.push_back({(flags & 1) ? Channel::Unsequenced : Channel::Reliable, (flags >> 1) & 7, flags,
                   in.subspan(pos, length)});
    pos += length;
  }
  return out;
}

// Calls f with a default-made body of the message type `op` carries; false for an
// operation without one.
template <class F>
bool WithBodyType(std::uint8_t op, F&& f) {
  switch (static_cast<Op>(op)) {
    case Op::Hello: f(HelloMsg{}); return true;
    case Op::JoinLobby:
    case Op::DestroyAll:
    case Op::LobbyJoined:
    case Op::LeftRoom:
    case Op::DestroyedAll: f(EmptyMsg{}); return true;
    case Op::CreateRoom: f(CreateRoomMsg{}); return true;
    case Op::JoinRoom: f(JoinRoomMsg{}); return true;
    case Op::LeaveRoom: f(LeaveRoomMsg{}); return true;
    case Op::SetRoomProps:
    case Op::SetPlayerProps:
    case Op::RoomPropsChanged:
    case Op::PlayerPropsChanged: f(PropsMsg{}); return true;
    case Op::SetNickname:
    case Op::NicknameChanged: f(NicknameMsg{}); return true;
    case Op::SetMaster:
    case Op::PlayerPaused:
    case Op::PlayerResumed:
    case Op::MasterChanged: f(ActorMsg{}); return true;
    case Op::Rpc: f(RpcMsg{}); return true;
    case Op::Serialize: f(SerializeMsg{}); return true;
    case Op::Instantiate:
    case Op::Instantiated: f(InstantiateMsg{}); return true;
    case Op::Destroy:
    case Op::Destroyed: f(ViewMsg{}); return true;
    case Op::LoadScene:
    case Op::SceneChanged: f(SceneMsg{}); return true;
    case Op::TimeRequest: f(TimeRequestMsg{}); return true;
    case Op::Welcome: f(WelcomeMsg{}); return true;
    case Op::Error: f(ErrorMsg{}); return true;
    case Op::RoomList:
    case Op::RoomListPage: f(RoomListMsg{}); return true;
    case Op::RoomPlayersPage: f(RoomPlayersPageMsg{}); return true;
    case Op::RoomJoined: f(RoomJoinedMsg{}); return true;
    case Op::JoinFailed: f(JoinFailedMsg{}); return true;
    case Op::PlayerJoined: f(PlayerJoinedMsg{}); return true;
    case Op::PlayerLeft: f(PlayerLeftMsg{}); return true;
    case Op::RpcEvent: f(RpcEventMsg{}); return true;
    case Op::SerializeEvent: f(SerializeEventMsg{}); return true;
    case Op::TimeResponse: f(TimeResponseMsg{}); return true;
    case Op::JudgeCall: f(JudgeCallMsg{}); return true;
    case Op::MemberAccount: f(MemberAccountMsg{}); return true;
    case Op::Verdict: f(VerdictMsg{}); return true;
    case Op::RemovePlayer: f(RemovePlayerMsg{}); return true;
    case Op::Resume: f(ResumeMsg{}); return true;
    case Op::SessionSecret: f(SessionSecretMsg{}); return true;
    case Op::Resumed: f(ResumedMsg{}); return true;
    case Op::RedeemTicket: f(RedeemTicketMsg{}); return true;
    case Op::Redirect: f(RedirectMsg{}); return true;
    case Op::HoldStream: f(HoldStreamMsg{}); return true;
  }
  return false;
}

// --- decoder round trips ---------------------------------------------------------------

// What was accepted must encode to bytes that decode again and encode the same: a
// decoder that accepts what its own writer cannot reproduce has let something through.
template <class T, class ReadFn, class WriteFn>
bool RoundTrip(std::span<const std::uint8_t> in, ReadFn read, WriteFn write, const std::string& what,
               T& first) {
  WireReader r(in);
  if (!read(r, first)) {
    if (r.ok()) Broken(what + ": refused without a reason");
    return false;
  }
  Bytes once;
  WireWriter w1(once);
  write(w1, first);
  T second{};
  WireReader r2(once);
  if (!read(r2, second)) Broken(what + ": its own encoding is refused: " + Why(r2));
  if (!r2.atEnd()) Broken(what + ": its own encoding is not used up");
  Bytes twice;
  WireWriter w2(twice);
  write(w2, second);
  if (twice != once) Broken(what + ": encodes differently after a round trip");
  return true;
}

// Nothing a decoder returns may exceed the limits it was given.
void CheckLimits(const Value& v, const ValueLimits& limits, int depth = 0) {
  if (depth >= limits.maxDepth) Broken("a value nested deeper than maxDepth was accepted");
  if (auto* s = v.get<std::string>(); s && s->size() > limits.maxString) Broken("string over the limit");
  if (auto* b = v.get<engine::Bytes>(); b && b->size() > limits.maxBlob) Broken("byte array over the limit");
  if (auto* c = v.get<engine::CustomValue>()) {
    if (c->payload.size() > limits.maxBlob) Broken("custom payload over the limit");
    if (!custom_types::Accepts(c->code, c->payload)) Broken("a custom value the check refuses was accepted");
  }
  if (auto* a = v.get<ValueArray>()) {
    if (a->size() > limits.maxCount) Broken("array over the count limit");
    for (auto& e : *a) CheckLimits(e, limits, depth + 1);
  }
  if (auto* d = v.get<ValueDict>()) {
    if (d->size() > limits.maxCount) Broken("dictionary over the count limit");
    for (auto& [k, e] : *d) {
      if (k.size() > limits.maxString) Broken("dictionary key over the limit");
      CheckLimits(e, limits, depth + 1);
    }
  }
}

void DecodeValues(std::uint8_t what, std::span<const std::uint8_t> in) {
  // Small limits let short inputs reach every limit; the defaults cover the rest.
  ValueLimits limits;
  if (!(what & 0x80)) limits = ValueLimits{4, 16, 16, 8};
  CustomCheck check = &custom_types::Accepts;
  switch (what % 3) {
    case 0: {
      Value v;
      auto read = [&](WireReader& r, Value& out) { return ReadValue(r, out, limits, check); };
      auto write = [](WireWriter& w, const Value& x) { WriteValue(w, x); };
      if (RoundTrip(in, read, write, "value", v)) {
        CheckLimits(v, limits);
        // A packed form spreads at most 4 bytes to 13 (a fixed-point 3-vector of zeros).
        if (WireSize(v) > 4 * in.size()) Broken("a value encodes far longer than the bytes it came from");
      }
      break;
    }
    case 1: {
      ValueArray a;
      auto read = [&](WireReader& r, ValueArray& out) { return ReadArray(r, out, limits, check); };
      auto write = [](WireWriter& w, const ValueArray& x) { WriteArray(w, x); };
      if (RoundTrip(in, read, write, "array", a)) CheckLimits(Value(a), limits, -1);
      break;
    }
    default: {
      ValueDict d;
      auto read = [&](WireReader& r, ValueDict& out) { return ReadDict(r, out, limits, check); };
      auto write = [](WireWriter& w, const ValueDict& x) { WriteDict(w, x); };
      if (RoundTrip(in, read, write, "dictionary", d)) CheckLimits(Value(d), limits, -1);
      break;
    }
  }
}

DecodeContext ClientContext() {
  DecodeContext c;
  c.custom = &custom_types::Accepts;
  return c;
}

// --- the server, fed by one fuzzed peer --------------------------------------------------

// What a joiner is told must describe a room that can exist: the joiner and the master
// among its active players, every object owned by a player still in it, with view ids
// from its owner's range and no id used twice.
void CheckRoom(const RoomJoinedMsg& m) {
  std::map<std::int32_t, bool> active;
  for (auto& p : m.players) {
    if (!active.emplace(p.actor, !p.inactive).second) Broken("RoomJoined lists an actor twice");
  }
  auto isActive = [&](std::int32_t a) { return active.count(a) && active[a]; };
  if (!isActive(m.localActor)) Broken("RoomJoined does not list the joiner as an active player");
  if (!isActive(m.masterActor)) Broken("RoomJoined names a master who is not an active player");
  std::set<std::int32_t> views;
  for (auto& inst : m.instantiations) {
    if (inst.viewIds.empty()) Broken("RoomJoined lists an object without views");
    if (!active.count(inst.owner)) Broken("an object outlived its owner's slot");
    for (auto id : inst.viewIds) {
      if (id / kViewsPerActor != inst.owner || id % kViewsPerActor == 0) {
        Broken("object view id " + std::to_string(id) + " is outside its owner's range");
      }
      if (!views.insert(id).second) Broken("two objects share view id " + std::to_string(id));
    }
  }
}

// How the client of a peer would read what the server sent it: every packet well framed,
// on the channel its messages belong to, each body decodable by a client.
void CheckFromServer(const TransportEvent& e) {
  if (e.type != TransportEvent::Type::Received) return;
  // With the client's own rules: a custom value the client would refuse must not get out.
  const DecodeContext context = ClientContext();
  std::string fault = ForEachMessage(e.data, SIZE_MAX, [&](std::uint8_t op, WireReader& body) {
    if (!IsServerOp(op)) Broken("the server sent operation " + std::to_string(op));
    if (Verbose()) std::fprintf(stderr, "  -> %s\n", OpName(static_cast<Op>(op)));
    bool stream = op == static_cast<std::uint8_t>(Op::SerializeEvent);
    if (stream != (e.channel == Channel::Unsequenced)) {
      Broken(std::string("the server sent ") + OpName(static_cast<Op>(op)) + " on the wrong channel");
    }
    WithBodyType(op, [&](auto msg) {
      if (!ReadBody(body, msg, context)) {
        Broken(std::string("the server sent a ") + OpName(static_cast<Op>(op)) +
               " a client refuses: " + Why(body));
      }
      if constexpr (std::is_same_v<decltype(msg), RoomJoinedMsg>) CheckRoom(msg);
    });
  });
  if (!fault.empty()) Broken("the server sent a badly framed packet: " + fault);
}

class ServerRig {
 public:
  explicit ServerRig(ServerSetup setup) {
    server_.SetLogSink([](ServerLogLevel, const std::string& line) {
      if (Verbose()) std::fprintf(stderr, "server: %s\n", line.c_str());
    });
    Pass();
    if (setup == ServerSetup::Connected) return;
    if (setup == ServerSetup::Guest) {
      Join(guest_, "guest", /*create=*/true, /*hello=*/true);
      Join(peer_, "fuzz", /*create=*/false, /*hello=*/true);
    } else {
      PacketBuilder hello;
      hello.Add(Op::Hello, HelloMsg{kProtocolVersion, "1.0", "fuzz"});
      hello.Add(Op::JoinLobby, EmptyMsg{});
      Send(*peer_, Channel::Reliable, hello.bytes());
      Pass();
      if (setup == ServerSetup::Master) {
        Join(peer_, "fuzz", /*create=*/true, /*hello=*/false);
        Join(guest_, "guest", /*create=*/false, /*hello=*/true);
      }
    }
    if (server_.peerCount() != (setup == ServerSetup::InLobby ? 1u : 2u) || server_.stats().messagesMalformed) {
      Broken("the server refused the setup of the fuzzed peer");
    }
  }

  void Run(std::span<const std::uint8_t> records) {
    for (const Record& rec : Records(records)) {
      Send(*peer_, rec.channel, rec.packet);
      Pass();
      if (rec.framesAfter > 0) {
        time_.Advance(kFrameUs * rec.framesAfter);
        Pass();
      }
    }
    // Someone joins the room the fuzzed peer shaped (Pass checks what they are sent),
    // inactive slots expire, then the fuzzed peer leaves with whatever it built.
    late_ = net_.Connect(kAddress);
    Pass();
    PacketBuilder b;
    b.Add(Op::Hello, HelloMsg{kProtocolVersion, "1.0", "late"});
    b.Add(Op::JoinRoom, JoinRoomMsg{"R", {}});
    Send(*late_, Channel::Reliable, b.bytes());
    Pass();
    time_.Advance(2'000'000);
    Pass();
    peer_->Disconnect(kServerPeer);
    Pass();
    time_.Advance(2'000'000);
    Pass();
  }

 private:
  // Connects `t` if needed, says Hello when asked, and creates or joins room "R".
  void Join(std::unique_ptr<Transport>& t, const std::string& nickname, bool create, bool hello) {
    if (!t) {
      t = net_.Connect(kAddress);
      Pass();
    }
    PacketBuilder b;
    if (hello) b.Add(Op::Hello, HelloMsg{kProtocolVersion, "1.0", nickname});
    if (create) {
      CreateRoomMsg m;
      m.name = "R";
      m.maxPlayers = 4;
      m.playerTtlMs = 1000;
      m.props = {{"Map", Value("Arena")}, {"Round", Value(std::int32_t{1})}};
      m.lobbyKeys = {"Map"};
      m.playerProps = {{"Team", Value(std::uint8_t{1})}};
      b.Add(Op::CreateRoom, m);
    } else {
      b.Add(Op::JoinRoom, JoinRoomMsg{"R", {{"Team", Value(std::uint8_t{2})}}});
    }
    Send(*t, Channel::Reliable, b.bytes());
    Pass();
  }

  static void Send(Transport& t, Channel channel, std::span<const std::uint8_t> packet) {
    // An unsequenced packet over the transport's limit never leaves; that is the
    // transport's business, not the server's.
    (void)t.Send(kServerPeer, channel, packet);
  }

  void Pass() {
    server_.Service();
    for (auto* t : {&peer_, &guest_, &late_}) {
      if (!*t) continue;
      events_.clear();
      (*t)->Poll(events_);
      for (auto& e : events_) CheckFromServer(e);
    }
  }

  VirtualTimeSource time_;
  LoopbackNetwork net_{time_};
  std::unique_ptr<Transport> listener_ = net_.Listen(kAddress);
  RoomServer server_{*listener_, time_};
  std::unique_ptr<Transport> peer_ = net_.Connect(kAddress);
  std::unique_ptr<Transport> guest_, late_;
  std::vector<TransportEvent> events_;
};

// --- the server, fed by several fuzzed peers at once -------------------------------------

// What one receiver knows of its room, from what it was sent, as a client would: who is
// in it and which views exist. Faults between peers (a reused actor number that inherits
// objects, a view id handed out twice, an object outliving its owner) show here.
class RoomModel {
 public:
  void Take(std::uint8_t op, WireReader& body, const DecodeContext& c) {
    switch (static_cast<Op>(op)) {
      case Op::RoomPlayersPage: {
        RoomPlayersPageMsg m;
        if (ReadBody(body, m, c)) pages_.insert(pages_.end(), m.players.begin(), m.players.end());
        return;
      }
      case Op::RoomJoined: {
        RoomJoinedMsg m;
        if (!ReadBody(body, m, c)) return;
        m.players.insert(m.players.begin(), pages_.begin(), pages_.end());
        pages_.clear();
        CheckRoom(m);
        inRoom_ = true;
        players_.clear();
        objects_.clear();
        for (auto& p : m.players) players_[p.actor] = !p.inactive;
        for (auto& inst : m.instantiations) Add(inst);
        return;
      }
      case Op::LeftRoom: inRoom_ = false; return;
      default: break;
    }
    if (!inRoom_) return;
    switch (static_cast<Op>(op)) {
      case Op::PlayerJoined: {
        PlayerJoinedMsg m;
        if (!ReadBody(body, m, c)) return;
        for (auto& [first, o] : objects_) {
          if (o.owner == m.player.actor && !players_.count(m.player.actor)) {
            Broken("a new player " + std::to_string(m.player.actor) + " inherits a departed player's objects");
          }
        }
        players_[m.player.actor] = true;
        return;
      }
      case Op::PlayerLeft: {
        PlayerLeftMsg m;
        if (!ReadBody(body, m, c)) return;
        if (m.inactive) {
          players_[m.actor] = false;
          return;
        }
        players_.erase(m.actor);
        for (auto& [first, o] : objects_) {
          if (o.owner == m.actor) Broken("an object outlived its owner " + std::to_string(m.actor));
        }
        return;
      }
      case Op::Instantiated: {
        InstantiateMsg m;
        if (ReadBody(body, m, c)) Add(m);
        return;
      }
      case Op::Destroyed: {
        ViewMsg m;
        if (!ReadBody(body, m, c)) return;
        auto it = objects_.find(m.view);
        if (it == objects_.end()) return;
        for (auto id : it->second.views) views_.erase(id);
        objects_.erase(it);
        return;
      }
      case Op::DestroyedAll: {
        objects_.clear();
        views_.clear();
        return;
      }
      default: return;
    }
  }

 private:
  struct Object {
    std::int32_t owner;
    std::vector<std::int32_t> views;
  };
  void Add(const InstantiateMsg& m) {
    if (!players_.count(m.owner)) Broken("an object of actor " + std::to_string(m.owner) + ", who is not in the room");
    for (auto id : m.viewIds) {
      if (!views_.insert(id).second) Broken("view id " + std::to_string(id) + " handed out twice");
    }
    objects_[m.viewIds.front()] = {m.owner, m.viewIds};
  }

  bool inRoom_ = false;
  std::vector<PlayerInfo> pages_;
  std::map<std::int32_t, bool> players_;  // actor -> active
  std::map<std::int32_t, Object> objects_;  // by first view id
  std::set<std::int32_t> views_;
};

class PeersRig {
 public:
  static constexpr int kFuzzed = 4;

  explicit PeersRig(std::uint8_t setup) : server_(*listener_, time_, Limits(setup)) {
    server_.SetLogSink([](ServerLogLevel, const std::string& line) {
      if (Verbose()) std::fprintf(stderr, "server: %s\n", line.c_str());
    });
    for (auto& p : peers_) p.transport = net_.Connect(kAddress);
    observer_.transport = net_.Connect(kAddress);
    Pass();
    CreateRoomMsg create;
    create.name = "R";
    create.maxPlayers = (setup & kPeersSmallRoom) ? 4 : 255;
    create.playerTtlMs = (setup & kPeersRoomTtl) ? 1000 : 0;
    create.props = {{"Map", Value("Arena")}};
    create.lobbyKeys = {"Map"};
    Say(peers_[0], "p0", [&](PacketBuilder& b) { b.Add(Op::CreateRoom, create); });
    Say(observer_, "observer", [&](PacketBuilder& b) { b.Add(Op::JoinRoom, JoinRoomMsg{"R", {}}); });
    Say(peers_[1], "p1", [&](PacketBuilder& b) { b.Add(Op::JoinRoom, JoinRoomMsg{"R", {}}); });
    Say(peers_[2], "p2", [&](PacketBuilder& b) { b.Add(Op::JoinLobby, EmptyMsg{}); });
    if (server_.peerCount() != kFuzzed + 1 || server_.stats().messagesMalformed || server_.stats().messagesRefused) {
      Broken("the server refused the setup of the fuzzed peers");
    }
  }

  void Run(std::span<const std::uint8_t> records) {
    for (const Record& rec : Records(records)) {
      std::uint8_t flags = rec.flags;
      Endpoint& p = peers_[(flags >> 4) & 3];
      if (flags & 0x40) {
        p.transport = net_.Connect(kAddress);
        Pass();
      }
      (void)p.transport->Send(kServerPeer, rec.channel, rec.packet);
      Pass();
      for (int i = 0; i < rec.framesAfter; ++i) {
        time_.Advance(kFrameUs);
        Pass();
      }
      if (flags & 0x80) {
        time_.Advance(3'000'000);
        Pass();
      }
    }
    // A late joiner must be able to follow the room the fuzzed peers left behind, and
    // the observer must still be in it.
    Endpoint late;
    late.transport = net_.Connect(kAddress);
    late.checked = true;
    Pass(&late);
    Say(late, "late", [&](PacketBuilder& b) { b.Add(Op::JoinRoom, JoinRoomMsg{"R", {}}); }, &late);
    for (auto& q : peers_) q.transport.reset();
    time_.Advance(2'000'000);
    Pass(&late);
    // With only the observer and the late joiner left, nothing else may linger: no
    // other peer, no lobby but the one of "R".
    if (server_.peerCount() != 2) Broken(std::to_string(server_.peerCount()) + " peers left, not 2");
    if (server_.lobbyCount() != 1) Broken(std::to_string(server_.lobbyCount()) + " lobbies left, not 1");
  }

 private:
  struct Endpoint {
    std::unique_ptr<Transport> transport;
    RoomModel model;
    bool checked = false;  // an honest peer: its room model is checked, it must never go
  };
  static ServerLimits Limits(std::uint8_t setup) {
    ServerLimits l;
    if (setup & kPeersTightLimits) {
      l.rpcBurst = 8;
      l.rpcsPerSecond = 20;
      l.byteBurst = 16 * 1024;
      l.bytesPerSecond = 4 * 1024;
      l.handshakeTimeoutUs = 200'000;
      l.maxQueuedBytes = 4 * 1024 * 1024;  // the observer reads every pass; only fuzzed peers may trip it
      l.maxRooms = 4;
    }
    return l;
  }

  template <class F>
  void Say(Endpoint& e, const std::string& nickname, F&& more, Endpoint* extra = nullptr) {
    PacketBuilder b;
    b.Add(Op::Hello, HelloMsg{kProtocolVersion, "1.0", nickname});
    more(b);
    (void)e.transport->Send(kServerPeer, Channel::Reliable, b.bytes());
    Pass(extra);
  }

  void Pass(Endpoint* extra = nullptr) {
    server_.Service();
    const DecodeContext context = ClientContext();
    auto poll = [&](Endpoint& e) {
      if (!e.transport) return;
      events_.clear();
      e.transport->Poll(events_);
      for (auto& ev : events_) {
        if (e.checked && ev.type == TransportEvent::Type::Disconnected) Broken("the server dropped an honest peer");
        CheckFromServer(ev);
        if (!e.checked || ev.type != TransportEvent::Type::Received) continue;
        ForEachMessage(ev.data, SIZE_MAX, [&](std::uint8_t op, WireReader& body) {
          if (op == static_cast<std::uint8_t>(Op::Error)) {
            ErrorMsg m;
            if (ReadBody(body, m, context)) Broken("an honest peer was refused: " + m.message);
            return;
          }
          e.model.Take(op, body, context);
        });
      }
    };
    for (auto& p : peers_) poll(p);
    poll(observer_);
    if (extra) poll(*extra);
  }

  VirtualTimeSource time_;
  LoopbackNetwork net_{time_};
  std::unique_ptr<Transport> listener_ = net_.Listen(kAddress);
  RoomServer server_;
  Endpoint peers_[kFuzzed];
  Endpoint observer_{nullptr, {}, true};
  std::vector<TransportEvent> events_;
};

// --- a client, fed by a fake server ---------------------------------------------------------

class ClientRig {
 public:
  explicit ClientRig(std::uint8_t flags) {
    engine::AppConfig config;
    config.label = "fuzz";
    config.echoLog = Verbose();
    config.registry = FuzzRegistry();
    config.assetsDir = HF_FUZZ_ASSETS_DIR;
    app_ = std::make_unique<engine::App>(config);
    ClientSettings settings;
    settings.time = &time_;
    settings.connect = [this](std::string&) { return net_.Connect(kAddress); };
    // A fuzzed redirect leads nowhere: the run stays inside this process.
    settings.connectTo = [](const std::string&, std::string& error) -> std::unique_ptr<Transport> {
      error = "no other server in a fuzz run";
      return nullptr;
    };
    client_ = &InstallRoomClient(*app_, std::move(settings));
    // Positions and rotations from the network end up in the physics world, as in the
    // game; it doubles the cost of a run, so only inputs that ask for it pay.
    if (flags & kClientPhysics) physics::InstallPhysics(*app_);
    if (!app_->LoadSceneNow("FuzzArena")) Broken("the fuzz scene does not load from " HF_FUZZ_ASSETS_DIR);
    client_->automaticallySyncScene = (flags & kClientSyncsScene) != 0;
    client_->SetNickName("fuzz");
    client_->ConnectUsingSettings("1.0");

    server_->Poll(events_);
    for (auto& e : events_) {
      if (e.type == TransportEvent::Type::Connected) peer_ = e.peer;
    }
    client_->Receive();  // sends Hello
    PacketBuilder lobby;
    lobby.Add(Op::Welcome, WelcomeMsg{0});
    lobby.Add(Op::LobbyJoined, EmptyMsg{});
    lobby.Add(Op::RoomList, RoomListMsg{{RoomListEntry{"R", {{"Map", Value("Arena")}}, 2, 8, true}}});
    server_->Send(peer_, Channel::Reliable, lobby.bytes());
    client_->Receive();
    if (!client_->InLobby()) Broken("the fuzzed client did not reach the lobby");

    client_->JoinRoom("R");
    PacketBuilder joined;
    joined.Add(Op::RoomJoined, Joined(flags));
    server_->Send(peer_, Channel::Reliable, joined.bytes());
    client_->Receive();
    if (!client_->InRoom() || !client_->FindView(2001) || !client_->FindView(1)) {
      Broken("the fuzzed client did not enter its room");
    }
  }

  void Run(std::span<const std::uint8_t> records) {
    int frames = 0;
    for (const Record& rec : Records(records)) {
      server_->Send(peer_, rec.channel, rec.packet);
      // Past the frame budget the rest arrives together, in the frame after the last.
      for (int i = 0; i <= rec.framesAfter && frames < kMaxClientFrames; ++i, ++frames) Frame();
      // Like the game's lobby screen, go straight back into a room after leaving one, so
      // a later RoomJoined meets whatever the last room left behind.
      if (client_->InLobby() || client_->state() == ClientState::ConnectedToServer) client_->JoinRoom("R");
    }
    Frame();
    Probe();
  }

 private:
  static RoomJoinedMsg Joined(std::uint8_t flags) {
    RoomJoinedMsg m;
    m.name = "R";
    m.maxPlayers = 8;
    m.localActor = kClientActor;
    m.masterActor = (flags & kClientIsMaster) ? kClientActor : kOtherActor;
    m.props = {{"Map", Value("Arena")}, {"Round", Value(std::int32_t{3})}};
    m.lobbyKeys = {"Map"};
    m.players = {{kClientActor, "fuzz", {}, false},
                 {kOtherActor, "Other", {{"Team", Value(std::uint8_t{2})}}, false},
                 {kGoneActor, "Gone", {}, true}};
    m.scene = "FuzzArena";
    InstantiateMsg other;
    other.owner = kOtherActor;
    other.templateName = "FuzzPlayer";
    other.position = {1, 2, 3};
    other.viewIds = {2001, 2002};
    m.instantiations = {other};
    return m;
  }

  void Frame() {
    time_.Advance(kFrameUs);
    app_->Tick(static_cast<float>(kFrameUs) / 1e6f);
    events_.clear();
    server_->Poll(events_);  // what the client sends is of no interest here
  }

  // The game keeps using the client after whatever arrived.
  void Probe() {
    RoomClient& c = *client_;
    if (c.InRoom() && !c.CurrentRoom()) Broken("the client is in a room it does not have");
    for (Player* p : c.PlayerList()) Touch(p->nickName.size() + p->customProperties.size());
    if (Player* m = c.MasterClient()) Touch(m->nickName.size());
    for (auto& r : c.RoomList()) Touch(r.name.size());
    Touch(c.IsMasterClient() ? 1 : 0);
    if (c.InRoom()) {
      c.SetRoomProperties({{"Probe", Value(std::int32_t{1})}});
      c.SetPlayerProperties(c.LocalPlayer(), {{"Score", Value(std::int32_t{2})}});
      for (std::int32_t id : {1, 2, 2001, 2002}) {
        if (NetworkView* v = c.FindView(id)) {
          c.Rpc(*v, "Hit", RpcTarget::All,
                {Value(std::int32_t{5}), Value(1.0f), Value(engine::Vector3(0.0f)), Value("probe")});
        }
      }
      engine::Ref<engine::GameObject> mine(c.Instantiate("FuzzPlayer", {0, 0, 0}, engine::IdentityRotation()));
      Frame();
      // Whatever was still queued behind a scene load may have taken it meanwhile.
      if (engine::GameObject* o = mine.Get(); o && c.InRoom()) c.Destroy(o);
    }
    Frame();
  }

  VirtualTimeSource time_;
  LoopbackNetwork net_{time_};
  std::unique_ptr<Transport> server_ = net_.Listen(kAddress);
  std::unique_ptr<engine::App> app_;
  RoomClient* client_ = nullptr;
  PeerId peer_ = 0;
  std::vector<TransportEvent> events_;
};

}  // namespace
}  // namespace hf::fuzz

int FuzzValueDecoder(const std::uint8_t* data, std::size_t size) {
  using namespace hf::fuzz;
  if (size == 0) return 0;
  RegisterFuzzTypes();
  std::uint8_t what = data[0];
  std::span<const std::uint8_t> in(data + 1, size - 1);
  bool message = WithBodyType(what, [&](auto msg) {
    using M = decltype(msg);
    const hf::net::DecodeContext context = ClientContext();
    auto read = [&](hf::net::WireReader& r, M& out) { return hf::net::ReadBody(r, out, context); };
    auto write = [](hf::net::WireWriter& w, const M& x) { x.Write(w); };
    RoundTrip(in, read, write, hf::net::OpName(static_cast<hf::net::Op>(what)), msg);
  });
  if (!message) DecodeValues(what, in);
  return 0;
}

int FuzzServerPacket(const std::uint8_t* data, std::size_t size) {
  using namespace hf::fuzz;
  if (size == 0) return 0;
  RegisterFuzzTypes();
  ServerRig rig(static_cast<ServerSetup>(data[0] & 3));
  rig.Run({data + 1, size - 1});
  return 0;
}

int FuzzClientPacket(const std::uint8_t* data, std::size_t size) {
  using namespace hf::fuzz;
  if (size == 0) return 0;
  RegisterFuzzTypes();
  ClientRig rig(data[0]);
  rig.Run({data + 1, size - 1});
  return 0;
}

int FuzzServerPeers(const std::uint8_t* data, std::size_t size) {
  using namespace hf::fuzz;
  if (size == 0) return 0;
  RegisterFuzzTypes();
  PeersRig rig(data[0]);
  rig.Run({data + 1, size - 1});
  return 0;
}
