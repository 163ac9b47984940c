/*
 * Names and classifies the protocol's operations and splits a received packet into messages.
 * ForEachMessage passes on each operation byte as it came, so telling whether it is known, and
 * right for its direction, is left to the handler, for which IsClientOp and IsServerOp take the
 * raw byte. Nothing here keeps state between calls.
 */
#include "net/protocol/Protocol.h"

namespace hf::net {

// With no default case, a compiler's switch warning can point out an operation added without a
// name. A value outside the enum falls through to "unknown".
const char* OpName(Op op) {
  switch (op) {
    case Op::Hello: return "Hello";
    case Op::JoinLobby: return "JoinLobby";
    case Op::CreateRoom: return "CreateRoom";
    case Op::JoinRoom: return "JoinRoom";
    case Op::LeaveRoom: return "LeaveRoom";
    case Op::SetRoomProps: return "SetRoomProps";
    case Op::SetPlayerProps: return "SetPlayerProps";
    case Op::SetNickname: return "SetNickname";
    case Op::SetMaster: return "SetMaster";
    case Op::Rpc: return "Rpc";
    case Op::Serialize: return "Serialize";
    case Op::Instantiate: return "Instantiate";
    case Op::Destroy: return "Destroy";
    case Op::DestroyAll: return "DestroyAll";
    case Op::LoadScene: return "LoadScene";
    case Op::TimeRequest: return "TimeRequest";
    case Op::Verdict: return "Verdict";
    case Op::RemovePlayer: return "RemovePlayer";
    case Op::Resume: return "Resume";
    case Op::RedeemTicket: return "RedeemTicket";
    case Op::HoldStream: return "HoldStream";
    case Op::Welcome: return "Welcome";
    case Op::Error: return "Error";
    case Op::LobbyJoined: return "LobbyJoined";
    case Op::RoomList: return "RoomList";
    case Op::RoomJoined: return "RoomJoined";
    case Op::JoinFailed: return "JoinFailed";
    case Op::LeftRoom: return "LeftRoom";
    case Op::PlayerJoined: return "PlayerJoined";
    case Op::PlayerLeft: return "PlayerLeft";
    case Op::RoomPropsChanged: return "RoomPropsChanged";
    case Op::PlayerPropsChanged: return "PlayerPropsChanged";
    case Op::NicknameChanged: return "NicknameChanged";
    case Op::MasterChanged: return "MasterChanged";
    case Op::RpcEvent: return "RpcEvent";
    case Op::SerializeEvent: return "SerializeEvent";
    case Op::Instantiated: return "Instantiated";
    case Op::Destroyed: return "Destroyed";
    case Op::DestroyedAll: return "DestroyedAll";
    case Op::SceneChanged: return "SceneChanged";
    case Op::TimeResponse: return "TimeResponse";
    case Op::RoomListPage: return "RoomListPage";
    case Op::RoomPlayersPage: return "RoomPlayersPage";
    case Op::JudgeCall: return "JudgeCall";
    case Op::MemberAccount: return "MemberAccount";
    case Op::SessionSecret: return "SessionSecret";
    case Op::Resumed: return "Resumed";
    case Op::PlayerPaused: return "PlayerPaused";
    case Op::PlayerResumed: return "PlayerResumed";
    case Op::Redirect: return "Redirect";
  }
  return "unknown";
}

// Lists the exceptions, so a newly added operation counts as a room message unless it is named
// here. Both peers must agree on this list, or their resume counts drift apart.
bool IsRoomMessage(Op op) {
  switch (op) {
    case Op::Hello: case Op::TimeRequest: case Op::Serialize: case Op::Resume:
    case Op::Welcome: case Op::Error: case Op::LobbyJoined: case Op::RoomList:
    case Op::RoomListPage: case Op::TimeResponse: case Op::SerializeEvent:
    case Op::SessionSecret: case Op::Resumed:
      return false;
    default: return true;
  }
}

// Relies on client operations being contiguous, 1 to 21: one added after HoldStream needs this
// bound moved. 0 and 22 to 63 belong to neither direction.
bool IsClientOp(std::uint8_t op) {
  return op >= static_cast<std::uint8_t>(Op::Hello) &&
         op <= static_cast<std::uint8_t>(Op::HoldStream);
}

bool IsServerOp(std::uint8_t op) {
  return op >= static_cast<std::uint8_t>(Op::Welcome) &&
         op <= static_cast<std::uint8_t>(Op::Redirect);
}

// Messages ahead of a fault have already been handled when the reason is returned; nothing is
// undone. An empty packet returns "" without calling `handle`.
std::string ForEachMessage(std::span<const std::uint8_t> packet, std::size_t maxMessages,
                           const std::function<void(std::uint8_t, WireReader&)>& handle) {
  WireReader r(packet);
  std::size_t count = 0;
  while (!r.atEnd()) {
    // With a limit of 2, two messages are handled and a third is refused unread.
    if (++count > maxMessages) return "too many messages in one packet";
    std::uint8_t op = r.U8();
    auto body = r.Blob(packet.size(), "message body");
    if (r.failed()) return std::string("bad framing: ") + r.reason();
    // The body gets its own reader, so a handler that stops early or fails it cannot shift where
    // the next message starts; such a failure is not in the returned reason.
    WireReader br(body);
    handle(op, br);
  }
  return "";
}

}  // namespace hf::net
