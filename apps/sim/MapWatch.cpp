#include "sim/MapWatch.h"

#include <charconv>

#include <fmt/format.h>

#include "engine/core/App.h"
#include "engine/core/Scene.h"
#include "engine/ui/Text.h"
#include "game/core/RoomProperties.h"
#include "game/hud/GameUI.h"
#include "game/hud/PlayerListElement.h"
#include "game/hud/ScoreManager.h"
#include "game/match/GameManager.h"
#include "game/match/GameModeDatabase.h"
#include "net/client/RoomClient.h"
#include "net/sim/SimHarness.h"

namespace hf::sim {
namespace {

std::string Shown(const engine::Ref<engine::Text>& label) {
  engine::Text* t = label.Get();
  return t ? t->shownText() : std::string();
}

int Number(const std::string& text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

int MapWatch::MasterPhone() const {
  int first = -1;
  for (int i = 0; i < sim_.size(); ++i) {
    net::RoomClient& c = sim_.client(i);
    if (c.InRoom() && c.IsMasterClient()) return i;
    if (c.InRoom() && first < 0) first = i;
  }
  // A refereed room has no master phone: the first phone of the room follows the
  // referee's rounds and map changes like any other.
  return first;
}

void MapWatch::Update() {
  if (over_) return;
  const int master = MasterPhone();
  if (master < 0) return;
  engine::App& app = sim_.app(master);
  engine::AppScope scope(app);
  GameManager* match = GameManager::Instance.Get(app).Get();
  const std::string scene = app.scene().name();
  if (firstMap_.empty()) {
    if (!match) return;
    firstMap_ = scene;
  }
  if (scene == firstMap_) {
    if (!match) return;
    // The last round's break: the scores can still change (a late kill), so the board is
    // read in every frame of it, and the last reading before the change of map stands.
    GameModeData* first = match->gameModeDatabase ? match->gameModeDatabase->GetMode() : nullptr;
    if (first && GameManager::isFinish.Get(app) && RoomProperties::GetRound() >= first->rounds)
      Read(master);
    return;
  }
  if (!match) return;  // between scenes
  // The master is on the next map; the map is over once the whole room is there too.
  for (int i = 0; i < sim_.size(); ++i) {
    if (sim_.client(i).InRoom() && sim_.app(i).scene().name() != scene) return;
  }
  over_ = true;
}

void MapWatch::ReadNow() {
  int phone = MasterPhone();
  if (phone >= 0 && Read(phone)) return;
  for (int i = 0; i < sim_.size(); ++i) {
    if (sim_.client(i).InRoom() && Read(i)) return;
  }
}

bool MapWatch::Read(int phone) {
  engine::App& app = sim_.app(phone);
  engine::AppScope scope(app);
  GameManager* match = GameManager::Instance.Get(app).Get();
  ScoreManager* scores = ScoreManager::Instance.Get(app).Get();
  GameUI* ui = GameUI::Instance.Get(app).Get();
  if (!match || !scores || !ui) return false;
  // What a player holding the score control sees: the board rebuilt from the room's
  // player properties, then read off its rows.
  scores->UpdatePlayersList();
  engine::Transform* humanRoot = ui->playerScoreSettings.humanRoot.Get();
  Scoreboard board;
  board.map = app.scene().name();
  board.round = RoomProperties::GetRound();
  GameModeData* first = match->gameModeDatabase ? match->gameModeDatabase->GetMode() : nullptr;
  board.rounds = first ? first->rounds : 0;
  for (const engine::Ref<PlayerListElement>& ref : scores->elements_list) {
    PlayerListElement* row = ref.Get();
    if (!row) continue;
    ScoreRow r{Shown(row->nickname), Number(Shown(row->kills)), Number(Shown(row->deaths))};
    const bool human = humanRoot && row->transform().parent() == humanRoot;
    (human ? board.humans : board.zombies).push_back(std::move(r));
  }
  board.read = true;
  board_ = std::move(board);
  return true;
}

const char* const kKillsNote =
    "Kills count over the whole map, on either side: a zombie scores one for each human it "
    "infected (or killed, where the infected come back as zombies) besides what it killed "
    "while human; the first zombie of a round is the game's pick and scores for nobody.\n";

std::string FormatScoreboard(const Scoreboard& board, const std::string& title) {
  if (!board.read) return title + ": no phone was in a match\n";
  std::string out =
      fmt::format("{}: {}, round {} of {}\n", title, board.map, board.round, board.rounds);
  auto side = [&out](const char* name, const std::vector<ScoreRow>& rows) {
    out += fmt::format("{:<20} {:>5} {:>6}\n", name, "Kills", "Deaths");
    if (rows.empty()) out += "  (none)\n";
    for (const ScoreRow& r : rows)
      out += fmt::format("  {:<18} {:>5} {:>6}\n", r.nickname, r.kills, r.deaths);
  };
  side("Humans", board.humans);
  side("Zombies", board.zombies);
  return out;
}

}  // namespace hf::sim
