#include "game/hud/ChatMessage.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/InputField.h"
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
  // Handled (sent, or refused with a line that says why): the field is ready for the next.
  if (auto* field = gameObject().GetComponent<engine::InputField>())
    field->SetTextWithoutNotify("");
}

}  // namespace hf
