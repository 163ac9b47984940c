// The match chat: typed messages go to every client of the room as rich-text lines that
// stack under the HUD's chat root for a few seconds, and players joining or leaving the
// room are announced the same way. It lives on a scene object of each map together
// with a network view (scene view id 2) that carries PostChatMassage.
#pragma once

#include <string>

#include "engine/core/AppStatic.h"
#include "engine/core/Object.h"
#include "engine/data/ObjectDef.h"
#include "game/core/SenderRateLimit.h"
#include "net/client/NetworkCallbacks.h"
#include "net/view/NetworkView.h"

namespace hf {

// Faster than anyone types on a phone, slower than any flood.
inline constexpr int kChatBurst = 3;
inline constexpr double kChatInterval = 1.0;

// The line a player message of `nickname` is shown as.
std::string PlayerChatLine(const std::string& nickname, const std::string& message);

class ChatManager : public net::NetworkBehaviour {
 public:
  // Set at creation.
  static inline engine::AppStatic<engine::Ref<ChatManager>> Instance;

  const engine::Template* message_template = nullptr;  // the resource "ChatMessage"
  float destroy_time = 2;                              // seconds a line stays

  void Awake() override;

  // Rejects a text containing "<" with a line for this client only; otherwise sends the
  // line "<sender>: <message>" to every client, this one included.
  void SendPlayerMessage(std::string message);
  // Shows one line as it comes.
  void PostChatMassage(std::string message);
  // The remote call PostChatMassage: another client's line is shown only when it is a
  // player message in its sender's own name with no markup of its own, and only up to
  // kChatBurst lines at once, then one per kChatInterval seconds per sender.
  void ReceiveChatMassage(std::string message);

  void OnPlayerEnteredRoom(net::Player& player) override;
  void OnPlayerLeftRoom(net::Player& player) override;

 private:
  engine::Ref<net::NetworkView> view_;
  SenderRateLimit rate_{kChatBurst, kChatInterval};
};

}  // namespace hf
