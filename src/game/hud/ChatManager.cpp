/*
 * Sends typed chat lines to the room, vets those that arrive and shows them on the HUD. A typed
 * line leaves as a finished rich-text string and comes back through ReceiveChatMassage, which
 * checks lines of other clients before PostChatMassage displays them. Join and leave notices go
 * straight to PostChatMassage, since each client makes its own. Sending and checking both build
 * the name part with PlayerChatLine, so its format must stay the same across clients.
 */
#include "game/hud/ChatManager.h"

#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "engine/data/Value.h"
#include "engine/ui/Text.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "game/core/Nickname.h"
#include "game/core/RemoteSender.h"
#include "game/hud/GameUI.h"
#include "game/referee/RefereeRole.h"
#include "net/client/Player.h"
#include "net/client/RoomClient.h"

namespace hf {

void ChatManager::Awake() {
  Instance.Get(app()) = this;
  message_template = app().resources().LoadTemplate("ChatMessage");
  view_ = GetComponent<net::NetworkView>();
  if (!view_) app().log().Error("ChatManager on '" + name() + "' has no network view");
}

void ChatManager::SendPlayerMessage(std::string message) {
  if (message.find('<') != std::string::npos) {
    // Markup typed by a player could forge lines of others; refused before it is sent.
    PostChatMassage("<color=red>IncorrectSymbol (<)</color> ");
    return;
  }
  net::RoomClient* client = net::RoomClient::Of(app());
  if (!client || !view_) {
    app().log().Error("ChatManager: no room network to send the message on");
    return;
  }
  view_->RPC("PostChatMassage", net::RpcTarget::All,
             {engine::Value(PlayerChatLine(client->LocalPlayer().nickName, message))});
}

// Only the nickname is escaped here; the message goes in as it is, so callers must have dealt with
// its markup.
std::string PlayerChatLine(const std::string& nickname, const std::string& message) {
  return "<color=red>" + RichTextName(nickname) + ":</color> " + message;
}

void ChatManager::ReceiveChatMassage(std::string message) {
  RemoteSender sender(*this);
  if (!sender.FromHere()) {
    // Lines are rich text: a sender could make a line that reads as another player's or
    // as a notice of the game. Only what SendPlayerMessage builds passes.
    const net::Player* from = sender.player();
    const std::string prefix = from ? PlayerChatLine(from->nickName, "") : std::string();
    // The search starts after the prefix because the prefix has tags of its own.
    // "<color=red>Bob:</color> hi" from Bob passes, while a further "<" after the prefix is
    // refused.
    if (!from || !message.starts_with(prefix) ||
        message.find('<', prefix.size()) != std::string::npos) {
      sender.Refuse("PostChatMassage refused", "not a message in the sender's own name");
      return;
    }
    // Checked last, so a malformed line uses up no turn. Three lines at time 0 spend the burst; a
    // fourth at 0.5 has earned only half a turn and is refused.
    if (!rate_.Allow(sender.actor(), sender.time())) {
      sender.Refuse("PostChatMassage flood refused", "more lines than anyone types");
      return;
    }
  }
  PostChatMassage(std::move(message));
}

void ChatManager::PostChatMassage(std::string message) {
  if (IsReferee(app())) return;  // no HUD to show it on
  GameUI* ui = GameUI::Instance.Get(app()).Get();
  engine::Transform* root = ui ? ui->chat_panel_settings.chat_root.Get() : nullptr;
  if (!root) {
    app().log().Error("ChatManager: no chat root on the HUD for '" + message + "'");
    return;
  }
  if (!message_template) {
    app().log().Error("ChatManager: no \"ChatMessage\" template for '" + message + "'");
    return;
  }
  engine::GameObject* line = app().Instantiate(*message_template);
  if (!line) return;
  line->transform().SetParent(root);
  line->transform().SetLocalScale(engine::Vector3(1.0f));
  if (auto* text = line->GetComponent<engine::Text>()) {
    text->text = std::move(message);
  } else {
    app().log().Error("ChatManager: the chat line has no text label on its root");
  }
  // Done once the text is set, so the stack is laid out with the new line's final content.
  engine::VerticalLayoutGroup::Rebuild(root);
  app().Destroy(line, destroy_time);
}

void ChatManager::OnPlayerEnteredRoom(net::Player& player) {
  PostChatMassage("<color=yellow>" + RichTextName(player.nickName) + "</color> has connected");
}

void ChatManager::OnPlayerLeftRoom(net::Player& player) {
  PostChatMassage("<color=yellow>" + RichTextName(player.nickName) + "</color> has disconnected");
}

}  // namespace hf
