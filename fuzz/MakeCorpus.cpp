// Writes the seed corpora of the fuzz targets: valid (and a few deliberately broken)
// inputs for every message kind, so fuzzing starts from traffic that gets past the
// framing and the handshake. Run it when the message layouts change:
//
//   build/fuzz/fuzz/fuzz_make_corpus fuzz/corpus
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "FuzzEntries.h"
#include "net/client/StreamDeltas.h"
#include "net/codec/ValueWire.h"
#include "net/protocol/Messages.h"
#include "net/protocol/Protocol.h"

namespace {

using namespace hf::net;

// A Serialize as `actor` sends it (its view ids go out counted from its first).
SerializeMsg By(std::int32_t actor, SerializeMsg m) {
  // The message comes in by value, so setting the actor here leaves the caller's copy alone. The
  // brace initialisers below give the streams and leave the actor out, which is why it is set in a
  // separate step.
  m.actor = actor;
  return m;
}
using hf::engine::CustomValue;
using hf::engine::Quaternion;
using hf::engine::Vector2;
using hf::engine::Vector3;
using hf::fuzz::InputBuilder;
using Bytes = std::vector<std::uint8_t>;

// Set once by main before the first seed is written; Write builds its paths from it.
std::filesystem::path g_root;
// Goes up once per Write call, so two seeds with the same target and name would count twice but
// leave one file.
int g_written = 0;

// Puts one input in its own file, under a folder named after the target. Names must be unique
// within a target, because a later seed replaces an earlier one of the same name.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
  std::filesystem::path dir = g_root / target;
  // Does nothing when the folder is already there, so calling it for each seed lets the tool start
  // from an empty or missing corpus folder.
  std::filesystem::create_directories(dir);
  // Binary mode keeps a 0x0A byte from being rewritten on platforms that translate line ends, and
  // truncation drops the tail of a longer older seed. Nothing deletes other files, so a renamed
  // seed leaves its old file behind.
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ++g_written;
}

// Encodes a message's fields alone, without the framing that PacketBuilder puts around them. The
// value decoder wants this form; the packet targets take the output of Packet instead.
template <class M>
Bytes Body(const M& m) {
  Bytes out;
  WireWriter w(out);
  m.Write(w);
  return out;
}

// Puts the value decoder's `what` byte in front of an encoded body. For example, 0xF0 before the
// bytes {1, 2} gives {0xF0, 1, 2}.
Bytes Prefixed(std::uint8_t first, const Bytes& rest) {
  Bytes out{first};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// One packet of messages, built by the caller.
template <class... Parts>
Bytes Packet(Parts&&... parts) {
  // The comma fold below runs the parts from left to right on this one builder, so the messages
  // keep the order of the arguments: a Hello written before a JoinLobby is also read before it.
  PacketBuilder b;
  (parts(b), ...);
  return b.Take();
}

// Delays the encoding until Packet has a builder to pass in. The closure owns its message, so
// temporaries are fine as arguments. Nothing here ties `op` to the type M: a wrong pairing
// compiles and produces a body that belongs to another operation.
template <class M>
auto Msg(Op op, M m) {
  return [op, m = std::move(m)](PacketBuilder& b) { b.Add(op, m); };
}

// Splits the id into four bytes, lowest first, because the decoders know this custom type with a
// 4-byte payload and no other size. Marker(7) carries {7, 0, 0, 0}.
Value Marker(std::uint32_t id) {
  return Value(CustomValue{hf::fuzz::kMarkerCode, {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
                                 static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 24)}});
}

// A mixed list that serves both as a decoder seed and as the arguments of remote calls. A new kind
// of Value should be added here so that both uses pick it up.
ValueArray EveryKind() {
  // The numbers are chosen for their width: -70000 does not fit in 16 bits, and 1 << 40 does not
  // fit in 32. The text holds a two-byte UTF-8 character; its hex escape ends at the `l`, whereas
  // a following letter from a to f would be taken into the escape.
  return {Value(), Value(true), Value(false), Value(std::uint8_t{200}), Value(std::int32_t{-70000}),
          Value(std::int64_t{1} << 40), Value(2.5f), Value(-1e300), Value("h\xC3\xA9llo"),
          Value(hf::engine::Bytes{0, 1, 255}), Value(Vector2(1.0f, 2.0f)), Value(Vector3(1.0f, 2.0f, 3.0f)),
          Value(Quaternion(1.0f, 0.0f, 0.0f, 0.0f)), Value(ValueArray{Value(std::int32_t{1})}),
          Value(ValueDict{{"k", Value("v")}}), Marker(7)};
}

// The first byte has to agree with the writer used behind it: WriteValue goes with the value
// codes, WriteArray with the array codes and WriteDict with the dictionary codes.
void ValueDecoderSeeds() {
  const std::string t = "value_decoder";
  // Encodes a single value with the default packing; arrays and dictionaries that stand alone are
  // written by the lambdas further down.
  auto value = [](const Value& v) {
    Bytes b;
    WireWriter w(b);
    WriteValue(w, v);
    return b;
  };
  // 0xF0 is 240: bit 7 is set, so the default limits apply, and 240 % 3 is 0, which picks one
  // value. In the same way 0xF1 picks an array and 0xF2 a dictionary, while 0x30 to 0x32 do this
  // with the tiny limits.
  Write(t, "every-kind", Prefixed(hf::fuzz::kDecodeValue, value(Value(EveryKind()))));
  // Both ends of the 32-bit and the 64-bit range, where an encoding that negates or shifts a
  // signed number is most likely to go wrong.
  Write(t, "int-extremes",
        Prefixed(hf::fuzz::kDecodeArray, [] {
          Bytes b;
          WireWriter w(b);
          WriteArray(w, {Value(INT32_MIN), Value(INT32_MAX), Value(INT64_MIN), Value(INT64_MAX)});
          return b;
        }()));
  // The first float is a quiet NaN built from its bits, which fixes its payload. Comparing with ==
  // says nothing useful about two of these values: a NaN differs from itself, and -0.0f equals
  // 0.0f although the sign bit is lost. denorm_min is the smallest positive double.
  Write(t, "float-edge-values",
        Prefixed(hf::fuzz::kDecodeValue,
                 value(Value(ValueArray{Value(std::bit_cast<float>(0x7fc12345u)), Value(-0.0f),
                                        Value(std::numeric_limits<float>::infinity()),
                                        Value(std::numeric_limits<double>::denorm_min())}))));
  // Uses the default packing for the sort of values a view sends. The quaternion is not of unit
  // length: its squares add up to 0.95.
  Write(t, "stream", Prefixed(hf::fuzz::kDecodeArray, [] {
          Bytes b;
          WireWriter w(b);
          WriteArray(w, {Value(true), Value(false), Value(true), Value(Quaternion(0.9f, 0.1f, 0.2f, 0.3f)),
                         Value(Vector2(0.5f, -0.5f))});
          return b;
        }()));
  // The counterpart of "stream" with Packing::Stream. Here both quaternions have unit length, one
  // being the identity and the other normalised first.
  Write(t, "stream-packed", Prefixed(hf::fuzz::kDecodeArray, [] {
          Bytes b;
          WireWriter w(b);
          WriteArray(w,
                     {Value(true), Value(false), Value(true), Value(true), Value(false), Value(true),
                      Value(Quaternion(1.0f, 0.0f, 0.0f, 0.0f)), Value(glm::normalize(Quaternion(0.9f, 0.1f, 0.2f, 0.3f))),
                      Value(Vector2(0.5f, -0.5f)), Value(Vector3(12.5f, -1.0f, 300.0f)), Value(100.0f),
                      Value(-0.5f)},
                     Packing::Stream);
          return b;
        }()));
  // Nests a dictionary that holds an array, which in turn holds a null and a double, so one seed
  // passes through both container kinds below the top level.
  Write(t, "properties", Prefixed(hf::fuzz::kDecodeDict, [] {
          Bytes b;
          WireWriter w(b);
          WriteDict(w, {{"Map", Value("Arena")}, {"Wave", Value(std::int32_t{3})},
                        {"Nested", Value(ValueDict{{"a", Value(ValueArray{Value(), Value(1.0)})}})}});
          return b;
        }()));
  // Three containers deep, an array in an array around a dictionary, and read with the tiny
  // limits, so small mutations work close to those limits.
  Write(t, "tiny-nested",
        Prefixed(hf::fuzz::kDecodeTinyValue,
                 value(Value(ValueArray{Value(ValueArray{Value(ValueDict{{"x", Value("short")}})})}))));
  Write(t, "tiny-dict", Prefixed(hf::fuzz::kDecodeTinyDict, [] {
          Bytes b;
          WireWriter w(b);
          WriteDict(w, {{"a", Value(hf::engine::Bytes{1, 2, 3})}, {"b", Marker(1)}});
          return b;
        }()));
  // The payload has the same four bytes' length as a marker's, so the code alone, 'Q' instead of
  // kMarkerCode, makes this a type the decoders do not know.
  Write(t, "unknown-custom", Prefixed(hf::fuzz::kDecodeValue, value(Value(CustomValue{'Q', {1, 2, 3, 4}}))));

  // Uses the operation code itself as the `what` byte, which makes the target decode that
  // message's body. The op must name the type of `m`.
  auto body = [&](const char* name, Op op, const auto& m) {
    Write(t, name, Prefixed(static_cast<std::uint8_t>(op), Body(m)));
  };
  body("hello", Op::Hello, HelloMsg{kProtocolVersion, "1.0", "Ada"});
  CreateRoomMsg create{"R", 8, true, false, 5000, {{"Map", Value("Arena")}}, {"Map"}, {{"Team", Value(std::uint8_t{1})}}};
  body("create-room", Op::CreateRoom, create);
  // The call carries the whole EveryKind list, so the argument decoding sees each of those kinds
  // inside a message too.
  body("rpc", Op::Rpc, RpcMsg{1001, "Hit", RpcTarget::Player, 2, EveryKind()});
  body("serialize", Op::Serialize,
       SerializeMsg{{ViewStream{1001, {Value(Vector3(1.0f, 2.0f, 3.0f))}}, ViewStream{1, {Value(true)}}}});
  {
    // The mask 0b100101 has bits 0, 2 and 5 set, which makes three changed slots for the three
    // values given. With six slots, bit 5 is the last one in range. When editing this, keep the
    // mask, the slot count and the number of values in step.
    ViewStream delta{2001, {Value(std::int32_t{7}), Value(true), Value(false)}};
    delta.delta = true;
    delta.slots = 6;
    delta.changed = 0b100101;
    // 0xfffe is one below the largest 16-bit number, so the seed sits next to the point where
    // 16-bit numbering wraps. A full stream travels beside the delta.
    body("serialize-delta", Op::Serialize, SerializeMsg{{delta, ViewStream{2002, {Value(1.5f)}}}, 0xfffe});
  }
  {
    // A pose whose values stand on each other and on the writes before.
    StreamDeltaWriter writer;
    ViewStream pose;
    // All four passes use the same writer, because each result can refer to what was written
    // before. `pose` is replaced every time, so just the fourth write ends up in the seed. There x
    // is 10 + 0.3 * 4 = 11.2; the third value repeats it and the fourth repeats `look`.
    for (std::uint16_t t = 1; t <= 4; ++t) {
      const float x = 10.0f + 0.3f * t;
      const Quaternion look = glm::normalize(Quaternion(1.0f, 0.0f, 0.05f * t, 0.0f));
      pose = writer.Write(2001, t, {Value(Vector3(x, 1.0f, 7.0f)), Value(look), Value(Vector3(x, 1.7f, 7.0f)), Value(look)});
    }
    // The 4 is the number given to the last Write in the loop. If the loop runs to another count,
    // change it here as well, or the references no longer fit the message.
    body("serialize-references", Op::Serialize, SerializeMsg{{pose}, 4});
  }
  // The first field is 0 here, whereas the instantiations that clients receive below name the
  // actor who owns the object.
  body("instantiate", Op::Instantiate,
       InstantiateMsg{0, "FuzzPlayer", {1.0f, 2.0f, 3.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, {1001, 1002}});
  // A joined room whose parts agree with each other: the local actor 2 and the master 1 are both
  // in the player list, the lobby key names an existing property, and the one object belongs to
  // listed actor 1.
  RoomJoinedMsg joined;
  joined.name = "R";
  joined.localActor = 2;
  joined.masterActor = 1;
  joined.props = {{"Map", Value("Arena")}};
  joined.lobbyKeys = {"Map"};
  joined.players = {{1, "Ada", {}, false}, {2, "Bo", {{"Team", Value(std::uint8_t{2})}}, true}};
  joined.scene = "Arena";
  joined.instantiations = {InstantiateMsg{1, "FuzzPlayer", Vector3(0.0f), {1.0f, 0.0f, 0.0f, 0.0f}, {1001, 1002}}};
  body("room-joined", Op::RoomJoined, joined);
  body("room-list", Op::RoomList, RoomListMsg{{RoomListEntry{"R", {{"Map", Value("Arena")}}, 1, 8, true}}});
  body("serialize-event", Op::SerializeEvent,
       SerializeEventMsg{2, 123456, {ViewStream{2001, {Value(Vector3(1.0f, 0.0f, 0.0f))}}}});
  // An empty argument list, which covers the count of zero.
  body("rpc-event", Op::RpcEvent, RpcEventMsg{2, 99, 2001, "Taunt", {}});
  body("error", Op::Error, ErrorMsg{static_cast<std::uint8_t>(Op::SetMaster), ErrorCode::NotAllowed, "no"});
  body("player-joined", Op::PlayerJoined, PlayerJoinedMsg{{3, "Cy", {{"Hp", Value(100.0f)}}, false}});
}

// A handshake alone in its packet, for seeds that need a valid packet after bad or early ones.
Bytes Hello() { return Packet(Msg(Op::Hello, HelloMsg{kProtocolVersion, "1.0", "fuzz"})); }

// Each Add below is one packet from the fuzzed peer, played in the order written. The setup
// decides which actor that peer is, and the actor and view numbers in the messages are chosen to
// match: 1 with Master, 2 with Guest.
void ServerSeeds() {
  using hf::fuzz::ServerSetup;
  const std::string t = "server_packet";
  // The four setups have the values 0 to 3, which just fill the two low bits that the target
  // reads.
  auto setup = [](ServerSetup s) { return InputBuilder(static_cast<std::uint8_t>(s)); };
  // Shared by three seeds. It asks for the name "R", which the Master and Guest setups already
  // use, so in "guest-rejoins" it meets a room of the same name.
  CreateRoomMsg create{"R", 4, true, true, 1000, {{"Map", Value("Arena")}}, {"Map"}, {}};

  // Hello and JoinLobby share one packet, so the lobby request is handled straight after the
  // handshake. The last record asks for a room that nobody created.
  Write(t, "handshake-and-create",
        setup(ServerSetup::Connected)
            .Add(Packet(Msg(Op::Hello, HelloMsg{kProtocolVersion, "1.0", "fuzz"}), Msg(Op::JoinLobby, EmptyMsg{})))
            .Add(Packet(Msg(Op::CreateRoom, create)))
            .Add(Packet(Msg(Op::JoinRoom, JoinRoomMsg{"Nowhere", {}})))
            .bytes());
  Write(t, "wrong-protocol",
        setup(ServerSetup::Connected).Add(Packet(Msg(Op::Hello, HelloMsg{kProtocolVersion + 1, "1.0", "x"}))).bytes());
  // The order is the point: the room request comes before the handshake. With the two records
  // swapped this would be ordinary traffic.
  Write(t, "before-handshake",
        setup(ServerSetup::Connected).Add(Packet(Msg(Op::CreateRoom, create))).Add(Hello()).bytes());
  // The room is created with an empty name and later joined as "room-1", so that join reaches it
  // only if the server chose that name. The leave is followed by 7 frames, the most that three
  // bits can hold, or 140 ms.
  Write(t, "lobby-room-lifecycle",
        setup(ServerSetup::InLobby)
            .Add(Packet(Msg(Op::CreateRoom, CreateRoomMsg{"", 0, true, true, 500, {}, {}, {}})))
            .Add(Packet(Msg(Op::SetRoomProps, PropsMsg{1, {{"Map", Value("Hall")}, {"Gone", Value()}}}),
                        Msg(Op::SetPlayerProps, PropsMsg{1, {{"Score", Value(std::int32_t{5})}}}),
                        Msg(Op::SetNickname, NicknameMsg{0, "renamed"})))
            .Add(Packet(Msg(Op::LeaveRoom, LeaveRoomMsg{true})), false, 7)
            .Add(Packet(Msg(Op::JoinLobby, EmptyMsg{}), Msg(Op::JoinRoom, JoinRoomMsg{"room-1", {}})))
            .bytes());
  // Goes through the call targets on view 1. Player appears twice: actor 2 is the guest in the
  // room, while 99 is nobody, so both the found and the missing receiver are covered.
  Write(t, "master-rpcs",
        setup(ServerSetup::Master)
            .Add(Packet(Msg(Op::Rpc, RpcMsg{1, "Hit", RpcTarget::All, 0, EveryKind()}),
                        Msg(Op::Rpc, RpcMsg{1, "Hit", RpcTarget::Others, 0, {}}),
                        Msg(Op::Rpc, RpcMsg{1, "Hit", RpcTarget::MasterClient, 0, {}}),
                        Msg(Op::Rpc, RpcMsg{1, "Hit", RpcTarget::Player, 2, {Value(std::int32_t{1})}}),
                        Msg(Op::Rpc, RpcMsg{1, "Hit", RpcTarget::Player, 99, {}}),
                        Msg(Op::TimeRequest, TimeRequestMsg{42})))
            .bytes());
  // The first record is a normal unsequenced stream that also names view 2001, a number the guest
  // seeds use for actor 2. The second sends an empty stream sequenced, and the third a call
  // unsequenced, so both kinds also arrive the other way round.
  Write(t, "master-streams",
        setup(ServerSetup::Master)
            .Add(Packet(Msg(Op::Serialize,
                            By(1, SerializeMsg{{ViewStream{1, {Value(Vector3(1.0f, 2.0f, 3.0f))}},
                                          ViewStream{1001, {Value(true), Value(Quaternion(1.0f, 0.0f, 0.0f, 0.0f))}},
                                          ViewStream{2001, {Value(std::int32_t{1})}}}}))),
                 true)
            .Add(Packet(Msg(Op::Serialize, By(1, SerializeMsg{{ViewStream{1, {}}}}))), false)
            .Add(Packet(Msg(Op::Rpc, RpcMsg{1, "Hit", RpcTarget::All, 0, {}})), true)
            .bytes());
  // Objects numbered 1001 to 1003 fit actor 1, while "Stolen" and the second Destroy use 2001 from
  // the other actor's numbers. The object 1005 comes after the scene change and DestroyAll, so it
  // must not be mixed up with anything from before them.
  Write(t, "master-objects",
        setup(ServerSetup::Master)
            .Add(Packet(Msg(Op::Instantiate, InstantiateMsg{0, "FuzzPlayer", Vector3(0.0f), {1.0f, 0.0f, 0.0f, 0.0f}, {1001, 1002}}),
                        Msg(Op::Instantiate, InstantiateMsg{0, "FuzzPlayer", Vector3(0.0f), {1.0f, 0.0f, 0.0f, 0.0f}, {1003}}),
                        Msg(Op::Instantiate, InstantiateMsg{0, "Stolen", Vector3(0.0f), {1.0f, 0.0f, 0.0f, 0.0f}, {2001}})))
            .Add(Packet(Msg(Op::Destroy, ViewMsg{1001}), Msg(Op::Destroy, ViewMsg{2001})))
            .Add(Packet(Msg(Op::LoadScene, SceneMsg{"FuzzHall"}), Msg(Op::DestroyAll, EmptyMsg{})))
            .Add(Packet(Msg(Op::Instantiate, InstantiateMsg{0, "FuzzPlayer", Vector3(0.0f), {1.0f, 0.0f, 0.0f, 0.0f}, {1005}})))
            .Add(Packet(Msg(Op::LeaveRoom, LeaveRoomMsg{false})))
            .bytes());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN reaches the server by two routes, as an object's pose and as a vector inside a player
  // property. The object itself uses numbers that suit actor 2, so the pose is what stands out.
  Write(t, "non-finite-objects",
        setup(ServerSetup::Guest)
            .Add(Packet(Msg(Op::Instantiate, InstantiateMsg{0, "FuzzPlayer", {nan, nan, nan},
                                                            Quaternion(nan, 0.0f, 0.0f, 0.0f), {2001, 2002}}),
                        Msg(Op::SetPlayerProps, PropsMsg{2, {{"Pos", Value(Vector3(nan, 0.0f, 0.0f))}}})))
            .bytes());
  // Once actor 2 is master, the same peer goes on acting as if it still were: it sets a room
  // property, takes the role back and destroys everything. These must stay in a later message than
  // the first SetMaster to have that meaning.
  Write(t, "master-hands-over",
        setup(ServerSetup::Master)
            .Add(Packet(Msg(Op::SetMaster, ActorMsg{2})))
            .Add(Packet(Msg(Op::SetRoomProps, PropsMsg{1, {{"Map", Value("Mine")}}}),
                        Msg(Op::SetMaster, ActorMsg{1}), Msg(Op::DestroyAll, EmptyMsg{})))
            .Add(Packet(Msg(Op::LeaveRoom, LeaveRoomMsg{true})), false, 7)
            .bytes());
  // Actor 2 is not the master, yet it changes the room and actor 1, and claims the role for
  // itself. It then creates its own object before streaming to it, since a stream for 2001 needs
  // that view to exist; view 1 rides along in the same message.
  Write(t, "guest-overreaches",
        setup(ServerSetup::Guest)
            .Add(Packet(Msg(Op::SetRoomProps, PropsMsg{2, {{"Map", Value("Mine")}}}),
                        Msg(Op::SetPlayerProps, PropsMsg{1, {{"Team", Value(std::uint8_t{9})}}}),
                        Msg(Op::SetMaster, ActorMsg{2}), Msg(Op::LoadScene, SceneMsg{"FuzzHall"}),
                        Msg(Op::Rpc, RpcMsg{2001, "Taunt", RpcTarget::MasterClient, 0, {}})))
            .Add(Packet(Msg(Op::Instantiate, InstantiateMsg{0, "FuzzPlayer", Vector3(0.0f), {1.0f, 0.0f, 0.0f, 0.0f}, {2001, 2002}})))
            .Add(Packet(Msg(Op::Serialize, By(2, SerializeMsg{{ViewStream{2001, {Value(Vector3(0.0f, 1.0f, 0.0f))}},
                                                         ViewStream{1, {Value(true)}}}}))),
                 true)
            .bytes());
  // Waits 3 frames, or 60 ms, between leaving and joining "R" again, then asks to create a room
  // while it may still be inside one.
  Write(t, "guest-rejoins",
        setup(ServerSetup::Guest)
            .Add(Packet(Msg(Op::LeaveRoom, LeaveRoomMsg{true})), false, 3)
            .Add(Packet(Msg(Op::JoinRoom, JoinRoomMsg{"R", {{"Team", Value(std::uint8_t{1})}}})))
            .Add(Packet(Msg(Op::CreateRoom, create)), false, 7)
            .bytes());
  // Written byte by byte, because PacketBuilder is meant for well-formed messages. Five copies are
  // sent and then a valid Hello, so the seed also reaches whatever happens to a good packet after
  // repeated bad ones.
  Bytes junk{static_cast<std::uint8_t>(Op::SetMaster), 1, 0xFF};
  Write(t, "malformed-strikes",
        setup(ServerSetup::Master).Add(junk).Add(junk).Add(junk).Add(junk).Add(junk).Add(Hello()).bytes());
  // Two hand-made packets with broken or odd framing, then a valid time request, which shows
  // whether the peer is still served after them.
  Write(t, "bad-framing",
        setup(ServerSetup::InLobby)
            .Add(Bytes{static_cast<std::uint8_t>(Op::Rpc), 50, 1})
            .Add(Bytes{200, 0})
            .Add(Packet(Msg(Op::TimeRequest, TimeRequestMsg{-1})), false, 1)
            .bytes());
}

// Here the last argument of Add says who sends the record. FromPeer(3) | kReconnectFirst is 0x30 |
// 0x40 = 0x70; leaving the argument out would mean peer 0. Records of all peers form one sequence,
// so their order in the chain is the order of events.
void PeersSeeds() {
  using hf::fuzz::FromPeer;
  using hf::fuzz::kLongPauseAfter;
  using hf::fuzz::kReconnectFirst;
  const std::string t = "server_peers";
  // The setup bits combine by OR: `ttl | small` is 1 | 4 = 5.
  const std::uint8_t ttl = hf::fuzz::kPeersRoomTtl, tight = hf::fuzz::kPeersTightLimits,
                     small = hf::fuzz::kPeersSmallRoom;
  auto obj = [](std::vector<std::int32_t> views) {
    return InstantiateMsg{0, "FuzzPlayer", Vector3(0.0f), {1.0f, 0.0f, 0.0f, 0.0f}, std::move(views)};
  };
  // Handshake and join in one packet. A peer marked kReconnectFirst is on a new connection and has
  // to greet again before it can join; the same packet suits peer 3, which starts out without a
  // handshake.
  Bytes hello2 = Packet(Msg(Op::Hello, HelloMsg{kProtocolVersion, "1.0", "again"}), Msg(Op::JoinRoom, JoinRoomMsg{"R", {}}));
  // Players come and go through one room; their numbers are reused, their objects must not be.
  Write(t, "join-leave-cycles",
        InputBuilder(ttl | small)
            .Add(Packet(Msg(Op::Instantiate, obj({2001, 2002}))), false, 0, FromPeer(1))
            .Add(Packet(Msg(Op::LeaveRoom, LeaveRoomMsg{true})), false, 1, FromPeer(1))
            .Add(Packet(Msg(Op::JoinRoom, JoinRoomMsg{"R", {}})), false, 0, FromPeer(2))
            .Add(Packet(Msg(Op::JoinRoom, JoinRoomMsg{"R", {}})), false, 0, FromPeer(1))
            .Add(hello2, false, 0, FromPeer(3) | kReconnectFirst)
            .Add(Packet(Msg(Op::Instantiate, obj({3001}))), false, 0, FromPeer(3) | kLongPauseAfter)
            .Add(Packet(Msg(Op::LeaveRoom, LeaveRoomMsg{false})), false, 0, FromPeer(2))
            .Add(hello2, false, 0, FromPeer(2) | kReconnectFirst)
            .bytes());
  // The old master hands the role over before it leaves. The 3 s after its leave outlast the 1 s
  // that the room keeps inactive slots, so its return comes after that time, not within it.
  Write(t, "master-leaves",
        InputBuilder(ttl)
            .Add(Packet(Msg(Op::Instantiate, obj({1001}))), false, 0, FromPeer(0))
            .Add(Packet(Msg(Op::SetMaster, ActorMsg{3})), false, 0, FromPeer(0))
            .Add(Packet(Msg(Op::LeaveRoom, LeaveRoomMsg{true})), false, 0, FromPeer(0) | kLongPauseAfter)
            .Add(Packet(Msg(Op::JoinRoom, JoinRoomMsg{"R", {}})), false, 0, FromPeer(0))
            .Add(Packet(Msg(Op::DestroyAll, EmptyMsg{})), false, 0, FromPeer(1))
            .bytes());
  // Twenty calls in a single packet. The builder is used directly because a loop cannot feed
  // Packet's fixed argument list; each call carries its index from 0 to 19.
  Bytes calls;
  {
    PacketBuilder b;
    for (int i = 0; i < 20; ++i) b.Add(Op::Rpc, RpcMsg{0, "Hit", RpcTarget::Others, 0, {Value(std::int32_t{i})}});
    calls = b.Take();
  }
  // Two peers send the same flood under the small budgets. The record of peer 3 holds no bytes: it
  // serves to open a new connection that stays silent for 140 ms. The 3000-character property then
  // presses on the size limits.
  Write(t, "floods-and-silence",
        InputBuilder(tight)
            .Add(calls, false, 0, FromPeer(1))
            .Add(calls, false, 0, FromPeer(0))
            .Add(Bytes{}, false, 7, FromPeer(3) | kReconnectFirst)
            .Add(Packet(Msg(Op::CreateRoom, CreateRoomMsg{"Q", 2, true, true, 0, {{"Map", Value("Q")}}, {"Map"}, {}})),
                 false, 0, FromPeer(2))
            .Add(Packet(Msg(Op::SetRoomProps, PropsMsg{0, {{"Map", Value(std::string(3000, 'x'))}}})), false, 0,
                 FromPeer(0))
            .bytes());
  // Codes 0x01 and 0x02 differ from kMarkerCode, and the second has no payload at all. The
  // nickname contains a line break. Peer 2 then greets with game version "2.0", unlike the "1.0"
  // used in the other handshakes of this seed's setup.
  Write(t, "poison-values",
        InputBuilder(0)
            .Add(Packet(Msg(Op::SetPlayerProps, PropsMsg{2, {{"Bad", Value(CustomValue{0x01, {1, 2}})}}}),
                        Msg(Op::Rpc, RpcMsg{0, "Hit", RpcTarget::All, 0, {Value(CustomValue{0x02, {}})}}),
                        Msg(Op::SetNickname, NicknameMsg{0, "bad\nname"})),
                 false, 0, FromPeer(1))
            .Add(Packet(Msg(Op::Hello, HelloMsg{kProtocolVersion, "2.0", "other"}), Msg(Op::JoinLobby, EmptyMsg{})), false,
                 0, FromPeer(2) | kReconnectFirst)
            .Add(Packet(Msg(Op::LeaveRoom, LeaveRoomMsg{false})), false, 0, FromPeer(1))
            .bytes());
  // The room holds four: peers 0 and 1 and the observer are inside, so peer 2 takes the last
  // place. Peer 3 tries to join right after peer 2 leaves, with no frames between, well within the
  // 1 s that an inactive slot is kept. The long pause near the end lets such slots run out.
  Write(t, "full-room-with-ghosts",
        InputBuilder(ttl | small)
            .Add(Packet(Msg(Op::JoinRoom, JoinRoomMsg{"R", {}})), false, 0, FromPeer(2))
            .Add(Packet(Msg(Op::LeaveRoom, LeaveRoomMsg{true})), false, 0, FromPeer(2))
            .Add(hello2, false, 0, FromPeer(3))
            .Add(Packet(Msg(Op::JoinRoom, JoinRoomMsg{"R", {}})), false, 0, FromPeer(2))
            .Add(Packet(Msg(Op::LeaveRoom, LeaveRoomMsg{true})), false, 0, FromPeer(1) | kLongPauseAfter)
            .Add(Packet(Msg(Op::JoinLobby, EmptyMsg{}), Msg(Op::JoinRoom, JoinRoomMsg{"R", {}})), false, 0, FromPeer(1))
            .bytes());
  // Peer 3 creates "S" under version "v1" and then comes back as "v2", so its old connection is
  // gone when peer 2 asks for "S" with "v1".
  Write(t, "one-off-versions",
        InputBuilder(0)
            .Add(Packet(Msg(Op::Hello, HelloMsg{kProtocolVersion, "v1", "a"}), Msg(Op::JoinLobby, EmptyMsg{})), false, 0,
                 FromPeer(3))
            .Add(Packet(Msg(Op::CreateRoom, CreateRoomMsg{"S", 0, true, true, 0, {}, {}, {}})), false, 0, FromPeer(3))
            .Add(Packet(Msg(Op::Hello, HelloMsg{kProtocolVersion, "v2", "b"}), Msg(Op::JoinLobby, EmptyMsg{})), false, 0,
                 FromPeer(3) | kReconnectFirst)
            .Add(Packet(Msg(Op::Hello, HelloMsg{kProtocolVersion, "v1", "c"}), Msg(Op::JoinRoom, JoinRoomMsg{"S", {}})),
                 false, 0, FromPeer(2) | kReconnectFirst)
            .bytes());
  // Long values under keys that the lobby may list. "T" is requested twice by the same peer, first
  // with 2100 characters and then with one, so the second request depends on how the first was
  // answered. Peer 3 enters the lobby last, after all the changes.
  Write(t, "listed-properties",
        InputBuilder(0)
            .Add(Packet(Msg(Op::SetRoomProps, PropsMsg{0, {{"Map", Value(std::string(1500, 'm'))}, {"Other", Value(1)}}})),
                 false, 0, FromPeer(0))
            .Add(Packet(Msg(Op::CreateRoom, CreateRoomMsg{"T", 8, true, true, 0, {{"A", Value(std::string(2100, 'a'))}}, {"A"}, {}})),
                 false, 0, FromPeer(2))
            .Add(Packet(Msg(Op::CreateRoom, CreateRoomMsg{"T", 8, true, true, 0, {{"A", Value("a")}}, {"A"}, {}})), false, 0,
                 FromPeer(2))
            .Add(Packet(Msg(Op::Hello, HelloMsg{kProtocolVersion, "1.0", "d"}), Msg(Op::JoinLobby, EmptyMsg{})), false, 0,
                 FromPeer(3))
            .bytes());
  // Both objects are created by sequenced records before the unsequenced streams name them. Peer 1
  // also sends an empty stream for 1001, which peer 0 created, and at the end tries to destroy
  // both objects.
  Write(t, "two-streams",
        InputBuilder(0)
            .Add(Packet(Msg(Op::Instantiate, obj({1001}))), false, 0, FromPeer(0))
            .Add(Packet(Msg(Op::Instantiate, obj({3001}))), false, 0, FromPeer(1))
            .Add(Packet(Msg(Op::Serialize, By(1, SerializeMsg{{ViewStream{1001, {Value(Vector3(1.0f, 2.0f, 3.0f))}}}}))), true, 1,
                 FromPeer(0))
            .Add(Packet(Msg(Op::Serialize, By(2, SerializeMsg{{ViewStream{3001, {Value(true)}}, ViewStream{1001, {}}}}))), true,
                 1, FromPeer(1))
            .Add(Packet(Msg(Op::Destroy, ViewMsg{3001}), Msg(Op::Destroy, ViewMsg{1001})), false, 0, FromPeer(1))
            .bytes());
  Bytes junk{static_cast<std::uint8_t>(Op::SetMaster), 1, 0xFF};
  // Peer 0 sends two bad packets and peer 1 one, interleaved, so the failures of one peer can be
  // told apart from those of the other. Peer 1 then sends a valid call, and the empty last record
  // is there for its 3 s pause.
  Write(t, "strikes-from-two",
        InputBuilder(0)
            .Add(junk, false, 0, FromPeer(0))
            .Add(junk, false, 0, FromPeer(1))
            .Add(Bytes{static_cast<std::uint8_t>(Op::Rpc), 50, 1}, false, 0, FromPeer(0))
            .Add(Packet(Msg(Op::Rpc, RpcMsg{1, "Hit", RpcTarget::Player, 3, {}})), false, 0, FromPeer(1))
            .Add(Bytes{}, false, 0, FromPeer(3) | kLongPauseAfter)
            .bytes());
  // Unlike "master-leaves", peer 0 goes without a LeaveRoom: the empty record replaces its
  // connection, and the handshake follows one record later. Its scene change and rename come from
  // peer 1, after the role was handed on.
  Write(t, "master-hands-over-and-goes",
        InputBuilder(ttl)
            .Add(Packet(Msg(Op::SetMaster, ActorMsg{3})), false, 0, FromPeer(0))
            .Add(Packet(Msg(Op::LoadScene, SceneMsg{"FuzzHall"})), false, 0, FromPeer(1))
            .Add(Packet(Msg(Op::SetNickname, NicknameMsg{0, "renamed"})), false, 0, FromPeer(1))
            .Add(Bytes{}, false, 0, FromPeer(0) | kReconnectFirst)
            .Add(hello2, false, 0, FromPeer(0))
            .bytes());
}

// The direction is reversed here: the packets are what a server would send. The client starts as
// actor 1 in a room with actors 2 and 3, so new players take numbers from 4 up.
void ClientSeeds() {
  using hf::fuzz::kClientIsMaster;
  using hf::fuzz::kClientPhysics;
  using hf::fuzz::kClientSyncsScene;
  using hf::fuzz::kGoneActor;
  using hf::fuzz::kOtherActor;
  const std::string t = "client_packet";
  auto flags = [](std::uint8_t f) { return InputBuilder(f); };
  const Quaternion identity(1.0f, 0.0f, 0.0f, 0.0f);

  // Actor 4 leaves twice, first with the flag true and then false, so the second message meets a
  // player who has already been marked as left. Actor 3 was inactive from the start. The property
  // change pairs a null with a real value.
  Write(t, "players",
        flags(0)
            .Add(Packet(Msg(Op::PlayerJoined, PlayerJoinedMsg{{4, "Dee", {{"Team", Value(std::uint8_t{1})}}, false}}),
                        Msg(Op::PlayerPropsChanged, PropsMsg{4, {{"Team", Value()}, {"Hp", Value(50.0f)}}}),
                        Msg(Op::NicknameChanged, NicknameMsg{4, "Dee2"})))
            .Add(Packet(Msg(Op::PlayerLeft, PlayerLeftMsg{4, true})), false, 1)
            .Add(Packet(Msg(Op::PlayerLeft, PlayerLeftMsg{4, false}), Msg(Op::PlayerLeft, PlayerLeftMsg{kGoneActor, false})))
            .bytes());
  // With flags 0, actor 2 is the master at first. The role goes to the client itself, then to 99,
  // whom the room does not contain, and back to actor 2.
  Write(t, "room-and-master",
        flags(0)
            .Add(Packet(Msg(Op::RoomPropsChanged, PropsMsg{kOtherActor, {{"Round", Value(std::int32_t{4})}, {"Map", Value()}}}),
                        Msg(Op::MasterChanged, ActorMsg{1}), Msg(Op::MasterChanged, ActorMsg{99})))
            .Add(Packet(Msg(Op::MasterChanged, ActorMsg{kOtherActor})))
            .bytes());
  // The first calls bring full argument lists to known views. After them come "Hit" with two
  // arguments of other types instead of four, a view number 999 that the setup lacks, and a method
  // name that does not exist. Actor 3 calls while inactive.
  Write(t, "remote-calls",
        flags(0)
            .Add(Packet(
                Msg(Op::RpcEvent, RpcEventMsg{kOtherActor, 1000, 2001, "Hit",
                                              {Value(std::int32_t{10}), Value(2.0f), Value(Vector3(1.0f, 0.0f, 0.0f)), Value("Other")}}),
                Msg(Op::RpcEvent, RpcEventMsg{kOtherActor, 1000, 1, "Infect",
                                              {Value(std::uint8_t{2}), Value(true), Value(std::int64_t{5})}}),
                Msg(Op::RpcEvent, RpcEventMsg{kOtherActor, 1000, 2002, "Spawn",
                                              {Value(identity), Value(ValueArray{Value(std::int32_t{1})}),
                                               Value(ValueDict{{"a", Value()}}), Value(hf::engine::Bytes{1})}}),
                Msg(Op::RpcEvent, RpcEventMsg{kGoneActor, 1000, 2, "Taunt", {}}),
                Msg(Op::RpcEvent, RpcEventMsg{kOtherActor, 1000, 2001, "Hit", {Value("wrong"), Value()}}),
                Msg(Op::RpcEvent, RpcEventMsg{kOtherActor, 1000, 999, "Hit", {}}),
                Msg(Op::RpcEvent, RpcEventMsg{kOtherActor, 1000, 1, "NoSuchMethod", {}})))
            .bytes());
  // The second message has a later time stamp and moves view 2001 from x = 1 to x = 100, a large
  // jump for anything that smooths motion. View 2002 first gets four values and then just one, so
  // a reader may run out of them.
  Write(t, "streams",
        flags(kClientPhysics)
            .Add(Packet(Msg(Op::SerializeEvent,
                            SerializeEventMsg{kOtherActor, 20000,
                                              {ViewStream{2001, {Value(Vector3(1.0f, 2.0f, 3.0f)), Value(identity)}},
                                               ViewStream{2002, {Value(std::int32_t{80}), Value("ok"),
                                                                 Value(Vector3(0.0f, 1.0f, 0.0f)), Value(identity)}},
                                               ViewStream{1, {Value(std::int32_t{1}), Value("x"),
                                                              Value(Vector3(5.0f, 0.0f, 0.0f))}}}})),
                 true, 2)
            .Add(Packet(Msg(Op::SerializeEvent,
                            SerializeEventMsg{kOtherActor, 60000,
                                              {ViewStream{2001, {Value(Vector3(100.0f, 2.0f, 3.0f)), Value(identity)}},
                                               ViewStream{2002, {Value(true)}}}})),
                 true, 7)
            .bytes());
  // The client is master, yet actor 2 streams to scene view 1. The next packet makes actor 2
  // master and removes that player at once, so the role has to survive its new holder's leaving.
  Write(t, "streams-to-the-master",
        flags(kClientIsMaster)
            .Add(Packet(Msg(Op::SerializeEvent,
                            SerializeEventMsg{kOtherActor, 0, {ViewStream{1, {Value(std::int32_t{1})}}}})),
                 true)
            .Add(Packet(Msg(Op::MasterChanged, ActorMsg{kOtherActor}),
                        Msg(Op::PlayerLeft, PlayerLeftMsg{kOtherActor, false})))
            .bytes());
  // After one normal object come one with a single view id, one with an unknown template name and
  // one whose ids 2001 and 2002 already belong to Other's object. Destroyed is then sent for 2004,
  // the second id of its object, as well as for a first id.
  Write(t, "objects",
        flags(kClientPhysics)
            .Add(Packet(Msg(Op::Instantiated, InstantiateMsg{kOtherActor, "FuzzPlayer", {1.0f, 0.0f, 0.0f}, identity, {2003, 2004}}),
                        Msg(Op::Instantiated, InstantiateMsg{kOtherActor, "FuzzPlayer", Vector3(0.0f), identity, {2005}}),
                        Msg(Op::Instantiated, InstantiateMsg{kOtherActor, "Missing", Vector3(0.0f), identity, {2006}}),
                        Msg(Op::Instantiated, InstantiateMsg{kOtherActor, "FuzzPlayer", Vector3(0.0f), identity, {2001, 2002}})))
            .Add(Packet(Msg(Op::Destroyed, ViewMsg{2001}), Msg(Op::Destroyed, ViewMsg{2004})), false, 1)
            .Add(Packet(Msg(Op::DestroyedAll, EmptyMsg{})))
            .bytes());
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Not all of these are NaN or infinite: 1e30 is a finite float, but its square overflows to
  // infinity, and an all-zero quaternion is finite yet has no length to divide by.
  Write(t, "non-finite-poses",
        flags(kClientPhysics)
            .Add(Packet(Msg(Op::Instantiated, InstantiateMsg{kOtherActor, "FuzzPlayer", {nan, 0.0f, inf},
                                                             Quaternion(nan, 0.0f, 0.0f, 0.0f), {2003, 2004}})))
            .Add(Packet(Msg(Op::SerializeEvent,
                            SerializeEventMsg{kOtherActor, 40000,
                                              {ViewStream{2001, {Value(Vector3(inf, -inf, nan)), Value(Quaternion(0.0f, 0.0f, 0.0f, 0.0f))}},
                                               ViewStream{2, {Value(std::int32_t{1}), Value("x"), Value(Vector3(1e30f, nan, 0.0f)),
                                                              Value(Quaternion(nan, nan, nan, nan))}}}})),
                 true, 3)
            .bytes());
  // The call to view 1 follows the scene change in the same packet, so no frame passes between
  // them. The second scene name does not exist.
  Write(t, "scene-change",
        flags(kClientSyncsScene | kClientPhysics)
            .Add(Packet(Msg(Op::SceneChanged, SceneMsg{"FuzzHall"}),
                        Msg(Op::RpcEvent, RpcEventMsg{kOtherActor, 0, 1, "Taunt", {}})))
            .Add(Packet(Msg(Op::SceneChanged, SceneMsg{"NoSuchScene"})), false, 1)
            .bytes());
  Write(t, "lobby-traffic",
        flags(0)
            .Add(Packet(Msg(Op::TimeResponse, TimeResponseMsg{20000, 5'000'000}),
                        Msg(Op::Error, ErrorMsg{static_cast<std::uint8_t>(Op::SetRoomProps), ErrorCode::NotAllowed, "master only"}),
                        Msg(Op::JoinFailed, JoinFailedMsg{false, ErrorCode::RoomFull, "Game full"}),
                        Msg(Op::RoomList, RoomListMsg{{RoomListEntry{"S", {}, 1, 2, false}}})))
            .bytes());
  // PlayerJoined arrives after LeftRoom in the same packet, when there is no room left to add the
  // player to.
  Write(t, "left-room",
        flags(kClientIsMaster)
            .Add(Packet(Msg(Op::LeftRoom, EmptyMsg{}), Msg(Op::LobbyJoined, EmptyMsg{}),
                        Msg(Op::RoomList, RoomListMsg{}), Msg(Op::PlayerJoined, PlayerJoinedMsg{{5, "late", {}, false}})))
            .bytes());
  // The client was actor 1 and is actor 5 and master in this room, so a number kept from the first
  // room would be wrong here. Object ids 2001 and 2002, on the other hand, are the same as before.
  RoomJoinedMsg again;
  again.name = "R2";
  again.localActor = 5;
  again.masterActor = 5;
  again.players = {{5, "fuzz", {}, false}, {kOtherActor, "Other", {}, false}};
  again.scene = "FuzzHall";
  again.instantiations = {InstantiateMsg{kOtherActor, "FuzzPlayer", Vector3(0.0f), identity, {2001, 2002}},
                          InstantiateMsg{5, "FuzzPlayer", Vector3(0.0f), identity, {5001, 5002}}};
  // The call and the stream for 2001 share the packet with RoomJoined, so the objects it lists
  // must be usable before the next message is read. JoinFailed comes afterwards, while the client
  // is already in a room.
  Write(t, "leave-and-rejoin",
        flags(kClientSyncsScene)
            .Add(Packet(Msg(Op::LeftRoom, EmptyMsg{}), Msg(Op::LobbyJoined, EmptyMsg{})))
            .Add(Packet(Msg(Op::RoomJoined, again),
                        Msg(Op::RpcEvent, RpcEventMsg{kOtherActor, 0, 2001, "Taunt", {}}),
                        Msg(Op::SerializeEvent, SerializeEventMsg{kOtherActor, 0, {ViewStream{2001, {Value(Vector3(1.0f))}}}})),
                 false, 2)
            .Add(Packet(Msg(Op::JoinFailed, JoinFailedMsg{false, ErrorCode::RoomFull, "full"})))
            .bytes());
  Bytes junk{static_cast<std::uint8_t>(Op::PlayerLeft), 1, 0xFF};
  // Five copies of the broken packet with a different two-byte one between the second and the
  // third.
  Write(t, "malformed", flags(0).Add(junk).Add(junk).Add(Bytes{7, 0}).Add(junk).Add(junk).Add(junk).bytes());
  // A second Welcome reaches a client that is already in a room, followed by a RoomJoinedMsg with
  // nothing filled in, so its player list is empty and the local actor cannot be found there.
  Write(t, "repeated-handshake",
        flags(0)
            .Add(Packet(Msg(Op::Welcome, WelcomeMsg{77}), Msg(Op::LobbyJoined, EmptyMsg{}),
                        Msg(Op::RoomJoined, RoomJoinedMsg{})))
            .Add(Bytes{static_cast<std::uint8_t>(Op::RpcEvent), 200, 1}, true)
            .bytes());
}

}  // namespace

// Returns 2 when the folder argument is missing and 0 after writing. The seed functions use
// separate folders, so their order does not matter, but g_root must be set before the first of
// them.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  ValueDecoderSeeds();
  ServerSeeds();
  PeersSeeds();
  ClientSeeds();
  std::printf("wrote %d seed files under %s\n", g_written, g_root.c_str());
  return 0;
}
