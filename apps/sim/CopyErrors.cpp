/*
 * Gathers distances between players and their remote copies in Sample() and picks percentiles from
 * the pile in Quantile(), which reorders it; nothing here relies on the order of sampling.
 */
#include "sim/CopyErrors.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "game/core/NetworkObjectManager.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerManager.h"

namespace hf::sim {

void CopyErrors::Sample(net::SimHarness& harness) {
  // The first call samples, then with every_ at 25 the 26th, the 51st and so on.
  if (frame_++ % every_ != 0) return;
  for (int i = 0; i < harness.size(); ++i) {
    engine::GameObject* owner = nullptr;
    {
      // The lookup runs under this phone's App; the scope ends before the inner loop enters the
      // other Apps.
      engine::AppScope scope(harness.app(i));
      GameManager* gm = GameManager::Instance->Get();
      owner = gm ? gm->localPlayer.Get() : nullptr;
    }
    if (!owner || !owner->activeInHierarchy()) continue;
    for (int j = 0; j < harness.size(); ++j) {
      if (j == i) continue;
      engine::AppScope scope(harness.app(j));
      // A player's object is named by its nickname, which the registry maps to its copy.
      NetworkObjectManager* registry = NetworkObjectManager::Instance();
      PlayerManager* copy = registry ? registry->GetPlayer(owner->name()) : nullptr;
      if (!copy || !copy->gameObject().activeInHierarchy()) continue;
      centimetres_.push_back(
          100.0f * glm::distance(copy->transform().position(), owner->transform().position()));
    }
  }
}

double CopyErrors::Quantile(double q) {
  if (centimetres_.empty()) return 0;
  // Rounds down: of four distances, q = 0.5 gives 1.5, so index 1, the lower middle one. q must
  // lie in 0..1.
  auto k = static_cast<std::size_t>(q * static_cast<double>(centimetres_.size() - 1));
  std::nth_element(centimetres_.begin(), centimetres_.begin() + static_cast<std::ptrdiff_t>(k),
                   centimetres_.end());
  return centimetres_[k];
}

}  // namespace hf::sim
