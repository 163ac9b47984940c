/*
 * Rates how much load a fleet node can still take and looks up or compares the remote rooms of a
 * game version in a fleet view.
 */
#include "net/server/RoomDirectory.h"

#include <algorithm>

namespace hf::net {

double FleetNode::Headroom() const {
  // A maximum of 0 counts as full. With 50 of 100 peers and 9 of 10 rooms, the fuller share, 0.9,
  // decides and leaves 0.1.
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

bool FleetView::SameRooms(const FleetView* a, const FleetView* b, const std::string& version) {
  // Stands in for a null view or an unlisted version.
  static const std::vector<RemoteRoom> kNone;
  auto rooms = [&](const FleetView* v) -> const std::vector<RemoteRoom>& {
    if (!v) return kNone;
    auto it = v->lobbies.find(version);
    return it == v->lobbies.end() ? kNone : it->second;
  };
  return rooms(a) == rooms(b);
}

}  // namespace hf::net
