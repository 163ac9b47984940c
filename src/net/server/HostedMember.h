// A member of a room that the server runs itself, in its own process: the layer above
// decides what it is (the game's referee). It reaches the server through an in-process
// link that no network peer can use, joins the room it was made for as a member no
// player sees (not listed, not counted, no player properties) and holds the room's
// master role for as long as it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/protocol/Protocol.h"
#include "net/transport/TimeSource.h"
#include "net/transport/Transport.h"

namespace hf::net {

struct HostedMemberRequest {
  std::string room;         // the room to join, by name
  std::string gameVersion;  // the room's lobby
  std::uint64_t sequence = 0;  // rooms hosted before this one, for seeds and labels
  const TimeSource* time = nullptr;  // the server's clock
  // Opens the member's connection over the in-process link; call it once.
  std::function<std::unique_ptr<Transport>()> connect;
};

class HostedMember {
 public:
  virtual ~HostedMember() = default;
  // Runs what is due by `nowUs` (the request's clock). The server calls it once a pass,
  // alone, in the order the members were made.
  virtual void Advance(std::int64_t nowUs) = 0;
  // When the member next has something to do, on the same clock.
  virtual std::int64_t NextDueUs() const = 0;
  // Why the member stopped; empty while it runs. A member that stopped is not advanced
  // again and the room goes on without it.
  virtual std::string failure() const = 0;
};

// Makes the member of a new room; null (with `error` set) when it cannot.
using HostedMemberFactory =
    std::function<std::unique_ptr<HostedMember>(const HostedMemberRequest& request, std::string& error)>;

}  // namespace hf::net
