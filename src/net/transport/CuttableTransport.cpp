/*
 * Passes calls to the inner transport until the cut, then answers in its place without touching
 * it.
 */
#include "net/transport/CuttableTransport.h"

namespace hf::net {

CuttableTransport::~CuttableTransport() {
  // Without a cut or a graveyard, inner_ is destroyed with this object.
  if (cut_ && graveyard_) graveyard_->push_back(std::move(inner_));
}

void CuttableTransport::Poll(std::vector<TransportEvent>& out) {
  if (!cut_) return inner_->Poll(out);
  // The loss is reported once; later polls add nothing.
  if (told_) return;
  told_ = true;
  TransportEvent lost;
  lost.type = TransportEvent::Type::Disconnected;
  lost.peer = kServerPeer;
  out.push_back(std::move(lost));
}

void CuttableTransport::Wait(std::int64_t timeoutUs) {
  // After a cut this returns at once.
  if (!cut_) inner_->Wait(timeoutUs);
}

bool CuttableTransport::Send(PeerId peer, Channel channel, std::span<const std::uint8_t> data) {
  return cut_ || inner_->Send(peer, channel, data);  // lost on the cut link, unknown to the sender
}

void CuttableTransport::Flush() {
  if (!cut_) inner_->Flush();
}

void CuttableTransport::Disconnect(PeerId peer) {
  if (!cut_) inner_->Disconnect(peer);
}

}  // namespace hf::net
