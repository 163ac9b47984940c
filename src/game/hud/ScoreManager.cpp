/*
 * Runs the match HUD's scoreboard and kill feed. The board is rebuilt from the room's player list
 * when the "Score" button goes down, and again on property changes while its panel is open; kills
 * and deaths live in the players' network properties, not here. A kill enters through KillMessage,
 * which updates the local player's counts and hands both names to the feed. The parents to draw
 * under come from GameUI, the templates from resources loaded in Awake.
 */
#include "game/hud/ScoreManager.h"

#include <algorithm>
#include <utility>

#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "engine/input/Input.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "game/core/GameExtensions.h"
#include "game/core/NetworkObjectManager.h"
#include "game/core/PlayerProperties.h"
#include "game/hud/GameUI.h"
#include "game/match/GameData.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "game/weapons/WeaponData.h"
#include "game/weapons/WeaponDatabase.h"
#include "net/client/Player.h"
#include "net/client/RoomClient.h"

namespace hf {
namespace {

// The killer name that stands for the game itself. KillMessage compares against it exactly, so
// whoever reports an infection must use this very string.
constexpr const char* kGameKiller = "Infection";

// A snapshot of one player for a single rebuild. The counts are read once, so sorting and display
// use the same numbers; the pointer is borrowed from the room client and must not be kept.
struct Entry {
  net::Player* player;
  int kills;
  int deaths;
};

// More kills come first, and among equal kills fewer deaths. Kills/deaths of 5/2, 3/0 and 5/1 end
// up as 5/1, 5/2, 3/0. The sort is stable, so full ties keep the room's order and do not swap
// places between rebuilds.
void SortForBoard(std::vector<Entry>& side) {
  std::stable_sort(side.begin(), side.end(), [](const Entry& a, const Entry& b) {
    if (a.kills != b.kills) return a.kills > b.kills;
    return a.deaths < b.deaths;
  });
}

}  // namespace

void ScoreManager::Awake() {
  Instance.Get(app()) = this;
  playerListElementTemplate = app().resources().LoadTemplate("PlayerListElement");
  killFeedTemplate = app().resources().LoadTemplate("KillFeedElement");
}

void ScoreManager::Update() {
  GameUI* ui = GameUI::Instance.Get(app()).Get();
  engine::Transform* panel = ui ? ui->playerScoreSettings.mainPanel.Get() : nullptr;
  if (!panel) return;
  engine::Input& input = app().input();
  if (input.GetButtonDown("Score")) {
    // Rebuilt before the panel is shown, because changes that came while it was hidden were
    // skipped.
    UpdatePlayersList();
    panel->gameObject().SetActive(true);
  } else if (input.GetButtonUp("Score")) {
    panel->gameObject().SetActive(false);
  }
}

void ScoreManager::OnPlayerPropertiesUpdate(net::Player&, const engine::ValueDict&) {
  GameUI* ui = GameUI::Instance.Get(app()).Get();
  engine::Transform* panel = ui ? ui->playerScoreSettings.mainPanel.Get() : nullptr;
  // A hidden board is left stale on purpose of cost: the next press of the button rebuilds it
  // anyway.
  if (panel && panel->gameObject().activeSelf()) UpdatePlayersList();
}

void ScoreManager::UpdatePlayersList() {
  GameUI* ui = GameUI::Instance.Get(app()).Get();
  engine::Transform* humanRoot = ui ? ui->playerScoreSettings.humanRoot.Get() : nullptr;
  engine::Transform* zombieRoot = ui ? ui->playerScoreSettings.zombieRoot.Get() : nullptr;
  // The checks come before the old rows are destroyed, so a failed rebuild leaves the board as it
  // was.
  if (!humanRoot || !zombieRoot) {
    app().log().Error("ScoreManager: the HUD has no score roots");
    return;
  }
  if (!playerListElementTemplate) {
    app().log().Error("ScoreManager: no \"PlayerListElement\" template");
    return;
  }
  net::RoomClient* client = net::RoomClient::Of(app());
  std::vector<Entry> humans, zombies;
  // Without a room client both sides stay empty, and the rebuild just clears the board.
  if (client) {
    for (net::Player* p : client->PlayerList()) {
      Entry e{p, PlayerProperties::GetKills(*p), PlayerProperties::GetDeaths(*p)};
      switch (PlayerProperties::GetPlayerType(*p)) {
        case PlayerType::Human:
          humans.push_back(e);
          break;
        case PlayerType::Zombie:
          zombies.push_back(e);
          break;
        case PlayerType::Spectator:
          break;
      }
    }
  }
  SortForBoard(humans);
  SortForBoard(zombies);

  DestroyPlayerListElements(elements_list);
  const std::int32_t me = client ? client->LocalPlayer().actorNumber : 0;
  auto fill = [&](const std::vector<Entry>& side, engine::Transform& root) {
    int index = 0;
    for (const Entry& e : side) {
      // The index advances even when a row cannot be made, so a failed row leaves a gap and the
      // others keep their places.
      PlayerListElement* row = CreatePlayerListElement(*playerListElementTemplate, root, index++);
      if (!row) continue;
      row->Setup(e.player->nickName, e.kills, e.deaths);
      elements_list.emplace_back(row);
      if (e.player->actorNumber == me) {
        if (auto* image = row->GetComponent<engine::Image>()) image->color = kLocalRowColor;
      }
    }
  };
  fill(humans, *humanRoot);
  fill(zombies, *zombieRoot);
}

void ScoreManager::KillMessage(std::string killer, std::string killed) {
  if (net::RoomClient* client = net::RoomClient::Of(app())) {
    net::Player& me = client->LocalPlayer();
    // Every client sees every event; each counts only its own player's share. A name
    // stands for one player of the room, the first that has it (the lobby gives a
    // joiner whose name is taken another one), and the score goes to that player
    // alone, never to everyone who happens to share the name.
    std::vector<net::Player*> players = client->PlayerList();
    // The name is resolved to a player first and then compared by actor number, so a second player
    // of the same name does not count as a match.
    auto isMe = [&](const std::string& name) {
      net::Player* p = FindByName(players, name);
      return p && p->actorNumber == me.actorNumber;
    };
    if (isMe(killer)) PlayerProperties::AddKills(me, 1);
    // An infection still appears in the feed but adds no death.
    if (killer != kGameKiller && isMe(killed)) PlayerProperties::AddDeaths(me, 1);
  }
  // Outside the client check, so the line is posted even when there is no room to count in.
  PostKillFeed(std::move(killer), std::move(killed));
}

void ScoreManager::PostKillFeed(std::string killer, std::string killed) {
  GameUI* ui = GameUI::Instance.Get(app()).Get();
  engine::Transform* root = ui ? ui->kill_feed_root.Get() : nullptr;
  if (!root) {
    app().log().Error("ScoreManager: no kill feed root on the HUD for " + killer + " / " + killed);
    return;
  }
  if (!killFeedTemplate) {
    app().log().Error("ScoreManager: no \"KillFeedElement\" template");
    return;
  }
  engine::GameObject* line = app().Instantiate(*killFeedTemplate);
  if (!line) return;
  line->transform().SetParent(root);
  // Set after parenting, so the line has unit scale under the root whatever parenting did to it.
  line->transform().SetLocalScale(engine::vec3::One);
  std::vector<engine::Text*> labels = line->GetComponentsInChildren<engine::Text>();
  // Only logged: a line with one label still shows the killed player's name.
  if (labels.size() < 2) {
    app().log().Error("ScoreManager: the kill feed line needs two text labels");
  }
  if (labels.size() > 0) {
    // The first label is the victim and the second the killer. Each colour is looked up before the
    // name is moved into the text, since the move leaves the string unusable for the lookup.
    labels[0]->color = SideColor(killed);
    labels[0]->text = std::move(killed);
  }
  // A copy, because the killer's name is moved into the label before ShowKillerWeapon needs it.
  std::string killerName = killer;
  if (labels.size() > 1) {
    labels[1]->color = SideColor(killer);
    labels[1]->text = std::move(killer);
  }
  ShowKillerWeapon(*line, killerName);
  engine::VerticalLayoutGroup::Rebuild(root);
  app().Destroy(line, destroyTime);
}

void ScoreManager::ShowKillerWeapon(engine::GameObject& line, const std::string& killer) {
  // The line's picture shows what the killer holds now (the weapon of the kill, as the
  // death follows the hit); the game itself ("Infection") holds nothing.
  engine::Image* mark = nullptr;
  // Looks at direct children only and takes the first with an image; one on the line's own object
  // is not considered.
  for (engine::Transform* child : line.transform().children())
    if (!mark) mark = child->gameObject().GetComponent<engine::Image>();
  NetworkObjectManager* registry = NetworkObjectManager::Instance();
  PlayerManager* player = registry ? registry->GetPlayer(killer) : nullptr;
  auto* weapons = player ? player->gameObject().GetComponent<PlayerWeaponManager>() : nullptr;
  GameManager* match = GameManager::Instance.Get(app()).Get();
  // If any link is missing, the picture keeps the sprite from the template, as it does below for a
  // weapon without an icon.
  if (!mark || !weapons || !match || !match->weaponDatabase) return;
  net::RoomClient* client = net::RoomClient::Of(app());
  bool mine = client && client->NickName() == killer;
  // The local player's weapon is kept in a different field from that of the other players, so the
  // killer's name decides which one to read.
  const std::string& held = mine ? weapons->currentLocalWeapon : weapons->currentNetworkWeapon;
  if (const WeaponData* weapon = match->weaponDatabase->Find(held); weapon && weapon->icon)
    mark->sprite = weapon->icon;
}

engine::Color ScoreManager::SideColor(const std::string& nickname) const {
  GameData* data = GameExtensions::GameData();
  if (!data) {
    app().log().Error("ScoreManager: no \"GameData\" for the side colours");
    // White keeps the names readable as plain text when the side colours cannot be loaded.
    return engine::Color{1, 1, 1, 1};
  }
  net::RoomClient* client = net::RoomClient::Of(app());
  net::Player* player = client ? FindByName(client->PlayerList(), nickname) : nullptr;
  // Someone who has left, or the game itself, reads as a zombie.
  bool human = player && PlayerProperties::GetPlayerType(*player) == PlayerType::Human;
  return human ? data->humanColor : data->zombieColor;
}

}  // namespace hf
