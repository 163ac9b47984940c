/*
 * Binds an object to its App's room client. Awake builds the list of observed components and then
 * registers the view, and OnDestroy unregisters it. Ownership checks and remote calls go through
 * the cached client, while Serialize passes one stream through the live observers in list order.
 * Values are matched by position alone, so writer and readers need the same observer order.
 */
#include "net/view/NetworkView.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/data/TypeRegistry.h"
#include "net/client/RoomClient.h"

namespace hf::net {

RoomClient* NetworkView::client() const {
  // The raw pointer is used only while the weak pointer shows the client alive. A null result is
  // not kept, so the next call looks again.
  if (client_ && !clientAlive_.expired()) return client_;
  client_ = RoomClient::Of(app());
  clientAlive_ = client_ ? client_->weak_from_this() : std::weak_ptr<RoomClient>();
  return client_;
}

bool NetworkView::IsMine() const {
  RoomClient* c = client();
  if (!c || !c->InRoom()) return false;
  // Owner 0 means whoever is master now, so the answer follows the role without a change to the
  // view.
  if (ownerActor_ == 0) return c->IsMasterClient();
  return ownerActor_ == c->LocalPlayer().actorNumber;
}

Player* NetworkView::Owner() const {
  RoomClient* c = client();
  if (!c || !c->CurrentRoom()) return nullptr;
  if (ownerActor_ == 0) return c->MasterClient();
  return c->CurrentRoom()->GetPlayer(ownerActor_);
}

void NetworkView::RPC(const std::string& method, RpcTarget target, engine::ValueArray args) {
  RoomClient* c = client();
  if (!c) {
    app().log().Error("remote call '" + method + "' without a room network");
    return;
  }
  c->Rpc(*this, method, target, std::move(args));
}

void NetworkView::RPC(const std::string& method, const Player& target, engine::ValueArray args) {
  RoomClient* c = client();
  if (!c) {
    app().log().Error("remote call '" + method + "' without a room network");
    return;
  }
  c->Rpc(*this, method, RpcTarget::Player, std::move(args), &target);
}

std::vector<StreamObserver*> NetworkView::observers() const {
  std::vector<StreamObserver*> out;
  out.reserve(observers_.size());
  for (auto& o : observers_) {
    // The component reference is tested first because `observer` is a plain pointer into the same
    // object and dangles once that is destroyed.
    if (o.component.Get()) out.push_back(o.observer);
  }
  return out;
}

bool NetworkView::hasObservers() const {
  for (auto& o : observers_) {
    if (o.component.Get()) return true;
  }
  return false;
}

void NetworkView::Serialize(SerializeStream& stream, const MessageInfo& info) const {
  for (auto& o : observers_) {
    if (o.component.Get()) o.observer->OnSerializeNetworkView(stream, info);
  }
}

void NetworkView::ResolveObservers() {
  observers_.clear();
  auto add = [&](engine::Component* c) {
    // Components that are not observers are passed over silently, which the empty `observed` case
    // relies on as it offers every component.
    if (auto* o = dynamic_cast<StreamObserver*>(c)) observers_.push_back({c, o});
  };
  if (observed.empty()) {
    for (engine::Component* c : gameObject().GetComponents<engine::Component>()) add(c);
    return;
  }
  for (auto& name : observed) {
    engine::Component* c = gameObject().GetComponent(name);
    // An unresolved name is logged and skipped; the later names keep their relative order.
    if (!c || !dynamic_cast<StreamObserver*>(c)) {
      app().log().Error("network view on '" + gameObject().name() + "': no observable component '" +
                        name + "'");
      continue;
    }
    add(c);
  }
}

void NetworkView::Awake() {
  // Resolving comes first so that the view has its observers when the client learns of it.
  ResolveObservers();
  if (RoomClient* c = client()) c->RegisterView(*this);
}

void NetworkView::OnDestroy() {
  if (RoomClient* c = client()) c->UnregisterView(*this);
}

}  // namespace hf::net
