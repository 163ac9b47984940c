/*
 * Passes non-empty submitted text to the ChatManager registered for this App, and logs an error
 * when there is none.
 */
#include "game/hud/ChatMessage.h"

#include "engine/core/App.h"
#include "game/hud/ChatManager.h"

namespace hf {

void ChatMessage::SendMessageToChat(std::string message) {
  if (message.empty()) return;
  ChatManager* chat = ChatManager::Instance.Get(app()).Get();
  if (!chat) {
    app().log().Error("ChatMessage: there is no chat in this scene");
    return;
  }
  chat->SendPlayerMessage(std::move(message));
}

}  // namespace hf
