/*
 * Draws a text picture of a running match from two sources: chat and kill lines that the event log
 * pushes in through a listener as they happen, and the state of the simulated phones, read at the
 * moment of drawing. MaybeDraw limits how often Draw puts out what Render builds. Events are filed
 * under the label of the App they came from, and Render looks up the label of the phone it sees
 * through, so the room, the scores and the lines below them belong to one phone's view.
 */
#include "sim/LiveView.h"

#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include <fmt/format.h>

#include "engine/core/App.h"
#include "engine/ui/Text.h"
#include "game/core/PlayerProperties.h"
#include "game/core/PropiertiesKeys.h"
#include "game/hud/GameUI.h"
#include "net/client/RoomClient.h"
#include "net/sim/SimHarness.h"

namespace hf::sim {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
constexpr std::size_t kLinesKept = 6;

// Gives an empty string both when the room has no such property and when its value is not a
// string.
std::string RoomString(const net::Room& room, const char* key) {
  const engine::Value* v = room.Get(key);
  const std::string* s = v ? v->get<std::string>() : nullptr;
  return s ? *s : "";
}

// The oldest lines leave at the front, so a list holds at most kLinesKept lines: the seventh
// pushes out the first.
void Keep(std::deque<std::string>& lines, std::string line) {
  lines.push_back(std::move(line));
  while (lines.size() > kLinesKept) lines.pop_front();
}

}  // namespace

bool LiveView::Wanted(bool quiet) {
  return !quiet && isatty(STDOUT_FILENO) == 1;
}

LiveView::LiveView(net::SimHarness& sim, EventLog& events, std::ostream& out,
                   const RoundLog* rounds)
    : sim_(sim), events_(events), rounds_(rounds), out_(out) {
  // The listener holds `this`, so the destructor has to take it off again, and the log must
  // outlive the view.
  listener_ = events_.AddListener([this](const Json& e) { OnEvent(e); });
}

LiveView::~LiveView() {
  events_.RemoveListener(listener_);
}

void LiveView::OnEvent(const Json& e) {
  const std::string& type = e["type"].get_ref<const std::string&>();
  // Turned away before the fields are read, since other types do not carry these.
  if (type != "chat" && type != "killfeed") return;
  Lines& lines = lines_[e["app"].get<std::string>()];
  if (type == "chat") {
    Keep(lines.chat, e["text"].get<std::string>());
  } else {
    Keep(lines.killFeed, e["killer"].get<std::string>() + "  >  " + e["killed"].get<std::string>());
  }
}

// The lowest index in a room wins, so the view moves to another phone when that one leaves; -1
// when no phone is in a room.
int LiveView::ObserverIndex() {
  for (int i = 0; i < sim_.size(); ++i) {
    if (sim_.client(i).InRoom()) return i;
  }
  return -1;
}

void LiveView::MaybeDraw() {
  auto now = WallClock::now();
  // lastDraw_ starts at the clock's epoch, so the first call normally draws at once. After that a
  // call 100 ms later returns and one 250 ms later draws.
  if (now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  Draw();
}

void LiveView::Draw() {
  // Home and clear, then the picture: one write, so the terminal never shows half of it.
  out_ << "\x1b[H\x1b[2J" << Render() << std::flush;
}

std::string LiveView::Render() {
  double wall = std::chrono::duration<double>(WallClock::now() - start_).count();
  std::string s = fmt::format("Hordefall sim   {:8.1f} s simulated   {:6.1f} s wall   {} phones\n",
                              sim_.now(), wall, sim_.size());
  int obs = ObserverIndex();
  // Nobody is in a room yet, so the picture ends with the list of phones. The return also guards
  // the code below, which dereferences CurrentRoom().
  if (obs < 0) {
    for (int i = 0; i < sim_.size(); ++i) {
      s += fmt::format("  {:<12} {:<16} {}\n", sim_.app(i).label(), sim_.app(i).scene().name(),
                       net::ClientStateName(sim_.client(i).state()));
    }
    return s;
  }
  engine::App& app = sim_.app(obs);
  net::RoomClient& client = sim_.client(obs);
  const net::Room& room = *client.CurrentRoom();
  std::string timer;
  if (GameUI* ui = GameUI::Instance.Get(app).Get(); ui && ui->timer) timer = ui->timer->shownText();
  s += fmt::format("Room \"{}\"   {} / {}   {}/{} players   clock {}   (seen by {})\n\n", room.name,
                   RoomString(room, PropiertiesKeys::GameMode),
                   RoomString(room, PropiertiesKeys::MapKey), room.playerCount(), room.maxPlayers,
                   timer.empty() ? "--:--" : timer, app.label());

  struct Row {
    std::string nick;
    int kills, deaths;
  };
  std::vector<Row> humans, zombies, others;
  for (net::Player* p : client.PlayerList()) {
    Row r{p->nickName, PlayerProperties::GetKills(*p), PlayerProperties::GetDeaths(*p)};
    switch (PlayerProperties::GetPlayerType(*p)) {
      case PlayerType::Human:
        humans.push_back(r);
        break;
      case PlayerType::Zombie:
        zombies.push_back(r);
        break;
      default:
        others.push_back(r);
        break;
    }
  }
  // More kills come first, and equal kills are settled by fewer deaths: 3/1, then 3/2, then 2/0.
  // The stable sort leaves full ties in the order of the player list.
  auto byScore = [](const Row& a, const Row& b) {
    return a.kills != b.kills ? a.kills > b.kills : a.deaths < b.deaths;
  };
  std::stable_sort(humans.begin(), humans.end(), byScore);
  std::stable_sort(zombies.begin(), zombies.end(), byScore);
  s += fmt::format("  {:<20}{:>4}{:>4}     {:<20}{:>4}{:>4}\n",
                   fmt::format("Humans ({})", humans.size()), "K", "D",
                   fmt::format("Zombies ({})", zombies.size()), "K", "D");
  // Runs to the length of the longer side. A missing left cell is filled with 30 blanks, the width
  // of 2 + 20 + 4 + 4, so the zombies' column stays in line.
  for (std::size_t i = 0; i < std::max(humans.size(), zombies.size()); ++i) {
    std::string left = i < humans.size() ? fmt::format("  {:<20}{:>4}{:>4}", humans[i].nick,
                                                       humans[i].kills, humans[i].deaths)
                                         : fmt::format("  {:<28}", "");
    std::string right = i < zombies.size() ? fmt::format("     {:<20}{:>4}{:>4}", zombies[i].nick,
                                                         zombies[i].kills, zombies[i].deaths)
                                           : "";
    s += left + right + "\n";
  }
  if (!others.empty()) {
    s += "  Not playing yet:";
    for (const Row& r : others) s += " " + r.nick;
    s += "\n";
  }
  // Only the observer's own lines are listed, so a chat line that several phones showed appears
  // once. The lookup adds an empty entry for a phone that has shown nothing yet.
  const Lines& seen = lines_[app.label()];
  s += "\nKill feed\n";
  for (const std::string& l : seen.killFeed) s += "  " + l + "\n";
  s += "\nChat\n";
  for (const std::string& l : seen.chat) s += "  " + l + "\n";
  if (rounds_ && !rounds_->rounds().empty()) {
    s += "\nRounds\n";
    for (const RoundSummary& r : rounds_->rounds()) s += "  " + FormatRound(r) + "\n";
  }
  return s;
}

}  // namespace hf::sim
