// Makes an object known to the room network: a view id, an owner, remote calls by
// method name to the components of its object, and the serialize streams of its
// observed components. Scene views (ids 1..999, given in the scene's data) belong to
// the master client and follow it when the role moves; views of network-instantiated
// objects belong to the client that created them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/data/ValueCodec.h"
#include "net/protocol/Messages.h"
#include "net/protocol/Protocol.h"
#include "net/view/SerializeStream.h"
#include "net/view/StreamShape.h"

namespace hf::net {

class Player;
class NetworkView;
class RoomClient;

// Who sent the remote call or stream being handled, and when (network time, seconds).
struct MessageInfo {
  Player* sender = nullptr;  // null when the sender has already left
  std::int32_t senderActor = 0;
  double timestamp = 0;
  NetworkView* view = nullptr;
};

// A component whose state a network view streams.
class StreamObserver {
 public:
  virtual ~StreamObserver() = default;
  virtual void OnSerializeNetworkView(SerializeStream& stream, const MessageInfo& info) = 0;
};

class NetworkView : public engine::Component {
 public:
  // Data: the id of a scene view; the type names of the observed components of this
  // object in stream order (empty: every StreamObserver of the object, in order).
  std::int32_t viewId = 0;
  std::vector<std::string> observed;

  std::int32_t ownerActorNr() const { return ownerActor_; }
  bool isSceneView() const { return viewId > 0 && viewId < kViewsPerActor; }
  bool isInstantiated() const { return instantiated_; }
  // Owned by this client: its own object, or a scene view while it is the master.
  bool IsMine() const;
  // The owning player, or null (no room, or the owner has left).
  Player* Owner() const;

  // Remote calls by method name; `All` runs on this client before the call returns.
  void RPC(const std::string& method, RpcTarget target, engine::ValueArray args = {});
  void RPC(const std::string& method, const Player& target, engine::ValueArray args = {});
  template <class... A>
  void Call(const std::string& method, RpcTarget target, const A&... args) {
    RPC(method, target, engine::ValueArray{engine::ValueCodec<A>::To(args)...});
  }

  // The observed components still alive, in stream order.
  std::vector<StreamObserver*> observers() const;
  bool hasObservers() const;
  // Lets each live observed component write or read `stream`, in order.
  void Serialize(SerializeStream& stream, const MessageInfo& info) const;

  // What the stream leaves out for receivers to rebuild (none: every value travels).
  // Set by a component of the object at its creation, the same on every client.
  void SetStreamShape(std::shared_ptr<const StreamShape> shape) { shape_ = std::move(shape); }
  const StreamShape* streamShape() const { return shape_.get(); }

  void Awake() override;
  void OnDestroy() override;

  // The App's room-network client or null, looked up once and then kept for as long as
  // that client lives: a look-up by type on every call is a measurable share of a full
  // room's frame.
  RoomClient* client() const;

 private:
  friend class RoomClient;
  void ResolveObservers();

  mutable std::weak_ptr<RoomClient> clientAlive_;
  mutable RoomClient* client_ = nullptr;

  std::int32_t ownerActor_ = 0;  // 0: the master client
  bool instantiated_ = false;
  bool registered_ = false;
  struct Observed {
    engine::Ref<engine::Component> component;
    StreamObserver* observer = nullptr;
  };
  std::vector<Observed> observers_;
  std::shared_ptr<const StreamShape> shape_;
};

}  // namespace hf::net
