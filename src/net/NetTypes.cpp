/*
 * Registers the network view and the transform sync under fixed names, with the fields that data
 * can set.
 */
#include "net/NetTypes.h"

#include "engine/data/TypeRegistry.h"
#include "net/view/NetworkTransformSync.h"
#include "net/view/NetworkView.h"

namespace hf::net {

void RegisterNetTypes(engine::TypeRegistry& registry) {
  // A viewId left at 0 means no id, and RoomClient::RegisterView ignores such a view.
  registry.AddComponent<NetworkView>("NetworkView")
      .Field("viewId", &NetworkView::viewId)
      .Field("observed", &NetworkView::observed);
  registry.AddComponent<NetworkTransformSync>("NetworkTransformSync")
      .Field("syncPosition", &NetworkTransformSync::syncPosition)
      .Field("syncRotation", &NetworkTransformSync::syncRotation)
      .Field("interpolationDelay", &NetworkTransformSync::interpolationDelay)
      .Field("teleportDistance", &NetworkTransformSync::teleportDistance);
}

}  // namespace hf::net
