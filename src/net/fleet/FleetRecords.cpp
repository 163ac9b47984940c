/*
 * Packs lobby lists and node state into strings for the directory and unpacks them again. A lobby
 * list is a count, then for each lobby its version and a length-prefixed room list, so encoder and
 * decoder must keep the same order. Node state is written as name and value pairs but read from
 * one flat list of alternating names and values, matched by name.
 */
#include "net/fleet/FleetRecords.h"

#include <charconv>
#include <map>

#include "net/codec/WireReader.h"
#include "net/codec/WireWriter.h"

namespace hf::net {

namespace {

// Lists in the directory are written by our own nodes, but a node reads many at once:
// every room of a node, not a page of them.
DecodeContext DirectoryContext() {
  DecodeContext c;
  c.maxItems = 1u << 20;
  return c;
}

bool ParseU64(const std::string& s, std::uint64_t& out) {
  // The whole string must be digits: "12a" stops at the 'a', short of the end, and is refused, as
  // are a sign, a space and a number beyond 64 bits.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::string EncodeLobbies(const std::vector<FleetLobby>& lobbies) {
  std::vector<std::uint8_t> bytes;
  WireWriter w(bytes);
  w.VarU64(lobbies.size());
  std::vector<std::uint8_t> body;
  for (const FleetLobby& lobby : lobbies) {
    w.String(lobby.version);
    body.clear();
    WireWriter b(body);
    RoomListMsg{lobby.rooms}.Write(b);
    w.Blob(body);
  }
  return std::string(bytes.begin(), bytes.end());
}

bool DecodeLobbies(const std::string& bytes, std::vector<FleetLobby>& out) {
  out.clear();
  const DecodeContext c = DirectoryContext();
  WireReader r(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  // Each lobby takes at least one byte, so a count above the input's size cannot be true.
  std::uint64_t n = r.Count(bytes.size(), "lobbies");
  for (std::uint64_t i = 0; i < n && r.ok(); ++i) {
    FleetLobby lobby;
    lobby.version = r.String(c.maxName, "game version");
    WireReader body(r.Blob(bytes.size(), "room list"));
    RoomListMsg list;
    if (r.failed() || !ReadBody(body, list, c)) return false;
    lobby.rooms = std::move(list.rooms);
    out.push_back(std::move(lobby));
  }
  // Bytes left over also mean failure; `out` may then hold the lobbies already decoded.
  return r.ok() && r.atEnd();
}

std::vector<std::pair<std::string, std::string>> NodeFields(const FleetNode& node) {
  return {
      {"address", node.address},
      {"protocol", std::to_string(node.protocol)},
      {"peers", std::to_string(node.peers)},
      {"max-peers", std::to_string(node.maxPeers)},
      {"rooms", std::to_string(node.rooms)},
      {"max-rooms", std::to_string(node.maxRooms)},
      {"candidate", node.candidate ? "1" : "0"},
  };
}

bool NodeFromFields(const std::vector<std::string>& flat, FleetNode& out) {
  std::map<std::string, std::string> f;
  for (std::size_t i = 0; i + 1 < flat.size(); i += 2) f[flat[i]] = flat[i + 1];
  std::uint64_t protocol = 0;
  // A missing number is looked up as an empty string, which ParseU64 refuses. On failure some of
  // `out`'s counts may already be overwritten.
  if (!f.count("address") || !ParseU64(f["protocol"], protocol) || !ParseU64(f["peers"], out.peers) ||
      !ParseU64(f["max-peers"], out.maxPeers) || !ParseU64(f["rooms"], out.rooms) ||
      !ParseU64(f["max-rooms"], out.maxRooms)) {
    return false;
  }
  out.address = f["address"];
  out.protocol = static_cast<std::uint32_t>(protocol);
  out.candidate = f["candidate"] == "1";
  return true;
}

}  // namespace hf::net
