/*
 * Turns each network message into bytes and back. Write and Read of a message must handle the same
 * fields in the same order, because no field names are sent. A Read mostly runs on after a bad
 * field: the reader remembers the failure and the result is returned at the end, so a message's
 * fields count only when Read gave true. View streams have a denser form shared by SerializeMsg,
 * SerializeEventMsg and HoldStreamMsg; PackViewStream can prepare a view's bytes beforehand, and
 * Streams then copies them in.
 */
#include "net/protocol/Messages.h"

#include "net/protocol/Protocol.h"

#include <bit>

namespace hf::net {
namespace {

void I32(WireWriter& w, std::int32_t v) { w.VarI64(v); }
// Read at 64 bits and checked before narrowing; a bare cast would turn 4294967297 into 1, a valid
// number for some other actor or view.
std::int32_t I32(WireReader& r) {
  std::int64_t v = r.VarI64();
  if (v < INT32_MIN || v > INT32_MAX) {
    r.Fail("int32 out of range");
    return 0;
  }
  return static_cast<std::int32_t>(v);
}
void Bool(WireWriter& w, bool v) { w.U8(v ? 1 : 0); }
// Refuses bytes above 1, so true and false have one encoding each.
bool Bool(WireReader& r) {
  std::uint8_t b = r.U8();
  if (b > 1) r.Fail("bad boolean");
  return b == 1;
}
std::string Name(WireReader& r, const DecodeContext& c, const char* what) {
  return r.String(c.maxName, what);
}
void Vec3(WireWriter& w, const engine::Vector3& v) {
  w.F32(v.x);
  w.F32(v.y);
  w.F32(v.z);
}
engine::Vector3 Vec3(WireReader& r) {
  // Separate locals fix the reading order: declarators are evaluated left to right.
  float x = r.F32(), y = r.F32(), z = r.F32();
  return {x, y, z};
}
void Quat(WireWriter& w, const engine::Quaternion& q) {
  w.F32(q.x);
  w.F32(q.y);
  w.F32(q.z);
  w.F32(q.w);
}
engine::Quaternion Quat(WireReader& r) {
  float x = r.F32(), y = r.F32(), z = r.F32(), qw = r.F32();
  // The bytes carry w last, but the constructor takes it first.
  return {qw, x, y, z};
}
// Checks a count before anything is allocated for it. Each element takes at least one byte, so a
// count of 50 with 12 bytes left cannot be true. After a failure it gives 0, so callers size their
// lists to nothing.
std::size_t Items(WireReader& r, const DecodeContext& c, const char* what) {
  std::uint64_t n = r.Count(c.maxItems, what);
  if (r.ok() && n > r.remaining()) r.Fail("count larger than the message", what);
  return r.ok() ? static_cast<std::size_t>(n) : 0;
}
void Names(WireWriter& w, const std::vector<std::string>& names) {
  w.VarU64(names.size());
  for (auto& n : names) w.String(n);
}
std::vector<std::string> Names(WireReader& r, const DecodeContext& c, const char* what) {
  std::vector<std::string> out(Items(r, c, what));
  for (auto& n : out) n = Name(r, c, what);
  return out;
}
// Each view id is sent as the difference to the one before it (the first to 0): the
// views of one sender are neighbours, so an id costs a byte after the first. Then a
// head varint, slots << 1 | delta: a full write's values follow; a delta write's mask of
// changed values, then those.
// A sender's view ids are counted from its first one, actor * kViewsPerActor (the
// sender of a Serialize is the connection it came on; a SerializeEvent names it).
std::int64_t FirstViewOf(std::int32_t actor) { return std::int64_t{actor} * kViewsPerActor; }

// The views run to the end of the message body: no count goes in front.
void Streams(WireWriter& w, const std::vector<ViewStream>& views, std::int64_t first) {
  std::int64_t previous = first;
  for (auto& v : views) {
    // From a first id of 1000, views 1001, 1002 and 1005 go out as 1, 1 and 3.
    w.VarI64(v.view - previous);
    previous = v.view;
    // Packed bytes already hold the head, mask and values. Only the id step is written fresh,
    // since it depends on the view in front.
    if (!v.packed.empty()) {
      w.buffer().insert(w.buffer().end(), v.packed.begin(), v.packed.end());
      continue;
    }
    if (v.delta) {
      // The low bit tells the two forms apart: a delta over 5 slots has head 11, a full write of 5
      // values head 10.
      w.VarU64((std::uint64_t{v.slots} << 1) | 1);
      w.VarU64(v.changed);
    } else {
      w.VarU64(std::uint64_t{v.values.size()} << 1);
    }
    // For a delta, `values` must hold one value for each set bit of `changed`, lowest bit first,
    // because the reader takes its count from the mask.
    WriteValues(w, v.values, Packing::Stream);
  }
}
}  // namespace

// Encodes one view ahead of sending, everything but its id step. It takes values from `full`, the
// complete write, and not from v.values, picking out the changed slots when the view is a delta.
void PackViewStream(ViewStream& v, const ValueArray& full, std::span<const ValueArray> recent) {
  v.packed.clear();
  WireWriter w(v.packed);
  std::vector<std::size_t> slots;
  if (v.delta) {
    w.VarU64((std::uint64_t{v.slots} << 1) | 1);
    w.VarU64(v.changed);
    // Each round takes the lowest set bit and clears it: a mask of 0b10110 gives slots 1, 2 and 4.
    for (std::uint64_t rest = v.changed; rest != 0; rest &= rest - 1) {
      slots.push_back(static_cast<std::size_t>(std::countr_zero(rest)));
    }
  } else {
    w.VarU64(std::uint64_t{full.size()} << 1);
    for (std::size_t i = 0; i < full.size(); ++i) slots.push_back(i);
  }
  // Only a delta may lean on recent writes. A full write has to be readable alone, and the reading
  // side refuses one that refers back.
  WriteStreamValues(w, full, slots, v.delta ? recent : std::span<const ValueArray>{});
}

namespace {

// Reads views until the message ends, so this must be the last field of any message that uses it.
// The id steps add up from `first`, which has to match what the sender subtracted.
std::vector<ViewStream> Streams(WireReader& r, const DecodeContext& c, std::int64_t first) {
  std::vector<ViewStream> out;
  std::int64_t previous = first;
  while (r.ok() && !r.atEnd()) {
    // With no count in front, the cap is applied as the list grows.
    if (out.size() >= c.maxItems) {
      r.Fail("too many views", "views");
      break;
    }
    ViewStream& v = out.emplace_back();
    // Checked before it is added: a hostile step may be near the int64 limits.
    std::int64_t step = r.VarI64();
    if (r.ok() && (step < INT32_MIN - previous || step > INT32_MAX - previous)) r.Fail("view id out of range");
    if (r.failed()) break;
    std::int64_t id = previous + step;
    v.view = static_cast<std::int32_t>(id);
    previous = id;
    std::size_t start = r.position();
    std::uint64_t head = r.VarU64();
    std::uint64_t count = head >> 1;
    v.delta = (head & 1) != 0;
    if (v.delta) {
      if (r.ok() && count > kMaxDeltaSlots) r.Fail("delta write over too many values");
      v.slots = static_cast<std::uint32_t>(count);
      v.changed = r.VarU64();
      // r.ok() is tested first, so a count refused above never reaches the shift. With 3 slots a
      // mask of 0b1000 leaves 1 after the shift and is refused.
      if (r.ok() && (v.changed >> count) != 0) r.Fail("delta write changes a value it does not have");
      // From here `count` is the number of values sent, no longer the number of slots.
      count = static_cast<std::uint64_t>(std::popcount(v.changed));
    }
    if (!ReadStreamValues(r, count, v.values, v.refs, c.limits, c.custom)) break;
    // A reference's place among the values read, as a slot of the complete write.
    std::uint64_t rest = v.changed;
    std::size_t read = 0, slot = 0;
    // Walks the mask alongside the references, turning a place among the sent values into a slot.
    // With mask 0b10110, position 1 takes two steps and ends on slot 2; position 2 then takes one
    // more, to slot 4. The walk only goes forward, so it relies on references in rising order of
    // position.
    for (StreamRef& ref : v.refs) {
      if (v.delta) {
        for (; read <= ref.position; ++read) {
          slot = static_cast<std::size_t>(std::countr_zero(rest));
          rest &= rest - 1;
        }
      } else {
        slot = ref.position;
      }
      ref.index = slot;
      if (ref.kind == StreamRef::Kind::Recent) {
        // A receiver may have no earlier write at hand, so a full write must not need one.
        if (!v.delta) r.Fail("a full write's value stands on an earlier write");
      } else if (ref.back > slot) {
        r.Fail("stream value names a value before the first");
      }
    }
    if (r.failed()) break;
    // Keeps the exact bytes after the id step, so the view can be passed on without encoding it
    // again, even where its step differs.
    auto packed = r.Back(r.position() - start);
    v.packed.assign(packed.begin(), packed.end());
  }
  return out;
}
// Shared by RoomJoinedMsg, RoomPlayersPageMsg and PlayerJoinedMsg; a change to the layout changes
// all three.
void Player(WireWriter& w, const PlayerInfo& p) {
  I32(w, p.actor);
  w.String(p.nickname);
  WriteDict(w, p.props);
  Bool(w, p.inactive);
}
void Player(WireReader& r, const DecodeContext& c, PlayerInfo& p) {
  p.actor = I32(r);
  p.nickname = Name(r, c, "nickname");
  ReadDict(r, p.props, c.limits, c.custom);
  p.inactive = Bool(r);
}

}  // namespace

const char* ErrorCodeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::None: return "none";
    case ErrorCode::BadMessage: return "bad message";
    case ErrorCode::NotAllowed: return "not allowed";
    case ErrorCode::RoomFull: return "room full";
    case ErrorCode::RoomNotFound: return "room not found";
    case ErrorCode::RoomClosed: return "room closed";
    case ErrorCode::NameTaken: return "room name taken";
    case ErrorCode::InvalidName: return "invalid name";
    case ErrorCode::AlreadyInRoom: return "already in a room";
    case ErrorCode::NotInRoom: return "not in a room";
    case ErrorCode::TooManyRooms: return "too many rooms";
    case ErrorCode::VersionMismatch: return "protocol version mismatch";
    case ErrorCode::ServerFull: return "server full";
    case ErrorCode::NotAdmitted: return "not admitted";
    case ErrorCode::SessionUnknown: return "session unknown or expired";
    case ErrorCode::TicketRefused: return "ticket refused";
  }
  // Reached for bytes that are no known code, which ErrorMsg and JoinFailedMsg store as received.
  return "unknown";
}

void HelloMsg::Write(WireWriter& w) const {
  w.VarU64(protocol);
  w.String(gameVersion);
  w.String(nickname);
  if (!ticket.empty()) w.String(ticket);
}
bool HelloMsg::Read(WireReader& r, const DecodeContext& c) {
  // The count limit doubles as the range check that makes the narrowing lossless.
  protocol = static_cast<std::uint32_t>(r.Count(UINT32_MAX, "protocol"));
  gameVersion = Name(r, c, "game version");
  nickname = Name(r, c, "nickname");
  // The ticket is present exactly when bytes remain, so it has to stay the last field: anything
  // added behind it would be read as a ticket when none was sent.
  if (r.ok() && r.remaining() > 0) {
    ticket = r.String(kMaxHelloTicket, "ticket");
    // No ticket is written as none: one encoding for each Hello.
    if (r.ok() && ticket.empty()) r.Fail("an empty ticket");
  }
  return r.ok();
}

void WelcomeMsg::Write(WireWriter& w) const { w.VarI64(serverTimeUs); }
bool WelcomeMsg::Read(WireReader& r, const DecodeContext&) {
  serverTimeUs = r.VarI64();
  return r.ok();
}

void ErrorMsg::Write(WireWriter& w) const {
  w.U8(op);
  w.U8(static_cast<std::uint8_t>(code));
  w.String(message);
}
bool ErrorMsg::Read(WireReader& r, const DecodeContext& c) {
  op = r.U8();
  code = static_cast<ErrorCode>(r.U8());
  message = r.String(c.limits.maxString, "error message");
  return r.ok();
}

bool IsRoomStreamRate(std::uint8_t rate) { return rate == 10 || rate == 20 || rate == 30; }

void CreateRoomMsg::Write(WireWriter& w) const {
  w.String(name);
  w.U8(maxPlayers);
  Bool(w, open);
  Bool(w, visible);
  w.VarU64(playerTtlMs);
  WriteDict(w, props);
  Names(w, lobbyKeys);
  WriteDict(w, playerProps);
  w.U8(streamRate);
}
bool CreateRoomMsg::Read(WireReader& r, const DecodeContext& c) {
  name = Name(r, c, "room name");
  maxPlayers = r.U8();
  open = Bool(r);
  visible = Bool(r);
  playerTtlMs = static_cast<std::uint32_t>(r.Count(UINT32_MAX, "player ttl"));
  ReadDict(r, props, c.limits, c.custom);
  lobbyKeys = Names(r, c, "lobby keys");
  ReadDict(r, playerProps, c.limits, c.custom);
  // Any byte is taken here; IsRoomStreamRate is the separate test for an allowed rate.
  streamRate = r.U8();
  return r.ok();
}

void JoinRoomMsg::Write(WireWriter& w) const {
  w.String(name);
  WriteDict(w, playerProps);
}
bool JoinRoomMsg::Read(WireReader& r, const DecodeContext& c) {
  name = Name(r, c, "room name");
  ReadDict(r, playerProps, c.limits, c.custom);
  return r.ok();
}

void LeaveRoomMsg::Write(WireWriter& w) const { Bool(w, becomeInactive); }
bool LeaveRoomMsg::Read(WireReader& r, const DecodeContext&) {
  becomeInactive = Bool(r);
  return r.ok();
}

void PropsMsg::Write(WireWriter& w) const {
  I32(w, actor);
  WriteDict(w, props);
}
bool PropsMsg::Read(WireReader& r, const DecodeContext& c) {
  actor = I32(r);
  ReadDict(r, props, c.limits, c.custom);
  return r.ok();
}

void NicknameMsg::Write(WireWriter& w) const {
  I32(w, actor);
  w.String(nickname);
}
bool NicknameMsg::Read(WireReader& r, const DecodeContext& c) {
  actor = I32(r);
  nickname = Name(r, c, "nickname");
  return r.ok();
}

void ActorMsg::Write(WireWriter& w) const { I32(w, actor); }
bool ActorMsg::Read(WireReader& r, const DecodeContext&) {
  actor = I32(r);
  return r.ok();
}

void RpcMsg::Write(WireWriter& w) const {
  I32(w, view);
  w.String(method);
  w.U8(static_cast<std::uint8_t>(target));
  I32(w, targetActor);
  WriteArray(w, args);
}
bool RpcMsg::Read(WireReader& r, const DecodeContext& c) {
  view = I32(r);
  method = Name(r, c, "method");
  std::uint8_t t = r.U8();
  // Leans on Player being the highest RpcTarget; a value added after it would be refused here and
  // in JudgeCallMsg.
  if (t > static_cast<std::uint8_t>(RpcTarget::Player)) r.Fail("bad remote-call target");
  target = static_cast<RpcTarget>(t);
  targetActor = I32(r);
  ReadArray(r, args, c.limits, c.custom);
  return r.ok();
}

void RpcEventMsg::Write(WireWriter& w) const {
  I32(w, sender);
  w.VarI64(serverTimeUs);
  I32(w, view);
  w.String(method);
  WriteArray(w, args);
}
bool RpcEventMsg::Read(WireReader& r, const DecodeContext& c) {
  sender = I32(r);
  serverTimeUs = r.VarI64();
  view = I32(r);
  method = Name(r, c, "method");
  ReadArray(r, args, c.limits, c.custom);
  return r.ok();
}

void JudgeCallMsg::Write(WireWriter& w) const {
  w.VarU64(id);
  w.U8(static_cast<std::uint8_t>(target));
  I32(w, targetActor);
  w.VarI64(senderRoundTripUs);
  // The nested call writes itself, so a change to its layout changes this message too.
  call.Write(w);
}
bool JudgeCallMsg::Read(WireReader& r, const DecodeContext& c) {
  id = static_cast<std::uint32_t>(r.VarU64());
  std::uint8_t t = r.U8();
  if (t > static_cast<std::uint8_t>(RpcTarget::Player)) r.Fail("bad remote-call target");
  target = static_cast<RpcTarget>(t);
  targetActor = I32(r);
  senderRoundTripUs = r.VarI64();
  return call.Read(r, c) && r.ok();
}

void MemberAccountMsg::Write(WireWriter& w) const {
  I32(w, actor);
  w.String(account);
}
bool MemberAccountMsg::Read(WireReader& r, const DecodeContext& c) {
  actor = I32(r);
  account = Name(r, c, "account");
  return r.ok();
}

void VerdictMsg::Write(WireWriter& w) const {
  w.VarU64(id);
  w.U8(pass ? 1 : 0);
}
bool VerdictMsg::Read(WireReader& r, const DecodeContext&) {
  id = static_cast<std::uint32_t>(r.VarU64());
  std::uint8_t p = r.U8();
  if (p > 1) r.Fail("bad verdict");
  pass = p == 1;
  return r.ok();
}

void RemovePlayerMsg::Write(WireWriter& w) const {
  I32(w, actor);
  w.String(reason);
}
bool RemovePlayerMsg::Read(WireReader& r, const DecodeContext& c) {
  actor = I32(r);
  reason = Name(r, c, "reason");
  return r.ok();
}

namespace {
// Accepts 16 to 64 bytes, both ends included, for the three session messages that carry a secret.
// On failure the caller still gets a vector and learns of it from r.ok().
std::vector<std::uint8_t> Secret(WireReader& r) {
  auto b = r.Blob(64, "secret");
  if (r.ok() && b.size() < 16) r.Fail("secret shorter than 16 bytes");
  return std::vector<std::uint8_t>(b.begin(), b.end());
}
}  // namespace

void SessionSecretMsg::Write(WireWriter& w) const {
  w.Blob(secret);
  w.VarU64(playerTtlMs);
}
bool SessionSecretMsg::Read(WireReader& r, const DecodeContext&) {
  secret = Secret(r);
  std::uint64_t ttl = r.VarU64();
  // Checked before the cast, which would turn 4294967296 into 0.
  if (ttl > UINT32_MAX) r.Fail("player TTL out of range");
  playerTtlMs = static_cast<std::uint32_t>(ttl);
  return r.ok();
}

void ResumeMsg::Write(WireWriter& w) const {
  w.String(room);
  w.Blob(secret);
  w.VarU64(received);
}
bool ResumeMsg::Read(WireReader& r, const DecodeContext& c) {
  room = Name(r, c, "room name");
  secret = Secret(r);
  received = r.VarU64();
  return r.ok();
}

void ResumedMsg::Write(WireWriter& w) const {
  I32(w, actor);
  w.VarU64(received);
  w.Blob(secret);
}
bool ResumedMsg::Read(WireReader& r, const DecodeContext&) {
  actor = I32(r);
  received = r.VarU64();
  secret = Secret(r);
  return r.ok();
}

void SerializeMsg::Write(WireWriter& w) const {
  w.U8(static_cast<std::uint8_t>(seq));
  Streams(w, views, FirstViewOf(actor));
}
bool SerializeMsg::Read(WireReader& r, const DecodeContext& c) {
  seq = r.U8();
  // The message does not name its sender, so ids are read from 0: with a first id of 1000, view
  // 1002 arrives as 2. WithSender must supply the rest before the ids are used.
  views = Streams(r, c, 0);
  return r.ok();
}

// Turns the relative ids from Read into real ones by adding the sender's first id. Call it once
// for each message read, as a second call would add again. On false the remaining ids are set to 0
// and the views are not usable.
bool SerializeMsg::WithSender(std::int32_t sender) {
  actor = sender;
  const std::int64_t first = FirstViewOf(sender);
  bool ok = true;
  for (auto& v : views) {
    const std::int64_t id = first + v.view;
    ok = ok && id >= INT32_MIN && id <= INT32_MAX;
    v.view = ok ? static_cast<std::int32_t>(id) : 0;
  }
  return ok;
}

void HoldStreamMsg::Write(WireWriter& w) const {
  I32(w, actor);
  w.U8(hold ? 1 : 0);
  w.U8(static_cast<std::uint8_t>(seq));
  Streams(w, restore, FirstViewOf(actor));
}
bool HoldStreamMsg::Read(WireReader& r, const DecodeContext& c) {
  actor = I32(r);
  std::uint8_t h = r.U8();
  if (h > 1) r.Fail("bad hold flag");
  hold = h == 1;
  seq = r.U8();
  // The ids are counted from the actor's first view, so they are read only if the actor and flags
  // before them were good.
  if (r.ok()) restore = Streams(r, c, FirstViewOf(actor));
  return r.ok();
}

// Restores a full time from its low milliseconds by choosing the candidate nearest to now, right
// while the two lie within half a wrap. With a wrap of 65536 ms, now at 196700 and a low part of
// 65500, the first guess is 262108; that is over half a wrap ahead, so one wrap comes off and
// 196572 is left, 128 ms ago. The masks need a wrap that is a power of two, and fractions of a
// millisecond are dropped.
std::int64_t UnwrapRelayTimeUs(std::int64_t wrappedUs, std::int64_t nowUs) {
  const std::int64_t nowMs = nowUs / 1000;
  const std::int64_t low = (wrappedUs / 1000) & (kRelayTimeWrapMs - 1);
  std::int64_t ms = nowMs - (nowMs & (kRelayTimeWrapMs - 1)) + low;
  if (ms > nowMs + kRelayTimeWrapMs / 2) ms -= kRelayTimeWrapMs;
  if (ms < nowMs - kRelayTimeWrapMs / 2) ms += kRelayTimeWrapMs;
  return ms * 1000;
}

void SerializeEventMsg::Write(WireWriter& w) const {
  I32(w, sender);
  const auto ms = static_cast<std::uint64_t>(serverTimeUs / 1000);
  // Only the low 16 bits of the milliseconds are sent, low byte first: 70000 ms goes out as 4464,
  // the bytes 0x70 and 0x11.
  w.U8(static_cast<std::uint8_t>(ms));
  w.U8(static_cast<std::uint8_t>(ms >> 8));
  w.U8(static_cast<std::uint8_t>(seq));
  Streams(w, views, FirstViewOf(sender));
}
bool SerializeEventMsg::Read(WireReader& r, const DecodeContext& c) {
  sender = I32(r);
  // Read in a statement of its own, because C++ does not fix which side of `|` is evaluated first
  // and the two bytes could swap. The time stored is still the wrapped one, for UnwrapRelayTimeUs
  // to complete.
  const std::uint32_t low = r.U8();
  serverTimeUs = std::int64_t{low | (std::uint32_t{r.U8()} << 8)} * 1000;
  seq = r.U8();
  views = Streams(r, c, FirstViewOf(sender));
  return r.ok();
}

void InstantiateMsg::Write(WireWriter& w) const {
  I32(w, owner);
  w.String(templateName);
  Vec3(w, position);
  Quat(w, rotation);
  w.VarU64(viewIds.size());
  for (auto id : viewIds) I32(w, id);
}
bool InstantiateMsg::Read(WireReader& r, const DecodeContext& c) {
  owner = I32(r);
  templateName = Name(r, c, "template");
  position = Vec3(r);
  rotation = Quat(r);
  // Items has checked the count against the bytes left, so a short message cannot ask for a huge
  // list.
  viewIds.resize(Items(r, c, "view ids"));
  for (auto& id : viewIds) id = I32(r);
  return r.ok();
}

void ViewMsg::Write(WireWriter& w) const { I32(w, view); }
bool ViewMsg::Read(WireReader& r, const DecodeContext&) {
  view = I32(r);
  return r.ok();
}

void SceneMsg::Write(WireWriter& w) const { w.String(scene); }
bool SceneMsg::Read(WireReader& r, const DecodeContext& c) {
  scene = Name(r, c, "scene");
  return r.ok();
}

void TimeRequestMsg::Write(WireWriter& w) const {
  w.VarI64(clientTimeUs);
  w.VarI64(echoServerTimeUs);
  w.VarI64(heldUs);
}
bool TimeRequestMsg::Read(WireReader& r, const DecodeContext&) {
  clientTimeUs = r.VarI64();
  echoServerTimeUs = r.VarI64();
  heldUs = r.VarI64();
  return r.ok();
}

void TimeResponseMsg::Write(WireWriter& w) const {
  w.VarI64(clientTimeUs);
  w.VarI64(serverTimeUs);
}
bool TimeResponseMsg::Read(WireReader& r, const DecodeContext&) {
  clientTimeUs = r.VarI64();
  serverTimeUs = r.VarI64();
  return r.ok();
}

void RoomListMsg::Write(WireWriter& w) const {
  w.VarU64(rooms.size());
  for (auto& e : rooms) {
    w.String(e.name);
    WriteDict(w, e.props);
    w.U8(e.players);
    w.U8(e.maxPlayers);
    Bool(w, e.open);
  }
}
bool RoomListMsg::Read(WireReader& r, const DecodeContext& c) {
  rooms.resize(Items(r, c, "rooms"));
  // A failure midway does not leave the loop; the list keeps its full length, and only the false
  // result marks its entries as unusable.
  for (auto& e : rooms) {
    e.name = Name(r, c, "room name");
    ReadDict(r, e.props, c.limits, c.custom);
    e.players = r.U8();
    e.maxPlayers = r.U8();
    e.open = Bool(r);
  }
  return r.ok();
}

void RoomJoinedMsg::Write(WireWriter& w) const {
  w.String(name);
  w.U8(maxPlayers);
  Bool(w, open);
  Bool(w, visible);
  w.U8(streamRate);
  I32(w, localActor);
  I32(w, masterActor);
  WriteDict(w, props);
  Names(w, lobbyKeys);
  w.VarU64(players.size());
  for (auto& p : players) Player(w, p);
  w.String(scene);
  w.VarU64(instantiations.size());
  for (auto& i : instantiations) i.Write(w);
}
bool RoomJoinedMsg::Read(WireReader& r, const DecodeContext& c) {
  name = Name(r, c, "room name");
  maxPlayers = r.U8();
  open = Bool(r);
  visible = Bool(r);
  streamRate = r.U8();
  localActor = I32(r);
  masterActor = I32(r);
  ReadDict(r, props, c.limits, c.custom);
  lobbyKeys = Names(r, c, "lobby keys");
  players.resize(Items(r, c, "players"));
  for (auto& p : players) Player(r, c, p);
  scene = Name(r, c, "scene");
  {
    // The same check as Items, but against maxInstances, since a room's objects have a limit of
    // their own.
    std::uint64_t n = r.Count(c.maxInstances, "instantiations");
    if (r.ok() && n > r.remaining()) r.Fail("count larger than the message", "instantiations");
    instantiations.resize(r.ok() ? static_cast<std::size_t>(n) : 0);
  }
  // The results can be ignored here: the reader keeps the failure, and r.ok() below reports it.
  for (auto& i : instantiations) i.Read(r, c);
  return r.ok();
}

void RoomPlayersPageMsg::Write(WireWriter& w) const {
  w.VarU64(players.size());
  for (auto& p : players) Player(w, p);
}
bool RoomPlayersPageMsg::Read(WireReader& r, const DecodeContext& c) {
  players.resize(Items(r, c, "players"));
  for (auto& p : players) Player(r, c, p);
  return r.ok();
}

void JoinFailedMsg::Write(WireWriter& w) const {
  Bool(w, wasCreate);
  w.U8(static_cast<std::uint8_t>(code));
  w.String(message);
}
bool JoinFailedMsg::Read(WireReader& r, const DecodeContext& c) {
  wasCreate = Bool(r);
  // Not checked against the known codes, so an unfamiliar one still arrives along with its
  // message.
  code = static_cast<ErrorCode>(r.U8());
  message = r.String(c.limits.maxString, "message");
  return r.ok();
}

void PlayerJoinedMsg::Write(WireWriter& w) const { Player(w, player); }
bool PlayerJoinedMsg::Read(WireReader& r, const DecodeContext& c) {
  Player(r, c, player);
  return r.ok();
}

void PlayerLeftMsg::Write(WireWriter& w) const {
  I32(w, actor);
  Bool(w, inactive);
}
bool PlayerLeftMsg::Read(WireReader& r, const DecodeContext&) {
  actor = I32(r);
  inactive = Bool(r);
  return r.ok();
}

void RedirectMsg::Write(WireWriter& w) const {
  w.String(address);
  w.String(ticket);
  w.String(room);
  Bool(w, wasCreate);
}
bool RedirectMsg::Read(WireReader& r, const DecodeContext& c) {
  address = Name(r, c, "address");
  // Bound by the general name limit, while HelloMsg reads its ticket under kMaxHelloTicket; a
  // ticket passed on from here has to fit both.
  ticket = Name(r, c, "ticket");
  room = Name(r, c, "room name");
  wasCreate = Bool(r);
  return r.ok();
}

void RedeemTicketMsg::Write(WireWriter& w) const { w.String(ticket); }
bool RedeemTicketMsg::Read(WireReader& r, const DecodeContext& c) {
  // Checks the length only; whether the ticket is known is for whoever redeems it to find out.
  ticket = Name(r, c, "ticket");
  return r.ok();
}

}  // namespace hf::net
