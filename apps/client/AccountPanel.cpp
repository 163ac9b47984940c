/*
 * Turns the backend's player totals and weekly leaderboard into lines of text and paints them over
 * the lobby. Update decides when to ask and sends two independent requests; their callbacks fill
 * the shared figures whenever they arrive. Draw rebuilds the lines from whatever is there at that
 * moment, so either half can be shown without the other. Update also records whether the lobby is
 * up, and Draw relies on that, so it should run first in a frame.
 */
#include "client/AccountPanel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "engine/core/App.h"
#include "services/BackendClient.h"

namespace hf::client {
namespace {

constexpr auto kRefresh = std::chrono::seconds(30);

// Whole minutes, rounded down: 3599 seconds give "59m" and 3900 give "1h 05m".
std::string Minutes(double seconds) {
  const long m = static_cast<long>(seconds / 60);
  char text[32];
  if (m >= 60) {
    std::snprintf(text, sizeof text, "%ldh %02ldm", m / 60, m % 60);
  } else {
    std::snprintf(text, sizeof text, "%ldm", m);
  }
  return text;
}

}  // namespace

std::vector<std::string> AccountPanelLines(const std::optional<services::PlayerStats>& stats,
                                           const std::optional<services::LeaderboardPage>& week) {
  std::vector<std::string> lines;
  if (stats) {
    const services::PlayerMatchLine& t = stats->totals;
    lines.push_back("Your record");
    lines.push_back("Matches " + std::to_string(stats->matches) + "   Rounds won " +
                    std::to_string(t.roundsWon));
    lines.push_back("Kills " + std::to_string(t.kills) + "   Deaths " + std::to_string(t.deaths) +
                    "   Infections " + std::to_string(t.infections));
    lines.push_back("Human " + Minutes(t.humanSeconds) + "   Zombie " + Minutes(t.zombieSeconds));
  }
  if (week) {
    // The blank line separates two sections, so it is left out when the record is absent.
    if (!lines.empty()) lines.push_back("");
    lines.push_back("This week's top " + std::to_string(kPanelBoardSize) + " (kills)");
    if (week->entries.empty()) lines.push_back("No matches yet this week");
    // A player without a nickname is shown by account number: rank 3, account 42 and value 17
    // become "3. #42  17".
    for (const services::LeaderboardEntry& e : week->entries) {
      lines.push_back(std::to_string(e.rank) + ". " +
                      (e.nickname.empty() ? "#" + std::to_string(e.accountId) : e.nickname) +
                      "  " + std::to_string(e.value));
    }
    lines.push_back(week->caller ? "You: #" + std::to_string(week->caller->rank) + " with " +
                                       std::to_string(week->caller->value)
                                 : "You: not ranked this week");
  }
  return lines;
}

void AccountPanel::Update(engine::App& app, bool inLobby) {
  const auto now = std::chrono::steady_clock::now();
  // Coming back to the lobby (after a match) asks again at once.
  if (inLobby && !inLobby_) nextFetch_ = now;
  inLobby_ = inLobby;
  services::BackendClient* backend = services::BackendClient::Of(app);
  // While there is no login the due time is left alone, so the first Update after the login asks
  // at once.
  if (!inLobby || !backend || !backend->loggedIn() || now < nextFetch_) return;
  // Set when asking and not when the answer comes, so a slow or failed request is not repeated
  // every frame.
  nextFetch_ = now + kRefresh;
  // The callbacks hold the figures weakly: a reply that comes after the panel is gone finds
  // nothing to lock and is dropped.
  std::weak_ptr<Figures> weak = figures_;
  backend->GetMyStats(
      [weak](const services::PlayerStats& s) {
        if (auto f = weak.lock()) f->stats = s;
      },
      [weak](const services::BackendError&) {
        // A failure clears the old figures, so this section disappears instead of showing outdated
        // numbers.
        if (auto f = weak.lock()) f->stats.reset();
      });
  backend->GetLeaderboard(
      kPanelBoard, 1, kPanelBoardSize, false,
      [weak](const services::LeaderboardPage& p) {
        if (auto f = weak.lock()) f->week = p;
      },
      [weak](const services::BackendError&) {
        if (auto f = weak.lock()) f->week.reset();
      });
}

void AccountPanel::Draw(float width, float height, std::vector<DrawnText>& drawn) const {
  if (!inLobby_) return;
  const std::vector<std::string> lines = AccountPanelLines(figures_->stats, figures_->week);
  if (lines.empty()) return;
  const float lineHeight = ImGui::GetTextLineHeightWithSpacing();
  float panelWidth = 0;
  for (const std::string& line : lines) {
    panelWidth = std::max(panelWidth, ImGui::CalcTextSize(line.c_str()).x);
  }
  const float pad = 10;
  // Right, below the lobby's settings and above its version line.
  const ImVec2 at(width - panelWidth - 2 * pad, height * 0.25f);
  ImDrawList* fg = ImGui::GetForegroundDrawList();
  // The box reaches one pad beyond the text on each side. With a width of 1280 and text 200 wide,
  // the text starts at 1060 and the box spans 1050 to 1270.
  fg->AddRectFilled(ImVec2(at.x - pad, at.y - pad),
                    ImVec2(at.x + panelWidth + pad,
                           at.y + lineHeight * static_cast<float>(lines.size()) + pad),
                    IM_COL32(10, 14, 20, 200), 6);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ImVec2 p(at.x, at.y + lineHeight * static_cast<float>(i));
    // Headings are recognised by their text, so these prefixes must change together with the
    // strings in AccountPanelLines.
    const bool heading = lines[i].starts_with("Your record") || lines[i].starts_with("This week");
    fg->AddText(p, heading ? IM_COL32(255, 210, 90, 255) : IM_COL32(235, 235, 235, 255),
                lines[i].c_str());
    const ImVec2 size = ImGui::CalcTextSize(lines[i].c_str());
    drawn.push_back({"client/AccountPanel", lines[i], p.x, p.y, size.x, size.y});
  }
}

}  // namespace hf::client
