/*
 * Runs a match from the lone-player wait through infection, round end and map change. FixedUpdate
 * drives GameLogic on every client, but only the master takes decisions, sending them as remote
 * calls and room properties. The clock is the difference between network time and m_Reference,
 * which the master stamps and the others read from the room. At zero, RoundIsOver starts a short
 * countdown, after which the master's NextRound deals spawn points or changes the map. Calling
 * GetTime on the master restarts the round's clock, so its place in each sequence matters.
 */
#include "game/match/GameManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/data/Resources.h"
#include "engine/ui/Text.h"
#include "game/core/CustomArrayExtensions.h"
#include "game/core/GameExtensions.h"
#include "game/core/PlayerProperties.h"
#include "game/core/RemoteSender.h"
#include "game/core/RoomProperties.h"
#include "game/hud/ChatManager.h"
#include "game/hud/GameUI.h"
#include "game/match/SoundManager.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerManager.h"
#include "game/player/SkinDatabase.h"
#include "game/referee/RefereeRole.h"
#include "game/weapons/DestructibleObjectsManager.h"
#include "game/weapons/WeaponDatabase.h"
#include "net/client/RoomClient.h"
#include "net/view/NetworkView.h"

namespace hf {
namespace {

using CustomArrayExtensions::ArrayExtensions;

// Asked for anew at each use instead of being stored, and it can be null, so the helpers below
// give a neutral answer without a client: not the master, no players, time zero.
net::RoomClient* Client() { return net::RoomClient::Current(); }

bool IsMaster() {
  net::RoomClient* c = Client();
  return c && c->IsMasterClient();
}

std::size_t PlayerCount() {
  net::RoomClient* c = Client();
  return c && c->CurrentRoom() ? c->CurrentRoom()->playerCount() : 0;
}

float NetworkTime() {
  net::RoomClient* c = Client();
  return c ? static_cast<float>(c->Time()) : 0.0f;
}

GameUI* Hud() { return GameUI::Instance->Get(); }

void SetTimerText(const std::string& text) {
  GameUI* ui = Hud();
  if (ui && ui->timer) ui->timer->text = text;
}

}  // namespace

// Separate from gameMode, which Start looks up by the room's own mode; the clock, the round limit
// and the map list come from this one. Null without a database.
GameModeData* GameManager::FirstMode() const {
  return gameModeDatabase ? gameModeDatabase->GetMode() : nullptr;
}

// Minus infinity makes WasMasterAtCountdown true for a client that is master from the start, and
// plus infinity keeps it false until OnMasterClientSwitched stores a real time.
void GameManager::Awake() {
  Instance = this;
  view_ = GetComponent<net::NetworkView>();
  SpawnPointData::Register();
  // A client that is not the master now learns the time it becomes one from the switch.
  masterSince_ = IsMaster() ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
}

// Spawn points and databases are gathered before Setup runs, because Setup may at once read the
// round time, pick skins and spawn the player.
void GameManager::Start() {
  destructibleObjectsManager = GetComponent<DestructibleObjectsManager>();
  for (engine::GameObject* o : app().FindGameObjectsWithTag("SpawnPoint")) spawnPoints.emplace_back(o);
  gameModeDatabase = GameExtensions::GameModeDatabase();
  skinDatabase = app().resources().Load<SkinDatabase>("SkinDatabase");
  weaponDatabase = app().resources().Load<WeaponDatabase>("WeaponDatabase");
  if (weaponDatabase) weaponDatabase->RefuseBroken(app().log());
  sceneCamera = app().FindWithTag("MainCamera");
  gameMode = gameModeDatabase ? gameModeDatabase->GetMode(RoomProperties::GetGameMode()) : nullptr;
  if (Client() && Client()->InRoom()) Setup();
  // GenerateSpawnPoints deals indices 0 to 29, so a scene with fewer points can be dealt an index
  // that has no spawn. The mismatch is only logged and the match goes on.
  if (spawnPoints.size() != 30) {
    app().log().Error("Количество спавнов " + std::to_string(spawnPoints.size()) + " Не равняется 30");
  }
}

// There are three starts. A client that is not the master follows the room's clock at once; a
// master with company opens the first round; a lone master leaves gameStarted false, and
// OnPlayerEnteredRoom opens the round later. The player is spawned in all three, except on a
// referee.
void GameManager::Setup() {
  *isFinish = false;
  if (!IsMaster()) {
    StartCoroutine("UpdateTime", UpdateTime());
    gameStarted = true;
  } else if (PlayerCount() >= 2) {
    GetTime();
    SetupRoomCustomProperties();
    gameStarted = true;
  }
  // A referee drives the room with no player of its own.
  if (IsReferee(app())) return;
  app().log().Info("Setup Player");
  SetupPlayer();
}

void GameManager::SetupRoomCustomProperties() {
  // A map already recorded for the room is kept; the scene's name is only the fallback for a room
  // without one.
  if (RoomProperties::GetMap().empty() && !(Client() && Client()->CurrentRoom()->Get("Map"))) {
    RoomProperties::SetMap(app().scene().name());
  }
  RoomProperties::SetInfected(false);
  RoomProperties::SetRound(1);
}

void GameManager::SetupPlayer() {
  app().Instantiate("GameCanvas");
  ResetPlayerProperties();
  if (engine::Transform* spawn = GetQuickSpawnPoint()) SpawnPlayer(PlayerType::Human, *spawn);
}

// An empty skin list, a null template or a missing database gives an empty skin name. Kills,
// deaths and the death flag go back to their starting values for the local player only.
void GameManager::ResetPlayerProperties() {
  net::RoomClient* c = Client();
  if (!c) return;
  net::Player& me = c->LocalPlayer();
  auto pickName = [](const std::vector<const engine::Template*>& skins) -> std::string {
    if (skins.empty()) return "";
    const engine::Template* t = ArrayExtensions::Random(skins);
    return t ? t->name : "";
  };
  PlayerProperties::SetHumanSkin(me, skinDatabase ? pickName(skinDatabase->playerSkins) : "");
  PlayerProperties::SetZombieSkin(me, skinDatabase ? pickName(skinDatabase->zombieSkins) : "");
  PlayerProperties::SetKills(me, 0);
  PlayerProperties::SetDeaths(me, 0);
  PlayerProperties::SetDeath(me, false);
}

// Without a first mode RoundDuration keeps its former value, and the reference time is still
// refreshed.
void GameManager::GetTime() {
  if (GameModeData* first = FirstMode()) RoundDuration = first->roundTime;
  Refresh();
}

// On the master this writes a new start time, which restarts the round for everyone; elsewhere it
// only reads. A client finding no start time in the room keeps the reference it has.
void GameManager::Refresh() {
  if (IsMaster()) {
    m_Reference = NetworkTime();
    RoomProperties::SetStartTime(m_Reference);
  } else if (RoomProperties::HasStartTime()) {
    m_Reference = RoomProperties::GetStartTime();
  }
}

// Reads the start time again each second, so a client picks up a new stamp from the master. The
// role is tested right before each GetTime: a client that has become master leaves the loop
// instead of restarting the clock.
engine::Routine GameManager::UpdateTime() {
  while (!IsMaster()) {
    GetTime();
    co_await engine::Wait(1.0f);
  }
}

bool GameManager::GetTimeServed() const { return app().clock().timeSinceLevelLoad() > 7.0f; }

// Time left is the duration minus the time since the reference. With a duration of 300 and an
// infection time of 20, the countdown sound is due once 10 seconds have passed and the infection
// once 20 have, when 280 are left.
void GameManager::GameLogic() {
  if (!gameStarted) return;
  GameModeData* first = FirstMode();
  float infectionTime = first ? static_cast<float>(first->timeToStartInfection) : 0.0f;
  float left = static_cast<float>(RoundDuration) - (NetworkTime() - m_Reference);
  if (left > 0) {
    CurrentTime = left;
    float elapsed = static_cast<float>(RoundDuration) - CurrentTime;
    // The infected flag is set only when Infect found a target, so a step without one is simply
    // followed by another attempt on the next step.
    if (IsMaster() && elapsed > infectionTime && !RoomProperties::GetInfected()) Infect();
    if (elapsed > infectionTime - 10 && !timerSound && !RoomProperties::GetInfected() &&
        IsMaster() && WasMasterAtCountdown(infectionTime)) {
      view_->RPC("PlaySoundTimerToInfection", net::RpcTarget::All);
      timerSound = true;
    }
  } else if (GetTimeServed()) {
    CurrentTime = 0;
    // This branch is reached on every step until a new reference is stamped, and isFinish keeps
    // the round end from being sent again once it has been handled.
    if (IsMaster() && !*isFinish) view_->RPC("RoundIsOver", net::RpcTarget::All);
  } else {
    Refresh();
  }
  TimeLogic();
}

void GameManager::Infect() {
  std::vector<engine::GameObject*> humans = app().FindGameObjectsWithTag("Human");
  if (humans.empty()) return;
  engine::GameObject* chosen = ArrayExtensions::Random(humans);
  auto* target = chosen->GetComponent<net::NetworkView>();
  if (!target) return;
  target->Call("Infection", net::RpcTarget::All, std::string("Infection"));
  RoomProperties::SetInfected(true);
}

// Rounding up keeps 00:00 for the very end. With 125.3 seconds left t is 126, which gives 6
// seconds and 2 minutes, shown as 02:06; 59.2 shows as 01:00.
void GameManager::TimeLogic() {
  float t = std::ceil(CurrentTime);
  float seconds = std::floor(std::fmod(t, 60.0f));
  float minutes = std::floor(std::fmod(t / 60.0f, 60.0f));
  SetTimerText(GetTimeFormat(minutes, seconds));
}

std::string GameManager::GetTimeFormat(float m, float s) {
  return fmt::format("{:02.0f}:{:02.0f}", m, s);
}

// Opens the round a lone master was waiting for. The count includes the newcomer, so two is
// enough, and gameStarted stops a third arrival from restarting the clock.
void GameManager::OnPlayerEnteredRoom(net::Player&) {
  if (!IsMaster() || gameStarted || PlayerCount() < 2) return;
  *isFinish = false;
  gameStarted = true;
  SetupRoomCustomProperties();
  // A referee has no player to reset or spawn.
  const bool referee = IsReferee(app());
  if (!referee) ResetPlayerProperties();
  GetTime();
  if (referee) return;
  if (!spawnPoints.empty() && spawnPoints[0]) SpawnPlayer(PlayerType::Human, spawnPoints[0]->transform());
}

void GameManager::OnPlayerLeftRoom(net::Player&) {
  // A referee's room keeps its clock and rounds while its players are away: the server
  // holds an emptied room open for them to come back to the same match.
  if (!IsMaster() || PlayerCount() > 1 || IsReferee(app())) return;
  // Halts GameLogic, so nothing overwrites the "Waiting" text, and lets the next arrival open a
  // fresh round.
  gameStarted = false;
  RoomProperties::SetInfected(false);
  SetTimerText("Waiting");
}

void GameManager::OnPlayerPropertiesUpdate(net::Player&, const engine::ValueDict&) {}

void GameManager::OnDisconnected(const std::string&) { app().LoadScene("Lobby"); }

void GameManager::OnMasterClientSwitched(net::Player& newMaster) {
  net::RoomClient* client = Client();
  if (client && newMaster.actorNumber == client->LocalPlayer().actorNumber) {
    masterSince_ = client->Time();
  }
}

// With an infection time of 20 the countdown falls 10 seconds into the round: a master since
// second 8 sends it, one since second 12 does not. In later rounds the reference has moved past
// masterSince_, the difference is negative and the test holds.
bool GameManager::WasMasterAtCountdown(float infectionTime) const {
  // A master that took the role over after that moment finds the countdown already
  // sent by the one before it: sending it again would play two at once everywhere.
  return masterSince_ - static_cast<double>(m_Reference) <=
         static_cast<double>(infectionTime) - 10.0;
}

// The match advances only through the master, so a master going to the background hands the role
// to a random other player. Nothing here takes it back on resume, and with nobody else in the room
// it is kept.
void GameManager::OnApplicationPause(bool paused) {
  if (!paused || !IsMaster()) return;
  std::vector<net::Player*> others = Client()->PlayerListOthers();
  if (others.empty()) return;
  Client()->SetMasterClient(*ArrayExtensions::Random(others));
}

void GameManager::OnLocalPlayerDeath(std::string) {}
void GameManager::OnPlayerDeath(net::Player&) {}

void GameManager::PlaySoundTimerToInfection() {
  if (SoundManager* sounds = SoundManager::Instance->Get()) {
    sounds->StartCoroutine("PlayTimeToInfection", sounds->PlayTimeToInfection());
  }
}

// --- spawning, rounds, maps -------------------------------------------------------

engine::Transform* GameManager::GetQuickSpawnPoint() {
  if (spawnPoints.empty()) return nullptr;
  engine::GameObject* o = ArrayExtensions::Random(spawnPoints).Get();
  return o ? &o->transform() : nullptr;
}

// The first call creates the networked player; later calls move that same object and announce a
// respawn, so the death handler is attached once per object. The type is written to the player's
// properties before either path.
void GameManager::SpawnPlayer(PlayerType playerType, engine::Transform& spawnPoint) {
  net::RoomClient* c = Client();
  if (!c) return;
  net::Player& me = c->LocalPlayer();
  PlayerProperties::SetPlayerType(me, playerType);
  if (engine::GameObject* player = localPlayer.Get()) {
    player->transform().SetPositionAndRotation(spawnPoint.position(), spawnPoint.rotation());
    if (auto* events = player->GetComponent<PlayerEvents>()) {
      events->OnPlayerRespawnSendNetwork(playerType, PlayerProperties::GetHumanSkin(me));
    }
  } else {
    engine::GameObject* spawned = c->Instantiate("MyPlayer", spawnPoint.position(), spawnPoint.rotation());
    if (engine::GameObject* player = spawned) {
      localPlayer = player;
      localPlayerManager = player->GetComponent<PlayerManager>();
      if (auto* events = player->GetComponent<PlayerEvents>()) {
        // The handler holds a Ref and not a bare this, and does nothing if the manager is gone
        // when the event fires.
        engine::Ref<GameManager> self(this);
        events->OnPlayerDeath += [self](std::string from) {
          if (GameManager* m = self.Get()) m->OnLocalPlayerDeath(std::move(from));
        };
      }
      // A player whose object is first created after the infection has begun is infected straight
      // away.
      if (RoomProperties::GetInfected()) {
        if (auto* v = player->GetComponent<net::NetworkView>()) {
          v->Call("Infection", net::RpcTarget::All, std::string("game"));
        }
      }
    }
  }
  if (engine::GameObject* cam = sceneCamera.Get()) cam->SetActive(false);
}

void GameManager::RoundIsOver() {
  *isFinish = true;
  InvokeRepeating("TimerBetweenRounds", [this] { TimerBetweenRounds(); }, 1.0f, 1.0f);
}

// Called once a second from a count of 5: four calls only count down to 1, and the fifth acts,
// five seconds after the round ended. Every client then hides its win panel and resets the count,
// but only the master begins the next round.
void GameManager::TimerBetweenRounds() {
  if (--m_timer_rounds > 0) return;
  if (IsMaster()) NextRound(GenerateSpawnPoints());
  CancelInvoke("TimerBetweenRounds");
  m_timer_rounds = 5;
  if (GameUI* ui = Hud()) ui->HideWinPanel();
}

// Shuffling the indices and giving one to each player means no two players share a spawn point.
// With more than 30 players, those past the thirtieth get no record.
std::vector<SpawnPointData> GameManager::GenerateSpawnPoints() {
  std::vector<int> indices(30);
  for (int i = 0; i < 30; ++i) indices[static_cast<std::size_t>(i)] = i;
  ArrayExtensions::Randomize(indices);
  std::vector<SpawnPointData> deal;
  std::vector<net::Player*> players = Client() ? Client()->PlayerList() : std::vector<net::Player*>{};
  for (std::size_t i = 0; i < players.size() && i < indices.size(); ++i) {
    deal.push_back({static_cast<std::uint8_t>(players[i]->actorNumber & 0xff),
                    static_cast<std::uint8_t>(indices[i])});
  }
  return deal;
}

// A client without a record logs an error and takes a random point. With no spawn points it
// returns 0, which NextRound rejects by its bounds check.
int GameManager::GetSpawnPoint(const std::vector<SpawnPointData>& spawnPointData) {
  std::int32_t me = Client() ? Client()->LocalPlayer().actorNumber : 0;
  for (const SpawnPointData& d : spawnPointData) {
    if (static_cast<std::int32_t>(d.playerId) == me) return d.spawnId;
  }
  app().log().Error("Мастер не отправил спавн");
  if (spawnPoints.empty()) return 0;
  return app().random().Range(0, static_cast<int>(spawnPoints.size()));
}

void GameManager::RoundIsOverRpc() {
  if (RemoteSender(*this).RequireMaster("RoundIsOver")) RoundIsOver();
}

void GameManager::PlaySoundTimerToInfectionRpc() {
  if (RemoteSender(*this).RequireMaster("PlaySoundTimerToInfection")) PlaySoundTimerToInfection();
}

void GameManager::NextRoundRpc(const engine::ValueArray& records) {
  if (!RemoteSender(*this).RequireMaster("NextRound")) return;
  std::vector<SpawnPointData> deal;
  for (const engine::Value& v : records) {
    SpawnPointData d;
    // A record that does not decode is skipped; the player it was meant for then gets the random
    // point from GetSpawnPoint.
    if (engine::ValueCodec<SpawnPointData>::From(v, d)) deal.push_back(d);
  }
  NextRound(std::move(deal));
}

// The master enters from its timer, the others from the master's remote call. The master raises
// the round number and stamps the clock before it sends, then goes on locally like the rest. A
// referee takes index -1 and so spawns nobody.
void GameManager::NextRound(std::vector<SpawnPointData> spawnPointData) {
  const bool referee = IsReferee(app());
  int index = referee ? -1 : GetSpawnPoint(spawnPointData);
  GameModeData* first = FirstMode();
  if (IsMaster()) {
    // With 3 rounds, the calls after rounds 1 and 2 go on to 2 and 3, and the call after round 3
    // changes the map without sending NextRound.
    if (first && RoomProperties::GetRound() == first->rounds) {
      SwithNextMap();
      return;
    }
    RoomProperties::SetInfected(false);
    RoomProperties::SetRound(RoomProperties::GetRound() + 1);
  }
  GetTime();
  if (IsMaster()) {
    engine::ValueArray args;
    for (const SpawnPointData& d : spawnPointData) args.push_back(engine::ValueCodec<SpawnPointData>::To(d));
    view_->RPC("NextRound", net::RpcTarget::Others, std::move(args));
  }
  if (ChatManager* chat = ChatManager::Instance->Get()) {
    chat->PostChatMassage("<color=yellow>Round </color> <color=red>" +
                          std::to_string(RoomProperties::GetRound()) + "/" +
                          std::to_string(first ? first->rounds : 0) + "</color> ");
  }
  // The sign is tested before the cast, as -1 turned into an unsigned size would be a huge index.
  if (index >= 0 && static_cast<std::size_t>(index) < spawnPoints.size() && spawnPoints[static_cast<std::size_t>(index)]) {
    SpawnPlayer(PlayerType::Human, spawnPoints[static_cast<std::size_t>(index)]->transform());
  }
  *isFinish = false;
  // Lets the infection countdown be sent again in the new round.
  timerSound = false;
  // Broken scenery is whole again for the new round.
  if (DestructibleObjectsManager* scenery = destructibleObjectsManager.Get()) scenery->ResetAllObjects();
}

std::string GameManager::GetRandomMap() {
  GameModeData* first = FirstMode();
  if (!first) return "";
  // Works on a copy, so taking out the current map leaves the mode's own list whole. If nothing
  // else remains, the current map is played again.
  std::vector<std::string> maps = first->maps;
  auto it = std::find(maps.begin(), maps.end(), RoomProperties::GetMap());
  if (it != maps.end()) maps.erase(it);
  if (maps.empty()) return RoomProperties::GetMap();
  return ArrayExtensions::Random(maps);
}

// Networked objects are destroyed and the room properties updated before the level is loaded. The
// round number is left alone here; SetupRoomCustomProperties puts it back to 1 when the master
// opens the match on the new map.
void GameManager::SwithNextMap() {
  GetTime();
  std::string map = GetRandomMap();
  if (net::RoomClient* c = Client()) c->DestroyAll();
  RoomProperties::SetInfected(false);
  RoomProperties::SetMap(map);
  if (net::RoomClient* c = Client()) c->LoadLevel(map);
}

}  // namespace hf
