// The match scoreboard and the kill feed. While "Score" is held the board lists every
// human and every zombie of the room with kills and deaths, live. Each death and each
// infection is posted by every client to its own feed, and the same call counts it into
// the properties of the local player when the local player is the killer or the victim:
// that is how scores reach everyone with each one counted exactly once.
// It sits on the "GameCanvas" template beside GameUI, whose score panel it fills.
#pragma once

#include <string>
#include <vector>

#include "engine/core/AppStatic.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "game/hud/PlayerListElement.h"
#include "net/client/NetworkCallbacks.h"

namespace hf::engine {
class Template;
}

namespace hf {

class ScoreManager : public net::NetworkBehaviour {
 public:
  // Set at creation.
  static inline engine::AppStatic<engine::Ref<ScoreManager>> Instance;

  static constexpr engine::Color kLocalRowColor{0.5f, 0.5f, 0.5f, 1.0f};

  const engine::Template* playerListElementTemplate = nullptr;  // the resource "PlayerListElement"
  std::vector<engine::Ref<PlayerListElement>> elements_list;
  float destroyTime = 5;                               // seconds a feed line stays
  const engine::Template* killFeedTemplate = nullptr;  // the resource "KillFeedElement"

  void Awake() override;
  // Shows the board while "Score" is held.
  void Update() override;
  void OnPlayerPropertiesUpdate(net::Player& player, const engine::ValueDict& changed) override;

  // Humans under humanRoot, zombies under zombieRoot, each by kills (most first), then
  // deaths (fewest first), ties in room order; spectators are not listed.
  void UpdatePlayersList();
  // `killer` may be "Infection", the game itself, which scores nothing.
  void KillMessage(std::string killer, std::string killed);
  void PostKillFeed(std::string killer, std::string killed);

 private:
  engine::Color SideColor(const std::string& nickname) const;
  // Puts the killer's weapon icon on the line's picture.
  void ShowKillerWeapon(engine::GameObject& line, const std::string& killer);
};

}  // namespace hf
