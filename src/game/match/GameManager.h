// The match controller of a map scene. The master client drives the match: it starts
// the clock, infects the first human, ends rounds, deals spawn points and changes the
// map; every other client follows the room properties and the master's remote calls.
// The mode classes (Rotvane, Survival) derive from it and override its hooks.
#pragma once

#include <string>
#include <vector>

#include "engine/core/AppStatic.h"
#include "engine/core/Object.h"
#include "engine/routines/Routine.h"
#include "game/core/PlayerType.h"
#include "game/match/GameModeData.h"
#include "game/match/GameModeDatabase.h"
#include "game/match/SpawnPointData.h"
#include "net/client/NetworkCallbacks.h"

namespace hf {

namespace net {
class NetworkView;
}
class DestructibleObjectsManager;
class PlayerManager;
class SkinDatabase;
class WeaponDatabase;

class GameManager : public net::NetworkBehaviour {
 public:
  static inline engine::AppStatic<engine::Ref<GameManager>> Instance;
  static inline engine::AppStatic<bool> isFinish;

  GameModeDatabase* gameModeDatabase = nullptr;
  SkinDatabase* skinDatabase = nullptr;
  WeaponDatabase* weaponDatabase = nullptr;
  GameModeData* gameMode = nullptr;
  engine::Ref<engine::GameObject> localPlayer;
  engine::Ref<PlayerManager> localPlayerManager;
  engine::Ref<engine::GameObject> sceneCamera;
  std::vector<engine::Ref<engine::GameObject>> spawnPoints;
  engine::Ref<DestructibleObjectsManager> destructibleObjectsManager;  // beside this one
  int RoundDuration = 0;
  float CurrentTime = 0;
  float m_Reference = 0;
  int m_timer_rounds = 5;
  bool gameStarted = false;
  bool timerSound = false;

  // Lifecycle: the creation and start handlers, and the game loop each physics step.
  void Awake() override;
  void Start() override;
  void FixedUpdate() override { GameLogic(); }
  void OnApplicationPause(bool paused) override;

  // Overridable hooks, in slot order.
  virtual void Setup();
  virtual void SpawnPlayer(PlayerType playerType, engine::Transform& spawnPoint);
  virtual void OnLocalPlayerDeath(std::string fromPlayerId);
  virtual void OnPlayerDeath(net::Player& player);
  virtual void RoundIsOver();
  virtual void NextRound(std::vector<SpawnPointData> spawnPointData);
  virtual void PlaySoundTimerToInfection();
  void OnPlayerPropertiesUpdate(net::Player& player, const engine::ValueDict& changed) override;
  void OnPlayerEnteredRoom(net::Player& player) override;
  void OnPlayerLeftRoom(net::Player& player) override;
  void OnDisconnected(const std::string& reason) override;
  void OnMasterClientSwitched(net::Player& newMaster) override;

  void GameLogic();
  void GetTime();
  void Refresh();
  void TimeLogic();
  static std::string GetTimeFormat(float m, float s);
  void Infect();
  void SetupRoomCustomProperties();
  void SetupPlayer();
  void ResetPlayerProperties();
  engine::Routine UpdateTime();
  // The scene was loaded more than 7 seconds ago.
  bool GetTimeServed() const;

  engine::Transform* GetQuickSpawnPoint();
  std::vector<SpawnPointData> GenerateSpawnPoints();
  int GetSpawnPoint(const std::vector<SpawnPointData>& spawnPointData);
  void TimerBetweenRounds();
  void SwithNextMap();
  std::string GetRandomMap();

  // The remote-call forms of the master's decisions; from any other sender they do
  // nothing. NextRound takes one argument per record.
  void RoundIsOverRpc();
  void NextRoundRpc(const engine::ValueArray& records);
  void PlaySoundTimerToInfectionRpc();

 protected:
  // The first mode of the list, which sets the clock, rounds and maps of every match.
  GameModeData* FirstMode() const;
  net::NetworkView* view() const { return view_; }

 private:
  // Whether this client held the master role when the round's clock reached the
  // countdown, which is when the master of that moment sent it.
  bool WasMasterAtCountdown(float infectionTime) const;

  net::NetworkView* view_ = nullptr;
  // The network time at which this client became the master client; minus infinity
  // when it already was at the start of the match.
  double masterSince_ = 0;
};

}  // namespace hf
