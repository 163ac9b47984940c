#include "net/server/RoomDirectory.h"

#include <algorithm>

namespace hf::net {

double FleetNode::Headroom() const {
  auto used = [](std::uint64_t n, std::uint64_t max) {
    return max == 0 ? 1.0 : std::min(1.0, static_cast<double>(n) / static_cast<double>(max));
  };
  return 1.0 - std::max(used(peers, maxPeers), used(rooms, maxRooms));
}

const FleetView::RemoteRoom* FleetView::Find(const std::string& version, const std::string& name) const {
  auto it = lobbies.find(version);
  if (it == lobbies.end()) return nullptr;
  for (const RemoteRoom& r : it->second) {
    if (r.entry.name == name) return &r;
  }
  return nullptr;
}

}  // namespace hf::net
