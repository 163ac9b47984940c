// The desktop lobby's own panel beside the game's lobby: the player's totals and this
// week's top ten by kills, read through the App's backend client when the lobby comes
// up and again every half minute while it stays. Nothing is drawn while the backend has
// no figures for it (no login yet, no reply, a refusal): the lobby plays on without it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/HudRenderer.h"
#include "services/MatchRecords.h"

namespace hf::engine {
class App;
}

namespace hf::client {

// The board the panel shows.
inline constexpr const char* kPanelBoard = "kills-weekly";
inline constexpr int kPanelBoardSize = 10;

// The panel's lines, top to bottom, for what has come in; none when nothing has.
std::vector<std::string> AccountPanelLines(const std::optional<services::PlayerStats>& stats,
                                           const std::optional<services::LeaderboardPage>& week);

class AccountPanel {
 public:
  // Asks for fresh figures when the lobby is on screen and they are due.
  void Update(engine::App& app, bool inLobby);
  // Draws the panel at the window's right edge while in the lobby; its texts go into
  // `drawn` as "client/AccountPanel".
  void Draw(float width, float height, std::vector<DrawnText>& drawn) const;

 private:
  // Filled by the backend client's callbacks, which may outlive the panel.
  struct Figures {
    std::optional<services::PlayerStats> stats;
    std::optional<services::LeaderboardPage> week;
  };
  std::shared_ptr<Figures> figures_ = std::make_shared<Figures>();
  std::chrono::steady_clock::time_point nextFetch_{};
  bool inLobby_ = false;
};

}  // namespace hf::client
