// Radio messages: canned phrases with a sound, picked from the context menu when the
// "Radio" button goes down and sent to every client, the sender included. Each client
// shows the phrase as a chat line, plays its sound and marks the sender's name bar for
// 1.5 s. A client may send one phrase per `delay` seconds. It lives on a scene object of
// the map with a network view (scene view id 3) that carries PlayRadioMessage.
#pragma once

#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/AppStatic.h"
#include "engine/core/Object.h"
#include "game/core/SenderRateLimit.h"
#include "net/client/NetworkCallbacks.h"
#include "net/view/NetworkView.h"

namespace hf {

class RadioDatabase;

// Two phrases that the network brought closer together than the cooldown still pass.
inline constexpr int kRadioBurst = 2;

class RadioManager : public net::NetworkBehaviour {
 public:
  // Set at creation.
  static inline engine::AppStatic<engine::Ref<RadioManager>> Instance;

  RadioDatabase* radioDatabase = nullptr;  // the resource "RadioDatabase"
  float delay = 8;                         // seconds between two sends of this client
  bool timer = false;                      // the cooldown runs
  engine::Ref<engine::AudioSource> audioSource;

  void Awake() override;
  void Update() override;

  // Opens the context menu titled "Radio" with every phrase's name.
  void ShowRadioMessageList();
  // The menu's callback: sends the phrase unless the cooldown runs.
  void SendRadioMessage(std::string name);
  // Remote call to all: shows, plays and marks one phrase; unknown names are ignored.
  // Another client's phrases pass kRadioBurst at once, then one per `delay` seconds: a
  // sender keeps to its cooldown, and a flood does not.
  void PlayRadioMessage(std::string name);
  // Shows the radio mark over that player's name bar for 1.5 s.
  void OnRadioReceivedMessage(std::string nickName);

 private:
  engine::Ref<net::NetworkView> view_;
  SenderRateLimit rate_;  // set up from `delay` at creation
};

// "<color=red>Wait 8 seconds</color> ": the line a sender sees while the cooldown runs.
std::string RadioCooldownLine(float delay);

}  // namespace hf
